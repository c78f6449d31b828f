#!/bin/sh
# The demo's help page (a window of the web engine's over the game's) through real X11, first with
# no window manager, then under one (evilwm): it stays on the game's window where the demo placed it
# ("demo: help page at X,Y WxH", window pixels) when the window is moved (to 300,140 and 40,60),
# maximised or made full screen and back; it stays above the window when the window is raised over
# it, so its Close link is pressed and the game plays on; and a press on its text gives the game the
# keyboard focus back from another window. Each place is printed as the X server has it.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"
# The screen the window manager's moves were first seen on.
x11_start 1280x800x24
screen="1280 800"

# at WINDOW: "X Y W H", the window's place on the screen and its size.
at() {
	xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
		/^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}'
}

# The page: a window of the engine's on the screen other than the game's.
page_found() {
	page=$(xdotool search --onlyvisible --pid "$engine_pid" 2>/dev/null | grep -vx "$window" | head -n 1)
	[ -n "$page" ]
}

# given N: where the demo put its Nth page, "X Y W H" in the game window's pixels.
given() {
	x11_help_page "$1"
	grep -a "demo: help page at" "$log" | sed -n "$1p" | sed 's/.* at //; s/[,x]/ /g'
}

# placed N: the page stands where the demo put its Nth page over the game window as it is now.
placed() {
	page_found || return 1
	set -- $(given "$1") $(at "$window") $(at "$page")
	[ "$#" -eq 12 ] && [ "$9" -eq $(($5 + $1)) ] && [ "${10}" -eq $(($6 + $2)) ] && [ "${11}" -eq "$3" ] && [ "${12}" -eq "$4" ]
}

# where: the game window's and the page's places, as a line of the test's output.
where() {
	set -- $(at "$window")
	if page_found; then
		set -- "$@" $(at "$page")
		echo "window at $1,$2 ${3}x$4, page at $5,$6 ${7}x$8 (at $(($5 - $1)),$(($6 - $2)) in the window)"
	else
		echo "window at $1,$2 ${3}x$4, no page on the screen"
	fi
}

# check N WHAT: the Nth page follows the window after WHAT.
check() {
	if ! within 30 "the page in its place" placed "$1"; then
		echo "after $2 the page is not where the demo put it ($(given "$1" | sed 's/ /,/; s/ / /; s/ /x/')): $(where)" >&2
		return 1
	fi
	echo "after $2: $(where)"
}

# centred N: the Nth page lies in the middle of the window.
centred() {
	set -- $(given "$1") $(at "$window")
	[ $((2 * $1 + $3 - $7)) -ge -2 ] && [ $((2 * $1 + $3 - $7)) -le 2 ] || {
		echo "the page is not centred: $(where)" >&2
		return 1
	}
}

page_gone() {
	! page_found
}

# page_on_top X Y: the page, not the game, is under the pointer at the window's X,Y (xdotool names
# no window there: it looks for one a window manager would manage).
page_on_top() {
	xdotool mousemove --window "$window" "$1" "$2"
	page_found && [ "$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')" != "$window" ]
}

# open: the help page opened by the menu key, on the screen.
open() {
	opened=$(count "demo: help opened")
	x11_key Menu
	wait_for_lines "demo: help opened" "$log" $((opened + 1)) 30
	within 60 "the help page did not come on the screen" page_found
}

# Where the window is raised over the page, the page comes back above it: its Close link is
# pressed, and the shot launches.
raised_over() {
	set -- $(given "$1")
	if ! within 30 "the page over the game's window" page_on_top $(($1 + $3 / 2)) $(($2 + $4 / 2)); then
		echo "the page stays under the game's window: $(where)" >&2
		return 1
	fi
	closed=$(count "demo: help closed")
	x11_tap $(($1 + $3 - 60)) $(($2 + 28))
	wait_for_lines "demo: help closed" "$log" $((closed + 1)) 30
	set -- $(last_line "demo: shot ready at" "$log" | sed 's/.* at //; s/,/ /')
	launches=$(count "demo: launch")
	x11_drag "$1" "$2" $(($1 - 95)) $(($2 + 74))
	wait_for_lines "demo: launch" "$log" $((launches + 1)) 30
}

# With another window focused, a press on the page's text (left of the middle, below the title)
# gives the game the focus: the back key then reaches the game, which closes the page.
focus_back() {
	start_background other_pid xmessage -geometry +1100+700 other
	within 30 "no other window" sh -c 'xdotool search --onlyvisible --name "^xmessage$" >/dev/null'
	other=$(xdotool search --onlyvisible --name "^xmessage$" | head -n 1)
	xdotool windowfocus --sync "$other"
	within 30 "the other window did not take the focus" sh -c "[ \"\$(xdotool getwindowfocus)\" = $other ]"
	set -- $(given "$1")
	x11_tap $(($1 + 40)) $(($2 + $4 / 2))
	if ! within 30 "the focus back" sh -c "[ \"\$(xdotool getwindowfocus)\" = $window ]"; then
		echo "a press on the page left the focus on $(xdotool getwindowfocus), not on the game's window $window" >&2
		return 1
	fi
	closed=$(count "demo: help closed")
	xdotool key Escape
	wait_for_lines "demo: help closed" "$log" $((closed + 1)) 30
	kill "$other_pid"
	wait "$other_pid" 2>/dev/null || true
}

# play RUN: the demo at 960x640, its page made and opened.
play() {
	log="$work/$1.log"
	x11_engine "$log" --user "$work/user-$1" --size 960x640
	wait_for_line "demo: shot ready at" "$log" 60
	given 1 >/dev/null
	grep -aq "demo: help page at" "$log" || {
		cat "$log"
		exit 1
	}
	open
	check 1 "opening"
}

# Without a window manager the game's window moves where it is told, and full screen is the game's own.
echo "--- no window manager"
play bare
for place in "300 140" "40 60"; do
	xdotool windowmove --sync "$window" $place
	check 1 "a move to $(echo $place | tr ' ' ,)"
done
x11_key F11
within 60 "F11 did not make the window cover the screen: $(x11_geometry)" x11_sized $screen
check 2 "full screen"
centred 2
x11_key F11
within 60 "F11 did not end full screen: $(x11_geometry)" x11_sized 960 640
check 3 "the end of full screen"
# Taken off the screen, the page goes with the window, and comes back with it.
xdotool windowunmap --sync "$window"
within 30 "the page stayed on the screen without the game's window" page_gone
xdotool windowmap --sync "$window"
check 3 "the window's return"
xdotool windowraise "$window"
raised_over 3
open
focus_back 3
x11_stop_engine
test "$engine_status" -eq 0

echo "--- under a window manager"
x11_wm || {
	echo "no window manager installed"
	exit 0
}
play managed
for place in "300 140" "40 60"; do
	xdotool windowmove --sync "$window" $place
	check 1 "a move to $(echo $place | tr ' ' ,)"
done
# Dragged by the window manager (evilwm: Alt and the first button, off the page).
set -- $(at "$window")
xdotool mousemove --window "$window" 20 20 keydown alt mousedown 1
for step in 1 2 3 4 5; do
	xdotool mousemove_relative 20 10
	sleep "$X11_STEP"
done
xdotool mouseup 1 keyup alt
within 30 "the window manager did not move the window: $(where)" sh -c "[ \"\$(xwininfo -id $window | sed -n 's/.*Absolute upper-left X: *//p')\" -ne $1 ]"
check 1 "a drag of the window"
# Maximised and back (evilwm: Control+Alt+X on the window under the pointer, off the page).
xdotool mousemove --window "$window" 20 20
xdotool key ctrl+alt+x
within 60 "the window was not maximised: $(x11_geometry)" x11_sized $screen
check 2 "a maximise"
centred 2
# Closed and opened again in the maximised window.
x11_key Escape
wait_for_line "demo: help closed" "$log" 30
open
check 2 "opening in the maximised window"
xdotool mousemove --window "$window" 20 20
xdotool key ctrl+alt+x
within 60 "the window was not restored: $(x11_geometry)" x11_sized 960 640
check 3 "the restore"
# Brought forward as a taskbar does.
xdotool windowactivate --sync "$window"
raised_over 3
open
focus_back 3
x11_stop_engine
test "$engine_status" -eq 0
