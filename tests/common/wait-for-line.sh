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

has_line() {
	grep -q "$1" "$2" 2>/dev/null
}

# wait_for_line TEXT FILE [SECONDS]: waits until FILE holds a line with TEXT, at most SECONDS
# (default 60) of real time; fails the test when the time runs out.
wait_for_line() {
	within "${3:-60}" "no line \"$1\" in $2" has_line "$1" "$2"
}
