# Sourced by the purchase tests: make_coin_game DIR GUIDE writes a small game into DIR whose store
# callback is the one docs/first-game.md shows under "Purchases counted once" (taken from GUIDE as
# it stands, so the guide's own code is what is tested). It sells 100 coins
# ("com.tarvel.Zephyra.novaburstsmall"), says "coins: start N" with the coins it read at start,
# names its purchase callback with a restore and asks for the product list, and with COINS_BUY=N
# in its environment buys N times, once a frame, when the list is there. With COINS_START=list it
# starts as a game that names only a callback for the product list, which reads the list and
# keeps nothing (its purchases go to the guide's callback once it buys). It counts the notifications it hears in its save too ("coins: notes N" at start); with
# COINS_NOTE set it schedules one, due at once. $ENGINE_BUILD is the build folder (datapack, the demo's shaders).
make_coin_game() {
	game=$1
	mkdir -p "$game/data_iphone/scripts_common" "$game/src"
	echo "test.coins" > "$game/data_iphone/game-id"
	cp -R "$ENGINE_BUILD/demo/data_iphone/shaders" "$game/data_iphone/"
	cat > "$game/store-catalogue.json" <<'JSON'
{"paymentsAllowed": true, "products": [{"id": "com.tarvel.Zephyra.novaburstsmall", "title": "Coins",
  "description": "100 coins", "price": "0,99 €", "consumable": true}]}
JSON
	cat > "$game/src/gamelogic.lua" <<'LUA'
local product = "com.tarvel.Zephyra.novaburstsmall"
local toBuy = nil
function updateValues() end
function createStartUpAssets()
	print("coins: start " .. _G.tostring(settings.coins or 0) .. "\n")
	print("coins: notes " .. _G.tostring(settings.notes or 0) .. "\n")
	if _G.os.getenv("COINS_START") == "list" then
		iapInitItemPurchase("onItems")
	else
		iapRestoreItems("onStoreEvent")
		iapInitItemPurchase("onStoreEvent")
	end
	setNotificationCallback("onNote")
	if _G.os.getenv("COINS_NOTE") then
		addNotificationAfter("note", 0, "")
	end
end
function onNote(name)
	settings.notes = (settings.notes or 0) + 1
	savePersistentLuaFile("settings.lua", "settings")
end
-- The list's answer, then every purchase: those go to the guide's callback.
function onStoreEvent(id, status, err, transaction)
	if id ~= "" then
		return onStore(id, status, err, transaction)
	end
	toBuy = toBuy or _G.tonumber(_G.os.getenv("COINS_BUY") or "0")
end
-- Reads the list, keeps nothing.
function onItems(id, status, err)
	for i = 0, iapGetItemCount() - 1 do
		print("coins: item " .. iapGetItemAt(i).id .. "\n")
	end
	toBuy = toBuy or _G.tonumber(_G.os.getenv("COINS_BUY") or "0")
end
function onLoadLuaFileFail() end
function gameResumed() end
function gamePaused() end
-- One a frame, so that a game's save is written in several versions while they come.
function update()
	if toBuy and toBuy > 0 then
		toBuy = toBuy - 1
		iapBuyItem(product, "onStoreEvent")
	end
end
function draw() end
LUA
	awk '/^## / { p = ($0 == "## Purchases counted once") } /^```lua$/ { l = p; next } /^```/ { l = 0; next } l' "$2" >> "$game/src/gamelogic.lua"
	grep -q "^function onStore(" "$game/src/gamelogic.lua"
	"$ENGINE_BUILD/tools/datapack/datapack" pack "$game/src/gamelogic.lua" "$game/data_iphone/scripts_common/gamelogic.lua"
}
