#!/bin/sh
# The intro video's picture appears in the game window: captures of the window while the video
# plays find the clip's colour bars (yellow, cyan and magenta where the clip has them).
# The demo's own clip lasts two seconds, which a loaded machine can spend before one capture is
# made: the demo runs here with a clip of 30 s instead (made by $MAKE_VIDEO_CLIP, small, as the
# window fits it anyway), its other files linked from the built demo.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"
cp -rs "$(dirname "$engine")/demo" "$work/demo"
rm "$work/demo/data_iphone/intro.ogv"
"$MAKE_VIDEO_CLIP" "$work/demo/data_iphone/intro.ogv" 750 160x120
x11_play --data "$work/demo"
wait_for_line "demo: video started" "$log" 60
# The game rests while the video plays and goes on once it has ended.
found=""
until [ -n "$found" ]; do
	x11_capture "$work/capture.png"
	if x11_video_bars "$work/capture.png"; then
		found=yes
	elif grep -aq "demo: video ended" "$log"; then
		echo "the video ended and no capture showed its picture; the last capture: $work/capture.png" >&2
		exit 1
	fi
done
x11_stop_engine
test "$engine_status" -eq 0
