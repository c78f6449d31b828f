-- The store: the level pack it sells (levels 3 and 4), its purchases applied to the save, and the
-- panel a level of the pack shows until the pack is owned. A pack bought or restored is said so.
local print, math, type, tostring, tonumber, ipairs, string, res =
	_G.print, _G.math, _G.type, _G.tostring, _G.tonumber, _G.ipairs, _G.string, _G.res
local demo = demo
local store, camera, levels, panels, play = demo.store, demo.camera, demo.levels, demo.panels, demo.play

local levelPack = "com.tarvel.Zephyra.levelpackrimward"
store.restored, store.listed = false, false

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
		if id == levelPack then
			settings.levelPack = true
		end
		-- Saved either way: the store finishes a purchase once a save made while hearing it is on disk.
		savePersistentLuaFile("settings.lua", "settings")
		return
	end
	if id == levelPack then
		settings.levelPack = true
	end
	settings.lastPurchase = number
	settings.purchases = nil
	savePersistentLuaFile("settings.lua", "settings")
end

-- The store's answers, by name (iapRestoreItems, iapBuyItem).
function onStore(id, status, err, transaction)
	print("demo: store " .. id .. " " .. tostring(status) .. " " .. tostring(err))
	if transaction and (status == 1 or status == 3) then
		applyPurchase(id, transaction)
	end
	if id == levelPack and status == 3 then
		store.restored = true
	elseif id == "" and status == 1 and not store.listed then
		-- The restore has ended: list the items, then buy what was not restored.
		store.listed = true
		iapInitItemPurchase("onItems")
	end
	store.answered(id, status, err)
end

function onItems(id, status, err)
	for i = 0, iapGetItemCount() - 1 do
		local item = iapGetItemAt(i)
		print("demo: item " .. item.id .. " " .. item.name .. " " .. item.price)
		-- The pack's panel shows the store's price.
		store.prices = store.prices or {}
		store.prices[item.id] = item.price
	end
	-- The tour buys by itself; a player buys through the store button.
	if not store.restored and demo.mode ~= "play" then
		iapBuyItem(levelPack, "onStore")
	end
end

-- Whether the save owns the pack.
function store.owned()
	return type(settings) == "table" and settings.levelPack == true
end

-- The pack's panel goes through steps: "ask" (buy or restore), "confirm" (the price, before the
-- store is asked), "buying", "restoring", and "restored" (the restore found the pack: Play).
local panel = {modal = true, w = 440, step = "ask"}

-- Whether the save owned the pack when the store was last asked: an answer that makes it owned
-- is said so.
local ownedWhenAsked = false

-- The start asks the store what this account bought.
function store.start()
	ownedWhenAsked = store.owned()
	iapRestoreItems("onStore")
end

local function packPrice()
	return store.prices and store.prices[levelPack]
end

function panel.shown()
	return demo.mode == "play" and play.state == "locked"
end

function panel.place()
	local lineHeight = res.getFontHeight()
	local pw = math.min(panel.w, screenWidth - 16)
	local ph = math.floor(20 + lineHeight * 4.7 + 64)
	return math.floor((screenWidth - pw) / 2), math.floor((screenHeight - ph) / 2), pw, ph
end

-- The panel's two buttons along its bottom (screen pixels): buy and restore, or in the confirm
-- step buy and cancel; once a restore found the pack, one that plays.
local function buttonRects()
	local px, py, pw, ph = panel.place()
	local row = panels.buttonRow(2, px, pw, py + ph - 64)
	return row[1], row[2]
end

function panel.buttons()
	local first, second = buttonRects()
	local price = packPrice()
	local step = panel.step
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
function panel.update(action)
	if action == "ask" then
		if packPrice() then
			panel.step, panel.note = "confirm", nil
			print("demo: purchase asked, " .. packPrice())
		else
			panel.note = "The store has not given the price yet."
			print("demo: no price yet")
		end
	elseif action == "cancel" then
		panel.step = "ask"
		print("demo: purchase not confirmed")
	elseif action == "buy" then
		panel.step, panel.note = "buying", nil
		print("demo: buying " .. levelPack)
		ownedWhenAsked = store.owned()
		iapBuyItem(levelPack, "onStore")
	elseif action == "restore" then
		panel.step, panel.note, panel.found = "restoring", nil, false
		print("demo: restoring purchases")
		ownedWhenAsked = store.owned()
		iapRestoreItems("onStore")
	elseif action == "play" then
		panel.step = "ask"
		play.begin()
	end
end

function panel.draw(px, py, pw, ph)
	local lineHeight = res.getFontHeight()
	panels.box(px, py, pw, ph)
	local entry, i = levels.entry(demo.level)
	local price = packPrice()
	local lines
	local step = panel.step
	if step == "confirm" then
		lines = {"Buy the Rimward levels pack?", "It costs " .. price .. ", paid through the store.",
			"Levels 3 and 4 open once it is bought."}
	else
		lines = {"Level " .. i .. ": " .. entry.title,
			"In the Rimward levels pack" .. (price and ", " .. price .. "." or "."),
			step == "buying" and "Buying from the store..." or step == "restoring" and "Asking the store what was bought..." or
				panel.note or "Bought it before? Restore finds it."}
		if step == "restored" then
			lines[3] = panel.note
		end
	end
	panels.fittedText(lines[1], px + 24, py + 20, 1.2, pw - 48)
	panels.fittedText(lines[2], px + 24, py + 20 + lineHeight * 1.7, 1, pw - 48)
	panels.fittedText(lines[3], px + 24, py + 20 + lineHeight * 2.9, 1, pw - 48)
	panels.drawButtons(panel.buttons(), "locked")
end
panels.define("locked", panel)

-- A level of the pack begins locked: its panel asks to buy or restore the pack.
function store.lock()
	play.state = "locked"
	panel.step, panel.note, panel.found = "ask", nil, false
	local buy, restore = buttonRects()
	local bx, by = camera.windowPixels(buy.x + buy.w / 2, buy.y + buy.h / 2)
	local rx, ry = camera.windowPixels(restore.x + restore.w / 2, restore.y + restore.h / 2)
	print(string.format("demo: level %s locked, buy at %d,%d, restore at %d,%d", demo.level, bx, by, rx, ry))
end

-- Every frame of a locked level: once the pack is owned (bought, or the start's restore) the level
-- begins, unless the panel is to say first what a restore found.
function store.lockedFrame()
	if levels.open(demo.level) and panel.step ~= "restored" and panel.step ~= "restoring" then
		play.begin()
	end
end

-- A pack bought or restored is said so for a few seconds, below the game, once no panel is up.
local notice = {modal = false}

function notice.shown()
	return notice.text ~= nil and panels.top() == nil
end

function notice.place()
	local left = 16 + math.max(96, res.getStringWidth("Levels") + 28) + 12
	local right = screenWidth - 16 - 48 - 12
	local w = math.min(right - left, math.max(200, res.getStringWidth(notice.text) + 48))
	return math.floor((left + right - w) / 2), math.floor(screenHeight - 16 - 44), w, 44
end

-- Up for five seconds from when it is first drawn.
function notice.draw()
	local x, y, w, h = notice.place()
	panels.box(x, y, w, h)
	panels.fittedText(notice.text, x + 24, y + h / 2 - res.getFontHeight() / 2, 1, w - 48)
	if not notice.since then
		notice.since = demo.time
		local wx, wy = camera.windowPixels(x, y)
		print(string.format("demo: notice at %d,%d %dx%d", wx, wy, w, h))
	end
	if demo.time - notice.since >= 5 then
		notice.text = nil
	end
end
panels.define("notice", notice)

local function say(what, text)
	print("demo: pack " .. what)
	notice.text, notice.since = text, nil
end

-- The store's answers, as the pack's panel tells them; an answer that made the pack owned is said.
function store.answered(id, status, err)
	if id ~= "" and id ~= levelPack then
		return
	end
	local step = panel.step
	if step == "restoring" then
		if id == levelPack and status == 3 then
			panel.found = true
		elseif id == "" and status == 1 then
			panel.step = panel.found and "restored" or "ask"
			panel.note = panel.found and "Restore found the Rimward levels pack." or
				"Restore found nothing."
			print("demo: restore found " .. (panel.found and levelPack or "nothing"))
		elseif status == 2 then
			panel.step = "ask"
			panel.note = string.format("The store could not restore (error %d).", err or 0)
			print("demo: restore failed " .. tostring(err))
		end
	elseif step == "buying" then
		if status == 2 then
			panel.step = "ask"
			panel.note = err == 2 and "The purchase was cancelled." or
				string.format("The purchase failed (error %d).", err or 0)
			print("demo: purchase failed " .. tostring(err))
		elseif id == levelPack then
			panel.step = "ask"
		end
	end
	if id == levelPack and (status == 1 or status == 3) and store.owned() and not ownedWhenAsked then
		ownedWhenAsked = true
		-- A restore the player asked for says it on its panel.
		if demo.mode == "play" and step ~= "restoring" then
			say(status == 1 and "bought" or "restored", "Rimward levels pack " .. (status == 1 and "bought" or "restored") ..
				": levels 3 and 4 are open.")
		end
	end
end

demo.loaded.store = true
