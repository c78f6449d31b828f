-- The panels over the game, in one table that the frame's taps, the drawing and the pause sign
-- all walk: the quit question, the HUD's buttons, the help page, the level choice, a level's
-- result, a locked level's, the ending and a notice. Each panel is
--   shown()        whether it is up;
--   place()        where it is: x, y, w, h (screen pixels);
--   buttons()      its buttons, each {rect, label, action} (rect: x, y, w, h; locked: drawn so);
--   update(action) a tap on it: the action of the button tapped, or nil off its buttons;
--   draw(x, y, w, h) its box, its text and its buttons;
-- and modal (a modal panel takes every tap; the others only taps on their buttons). The first
-- modal panel shown is the top one: it alone is drawn (no panel is drawn over another's frame),
-- and the pause sign and the hint keep off it.
local print, math, type, ipairs, string, table, res = _G.print, _G.math, _G.type, _G.ipairs, _G.string, _G.table, _G.res
local demo = demo
local panels, camera, levels, play, hud, help = demo.panels, demo.camera, demo.levels, demo.play, demo.hud, demo.help

local order = {"quit", "hud", "help", "levels", "result", "locked", "ending", "notice"}
local defined = {}

-- Puts the named panel in its place of the table.
function panels.define(name, panel)
	panel.name = name
	defined[name] = panel
end

local function walk()
	local i = 0
	return function()
		while i < #order do
			i = i + 1
			local panel = defined[order[i]]
			if panel and panel.shown() then
				return panel
			end
		end
	end
end

-- The top panel: the first modal one shown, or nil.
function panels.top()
	for _, name in ipairs(order) do
		local panel = defined[name]
		if panel and panel.modal and panel.shown() then
			return panel
		end
	end
end

-- The rows of the window the top panel takes (the quit question, the help page, a level's
-- result...), or nil; then its left edge and width.
function panels.span()
	local top = panels.top()
	if top then
		local px, py, pw, ph = top.place()
		return py, ph, px, pw
	end
end

function panels.pointIn(x, y, w, h)
	return cursor.x and cursor.x >= x and cursor.x < x + w and cursor.y >= y and cursor.y < y + h
end
local pointIn = panels.pointIn

-- A tap: the first panel it is for acts on it. Returns whether it is still the game's.
function panels.update(press)
	if not press then
		return false
	end
	for panel in walk() do
		local action
		for _, b in ipairs(panel.buttons and panel.buttons() or {}) do
			local r = b[1]
			if b[3] and pointIn(r.x, r.y, r.w, r.h) then
				action = b[3]
				break
			end
		end
		if panel.modal or action then
			if panel.update then
				panel.update(action)
			end
			return false
		end
	end
	return true
end

-- The panels not modal (the HUD's buttons, a notice), then the top panel that draws. Which
-- panel is on top is told once per change: "demo: panel NAME at X,Y WxH" (window pixels).
local toldTop
local result = {modal = true}
function panels.draw()
	for panel in walk() do
		if not panel.modal and panel.draw then
			panel.draw()
		end
	end
	local drawn
	for panel in walk() do
		if panel.modal and panel.draw then
			drawn = panel
			break
		end
	end
	local told, px, py, pw, ph = "none"
	if drawn then
		px, py, pw, ph = drawn.place()
		local x, y = camera.windowPixels(px, py)
		told = string.format("%s at %d,%d %dx%d", drawn.name, x, y, math.floor(pw + 0.5), math.floor(ph + 0.5))
	end
	if told ~= toldTop then
		toldTop = told
		print("demo: panel " .. told)
		-- A panel shown again says again what it says.
		result.told = nil
	end
	if drawn then
		drawn.draw(px, py, pw, ph)
	end
end

-- Text at a scale, faded by alpha if given.
function panels.text(value, x, y, scale, alpha)
	local block = {visible = true, group = "", text = value, x = 0, y = 0, scaleX = scale, scaleY = scale,
		floorCoordinates = true}
	if alpha then
		drawUITextNative(block, x, y, 1, 1, 0, alpha)
	else
		drawUITextNative(block, x, y)
	end
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
end
local text = panels.text

-- Text drawn no wider than width: a longer line is drawn smaller.
function panels.fittedText(value, x, y, scale, width, alpha)
	local natural = res.getStringWidth(value) * scale
	if natural > width and natural > 0 then
		scale = scale * width / natural
	end
	text(value, x, y, scale, alpha)
end
local fittedText = panels.fittedText

-- A panel's box: its middle filled, hiding the game below it.
function panels.box(x, y, w, h)
	drawBoxNative(hud.box, x, y, w, h, "LEFT", "TOP", hud.fill)
	setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
end

-- A row of n buttons of equal width across a panel (screen pixels), whatever their labels say:
-- a label too long for its button is drawn smaller (panels.drawButtons).
function panels.buttonRow(n, px, pw, y, h)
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
local function tellButtons(name, buttons)
	local parts = {}
	for _, b in ipairs(buttons) do
		local r = b[1]
		local x, y = camera.windowPixels(r.x + r.w / 2, r.y + r.h / 2)
		table.insert(parts, string.format("%s at %d,%d %dx%d", b[2], x, y, math.floor(r.w + 0.5), math.floor(r.h + 0.5)))
	end
	local line = table.concat(parts, "; ")
	if shownButtons[name] ~= line then
		shownButtons[name] = line
		print("demo: buttons " .. name .. ": " .. line)
	end
end

-- A locked button is greyed: what it leads to cannot be had yet.
local lockedFill = {red = 70 / 255, green = 72 / 255, blue = 82 / 255, alpha = 1}

-- A panel's buttons: a box with its label on the left, drawn smaller where it would run past the
-- box. Named, the panel's buttons are told.
function panels.drawButtons(buttons, name)
	local lineHeight = res.getFontHeight()
	for _, b in ipairs(buttons) do
		local r = b[1]
		drawBoxNative(hud.box, r.x, r.y, r.w, r.h, "LEFT", "TOP", b.locked and lockedFill or nil)
		local width = res.getStringWidth(b[2])
		local scale = width > 0 and math.min(1, (r.w - 28) / width) or 1
		text(b[2], r.x + 14, r.y + r.h / 2 - lineHeight * scale / 2, scale, b.locked and 0.55 or nil)
	end
	if name then
		tellButtons(name, buttons)
	end
end

-- The back key asks before the game ends: a small panel with its two answers. A second back
-- key or its Quit button ends the game; any other tap or the menu key goes back to the game.
-- During a pull the back key only lets go of it. The tour has no player to ask.
local quit = {modal = true, open = false}

function quit.shown()
	return quit.open
end

function quit.place()
	local lineHeight = res.getFontHeight()
	local pw = math.min(320, screenWidth - 32)
	local ph = 40 + lineHeight * 1.5 + 16 + 44
	return math.floor((screenWidth - pw) / 2), math.floor((screenHeight - ph) / 2), pw, ph
end

-- Its two buttons, Quit on the left, side by side along the bottom.
function quit.buttons()
	local px, py, pw, ph = quit.place()
	local bw, bh = math.floor((pw - 64) / 2), 44
	local by = py + ph - 20 - bh
	return {{{x = px + 24, y = by, w = bw, h = bh}, "Quit", "quit"},
		{{x = px + pw - 24 - bw, y = by, w = bw, h = bh}, "Play on", "stay"}}
end

function quit.update(action)
	if action == "quit" then
		print("demo: quit chosen")
		requestExit()
		return
	end
	quit.open = false
	print("demo: quit cancelled")
end

function quit.draw(px, py, pw, ph)
	res.useLocale("en_EN")
	panels.box(px, py, pw, ph)
	text("Quit?", px + 24, py + 20, 1.5)
	panels.drawButtons(quit.buttons(), "quit")
end
panels.define("quit", quit)

function panels.backKey()
	if demo.mode ~= "play" then
		requestExit()
	elseif quit.open then
		print("demo: quit chosen")
		requestExit()
	elseif play.state == "aiming" then
		play.cancelAim()
		print("demo: pull cancelled")
	else
		quit.open = true
		local buttons = quit.buttons()
		local q, s = buttons[1][1], buttons[2][1]
		local qx, qy = camera.windowPixels(q.x + q.w / 2, q.y + q.h / 2)
		local sx, sy = camera.windowPixels(s.x + s.w / 2, s.y + s.h / 2)
		print(string.format("demo: quit asked, Quit at %d,%d, Play on at %d,%d", qx, qy, sx, sy))
	end
end

-- The menu key answers the quit question as a tap off its Quit button does; true if it did.
function panels.menuKey()
	if not quit.open then
		return false
	end
	keyPressed.LBUTTON = false
	quit.update(nil)
	return true
end

-- The "Level cleared!" or "Level lost" panel, in the middle of the window: the first tap on it
-- goes on to the next level after a win, or plays the level again.

function result.shown()
	return demo.mode == "play" and (play.state == "won" or play.state == "lost")
end

function result.place()
	local pw, ph = 420, 150
	return (screenWidth - pw) / 2, (screenHeight - ph) / 2, pw, ph
end

function result.update()
	play.restart(play.state == "won" and levels.nextName())
end

-- What the panel says: its title, its score line and what a tap does. A lost level is said to be
-- lost; its score is no best (a level's best is a won level's score).
function result.lines()
	if play.state == "won" then
		local entry, i = levels.entry(levels.nextName())
		return "Level cleared!", "Score " .. play.score .. "   Best " .. math.floor(play.bestScore()),
			"Tap for level " .. i .. ": " .. entry.title
	end
	return "Level lost", "Score " .. play.score .. "   Best " .. math.floor(play.bestScore()), "Tap to try again"
end

function result.draw(px, py, pw, ph)
	local lineHeight = res.getFontHeight()
	local title, score, action = result.lines()
	-- Told once it shows: "demo: result TITLE: SCORE LINE".
	if result.told ~= title .. ": " .. score then
		result.told = title .. ": " .. score
		print("demo: result " .. result.told)
	end
	panels.box(px, py, pw, ph)
	text(title, px + 24, py + 20, 1.5)
	text(score, px + 24, py + 20 + lineHeight * 2, 1)
	text(action, px + 24, py + 20 + lineHeight * 3.3, 1)
	if play.newBest then
		text("New best!", px + pw - 130, py + 20, 1.2)
	end
end
panels.define("result", result)

-- The level choice: every level with its best; those reached (and the one played) can be
-- chosen, and Close goes back to the game. A level not reached is greyed, and a tap on it says
-- what reaches it. It opens from the Levels button at the bottom left, or from the ending.
local choice = {modal = true, open = false}

function choice.shown()
	return demo.mode == "play" and choice.open
end

function choice.place()
	local lineHeight = res.getFontHeight()
	local pw = math.min(440, screenWidth - 16)
	local ph = math.floor(20 + lineHeight * 1.7 + #levels.list * 38 + 8 + 40 + 16)
	return math.floor((screenWidth - pw) / 2), math.floor((screenHeight - ph) / 2), pw, ph
end

function choice.buttons()
	local lineHeight = res.getFontHeight()
	local px, py, pw, ph = choice.place()
	local buttons = {}
	local reached = levels.reachedIndex()
	for i, entry in ipairs(levels.list) do
		local r = {x = px + 24, y = math.floor(py + 20 + lineHeight * 1.7 + (i - 1) * 38), w = pw - 48, h = 34}
		local label = i .. ". " .. entry.title
		local open = i <= reached or entry.name == demo.level
		if not open then
			label = label .. " (not reached)"
		elseif entry.pack and not levels.open(entry.name) then
			label = label .. " (pack)"
		elseif levels.best(entry.name) > 0 then
			label = label .. ", best " .. levels.best(entry.name)
		end
		table.insert(buttons, {r, label, open and entry.name or "why " .. entry.name, locked = not open})
	end
	local close = panels.buttonRow(2, px, pw, py + ph - 16 - 40, 40)
	table.insert(buttons, {close[2], "Close", "close"})
	return buttons, close[1]
end

function choice.update(action)
	if not action then
		return
	end
	local why = string.match(action, "^why (.*)$")
	if why then
		-- A level is reached by a win of the one before it.
		local _, i = levels.entry(why)
		choice.note = "Win level " .. (i - 1) .. " to reach level " .. i .. "."
		print("demo: " .. why .. " not reached: win level " .. (i - 1) .. " first")
		return
	end
	choice.open, choice.note = false, nil
	if action == "close" then
		print("demo: levels closed")
	else
		print("demo: level chosen " .. action)
		play.restart(action)
	end
end

function choice.draw(px, py, pw, ph)
	panels.box(px, py, pw, ph)
	fittedText("Levels", px + 24, py + 16, 1.2, pw - 48)
	local buttons, free = choice.buttons()
	panels.drawButtons(buttons, "levels")
	if choice.note then
		-- Left of Close, where the row has room.
		fittedText(choice.note, free.x, free.y + free.h / 2 - res.getFontHeight() / 2, 1, free.w)
	end
end
panels.define("levels", choice)

function panels.openChoice()
	choice.open, choice.note = true, nil
	print("demo: levels opened")
end

function panels.choiceOpen()
	return choice.open
end

-- The back key closes the level choice; true if it was open.
function panels.closeChoice()
	if choice.open then
		choice.open, choice.note = false, nil
		print("demo: levels closed")
		return true
	end
	return false
end

-- The end of the game, after the last level is won: it says so, with this game's score and
-- every level's best. Its buttons play from the first level or open the level choice.
local ending = {modal = true}

function ending.shown()
	return demo.mode == "play" and play.state == "finished"
end

function ending.place()
	local lineHeight = res.getFontHeight()
	local pw = math.min(460, screenWidth - 16)
	local ph = math.floor(20 + lineHeight * (1.8 + 1.3 + #levels.list) + 12 + 44 + 20)
	return math.floor((screenWidth - pw) / 2), math.floor((screenHeight - ph) / 2), pw, ph
end

function ending.buttons()
	local px, py, pw, ph = ending.place()
	local row = panels.buttonRow(2, px, pw, py + ph - 20 - 44)
	return {{row[1], "Play from level 1", "again"}, {row[2], "Levels", "levels"}}
end

function ending.update(action)
	if action == "again" then
		play.restart(levels.list[1].name)
	elseif action == "levels" then
		panels.openChoice()
	end
end

function ending.draw(px, py, pw, ph)
	local lineHeight = res.getFontHeight()
	panels.box(px, py, pw, ph)
	fittedText("The game is finished!", px + 24, py + 20, 1.5, pw - 48)
	local y = py + 20 + lineHeight * 1.8
	fittedText("Score " .. play.score .. (play.newBest and "   New best!" or ""), px + 24, y, 1, pw - 48)
	y = y + lineHeight * 1.3
	for i, entry in ipairs(levels.list) do
		fittedText(string.format("%d. %s: best %d", i, entry.title, levels.best(entry.name)), px + 24, y, 1, pw - 48)
		y = y + lineHeight
	end
	panels.drawButtons(ending.buttons(), "ending")
end
panels.define("ending", ending)

demo.loaded.panels = true
