-- Demo game logic: runs with the game table as its globals; the standard
-- library is reached through _G.
local print = _G.print
local math = _G.math
local type = _G.type
local tostring = _G.tostring
local res = _G.res
local pairs = _G.pairs
local ipairs = _G.ipairs
local string = _G.string
local table = _G.table
local tonumber = _G.tonumber

-- The demo's lines give places in window pixels. A window letterboxed to keep the game's shape
-- has the game's surface off its corner by surfaceLeft and surfaceTop.
local function windowPixels(x, y)
	return math.floor(x + (tonumber(surfaceLeft) or 0) + 0.5), math.floor(y + (tonumber(surfaceTop) or 0) + 0.5)
end

worldAttributes = {
	defaultGravityForceMultiplier = 4,
	-- Every prediction is 240 steps long, whatever time it covers (see aimAt); every second step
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

demo = {time = 0, score = 0, level = "level1"}
physicsDemo = {time = 0, nextReport = 0.5, settled = false, launches = {}}
-- Contacts, joints and fields: what was reported once, and when the windmill stops.
contactDemo = {breakable = {}, broken = {}, inField = {}, windmillStops = 12, finished = false}
deadBlocks = {}
scoreTable = {blocks = {score = 0}}

-- Names this player in the analytics reports.
customerString = "demo-player"

-- The "physics:" lines are the tour's (headless, or DEMO_TOUR=1); a player sees them with
-- DEMO_PHYSICS=1. Lines from before the mode is known wait for it.
local physicsLog = {pending = {}}
local function physicsLine(text)
	if not demo.mode then
		table.insert(physicsLog.pending, text)
	elseif physicsLog.on then
		print(text)
	end
end

local function loadDemoLevel(name)
	loadLevel(levelPath .. "/" .. name)
	if type(loadedObjects) == "table" and loadedObjects.filename == name .. ".lua" then
		local theme = themes[loadedObjects.theme] or themes.dusk
		setBGColor(theme.sky[1], theme.sky[2], theme.sky[3])
		print("demo: level " .. name .. " loaded")
	end
end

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

-- The platform services: the store, a notification and the intro video.
local levelPack = "com.tarvel.Zephyra.levelpackrimward"
local services = {started = false, restored = false, listed = false}

-- A purchase is applied in the same save that notes the highest transaction applied. The store
-- hands purchases over in the order they were made and finishes one once that save is on disk,
-- so one handed over again after a kill in between is at or below it and is not applied twice,
-- however many come back at once.
local function transactionNumber(transaction)
	return tonumber(string.match(tostring(transaction), "^T(%d+)$"))
end

local function applyPurchase(id, transaction)
	if type(settings) ~= "table" then
		return
	end
	local last = settings.lastPurchase
	if type(last) ~= "number" then
		-- Saves of earlier versions listed the last 32 transactions applied.
		last = 0
		for _, t in ipairs(type(settings.purchases) == "table" and settings.purchases or {}) do
			last = math.max(last, transactionNumber(t) or 0)
		end
	end
	local number = transactionNumber(transaction)
	if not number or number <= last then
		print("demo: purchase " .. transaction .. " applied already")
		-- The pack is owned, not counted: a save that lost its flag gets it back.
		if id == levelPack and settings.levelPack ~= true then
			settings.levelPack = true
			savePersistentLuaFile("settings.lua", "settings")
		end
		return
	end
	if id == levelPack then
		settings.levelPack = true
	end
	settings.lastPurchase = number
	settings.purchases = nil
	savePersistentLuaFile("settings.lua", "settings")
end

function onStore(id, status, err, transaction)
	print("demo: store " .. id .. " " .. tostring(status) .. " " .. tostring(err))
	if transaction and (status == 1 or status == 3) then
		applyPurchase(id, transaction)
	end
	if id == levelPack and status == 3 then
		services.restored = true
	elseif id == "" and status == 1 and not services.listed then
		-- The restore has ended: list the items, then buy what was not restored.
		services.listed = true
		iapInitItemPurchase("onItems")
	end
	storeAnswered(id, status, err)
end

function onItems(id, status, err)
	for i = 0, iapGetItemCount() - 1 do
		local item = iapGetItemAt(i)
		print("demo: item " .. item.id .. " " .. item.name .. " " .. item.price)
		-- The pack's panel shows the store's price.
		services.prices = services.prices or {}
		services.prices[item.id] = item.price
	end
	-- The tour buys by itself; a player buys through the store button.
	if not services.restored and demo.mode ~= "play" then
		iapBuyItem(levelPack, "onStore")
	end
end

function onNotification(name)
	print("demo: notification " .. tostring(name))
end

-- The help page, where web views exist (a display). It is made once the game has been left
-- alone for a moment, or when the player first asks for it: making the first page loads and
-- starts the web engine, which would hold up the game's first frames. It lies over the middle
-- of the window while the game goes on around it, until its close link, the help button, the
-- menu key or the back key closes it. A window of a new size gets a page of its own size once
-- the size has held for a moment.
local help = {open = false}

-- Between the HUD's left column (score, best, shots) and the help button's column, where the
-- window is wide enough; the hint panel at the top right gives way while the page is open.
local function helpRect()
	local w = math.max(1, math.min(640, math.max(screenWidth - 2 * 136, math.min(screenWidth - 32, 320))))
	local h = math.max(1, math.min(screenHeight - 32, 440))
	-- A small window has no room for the page beside the HUD: the page takes all of it left of the
	-- help button's column.
	if w < 400 then
		w, h = math.max(1, screenWidth - 8 - 64), math.max(1, math.min(440, screenHeight - 16))
		return 8, math.floor((screenHeight - h) / 2), w, h
	end
	return math.floor((screenWidth - w) / 2), math.floor((screenHeight - h) / 2), w, h
end

local function makeHelpPage()
	local WebView = _G.WebView
	if help.view or help.failed or not WebView or not screenWidth or screenWidth <= 0 then
		return help.view
	end
	_G.Demo = _G.Demo or {}
	_G.Demo.Web = {
		ready = function(name)
			print("demo: web call ready " .. tostring(name))
			help.ready, help.level = true, nil
			-- DEMO_HELP=exit ends the demo once the page called back (for tests).
			if _G.os and _G.os.getenv("DEMO_HELP") == "exit" then requestExit() end
		end,
		close = function() closeHelpPage() end,
		-- The page shows what it says of the level being played.
		level = function(name) print("demo: help shows " .. tostring(name)) end,
		-- The page's text height against its frame's, once its type is fitted.
		measured = function(content, frame, size)
			print(string.format("demo: help content %d of %d (type %gpx)", content, frame, size))
		end,
	}
	local x, y, w, h = helpRect()
	-- A page that cannot be made is answered with nil and why (an error, from an older engine).
	local made, view, why = _G.pcall(WebView.new, x, y, w, h)
	if not made or not view then
		help.failed = true
		print("demo: no help page: " .. tostring(made and why or view))
		return nil
	end
	view:setOnPageLoadedCallback(function(v, ok, title) print("demo: web page loaded " .. tostring(title)) end)
	view:allowCallsFromJavaScript("Demo.Web")
	view:loadLocalPage("data_iphone/web/help.html")
	help.view, help.width, help.height, help.resized = view, screenWidth, screenHeight, nil
	local wx, wy = windowPixels(x, y)
	print(string.format("demo: help page at %d,%d %dx%d", wx, wy, w, h))
	return view
end

function openHelpPage()
	if help.open or not makeHelpPage() then
		return
	end
	help.view:show()
	help.open = true
	print("demo: help opened")
end

function closeHelpPage()
	if not help.open then
		return
	end
	help.open = false
	if help.view then
		help.view:hide()
	end
	print("demo: help closed")
end

local function toggleHelpPage()
	if help.open then
		closeHelpPage()
	else
		openHelpPage()
	end
end

-- Once a new window size has held for half a second the page is made again at that size.
local function fitHelpPage(dt)
	if not help.view or (screenWidth == help.width and screenHeight == help.height) then
		help.resized = nil
		return
	end
	help.resized = (help.resized or 0) + dt
	if help.resized < 0.5 then
		return
	end
	local wasOpen = help.open
	help.view:delete()
	help.view, help.ready = nil, false
	makeHelpPage()
	if wasOpen and help.view then
		help.view:show()
	end
end

-- The page speaks of the level being played: told once it is ready, and at every new level.
local function helpLevel()
	if help.view and help.ready and help.level ~= demo.level then
		help.level = demo.level
		help.view:asyncExecuteJavaScript("showLevel('" .. demo.level .. "')")
	end
end

-- Made ahead once the waiting shot has been left alone for a while, so that the first ask only
-- shows it; the web engine's start holds the game up for a moment, best while nobody plays:
-- never in the frame of a press, nor while the button is held.
local function prepareHelpPage(dt)
	if help.view or help.failed or demo.mode ~= "play" or play.state ~= "ready" or keyPressed.LBUTTON or keyHold.LBUTTON then
		help.idle = 0
		return
	end
	help.idle = (help.idle or 0) + dt
	if help.idle >= 2 then
		makeHelpPage()
	end
end

local function startServices()
	services.started = true
	local atStart = _G.os and _G.os.getenv("DEMO_HELP")
	if atStart and atStart ~= "" and atStart ~= "0" then
		openHelpPage()
	end
	iapRestoreItems("onStore")
	setNotificationCallback("onNotification")
	addNotificationAfter("demo-welcome", 0, "Welcome back")
	if demo.titleSkipped then
		print("demo: video skipped")
		return
	end
	-- Set first: the video rests the game from inside the call.
	demo.inVideo = true
	if playVideo("intro.ogv") then
		print("demo: video started")
	else
		demo.inVideo = false
	end
end

-- The leaderboard service: the best score is posted once signed in (the best of any level: a
-- start may go on at a level not yet scored), the first achievement unlocked once known.
function enableGameCenter()
	local best = 0
	for _, score in pairs(type(highscores) == "table" and highscores or {}) do
		if type(score) == "number" and score > best then
			best = score
		end
	end
	print("demo: signed in as " .. tostring(gameCenter.localPlayerAlias) .. ", posting " .. tostring(best))
	postHighscore("demo.best", best)
end
function disableGameCenter() print("demo: leaderboards off") end
function hideLoadingInitGameCenter() end
function hideLoadingLeaderboards() end
function hideLoadingAchievements() end
function gameCenterAchievementsLoaded() unlockAchievement("demo.first", "") end
function achievementRegisteredCallback(id) print("demo: achievement " .. tostring(id)) end
function setIndicatorPositions() end

-- Optional web checks of the main menu, against a server named by DEMO_SERVER.
local server = _G.os and _G.os.getenv("DEMO_SERVER")
local adShown = false
local checkAnswered = false
-- With DEMO_EXIT_AFTER_AD=1 the demo ends once both web checks came back (for tests and tools).
local exitAfterAd = _G.os and _G.os.getenv("DEMO_EXIT_AFTER_AD") == "1"
local function exitWhenChecksDone()
	if exitAfterAd and adShown and checkAnswered then
		requestExit()
	end
end
function nativecallback_urlResponse(url, reply)
	print("demo: " .. url .. " answered " .. tostring(reply))
	checkAnswered = true
	exitWhenChecksDone()
end

local function showMainMenu()
	if server and server ~= "" then
		native_startURLThread(server .. "/check.txt")
		checkMainMenuAd(server .. "/ad.json")
	end
end

-- The game's damage rules read these per material.
local function defineBlocks()
	blockTable.damageFactors = {
		heavyShot = {damageMultiplier = {wood = 2, glass = 3}, velocityMultiplier = {wood = 0.8, glass = 0.9}},
		crate = {damageMultiplier = {wood = 1, glass = 2}},
	}
	blockTable.blocks.BLOCK_PROJECTILE = {damage = 0, specialty = "NONE"}
	blockTable.blocks.BLOCK_WOOD_CRATE = {damage = 0, material = "wood"}
	blockTable.blocks.BLOCK_TARGET = {damage = 0, material = "glass"}
	-- Not an object's definition: the shape of the gravity field's picture.
	blockTable.blocks.DEMO_FIELD_VISUAL = {type = "circle"}
	worldAttributes.scoreDamageMultiplier = 10
end

-- Copies the level's damage attributes into the object's script table.
local function describe(name, o)
	local w = objects.world[name]
	w.definition = o.definition
	for _, key in ipairs({"material", "strength", "defence", "damageFactors"}) do
		if o[key] ~= nil then w[key] = o[key] end
	end
	if o.stopsInKillingVolume then setObjectParameter(name, 34, 1) end
end

-- The pictures of the level's objects by definition (one physics unit is 20 pixels).
local pictures = {BLOCK_WOOD_CRATE = "level_crate", BLOCK_TARGET = "level_bullseye", BLOCK_PROJECTILE = "level_shot",
	BLOCK_LAUNCHER = "level_post", BLOCK_STATIC_WALL = "level_wall", BLOCK_STATIC_HUB = "level_hub",
	BLOCK_WINDMILL = "level_blade", BLOCK_CONCAVE = "level_piece", BLOCK_PEBBLE = "level_crate"}
-- Whether the level's sprites loaded: a compound body refuses a piece picture that is not there.
local levelSprites = {loaded = false}

-- Builds the loaded level's objects by their shape; returns how many were made.
local function buildLevel(level)
	local names = {}
	for name in pairs(level.world or {}) do table.insert(names, name) end
	table.sort(names)
	local count = 0
	for _, name in ipairs(names) do
		local o = level.world[name]
		if o.shape == "box" then
			createBox(name, "", o.x, o.y, o.width, o.height, o.density, 0.6, 0.1, true, false, 1)
			describe(name, o)
			count = count + 1
		elseif o.shape == "field" then
			createBox(name, "", o.x, o.y, o.width, o.height, 0, 0, 0, true, false, 1)
			setAsSensor(name, true)
			setObjectParameter(name, 21, 2)
			setObjectParameter(name, 27, o.radius)
			setSensorMinimumAndMaximumForces(name, o.minForce, o.maxForce)
			count = count + 1
		elseif o.shape == "killzone" then
			createBox(name, "", o.x, o.y, o.width, o.height, 0, 0, 0, true, false, 1)
			setAsSensor(name, true)
			setObjectParameter(name, 19, 1)
			count = count + 1
		elseif o.shape == "circle" then
			createCircle(name, "", o.x, o.y, o.radius, o.density, 0.6, 0.2, true, false, 2)
			describe(name, o)
			count = count + 1
		elseif o.shape == "line" then
			clearVertices()
			for _, p in ipairs(o.points) do addVertex(p[1], p[2]) end
			createLineShape(name, "", o.x, o.y, 0, 0, o.density, 0.6, 0, true, false, 0)
			count = count + 1
		elseif o.shape == "compound" then
			local outline = {}
			for _, p in ipairs(o.outline) do table.insert(outline, {x = p[1], y = p[2]}) end
			createCompoundBodyFromTable({name = name, x = o.x, y = o.y, angle = o.angle,
				material = {density = o.density, friction = 0.6, restitution = 0.1},
				children = {{x = 0, y = 0, angle = 0, definition = o.definition,
					blockData = {sprite = levelSprites.loaded and pictures[o.definition] or "", type = "polygon",
						worldVertices = outline}}}})
			count = count + 1
		elseif o.shape == "tower" then
			for row = 0, o.rows - 1 do
				for column = 0, o.columns - 1 do
					createBox(name .. "_" .. row .. "_" .. column, "", o.x + column * 1.02, o.y - row, 1, 1,
						o.density, 0.6, 0, true, false, 1)
					describe(name .. "_" .. row .. "_" .. column, o)
					count = count + 1
				end
			end
		elseif o.shape == "projectile" then
			createCircle(name, "", o.x, o.y, o.radius, o.density, 0.6, 0.2, true, true, 3)
			describe(name, o)
			table.insert(physicsDemo.launches, {name = name, at = o.launchAt, velocity = o.velocity})
			count = count + 1
		end
	end
	if type(level.joints) == "table" then
		createJoints(level.joints)
		for _, j in ipairs(level.joints) do
			if j.breakable then table.insert(contactDemo.breakable, j.name) end
		end
	end
	return count
end

-- Music loops on track 0; effects go to track 1, where the engine lets 4 sound at once, and the
-- end of a level to track 3.
-- Effects follow the shot: its launch, its hits (louder the harder), a destroyed target and
-- the end of the level. Hits count once a shot has been launched, so the level settling
-- after a (re)start stays quiet.
local sound = {ok = false, live = false, lastHit = -1}
local function startSound()
	res.createAudioOutput(2, 16, 44100)
	res.createAudio(audioPath .. "/music.mp3", "music")
	for _, name in _G.ipairs({"pop", "hit", "break", "whoosh", "lose", "jingle1", "jingle2", "jingle3"}) do
		res.createAudio(audioPath .. "/" .. name .. ".wav", name, false)
	end
	res.createCompositeAudio("jingle", {"jingle1", "jingle2", "jingle3"})
	res.startAudioOutput()
	res.playAudio("music", 0.5, true, 0)
	sound.ok = true
end

local function effect(name, volume, track)
	if sound.ok then
		res.playAudio(name, math.max(0, math.min(1, volume)), false, track or 1)
	end
end

-- A hit of the given impact; hits closer together than 60 ms sound once.
local function hitSound(impact)
	if sound.live and impact >= 1 and demo.time - sound.lastHit >= 0.06 then
		sound.lastHit = demo.time
		effect("hit", 0.2 + impact / 10)
	end
end

-- Scene: the theme, the camera and the sprites of the level's objects.
local scene = {fgZ = 100}
screen = {x = 0, y = 0}

-- The level's sprites; a context that cannot make textures (the benchmarks' null GL) has none.
local function loadLevelSprites()
	res.createSpriteSheet(imagePath .. "/level.sheet")
	res.createCompoSpriteSet(imagePath .. "/level.compo")
end

-- The picture of a level object: a wall lying down is a beam. A picture is stretched along the
-- screen's axes, so a body that turns and is not of its picture's shape gets one of its own size.
local function pictureOf(o)
	if o.definition == "BLOCK_STATIC_WALL" and o.shape == "box" and o.width > o.height then
		return "level_beam"
	end
	if o.definition == "BLOCK_WINDMILL" and o.width == 13 and o.height == 0.6 then
		return "level_blade_long"
	end
	return pictures[o.definition]
end

-- Gives the object its picture stretched over its shape: width x height units (a circle's
-- diameter both ways), 20 pixels each. Drawing scales 17 and 18 are kept through a hit's wobble.
local function picture(name, sprite, width, height)
	setSprite(name, sprite)
	local w, h = res.getSpriteBounds(sprite)
	if sprite == "level_bullseye" or w <= 0 or h <= 0 then
		-- The bullseye composite is drawn at the target's size already.
		return
	end
	setObjectParameter(name, 17, width * 20 / w)
	setObjectParameter(name, 18, height * 20 / h)
end

local function dressLevel(level)
	setTheme(level.theme or "dusk")
	-- Theme sprites and the aiming stream's points are physics units, drawn at 20 pixels each.
	setPhysicsSimulationScale(20)
	createThemeSprite("cloud1", "level_cloud", 40, 2.5, 0.3, 0.3, 0, 0, 0, false, 0.6, 0)
	createThemeSprite("cloud2", "level_cloud", 30, 4.5, 0.4, 0.4, 0, 0, 0, true, 0.4, 0)
	for name, o in pairs(level.world) do
		local sprite = pictureOf(o)
		if o.shape == "tower" then
			for row = 0, o.rows - 1 do
				for column = 0, o.columns - 1 do
					picture(name .. "_" .. row .. "_" .. column, "level_crate", 1, 1)
				end
			end
		elseif sprite and o.shape ~= "compound" and objects.world[name] then
			if o.radius then
				picture(name, sprite, o.radius * 2, o.radius * 2)
			else
				picture(name, sprite, o.width, o.height)
			end
		end
	end
end

-- The camera: every window shows the playfield (level units: from the launcher with room
-- behind it for the pull to the far target, from the spring's top to the ground line) as large
-- as it fits, aspect kept, with the ground line a band above the bottom edge (the dirt, where
-- the help button sits below the targets). A window taller than the playfield's shape keeps at
-- most a third of its height for the sky above it and gives the rest to the ground. The wheel
-- zooms about it. In flight the camera keeps the shot in view, widening up to half the scale
-- and then following it; it comes back once the shot is spent.
local field = {left = -52, right = 30, top = 3.5, ground = 29, wall = -60}
local view = {left = 0, top = 0, scale = 1, base = 1, zoom = 1, width = 0, height = 0}

-- A wide window shows the wall behind the launcher: the view moves it right of the HUD's left
-- column (score, best, shots) as far as the far side still fits.
local hudColumn = 150
local function clearOfHud(left, scale, w)
	local wall = (field.wall * 20 - left) * scale
	local room = w - 16 - (field.right * 20 - left) * scale
	if wall >= hudColumn or wall + 40 * scale <= 0 or room <= 0 then
		return left
	end
	return left - math.min(hudColumn - wall, room) / scale
end

local function fittedView()
	local w, h = math.max(1, screenWidth), math.max(1, screenHeight)
	local band = math.min(96, h * 0.25)
	local fw, fh = (field.right - field.left) * 20, (field.ground - field.top) * 20
	view.base = math.min((w - 16) / fw, (h - band - 8) / fh)
	band = band + math.max(0, h - band - 8 - fh * view.base - h * 0.35)
	local scale = view.base * view.zoom
	-- Centred; zoomed in, the launcher's side stays in view.
	local left = math.min((field.left + field.right) * 10 - w / 2 / scale, field.left * 20 - 8 / scale)
	return clearOfHud(left, scale, w), field.ground * 20 - (h - band) / scale, scale
end

-- The fitted view widened to hold the point (x, y) (world pixels) with a margin (more on the
-- right, clear of the help button), its ground line kept where it was on the screen; up to
-- half the scale, and then it follows the point.
local function viewHolding(left, top, scale, x, y)
	local w, h, m = screenWidth, screenHeight, 60
	local ground = field.ground * 20
	local groundY = (ground - top) * scale
	local l, r = math.min(left, x - m), math.max(left + w / scale, x + m + 64 / scale)
	local t = math.min(top, y - m)
	local s = math.max(scale * 0.5, math.min(scale, w / (r - l), groundY / (ground - t)))
	local nl, nt = (l + r) / 2 - w / 2 / s, ground - groundY / s
	return math.min(math.max(nl, x + m - w / s), x - m), math.min(math.max(nt, y + m - h / s), y - m), s
end

-- Level units to screen pixels through the camera.
local function levelToScreen(x, y)
	return (x * 20 - view.left) * view.scale, (y * 20 - view.top) * view.scale
end

-- Moves the camera towards where it should be; follow: a point (world pixels) to keep in view,
-- and another to keep in view before it while the camera eases. Returns whether it stands where
-- the fitted view puts it.
local function moveCamera(dt, followX, followY, keepX, keepY)
	local left, top, scale = fittedView()
	if demo.mode ~= "play" then
		-- The tour pans slowly; the hills follow it at their own depth.
		left = left + 40 * math.sin(demo.time * 0.5)
	end
	if followX then
		left, top, scale = viewHolding(left, top, scale, followX, followY)
	end
	local w, h = screenWidth, screenHeight
	if not view.ready or w ~= view.width or h ~= view.height then
		-- The first frame, or a window of a new size: no easing.
		view.ready, view.width, view.height = true, w, h
		view.left, view.top, view.scale = left, top, scale
		return true
	end
	-- Eased by the centre and the scale's logarithm, so widening and coming back look even.
	local k = 1 - math.exp(-5 * dt)
	local cx, cy = view.left + w / 2 / view.scale, view.top + h / 2 / view.scale
	local tx, ty = left + w / 2 / scale, top + h / 2 / scale
	view.scale = math.exp(math.log(view.scale) + (math.log(scale) - math.log(view.scale)) * k)
	cx, cy = cx + (tx - cx) * k, cy + (ty - cy) * k
	view.left, view.top = cx - w / 2 / view.scale, cy - h / 2 / view.scale
	if followX then
		-- Easing lags: the followed point stays inside all the same.
		local m = 40 / view.scale
		view.left = math.min(math.max(view.left, followX + m - w / view.scale), followX - m)
		view.top = math.min(math.max(view.top, followY + m - h / view.scale), followY - m)
		if keepX then
			view.left = math.max(math.min(view.left, keepX - m), keepX + m - w / view.scale)
			view.top = math.max(math.min(view.top, keepY - m), keepY + m - h / view.scale)
		end
	end
	local settled = math.abs(view.scale / scale - 1) < 0.001 and math.abs(view.left - left) * scale < 0.5 and
		math.abs(view.top - top) * scale < 0.5
	if settled and not followX then
		view.left, view.top, view.scale = left, top, scale
	end
	return settled and not followX
end

-- The hills layer is drawn in screen pixels: its centre line lies at (posY + half its height)
-- times its draw scale, which grows with the window's height (or the first frame's, if that
-- was taller). Its offset puts them on the ground line wherever the camera has it.
local hills = {}
local function placeHills()
	local theme = themes[loadedObjects.theme or "dusk"] or themes.dusk
	local layer = theme.bgLayers and theme.bgLayers[2]
	if not layer or screenHeight <= 0 then
		return
	end
	hills.firstHeight = hills.firstHeight or screenHeight
	local _, spriteHeight = res.getSpriteBounds(layer.sprite)
	local s = layer.scale * math.max(hills.firstHeight, screenHeight) / 768
	local ground = (field.ground * 20 - view.top) * view.scale
	layer.offsetY = (ground - (layer.posY + spriteHeight / 2) * s) * 768 / screenHeight
	setThemeOffsetY(loadedObjects.theme or "dusk", 0)
end

-- What the objects' sprites do not show, in screen pixels: the slope as a band on posts, the
-- spring as a band from its hook to the crate it holds, and the gravity field's pull as dots
-- drawn in towards its centre (the engine's gravity visuals for a round field).
local fieldVisual = {sensorType = "gravity", addVisualTimer = 0, active = true, definition = "DEMO_FIELD_VISUAL",
	radius = 2.2, gravityVisuals = {}}

local function drawFurniture()
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	local level = loadedObjects.world
	local slope = level.slope
	if slope then
		local width = math.max(3, 10 * view.scale)
		for i = 1, #slope.points - 1 do
			local a, b = slope.points[i], slope.points[i + 1]
			local x0, y0 = levelToScreen(slope.x + a[1], slope.y + a[2])
			local x1, y1 = levelToScreen(slope.x + b[1], slope.y + b[2])
			if a[2] < field.ground then
				local _, groundY = levelToScreen(0, field.ground)
				drawRubberband(x0, y0, x0, groundY, width * 0.6, "level_slope_post")
			end
			drawRubberband(x0, y0, x1, y1, width, "level_slope")
		end
		local last = slope.points[#slope.points]
		local x, y = levelToScreen(slope.x + last[1], slope.y + last[2])
		local _, groundY = levelToScreen(0, field.ground)
		drawRubberband(x, y, x, groundY, width * 0.6, "level_slope_post")
	end
	-- Each spring (a distance joint) as a band between the bodies it joins.
	for _, j in ipairs(loadedObjects.joints or {}) do
		local a, b = objects.world[j.end1], objects.world[j.end2]
		if j.type == 1 and a and b then
			local x0, y0 = levelToScreen(a.x, a.y)
			local x1, y1 = levelToScreen(b.x, b.y)
			drawRubberband(x0, y0, x1, y1, math.max(2, 5 * view.scale), "level_spring")
		end
	end
	local gravity = objects.world.field
	if gravity then
		-- Three rings of dots drawn in towards the centre. The engine scales an entry by its scale
		-- times radius x 3 x 0.019; the dot sprite's ring is 40 pixels across at scale 1.
		local unit = 1 / (fieldVisual.radius * 3 * 0.019)
		for i = 1, 3 do
			local t = (demo.time * 0.6 + i / 3) % 1
			fieldVisual.gravityVisuals[i] = {scale = unit * fieldVisual.radius * 20 * (1 - t) / 40,
				sprite = "level_gravity_dot", x = 0, y = 0}
		end
		local x, y = levelToScreen(gravity.x, gravity.y)
		renderGravityVisualsNative(fieldVisual, x, y, view.scale)
		setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	end
end

local function drawLevelScene()
	screen.x = view.left
	setWorldScale(view.scale)
	setTopLeft(view.left, view.top)
	placeHills()
	drawBackgroundNative(-1)
	drawFurniture()
	drawGameNative(scene.fgZ)
end

-- The title is up for 60 frames, or until a tap; the intro video, once over, has shown the game
-- already, and the level follows it at once rather than the title again.
local function levelShown()
	return scene.ready and (not demo.title or demo.titleSkipped or demo.introEnded or (scene.frames or 0) > 60)
end

local function buildDemoLevel()
	if type(loadedObjects) == "table" and type(loadedObjects.world) == "table" then
		defineBlocks()
		setWorldGravity(0, loadedObjects.worldGravity or 10)
		setLevelLimits(-60, -40, 60, 40)
		-- Before the objects: a compound body finds its pieces' pictures when it is made.
		levelSprites.loaded = _G.pcall(loadLevelSprites)
		physicsLine("physics: level built, " .. buildLevel(loadedObjects) .. " objects")
		local dressed, dressErr = false, "no level sprites"
		if levelSprites.loaded then
			dressed, dressErr = _G.pcall(dressLevel, loadedObjects)
		end
		scene.ready = dressed
		if not dressed then print("demo: no scene: " .. tostring(dressErr)) end
		forgetMovingBodies()
		aimingDemoStart()
		setPhysicsEnabled(true)
	end
end

local function startLevel()
	loadDemoLevel(demo.level)
	showMainMenu()
	buildDemoLevel()
end

local function physicsReport(scaledDt)
	local p = physicsDemo
	p.time = p.time + scaledDt
	for _, launch in ipairs(p.launches) do
		if demo.mode ~= "play" and not launch.done and p.time >= launch.at then
			launch.done = true
			setActive(launch.name, true)
			setVelocity(launch.name, launch.velocity[1], launch.velocity[2])
			physicsLine("physics: launch " .. launch.name)
			sound.live = true
			effect("whoosh", 0.9)
		end
	end
	if p.time >= p.nextReport then
		p.nextReport = p.nextReport + 0.5
		local shot = objects.world and objects.world.shot
		physicsLine(string.format("physics: t=%.1f awake=%s moving=%s stepms=%.3f projectile=%.2f,%.2f", p.time,
			tostring(hasAwakeObjects), tostring(hasMovingObjects), g_physicsUpdateMillis or 0,
			shot and shot.x or 0, shot and shot.y or 0))
	end
	if not p.settled and p.time > 1 and hasAwakeObjects == false then
		p.settled = true
		physicsLine(string.format("physics: settled at t=%.1f", p.time))
	end
end

-- Joint motors, broken joints, fields entered and, at the end, two world queries.
local function contactReport()
	local c = contactDemo
	if objects.joints and objects.joints.windmill then
		if physicsDemo.time >= c.windmillStops then
			setJointParameters({name = "windmill", motor = false})
		else
			checkJointLimits("windmill")
		end
	end
	for _, name in ipairs(c.breakable) do
		if not c.broken[name] and objects.joints[name] == nil then
			c.broken[name] = true
			physicsLine("physics: joint broken " .. name)
		end
	end
	for name, w in pairs(objects.world or {}) do
		if w.insideGravity and not c.inField[name] then
			c.inField[name] = true
			physicsLine("physics: in field " .. name)
		end
	end
	if not c.finished and (physicsDemo.settled or physicsDemo.time >= 29) then
		c.finished = true
		local found = getIntersectingObjects({x = 16, y = 27, left = -2, right = 2, down = -2.5, up = 2.5})
		physicsLine("physics: query " .. #found)
		local launcher = objects.world.launcher
		local hits = getRayCastedObjects({x1 = launcher.x + 1.5, y1 = 27.5, x2 = 57, y2 = 27.5})
		physicsLine("physics: ray " .. (#hits / 6))
	end
end

local function loadTitle()
	res.createSpriteSheet(imagePath .. "/title.sheet")
	res.createCompoSpriteSet(imagePath .. "/logo.compo")
	res.createBitmapFont(fontPath .. "/FONT_BASIC_DEFAULT.font")
	res.createTextGroupSet(localizationPath .. "/TEXTS_BASIC.lang")
	res.loadLocale("TEXTS_BASIC", "ALL")
	res.useFont("FONT_BASIC_DEFAULT")
end

-- Textured blocks: the tower's crates are cut from their crate sprite and filled with a
-- material, drawn through one texture batch per material (wood and stone rows alternate).
local function textureTower(level)
	local tower = type(level) == "table" and type(level.world) == "table" and level.world.tower
	if not tower then return end
	res.createSpriteSheet(imagePath .. "/material_wood.sheet")
	res.createSpriteSheet(imagePath .. "/material_stone.sheet")
	for row = 0, tower.rows - 1 do
		for column = 0, tower.columns - 1 do
			setTexture(tower.name .. "_" .. row .. "_" .. column, row % 2 == 0 and "material_wood" or "material_stone")
		end
	end
end

function createStartUpAssets()
	startLevel()
	local textured, textureErr = _G.pcall(textureTower, loadedObjects)
	if not textured then
		print("demo: tower without textures: " .. tostring(textureErr))
	end
	local sound, soundErr = _G.pcall(startSound)
	if sound then
		print("demo: music playing " .. tostring(res.isAudioPlaying("music")))
	else
		print("demo: no sound: " .. tostring(soundErr))
	end
	-- A context that cannot make textures (the benchmarks' null GL) runs without the title screen.
	local ok, err = _G.pcall(loadTitle)
	if ok then
		demo.title = true
		print("demo: title " .. res.getString("TEXTS_BASIC", "TITLE"))
		particlesDemoStart()
	else
		print("demo: no title screen: " .. tostring(err))
	end
end

-- The title screen, up for a second before the level or until a tap or a key: background,
-- logo with its button, the title in English with its French line below, and that a tap plays.
local function drawTitle()
	local w, h = screenWidth, screenHeight
	local bw, bh = res.getSpriteBounds("title_background")
	res.drawSprite("title_background", 0, 0, "TOP", "LEFT", w, h)
	res.drawSprite("logo", w / 2, h * 0.22)
	res.useLocale("en_EN")
	-- The logo's button says what a tap anywhere does.
	res.drawString("TEXTS_BASIC", "PLAY", w / 2, h * 0.22 + 80 + res.getFontHeight() / 2, "BOTTOM", "HCENTER")
	res.drawString("TEXTS_BASIC", "TITLE", w / 2, h * 0.5, "BOTTOM", "HCENTER")
	res.useLocale("fr_FR")
	res.drawString("TEXTS_BASIC", "TITLE", w / 2, h * 0.5 + res.getFontHeight(), "BOTTOM", "HCENTER")
	res.useLocale("en_EN")
	-- Nothing else says that the video and the title give way to a tap.
	res.drawString("TEXTS_BASIC", "TAP_TO_PLAY", w / 2, h * 0.8, "BOTTOM", "HCENTER")
	return bw, bh
end

function update(scaledDt, dt)
	if not demo.mode then
		chooseDemoMode()
	end
	-- A tap or a key before the level shows (on the title, or one that ended the intro video or
	-- came before it) goes to the level, and does nothing else; before the video, the video is
	-- left out.
	if demo.title and scene.ready and (not levelShown() or demo.justAfterIntro) and
		(keyPressed.LBUTTON or keyPressed.KEY_MENU or keyPressed.KEY_BACK) then
		demo.titleSkipped = true
		keyPressed.LBUTTON, keyPressed.KEY_MENU, keyPressed.KEY_BACK = false, false, false
		print("demo: title skipped")
	end
	demo.justAfterIntro = nil
	if not services.started then
		startServices()
	end
	demo.time = demo.time + dt
	if demo.mode ~= "play" then
		demo.score = math.floor(demo.time * 10)
	end
	particlesDemoUpdate(dt)
	fitHelpPage(dt)
	prepareHelpPage(dt)
	helpLevel()
	-- The menu key opens and closes the help page; the back key closes it, or asks before the
	-- game ends (backKey).
	answerQuitPanel()
	if keyPressed.KEY_MENU then
		toggleHelpPage()
	elseif keyPressed.KEY_BACK then
		if help.open then
			closeHelpPage()
		elseif demo.mode == "play" and closeLevelChoice() then
			-- The back key closed the level choice.
		else
			backKey()
		end
	end
	if scene.ready then
		if cursor.wheelTriggered and type(cursor.wheel) == "number" and demo.mode == "play" then
			view.zoom = math.max(0.6, math.min(2, view.zoom * 1.15 ^ cursor.wheel))
		end
		view.settled = moveCamera(dt, cameraFollows())
	end
	if isPhysicsEnabled() then
		physicsReport(scaledDt)
		contactReport()
		if demo.mode == "play" then
			playUpdate(scaledDt)
		else
			aimingDemoUpdate(scaledDt)
		end
	end
end

-- The level's heads-up display, drawn after the world: the score, a nine-slice panel with
-- the wrapped hint, and the launcher's band while the shot waits to be launched.
local hud = {tried = false, ok = false, frames = 0}
-- The end panels hide the game below them: their middle is filled, not a stretched sprite.
local endPanelFill = {red = 20 / 255, green = 30 / 255, blue = 60 / 255, alpha = 1}
local hudPanel = {topLeft = "hud_panel_tl", topMiddle = "hud_panel_t", topRight = "hud_panel_tr", left = "hud_panel_l",
	center = "hud_panel_c", right = "hud_panel_r", bottomLeft = "hud_panel_bl", bottomMiddle = "hud_panel_b",
	bottomRight = "hud_panel_br"}

local function loadHud()
	res.createSpriteSheet(imagePath .. "/hud.sheet")
	res.createTextGroupSet(localizationPath .. "/TEXTS_HUD.lang")
	res.loadLocale("TEXTS_HUD", "ALL")
end

local function drawHudBand()
	local launcher = objects.world and objects.world.launcher
	local shot = objects.world and objects.world.shot
	local launch = physicsDemo.launches[1]
	if not launcher or not shot or not launch then
		return
	end
	local lx, ly = levelToScreen(launcher.x - 1.5, launcher.y - 2)
	local rx, ry = levelToScreen(launcher.x + 1.5, launcher.y - 2)
	if launch.done then
		-- Let go: the band hangs slack between the posts.
		drawRubberband(lx, ly, rx, ry, 6, "hud_band")
		return
	end
	-- While aiming it stretches over the frames (counted, so every run draws the same).
	local pull = math.min(1, hud.frames / 30)
	local sx, sy = levelToScreen(shot.x - 4 * pull, shot.y + 1.5 * pull)
	drawRubberband(lx, ly, sx, sy, 6, "hud_band")
	drawRubberband(rx, ry, sx, sy, 6, "hud_band")
end

local function drawHud()
	if not hud.tried then
		hud.tried = true
		hud.ok = _G.pcall(loadHud)
	end
	if not hud.ok then
		return
	end
	hud.frames = hud.frames + 1
	res.useLocale("en_EN")
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	drawUITextNative({visible = true, group = "TEXTS_BASIC", text = "SCORE", x = 0, y = 0, scaleX = 1, scaleY = 1}, 16, 12)
	drawUITextNative({visible = true, group = "", text = tostring(math.floor(scoreTable.blocks.score or 0)), x = 0, y = 0, scaleX = 1.5, scaleY = 1.5,
		floorCoordinates = true}, 16, 12 + res.getFontHeight())
	-- UI text leaves its scale and turn in the render state.
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	-- The hint, until the player's first launch; narrower (and longer) in a small window.
	if demo.mode ~= "play" or not (play.launched or help.open) then
		local lineHeight = res.getFontHeight()
		local pw = math.floor(math.min(300, screenWidth * 0.45))
		clipText("TEXTS_HUD", levelHint(), pw - 28)
		local ph = 20 + #clippedText.lines * lineHeight
		local px, py = screenWidth - 16, 12
		drawBoxNative(hudPanel, px, py, pw, ph, "RIGHT", "TOP")
		for i, line in ipairs(clippedText.lines) do
			drawUITextNative({visible = true, group = "", text = line, x = 0, y = 0, scaleX = 1, scaleY = 1},
				px - pw + 14, py + 10 + (i - 1) * lineHeight)
		end
		setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	end
	drawAimEnd()
	if demo.mode == "play" then
		playDrawHud()
	else
		drawHudBand()
	end
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
end

-- While the window has no focus the game stands still under a sign that says so.
local function drawPausedSign()
	local pw, ph = 240, 64 + res.getFontHeight()
	local px, py = math.floor((screenWidth - pw) / 2), math.floor((screenHeight - ph) / 2)
	-- Never over a panel's text: a slimmer sign beside the panel instead.
	local panelY, panelH, panelX, panelW = shownPanelSpan()
	if panelY then
		ph = 24 + res.getFontHeight()
		py = pausedSignBeside(panelY, panelH, ph)
	end
	if hud.ok then
		drawBoxNative(hudPanel, px, py, pw, ph, "LEFT", "TOP", endPanelFill)
	end
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	res.useLocale("en_EN")
	res.drawString("TEXTS_BASIC", "PAUSED", screenWidth / 2, py + ph / 2 + res.getFontHeight() / 2, "BOTTOM", "HCENTER")
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	-- Said once a pause, and again when it moves: where the sign went and the panel it keeps off.
	local sx, sy = windowPixels(px, py)
	local place = string.format("%d,%d %dx%d", sx, sy, pw, ph)
	if panelY then
		local x, y = windowPixels(panelX, panelY)
		place = place .. string.format(", panel at %d,%d %dx%d", x, y, math.floor(panelW + 0.5), math.floor(panelH + 0.5))
	end
	if place ~= demo.pauseSign then
		demo.pauseSign = place
		print("demo: pause sign at " .. place)
	end
end

local drawScene

function draw()
	drawScene()
	drawQuitPanel()
	if demo.paused and demo.title then
		drawPausedSign()
	else
		demo.pauseSign = nil
	end
end

drawScene = function()
	if mainMenuAdReadyToBeShown and not adShown then
		adShown = true
		local w, h = res.getSpriteBounds("MAIN_MENU_AD_IMAGE")
		print("demo: showing MAIN_MENU_AD_IMAGE " .. w .. "x" .. h .. " for " .. tostring(mainMenuAdUrl))
		exitWhenChecksDone()
	end
	-- The level once the title has been up for 60 frames (counted, so that a window's frame 30 equals a headless one).
	scene.frames = (scene.frames or 0) + 1
	if levelShown() then
		if not scene.shown then
			-- The title's sparkles stay with the title.
			scene.shown = true
			clearParticlesNative()
		end
		drawLevelScene()
		if demo.title then
			drawHud()
		end
		return
	end
	if not demo.title then
		return
	end
	-- The start-up keeps one locale loaded; the title shows two.
	if not demo.allLocales then
		res.loadLocale("TEXTS_BASIC", "ALL")
		demo.allLocales = true
	end
	drawTitle()
	particlesDemoDrawTitle()
	if adShown then
		res.drawSprite("MAIN_MENU_AD_IMAGE", screenWidth - 8, 8, "TOP", "RIGHT")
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
	if type(highscores) == "table" then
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
		forgetMovingBody(name)
		playTargetDestroyed(name)
		physicsLine("physics: destroyed " .. name)
		if sound.live then
			local o = loadedObjects.world[name]
			effect("break", o and o.definition == "BLOCK_TARGET" and 1 or 0.5)
		end
		removeObject(name)
	end
end
function clearLuaForceFunctions() end
function selectObjectAnimation(name, speed, direction, scaledDt) end
function enterCollision(a, b) physicsLine("physics: enter " .. a .. " " .. b) end
function exitCollision(a, b)
	physicsLine("physics: exit " .. a .. " " .. b)
	if a == "killzone" or b == "killzone" then
		physicsLine("physics: killed " .. (a == "killzone" and b or a))
	end
end
function projectileCollision(p, t, impact, damage)
	if demo.mode == "play" then
		playHit(p, t, damage)
	end
	aimingDemoHit(p, t)
	physicsLine(string.format("physics: hit %s %s impact=%.2f damage=%d", p, t, impact, damage))
	hitSound(impact)
	if impact >= 1 then
		particlesDemoHit(t, impact)
	end
end
-- Blocks resting on each other touch with no impact: only real hits are printed.
function blockCollision(a, b, impact, notBlocked, unused, damage)
	if impact >= 1 then
		physicsLine(string.format("physics: block %s %s impact=%.2f damage=%d", a, b, impact, damage))
		hitSound(impact)
		particlesDemoHit(a, impact)
		particlesDemoHit(b, impact)
	end
end

-- Platform replies.
function inAppPurchasingBecameAvailable() end
function purchaseFinished(...) end
function setInstalledApps(...) end
function setInstalledAppsOffline(...) end
function notificationReceived(...) end

-- Particles: sparkles rise over the title's logo (the menu layer, in screen pixels), and
-- blocks hit hard enough throw dust and debris (in world pixels). The hits go to the
-- background layer, which the menu pass leaves out, so they never show on the title.
particleTable = { particles = {
	titleSparkle = { sprites = {"particle_spark1", "particle_spark2", "particle_spark3"}, animation = "lifeTime",
		lifeTime = 1.6, minVel = 20, maxVel = 60, minAngleEmitter = 240, maxAngleEmitter = 300,
		minScaleBegin = 1, maxScaleBegin = 1.6, minScaleEnd = 0.3, maxScaleEnd = 0.5, gravityY = -10 },
	blockDust = { sprites = {"particle_dust"}, background = true, lifeTime = 0.9, minVel = 10, maxVel = 40,
		minAngleEmitter = 180, maxAngleEmitter = 360, minScaleBegin = 0.6, maxScaleBegin = 1, minScaleEnd = 1.5,
		maxScaleEnd = 2.2, gravityY = -15 },
	blockDebris = { sprites = {"particle_debris1", "particle_debris2", "particle_debris3"}, background = true,
		lifeTime = 1.2,
		minVel = 60, maxVel = 160, minAngleEmitter = 200, maxAngleEmitter = 340, minAngle = 0, maxAngle = 360,
		minAngleVel = -8, maxAngleVel = 8, minScaleBegin = 1, maxScaleBegin = 1.4, minScaleEnd = 0.6,
		maxScaleEnd = 0.8, gravityY = 300 },
} }
-- Sparkles start once the title has been up for 40 frames: a window steps by the clock, so
-- only frames before any time-driven effect match the headless run frame for frame.
local sparkles = {ready = false, next = 0, frames = 0}

function particlesDemoStart()
	local ok, err = _G.pcall(res.createSpriteSheet, imagePath .. "/particles.sheet")
	if not ok then
		print("demo: no particle sprites: " .. tostring(err))
		return
	end
	enableInGameParticlesNative(true)
	setMenuParticlesScale(1)
	sparkles.ready = true
end

function particlesDemoUpdate(dt)
	if not sparkles.ready or not demo.title or sparkles.frames < 40 or scene.shown then
		return
	end
	-- Five bursts a second; the game's frame update moves them while physics runs.
	if demo.time >= sparkles.next then
		sparkles.next = demo.time + 0.2
		_G.particles.addParticles("titleSparkle", 3, screenWidth / 2, screenHeight * 0.22, 120, 40, 0)
	end
	if not isPhysicsEnabled() then
		updateMenuParticlesNative(dt)
	end
end

function particlesDemoDrawTitle()
	if sparkles.ready then
		sparkles.frames = sparkles.frames + 1
		drawMenuParticlesNative()
	end
end

-- A hit block throws dust and debris from its centre (physics units, 20 pixels each).
function particlesDemoHit(name, impact)
	local o = objects.world and objects.world[name]
	if sparkles.ready and o and o.x and o.y then
		local x, y = o.x * 20, o.y * 20
		_G.particles.addParticles("blockDust", 4, x, y, 30, 30, 0)
		_G.particles.addParticles("blockDebris", math.min(8, 2 + math.floor(impact)), x, y, 20, 20, 0)
	end
end

-- Aiming and trails. No touch arrives in a headless run, so the demo aims by itself: the
-- stream flows along the predicted path, then the shot flies and its trail stays, and a
-- second aim from the launcher follows while that trail is still on screen.
-- Aiming starts after 40 frames: a window steps by the clock, so only frames before any
-- time-driven drawing match the headless run frame for frame.
local aiming = {ready = false, frames = 0, phase = "aim", flight = 0, nextPoint = 0, puffed = false}

function aimingDemoStart()
	local ok, err = _G.pcall(res.createSpriteSheet, imagePath .. "/aim.sheet")
	if not ok then
		print("demo: no aiming sprites: " .. tostring(err))
		return
	end
	createCircle("ProjectileSimulation", "", 0, 0, 0.5, 3, 0, 0, false, false, 0)
	setActive("ProjectileSimulation", false)
	setVisible("ProjectileSimulation", false)
	setAimingAidSprite("aim_dot")
	aiming.ready = true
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
function forgetMovingBodies()
	predictor.reach = nil
end

function forgetMovingBody(name)
	if predictor.reach then
		predictor.reach[name] = nil
	end
end

function trackMovingBodies()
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

local function aimAt(x, y, vx, vy, shot)
	trackMovingBodies()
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
	setAimingAidSprite(view.scale < 0.6 and "aim_dot_big" or "aim_dot")
	setAimingAidMinimumSize(math.max(3, 0.01 * math.min(screenWidth, screenHeight)))
	-- The simulation body must not keep the world from settling.
	setSleeping("ProjectileSimulation", true)
	enableAimingAid(true)
end

-- The aim is off: the stream's dots flow out (a launch) or go at once, and the end mark goes.
local function stopAiming(flowOut)
	clearAimingAid(flowOut and 0 or 2)
	enableAimingAid(false)
	predictor.endX, predictor.markX = nil, nil
end

-- A ring where the predicted path ends, and a white one where it enters a moving body's reach
-- (drawn with the heads-up display).
function drawAimEnd()
	if predictor.endX then
		-- Readable in the smallest window, and growing with it.
		local size = math.max(24, 40 * view.scale, 0.045 * math.min(screenWidth, screenHeight))
		local x, y = levelToScreen(predictor.endX, predictor.endY)
		res.drawSprite("aim_end", x - size / 2, y - size / 2, "TOP", "LEFT", size, size)
		if predictor.markX then
			x, y = levelToScreen(predictor.markX, predictor.markY)
			res.drawSprite("aim_end_unsure", x - size / 2, y - size / 2, "TOP", "LEFT", size, size)
		end
	end
end

function aimingDemoUpdate(scaledDt)
	local launch = physicsDemo.launches[1]
	local shot = launch and objects.world[launch.name]
	aiming.frames = aiming.frames + 1
	if not aiming.ready or not shot or aiming.frames < 40 then
		return
	end
	if not launch.done then
		-- The aim swings up to the launch velocity during the time before the throw.
		local k = math.min(1, physicsDemo.time / launch.at)
		aiming.fromX, aiming.fromY = shot.x, shot.y
		aimAt(shot.x, shot.y, launch.velocity[1], launch.velocity[2] * (0.4 + 0.6 * k), launch.name)
		return
	end
	if aiming.phase == "aim" then
		-- Thrown: the stream runs out at its end and the trail begins. A slow window may have
		-- thrown before the first aim: the next aim then starts where the shot is now.
		aiming.fromX = aiming.fromX or shot.x
		aiming.fromY = aiming.fromY or shot.y
		stopAiming(true)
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
		aimAt(aiming.fromX, aiming.fromY, launch.velocity[1] * 0.8, launch.velocity[2] * 1.3, launch.name)
	end
end

-- The first hit of the flight leaves a puff on the trail.
function aimingDemoHit(projectile, target)
	local shot = objects.world[projectile]
	if aiming.phase == "flight" and not aiming.puffed and shot and target ~= "launcher" then
		aiming.puffed = true
		addPuffToTrajectory(0, shot.x * 20, shot.y * 20)
	end
end

-- Playing in a window: the player presses on the loaded shot, pulls it back and lets go.
-- Headless runs, and runs with DEMO_TOUR=1, keep the self-playing tour above.
play = {shots = 3, pullRadius = 4, deadZone = 0.75, speedFactor = 8, maxSpeed = 34,
	stillSpeed = 0.3, stillTime = 0.3, settleLimit = 5, rollDamping = 8, targetBonus = 500,
	state = "wait", shotsLeft = 3, removed = {}, loaded = 0, flight = 0, nextPoint = 0, score = 0}

local function switchedOn(name)
	local value = _G.os and _G.os.getenv(name)
	return value ~= nil and value ~= "" and value ~= "0"
end

function chooseDemoMode()
	if g_mouseAvailable == true and not switchedOn("DEMO_TOUR") then
		demo.mode = "play"
	else
		demo.mode = "tour"
	end
	physicsLog.on = demo.mode == "tour" or switchedOn("DEMO_PHYSICS")
	play.traceAim = switchedOn("DEMO_TRACE_AIM")
	-- A player goes on where the last game got to: that level is built instead, before it shows.
	if demo.mode == "play" and continueProgress() then
		playRestart(demo.level, true)
	end
	for _, text in ipairs(physicsLog.pending) do
		physicsLine(text)
	end
	physicsLog.pending = {}
end

-- The camera follows the shot in flight (world pixels), and nothing otherwise.
-- While aiming it keeps the landing ring in view (zoomed in, or landing past the playfield),
-- and the pulled shot before it.
function cameraFollows()
	local shot = demo.mode == "play" and objects.world[play.shot]
	if shot and play.state == "flying" then
		return shot.x * 20, shot.y * 20
	end
	if shot and play.state == "aiming" and predictor.endX then
		return predictor.endX * 20, predictor.endY * 20, shot.x * 20, shot.y * 20
	end
end

local function bestScore()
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
		describe(name, level)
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
	if play.state ~= "ready" or not view.settled or not shot then
		return
	end
	local at = string.format("%d,%d", windowPixels(levelToScreen(shot.x, shot.y)))
	if at ~= play.announced then
		play.announced = at
		print("demo: shot ready at " .. at)
	end
end

-- Window pixels per level unit as the window shows the level unzoomed: the measure of a pull.
local function unzoomedUnit()
	return 20 * view.base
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

-- With DEMO_TRACE_AIM=1 every move of the pull or of the landing ring while aiming is told, pull
-- and ring in window pixels, the ring also as the unzoomed window would show it (the pull's own
-- measure: the camera easing to keep the ring in view moves it on the window by however long the
-- frame took), and before it what the ring now stops on whenever that changes (for tests and for
-- tuning: the ring jumps where the path comes past an edge). A test waits for each pull's line
-- before the next move, so it is paced by the frames however loaded the machine is. The ring told
-- is the first one: the white one where the path enters a moving body's reach, if it does; the
-- landing past it follows on a line of its own.
local function traceAim()
	if not play.traceAim or not predictor.endX then
		return
	end
	local unit = unzoomedUnit()
	local function place(x, y)
		return string.format("%d,%d", windowPixels(levelToScreen(x, y))),
			string.format("%d,%d", math.floor(x * unit + 0.5), math.floor(y * unit + 0.5))
	end
	local at, unzoomed = place(predictor.markX or predictor.endX, predictor.markY or predictor.endY)
	local pulled = string.format("%d,%d", math.floor(cursor.x - play.pressX + 0.5), math.floor(cursor.y - play.pressY + 0.5))
	if at ~= play.tracedAt or unzoomed ~= play.tracedUnzoomed or pulled ~= play.tracedPull then
		play.tracedAt, play.tracedUnzoomed, play.tracedPull = at, unzoomed, pulled
		if predictor.meets ~= play.tracedMeets then
			play.tracedMeets = predictor.meets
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

-- Back to the rest point: nothing was launched.
local function cancelAim()
	setPosition(play.shot, play.restX, play.restY)
	stopAiming(false)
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
	stopAiming(true)
	setActive(play.shot, true)
	setVelocity(play.shot, vx, vy)
	print(string.format("demo: launch %.2f,%.2f", vx, vy))
	sound.live = true
	effect("whoosh", 0.9)
	play.launched = true
	play.shotsLeft = play.shotsLeft - 1
	play.state = "flying"
	play.flight, play.nextPoint, play.puffed, play.still = 0, 0, false, 0
	-- The trail of this shot replaces the one before last.
	startNewTrajectory()
	setNormalTrailSprite("trail_dot")
	setSpecialTrailSprite("trail_puff")
end

local function endLevel(won)
	play.state = won and "won" or "lost"
	if won then
		levelWon()
	end
	stopAiming(false)
	print(won and "demo: level won" or "demo: level lost")
	-- Track 3: the end of a level is heard even while four hits still sound on track 1.
	effect(won and "jingle" or "lose", 1, 3)
	-- A new best is kept there; the leaderboard hears a score that equals the best too.
	noteBest()
	if play.score > 0 and play.score >= bestScore() and type(highscores) == "table" then
		_G.pcall(postHighscore, "demo.best", play.score)
	end
end

local function updateScore()
	local score = math.floor(scoreTable.blocks.score or 0)
	if score ~= play.score then
		play.score = score
		demo.score = score
		print("demo: score " .. score)
		if type(highscores) == "table" and score > bestScore() then
			highscores[demo.level] = score
		end
	end
end

-- Builds the level again as at the first start: objects, joints, clocks and score; or another
-- level, when named (only built when quiet: the level's start begins it).
function playRestart(nextName, quiet)
	stopAiming(false)
	sound.live = false
	deadBlocks = {}
	play.removed = {}
	scoreTable.blocks.score = 0
	physicsDemo.time, physicsDemo.nextReport, physicsDemo.settled, physicsDemo.launches = 0, 0.5, false, {}
	contactDemo.breakable, contactDemo.broken, contactDemo.inField, contactDemo.finished = {}, {}, {}, false
	demo.level = nextName or demo.level
	-- Another level moves other bodies by design.
	play.byDesign = nil
	loadDemoLevel(demo.level)
	-- Loading a level drops the bodies but not their script tables: spent shots would linger.
	for name in pairs(objects.world) do
		objects.world[name] = nil
	end
	-- Nor those of the joints: another level's would be asked for by name.
	for name in pairs(objects.joints or {}) do
		objects.joints[name] = nil
	end
	buildDemoLevel()
	_G.pcall(textureTower, loadedObjects)
	setCollisionEnabled("launcher", false)
	play.shotsLeft, play.loaded = play.shots, 0
	-- The hint is back until the first launch of the new game.
	play.launched = false
	updateScore()
	if quiet then
		return
	end
	if nextName then
		beginLevel()
		return
	end
	print("demo: level restarted")
	loadShot()
	play.bestBefore, play.newBest = bestScore(), false
end

local function pointIn(x, y, w, h)
	return cursor.x and cursor.x >= x and cursor.x < x + w and cursor.y >= y and cursor.y < y + h
end

local helpButton = {size = 48, margin = 16}
local function helpButtonAt()
	return screenWidth - helpButton.margin - helpButton.size, screenHeight - helpButton.margin - helpButton.size
end

function playUpdate(scaledDt)
	if play.state == "wait" then
		if not levelShown() or not objects.world.shot then
			return
		end
		play.shotsLeft = play.shots
		-- The player's shot flies past the launcher's posts.
		setCollisionEnabled("launcher", false)
		beginLevel()
		return
	end
	updateScore()
	trackMovingBodies()
	-- A press: the help button's, or the game's while no page lies over it.
	local press = keyPressed.LBUTTON and cursor.x ~= nil
	local bx, by = helpButtonAt()
	if press and pointIn(bx, by, helpButton.size, helpButton.size) then
		toggleHelpPage()
		press = false
	end
	press = levelChoiceUpdate(press and not help.open)
	if play.state == "finished" then
		endingUpdate(press)
		return
	end
	if play.state == "won" or play.state == "lost" then
		if press then
			playRestart(play.state == "won" and nextLevel())
		end
		return
	end
	if play.state == "locked" then
		lockedUpdate(press)
		return
	end
	if targetsLeft() == 0 then
		endLevel(true)
		return
	end
	local shot = objects.world[play.shot]
	if play.state == "ready" and press and shot then
		-- Only a press near the shot (three of its radii, at least 24 pixels) takes it.
		local sx, sy = levelToScreen(shot.x, shot.y)
		local grab = math.max(24, 30 * view.scale)
		if (cursor.x - sx) ^ 2 + (cursor.y - sy) ^ 2 <= grab ^ 2 then
			play.state = "aiming"
			play.pressX, play.pressY = cursor.x, cursor.y
			play.tracedAt, play.tracedUnzoomed, play.tracedPull, play.tracedMeets = nil, nil, nil, nil
		end
	end
	if play.state == "aiming" then
		local x, y, length = pull()
		local sx, sy = pulledShot(x, y, length)
		if help.open then
			cancelAim()
		elseif keyHold.LBUTTON then
			setPosition(play.shot, sx, sy)
			if length < play.deadZone then
				stopAiming(false)
			else
				local vx, vy = launchVelocity(x, y, length)
				aimAt(sx, sy, vx, vy, play.shot)
				traceAim()
			end
		elseif length < play.deadZone then
			-- Let go without having pulled: nothing is launched.
			cancelAim()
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
function playTargetDestroyed(name)
	local o = loadedObjects.world[name]
	if demo.mode == "play" and o and o.definition == "BLOCK_TARGET" then
		scoreTable.blocks.score = (scoreTable.blocks.score or 0) + play.targetBonus
	end
end

function playHit(projectile, target, damage)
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

local function text(value, x, y, scale)
	drawUITextNative({visible = true, group = "", text = value, x = 0, y = 0, scaleX = scale, scaleY = scale,
		floorCoordinates = true}, x, y)
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
end


-- A pulsing ring round each target left, never smaller than 28 pixels across.
-- A target out of view (zoomed in) keeps its ring at the window's edge, towards where it is.
local function drawTargetMarks()
	local size = math.max(28, 56 * view.scale) * (1 + 0.12 * math.sin(demo.time * 5))
	for name, o in pairs(loadedObjects.world) do
		local target = o.definition == "BLOCK_TARGET" and not play.removed[name] and objects.world[name]
		if target then
			local x, y = levelToScreen(target.x, target.y)
			x = math.max(size / 2, math.min(screenWidth - size / 2, x))
			y = math.max(size / 2, math.min(screenHeight - size / 2, y))
			res.drawSprite("hud_target_mark", x - size / 2, y - size / 2, "TOP", "LEFT", size, size)
		end
	end
end

-- The "Level cleared!" or "Try again" panel, in the middle of the window.
function resultPanelRect()
	local pw, ph = 420, 150
	return (screenWidth - pw) / 2, (screenHeight - ph) / 2, pw, ph
end

function playDrawHud()
	local lineHeight = res.getFontHeight()
	drawTargetMarks()
	text("Best " .. math.floor(bestScore()), 16, 12 + lineHeight * 2.6, 1)
	text("Shots " .. play.shotsLeft, 16, 12 + lineHeight * 3.6, 1)
	local bx, by = helpButtonAt()
	drawBoxNative(hudPanel, bx, by, helpButton.size, helpButton.size, "LEFT", "TOP")
	text("?", bx + helpButton.size / 2 - 6, by + helpButton.size / 2 - lineHeight / 2, 1.2)
	-- The band: from both posts to the shot while it waits or is pulled, slack once it flies.
	local launcher = objects.world.launcher
	local shot = objects.world[play.shot or ""]
	if launcher then
		local width = math.max(3, 9 * view.scale)
		local lx, ly = levelToScreen(launcher.x - 1.5, launcher.y - 2)
		local rx, ry = levelToScreen(launcher.x + 1.5, launcher.y - 2)
		if shot and (play.state == "ready" or play.state == "aiming") then
			local sx, sy = levelToScreen(shot.x, shot.y)
			drawRubberband(lx, ly, sx, sy, width, "hud_band")
			drawRubberband(rx, ry, sx, sy, width, "hud_band")
		else
			drawRubberband(lx, ly, rx, ry, width, "hud_band")
		end
	end
	if play.state == "won" or play.state == "lost" then
		local px, py, pw, ph = resultPanelRect()
		drawBoxNative(hudPanel, px, py, pw, ph, "LEFT", "TOP", endPanelFill)
		setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
		text(resultTitle(), px + 24, py + 20, 1.5)
		text("Score " .. play.score .. "   Best " .. math.floor(bestScore()), px + 24, py + 20 + lineHeight * 2, 1)
		text(endPanelAction(), px + 24, py + 20 + lineHeight * 3.3, 1)
		if play.newBest and play.state == "won" then
			text("New best!", px + pw - 130, py + 20, 1.2)
		end
	elseif play.state == "locked" then
		drawLockedPanel()
	elseif play.state == "finished" then
		drawEndingPanel()
	end
	drawLevelChoice()
end

-- The back key asks before the game ends: a small panel with its two answers. A second back
-- key or its Quit button ends the game; any other tap or the menu key goes back to the game.
-- During a pull the back key only lets go of it. The tour has no player to ask.
local quitPanel = {open = false}

local function quitPanelRect()
	local lineHeight = res.getFontHeight()
	local pw = math.min(320, screenWidth - 32)
	local ph = 40 + lineHeight * 1.5 + 16 + 44
	local px, py = math.floor((screenWidth - pw) / 2), math.floor((screenHeight - ph) / 2)
	-- Its two buttons, Quit on the left, side by side along the bottom.
	local bw, bh = math.floor((pw - 64) / 2), 44
	local by = py + ph - 20 - bh
	return px, py, pw, ph, {x = px + 24, y = by, w = bw, h = bh}, {x = px + pw - 24 - bw, y = by, w = bw, h = bh}
end

function backKey()
	if demo.mode ~= "play" then
		requestExit()
	elseif quitPanel.open then
		print("demo: quit chosen")
		requestExit()
	elseif play.state == "aiming" then
		cancelAim()
		print("demo: pull cancelled")
	else
		quitPanel.open = true
		local _, _, _, _, quit, stay = quitPanelRect()
		local qx, qy = windowPixels(quit.x + quit.w / 2, quit.y + quit.h / 2)
		local sx, sy = windowPixels(stay.x + stay.w / 2, stay.y + stay.h / 2)
		print(string.format("demo: quit asked, Quit at %d,%d, Play on at %d,%d", qx, qy, sx, sy))
	end
end

-- A tap or the menu key while the panel is up answers it, and does nothing else.
function answerQuitPanel()
	if not quitPanel.open or not (keyPressed.LBUTTON or keyPressed.KEY_MENU) then
		return
	end
	local _, _, _, _, quit = quitPanelRect()
	local onQuit = keyPressed.LBUTTON and pointIn(quit.x, quit.y, quit.w, quit.h)
	keyPressed.LBUTTON, keyPressed.KEY_MENU = false, false
	if onQuit then
		print("demo: quit chosen")
		requestExit()
		return
	end
	quitPanel.open = false
	print("demo: quit cancelled")
end

-- A panel's buttons, each {rect, label}: a box with its label on the left, drawn smaller where
-- it would run past the box. Named, the panel's buttons are told (tellPanelButtons).
function drawPanelButtons(buttons, name)
	local lineHeight = res.getFontHeight()
	for _, b in ipairs(buttons) do
		local r = b[1]
		drawBoxNative(hudPanel, r.x, r.y, r.w, r.h, "LEFT", "TOP")
		local width = res.getStringWidth(b[2])
		local scale = width > 0 and math.min(1, (r.w - 28) / width) or 1
		text(b[2], r.x + 14, r.y + r.h / 2 - lineHeight * scale / 2, scale)
	end
	if name then
		tellPanelButtons(name, buttons)
	end
end

function drawQuitPanel()
	if not quitPanel.open or not hud.ok then
		return
	end
	local px, py, pw, ph, quit, stay = quitPanelRect()
	res.useLocale("en_EN")
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	drawBoxNative(hudPanel, px, py, pw, ph, "LEFT", "TOP", endPanelFill)
	text("Quit?", px + 24, py + 20, 1.5)
	drawPanelButtons({{quit, "Quit"}, {stay, "Play on"}})
end

-- The rows of the window a panel with text takes (the quit question, a level's result, a locked
-- level's or the help page), or nil; then its left edge and width.
function shownPanelSpan()
	if quitPanel.open then
		local px, py, pw, ph = quitPanelRect()
		return py, ph, px, pw
	end
	if demo.mode == "play" and (play.state == "won" or play.state == "lost") then
		local px, py, pw, ph = resultPanelRect()
		return py, ph, px, pw
	end
	if demo.mode == "play" and levelChoiceOpen() then
		local px, py, pw, ph = choicePanelRect()
		return py, ph, px, pw
	end
	if demo.mode == "play" and play.state == "locked" then
		local px, py, pw, ph = lockedPanelRect()
		return py, ph, px, pw
	end
	if demo.mode == "play" and play.state == "finished" then
		local px, py, pw, ph = endingPanelRect()
		return py, ph, px, pw
	end
	if help.open then
		local px, py, pw, ph = helpRect()
		return py, ph, px, pw
	end
end

-- The top of a sign ph high above the panel, below it where there is no room above, and at the
-- window's top where there is room for neither.
function pausedSignBeside(panelY, panelH, ph)
	if panelY - 8 - ph >= 0 then
		return math.floor(panelY - 8 - ph)
	end
	if panelY + panelH + 8 + ph <= screenHeight then
		return math.floor(panelY + panelH + 8)
	end
	return 0
end

-- Levels, in the order they are played after a win. The later ones come with the level pack the
-- store sells; the first two are free. Each has its hint (a text of TEXTS_HUD).
local levelList = {
	{name = "level1", title = "The tower", hint = "HINT"},
	{name = "level2", title = "The windmill", hint = "HINT_LEVEL2"},
	{name = "level3", title = "The spring", pack = true, hint = "HINT_LEVEL3"},
	{name = "level4", title = "The gravity well", pack = true, hint = "HINT_LEVEL4"},
}

local function levelEntry(name)
	for i, entry in ipairs(levelList) do
		if entry.name == name then
			return entry, i
		end
	end
end

function levelHint()
	local entry = levelEntry(demo.level)
	return entry and entry.hint or "HINT"
end

-- DEMO_LEVEL=NAME starts on that level (for tests); an unknown name is said and left alone.
local levelChosen = false
do
	local chosen = _G.os and _G.os.getenv("DEMO_LEVEL")
	if chosen and chosen ~= "" then
		if levelEntry(chosen) then
			demo.level = chosen
			levelChosen = true
		else
			print("demo: no level named " .. chosen .. ", starting on " .. demo.level)
		end
	end
end

local function levelOpen(name)
	local entry = levelEntry(name)
	return not (entry and entry.pack) or (type(settings) == "table" and settings.levelPack == true)
end

function nextLevel()
	local _, i = levelEntry(demo.level)
	return levelList[(i or 0) % #levelList + 1].name
end

-- Progress: the furthest level reached (by a win of the one before it) is kept in settings.lua.
local function reachedIndex()
	local _, i = levelEntry(type(settings) == "table" and settings.reached)
	return i or 1
end

local function noteReached(name)
	local _, i = levelEntry(name)
	if not i or type(settings) ~= "table" or i <= reachedIndex() then
		return
	end
	settings.reached = name
	_G.pcall(savePersistentLuaFile, "settings.lua", "settings")
	print("demo: reached " .. name)
end

-- A player's start goes on at the furthest level reached that is open (DEMO_LEVEL keeps its
-- own); true when that is another level than the first. A name the save does not know is said
-- and left alone.
function continueProgress()
	if levelChosen or type(settings) ~= "table" then
		return false
	end
	local reached = settings.reached
	if reached == nil then
		return false
	end
	local _, i = levelEntry(reached)
	if not i then
		print("demo: settings.lua names no level " .. tostring(reached) .. ", starting on " .. demo.level)
		return false
	end
	while i > 1 and not levelOpen(levelList[i].name) do
		i = i - 1
	end
	print("demo: going on at " .. levelList[i].name .. ", reached " .. reached)
	if levelList[i].name == demo.level then
		return false
	end
	demo.level = levelList[i].name
	return true
end

local function bestOf(name)
	local best = type(highscores) == "table" and highscores[name]
	return type(best) == "number" and math.floor(best) or 0
end

-- A row of n buttons of equal width across a panel (screen pixels), whatever their labels say:
-- a label too long for its button is drawn smaller (drawPanelButtons).
local function buttonRow(n, px, pw, y, h)
	local gap = 12
	local w = math.floor((pw - 48 - gap * (n - 1)) / n)
	local row = {}
	for i = 1, n do
		row[i] = {x = px + 24 + (i - 1) * (w + gap), y = y, w = w, h = h or 44}
	end
	return row
end

-- The buttons a panel shows, told once per change (centres in window pixels, and sizes) so that
-- tests and tools find them: "demo: buttons NAME: LABEL at X,Y WxH; ...".
local shownButtons = {}
function tellPanelButtons(name, buttons)
	local parts = {}
	for _, b in ipairs(buttons) do
		local r = b[1]
		local x, y = windowPixels(r.x + r.w / 2, r.y + r.h / 2)
		table.insert(parts, string.format("%s at %d,%d %dx%d", b[2], x, y, math.floor(r.w + 0.5), math.floor(r.h + 0.5)))
	end
	local line = table.concat(parts, "; ")
	if shownButtons[name] ~= line then
		shownButtons[name] = line
		print("demo: buttons " .. name .. ": " .. line)
	end
end

-- The pack's panel goes through steps: "ask" (buy or restore), "confirm" (the price, before the
-- store is asked), "buying", "restoring", and "restored" (the restore found the pack: Play).
local lockedPanel = {w = 440, step = "ask"}

local function packPrice()
	return services.prices and services.prices[levelPack]
end

-- A level begins: its shot is loaded, or, in the pack and not bought, its panel says so.
function beginLevel()
	play.bestBefore, play.newBest = bestScore(), false
	if not levelOpen(demo.level) then
		play.state = "locked"
		lockedPanel.step, lockedPanel.note, lockedPanel.found = "ask", nil, false
		local buy, restore = lockedButtons()
		local bx, by = windowPixels(buy.x + buy.w / 2, buy.y + buy.h / 2)
		local rx, ry = windowPixels(restore.x + restore.w / 2, restore.y + restore.h / 2)
		print(string.format("demo: level %s locked, buy at %d,%d, restore at %d,%d", demo.level, bx, by, rx, ry))
		return
	end
	loadShot()
	print("demo: level " .. demo.level .. " started, best " .. math.floor(play.bestBefore))
end

-- A won level: the next one is reached; after the last one the game is finished.
function levelWon()
	if demo.level == levelList[#levelList].name then
		play.state = "finished"
		print("demo: game finished")
	else
		noteReached(nextLevel())
	end
end

function lockedPanelRect()
	local lineHeight = res.getFontHeight()
	local pw = math.min(lockedPanel.w, screenWidth - 16)
	local ph = math.floor(20 + lineHeight * 4.7 + 64)
	return math.floor((screenWidth - pw) / 2), math.floor((screenHeight - ph) / 2), pw, ph
end

-- The panel's two buttons along its bottom (screen pixels): buy and restore, or in the confirm
-- step buy and cancel; once a restore found the pack, one that plays.
function lockedButtons()
	local px, py, pw, ph = lockedPanelRect()
	local row = buttonRow(2, px, pw, py + ph - 64)
	return row[1], row[2]
end

local function lockedButtonList()
	local first, second = lockedButtons()
	local price = packPrice()
	local step = lockedPanel.step
	if step == "confirm" then
		return {{first, "Buy for " .. price, "buy"}, {second, "Cancel", "cancel"}}
	elseif step == "restored" then
		return {{first, "Play", "play"}}
	elseif step == "buying" or step == "restoring" then
		return {}
	end
	return {{first, price and "Buy for " .. price or "Buy", "ask"}, {second, "Restore", "restore"}}
end

-- A tap on a button acts; a tap anywhere else does nothing. The level begins once the purchase
-- (or a restore) has been applied: at once after a purchase or the start's restore, by its Play
-- button after a restore the player asked for, which says what it found.
function lockedUpdate(press)
	local step = lockedPanel.step
	if levelOpen(demo.level) and step ~= "restored" and step ~= "restoring" then
		beginLevel()
		return
	end
	if not press then
		return
	end
	for _, b in ipairs(lockedButtonList()) do
		local r = b[1]
		if pointIn(r.x, r.y, r.w, r.h) then
			lockedAction(b[3])
			return
		end
	end
end

function lockedAction(action)
	if action == "ask" then
		if packPrice() then
			lockedPanel.step, lockedPanel.note = "confirm", nil
			print("demo: purchase asked, " .. packPrice())
		else
			lockedPanel.note = "The store has not given the price yet."
			print("demo: no price yet")
		end
	elseif action == "cancel" then
		lockedPanel.step = "ask"
		print("demo: purchase not confirmed")
	elseif action == "buy" then
		lockedPanel.step, lockedPanel.note = "buying", nil
		print("demo: buying " .. levelPack)
		iapBuyItem(levelPack, "onStore")
	elseif action == "restore" then
		lockedPanel.step, lockedPanel.note, lockedPanel.found = "restoring", nil, false
		print("demo: restoring purchases")
		iapRestoreItems("onStore")
	elseif action == "play" then
		lockedPanel.step = "ask"
		beginLevel()
	end
end

-- The store's answers, as the pack's panel tells them.
function storeAnswered(id, status, err)
	if id ~= "" and id ~= levelPack then
		return
	end
	local step = lockedPanel.step
	if step == "restoring" then
		if id == levelPack and status == 3 then
			lockedPanel.found = true
		elseif id == "" and status == 1 then
			lockedPanel.step = lockedPanel.found and "restored" or "ask"
			lockedPanel.note = lockedPanel.found and "Restore found the Rimward levels pack." or
				"Restore found nothing."
			print("demo: restore found " .. (lockedPanel.found and levelPack or "nothing"))
		elseif status == 2 then
			lockedPanel.step = "ask"
			lockedPanel.note = string.format("The store could not restore (error %d).", err or 0)
			print("demo: restore failed " .. tostring(err))
		end
	elseif step == "buying" then
		if status == 2 then
			lockedPanel.step = "ask"
			lockedPanel.note = err == 2 and "The purchase was cancelled." or
				string.format("The purchase failed (error %d).", err or 0)
			print("demo: purchase failed " .. tostring(err))
		elseif id == levelPack then
			lockedPanel.step = "ask"
		end
	end
end

-- Text drawn no wider than width: a longer line is drawn smaller.
local function fittedText(value, x, y, scale, width)
	local natural = res.getStringWidth(value) * scale
	if natural > width and natural > 0 then
		scale = scale * width / natural
	end
	text(value, x, y, scale)
end

function drawLockedPanel()
	local lineHeight = res.getFontHeight()
	local px, py, pw, ph = lockedPanelRect()
	drawBoxNative(hudPanel, px, py, pw, ph, "LEFT", "TOP", endPanelFill)
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	local entry, i = levelEntry(demo.level)
	local price = packPrice()
	local lines
	local step = lockedPanel.step
	if step == "confirm" then
		lines = {"Buy the Rimward levels pack?", "It costs " .. price .. ", paid through the store.",
			"Levels 3 and 4 open once it is bought."}
	else
		lines = {"Level " .. i .. ": " .. entry.title,
			"In the Rimward levels pack" .. (price and ", " .. price .. "." or "."),
			step == "buying" and "Buying from the store..." or step == "restoring" and "Asking the store what was bought..." or
				lockedPanel.note or "Bought it before? Restore finds it."}
		if step == "restored" then
			lines[3] = lockedPanel.note
		end
	end
	fittedText(lines[1], px + 24, py + 20, 1.2, pw - 48)
	fittedText(lines[2], px + 24, py + 20 + lineHeight * 1.7, 1, pw - 48)
	fittedText(lines[3], px + 24, py + 20 + lineHeight * 2.9, 1, pw - 48)
	drawPanelButtons(lockedButtonList(), "locked")
end

-- The level choice: every level with its best; those reached (and the one played) can be
-- chosen, and Close goes back to the game. It opens from the Levels button at the bottom left.
local choice = {open = false}

local function levelsButton()
	return {x = 16, y = screenHeight - 16 - 44, w = math.max(96, res.getStringWidth("Levels") + 28), h = 44}
end

-- Not while a panel with its own way to the levels is up (the choice, the ending).
local function levelsButtonShown()
	return not choice.open and play.state ~= "finished"
end

function choicePanelRect()
	local lineHeight = res.getFontHeight()
	local pw = math.min(440, screenWidth - 16)
	local ph = math.floor(20 + lineHeight * 1.7 + #levelList * 38 + 8 + 40 + 16)
	return math.floor((screenWidth - pw) / 2), math.floor((screenHeight - ph) / 2), pw, ph
end

local function choiceButtons()
	local lineHeight = res.getFontHeight()
	local px, py, pw, ph = choicePanelRect()
	local buttons = {}
	local reached = reachedIndex()
	for i, entry in ipairs(levelList) do
		local r = {x = px + 24, y = math.floor(py + 20 + lineHeight * 1.7 + (i - 1) * 38), w = pw - 48, h = 34}
		local label = i .. ". " .. entry.title
		local open = i <= reached or entry.name == demo.level
		if not open then
			label = label .. " (not reached)"
		elseif entry.pack and not levelOpen(entry.name) then
			label = label .. " (pack)"
		elseif bestOf(entry.name) > 0 then
			label = label .. ", best " .. bestOf(entry.name)
		end
		table.insert(buttons, {r, label, open and entry.name or nil})
	end
	local close = buttonRow(2, px, pw, py + ph - 16 - 40, 40)[2]
	table.insert(buttons, {close, "Close", "close"})
	return buttons
end

-- The Levels button and the open choice take a press; returns whether it is still the game's.
function levelChoiceUpdate(press)
	if not press then
		return false
	end
	if choice.open then
		for _, b in ipairs(choiceButtons()) do
			local r = b[1]
			if b[3] and pointIn(r.x, r.y, r.w, r.h) then
				choice.open = false
				if b[3] == "close" then
					print("demo: levels closed")
				else
					print("demo: level chosen " .. b[3])
					playRestart(b[3])
				end
				break
			end
		end
		return false
	end
	local r = levelsButton()
	if levelsButtonShown() and play.state ~= "aiming" and pointIn(r.x, r.y, r.w, r.h) then
		choice.open = true
		print("demo: levels opened")
		return false
	end
	return true
end

function closeLevelChoice()
	if choice.open then
		choice.open = false
		print("demo: levels closed")
		return true
	end
	return false
end

function levelChoiceOpen()
	return choice.open
end

function drawLevelChoice()
	if levelsButtonShown() then
		drawPanelButtons({{levelsButton(), "Levels"}}, "hud")
	end
	if not choice.open then
		return
	end
	local px, py, pw, ph = choicePanelRect()
	drawBoxNative(hudPanel, px, py, pw, ph, "LEFT", "TOP", endPanelFill)
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	fittedText("Levels", px + 24, py + 16, 1.2, pw - 48)
	drawPanelButtons(choiceButtons(), "levels")
end

-- The end of the game, after the last level is won: it says so, with this game's score and
-- every level's best. Its buttons play from the first level or open the level choice.
function endingPanelRect()
	local lineHeight = res.getFontHeight()
	local pw = math.min(460, screenWidth - 16)
	local ph = math.floor(20 + lineHeight * (1.8 + 1.3 + #levelList) + 12 + 44 + 20)
	return math.floor((screenWidth - pw) / 2), math.floor((screenHeight - ph) / 2), pw, ph
end

local function endingButtons()
	local px, py, pw, ph = endingPanelRect()
	local row = buttonRow(2, px, pw, py + ph - 20 - 44)
	return {{row[1], "Play from level 1", "again"}, {row[2], "Levels", "levels"}}
end

function endingUpdate(press)
	if not press then
		return
	end
	for _, b in ipairs(endingButtons()) do
		local r = b[1]
		if pointIn(r.x, r.y, r.w, r.h) then
			if b[3] == "again" then
				playRestart(levelList[1].name)
			else
				choice.open = true
				print("demo: levels opened")
			end
			return
		end
	end
end

function drawEndingPanel()
	local lineHeight = res.getFontHeight()
	local px, py, pw, ph = endingPanelRect()
	drawBoxNative(hudPanel, px, py, pw, ph, "LEFT", "TOP", endPanelFill)
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	fittedText("The game is finished!", px + 24, py + 20, 1.5, pw - 48)
	local y = py + 20 + lineHeight * 1.8
	fittedText("Score " .. play.score .. (play.newBest and "   New best!" or ""), px + 24, y, 1, pw - 48)
	y = y + lineHeight * 1.3
	for i, entry in ipairs(levelList) do
		fittedText(string.format("%d. %s: best %d", i, entry.title, bestOf(entry.name)), px + 24, y, 1, pw - 48)
		y = y + lineHeight
	end
	drawPanelButtons(endingButtons(), "ending")
end

-- The result panel's title: a new best is said as such, never as a try again.
function resultTitle()
	if play.state == "won" then
		return "Level cleared!"
	end
	return play.newBest and "New best!" or "Try again"
end

-- What a tap on the end panel does.
function endPanelAction()
	if play.state ~= "won" then
		return "Tap to play again"
	end
	local entry, i = levelEntry(nextLevel())
	return "Tap for level " .. i .. ": " .. entry.title
end

-- A score above the level's best before this game is a new best: said, shown and saved at once.
function noteBest()
	if play.score <= 0 or play.score <= (play.bestBefore or 0) then
		return
	end
	play.newBest = true
	print("demo: new best " .. play.score)
	if type(highscores) == "table" then
		highscores[demo.level] = math.max(play.score, bestScore())
		_G.pcall(savePersistentLuaFile, "highscores.lua", "highscores")
	end
end

-- The shot is spent once it has lain still for a second (whatever else still moves) or been
-- out of the playfield, or gone, for most of one: the next one need not wait for the cut-off.
function shotSpent(dt)
	if play.flight <= dt then
		play.spent = 0
	end
	local shot = objects.world[play.shot]
	local out = not shot or shot.x < field.left or shot.x > field.right or shot.y > field.ground + 1
	if out or (shot.velocity or 0) <= play.stillSpeed then
		play.spent = play.spent + dt
	else
		play.spent = 0
	end
	return play.spent >= (out and 0.8 or 1)
end
