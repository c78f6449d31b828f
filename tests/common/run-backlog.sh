#!/bin/sh
# The demo with a backlog left by earlier runs: 30,000 unfinished purchases and 30,000 notifications
# due while it was closed. A termination signal in the middle of it ends the run at once; the next
# start hears the rest, and every one is heard exactly once over the two runs.
set -e
. "$(dirname "$0")/wait-for-line.sh"
. "$(dirname "$0")/background.sh"
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
count=30000
id=$(cat "$(dirname "$engine")/demo/data_iphone/game-id")
mkdir -p "$work/state/$id"
python3 - "$work/state/$id" $count <<'PY'
import json, sys
folder, count = sys.argv[1], int(sys.argv[2])
small = "com.tarvel.Zephyra.novaburstsmall"
ledger = {"nextTransaction": count + 1, "transactions": [
    {"id": "T%d" % i, "product": small, "quantity": 1, "date": "2025-01-01T00:00:00Z", "consumable": True,
     "state": "pending", "receipt": json.dumps({"product": small, "transaction": "T%d" % i})} for i in range(1, count + 1)]}
notes = {"notifications": [{"eventName": "n%d" % i, "fireTime": 1000 + i, "text": "", "sound": False} for i in range(1, count + 1)]}
json.dump(ledger, open(folder + "/store-ledger.json", "w"))
json.dump(notes, open(folder + "/notifications.json", "w"))
PY
# Both runs on a small surface: the log and the saves are what is checked.
start_background pid "$engine" --user "$work/user" --frames 1000000 --size 240x160 > "$work/first.log"
# A hang guard: the first purchase comes a second or two after the start on a quiet machine.
wait_for_line "paymentFinished(com.tarvel.Zephyra.novaburstsmall" "$work/first.log" 180
kill -TERM $pid
# The run ends at the signal, not once the backlog is through: it heard only part of it. The
# time bound is a hang guard.
engine_ended() {
	! kill -0 $pid 2>/dev/null
}
if ! within 120 "the engine did not end after SIGTERM" engine_ended; then
	kill -KILL $pid
	exit 1
fi
wait $pid
first_notes=$(grep -c "demo: notification n" "$work/first.log" || true)
first_purchases=$(grep -c "paymentFinished(com.tarvel.Zephyra.novaburstsmall" "$work/first.log" || true)
echo "first run: $first_notes notifications and $first_purchases purchases heard before the signal"
if [ "$first_notes" -ge $count ] && [ "$first_purchases" -ge $count ]; then
	echo "the engine went on to the end of the backlog after SIGTERM" >&2
	exit 1
fi
"$engine" --user "$work/user" --frames 600 --size 240x160 > "$work/second.log"
cat "$work/first.log" "$work/second.log" | grep "demo: notification n" | sort > "$work/heard.txt"
test "$(wc -l < "$work/heard.txt")" -eq $count
test -z "$(uniq -d "$work/heard.txt")"
test "$(cat "$work/first.log" "$work/second.log" | grep -c 'paymentFinished(com.tarvel.Zephyra.novaburstsmall,1,0)')" -eq $count
if grep -q novaburstsmall "$work/state/$id/store-ledger.json"; then exit 1; fi
exit 0
