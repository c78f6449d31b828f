-- Playing in a window: the player presses on the loaded shot, pulls it back and lets go. Three
-- shots a level; both targets won it, the shots run out lost it. Headless runs, and runs with
-- DEMO_TOUR=1, are the tour instead (tour.lua).
local print, math, type, pairs, ipairs, string = _G.print, _G.math, _G.type, _G.pairs, _G.ipairs, _G.string
local demo = demo
local play, camera, aim, build, scene, sound, tour, levels, panels, store, help =
	demo.play, demo.camera, demo.aim, demo.build, demo.scene, demo.sound, demo.tour, demo.levels, demo.panels,
	demo.store, demo.help

-- The rules of a throw, and where the game stands (state: "wait" until the level shows, then
-- "ready", "aiming", "flying", "won", "lost", "locked" (a level of the pack not owned) or
-- "finished" (the last level won)).
for key, value in pairs({shots = 3, pullRadius = 4, deadZone = 0.75, speedFactor = 8, maxSpeed = 34,
	stillSpeed = 0.3, stillTime = 0.3, settleLimit = 5, rollDamping = 8, targetBonus = 500,
	state = "wait", shotsLeft = 3, removed = {}, loaded = 0, flight = 0, nextPoint = 0, score = 0}) do
	play[key] = value
end

local function switchedOn(name)
	local value = _G.os and _G.os.getenv(name)
	return value ~= nil and value ~= "" and value ~= "0"
end

-- A window with a mouse is played; anything else, or DEMO_TOUR=1, is the tour.
function play.chooseMode()
	if g_mouseAvailable == true and not switchedOn("DEMO_TOUR") then
		demo.mode = "play"
	else
		demo.mode = "tour"
	end
	tour.logOn(demo.mode == "tour" or switchedOn("DEMO_PHYSICS"))
	play.traceAim = switchedOn("DEMO_TRACE_AIM")
	-- A player goes on where the last game got to: that level is built instead, before it shows.
	if demo.mode == "play" and levels.continueProgress() then
		play.restart(demo.level, true)
	end
	tour.flush()
end

-- The level's best so far (a won game's score), 0 before one.
function play.bestScore()
	if type(highscores) == "table" and type(highscores[demo.level]) == "number" then
		return highscores[demo.level]
	end
	return 0
end

local function targetsLeft()
	local left = 0
	for name, o in pairs(loadedObjects.world) do
		if o.definition == "BLOCK_TARGET" and objects.world[name] and not play.removed[name] then
			left = left + 1
		end
	end
	return left
end

-- Puts a new shot on the launcher (the level's own shot first); where it is on screen is said
-- once the camera has come back (announceShot).
local function loadShot()
	local level = loadedObjects.world.shot
	play.loaded = play.loaded + 1
	local name = play.loaded == 1 and "shot" or "shot_" .. play.loaded
	if not objects.world[name] then
		createCircle(name, "", level.x, level.y, level.radius, level.density, 0.6, 0.2, true, true, 3)
		build.describe(name, level)
		_G.pcall(setSprite, name, "level_shot")
	end
	-- A spent shot rolls to a stop in a second or so rather than crawling on.
	setAngularDamping(name, play.rollDamping)
	play.shot = name
	play.restX, play.restY = level.x, level.y
	setPosition(name, level.x, level.y)
	play.state = "ready"
	play.announced = nil
end

-- "demo: shot ready at X,Y" (window pixels) whenever the waiting shot stands somewhere new on
-- a still camera: after loading, a zoom or a new window size.
local function announceShot()
	local shot = objects.world[play.shot]
	if play.state ~= "ready" or not camera.view.settled or not shot then
		return
	end
	local at = string.format("%d,%d", camera.windowPixels(camera.levelToScreen(shot.x, shot.y)))
	if at ~= play.announced then
		play.announced = at
		print("demo: shot ready at " .. at)
	end
end

-- Window pixels per level unit as the window shows the level unzoomed: the measure of a pull.
local function unzoomedUnit()
	return 20 * camera.view.base
end

-- The pull from where the press began to the cursor, in level units as the window shows them
-- unzoomed: a drag pulls as far for the eye in every window, and zooming leaves it alone.
local function pull()
	local unit = unzoomedUnit()
	local x, y = (cursor.x - play.pressX) / unit, (cursor.y - play.pressY) / unit
	return x, y, math.sqrt(x * x + y * y)
end

-- Where the pulled shot is drawn: along the pull, inside the launcher's radius, above the
-- ground and clear of the launcher's posts.
local function pulledShot(x, y, length)
	if length > play.pullRadius then
		x, y = x * play.pullRadius / length, y * play.pullRadius / length
	end
	y = math.min(y, 2.5)
	if math.abs(x) < 1.5 then
		y = math.min(y, 0)
	end
	return play.restX + x, play.restY + y
end

-- Away from the pull, at a speed that grows with the root of its length: the throw's reach grows
-- evenly with the pull, so the landing point moves as much per pixel near as far.
local function launchVelocity(x, y, length)
	local speed = math.min(play.maxSpeed, play.speedFactor * math.sqrt(length))
	return -x / length * speed, -y / length * speed
end

-- Back to the rest point: nothing was launched.
function play.cancelAim()
	setPosition(play.shot, play.restX, play.restY)
	aim.stop(false)
	play.state = "ready"
end

-- Everything has stopped: every body slower than a crawl, except those that move by design
-- (driven by a joint's motor; kinematic bodies have no mass and are never reported) and those
-- out of the level (frozen, their last speed stays).
local function worldStill()
	if not play.byDesign then
		play.byDesign = {}
		for _, joint in ipairs(loadedObjects.joints or {}) do
			if joint.motor then
				play.byDesign[joint.end1], play.byDesign[joint.end2] = true, true
			end
		end
	end
	for name, o in pairs(objects.world) do
		if not play.byDesign[name] and not o.sleeping and not o.frozen and (o.velocity or 0) > play.stillSpeed then
			return false
		end
	end
	return true
end

local function launch(vx, vy)
	aim.stop(true)
	setActive(play.shot, true)
	setVelocity(play.shot, vx, vy)
	print(string.format("demo: launch %.2f,%.2f", vx, vy))
	sound.live = true
	sound.effect("whoosh", 0.9)
	play.launched = true
	play.shotsLeft = play.shotsLeft - 1
	play.state = "flying"
	play.flight, play.nextPoint, play.puffed, play.still = 0, 0, false, 0
	-- The trail of this shot replaces the one before last.
	startNewTrajectory()
	setNormalTrailSprite("trail_dot")
	setSpecialTrailSprite("trail_puff")
end

-- A won game's score above the level's best before it is a new best: said, shown and saved at once.
local function noteBest()
	if play.score <= 0 or play.score <= (play.bestBefore or 0) then
		return
	end
	play.newBest = true
	print("demo: new best " .. play.score)
	if type(highscores) == "table" then
		highscores[demo.level] = math.max(play.score, play.bestScore())
		_G.pcall(savePersistentLuaFile, "highscores.lua", "highscores")
	end
end

-- A level's best is a won level's score: a lost game leaves it as it was.
local function endLevel(won)
	play.state = won and "won" or "lost"
	if won then
		levels.won()
	end
	aim.stop(false)
	print(won and "demo: level won" or "demo: level lost")
	-- Track 3: the end of a level is heard even while four hits still sound on track 1.
	sound.effect(won and "jingle" or "lose", 1, 3)
	if not won then
		return
	end
	-- A new best is kept there; the leaderboard hears a score that equals the best too.
	noteBest()
	if play.score > 0 and play.score >= play.bestScore() and type(highscores) == "table" then
		_G.pcall(postHighscore, "demo.best", play.score)
	end
end

local function updateScore()
	local score = math.floor(scoreTable.blocks.score or 0)
	if score ~= play.score then
		play.score = score
		demo.score = score
		print("demo: score " .. score)
	end
end

-- A level begins: its shot is loaded, or, in the pack and not owned, its panel says so.
function play.begin()
	play.bestBefore, play.newBest = play.bestScore(), false
	if not levels.open(demo.level) then
		store.lock()
		return
	end
	loadShot()
	print("demo: level " .. demo.level .. " started, best " .. math.floor(play.bestBefore))
end

-- Builds the level again as at the first start: objects, joints, clocks and score; or another
-- level, when named (only built when quiet: the level's start begins it).
function play.restart(nextName, quiet)
	aim.stop(false)
	sound.live = false
	deadBlocks = {}
	play.removed = {}
	scoreTable.blocks.score = 0
	local p, c = demo.physics, demo.contacts
	p.time, p.nextReport, p.settled, p.launches = 0, 0.5, false, {}
	c.breakable, c.broken, c.inField, c.finished = {}, {}, {}, false
	demo.level = nextName or demo.level
	-- Another level moves other bodies by design.
	play.byDesign = nil
	build.load(demo.level)
	-- Loading a level drops the bodies but not their script tables: spent shots would linger.
	for name in pairs(objects.world) do
		objects.world[name] = nil
	end
	-- Nor those of the joints: another level's would be asked for by name.
	for name in pairs(objects.joints or {}) do
		objects.joints[name] = nil
	end
	build.level()
	_G.pcall(build.textureTower, loadedObjects)
	setCollisionEnabled("launcher", false)
	play.shotsLeft, play.loaded = play.shots, 0
	-- The hint is back until the first launch of the new game.
	play.launched = false
	updateScore()
	if quiet then
		return
	end
	if nextName then
		play.begin()
		return
	end
	print("demo: level restarted")
	loadShot()
	play.bestBefore, play.newBest = play.bestScore(), false
end

-- The shot is spent once it has lain still for a second (whatever else still moves) or been
-- out of the playfield, or gone, for most of one: the next one need not wait for the cut-off.
local function shotSpent(dt)
	if play.flight <= dt then
		play.spent = 0
	end
	local field = camera.field
	local shot = objects.world[play.shot]
	local out = not shot or shot.x < field.left or shot.x > field.right or shot.y > field.ground + 1
	if out or (shot.velocity or 0) <= play.stillSpeed then
		play.spent = play.spent + dt
	else
		play.spent = 0
	end
	return play.spent >= (out and 0.8 or 1)
end

function play.update(scaledDt)
	if play.state == "wait" then
		if not scene.levelShown() or not objects.world.shot then
			return
		end
		play.shotsLeft = play.shots
		-- The player's shot flies past the launcher's posts.
		setCollisionEnabled("launcher", false)
		play.begin()
		return
	end
	updateScore()
	aim.trackMovingBodies()
	-- A press goes to the panels first (the HUD's buttons among them); what they leave is the game's.
	local press = panels.update(keyPressed.LBUTTON and cursor.x ~= nil)
	if play.state == "locked" then
		store.lockedFrame()
	end
	if play.state == "finished" or play.state == "won" or play.state == "lost" or play.state == "locked" then
		return
	end
	if targetsLeft() == 0 then
		endLevel(true)
		return
	end
	local shot = objects.world[play.shot]
	if play.state == "ready" and press and shot then
		-- Only a press near the shot (three of its radii, at least 24 pixels) takes it.
		local sx, sy = camera.levelToScreen(shot.x, shot.y)
		local grab = math.max(24, 30 * camera.view.scale)
		if (cursor.x - sx) ^ 2 + (cursor.y - sy) ^ 2 <= grab ^ 2 then
			play.state = "aiming"
			play.pressX, play.pressY = cursor.x, cursor.y
			aim.newTrace()
		end
	end
	if play.state == "aiming" then
		local x, y, length = pull()
		local sx, sy = pulledShot(x, y, length)
		if help.open then
			play.cancelAim()
		elseif keyHold.LBUTTON then
			setPosition(play.shot, sx, sy)
			if length < play.deadZone then
				aim.stop(false)
			else
				local vx, vy = launchVelocity(x, y, length)
				aim.at(sx, sy, vx, vy, play.shot)
				if play.traceAim then
					aim.trace(unzoomedUnit(), cursor.x - play.pressX, cursor.y - play.pressY)
				end
			end
		elseif length < play.deadZone then
			-- Let go without having pulled: nothing is launched.
			play.cancelAim()
		else
			setPosition(play.shot, sx, sy)
			launch(launchVelocity(x, y, length))
		end
	elseif play.state == "flying" then
		play.flight = play.flight + scaledDt
		if shot and play.flight >= play.nextPoint and play.flight < 4 then
			play.nextPoint = play.nextPoint + 0.05
			addToTrajectory(0, shot.x * 20, shot.y * 20)
		end
		play.still = worldStill() and play.still + scaledDt or 0
		if play.still >= play.stillTime or play.flight >= play.settleLimit or shotSpent(scaledDt) then
			if play.shotsLeft > 0 then
				loadShot()
			else
				endLevel(false)
			end
		end
	end
	announceShot()
end

-- Every target destroyed in a game earns its bonus, whatever broke it: the shot, a crate the
-- shot threw, or its fall.
function play.targetDestroyed(name)
	local o = loadedObjects.world[name]
	if demo.mode == "play" and o and o.definition == "BLOCK_TARGET" then
		scoreTable.blocks.score = (scoreTable.blocks.score or 0) + play.targetBonus
	end
end

function play.hit(projectile, target, damage)
	if projectile ~= play.shot or play.state ~= "flying" then
		return
	end
	local mult = math.floor(worldAttributes.scoreDamageMultiplier or 0)
	local score = scoreTable.blocks.score or 0
	if damage > 0 then
		score = score + damage * mult
	end
	scoreTable.blocks.score = score
	local shot = objects.world[projectile]
	if not play.puffed and shot then
		play.puffed = true
		addPuffToTrajectory(0, shot.x * 20, shot.y * 20)
	end
end

demo.loaded.play = true
