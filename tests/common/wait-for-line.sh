# Waits with a real-time bound, which is only a hang guard; sourced by the engine's command tests.

# now_seconds: sets $now to whole seconds of real time, read without starting a process (a loaded
# machine runs these polls many times a second).
now_seconds() {
	read -r now _ < /proc/uptime
	now=${now%.*}
}

# within SECONDS WHAT COMMAND...: runs COMMAND until it succeeds, for at most SECONDS of real time;
# then fails, saying "WHAT within SECONDS s".
within() {
	seconds=$1
	what=$2
	shift 2
	now_seconds
	deadline=$((now + seconds))
	until "$@"; do
		now_seconds
		if [ "$now" -ge "$deadline" ]; then
			echo "$what within $seconds s" >&2
			return 1
		fi
		sleep 0.05
	done
}

# has_lines TEXT FILE COUNT: FILE holds at least COUNT lines with TEXT.
has_lines() {
	[ "$(grep -ac "$1" "$2" 2>/dev/null)" -ge "$3" ]
}

# lines_within SECONDS WHAT TEXT FILE COUNT: waits until FILE holds COUNT lines with TEXT; fails as
# within does. ENGINE_WAIT_LINE (set by the build for its tests) is a program that waits on the file's
# changes: a poll here is two process starts every 50 ms, most of a core on a loaded machine.
lines_within() {
	if [ -n "${ENGINE_WAIT_LINE:-}" ]; then
		wait_line_status=0
		"$ENGINE_WAIT_LINE" "$1" "$5" "$3" "$4" || wait_line_status=$?
		[ "$wait_line_status" -eq 0 ] && return 0
		[ "$wait_line_status" -eq 1 ] && echo "$2 within $1 s" >&2
		return 1
	fi
	within "$1" "$2" has_lines "$3" "$4" "$5"
}

# wait_for_line TEXT FILE [SECONDS]: waits until FILE holds a line with TEXT, at most SECONDS
# (default 60) of real time; fails the test when the time runs out.
wait_for_line() {
	lines_within "${3:-60}" "no line \"$1\" in $2" "$1" "$2" 1
}

# wait_for_lines TEXT FILE COUNT [SECONDS]: waits until FILE holds COUNT lines with TEXT, at most
# SECONDS (default 60).
wait_for_lines() {
	lines_within "${4:-60}" "not $3 lines \"$1\" in $2" "$1" "$2" "$3"
}

# no_line TEXT FILE WHY: ends the script (exit 1), saying WHY, when a line of FILE holds TEXT.
no_line() {
	if grep -aq "$1" "$2"; then
		echo "$3" >&2
		exit 1
	fi
}
