#!/bin/sh
# What the demo says in play, through real X11 input (xdotool under Xvfb), each seen in the frame
# where a player sees it (captures kept in the work folder): a lost level says it was lost and
# keeps no best, so the Levels list shows none; a level not reached is greyed and a tap on it says
# what reaches it; a bought pack and a restored one are said; the Levels list opened from the ending
# is drawn alone, none of the ending's frame past its sides; at 800x480 the pause sign keeps off the
# hint; the help page at 480x320 lies in the middle of the window; level 3's spring goes with the
# target it held.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"
export DEMO_PHYSICS=1
unset DEMO_LEVEL DEMO_TOUR DEMO_HELP
x11_start 1280x1024x24

fail() {
	echo "$1" >&2
	exit 1
}

# shot N: the Nth waiting shot's place, "X Y".
shot() {
	wait_for_lines "demo: shot ready at" "$log" "$1" 60
	grep -a "demo: shot ready at" "$log" | sed -n "$1p" | sed 's/.* at //; s/,/ /'
}

# launch N DX DY: drags the Nth waiting shot by (DX, DY) and waits for its launch.
launch() {
	set -- "$1" "$2" "$3" $(shot "$1")
	launches=$(count "demo: launch")
	x11_drag "$4" "$5" $(($4 + $2)) $(($5 + $3))
	wait_for_lines "demo: launch" "$log" $((launches + 1)) 30
}

# rect TEXT: the "X Y W H" of the last line holding "TEXT X,Y WxH".
rect() {
	last_line "$1" "$log" | sed "s/.*$1//; s/[,x]/ /g" | awk '{print $1, $2, $3, $4}'
}

# rgb CAPTURE X Y: "R G B" of a capture's pixel.
rgb() {
	convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

# differs A B GEOMETRY MIN: the two captures differ in at least MIN pixels of the crop.
differs() {
	convert "$1" -crop "$3" +repage "$work/a.png"
	convert "$2" -crop "$3" +repage "$work/b.png"
	n=$(compare -metric AE -fuzz 10% "$work/a.png" "$work/b.png" null: 2>&1 || true)
	[ "$n" -ge "$4" ]
}

# A lost level that scored: the tower's target, then two shots into the wall behind the launcher.
log="$work/lost.log"
x11_engine "$log" --user "$work/user" --size 960x640
wait_for_line "demo: level level1 started, best 0" "$log" 60
x11_help_page 1
launch 1 -95 74
launch 2 40 0
launch 3 40 0
wait_for_line "demo: level lost" "$log" 60
wait_for_line "demo: result " "$log" 30
score=$(last_line "demo: score " "$log" | sed 's/.*score //')
[ "$score" -gt 0 ] || fail "the lost game scored nothing: a test of nothing"
last_line "demo: result " "$log" | grep -q "demo: result Level lost: Score $score   Best 0$" ||
	fail "the lost level's panel: $(last_line "demo: result " "$log")"
no_line "demo: new best" "$log" "a lost level made a best"
x11_capture "$work/lost.png"
# The Levels list shows no best for a level never cleared.
x11_tap_button hud Levels
wait_for_line "demo: panel levels at" "$log" 30
wait_for_line "demo: buttons levels: " "$log" 30
last_line "demo: buttons levels: " "$log" | grep -q "demo: buttons levels: 1\. The tower at " ||
	fail "the Levels list shows a best for a level never cleared: $(last_line "demo: buttons levels: " "$log")"
x11_capture "$work/levels.png"
# A level not reached is greyed: the end of its row, past its label, is not the end of a reached row.
set -- $(last_line "demo: buttons levels: " "$log" | sed 's/.*: 1\. [^;]* at \([0-9]*\),\([0-9]*\) \([0-9]*\)x[0-9]*; 2\. [^;]* at [0-9]*,\([0-9]*\) .*/\1 \2 \3 \4/')
end=$(($1 + $3 / 2 - 12))
set -- $(rgb "$work/levels.png" "$end" "$2") $(rgb "$work/levels.png" "$end" "$4")
[ $(( ($1 - $4) * ($1 - $4) + ($2 - $5) * ($2 - $5) + ($3 - $6) * ($3 - $6) )) -gt 900 ] ||
	fail "a level not reached looks like one reached: $1 $2 $3 against $4 $5 $6"
# A tap on it says why, in the list.
x11_tap_button levels "2. The windmill (not reached)"
wait_for_line "demo: level2 not reached: win level 1 first" "$log" 30
x11_capture "$work/levels-why.png"
set -- $(rect "demo: panel levels at ")
differs "$work/levels.png" "$work/levels-why.png" "$(($3 / 2))x60+$1+$(($2 + $4 - 70))" 20 ||
	fail "the list does not say why the level is not reached"
no_line "demo: level level2\|demo: level chosen" "$log" "a tap on a level not reached played it"
x11_stop_engine
test "$engine_status" -eq 0

# The pack bought at level 4's panel is said; level 4 won ends the game, and the Levels list
# opened from the ending is drawn alone.
export DEMO_LEVEL=level4
log="$work/ending.log"
x11_engine "$log" --user "$work/user" --size 960x640
wait_for_line "demo: buttons locked: Buy for 2,99 € at" "$log" 60
x11_tap_button locked "Buy for 2,99 €"
wait_for_line "demo: purchase asked, 2,99 €" "$log" 30
wait_for_line "demo: buttons locked: Buy for 2,99 € at [0-9,]* [0-9x]*; Cancel" "$log" 30
x11_tap_button locked "Buy for 2,99 €"
wait_for_line "demo: pack bought" "$log" 30
wait_for_line "demo: level level4 started" "$log" 30
wait_for_line "demo: notice at" "$log" 30
x11_capture "$work/bought.png"
set -- $(rect "demo: notice at ")
[ "$(rgb "$work/bought.png" $(($1 + 6)) $(($2 + $4 / 2)))" = "20 30 60" ] ||
	fail "no notice at $* in the frame: $(rgb "$work/bought.png" $(($1 + 6)) $(($2 + $4 / 2)))"
x11_help_page 1
# outcome: what follows the last launch: "ready", "won" or "lost".
ends="demo: \(shot ready at\|level won\|level lost\)"
outcome() {
	wait_for_lines "$ends" "$log" $((before + 1)) 60
	grep -a "$ends" "$log" | sed -n "$((before + 1))p" |
		sed 's/.*shot ready at.*/ready/; s/.*level won.*/won/; s/.*level lost.*/lost/'
}
ready=1
for attempt in 1 2 3; do
	launch "$ready" -145 45
	launch $((ready + 1)) -78 60
	before=$(count "$ends")
	result=$(outcome)
	ready=$((ready + 2))
	if [ "$result" = ready ]; then
		# A shot that went astray: the last one into the wall, and the level is played again.
		launch "$ready" 40 0
		before=$(count "$ends")
		result=$(outcome)
		ready=$((ready + 1))
	fi
	[ "$result" = won ] && break
	x11_tap 480 320
	wait_for_lines "demo: level restarted" "$log" "$attempt" 30
done
test "$result" = won
wait_for_line "demo: game finished" "$log" 30
wait_for_line "demo: panel ending at" "$log" 30
wait_for_line "demo: buttons ending: " "$log" 30
x11_capture "$work/ending.png"
x11_tap_button ending Levels
wait_for_line "demo: panel levels at" "$log" 30
x11_capture "$work/ending-levels.png"
set -- $(rect "demo: panel ending at ") $(rect "demo: panel levels at ")
# Between the ending's sides and the list's, along the list's rows: the ending no longer there.
[ "$5" -gt "$1" ] || fail "the list is as wide as the ending: no strip to look at"
differs "$work/ending.png" "$work/ending-levels.png" "$(($5 - $1 - 2))x$(($8 - 40))+$(($1 + 1))+$(($6 + 20))" 100 ||
	fail "the ending's frame shows left of the Levels list"
differs "$work/ending.png" "$work/ending-levels.png" "$(($5 - $1 - 2))x$(($8 - 40))+$(($5 + $7 + 1))+$(($6 + 20))" 100 ||
	fail "the ending's frame shows right of the Levels list"
x11_stop_engine
test "$engine_status" -eq 0

# A new install on the same store account: the start's restore finds the pack, and says so.
log="$work/restored.log"
x11_engine "$log" --user "$work/user-new" --size 960x640
wait_for_line "demo: pack restored" "$log" 60
wait_for_line "demo: level level4 started" "$log" 60
wait_for_line "demo: notice at" "$log" 30
x11_capture "$work/restored.png"
x11_stop_engine
test "$engine_status" -eq 0

# Level 3's spring goes with the target it held: halfway down it the band is drawn (grey, not the
# sky) until the target is shot down, and not after.
export DEMO_LEVEL=level3
log="$work/spring.log"
x11_engine "$log" --user "$work/user" --size 960x640
wait_for_line "demo: level level3 started" "$log" 60
x11_help_page 1
set -- $(shot 1)
x11_capture "$work/spring.png"
# The spring's top (4, 5) and the target's middle (4, 11) through the camera at 960x640.
spring_x=653
spring_y=284
set -- $(rgb "$work/spring.png" $spring_x $spring_y)
[ $(($3 - $1)) -lt 40 ] || fail "no spring at $spring_x,$spring_y before the shot: $*"
launch 1 -100 95
wait_for_line "physics: destroyed target_1" "$log" 60
shot 2 >/dev/null
x11_capture "$work/spring-gone.png"
set -- $(rgb "$work/spring-gone.png" $spring_x $spring_y)
[ $(($3 - $1)) -ge 40 ] || fail "the spring is still drawn at $spring_x,$spring_y once its target is gone: $*"
x11_stop_engine
test "$engine_status" -eq 0
unset DEMO_LEVEL

# At 800x480 the pause sign keeps off the hint, which is up until the first launch, and off a panel
# up meanwhile, to which the hint gives way: the sign above the Levels list lies where the hint's
# last lines were.
log="$work/paused.log"
x11_engine "$log" --user "$work/user-small" --size 800x480
shot 1 >/dev/null
x11_help_page 1
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
# pause: the focus goes elsewhere; the Nth sign is said and drawn where it is said to be.
pause() {
	xdotool mousemove 0 0
	xdotool windowfocus "$root"
	wait_for_lines "demo: paused" "$log" "$1" 30
	wait_for_lines "demo: pause sign at" "$log" "$1" 30
	sign=$(last_line "demo: pause sign at" "$log")
	set -- $(echo "$sign" | sed 's/.*sign at //; s/, .*//; s/[,x]/ /g')
	within 30 "no pause sign in the frame where it is said to be: $sign" sign_drawn "$@"
}
sign_drawn() {
	x11_capture "$work/paused.png"
	[ "$(rgb "$work/paused.png" $(($1 + 8)) $(($2 + $4 / 2)))" = "20 30 60" ]
}
resume() {
	xdotool windowfocus --sync "$window"
	wait_for_lines "demo: resumed" "$log" "$1" 30
}
# apart X Y W H X Y W H: the two rectangles do not meet.
apart() {
	[ $(($1 + $3)) -le "$5" ] || [ "$1" -ge $(($5 + $7)) ] || [ $(($2 + $4)) -le "$6" ] || [ "$2" -ge $(($6 + $8)) ]
}
pause 1
echo "$sign" | grep -q ", hint at " || fail "no hint beside the sign: $sign"
set -- $(echo "$sign" | sed 's/.*sign at //; s/, hint at / /; s/[,x]/ /g')
apart "$@" || fail "the pause sign covers the hint: $sign"
hint="$5 $6 $7 $8"
cp "$work/paused.png" "$work/paused-hint.png"
resume 2
x11_tap_button hud Levels
wait_for_line "demo: panel levels at" "$log" 30
pause 2
echo "$sign" | grep -q ", panel at [0-9,]* [0-9x]*$" || fail "the hint is up with the Levels list, or no panel is said: $sign"
set -- $(echo "$sign" | sed 's/.*sign at //; s/, panel at / /; s/[,x]/ /g')
apart "$@" || fail "the pause sign covers the Levels list: $sign"
set -- $hint
differs "$work/paused-hint.png" "$work/paused.png" "$(($3 - 20))x$(($4 - 20))+$(($1 + 10))+$(($2 + 10))" 100 ||
	fail "the hint is still drawn beside the Levels list"
resume 3
x11_stop_engine
test "$engine_status" -eq 0

# The help page at 480x320 lies in the middle of the window.
log="$work/help.log"
x11_engine "$log" --user "$work/user-small" --size 480x320
x11_help_page 1
set -- $(rect "demo: help page at ")
[ $((2 * $1 + $3)) -ge 479 ] && [ $((2 * $1 + $3)) -le 481 ] && [ $((2 * $2 + $4)) -ge 319 ] && [ $((2 * $2 + $4)) -le 321 ] ||
	fail "the help page at 480x320 is off the middle: $(last_line "demo: help page at" "$log")"
x11_key Menu
wait_for_line "demo: help opened" "$log" 30
wait_for_line "demo: help content" "$log" 60
set -- $(last_line "demo: help content" "$log" | sed 's/.*content //; s/ of / /; s/ (.*//')
[ "$1" -le "$2" ] || fail "the help page's text is $1 pixels high in a frame of $2"
x11_capture "$work/help.png"
x11_stop_engine
test "$engine_status" -eq 0
