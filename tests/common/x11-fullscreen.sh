#!/bin/sh
# F11 and Alt+Enter without a window manager: the window itself covers the screen and comes back to
# its size, any number of times, and the game lays itself out for the size the window has: the
# capture is that size, the waiting shot is drawn where the game says it is, and a press there
# picks it up.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"

x11_start 1280x800x24
log="$work/run.log"
DEMO_TRACE_AIM=1 x11_engine "$log" --user "$work/user" --size 1280x720
ready=1
wait_for_lines "demo: shot ready at" "$log" "$ready" 60

# laid_out W H: the window and its capture are W x H; the shot is drawn (red) where the game says,
# and a press there and a pull aim it (Escape then puts it back).
red_at() {
	convert "$work/capture.png" -format "%[fx:(p{$1,$2}.r > 0.6 && p{$1,$2}.g < 0.3 && p{$1,$2}.b < 0.3) ? 1 : 0]" info:
}
# shot_drawn W H X Y: a capture of W x H with the shot's red above or below the launcher's band,
# which crosses the shot's middle (the frame may come a moment after the game's line).
shot_drawn() {
	x11_capture "$work/capture.png" &&
		[ "$(identify -format %wx%h "$work/capture.png")" = "$1x$2" ] &&
		{ [ "$(red_at "$3" $(($4 - 5)))" = 1 ] || [ "$(red_at "$3" $(($4 + 5)))" = 1 ]; }
}
laid_out() {
	within 30 "the window is $(x11_geometry), not $1x$2" x11_sized "$1" "$2"
	set -- "$1" "$2" $(last_line "demo: shot ready at" "$log" | sed 's/.*ready at //; s/,/ /')
	within 30 "no $1x$2 capture with the shot drawn at $3,$4 ($work/capture.png)" shot_drawn "$@"
	pulls=$(count "demo: aim pull")
	cancelled=$(count "demo: pull cancelled")
	xdotool mousemove --window "$window" "$3" "$4"
	sleep "$X11_STEP"
	xdotool mousedown 1
	sleep "$X11_STEP"
	xdotool mousemove --window "$window" $(($3 - 40)) $(($4 + 30))
	wait_for_lines "demo: aim pull" "$log" $((pulls + 1)) 30
	xdotool key Escape
	wait_for_lines "demo: pull cancelled" "$log" $((cancelled + 1)) 30
	xdotool mouseup 1
	sleep "$X11_STEP"
}

xdotool windowfocus --sync "$window"
laid_out 1280 720
size="1280 800"
for keys in F11 F11 alt+Return alt+Return F11 alt+Return; do
	xdotool key --window "$window" "$keys"
	ready=$((ready + 1))
	wait_for_lines "demo: shot ready at" "$log" "$ready" 60
	laid_out $size
	if [ "$size" = "1280 800" ]; then size="1280 720"; else size="1280 800"; fi
done
x11_stop_engine
test "$engine_status" -eq 0
