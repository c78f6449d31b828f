# Programs a test script starts in the background end with the script, however it ends: a failed
# wait under `set -e` used to leave the engine running with no parent, a load on every test after it.
#
# Sourced by a test script (POSIX sh):
#
#   . "$(dirname "$0")/background.sh"
#   start_background pid "$engine" --user "$work/user" > "$work/log" 2>&1
#                                  # COMMAND in the background in a process group of its own; sets $pid
#   at_exit 'x11_cleanup'          # the script's own cleanup, run before the groups are ended
#   stop_background                # ends every group still there (the exit trap does it anyway)
#
# On exit (and on INT or TERM) each recorded group still running gets SIGTERM, then SIGKILL after
# BACKGROUND_GRACE seconds (default 10).

# Sourced once: a second time would forget the groups recorded so far.
if [ -z "${background_sourced:-}" ]; then
background_sourced=1
background_groups=""
background_hooks=""
fi

# start_background VAR COMMAND...: setsid gives COMMAND a group of its own without a fork (a
# background job is no group leader), so $! is COMMAND itself and what it starts goes with it.
start_background() {
	background_var=$1
	shift
	setsid "$@" &
	eval "$background_var=\$!"
	background_groups="$background_groups $!"
}

# at_exit COMMAND: runs COMMAND on the way out, before the background groups are ended.
at_exit() {
	background_hooks="$background_hooks
$1"
}

# A group is there while one of its processes is not a zombie (an ended child the script has not
# waited for still counts for kill -0).
background_group_running() {
	ps -e -o pgid= -o stat= | awk -v group="$1" '$1 == group && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

stop_background() {
	running=""
	for group in $background_groups; do
		if background_group_running "$group"; then
			kill -TERM "-$group" 2>/dev/null || true
			running="$running $group"
		fi
	done
	[ -n "$running" ] || return 0
	# Polls only while something is still ending; the grace is a bound, not a wait.
	background_left=$(( ${BACKGROUND_GRACE:-10} * 20 ))
	while [ "$background_left" -gt 0 ]; do
		still=""
		for group in $running; do
			background_group_running "$group" && still="$still $group"
		done
		running=$still
		[ -n "$running" ] || return 0
		sleep 0.05
		background_left=$((background_left - 1))
	done
	for group in $running; do
		echo "background process group $group did not end on SIGTERM: killed" >&2
		kill -KILL "-$group" 2>/dev/null || true
	done
}

background_exit() {
	background_status=$?
	# The hooks must not end the script early (set -e) before the groups are ended.
	set +e
	eval "$background_hooks"
	stop_background
	exit "$background_status"
}

trap 'background_exit' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
