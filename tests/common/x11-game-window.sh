#!/bin/sh
# The game's own window through real X11: titled and classed with the game's name and showing its icon. Under a
# window manager its size and maximised state come back at the next start (full screen does not),
# and F11 and Alt+Enter toggle full screen and back.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"

x11_start
log="$work/run.log"
x11_engine "$log" --user "$work/user"
wait_for_line "demo: shot ready at" "$log" 60
name=$(xdotool getwindowname "$window")
if [ "$name" != "Physics Demo" ]; then
	echo "the window is titled \"$name\"" >&2
	exit 1
fi
xprop -id "$window" _NET_WM_ICON | grep -q "Icon (64 x 64)"
# The window's class is the game's, not the program's.
class=$(xprop -id "$window" WM_CLASS)
if [ "$class" != 'WM_CLASS(STRING) = "Physics Demo", "Physics Demo"' ]; then
	echo "the window's class is $class" >&2
	exit 1
fi
x11_stop_engine
test "$engine_status" -eq 0

if ! x11_wm; then
	echo "no window manager installed: only the title and the icon"
	exit 0
fi
state_has() {
	xprop -id "$window" _NET_WM_STATE | grep -q "$1"
}
state_lacks() {
	! state_has "$1"
}
# start N: the engine again, its log in $work/run-N.log, once the game plays.
start() {
	log="$work/run-$1.log"
	x11_engine "$log" --user "$work/user"
	wait_for_line "demo: shot ready at" "$log" 60
}
screen=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')

start 1
x11_resize 700 450
within 60 "the window manager kept the window from 700x450: $(x11_geometry)" x11_sized 700 450
x11_stop_engine
start 2
within 60 "the window did not come back at 700x450: $(x11_geometry)" x11_sized 700 450
# Maximised (evilwm: Control+Alt+X on the window under the pointer).
xdotool mousemove --window "$window" 40 40
xdotool key ctrl+alt+x
within 60 "the window was not maximised to $screen: $(x11_geometry)" x11_sized $screen
x11_close_window
x11_wait_engine
test "$engine_status" -eq 0
start 3
within 60 "the window did not come back maximised: $(x11_geometry)" x11_sized $screen
within 60 "the window manager was not told the window is maximised" state_has _NET_WM_STATE_MAXIMIZED

# Full screen and back, by either key; the game hears neither.
xdotool windowfocus --sync "$window"
for keys in F11 alt+Return; do
	xdotool key --window "$window" "$keys"
	within 60 "$keys did not make the window full screen" state_has _NET_WM_STATE_FULLSCREEN
	xdotool key --window "$window" "$keys"
	within 60 "$keys did not end full screen" state_lacks _NET_WM_STATE_FULLSCREEN
done
# Full screen is no start state: the next start has the window as it was before it (evilwm ends a
# maximised window's full screen in its size before the maximise).
before=$(x11_geometry)
xdotool key --window "$window" F11
within 60 "F11 did not make the window full screen" state_has _NET_WM_STATE_FULLSCREEN
x11_stop_engine
test "$engine_status" -eq 0
start 4
within 60 "the window did not come back at $before after full screen: $(x11_geometry)" x11_sized $(echo "$before" | tr x ' ')
state_lacks _NET_WM_STATE_FULLSCREEN
x11_stop_engine
test "$engine_status" -eq 0
