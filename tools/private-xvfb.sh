# Sourced by the tools that measure a window: private_xvfb DIR starts Xvfb on a free display
# (1280x1024x24), exports DISPLAY and sets $xvfb_pid; the caller stops it. DIR holds its files.
private_xvfb() {
	command -v Xvfb >/dev/null || { echo "Xvfb is missing (Debian package xvfb)" >&2; return 1; }
	Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset > "$1/display" 2> "$1/xvfb.log" &
	xvfb_pid=$!
	tries=0
	# The server names its display once it accepts connections.
	until grep -q '^[0-9]' "$1/display" 2>/dev/null; do
		tries=$((tries + 1))
		[ "$tries" -lt 300 ] || { echo "Xvfb did not start (see $1/xvfb.log)" >&2; return 1; }
		sleep 0.1
	done
	DISPLAY=":$(head -n 1 "$1/display")"
	export DISPLAY
}
