#!/bin/sh
# The WebKitGTK tests need an X display: a virtual one. Pages stay on file:// and 127.0.0.1.
# Parallel runs start their search for a free display at different numbers: two xvfb-run
# starting together may otherwise both pick the first free one and one of them fails.
# WebKit's helper processes can still write into the pages' folders a moment after the program
# removed them: the program's temporary folders go under the build folder, emptied at each run,
# instead of staying behind in the system's. Only the program gets that TMPDIR: xvfb-run gives
# its own folder to Xvfb unquoted, and a build folder whose path has a space lost the display.
tmp="$(pwd)/$(basename "$1").tmp"
rm -rf "$tmp"
mkdir -p "$tmp"
exec xvfb-run -a -n "$((100 + $$ % 400))" -s "-screen 0 1024x768x24" env TMPDIR="$tmp" "$@"
