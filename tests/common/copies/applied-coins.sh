# Sourced by the copies' tests after coin-game.sh: applied_coins GAME makes the coin game of GAME
# say each purchase its store callback (the guide's) hears, as "coins: heard T<n>", and each it
# applied, as "coins: applied T<n>", so that a test can tell which copy had which purchase.
applied_coins() {
	cat >> "$1/src/gamelogic.lua" <<'LUA'
local applyOnce = onStore
function onStore(id, status, err, transaction)
	if status == 1 and transaction then
		print("coins: heard " .. transaction .. "\n")
	end
	local before = settings.lastPurchase
	applyOnce(id, status, err, transaction)
	if settings.lastPurchase ~= before then
		print("coins: applied " .. transaction .. "\n")
	end
end
LUA
	"$ENGINE_BUILD/tools/datapack/datapack" pack "$1/src/gamelogic.lua" "$1/data_iphone/scripts_common/gamelogic.lua"
}
