#!/bin/sh
# A window destroyed from outside (xdotool windowclose, as a failing window manager or a remote
# desktop may do) ends the run as a close does: the saves are written and the exit status is 0.
# Then destroyed between a frame's events and its drawing (a library preloaded into the engine
# does it), before the game can hear of it: the frame is not drawn into the window that is gone,
# whose size the GL driver would ask and not get. Last, destroyed right after the engine's own
# look found it there, as a close from outside may land while a frame is drawn: the driver asks
# the size of a window that is gone, and the run still ends as a close.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"

# ended_as_a_close: the engine ends by itself with 0, its saves written, no X error shown.
ended_as_a_close() {
	x11_wait_engine
	cat "$log"
	test "$engine_status" -eq 0
	test -s "$work/user/highscores.lua"
	if grep -q "BadWindow\|BadDrawable\|X Error" "$log"; then exit 1; fi
}

x11_play
wait_for_line "demo: shot ready at" "$log" 60
# Gone from the folder, still in the game: only the save at the end brings it back.
rm -f "$work/user/highscores.lua"
x11_close_window
ended_as_a_close

if [ -n "$DESTROY_MID_FRAME_LIBRARY" ]; then
	for after_check in 0 1; do
		log="$work/mid-frame-$after_check.log"
		rm -f "$work/destroy-now" "$work/user/highscores.lua"
		# By name from its folder: LD_PRELOAD splits at spaces, and a build folder may have one.
		LD_PRELOAD="$(basename "$DESTROY_MID_FRAME_LIBRARY")${LD_PRELOAD:+:$LD_PRELOAD}" \
			LD_LIBRARY_PATH="$(dirname "$DESTROY_MID_FRAME_LIBRARY")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
			DESTROY_MID_FRAME="$work/destroy-now" DESTROY_AFTER_CHECK=$after_check x11_engine "$log" --user "$work/user"
		wait_for_line "demo: shot ready at" "$log" 60
		touch "$work/destroy-now"
		ended_as_a_close
		grep -q "destroy-mid-frame: destroyed" "$log"
		# Destroyed before the drawing, nothing asks the size of the window that is gone; after
		# the engine's look, the driver does.
		if [ "$after_check" = 1 ]; then
			grep -q "destroy-mid-frame: XGetGeometry failed" "$log"
		elif grep -q "XGetGeometry failed" "$log"; then
			exit 1
		fi
	done
fi
