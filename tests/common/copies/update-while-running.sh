#!/bin/sh
# A game updated in place while a copy of it runs. The first copy's data declares no identifier, so
# its state, settings and saves are kept under the game folder's name; it buys a coin a frame. The
# update adds data_iphone/game-id and a second copy starts: it waits for the first before it takes
# those files for the identifier, so every coin the first applied is in the save the second and
# the next start read.
# Usage: update-while-running.sh ENGINE SOURCE_DIR WORK
set -e
engine="$1"
repo="$2"
work="$3"
common="$(dirname "$0")/.."
. "$common/work-folder.sh"
. "$common/wait-for-line.sh"
. "$common/background.sh"
. "$common/coin-game.sh"
. "$(dirname "$0")/applied-coins.sh"
export ENGINE_BUILD="$(dirname "$engine")"
game="$work/coins"
make_coin_game "$game" "$repo/docs/first-game.md"
applied_coins "$game"
rm "$game/data_iphone/game-id"
run() {
	"$engine" --data "$game" --size 240x160 "$@"
}

start_background first_pid env COINS_BUY=1000000 "$engine" --data "$game" --frames 1000000 --size 240x160 > "$work/first.log" 2>&1
wait_for_lines "coins: applied" "$work/first.log" 20 120
echo "test.coins" > "$game/data_iphone/game-id"
start_background second_pid env COINS_BUY=0 "$engine" --data "$game" --frames 20 --size 240x160 > "$work/second.log" 2>&1
second_waits_or_ended() {
	grep -aq "Another copy of the game" "$work/second.log" || ! background_group_running "$second_pid"
}
within 120 "the updated copy waiting for the first, or ended" second_waits_or_ended
# The first goes on buying meanwhile.
applied=$(grep -ac "coins: applied" "$work/first.log")
wait_for_lines "coins: applied" "$work/first.log" $((applied + 20)) 120
kill -TERM "$first_pid"
{ wait "$first_pid"; } 2>/dev/null || true
{ wait "$second_pid"; } 2>/dev/null || true
COINS_BUY=0 run --frames 5 > "$work/next.log" 2>&1
applied=$(grep -ac "coins: applied" "$work/first.log")
# A purchase the first made and had not heard yet is the updated copy's to apply.
later=$(grep -ac "coins: applied" "$work/second.log" || true)
second=$(sed -n 's/^coins: start //p' "$work/second.log")
next=$(sed -n 's/^coins: start //p' "$work/next.log")
echo "the first copy applied $applied purchases ($((applied * 100)) coins), the updated copy $later more; it read ${second:-no} coins at its start, the next start $next"
grep -aq "Another copy of the game" "$work/second.log" || { echo "the updated copy did not wait for the first" >&2; exit 1; }
test "$next" -eq $(((applied + later) * 100)) || { echo "coins the copies applied are not in the save" >&2; exit 1; }
test "$second" -eq $((applied * 100))
