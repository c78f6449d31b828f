#!/bin/sh
# The start and a pause through real X11 input (xdotool under Xvfb), without a window manager and
# under one: a tap half a second after the window shows skips what is left of the intro video and
# the title, and the level comes ("demo: title skipped", then "demo: shot ready"; the time from the
# tap is printed); the intro video is no pause, one focus loss is told once ("demo: paused"), and a
# click on the window resumes the game. Then, with an intro of two minutes, a tap while it plays
# ends it, and the level comes long before the clip would have ended.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"
x11_start

now() {
	date +%s.%N
}

# tap_at X Y: a tap; $tapped holds when the button went down.
tap_at() {
	xdotool mousemove --window "$window" "$1" "$2"
	sleep "$X11_STEP"
	tapped=$(now)
	xdotool mousedown 1
	sleep "$X11_STEP"
	xdotool mouseup 1
}

# since SECONDS: the seconds from SECONDS (as now gives it) to now.
since() {
	awk -v from="$1" -v to="$(now)" 'BEGIN { printf "%.2f", to - from }'
}

# level_after_tap NAME: waits for the level the tap brought (a hang guard of 60 s; the quiet figure
# is under 2 s) and prints how long it took from the tap.
level_after_tap() {
	wait_for_line "demo: shot ready at" "$log" 60
	echo "$1: tap to \"demo: shot ready\": $(since "$tapped") s"
	grep -aq "demo: title skipped" "$log"
	# The tap went to the title, not to the game.
	test "$(count "demo: launch")" -eq 0
	test "$(count "demo: help opened")" -eq 0
}

# start_and_pause NAME: a run with its log in $work/NAME.log.
start_and_pause() {
	log="$work/$1.log"
	x11_engine "$log" --user "$work/$1" --size 960x640
	sleep 0.5
	tap_at 480 400
	level_after_tap "$1"
	# The intro rested the game without pausing it.
	test "$(count "demo: paused")" -eq 0

	resumed=$(count "demo: resumed")
	xdotool mousemove 0 0
	xdotool windowfocus "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')"
	wait_for_lines "demo: paused" "$log" 1 20
	# A click in the sky, away from the shot and the help button.
	x11_tap 480 100
	wait_for_lines "demo: resumed" "$log" $((resumed + 1)) 20
	test "$(count "demo: paused")" -eq 1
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

# A demo whose intro lasts two minutes, its other files linked from the built demo.
cp -rs "$(dirname "$engine")/demo" "$work/demo"
rm "$work/demo/data_iphone/intro.ogv"
"$MAKE_VIDEO_CLIP" "$work/demo/data_iphone/intro.ogv" 3000 160x120
x11_shows_clip() {
	x11_capture "$work/capture.png" && x11_video_bars "$work/capture.png"
}
log="$work/long-intro.log"
x11_engine "$log" --user "$work/long-intro" --data "$work/demo" --size 960x640
wait_for_line "demo: video started" "$log" 60
# Tapped once the clip shows.
within 60 "no capture showed the clip (the last: $work/capture.png)" x11_shows_clip
tap_at 480 400
level_after_tap long-intro
grep -a "demo: video ended" -A 1000 "$log" | grep -aq "demo: title skipped"
test "$(count "demo: paused")" -eq 0
x11_stop_engine
test "$engine_status" -eq 0
