#!/bin/sh
# The start and a pause through real X11 input (xdotool under Xvfb), without a window manager and
# under one: a tap as soon as the window shows skips what is left of the intro and the title and
# the level comes ("demo: title skipped", then "demo: shot ready"); one focus loss is told once
# ("demo: paused"), and a click on the window resumes the game.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"
x11_start

count() {
	grep -ac "$1" "$log" || true
}

# start_and_pause NAME: a run with its log in $work/NAME.log.
start_and_pause() {
	log="$work/$1.log"
	x11_engine "$log" --user "$work/$1" --size 960x640
	x11_tap 480 400
	wait_for_line "demo: title skipped" "$log" 60
	wait_for_line "demo: shot ready at" "$log" 60
	# The tap went to the title, not to the game.
	test "$(count "demo: launch")" -eq 0
	test "$(count "demo: help opened")" -eq 0

	paused=$(count "demo: paused")
	resumed=$(count "demo: resumed")
	xdotool mousemove 0 0
	xdotool windowfocus "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')"
	wait_for_lines "demo: paused" "$log" $((paused + 1)) 20
	# A click in the sky, away from the shot and the help button.
	x11_tap 480 100
	wait_for_lines "demo: resumed" "$log" $((resumed + 1)) 20
	test "$(count "demo: paused")" -eq $((paused + 1))
	x11_engine_running
	x11_stop_engine
	test "$engine_status" -eq 0
}

start_and_pause bare
if x11_wm; then
	start_and_pause managed
else
	echo "no window manager installed: only the run without one"
fi
