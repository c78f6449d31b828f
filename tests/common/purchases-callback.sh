#!/bin/sh
# Five coins an earlier run left unfinished, then a start that buys nothing and names only a
# callback for the product list, which reads the list and keeps nothing: the coins stay in the
# store, unfinished. The start after it buys one coin: the five and the new one reach the guide's
# callback ("Purchases counted once" in docs/first-game.md), and every coin is in the save once.
# Usage: purchases-callback.sh ENGINE SOURCE_DIR WORK
set -e
engine="$1"
repo="$2"
work="$3"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/coin-game.sh"
export ENGINE_BUILD="$(dirname "$engine")"
user="$work/user"
ledger="$work/state/test.coins/store-ledger.json"
make_coin_game "$work/game" "$repo/docs/first-game.md"
mkdir -p "$work/state/test.coins"
python3 - "$ledger" <<'PY'
import json, sys
coins = "com.tarvel.Zephyra.novaburstsmall"
json.dump({"nextTransaction": 6, "transactions": [
    {"id": "T%d" % i, "product": coins, "quantity": 1, "date": "2025-01-01T00:00:00Z", "consumable": True,
     "state": "pending", "receipt": json.dumps({"product": coins, "transaction": "T%d" % i})}
    for i in range(1, 6)]}, open(sys.argv[1], "w"))
PY
# run NAME [VAR=value...]: one start of the game, its log in NAME.log.
run() {
	name=$1
	shift
	env "$@" "$engine" --data "$work/game" --user "$user" --frames 120 --size 240x160 > "$work/$name.log" 2>&1
}
run list-only COINS_START=list COINS_BUY=0
grep -q "coins: item com.tarvel.Zephyra.novaburstsmall" "$work/list-only.log"
unfinished=$(python3 -c 'import json, sys; print(sum(t["state"] != "finished" for t in json.load(open(sys.argv[1]))["transactions"]))' "$ledger")
run buys COINS_START=list COINS_BUY=1
run check COINS_BUY=0
coins=$(sed -n 's/^coins: start //p' "$work/check.log")
echo "5 unfinished coins, a start that only lists ($unfinished left unfinished after it), a start that buys one: $((coins / 100)) of 6 coins in the save"
test "$unfinished" -eq 5
grep -qx "coins: start 600" "$work/check.log"
if grep -q novaburstsmall "$ledger"; then
	echo "purchases left unfinished" >&2
	exit 1
fi
