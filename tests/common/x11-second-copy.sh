#!/bin/sh
# A second copy of the game started in a window while the first runs (as from a desktop menu): a
# window of its own says that the game is already running, and once it is answered that copy ends
# (exit 1) without having started; the first, brought forward, has the focus and plays on. The first copy, its window behind that box,
# pauses, and its sign keeps off the panel it shows: the locked level's, then the quit question.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"
x11_start
# The first level of the pack, not bought: its panel is up from the start.
DEMO_LEVEL=level3 x11_engine "$work/first.log" --user "$work/user" --size 800x480
first=$engine_pid
log="$work/first.log"
wait_for_line "demo: level level3 locked" "$log" 60
# The panel on the screen, not the intro's last picture that a slow first frame leaves there: the
# panel's middle, from its Buy button to its Restore button and above them ("... buy at X,Y, restore
# at X,Y"), alike in two captures in a row.
set -- $(last_line "demo: level level3 locked" "$log" | sed 's/.*buy at //; s/, restore at / /; s/,/ /g')
panel_middle="$(($3 - $1))x100+$1+$(($2 - 100))"
panel_drawn() {
	x11_capture "$work/still-a.png"
	x11_capture "$work/still-b.png"
	convert "$work/still-a.png" -crop "$panel_middle" +repage "$work/still-a.png"
	convert "$work/still-b.png" -crop "$panel_middle" +repage "$work/still-b.png"
	[ "$(compare -metric AE "$work/still-a.png" "$work/still-b.png" null: 2>&1 || true)" = "0" ]
}
within 60 "the locked panel never stood still on the screen" panel_drawn

# SDL names its message box in UTF-8 only, which xdotool's name search does not read: xwininfo does.
message_found() {
	message=$(xwininfo -root -tree 2>/dev/null | grep '"Physics Demo is already running"' | awk '{print $1}' | head -n 1)
	[ -n "$message" ]
}

# The sign shows once the window's rows above and below the panel change.
sign_shows() {
	x11_capture "$work/paused.png"
	[ "$(compare -metric AE "$work/shown.png" "$work/paused.png" null: 2>&1 || true)" != "0" ]
}

# second_copy N: a second copy is started and its box takes the focus (as a window manager gives
# it to a new window); the first copy pauses, and its sign, said and seen, keeps off the panel.
# The box is answered and that copy's log is in $work/second-N.log.
second_copy() {
	copy="$work/second-$1.log"
	x11_capture "$work/shown.png"
	paused=$(grep -ac "demo: paused" "$log" || true)
	signs=$(grep -ac "demo: pause sign at" "$log" || true)
	start_background second stdbuf -oL -eL "$engine" --window --user "$work/user" > "$copy" 2>&1
	within 60 "no window saying the game is already running (see $copy)" message_found
	# The copy waits on the player, not on the first copy.
	kill -0 "$second"
	# Off the game's window, so that the captures show all of it.
	xdotool windowmove "$message" 0 800
	xdotool windowfocus --sync "$message"
	wait_for_lines "demo: paused" "$log" $((paused + 1)) 30
	wait_for_lines "demo: pause sign at" "$log" $((signs + 1)) 30
	# "demo: pause sign at X,Y WxH, panel at X,Y WxH"
	set -- $(last_line "demo: pause sign at" "$log" | sed 's/.*sign at //; s/, panel at / /; s/[,x]/ /g')
	[ $# -eq 8 ] || {
		echo "the sign was drawn with no panel beside it: $(last_line "demo: pause sign at" "$log")" >&2
		return 1
	}
	[ $(($2 + $4)) -le "$6" ] || [ "$2" -ge $(($6 + $8)) ] || {
		echo "the sign covers the panel: $(last_line "demo: pause sign at" "$log")" >&2
		return 1
	}
	# The panel's inside (its frame's corners let the game through) reads as it did.
	within 30 "no pause sign in the captures" sign_shows
	for picture in shown paused; do
		convert "$work/$picture.png" -crop $(($7 - 12))x$(($8 - 12))+$(($5 + 6))+$(($6 + 6)) +repage "$work/$picture-panel.png"
	done
	differing=$(compare -metric AE "$work/shown-panel.png" "$work/paused-panel.png" null: 2>&1 || true)
	[ "$differing" = "0" ] || {
		echo "the pause sign changed $differing pixels of the panel" >&2
		return 1
	}
	resumed=$(grep -ac "demo: resumed" "$log" || true)
	xdotool windowfocus --sync "$message" key Return
	status=0
	wait "$second" || status=$?
	# The running copy was brought forward: it has the focus again, and plays on.
	wait_for_lines "demo: resumed" "$log" $((resumed + 1)) 30
	[ "$(xdotool getwindowfocus)" = "$window" ] || {
		echo "the running copy's window does not have the focus: $(xdotool getwindowfocus)" >&2
		return 1
	}
	cat "$copy"
	test "$status" -eq 1
	grep -q "Another copy of the game (pid $first) holds .*/.lock; waiting for it to end" "$copy"
	grep -q "Another copy of the game still holds .*/.lock: this copy ends" "$copy"
	if grep -q "demo: start" "$copy"; then return 1; fi
}

second_copy 1
# The first copy plays on: back in focus, the Levels button's choice goes to the first level, and
# the back key asks before it quits.
x11_tap_button hud Levels
wait_for_line "demo: buttons levels: " "$log" 30
x11_tap_button levels "1. "
wait_for_line "demo: shot ready at" "$log" 60
x11_key Escape
wait_for_line "demo: quit asked" "$log" 30
second_copy 2

# The first copy is still there, and ends as usual.
x11_engine_running
x11_stop_engine
test "$engine_status" -eq 0
