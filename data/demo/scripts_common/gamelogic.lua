-- The demo game. The engine runs this file with the game table as its globals (the standard
-- library is reached through _G) and calls the functions it defines by name. The game itself is
-- in files of one concern each beside this one, run from here in turn; they share one table,
-- demo, and define globals only where the engine calls a function or reads a table by name.
local print, math, type, tostring, pairs, ipairs, string, table =
	_G.print, _G.math, _G.type, _G.tostring, _G.pairs, _G.ipairs, _G.string, _G.table

-- What the engine reads by name.
worldAttributes = {
	defaultGravityForceMultiplier = 4,
	-- Every prediction is 240 steps long, whatever time it covers (see aim.lua); every second step
	-- is a point of the stream.
	simulationIterations = 240,
	simulationTimeStepMultiplier = 1,
	simulationStorePointsSampler = 2,
	simulationAimSpawnTime = 0.25,
	simulationAimSpeed = 30,
}

themes = {
	dusk = {sky = {64, 96, 160},
		-- The scene's theme: sky and hills behind with parallax, the ground in front.
		skyColor = {r = 150, g = 190, b = 230}, groundColor = {r = 110, g = 80, b = 40},
		bgLayers = {
			{sprite = "level_sky", bLoop = false, scale = 4, scaleSpeed = 0, posX = 128, posY = -48},
			{sprite = "level_hill", scale = 1.5, zDistance = 0.3, scaleSpeed = 0, posY = 384},
		},
		fgLayers = {{"ground", "level_ground_tile", 1, 1, 0}},
	},
	dawn = {sky = {230, 150, 90}},
}

-- Blocks to remove after the physics step, and the score the engine adds damage to.
deadBlocks = {}
scoreTable = {blocks = {score = 0}}
-- The camera's left edge, for the theme's layers.
screen = {x = 0, y = 0}
-- Names this player in the analytics reports.
customerString = "demo-player"

-- The game's state, and a table for each file. mode is "play" (a player in a window) or "tour"
-- (headless, or DEMO_TOUR=1: the demo plays itself); physics is the level's clock and the tour's
-- throws, contacts what the tour has reported of contacts, joints and fields.
demo = {time = 0, score = 0, level = "level1", loaded = {},
	physics = {time = 0, nextReport = 0.5, settled = false, launches = {}},
	contacts = {breakable = {}, broken = {}, inField = {}, windmillStops = 12, finished = false},
	camera = {}, sound = {}, build = {}, scene = {}, particles = {}, aim = {}, tour = {}, levels = {}, hints = {},
	panels = {}, hud = {}, pause = {}, play = {}, store = {}, help = {}, services = {}}

-- Each file notes itself in demo.loaded as its last line: one stopped by an error (which the
-- engine has printed) stops the start here, not at the first call of what it left undefined.
for _, name in ipairs({"camera", "sound", "build", "scene", "particles", "aim", "tour", "levels", "hints",
	"panels", "hud", "pause", "play", "store", "help", "services"}) do
	local file = commonScriptPath .. "/" .. name .. ".lua"
	loadLuaFile(file, "", false, false)
	if not demo.loaded[name] then
		_G.error(file .. " did not load", 0)
	end
end

local camera, scene, sound, particles, tour, play = demo.camera, demo.scene, demo.sound, demo.particles, demo.tour, demo.play
local panels, pause, help, services = demo.panels, demo.pause, demo.help, demo.services

function updateValues()
	if type(settings) == "table" then
		settings.starts = (settings.starts or 0) + 1
		print("demo: start " .. tostring(settings.starts))
	end
end

-- A first start makes the save files: the engine reports them as "File Created:NAME".
function onLoadLuaFileFail(name)
	local created = string.match(tostring(name), "^File Created:(.*)$")
	if created then
		print("demo: file created " .. created)
	else
		print("demo: file failed " .. tostring(name))
	end
end

function createStartUpAssets()
	scene.start()
end

function update(scaledDt, dt)
	if not demo.mode then
		play.chooseMode()
	end
	-- A tap or a key before the level shows (on the title, or one that ended the intro video or
	-- came before it) goes to the level, and does nothing else; before the video, the video is
	-- left out.
	if demo.title and scene.ready and (not scene.levelShown() or demo.justAfterIntro) and
		(keyPressed.LBUTTON or keyPressed.KEY_MENU or keyPressed.KEY_BACK) then
		demo.titleSkipped = true
		keyPressed.LBUTTON, keyPressed.KEY_MENU, keyPressed.KEY_BACK = false, false, false
		print("demo: title skipped")
	end
	demo.justAfterIntro = nil
	if not services.started then
		services.start()
	end
	demo.time = demo.time + dt
	if demo.mode ~= "play" then
		demo.score = math.floor(demo.time * 10)
	end
	particles.update(dt)
	help.update(dt)
	-- The menu key answers the quit question, or opens and closes the help page; the back key
	-- closes the help page or the level choice, or asks before the game ends.
	if keyPressed.KEY_MENU then
		if not panels.menuKey() then
			help.toggle()
		end
	elseif keyPressed.KEY_BACK then
		if help.open then
			help.close()
		elseif demo.mode == "play" and panels.closeChoice() then
			-- The back key closed the level choice.
		else
			panels.backKey()
		end
	end
	if scene.ready then
		if cursor.wheelTriggered and type(cursor.wheel) == "number" and demo.mode == "play" then
			camera.zoom(cursor.wheel)
		end
		camera.view.settled = camera.move(dt, camera.follows())
	end
	if isPhysicsEnabled() then
		tour.report(scaledDt)
		tour.contacts()
		if demo.mode == "play" then
			play.update(scaledDt)
		else
			tour.aim(scaledDt)
		end
	end
end

function draw()
	scene.draw()
	if demo.paused and demo.title then
		pause.draw()
	else
		pause.told = nil
	end
end

-- Told once per change, however often the platform says so. The intro video rests the game as
-- well: no pause the player made, so none is told.
function gameResumed()
	if demo.inVideo then
		demo.inVideo = false
		-- The tap that ended it reaches the first frame after it: it skipped the intro, no more.
		demo.introEnded, demo.justAfterIntro = true, true
		print("demo: video ended")
	end
	if demo.paused ~= false then
		demo.paused = false
		print("demo: resumed")
	end
end

function gamePaused()
	if demo.paused or demo.inVideo then
		return
	end
	demo.paused = true
	print("demo: paused")
	-- The tour's score is its time; a player's best is a won level's score, kept when it is won.
	if demo.mode ~= "play" and type(highscores) == "table" then
		local best = highscores[demo.level] or 0
		if demo.score > best then
			highscores[demo.level] = demo.score
		end
	end
end

function resolutionChanged()
end

-- Physics step hooks and collisions.
function applyForcesAtPhysicsStep() end
function removeBlocks()
	local names = {}
	for name in pairs(deadBlocks) do table.insert(names, name) end
	table.sort(names)
	for _, name in ipairs(names) do
		deadBlocks[name] = nil
		play.removed[name] = true
		demo.aim.forgetMovingBody(name)
		play.targetDestroyed(name)
		tour.line("physics: destroyed " .. name)
		if sound.live then
			local o = loadedObjects.world[name]
			sound.effect("break", o and o.definition == "BLOCK_TARGET" and 1 or 0.5)
		end
		removeObject(name)
	end
end
function clearLuaForceFunctions() end
function selectObjectAnimation(name, speed, direction, scaledDt) end
function enterCollision(a, b) tour.line("physics: enter " .. a .. " " .. b) end
function exitCollision(a, b)
	tour.line("physics: exit " .. a .. " " .. b)
	if a == "killzone" or b == "killzone" then
		tour.line("physics: killed " .. (a == "killzone" and b or a))
	end
end
function projectileCollision(p, t, impact, damage)
	if demo.mode == "play" then
		play.hit(p, t, damage)
	end
	tour.hit(p, t)
	tour.line(string.format("physics: hit %s %s impact=%.2f damage=%d", p, t, impact, damage))
	sound.hit(impact)
	if impact >= 1 then
		particles.hit(t, impact)
	end
end
-- Blocks resting on each other touch with no impact: only real hits are printed.
function blockCollision(a, b, impact, notBlocked, unused, damage)
	if impact >= 1 then
		tour.line(string.format("physics: block %s %s impact=%.2f damage=%d", a, b, impact, damage))
		sound.hit(impact)
		particles.hit(a, impact)
		particles.hit(b, impact)
	end
end

-- Platform replies the demo has no use for.
function inAppPurchasingBecameAvailable() end
function setInstalledApps(...) end
function setInstalledAppsOffline(...) end
