-- The level's heads-up display, drawn after the world: the score, the hint, the aim's ring, and
-- for a player the level's best, the shots left, a ring round each target, the launcher's band,
-- the help ("?") and Levels buttons and the panels; in the tour the band alone.
local math, tostring, pairs, res = _G.math, _G.tostring, _G.pairs, _G.res
local demo = demo
local hud, camera, aim, hints, panels, play, help = demo.hud, demo.camera, demo.aim, demo.hints, demo.panels,
	demo.play, demo.help
hud.tried, hud.ok, hud.frames = false, false, 0

-- The nine-slice box of every panel and button; a panel's middle is filled with hud.fill, so it
-- hides the game below it rather than showing it through a stretched sprite.
hud.box = {topLeft = "hud_panel_tl", topMiddle = "hud_panel_t", topRight = "hud_panel_tr", left = "hud_panel_l",
	center = "hud_panel_c", right = "hud_panel_r", bottomLeft = "hud_panel_bl", bottomMiddle = "hud_panel_b",
	bottomRight = "hud_panel_br"}
hud.fill = {red = 20 / 255, green = 30 / 255, blue = 60 / 255, alpha = 1}

local function loadHud()
	res.createSpriteSheet(imagePath .. "/hud.sheet")
	res.createTextGroupSet(localizationPath .. "/TEXTS_HUD.lang")
	res.loadLocale("TEXTS_HUD", "ALL")
end

-- The tour's band: it stretches over the frames while aiming (counted, so every run draws the
-- same), and hangs slack between the posts once let go.
local function drawTourBand()
	local launcher = objects.world and objects.world.launcher
	local shot = objects.world and objects.world.shot
	local launch = demo.physics.launches[1]
	if not launcher or not shot or not launch then
		return
	end
	local lx, ly = camera.levelToScreen(launcher.x - 1.5, launcher.y - 2)
	local rx, ry = camera.levelToScreen(launcher.x + 1.5, launcher.y - 2)
	if launch.done then
		drawRubberband(lx, ly, rx, ry, 6, "hud_band")
		return
	end
	local pull = math.min(1, hud.frames / 30)
	local sx, sy = camera.levelToScreen(shot.x - 4 * pull, shot.y + 1.5 * pull)
	drawRubberband(lx, ly, sx, sy, 6, "hud_band")
	drawRubberband(rx, ry, sx, sy, 6, "hud_band")
end

-- A pulsing ring round each target left, never smaller than 28 pixels across.
-- A target out of view (zoomed in) keeps its ring at the window's edge, towards where it is.
local function drawTargetMarks()
	local size = math.max(28, 56 * camera.view.scale) * (1 + 0.12 * math.sin(demo.time * 5))
	for name, o in pairs(loadedObjects.world) do
		local target = o.definition == "BLOCK_TARGET" and not play.removed[name] and objects.world[name]
		if target then
			local x, y = camera.levelToScreen(target.x, target.y)
			x = math.max(size / 2, math.min(screenWidth - size / 2, x))
			y = math.max(size / 2, math.min(screenHeight - size / 2, y))
			res.drawSprite("hud_target_mark", x - size / 2, y - size / 2, "TOP", "LEFT", size, size)
		end
	end
end

-- The player's HUD: the band from both posts to the shot while it waits or is pulled, slack
-- once it flies; then the panels.
local function drawPlayerHud()
	local lineHeight = res.getFontHeight()
	drawTargetMarks()
	panels.text("Best " .. math.floor(play.bestScore()), 16, 12 + lineHeight * 2.6, 1)
	panels.text("Shots " .. play.shotsLeft, 16, 12 + lineHeight * 3.6, 1)
	local launcher = objects.world.launcher
	local shot = objects.world[play.shot or ""]
	if launcher then
		local width = math.max(3, 9 * camera.view.scale)
		local lx, ly = camera.levelToScreen(launcher.x - 1.5, launcher.y - 2)
		local rx, ry = camera.levelToScreen(launcher.x + 1.5, launcher.y - 2)
		if shot and (play.state == "ready" or play.state == "aiming") then
			local sx, sy = camera.levelToScreen(shot.x, shot.y)
			drawRubberband(lx, ly, sx, sy, width, "hud_band")
			drawRubberband(rx, ry, sx, sy, width, "hud_band")
		else
			drawRubberband(lx, ly, rx, ry, width, "hud_band")
		end
	end
	panels.draw()
end

function hud.draw()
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
	hints.draw()
	aim.drawEnd()
	if demo.mode == "play" then
		drawPlayerHud()
	else
		drawTourBand()
	end
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
end

-- The HUD's buttons, a panel that takes only taps on them: help at the bottom right, and Levels at
-- the bottom left (not while a panel with its own way to the levels is up: the choice, the ending).
local buttons = {modal = false}
local helpSize = 48

local function helpButton()
	return {x = screenWidth - 16 - helpSize, y = screenHeight - 16 - helpSize, w = helpSize, h = helpSize}
end

local function levelsButton()
	return {x = 16, y = screenHeight - 16 - 44, w = math.max(96, res.getStringWidth("Levels") + 28), h = 44}
end

local function levelsShown()
	return not panels.choiceOpen() and play.state ~= "finished"
end

function buttons.shown()
	return demo.mode == "play"
end

function buttons.buttons()
	local list = {{helpButton(), "?", "help"}}
	-- The Levels button lets a pull in progress be.
	if levelsShown() and play.state ~= "aiming" then
		list[2] = {levelsButton(), "Levels", "levels"}
	end
	return list
end

function buttons.update(action)
	if action == "help" then
		help.toggle()
	elseif action == "levels" and not help.open then
		panels.openChoice()
	end
end

function buttons.draw()
	local lineHeight = res.getFontHeight()
	local b = helpButton()
	drawBoxNative(hud.box, b.x, b.y, b.w, b.h, "LEFT", "TOP")
	panels.text("?", b.x + b.w / 2 - 6, b.y + b.h / 2 - lineHeight / 2, 1.2)
	if levelsShown() then
		panels.drawButtons({{levelsButton(), "Levels"}}, "hud")
	end
end
panels.define("hud", buttons)

demo.loaded.hud = true
