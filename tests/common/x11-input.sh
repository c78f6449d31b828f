# Real X11 input for the engine's tests: a private virtual X server, the engine in a window on it,
# and mouse and keys sent through the X server itself (xdotool's XTEST), so events take the same
# path as a player's: X server, SDL's X11 driver, the host. Injected SDL events skip all of that.
#
# Sourced by a test script (POSIX sh) after it has set $engine and $work:
#
#   . "$(dirname "$0")/x11-input.sh"
#   x11_start                      # Xvfb on a free display (optional argument: screen, default 1280x1024x24;
#                                  # X11_SERVER_ARGS: more of the server's options, as "-extension GLX");
#                                  # exports DISPLAY; the server and the engine are stopped when the script exits
#   x11_wm                         # a window manager (evilwm) on that display; returns 1 when none is installed
#   x11_engine "$work/run.log" --user "$work/user" --size 960x640
#                                  # "$engine --window ARGS" in the background, its output line by line in the log,
#                                  # then waits for its window; sets $engine_pid and $window (the X11 id)
#   wait_for_line "demo: shot ready" "$work/run.log" 30      # from wait-for-line.sh
#   wait_for_lines "demo: launch" "$work/run.log" 2 30      # the second such line (wait-for-line.sh)
#   line=$(last_line "demo: shot ready" "$work/run.log")
#   x11_drag 104 515 24 575        # press, move in steps, release; window pixels
#   x11_tap 480 320                # press and release in place
#   x11_key Escape                 # a key press and release (xdotool key names)
#   x11_tap_button locked "Buy"    # taps the button whose label starts so, where the last "demo: buttons locked:"
#                                  # line of "$log" puts it
#   x11_resize 700 450             # the window's new size, in window pixels
#   x11_geometry                   # the window's size as the X server has it, "WxH"; x11_sized W H: that is W x H
#   count "demo: launch"           # how many lines of "$log" hold the text
#   x11_capture "$work/shot.png"   # the window as the screen shows it (ImageMagick's import)
#   x11_video_bars "$work/shot.png"   # that capture of a 960x640 window shows a test clip's colour bars
#   x11_close_window               # destroys the window from outside (xdotool windowclose)
#   x11_stop_engine                # SIGTERM, waits; $engine_status holds the exit status
#   x11_play [ARGS...]             # x11_start, then x11_engine with --user "$work/user", output in $log
#   x11_wait_engine [SECONDS]      # waits for the engine to end by itself; fails after the bound (default 120)
#   within SECONDS "what did not happen" COMMAND...   # from wait-for-line.sh: retries COMMAND until it succeeds
#
# Input events are spread out by short pauses (X11_STEP, default 0.03 s, about two frames) so the game sees
# a press, the moves and the release in different frames, as it would from a hand. A test waits for what the
# engine prints, never for a time.

# Beside this file: the caller's folder, or X11_INPUT_DIR for a caller elsewhere.
. "${X11_INPUT_DIR:-$(dirname "$0")}/wait-for-line.sh"
. "${X11_INPUT_DIR:-$(dirname "$0")}/background.sh"
# stdbuf (line-buffered output to wait on) preloads its library ahead of the sanitizers' runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

X11_STEP=${X11_STEP:-0.03}
x11_server_pid=""
x11_wm_pid=""
engine_pid=""
engine_status=""

x11_cleanup() {
	[ -n "$engine_pid" ] && kill -TERM "$engine_pid" 2>/dev/null && wait "$engine_pid" 2>/dev/null
	[ -n "$x11_wm_pid" ] && kill "$x11_wm_pid" 2>/dev/null
	[ -n "$x11_server_pid" ] && kill "$x11_server_pid" 2>/dev/null
	return 0
}

x11_start() {
	at_exit 'x11_cleanup'
	rm -f "$work/x11-display"
	# The server picks a free display itself and names it once it accepts connections.
	start_background x11_server_pid Xvfb -displayfd 1 -screen 0 "${1:-1280x1024x24}" -nolisten tcp -noreset ${X11_SERVER_ARGS:-} >"$work/x11-display" 2>"$work/xvfb.log"
	lines_within 30 "Xvfb did not start (see $work/xvfb.log)" '^[0-9]' "$work/x11-display" 1
	DISPLAY=":$(head -n 1 "$work/x11-display")"
	export DISPLAY
}

x11_wm_managing() {
	xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}

x11_wm() {
	command -v evilwm >/dev/null 2>&1 || return 1
	# Xvfb has only its built-in fonts.
	start_background x11_wm_pid evilwm -fn fixed >"$work/wm.log" 2>&1
	# Managing has begun once the manager names itself on the root window.
	within 30 "the window manager did not start (see $work/wm.log)" x11_wm_managing
}

x11_engine() {
	log="$1"
	shift
	# Line-buffered, so the log holds each line as it is printed.
	start_background engine_pid stdbuf -oL -eL "$engine" --window "$@" >"$log" 2>&1
	within 30 "no engine window (see $log)" x11_window_found
}

# x11_play [ARGS...]: the usual start: Xvfb, then the engine with its saves in $work/user and its
# output in $log ($work/run.log).
x11_play() {
	x11_start
	log="$work/run.log"
	x11_engine "$log" --user "$work/user" "$@"
}

# x11_window: waits for the engine's window again (x11_engine already did); sets $window.
x11_window() {
	within 30 "no engine window" x11_window_found
}

x11_window_found() {
	window=$(xdotool search --onlyvisible --pid "$engine_pid" 2>/dev/null | head -n 1)
	[ -n "$window" ]
}

# x11_help_page N: waits until the demo has made its help page in $log the Nth time, or found it
# cannot. It makes the page once the waiting shot has been left alone for two seconds, and again
# once a new window size has held; the web engine's start holds the game up, so a drag sent
# meanwhile on a loaded machine races it: a test drags once the page is made.
x11_help_page() {
	wait_for_lines "demo: help page at\|demo: no help page" "$log" "$1" 60
}

# last_line TEXT FILE: the last line of FILE holding TEXT.
last_line() {
	grep -a "$1" "$2" | tail -n 1
}

x11_drag() {
	steps=${5:-8}
	xdotool mousemove --window "$window" "$1" "$2"
	sleep "$X11_STEP"
	xdotool mousedown 1
	sleep "$X11_STEP"
	i=1
	while [ "$i" -le "$steps" ]; do
		xdotool mousemove --window "$window" $(( $1 + ($3 - $1) * i / steps )) $(( $2 + ($4 - $2) * i / steps ))
		sleep "$X11_STEP"
		i=$((i + 1))
	done
	xdotool mouseup 1
	sleep "$X11_STEP"
}

x11_tap() {
	xdotool mousemove --window "$window" "$1" "$2"
	sleep "$X11_STEP"
	xdotool mousedown 1
	sleep "$X11_STEP"
	xdotool mouseup 1
	sleep "$X11_STEP"
}

x11_tap_button() {
	button_at=$(last_line "demo: buttons $1: " "$log" | sed "s/^.*demo: buttons $1: //" | tr ';' '\n' | sed 's/^ //' |
		awk -v label="$2" 'index($0, label) == 1 { sub(/.* at /, ""); sub(/ .*/, ""); sub(/,/, " "); print; exit }')
	[ -n "$button_at" ] || {
		echo "no button starting \"$2\" on the $1 panel (see $log)" >&2
		return 1
	}
	x11_tap $button_at
}

x11_key() {
	xdotool key --window "$window" "$1"
	sleep "$X11_STEP"
}

x11_resize() {
	xdotool windowsize "$window" "$1" "$2"
}

x11_geometry() {
	xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'
}

x11_sized() {
	[ "$(x11_geometry)" = "$1x$2" ]
}

count() {
	grep -ac "$1" "$log" || true
}

x11_capture() {
	import -window "$window" "$1"
}

# x11_video_bars CAPTURE: a clip of make_video_clip (4:3), fitted to a 960x640 window, is 853 pixels
# wide from x 53 with its bars in the top two thirds: yellow, cyan and magenta where it has them.
x11_video_bars() {
	set -- $(x11_pixel "$1" 236) $(x11_pixel "$1" 358) $(x11_pixel "$1" 601)
	[ "$1" -gt 150 ] && [ "$2" -gt 150 ] && [ "$3" -lt 80 ] &&
		[ "$4" -lt 80 ] && [ "$5" -gt 150 ] && [ "$6" -gt 150 ] &&
		[ "$7" -gt 150 ] && [ "$8" -lt 80 ] && [ "$9" -gt 150 ]
}

# x11_pixel CAPTURE X: "R G B" (0 to 255) at (X, 200).
x11_pixel() {
	convert "$1" -format "%[fx:int(255*p{$2,200}.r)] %[fx:int(255*p{$2,200}.g)] %[fx:int(255*p{$2,200}.b)]" info:
}

x11_close_window() {
	xdotool windowclose "$window"
}

x11_stop_engine() {
	kill -TERM "$engine_pid" 2>/dev/null
	engine_status=0
	wait "$engine_pid" || engine_status=$?
	engine_pid=""
}

# Running: neither gone nor a zombie waiting to be reaped.
x11_engine_running() {
	state=$(sed 's/.*) //' "/proc/$engine_pid/stat" 2>/dev/null | cut -c1)
	[ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

x11_engine_ended() {
	! x11_engine_running
}

# An engine ends in well under a second on a quiet machine, but closing its display waits for the GL
# driver's shader-cache thread, which runs at the lowest priority (SCHED_BATCH, nice 19): beside 32
# busy loops on 8 cores that wait took up to 25 s.
x11_wait_engine() {
	within "${1:-120}" "the engine did not end" x11_engine_ended
	engine_status=0
	wait "$engine_pid" || engine_status=$?
	engine_pid=""
}
