-- The aim: the dotted stream along the path a throw will fly, up to where it first meets
-- something, with a ring there. The engine predicts the path; rays along it find what it meets.
local print, math, tostring, pairs, ipairs, string, res =
	_G.print, _G.math, _G.tostring, _G.pairs, _G.ipairs, _G.string, _G.res
local demo = demo
local aim, camera = demo.aim, demo.camera
aim.ready = false

-- The stream's sprites, and the simulation body the engine predicts with.
function aim.start()
	local ok, err = _G.pcall(res.createSpriteSheet, imagePath .. "/aim.sheet")
	if not ok then
		print("demo: no aiming sprites: " .. tostring(err))
		return
	end
	createCircle("ProjectileSimulation", "", 0, 0, 0.5, 3, 0, 0, false, false, 0)
	setActive("ProjectileSimulation", false)
	setVisible("ProjectileSimulation", false)
	setAimingAidSprite("aim_dot")
	aim.ready = true
end

-- Predicts a throw from (x, y) (level units) and lets the stream flow along it, up to where
-- the shot first meets something or leaves the playfield. The engine's prediction in the real
-- physics step (the world's gravity and the gravity field, as the flight will feel them) gives
-- the path; rays along it from points across the shot's width find the first body the shot
-- would touch, others that move where they are now (not the shot itself, the launcher it flies past,
-- or a sensor). The stream is then predicted again over just that time in its fixed
-- number of steps, so it always has as many points and its dots flow on from frame to frame.
local predictor = {step = 1 / 30, passes = {ProjectileSimulation = true, launcher = true, field = true,
	killzone = true}}

-- The first body a disc of the given radius meets going from (x1, y1) to (x2, y2): the fraction
-- of the way its middle has gone when its edge touches, and the body's name; or nil. Rays from
-- five points across the disc, each point as far ahead of the middle as it lies on the edge.
local discRays = {{0, 1}, {0.7071, 0.7071}, {-0.7071, 0.7071}, {1, 0}, {-1, 0}}

-- Bodies that move by design (turned by a motor, hung on a spring) are met where they can be,
-- not where they are now: a ray against this frame's pose lands elsewhere every frame and may
-- miss what the shot will meet. Each one's reach is the box its middle has been seen in, grown
-- by its size; where the path enters it, the ring marks an unsure hit.
local function movingReach()
	if not predictor.reach then
		predictor.reach = {}
		for _, joint in ipairs(loadedObjects.joints or {}) do
			local level = loadedObjects.world[joint.end2]
			if level and (joint.motor or joint.frequency) then
				local w, h = level.width or 0, level.height or 0
				local size = level.radius or math.sqrt(w * w + h * h) / 2
				predictor.reach[joint.end2] = {size = size}
			end
		end
	end
	return predictor.reach
end

-- What the aim keeps of moving bodies belongs to the level: a new or restarted level starts
-- without it (another level's body of the same name is elsewhere), and a destroyed body is in
-- nobody's way any more.
function aim.forgetMovingBodies()
	predictor.reach = nil
end

function aim.forgetMovingBody(name)
	if predictor.reach then
		predictor.reach[name] = nil
	end
end

function aim.trackMovingBodies()
	for name, r in pairs(movingReach()) do
		local o = objects.world[name]
		if o and o.x then
			r.left, r.right = math.min(r.left or o.x, o.x), math.max(r.right or o.x, o.x)
			r.top, r.bottom = math.min(r.top or o.y, o.y), math.max(r.bottom or o.y, o.y)
		end
	end
end

-- The fraction of the way from (x1, y1) to (x2, y2) where a disc of the given radius enters a
-- moving body's reach, and the body's name; or nil.
local function reachHit(x1, y1, x2, y2, radius)
	local nearest, nearestName
	for name, r in pairs(movingReach()) do
		-- A body destroyed since is in nobody's way.
		if r.left and objects.world[name] then
			local grow = r.size + radius
			local enter, leave = 0, 1
			for _, axis in ipairs({{x1, x2 - x1, r.left - grow, r.right + grow}, {y1, y2 - y1, r.top - grow, r.bottom + grow}}) do
				local from, d, low, high = axis[1], axis[2], axis[3], axis[4]
				if d == 0 then
					if from < low or from > high then
						leave = -1
					end
				else
					local a, b = (low - from) / d, (high - from) / d
					enter, leave = math.max(enter, math.min(a, b)), math.min(leave, math.max(a, b))
				end
			end
			if enter <= leave and (not nearest or enter < nearest) then
				nearest, nearestName = enter, name
			end
		end
	end
	return nearest, nearestName
end

local function firstHit(x1, y1, x2, y2, radius, shot, pastReach)
	local dx, dy = x2 - x1, y2 - y1
	local length = math.sqrt(dx * dx + dy * dy)
	if length == 0 then
		return nil
	end
	local ux, uy = dx / length, dy / length
	local reach = movingReach()
	local nearest, nearestName
	if not pastReach then
		nearest, nearestName = reachHit(x1, y1, x2, y2, radius)
	end
	for _, ray in ipairs(discRays) do
		local side, ahead = ray[1] * radius, ray[2] * radius
		local ox, oy = -uy * side + ux * ahead, ux * side + uy * ahead
		local hits = getRayCastedObjects({x1 = x1 + ox, y1 = y1 + oy, x2 = x2 + ox, y2 = y2 + oy})
		for i = 1, #hits, 6 do
			local name, fraction = hits[i], hits[i + 5]
			if name ~= shot and not predictor.passes[name] and not reach[name] and (not nearest or fraction < nearest) then
				nearest, nearestName = fraction, name
			end
		end
	end
	return nearest, nearestName, nearestName and reach[nearestName] ~= nil
end

-- Where a throw first meets something: the time it flies, where its middle is then and what it
-- meets. A throw that leaves the playfield or flies on past the predicted time ends where it is
-- then, meeting nothing. A path that enters a moving body's reach goes on to where it lands should
-- the body not be there; where it entered the reach and whose it is come after.
local function landing(x, y, vx, vy, shot)
	local level = loadedObjects.world[shot] or loadedObjects.world.shot
	local radius = level and level.radius or 0.5
	currentTimeStep = predictor.step / worldAttributes.simulationTimeStepMultiplier
	setPosition("ProjectileSimulation", x, y)
	setVelocity("ProjectileSimulation", vx, vy)
	ClearSimulationTrajectory()
	updateProjectileTrajectoryTable()
	local points = getSimulationTrajectory()
	local sampler = worldAttributes.simulationStorePointsSampler
	-- The k-th point is stored after step (k - 1) x sampler + 1.
	local px, py, pt = x, y, 0
	local markX, markY, markName
	for k = 1, #points / 2 do
		local qx, qy = points[2 * k - 1], points[2 * k]
		local qt = ((k - 1) * sampler + 1) * predictor.step
		local hit, name, unsure = firstHit(px, py, qx, qy, radius, shot, markName ~= nil)
		if hit and unsure then
			markX, markY, markName = px + (qx - px) * hit, py + (qy - py) * hit, name
			hit, name = firstHit(px, py, qx, qy, radius, shot, true)
		end
		if hit then
			return pt + (qt - pt) * hit, px + (qx - px) * hit, py + (qy - py) * hit, name, markX, markY, markName
		end
		px, py, pt = qx, qy, qt
		if math.abs(px) > 60 or py > 40 or py < -80 then
			break
		end
	end
	return pt, px, py, nil, markX, markY, markName
end

-- Aims a throw from (x, y) at (vx, vy) (level units) for the named shot.
function aim.at(x, y, vx, vy, shot)
	aim.trackMovingBodies()
	local t, endX, endY, meets, markX, markY, markName = landing(x, y, vx, vy, shot)
	currentTimeStep = math.max(0.1, t) / worldAttributes.simulationIterations
	setPosition("ProjectileSimulation", x, y)
	setVelocity("ProjectileSimulation", vx, vy)
	ClearSimulationTrajectory()
	updateProjectileTrajectoryTable()
	predictor.endX, predictor.endY, predictor.beyond = endX, endY, meets or ""
	predictor.markX, predictor.markY, predictor.meets = markX, markY, markName or meets or ""
	-- Larger dots where the window shows the level small; the stream fades them towards its end,
	-- down to a size that still reads as a dot (3 pixels in the smallest window, growing with it).
	setAimingAidSprite(camera.view.scale < 0.6 and "aim_dot_big" or "aim_dot")
	setAimingAidMinimumSize(math.max(3, 0.01 * math.min(screenWidth, screenHeight)))
	-- The simulation body must not keep the world from settling.
	setSleeping("ProjectileSimulation", true)
	enableAimingAid(true)
end

-- The aim is off: the stream's dots flow out (a launch) or go at once, and the end mark goes.
function aim.stop(flowOut)
	clearAimingAid(flowOut and 0 or 2)
	enableAimingAid(false)
	predictor.endX, predictor.markX = nil, nil
end

-- Where the aimed throw lands (level units), while there is an aim.
function aim.landing()
	return predictor.endX, predictor.endY
end

-- A ring where the predicted path ends, and a white one where it enters a moving body's reach
-- (drawn with the heads-up display).
function aim.drawEnd()
	if predictor.endX then
		-- Readable in the smallest window, and growing with it.
		local size = math.max(24, 40 * camera.view.scale, 0.045 * math.min(screenWidth, screenHeight))
		local x, y = camera.levelToScreen(predictor.endX, predictor.endY)
		res.drawSprite("aim_end", x - size / 2, y - size / 2, "TOP", "LEFT", size, size)
		if predictor.markX then
			x, y = camera.levelToScreen(predictor.markX, predictor.markY)
			res.drawSprite("aim_end_unsure", x - size / 2, y - size / 2, "TOP", "LEFT", size, size)
		end
	end
end

-- With DEMO_TRACE_AIM=1 every move of the pull or of the landing ring while aiming is told, pull
-- and ring in window pixels, the ring also as the unzoomed window would show it (the pull's own
-- measure: the camera easing to keep the ring in view moves it on the window by however long the
-- frame took), and before it what the ring now stops on whenever that changes (for tests and for
-- tuning: the ring jumps where the path comes past an edge). A test waits for each pull's line
-- before the next move, so it is paced by the frames however loaded the machine is. The ring told
-- is the first one: the white one where the path enters a moving body's reach, if it does; the
-- landing past it follows on a line of its own.
local traced = {}

-- A new pull: what it shows is told afresh.
function aim.newTrace()
	traced = {}
end

-- unit: window pixels per level unit, unzoomed; pullX, pullY: the pull in window pixels.
function aim.trace(unit, pullX, pullY)
	if not predictor.endX then
		return
	end
	local function place(x, y)
		return string.format("%d,%d", camera.windowPixels(camera.levelToScreen(x, y))),
			string.format("%d,%d", math.floor(x * unit + 0.5), math.floor(y * unit + 0.5))
	end
	local at, unzoomed = place(predictor.markX or predictor.endX, predictor.markY or predictor.endY)
	local pulled = string.format("%d,%d", math.floor(pullX + 0.5), math.floor(pullY + 0.5))
	if at ~= traced.at or unzoomed ~= traced.unzoomed or pulled ~= traced.pull then
		traced.at, traced.unzoomed, traced.pull = at, unzoomed, pulled
		if predictor.meets ~= traced.meets then
			traced.meets = predictor.meets
			print("demo: aim meets " .. (predictor.meets == "" and "nothing" or predictor.meets))
		end
		print(string.format("demo: aim pull %s lands %s unzoomed %s", pulled, at, unzoomed))
		if predictor.markX then
			local beyondAt, beyondUnzoomed = place(predictor.endX, predictor.endY)
			print(string.format("demo: aim past %s meets %s at %s unzoomed %s", predictor.meets,
				predictor.beyond == "" and "nothing" or predictor.beyond, beyondAt, beyondUnzoomed))
		end
	end
end

demo.loaded.aim = true
