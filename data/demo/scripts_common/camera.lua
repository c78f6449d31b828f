-- The camera: every window shows the playfield (level units: from the launcher with room
-- behind it for the pull to the far target, from the spring's top to the ground line) as large
-- as it fits, aspect kept, with the ground line a band above the bottom edge (the dirt, where
-- the help button sits below the targets). A window taller than the playfield's shape keeps at
-- most a third of its height for the sky above it and gives the rest to the ground. The wheel
-- zooms about it. In flight the camera keeps the shot in view, widening up to half the scale
-- and then following it; it comes back once the shot is spent.
local math, tonumber = _G.math, _G.tonumber
local demo = demo
local camera, play, aim = demo.camera, demo.play, demo.aim

local field = {left = -52, right = 30, top = 3.5, ground = 29, wall = -60}
local view = {left = 0, top = 0, scale = 1, base = 1, zoom = 1, width = 0, height = 0}
camera.field, camera.view = field, view

-- The demo's lines give places in window pixels. A window letterboxed to keep the game's shape
-- has the game's surface off its corner by surfaceLeft and surfaceTop.
function camera.windowPixels(x, y)
	return math.floor(x + (tonumber(surfaceLeft) or 0) + 0.5), math.floor(y + (tonumber(surfaceTop) or 0) + 0.5)
end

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
function camera.levelToScreen(x, y)
	return (x * 20 - view.left) * view.scale, (y * 20 - view.top) * view.scale
end

-- The wheel's turns zoom in (up) and out.
function camera.zoom(turns)
	view.zoom = math.max(0.6, math.min(2, view.zoom * 1.15 ^ turns))
end

-- Moves the camera towards where it should be; follow: a point (world pixels) to keep in view,
-- and another to keep in view before it while the camera eases. Returns whether it stands where
-- the fitted view puts it.
function camera.move(dt, followX, followY, keepX, keepY)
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

-- The camera follows the shot in flight (world pixels), and nothing otherwise.
-- While aiming it keeps the landing ring in view (zoomed in, or landing past the playfield),
-- and the pulled shot before it.
function camera.follows()
	local shot = demo.mode == "play" and objects.world[play.shot]
	if shot and play.state == "flying" then
		return shot.x * 20, shot.y * 20
	end
	local endX, endY = aim.landing()
	if shot and play.state == "aiming" and endX then
		return endX * 20, endY * 20, shot.x * 20, shot.y * 20
	end
end

-- The hills layer is drawn in screen pixels: its centre line lies at (posY + half its height)
-- times its draw scale, which grows with the window's height (or the first frame's, if that
-- was taller). Its offset puts them on the ground line wherever the camera has it.
local hills = {}
function camera.placeHills()
	local theme = themes[loadedObjects.theme or "dusk"] or themes.dusk
	local layer = theme.bgLayers and theme.bgLayers[2]
	if not layer or screenHeight <= 0 then
		return
	end
	hills.firstHeight = hills.firstHeight or screenHeight
	local _, spriteHeight = _G.res.getSpriteBounds(layer.sprite)
	local s = layer.scale * math.max(hills.firstHeight, screenHeight) / 768
	local ground = (field.ground * 20 - view.top) * view.scale
	layer.offsetY = (ground - (layer.posY + spriteHeight / 2) * s) * 768 / screenHeight
	setThemeOffsetY(loadedObjects.theme or "dusk", 0)
end

demo.loaded.camera = true
