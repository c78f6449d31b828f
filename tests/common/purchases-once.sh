#!/bin/sh
# 1,000 unfinished purchases come back at once to the guide's store callback ("Purchases counted
# once" in docs/first-game.md), on a slow disk (every sync 300 ms longer, through the shim of
# tests/support), and the game is killed again and again: right after a version of its save was
# renamed into place (its folder's sync: the store has not seen it on disk, so every purchase it
# holds comes again), or while the purchases are being heard. Each run buys 50 more, so each
# has new ones to save. A last run hears the rest; every transaction the store issued (each one
# the ledger held at a start, or the game heard) is in the save once: 100 coins each.
# Usage: purchases-once.sh ENGINE SOURCE_DIR WORK SHIM
set -e
engine="$1"
repo="$2"
work="$3"
shim="$4"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/wait-for-line.sh"
. "$(dirname "$0")/background.sh"
. "$(dirname "$0")/coin-game.sh"
export ENGINE_BUILD="$(dirname "$engine")"
count=1000
rounds=12
user="$work/user"
ledger="$work/state/test.coins/store-ledger.json"
make_coin_game "$work/game" "$repo/docs/first-game.md"
mkdir -p "$work/state/test.coins"
python3 - "$ledger" $count <<'PY'
import json, sys
path, count = sys.argv[1], int(sys.argv[2])
coins = "com.tarvel.Zephyra.novaburstsmall"
json.dump({"nextTransaction": count + 1, "transactions": [
    {"id": "T%d" % i, "product": coins, "quantity": 1, "date": "2025-01-01T00:00:00Z", "consumable": True,
     "state": "pending", "receipt": json.dumps({"product": coins, "transaction": "T%d" % i})}
    for i in range(1, count + 1)]}, open(path, "w"))
PY
# note_issued: adds the transactions the ledger holds (its file and journals) to those noted.
note_issued() {
	python3 - "$ledger" >> "$work/issued" <<'PY'
import re, sys
for path in (sys.argv[1], sys.argv[1] + ".journal.prev", sys.argv[1] + ".journal"):
    try:
        text = open(path).read()
    except OSError:
        continue
    for t in re.findall(r'"id":\s*"(T\d+)"', text):
        print(t)
PY
}
: > "$work/issued"
# The shim beside a sanitizer's runtime: its order check would refuse the preload.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
heard="novaburstsmall,1,0): calling callback"
round=1
while [ $round -le $rounds ]; do
	note_issued
	log="$work/round-$round.log"
	syncs="$work/round-$round.syncs"
	: > "$syncs"
	start_background pid env COINS_BUY=50 LD_PRELOAD="$shim" SLOW_SYNC_MS=300 SLOW_SYNC_LOG="$syncs" \
		"$engine" --data "$work/game" --user "$user" --frames 1000000 --size 240x160 > "$log" 2>&1
	if [ $((round % 3)) -eq 0 ]; then
		# While they are being heard: the save on disk is behind.
		wait_for_lines "$heard" "$log" $((round * 3)) 180
	else
		# The save's folder is being synced after its second version (the first holds the first
		# purchase heard, the second those heard while the first was written) was renamed into
		# place: the file holds purchases the store has not finished.
		file="sync [0-9]* [0-9]* $user/settings.lua.tmp"
		folder="sync [0-9]* [0-9]* $user\$"
		wait_for_lines "$file" "$syncs" 2 180
		at=$(grep -n "$file" "$syncs" | sed -n 2p | cut -d: -f1)
		wait_for_lines "$folder" "$syncs" $(($(head -n "$at" "$syncs" | grep -c "$folder" || true) + 1)) 180
	fi
	kill -KILL $pid
	{ wait $pid; } 2>/dev/null || true
	echo "round $round: $(grep -c "$heard" "$log" || true) purchases heard, $(grep -c "is delivered again" "$log" || true) of them again, then killed"
	round=$((round + 1))
done
note_issued
COINS_BUY=0 "$engine" --data "$work/game" --user "$user" --frames 600 --size 240x160 > "$work/last.log" 2>&1
echo "last run: $(grep -c "$heard" "$work/last.log" || true) purchases heard"
COINS_BUY=0 "$engine" --data "$work/game" --user "$user" --frames 5 --size 240x160 > "$work/check.log" 2>&1
if grep -q novaburstsmall "$ledger"; then
	echo "purchases left unfinished" >&2
	exit 1
fi
sed -n 's/.*novaburstsmall,1,0): calling callback: [A-Za-z]* (\(T[0-9]*\))$/\1/p' "$work"/round-*.log "$work/last.log" | sort -u > "$work/heard"
sort -u "$work/issued" "$work/heard" > "$work/all"
issued=$(wc -l < "$work/all")
lost=$(comm -23 "$work/all" "$work/heard" | wc -l)
echo "$issued purchases, $lost never heard, $(sed -n 's/^coins: start //p' "$work/check.log") coins"
test "$lost" -eq 0
test "$issued" -ge $((count + rounds))
grep -qx "coins: start $((issued * 100))" "$work/check.log"
