#!/bin/sh
# The demo in a window: under xvfb-run its last frame is the headless one, both touring the first
# level. A window runs on the real clock (slower under the sanitizers), so what the tour has moved by
# then differs; the frame's top, the sky and the heads-up display, stands still and is compared
# whole: a wrong size, flip or colour order shows there.
# On SDL's offscreen driver the window's options and the URL entry work.
set -e
. "$(dirname "$0")/wait-for-line.sh"
. "$(dirname "$0")/background.sh"
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
DEMO_TOUR=1 "$engine" --user "$work/headless" --frames 30 --capture "$work/headless.png" > "$work/headless.log"
out=$(DEMO_TOUR=1 xvfb-run -a -n "$((100 + $$ % 400))" -s "-screen 0 1280x1024x24" \
  "$engine" --window --user "$work/window" --frames 30 --capture "$work/window.png")
echo "$out"
echo "$out" | grep -q "demo: level level1 loaded"
echo "$out" | grep -q "demo: resumed"
echo "$out" | grep -q "demo: paused"
test -s "$work/window/settings.lua"
for frame in headless window; do
	convert "$work/$frame.png" -crop 960x150+0+0 +repage "$work/$frame-top.png"
done
differing=$(compare -metric AE "$work/headless-top.png" "$work/window-top.png" null: 2>&1 || true)
echo "pixels differing from the headless frame's top: $differing"
test "$differing" = "0"

out=$(SDL_VIDEODRIVER=offscreen "$engine" --window --user "$work/url" --frames 3 --url "engine://demo/level1")
echo "$out"
echo "$out" | grep -q "UIApplication invoked via URL"
# A termination signal ends a window that runs until closed; the files are saved.
start_background pid env SDL_VIDEODRIVER=offscreen "$engine" --window --user "$work/signal" > "$work/signal.log"
wait_for_line "engine: SIGINT and SIGTERM end the game" "$work/signal.log"
kill -TERM $pid
wait $pid
grep -q "demo: paused" "$work/signal.log"
test -s "$work/signal/settings.lua"
# In a window a capture needs a frame count.
set +e
SDL_VIDEODRIVER=offscreen "$engine" --window --capture "$work/x.png" >/dev/null 2>&1; test $? -eq 2 || exit 1
exit 0
