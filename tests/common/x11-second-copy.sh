#!/bin/sh
# A second copy of the game started in a window while the first runs (as from a desktop menu): a
# window of its own says that the game is already running, and once it is answered that copy ends
# (exit 1) without having started; the first plays on.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"
x11_start
start_background first "$engine" --user "$work/user" --frames 100000000 > "$work/first.log" 2>&1
wait_for_line "demo: start 1" "$work/first.log" 60
start_background second stdbuf -oL -eL "$engine" --window --user "$work/user" > "$work/second.log" 2>&1
# SDL names its message box in UTF-8 only, which xdotool's name search does not read: xwininfo does.
message_found() {
	message=$(xwininfo -root -tree 2>/dev/null | grep '"Physics Demo is already running"' | awk '{print $1}' | head -n 1)
	[ -n "$message" ]
}
within 60 "no window saying the game is already running (see $work/second.log)" message_found
# The copy waits on the player, not on the first copy.
kill -0 "$second"
xdotool windowfocus --sync "$message" key Return
status=0
wait "$second" || status=$?
cat "$work/second.log"
test "$status" -eq 1
grep -q "Another copy of the game (pid $first) holds .*/.lock; waiting for it to end" "$work/second.log"
grep -q "Another copy of the game still holds .*/.lock: this copy ends" "$work/second.log"
if grep -q "demo: start" "$work/second.log"; then exit 1; fi
# The first copy is still there, and ends as usual.
kill -0 "$first"
kill -TERM "$first"
wait "$first"
