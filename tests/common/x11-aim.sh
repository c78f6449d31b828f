#!/bin/sh
# Aiming through real X11 input (xdotool under Xvfb), with the demo's aim trace: a slow drag from
# the shot moves the landing ring at most 20 pixels per pixel of pull, as the unzoomed window shows
# both, while the ring stays on one body (aim-trace.py), and reaches the far target with a pull of
# at most a third of the window's height; let go there, the shot's first hit is that target. The
# next shot swung slowly round at that length (the pull's angle changing) keeps to the same bound.
# Pulled steeper, the ring stops on the windmill's moving blade; back in the dead zone, nothing is
# launched. At 960x640 without a window manager and at 800x480 under one. Each run drags once the
# demo has made its help page (x11_help_page).
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"
export DEMO_TRACE_AIM=1 DEMO_PHYSICS=1
x11_start

# press_shot: presses on the waiting shot; the pull ($px, $py) starts at 0,0.
press_shot() {
	wait_for_line "demo: shot ready at" "$log" 60
	set -- $(grep -a "demo: shot ready at" "$log" | tail -n 1 | sed 's/.* at //; s/,/ /')
	sx=$1
	sy=$2
	px=0
	py=0
	xdotool mousemove --window "$window" "$sx" "$sy"
	sleep "$X11_STEP"
	xdotool mousedown 1
	sleep "$X11_STEP"
	pressed=$(($(wc -l < "$log") + 1))
}

# pull_to DX DY: the held pull moves to (DX, DY), in window pixels from the press.
pull_to() {
	px=$1
	py=$2
	xdotool mousemove --window "$window" $((sx + px)) $((sy + py))
	sleep "$X11_STEP"
}

# since_press TEXT: the log holds TEXT after the last press.
since_press() {
	tail -n +"$pressed" "$log" | grep -aq "$1"
}

# steps [UNTIL]: the held pull moves through the pulls on standard input ("DX DY" a line); once
# aiming has been traced since the press, each step waits for the game's line for its pull, so every
# step is its own frame whatever the machine's load (the trace counts the steps). Inside the dead
# zone nothing is traced. With UNTIL, the steps stop once the log holds it after the press.
steps() {
	set -- $(python3 "$(dirname "$0")/aim-steps.py" "$log" "$pressed" "$window" "$sx" "$sy" "$px" "$py" "$@")
	[ $# -eq 2 ] || return 1
	px=$1
	py=$2
}

# step_to DX DY: the held pull moves to (DX, DY), one step.
step_to() {
	steps <<EOF
$1 $2
EOF
}

# drag_until TEXT DX DY STEPS: the held pull goes towards (DX, DY) in STEPS even steps until the
# log holds TEXT after the press; fails when it never does.
drag_until() {
	steps "$1" <<EOF
$(i=1; while [ "$i" -le "$4" ]; do echo $((px + ($2 - px) * i / $4)) $((py + ($3 - py) * i / $4)); i=$((i + 1)); done)
EOF
	within 60 "no \"$1\" on the way to the pull $2,$3" since_press "$1"
}

# The pull of the first ring traced on BODY, as "DX DY".
pull_onto() {
	grep -a -A 1 "demo: aim meets $1\$" "$log" | grep -a -m 1 "demo: aim pull" | sed 's/.*pull //; s/ lands.*//; s/,/ /'
}

# aim_far HEIGHT: slowly back and down from the shot until the ring is on the far target; let go
# there, the shot's first hit is that target.
aim_far() {
	press_shot
	drag_until "demo: aim meets target_2" -150 117 190
	step_to $(pull_onto target_2)
	launches=$(count "demo: launch")
	xdotool mouseup 1
	wait_for_lines "demo: launch" "$log" $((launches + 1)) 30
	wait_for_line "physics: hit shot " "$log" 30
	first=$(grep -a "physics: hit shot " "$log" | head -n 1)
	case "$first" in
	"physics: hit shot target_2 "*) ;;
	*) echo "the ring was on the far target, the shot first hit: $first" >&2; return 1 ;;
	esac
	python3 "$(dirname "$0")/aim-trace.py" "$log" "$1" target_2
}

# swing HEIGHT: the next shot is pulled out to the pull that reached the far target, then swung
# slowly round the shot, about a pixel a step, from 20 degrees on one side of that pull to 20 on
# the other: the pull's angle changes, its length stays. The swing's rings keep to the same bound
# (aim-trace.py on the log from the swing on). Let go in the dead zone: nothing is launched.
swing() {
	set -- "$1" $(pull_onto target_2)
	wait_for_lines "demo: shot ready at" "$log" 2 60
	launches=$(count "demo: launch")
	press_shot
	# The swing's pulls, "DX DY" a line.
	arc=$(awk -v dx="$2" -v dy="$3" 'function round(v) { return int(v + (v < 0 ? -0.5 : 0.5)) }
		BEGIN {
			r = sqrt(dx * dx + dy * dy); span = 20 * atan2(0, -1) / 180; n = int(2 * span * r)
			for (i = 0; i <= n; i++) {
				a = atan2(dy, dx) - span + 2 * span * i / n
				printf "%d %d\n", round(r * cos(a)), round(r * sin(a))
			}
		}')
	set -- "$1" $(echo "$arc" | head -n 1)
	drag_until "demo: aim pull" "$2" "$3" 8
	step_to "$2" "$3"
	start=$(wc -l < "$log")
	steps <<EOF
$arc
EOF
	pull_to 2 2
	xdotool mouseup 1
	sleep "$X11_STEP"
	# The ring's body when the swing began, then the swing.
	{
		head -n "$start" "$log" | grep -a "demo: aim meets" | tail -n 1
		tail -n +$((start + 1)) "$log"
	} > "$work/swing-$1.log"
	python3 "$(dirname "$0")/aim-trace.py" "$work/swing-$1.log" "$1"
	test "$(count "demo: launch")" -eq "$launches"
}

log="$work/run.log"
x11_engine "$log" --user "$work/user" --size 960x640
x11_help_page 1
aim_far 640
swing 640
x11_stop_engine
test "$engine_status" -eq 0

if x11_wm; then
	log="$work/wm.log"
	x11_engine "$log" --user "$work/user-wm" --size 800x480
	x11_help_page 1
	aim_far 480
	swing 480
	# The next shot: pulled steeper, the ring stops on the turning blade; let go in the dead
	# zone, nothing is launched: the drag after it launches once.
	wait_for_lines "demo: shot ready at" "$log" 2 60
	launches=$(count "demo: launch")
	press_shot
	drag_until "demo: aim meets blade" -100 115 100
	pull_to 2 2
	xdotool mouseup 1
	sleep "$X11_STEP"
	x11_drag "$sx" "$sy" $((sx - 95)) $((sy + 74))
	wait_for_lines "demo: launch" "$log" $((launches + 1)) 30
	test "$(count "demo: launch")" -eq $((launches + 1))
	x11_stop_engine
	test "$engine_status" -eq 0
else
	echo "no window manager installed: only the run without one"
fi
