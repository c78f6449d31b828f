#!/bin/sh
# The game's window through real X11, without a window manager and with one: it opens on the game's
# picture, never black before it; a burst of menu-key presses 12 ms apart counts every press; a focus
# loss pauses the game once, also when the run then ends. Under the window manager it resizes and
# maximises: its size hints give a minimum and no maximum, and the game fills each new size.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"

# mean_of_capture: the window's mean brightness, 0..100.
mean_of_capture() {
	x11_capture "$work/capture.png"
	convert "$work/capture.png" -format "%[fx:int(100*mean)]" info:
}

# Every capture from the window's appearance until the intro video has started shows a picture.
opens_on_a_picture() {
	captures=0
	until [ "$captures" -ge 3 ] && grep -q "demo: video started" "$log"; do
		if [ "$(mean_of_capture)" -lt 3 ]; then
			echo "capture $captures of the new window is black ($work/capture.png)" >&2
			return 1
		fi
		captures=$((captures + 1))
		if [ "$captures" -ge 300 ]; then
			echo "no \"demo: video started\" in $log" >&2
			return 1
		fi
	done
}

# Three presses of the menu key 12 ms apart leave the help page open: it opened, closed and opened.
# Escape then closes it (with the page closed it would end the game).
menu_burst() {
	opened=$(count "demo: help opened")
	closed=$(count "demo: help closed")
	xdotool mousemove --window "$window" 40 40
	xdotool windowfocus --sync "$window"
	xdotool key --delay 12 Menu Menu Menu
	wait_for_lines "demo: help opened" "$log" $((opened + 2)) 60
	wait_for_lines "demo: help closed" "$log" $((closed + 1)) 60
	xdotool key Escape
	wait_for_lines "demo: help closed" "$log" $((closed + 2)) 60
	test "$(count "demo: help opened")" -eq $((opened + 2))
}

# The focus goes to the root window with the pointer outside; the game pauses, and pauses no more
# when the run ends.
paused_once() {
	paused=$(count "demo: paused")
	xdotool mousemove 0 0
	xdotool windowfocus "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')"
	wait_for_lines "demo: paused" "$log" $((paused + 1)) 30
	x11_stop_engine
	test "$engine_status" -eq 0
	if [ "$(count "demo: paused")" -ne $((paused + 1)) ]; then
		echo "one focus loss paused the game $(($(count "demo: paused") - paused)) times" >&2
		return 1
	fi
}

x11_start
log="$work/run.log"
x11_engine "$log" --user "$work/user"
opens_on_a_picture
wait_for_line "demo: shot ready at" "$log" 60
menu_burst
paused_once

if ! x11_wm; then
	echo "no window manager installed: only the run without one"
	exit 0
fi
log="$work/run-wm.log"
x11_engine "$log" --user "$work/user-wm"
opens_on_a_picture
wait_for_line "demo: shot ready at" "$log" 60

hints=$(xprop -id "$window" WM_NORMAL_HINTS)
echo "$hints" | grep -q "minimum size: 480 by 320"
# Landscape: from square to wide.
echo "$hints" | grep -q "minimum aspect ratio: 1/1"
if echo "$hints" | grep -q "maximum size"; then
	echo "the window has a maximum size: $hints" >&2
	exit 1
fi
# filled W H: the capture is W x H with no black corner, so the game drew all of it.
brightness() {
	convert "$work/capture.png" -format "%[fx:int(255*p{$1,$2}.intensity)]" info:
}
filled() {
	x11_capture "$work/capture.png" &&
		[ "$(identify -format %wx%h "$work/capture.png")" = "$1x$2" ] &&
		[ "$(brightness 3 3)" -gt 5 ] && [ "$(brightness $(($1 - 4)) 3)" -gt 5 ] &&
		[ "$(brightness 3 $(($2 - 4)))" -gt 5 ] && [ "$(brightness $(($1 - 4)) $(($2 - 4)))" -gt 5 ]
}
x11_resize 700 450
within 60 "the window manager kept the window from 700x450: $(x11_geometry)" x11_sized 700 450
within 60 "the game did not fill 700x450 ($work/capture.png)" filled 700 450
x11_resize 480 320
within 60 "the window manager kept the window from 480x320: $(x11_geometry)" x11_sized 480 320
within 60 "the game did not fill 480x320 ($work/capture.png)" filled 480 320
# Maximised (evilwm: Control+Alt+X on the window under the pointer) to the screen, and back.
screen=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
xdotool mousemove --window "$window" 40 40
xdotool key ctrl+alt+x
within 60 "the window was not maximised to $screen: $(x11_geometry)" x11_sized $screen
within 60 "the game did not fill the screen ($work/capture.png)" filled $screen
xdotool mousemove --window "$window" 40 40
xdotool key ctrl+alt+x
within 60 "the window did not come back to 480x320: $(x11_geometry)" x11_sized 480 320

menu_burst
paused_once
