#!/bin/sh
# A second copy started in a window while the first runs, ended by SIGTERM (a log-out, a script)
# or SIGINT while its "already running" window is up: it ends at once as a waiting copy does
# (exit 0, nothing written), and the window's process goes with it.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"
x11_start
start_background first "$engine" --user "$work/user" --frames 100000000 > "$work/first.log" 2>&1
second=""
# On a failure neither copy is left running.
at_exit 'kill -KILL $second $first 2>/dev/null || true'
wait_for_line "demo: start 1" "$work/first.log" 60
locks="$work/user/.lock $work/state/org.example.demo/.lock $work/config/org.example.demo/.lock"

# SDL names its message box in UTF-8 only, which xdotool's name search does not read: xwininfo does.
message_found() {
	xwininfo -root -tree 2>/dev/null | grep -q '"Physics Demo is already running"'
}
message_gone() {
	! message_found
}
# Neither running nor a zombie left unreaped.
gone() {
	for pid in "$@"; do
		state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1)
		if [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]; then
			return 1
		fi
	done
}

for signal in TERM INT; do
	echo "SIG$signal"
	log="$work/second-$signal.log"
	start_background second stdbuf -oL -eL "$engine" --window --user "$work/user" > "$log" 2>&1
	within 60 "no window saying the game is already running (see $log)" message_found
	# The window is shown by a process of the copy's own.
	box=$(pgrep -P "$second" || true)
	test -n "$box"
	kill -"$signal" "$second"
	within 30 "the second copy did not end on SIG$signal (see $log)" gone "$second"
	status=0
	wait "$second" || status=$?
	cat "$log"
	test "$status" -eq 0
	within 30 "the window's process outlived the copy" gone $box
	within 30 "the window stayed up" message_gone
	grep -q "Stopped while waiting for the other copy of the game" "$log"
	if grep -q "demo: start\|this copy ends" "$log"; then exit 1; fi
	# The first copy's locks still name it.
	for lock in $locks; do
		test "$(cat "$lock")" = "$first"
	done
done

# The first copy is still there, and ends as usual.
kill -0 "$first"
kill -TERM "$first"
wait "$first"
