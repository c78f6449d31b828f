-- The tour: headless, or with DEMO_TOUR=1, the demo plays its level by itself. It throws the
-- level's shot at its time and reports what happens on "physics:" lines (a player sees them with
-- DEMO_PHYSICS=1). No touch arrives in a headless run, so it aims by itself: the stream flows along
-- the predicted path, then the shot flies and its trail stays, and a second aim from the launcher
-- follows while that trail is still on screen.
local print, string, tostring, pairs, ipairs, table = _G.print, _G.string, _G.tostring, _G.pairs, _G.ipairs, _G.table
local demo = demo
local tour, aim, sound = demo.tour, demo.aim, demo.sound

-- Lines from before the mode is known wait for it.
local log = {pending = {}}
function tour.line(text)
	if not demo.mode then
		table.insert(log.pending, text)
	elseif log.on then
		print(text)
	end
end

-- The mode is known: the lines are printed, or not, from now on; then those that waited.
function tour.logOn(on)
	log.on = on
end

function tour.flush()
	for _, text in ipairs(log.pending) do
		tour.line(text)
	end
	log.pending = {}
end

-- The level's clock: the tour's throws at their time, and a report every half second.
function tour.report(scaledDt)
	local p = demo.physics
	p.time = p.time + scaledDt
	for _, launch in ipairs(p.launches) do
		if demo.mode ~= "play" and not launch.done and p.time >= launch.at then
			launch.done = true
			setActive(launch.name, true)
			setVelocity(launch.name, launch.velocity[1], launch.velocity[2])
			tour.line("physics: launch " .. launch.name)
			sound.live = true
			sound.effect("whoosh", 0.9)
		end
	end
	if p.time >= p.nextReport then
		p.nextReport = p.nextReport + 0.5
		local shot = objects.world and objects.world.shot
		tour.line(string.format("physics: t=%.1f awake=%s moving=%s stepms=%.3f projectile=%.2f,%.2f", p.time,
			tostring(hasAwakeObjects), tostring(hasMovingObjects), g_physicsUpdateMillis or 0,
			shot and shot.x or 0, shot and shot.y or 0))
	end
	if not p.settled and p.time > 1 and hasAwakeObjects == false then
		p.settled = true
		tour.line(string.format("physics: settled at t=%.1f", p.time))
	end
end

-- Joint motors, broken joints, fields entered and, at the end, two world queries.
function tour.contacts()
	local c = demo.contacts
	if objects.joints and objects.joints.windmill then
		if demo.physics.time >= c.windmillStops then
			setJointParameters({name = "windmill", motor = false})
		else
			checkJointLimits("windmill")
		end
	end
	for _, name in ipairs(c.breakable) do
		if not c.broken[name] and objects.joints[name] == nil then
			c.broken[name] = true
			tour.line("physics: joint broken " .. name)
		end
	end
	for name, w in pairs(objects.world or {}) do
		if w.insideGravity and not c.inField[name] then
			c.inField[name] = true
			tour.line("physics: in field " .. name)
		end
	end
	if not c.finished and (demo.physics.settled or demo.physics.time >= 29) then
		c.finished = true
		local found = getIntersectingObjects({x = 16, y = 27, left = -2, right = 2, down = -2.5, up = 2.5})
		tour.line("physics: query " .. #found)
		local launcher = objects.world.launcher
		local hits = getRayCastedObjects({x1 = launcher.x + 1.5, y1 = 27.5, x2 = 57, y2 = 27.5})
		tour.line("physics: ray " .. (#hits / 6))
	end
end

-- Aiming starts after 40 frames: a window steps by the clock, so only frames before any
-- time-driven drawing match the headless run frame for frame.
local aiming = {frames = 0, phase = "aim", flight = 0, nextPoint = 0, puffed = false}

function tour.aim(scaledDt)
	local launch = demo.physics.launches[1]
	local shot = launch and objects.world[launch.name]
	aiming.frames = aiming.frames + 1
	if not aim.ready or not shot or aiming.frames < 40 then
		return
	end
	if not launch.done then
		-- The aim swings up to the launch velocity during the time before the throw.
		local k = _G.math.min(1, demo.physics.time / launch.at)
		aiming.fromX, aiming.fromY = shot.x, shot.y
		aim.at(shot.x, shot.y, launch.velocity[1], launch.velocity[2] * (0.4 + 0.6 * k), launch.name)
		return
	end
	if aiming.phase == "aim" then
		-- Thrown: the stream runs out at its end and the trail begins. A slow window may have
		-- thrown before the first aim: the next aim then starts where the shot is now.
		aiming.fromX = aiming.fromX or shot.x
		aiming.fromY = aiming.fromY or shot.y
		aim.stop(true)
		startNewTrajectory()
		setNormalTrailSprite("trail_dot")
		setSpecialTrailSprite("trail_puff")
		aiming.phase = "flight"
	end
	if aiming.phase == "flight" then
		aiming.flight = aiming.flight + scaledDt
		if aiming.flight >= aiming.nextPoint then
			aiming.nextPoint = aiming.nextPoint + 0.05
			addToTrajectory(0, shot.x * 20, shot.y * 20)
		end
		if aiming.flight >= 2 then
			aiming.phase = "again"
		end
	else
		aim.at(aiming.fromX, aiming.fromY, launch.velocity[1] * 0.8, launch.velocity[2] * 1.3, launch.name)
	end
end

-- The first hit of the flight leaves a puff on the trail.
function tour.hit(projectile, target)
	local shot = objects.world[projectile]
	if aiming.phase == "flight" and not aiming.puffed and shot and target ~= "launcher" then
		aiming.puffed = true
		addPuffToTrajectory(0, shot.x * 20, shot.y * 20)
	end
end

demo.loaded.tour = true
