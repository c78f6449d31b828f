#!/bin/sh
# The demo's panels and controls through real X11 input (xdotool under Xvfb). At 800x480 without a
# window manager: the help page's text fits its frame; a pull held still on the windmill keeps the
# ring within a pixel for over a second of game time; Escape during a pull lets go of it and the
# game goes on; Escape then a tap elsewhere goes back to the game; Escape twice quits (exit 0). At
# the smallest window, 480x320, under a window manager where one is installed: the help page's
# text fits; a lost level's panel reads the same with the game paused over it; Escape and the
# panel's Quit button end the game.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"
export DEMO_TRACE_AIM=1 DEMO_PHYSICS=1
x11_start

# help_fits: opened, the page's text, its type fitted to the window, is no taller than its frame.
help_fits() {
	opened=$(count "demo: help opened")
	measured=$(count "demo: help content")
	x11_key Menu
	wait_for_lines "demo: help opened" "$log" $((opened + 1)) 30
	wait_for_lines "demo: help content" "$log" $((measured + 1)) 60
	set -- $(last_line "demo: help content" "$log" | sed 's/.*content //; s/ of / /; s/ (.*//')
	[ "$1" -le "$2" ] || {
		echo "the help page's text is $1 pixels high in a frame of $2" >&2
		return 1
	}
	closed=$(count "demo: help closed")
	x11_key Menu
	wait_for_lines "demo: help closed" "$log" $((closed + 1)) 30
}

# ready_shot N: the Nth "shot ready" place, as "X Y".
ready_shot() {
	wait_for_lines "demo: shot ready at" "$log" "$1" 60
	grep -a "demo: shot ready at" "$log" | sed -n "$1p" | sed 's/.* at //; s/,/ /'
}

# since LINE TEXT: the log holds TEXT after line LINE.
since() {
	tail -n +"$(($1 + 1))" "$log" | grep -aq "$2"
}

# A pull held still on the windmill while it swings (its motor turns it for the level's first
# twelve seconds): the ring stays within a pixel (as the unzoomed window shows it) over three
# more reports of the physics clock, which come every half second of game time.
log="$work/run.log"
x11_engine "$log" --user "$work/user" --size 800x480
set -- $(ready_shot 1)
sx=$1
sy=$2
xdotool mousemove --window "$window" "$sx" "$sy"
sleep "$X11_STEP"
xdotool mousedown 1
sleep "$X11_STEP"
pressed=$(($(wc -l < "$log") + 1))
set -- $(i=1; while [ "$i" -le 100 ]; do echo $((-100 * i / 100)) $((115 * i / 100)); i=$((i + 1)); done |
	python3 "$(dirname "$0")/aim-steps.py" "$log" "$pressed" "$window" "$sx" "$sy" 0 0 "demo: aim meets blade")
within 60 "the ring never met the windmill" since "$pressed" "demo: aim meets blade"
held=$(wc -l < "$log")
reports=$(count "physics: t=")
wait_for_lines "physics: t=" "$log" $((reports + 3)) 60
{
	head -n "$held" "$log" | grep -a "demo: aim pull" | tail -n 1
	tail -n +$((held + 1)) "$log" | grep -a "demo: aim pull" || true
} | awk '{ split($NF, p, ","); if (NR == 1) { x = p[1]; y = p[2] }
	else if (p[1] - x > 1 || x - p[1] > 1 || p[2] - y > 1 || y - p[2] > 1) { print "the held ring moved: " $0; bad = 1 } }
	END { exit bad }' >&2

# Escape during the pull lets go of it: nothing is launched, and after a look at the help page the
# next drag launches.
launches=$(count "demo: launch")
x11_key Escape
wait_for_line "demo: pull cancelled" "$log" 30
xdotool mouseup 1
sleep "$X11_STEP"
test "$(count "demo: quit asked")" -eq 0
# The help page's text fits the 800x480 window's page, which speaks of the level played.
help_fits
wait_for_line "demo: help shows level1" "$log" 30
x11_drag "$sx" "$sy" $((sx - 95)) $((sy + 74))
wait_for_lines "demo: launch" "$log" $((launches + 1)) 30
test "$(count "demo: launch")" -eq $((launches + 1))

# Escape asks; a tap elsewhere goes back to the game, and takes no shot.
set -- $(ready_shot 2)
x11_key Escape
wait_for_line "demo: quit asked" "$log" 30
tapped=$(wc -l < "$log")
x11_tap "$1" "$2"
wait_for_line "demo: quit cancelled" "$log" 30
x11_key Menu
wait_for_lines "demo: help opened" "$log" 2 30
if since "$tapped" "demo: aim pull"; then
	echo "the tap that answered the quit panel took the shot" >&2
	exit 1
fi
x11_key Menu
wait_for_lines "demo: help closed" "$log" 2 30
x11_engine_running

# Escape twice quits.
x11_key Escape
wait_for_lines "demo: quit asked" "$log" 2 30
x11_key Escape
x11_wait_engine 60
test "$engine_status" -eq 0
grep -aq "demo: quit chosen" "$log"

# The smallest window, under a window manager where one is installed.
x11_wm || echo "no window manager installed: the smallest window without one"
log="$work/small.log"
x11_engine "$log" --user "$work/user-small" --size 480x320
x11_help_page 1
help_fits
wait_for_line "demo: help shows level1" "$log" 30

# Three shots backwards into the wall behind the launcher lose the level.
for n in 1 2 3; do
	set -- $(ready_shot "$n")
	launches=$(count "demo: launch")
	x11_drag "$1" "$2" $(($1 + 40)) "$2"
	wait_for_lines "demo: launch" "$log" $((launches + 1)) 30
done
wait_for_line "demo: level lost" "$log" 60

# The panel's inside (its frame's corners let the game through) is the same with the game paused
# and its sign drawn; the second capture is taken once the sign shows.
panel_inside() {
	convert "$1" -crop 396x126+42+97 +repage "$2"
}
# The sign shows above the panel or on it: the window's rows down to the panel's bottom change.
sign_shows() {
	x11_capture "$work/paused.png"
	convert "$work/lost.png" -crop 480x235+0+0 +repage "$work/lost-top.png"
	convert "$work/paused.png" -crop 480x235+0+0 +repage "$work/paused-top.png"
	[ "$(compare -metric AE "$work/lost-top.png" "$work/paused-top.png" null: 2>&1 || true)" != "0" ]
}
x11_capture "$work/lost.png"
xdotool mousemove 0 0
xdotool windowfocus "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')"
wait_for_line "demo: paused" "$log" 30
within 30 "no pause sign in the captures" sign_shows
panel_inside "$work/lost.png" "$work/lost-panel.png"
panel_inside "$work/paused.png" "$work/paused-panel.png"
differing=$(compare -metric AE "$work/lost-panel.png" "$work/paused-panel.png" null: 2>&1 || true)
[ "$differing" = "0" ] || {
	echo "the pause sign changed $differing pixels of the lost level's panel" >&2
	exit 1
}

# Escape, then the panel's Quit button, ends the game.
xdotool windowfocus --sync "$window"
wait_for_line "demo: resumed" "$log" 30
x11_key Escape
wait_for_line "demo: quit asked" "$log" 30
set -- $(last_line "demo: quit asked" "$log" | sed 's/.*Quit at //; s/, Play.*//; s/,/ /')
x11_tap "$1" "$2"
x11_wait_engine 60
test "$engine_status" -eq 0
grep -aq "demo: quit chosen" "$log"
