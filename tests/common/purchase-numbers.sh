#!/bin/sh
# The guide's store callback ("Purchases counted once" in docs/first-game.md) skips a purchase
# whose transaction number is at or below the highest its save applied. After 20 coins the
# store's state goes in the ways a player's machine loses it, and 30 more coins are bought: none
# may look applied already. The ways: the state folder emptied (a cleaner), only the saves carried
# to a new account, the ledger cut in half or turned to garbage, the state folder put back from a
# backup made after the first 10 coins, and the state folder emptied while the wall clock is a
# year behind (a clock set back, through the shim).
# Usage: purchase-numbers.sh ENGINE SOURCE_DIR WORK CLOCK_SHIM
set -e
engine="$1"
repo="$2"
work="$3"
shim="$4"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/coin-game.sh"
export ENGINE_BUILD="$(dirname "$engine")"
# The clock's shim beside a sanitizer's runtime: its order check would refuse the preload.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
make_coin_game "$work/game" "$repo/docs/first-game.md"

# play HOME BUY [VAR=value...]: one start of the game on HOME's folders that buys BUY coins; says
# the coins it found at start.
play() {
	home=$1
	buy=$2
	shift 2
	env XDG_STATE_HOME="$home/state" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
		COINS_BUY=$buy "$@" "$engine" --data "$work/game" --user "$home/user" --frames $((buy * 2 + 60)) --size 240x160 > "$home/run.log" 2>&1 ||
		{ cat "$home/run.log" >&2; echo "$home: the game failed" >&2; return 1; }
	sed -n 's/^coins: start //p' "$home/run.log"
}

base="$work/base"
mkdir -p "$base"
play "$base" 10 > /dev/null
cp -a "$base/state" "$work/backup-state"
play "$base" 10 > /dev/null
test "$(play "$base" 0)" -eq 2000

ledger=state/test.coins/store-ledger.json
failed=0
for way in emptied new-account cut garbage older-backup clock-behind; do
	home="$work/$way"
	cp -a "$base" "$home"
	clock=""
	case $way in
	emptied) rm -rf "$home/state/test.coins" ;;
	new-account) rm -rf "$home/state" "$home/config" "$home/data" "$home/cache" ;;
	cut) head -c $(($(wc -c < "$home/$ledger") / 2)) "$home/$ledger" > "$home/cut" && mv "$home/cut" "$home/$ledger" ;;
	garbage) head -c 300 /dev/urandom > "$home/$ledger" ;;
	older-backup) rm -rf "$home/state" && cp -a "$work/backup-state" "$home/state" ;;
	clock-behind)
		rm -rf "$home/state/test.coins"
		clock="LD_PRELOAD=$shim WRONG_CLOCK_SECONDS=-31536000"
		;;
	esac
	play "$home" 30 $clock > /dev/null
	coins=$(play "$home" 0)
	skipped=$(((5000 - coins) / 100))
	echo "$way: 30 bought after 20, $skipped skipped"
	if [ "$coins" -ne 5000 ]; then
		failed=1
	fi
done
exit $failed
