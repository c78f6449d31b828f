-- The hint: how to play the level, in a panel at the top right, narrower (and longer) in a
-- small window. A player has it until the first launch of each game; it gives way to the help
-- page and to every panel, so nothing is ever drawn over it. The tour keeps it.
local math, ipairs, res = _G.math, _G.ipairs, _G.res
local demo = demo
local hints, play, panels, hud = demo.hints, demo.play, demo.panels, demo.hud

-- Each level's hint, a text of TEXTS_HUD.
local texts = {level1 = "HINT", level2 = "HINT_LEVEL2", level3 = "HINT_LEVEL3", level4 = "HINT_LEVEL4"}

function hints.shown()
	return demo.mode ~= "play" or not (play.launched or panels.top())
end

-- Its lines and its panel's place (screen pixels): x, y, w, h.
local function layout()
	local lineHeight = res.getFontHeight()
	local pw = math.floor(math.min(300, screenWidth * 0.45))
	clipText("TEXTS_HUD", texts[demo.level] or "HINT", pw - 28)
	local ph = 20 + #clippedText.lines * lineHeight
	return screenWidth - 16 - pw, 12, pw, ph
end

-- Where the hint is while it is shown: x, y, w, h; or nil.
function hints.place()
	if hud.ok and hints.shown() then
		return layout()
	end
end

function hints.draw()
	if not hints.shown() then
		return
	end
	local lineHeight = res.getFontHeight()
	local px, py, pw, ph = layout()
	drawBoxNative(hud.box, px + pw, py, pw, ph, "RIGHT", "TOP")
	for i, line in ipairs(clippedText.lines) do
		drawUITextNative({visible = true, group = "", text = line, x = 0, y = 0, scaleX = 1, scaleY = 1},
			px + 14, py + 10 + (i - 1) * lineHeight)
	end
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
end

demo.loaded.hints = true
