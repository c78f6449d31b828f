-- The scene: the start-up's assets, the title screen (up for 60 frames, or until a tap), and the
-- level drawn through the camera: the theme, the objects' sprites and what they do not show.
local print, math, tostring, ipairs, res = _G.print, _G.math, _G.tostring, _G.ipairs, _G.res
local demo = demo
local scene, camera, build, sound, particles, hud, services =
	demo.scene, demo.camera, demo.build, demo.sound, demo.particles, demo.hud, demo.services
scene.fgZ = 100

local function loadTitle()
	res.createSpriteSheet(imagePath .. "/title.sheet")
	res.createCompoSpriteSet(imagePath .. "/logo.compo")
	res.createBitmapFont(fontPath .. "/FONT_BASIC_DEFAULT.font")
	res.createTextGroupSet(localizationPath .. "/TEXTS_BASIC.lang")
	res.loadLocale("TEXTS_BASIC", "ALL")
	res.useFont("FONT_BASIC_DEFAULT")
end

-- The first level, its tower's textures, the sound and the title screen.
function scene.start()
	build.load(demo.level)
	services.showMainMenu()
	build.level()
	local textured, textureErr = _G.pcall(build.textureTower, loadedObjects)
	if not textured then
		print("demo: tower without textures: " .. tostring(textureErr))
	end
	local started, soundErr = _G.pcall(sound.start)
	if started then
		print("demo: music playing " .. tostring(res.isAudioPlaying("music")))
	else
		print("demo: no sound: " .. tostring(soundErr))
	end
	-- A context that cannot make textures (the benchmarks' null GL) runs without the title screen.
	local ok, err = _G.pcall(loadTitle)
	if ok then
		demo.title = true
		print("demo: title " .. res.getString("TEXTS_BASIC", "TITLE"))
		particles.start()
	else
		print("demo: no title screen: " .. tostring(err))
	end
end

-- The title is up for 60 frames, or until a tap; the intro video, once over, has shown the game
-- already, and the level follows it at once rather than the title again.
function scene.levelShown()
	return scene.ready and (not demo.title or demo.titleSkipped or demo.introEnded or (scene.frames or 0) > 60)
end

-- The title screen, up for a second before the level or until a tap or a key: background,
-- logo with its button, the title in English with its French line below, and that a tap plays.
local function drawTitle()
	local w, h = screenWidth, screenHeight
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
end

-- What the objects' sprites do not show, in screen pixels: the slope as a band on posts, the
-- spring as a band from its hook to the crate it holds, and the gravity field's pull as dots
-- drawn in towards its centre (the engine's gravity visuals for a round field).
local fieldVisual = {sensorType = "gravity", addVisualTimer = 0, active = true, definition = "DEMO_FIELD_VISUAL",
	radius = 2.2, gravityVisuals = {}}

local function drawFurniture()
	local levelToScreen, field = camera.levelToScreen, camera.field
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	local level = loadedObjects.world
	local slope = level.slope
	if slope then
		local width = math.max(3, 10 * camera.view.scale)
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
	-- Each spring (a distance joint) as a band between the bodies it joins, while it joins them: a
	-- body destroyed takes its joints with it, though its script table stays.
	local joints = objects.joints or {}
	for _, j in ipairs(loadedObjects.joints or {}) do
		local a, b = objects.world[j.end1], objects.world[j.end2]
		if j.type == 1 and a and b and joints[j.name] then
			local x0, y0 = levelToScreen(a.x, a.y)
			local x1, y1 = levelToScreen(b.x, b.y)
			drawRubberband(x0, y0, x1, y1, math.max(2, 5 * camera.view.scale), "level_spring")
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
		renderGravityVisualsNative(fieldVisual, x, y, camera.view.scale)
		setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	end
end

local function drawLevelScene()
	local view = camera.view
	screen.x = view.left
	setWorldScale(view.scale)
	setTopLeft(view.left, view.top)
	camera.placeHills()
	drawBackgroundNative(-1)
	drawFurniture()
	drawGameNative(scene.fgZ)
end

-- The level once the title has been up for 60 frames (counted, so that a window's frame 30
-- equals a headless one), with its heads-up display; before that the title.
function scene.draw()
	services.adFrame()
	scene.frames = (scene.frames or 0) + 1
	if scene.levelShown() then
		if not scene.shown then
			-- The title's sparkles stay with the title.
			scene.shown = true
			clearParticlesNative()
		end
		drawLevelScene()
		if demo.title then
			hud.draw()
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
	particles.drawTitle()
	if services.adShown then
		res.drawSprite("MAIN_MENU_AD_IMAGE", screenWidth - 8, 8, "TOP", "RIGHT")
	end
end

demo.loaded.scene = true
