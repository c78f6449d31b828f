-- While the window has no focus the game stands still under a sign that says so. It never covers
-- text: with a panel up, a slimmer sign goes above or below it; otherwise it keeps off the hint.
local print, math, ipairs, string, res = _G.print, _G.math, _G.ipairs, _G.string, _G.res
local demo = demo
local pause, camera, panels, hints, hud = demo.pause, demo.camera, demo.panels, demo.hints, demo.hud

-- The top of a sign ph high above the panel, below it where there is no room above, and at the
-- window's top where there is room for neither.
local function besidePanel(panelY, panelH, ph)
	if panelY - 8 - ph >= 0 then
		return math.floor(panelY - 8 - ph)
	end
	if panelY + panelH + 8 + ph <= screenHeight then
		return math.floor(panelY + panelH + 8)
	end
	return 0
end

local function overlaps(ax, ay, aw, ah, bx, by, bw, bh)
	return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah
end

-- The sign's left and top clear of the hint (at x, y, w, h): in the middle if it is clear there,
-- else below the hint, else left of it; as far as the window has room.
local function clearOfHint(px, py, pw, ph, x, y, w, h)
	local places = {{px, py}, {px, y + h + 8}, {x - 8 - pw, py}}
	for _, p in ipairs(places) do
		if p[1] >= 0 and p[2] >= 0 and p[1] + pw <= screenWidth and p[2] + ph <= screenHeight and
			not overlaps(p[1], p[2], pw, ph, x, y, w, h) then
			return p[1], p[2]
		end
	end
	return math.max(0, x - 8 - pw), py
end

function pause.draw()
	local pw, ph = 240, 64 + res.getFontHeight()
	local px, py = math.floor((screenWidth - pw) / 2), math.floor((screenHeight - ph) / 2)
	local panelY, panelH, panelX, panelW = panels.span()
	local hintX, hintY, hintW, hintH = hints.place()
	if panelY then
		ph = 24 + res.getFontHeight()
		py = besidePanel(panelY, panelH, ph)
	elseif hintX then
		px, py = clearOfHint(px, py, pw, ph, hintX, hintY, hintW, hintH)
	end
	if hud.ok then
		drawBoxNative(hud.box, px, py, pw, ph, "LEFT", "TOP", hud.fill)
	end
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	res.useLocale("en_EN")
	res.drawString("TEXTS_BASIC", "PAUSED", px + pw / 2, py + ph / 2 + res.getFontHeight() / 2, "BOTTOM", "HCENTER")
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
	-- Said once a pause, and again when it moves: where the sign went and the panel or hint it
	-- keeps off.
	local sx, sy = camera.windowPixels(px, py)
	local place = string.format("%d,%d %dx%d", sx, sy, pw, ph)
	local function rect(what, x, y, w, h)
		local wx, wy = camera.windowPixels(x, y)
		return string.format(", %s at %d,%d %dx%d", what, wx, wy, math.floor(w + 0.5), math.floor(h + 0.5))
	end
	if panelY then
		place = place .. rect("panel", panelX, panelY, panelW, panelH)
	end
	if hintX then
		place = place .. rect("hint", hintX, hintY, hintW, hintH)
	end
	if place ~= pause.told then
		pause.told = place
		print("demo: pause sign at " .. place)
	end
end

demo.loaded.pause = true
