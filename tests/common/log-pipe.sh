#!/bin/sh
# The log of a running game comes through a pipe line by line, while the game runs: the reader
# gets the starter's first lines and finds the game still playing (its frames would take minutes).
# Usage: log-pipe.sh ENGINE SOURCE_DIR WORK
set -e
engine="$1"
repo="$2"
work="$3"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/background.sh"
export ENGINE_BUILD="$(dirname "$engine")"
"$repo/tools/new-game" "$work/mygame" > /dev/null

mkfifo "$work/log"
# The FIFO is opened in the background: opening it for writing waits for the reader.
start_background pid sh -c 'exec "$@" > "$0" 2>&1' "$work/log" "$engine" --data "$work/mygame" --user "$work/user" --frames 1000000
# The reader stops at the line it waits for; the bound only guards against a hang.
set +e
timeout 60 sh -c '
	while IFS= read -r line; do
		echo "$line"
		if [ "$line" = "starter: dropped box1" ]; then
			kill -0 "$1" && exit 0
			echo "the game had ended"
			exit 1
		fi
	done
	exit 1' sh "$pid" < "$work/log"
read=$?
set -e
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || true
if [ "$read" -ne 0 ]; then
	echo "no \"starter: dropped box1\" through the pipe while the game ran"
	exit 1
fi
