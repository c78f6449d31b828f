#!/bin/sh
# A save file the player cannot read (left root-owned 0600 by a run with sudo): the player's run
# names it with its cause, starts without it, never saves over it, and saves the others. CI runs
# as root, where permissions do not bite: the game runs as nobody.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
	echo "needs root and setpriv to run the game as another user"
	exit 77
fi
mkdir -p "$work/user" "$work/config" "$work/state" "$work/cache" "$work/data"
chown -R nobody:nogroup "$work"
printf 'best = 9999\n' > "$work/user/highscores.lua"
chmod 600 "$work/user/highscores.lua"
saved="$work/user/highscores.lua"
out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups "$engine" --user "$work/user" --frames 5 2>&1)
echo "$out"
echo "$out" | grep -qF "Save file $saved cannot be read (Permission denied); the game starts without it and leaves it as it is"
echo "$out" | grep -qF "Not saving $saved: the file there could not be read at start (Permission denied) and is left as it is"
test "$(cat "$saved")" = "best = 9999"
test "$(stat -c %U "$saved")" = root
test ! -e "$saved.bad"
# The game ran on: its other files are saved, as the player's.
test "$(stat -c %U "$work/user/settings.lua")" = nobody
