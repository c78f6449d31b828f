#!/bin/sh
# Nothing a test starts is left running: an engine started through background.sh ends with a script
# that fails while waiting on it, and the run's leftover check names, ends and fails on a process
# that carries the run's mark.
# Usage: background-test.sh ENGINE SOURCE_DIR WORK
set -e
engine="$1"
repo="$2"
work="$3"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/wait-for-line.sh"
here=$(cd "$(dirname "$0")" && pwd)

# ended PID: gone, or a zombie left for init to reap.
ended() {
	state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
	[ -z "$state" ] || [ "$state" = Z ]
}

# A child script whose wait on the engine fails under set -e, as a test's check would.
status=0
sh -c '
	set -e
	. "$1/background.sh"
	start_background pid "$2" --user "$3/user" --frames 100000000 > "$3/engine.log" 2>&1
	echo "$pid" > "$3/engine.pid"
	. "$1/wait-for-line.sh"
	wait_for_line "demo: start 1" "$3/engine.log" 60
	false
	echo "set -e did not end the script"' sh "$here" "$engine" "$work" || status=$?
test "$status" -eq 1
pid=$(cat "$work/engine.pid")
grep -q "demo: start 1" "$work/engine.log"
within 30 "the engine ($pid) still running after its script failed" ended "$pid"

# A run's leftover check, in a test home of its own: an orphaned sleep with the run's mark.
mkdir -p "$work/run"
cd "$work/run"
. "$repo/tools/test-env.sh"
(sleep 300 > /dev/null 2>&1 & echo $! > "$work/sleep.pid")
orphan=$(cat "$work/sleep.pid")
status=0
check_test_home 2> "$work/check.log" || status=$?
cat "$work/check.log"
test "$status" -eq 1
grep -q "^  $orphan: sleep 300" "$work/check.log"
within 30 "the orphaned sleep ($orphan) still running after the check" ended "$orphan"
# A run that left nothing passes.
check_test_home
exit 0
