#!/bin/sh
# The demo's levels through real X11 input (xdotool under Xvfb) at 960x640: level 1 won makes a new
# best, said on the panel, and the first tap on the panel goes on to level 2, whose hint and help
# page speak of it; the next start goes on at level 2, and the Levels button goes back to level 1,
# its best kept. A level of the pack is locked (a tap off its panel's buttons does nothing) until
# the pack is bought through the panel's button, at the store's price, once confirmed; it is played
# then, and is still open at the next start; a restore of nothing says so and leaves it locked, and
# a new install on the same store account finds it open again.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"
x11_start 1280x1024x24

# launch N DX DY: drags the Nth waiting shot by (DX, DY) and waits for its launch.
launch() {
	wait_for_lines "demo: shot ready at" "$log" "$1" 60
	set -- "$1" "$2" "$3" $(grep -a "demo: shot ready at" "$log" | sed -n "$1p" | sed 's/.* at //; s/,/ /')
	launches=$(count "demo: launch")
	x11_drag "$4" "$5" $(($4 + $2)) $(($5 + $3))
	wait_for_lines "demo: launch" "$log" $((launches + 1)) 30
}

# outcome: what follows the last launch: "ready", "won" or "lost".
outcome() {
	wait_for_lines "demo: \(shot ready at\|level won\|level lost\)" "$log" $((before + 1)) 60
	grep -a "demo: \(shot ready at\|level won\|level lost\)" "$log" | sed -n "$((before + 1))p" |
		sed 's/.*shot ready at.*/ready/; s/.*level won.*/won/; s/.*level lost.*/lost/'
}

# Level 1: the tower's target, then a lob onto the other one; a level that went astray is
# played again (at most three times).
unset DEMO_LEVEL
x11_engine "$work/run.log" --user "$work/user" --size 960x640
log="$work/run.log"
wait_for_line "demo: level level1 started, best 0" "$log" 60
x11_help_page 1
x11_capture "$work/level1.png"
ready=1
for attempt in 1 2 3; do
	before=$(count "demo: \(shot ready at\|level won\|level lost\)")
	launch "$ready" -95 74
	ready=$((ready + 1))
	result=$(outcome)
	while [ "$result" = ready ]; do
		before=$(count "demo: \(shot ready at\|level won\|level lost\)")
		launch "$ready" -99 77
		ready=$((ready + 1))
		result=$(outcome)
	done
	[ "$result" = won ] && break
	x11_tap 480 320
	wait_for_lines "demo: level restarted" "$log" "$attempt" 30
done
test "$result" = won
# The win made a new best, the first one of this player.
wait_for_line "demo: new best " "$log" 10
best=$(grep -a "demo: new best " "$log" | tail -n 1 | sed 's/.*new best //')
test "$best" -gt 0
wait_for_line "demo: reached level2" "$log" 10
# The first tap on the panel goes on to level 2.
x11_tap 480 320
wait_for_line "demo: level level2 started" "$log" 30
test "$(count "demo: level restarted")" -eq $((attempt - 1))
# Its help page and its hint (top right) speak of level 2, not of level 1's crates.
wait_for_line "demo: help shows level2" "$log" 30
x11_capture "$work/level2.png"
convert "$work/level1.png" -crop 300x110+644+12 +repage "$work/hint1.png"
convert "$work/level2.png" -crop 300x110+644+12 +repage "$work/hint2.png"
differing=$(compare -metric AE -fuzz 20% "$work/hint1.png" "$work/hint2.png" null: 2>&1 || true)
[ "$differing" -gt 300 ] || {
	echo "level 2's hint reads as level 1's ($differing pixels differ)" >&2
	exit 1
}
x11_stop_engine
test "$engine_status" -eq 0

# The next start goes on at level 2; the Levels button goes back to level 1, whose best is kept. A
# tap on the choice's title, off its buttons, does nothing.
log="$work/again.log"
x11_engine "$log" --user "$work/user" --size 960x640
wait_for_line "demo: going on at level2, reached level2" "$log" 60
wait_for_line "demo: level level2 started" "$log" 60
wait_for_line "demo: buttons hud: Levels" "$log" 30
x11_tap_button hud Levels
wait_for_line "demo: buttons levels: " "$log" 30
set -- $(last_line "demo: buttons levels: " "$log" | sed 's/.*: 1\. [^;]* at \([0-9]*\),\([0-9]*\).*/\1 \2/')
x11_tap "$1" $(($2 - 36))
x11_tap_button levels "4. The gravity well (not reached)"
x11_tap_button levels "1. "
wait_for_line "demo: level level1 started, best $best\$" "$log" 60
test "$(count "demo: level level1 started")" -eq 1
test "$(count "demo: level chosen")" -eq 1
test "$(count "demo: levels closed")" -eq 0
x11_stop_engine
test "$engine_status" -eq 0

# Level 3 is in the pack: locked, until its panel's buy button buys the pack; then it is played.
export DEMO_LEVEL=level3
log="$work/pack.log"
x11_engine "$log" --user "$work/user" --size 960x640
wait_for_line "demo: level level3 locked, buy at" "$log" 60
no_line "demo: store com.tarvel.Zephyra.levelpackrimward 1" "$log" "the pack was bought without the player"
# The panel's buy button says the store's price, once the store has listed it.
wait_for_line "demo: buttons locked: Buy for 2,99 € at" "$log" 30
# Taps on the panel's title and beside the panel, off its buttons, do nothing.
set -- $(last_line "demo: level level3 locked" "$log" | sed 's/.*buy at \([0-9]*\),\([0-9]*\).*/\1 \2/')
x11_tap "$1" $(($2 - 130))
x11_tap 20 320
x11_capture "$work/locked.png"
# Restore with nothing bought: the restore ends (its second end, after the start's), the panel says
# it found nothing, and the level stays locked.
x11_tap_button locked Restore
wait_for_line "demo: restoring purchases" "$log" 30
wait_for_lines "demo: store  1 0" "$log" 2 30
wait_for_line "demo: restore found nothing" "$log" 30
no_line "demo: level level3 started\|demo: store com.tarvel.Zephyra.levelpackrimward\|demo: level level1" "$log" "a tap off the buttons or a restore of nothing left level 3's panel"
# In the frame, the panel's lines above its buttons say something new.
x11_capture "$work/restored.png"
convert "$work/locked.png" -crop 392x70+284+$(($2 - 100)) +repage "$work/locked-lines.png"
convert "$work/restored.png" -crop 392x70+284+$(($2 - 100)) +repage "$work/restored-lines.png"
differing=$(compare -metric AE -fuzz 20% "$work/locked-lines.png" "$work/restored-lines.png" null: 2>&1 || true)
[ "$differing" -gt 100 ] || {
	echo "the panel does not say what the restore found ($differing pixels differ)" >&2
	exit 1
}
# Buy asks first, with the price; the store hears of it once the player says buy again.
x11_tap_button locked "Buy for 2,99 €"
wait_for_line "demo: purchase asked, 2,99 €" "$log" 30
wait_for_line "demo: buttons locked: Buy for 2,99 € at [0-9,]* [0-9x]*; Cancel" "$log" 30
no_line "demo: buying\|demo: store com.tarvel.Zephyra.levelpackrimward" "$log" "the pack was bought before the player confirmed"
x11_tap_button locked "Buy for 2,99 €"
wait_for_line "demo: store com.tarvel.Zephyra.levelpackrimward 1 0" "$log" 30
wait_for_line "demo: level level3 started" "$log" 30
x11_help_page 1
launch 1 -95 74
x11_stop_engine
test "$engine_status" -eq 0

# The next start finds it still open.
log="$work/pack-again.log"
x11_engine "$log" --user "$work/user" --size 960x640
wait_for_line "demo: level level3 started" "$log" 60
no_line "demo: level level3 locked" "$log" "level 3 was locked again after the purchase"
x11_stop_engine
test "$engine_status" -eq 0

# A new install on the same store account (its saves in a new folder, the store's ledger kept):
# the start's restore opens the pack's levels again, and they are played.
log="$work/new-install.log"
x11_engine "$log" --user "$work/user-new" --size 960x640
wait_for_line "demo: store com.tarvel.Zephyra.levelpackrimward 3 0" "$log" 60
wait_for_line "demo: level level3 started" "$log" 60
x11_help_page 1
launch 1 -95 74
x11_stop_engine
test "$engine_status" -eq 0
no_line "demo: level level3 locked" "$log" "level 3 was locked on a new install of a store account that owns the pack"

# The restore was saved: the next start finds level 3 open and knows the purchase.
log="$work/new-install-again.log"
x11_engine "$log" --user "$work/user-new" --size 960x640
wait_for_line "demo: level level3 started" "$log" 60
wait_for_line "demo: purchase T[0-9]* applied already" "$log" 60
x11_stop_engine
test "$engine_status" -eq 0
no_line "demo: level level3 locked" "$log" "level 3 was locked again after the restore"
