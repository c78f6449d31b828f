#!/bin/sh
# A coin bought at each start while the save folder is writable, read-only, full, then holds a
# settings.lua the player cannot read, then writable again: a save refused or failed while the
# purchase is heard keeps it unfinished, so it comes again at each start until one can save it,
# and every coin is in the save once at the end. Then a folder in place of settings.lua: the coin
# waits for the start after it is gone. The save folder is a small tmpfs (read-only by a remount,
# full by a filler); the game runs as nobody, since CI runs as root. A notification heard while
# the folder is read-only is heard again at the next start, and counted once.
# Usage: refused-saves.sh ENGINE SOURCE_DIR WORK
set -e
engine="$1"
repo="$2"
work="$3"
# A run cut short by a timeout leaves its tmpfs mounted.
umount "$work/user" 2>/dev/null || true
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/background.sh"
. "$(dirname "$0")/coin-game.sh"
export ENGINE_BUILD="$(dirname "$engine")"
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
	echo "needs root (tmpfs, another user) and setpriv"
	exit 77
fi
user="$work/user"
mkdir -p "$user" "$work/config" "$work/state" "$work/cache" "$work/data"
if ! mount -t tmpfs -o size=256k,mode=0755,uid=65534,gid=65534 tmpfs "$user"; then
	echo "cannot mount a tmpfs here"
	exit 77
fi
at_exit "umount '$user'"
make_coin_game "$work/game" "$repo/docs/first-game.md"
chown -R nobody:nogroup "$work/config" "$work/state" "$work/cache" "$work/data"

# start NAME [buy]: one run of the game as nobody, its log in NAME.log. The transactions heard are
# listed in the order they were first heard, in ids.
: > "$work/ids"
start() {
	log="$work/$1.log"
	if [ "${2:-}" = buy ]; then export COINS_BUY=1; else export COINS_BUY=0; fi
	setpriv --reuid=nobody --regid=nogroup --clear-groups \
		"$engine" --data "$work/game" --user "$user" --frames 60 --size 240x160 > "$log" 2>&1 || true
	grep "coins: \|Purchase T\|[Ss]av" "$log" || true
	for t in $(sed -n 's/.*novaburstsmall,1,0): calling callback: [A-Za-z]* (\(T[0-9]*\))$/\1/p' "$log"); do
		grep -qx "$t" "$work/ids" || echo "$t" >> "$work/ids"
	done
}
# unfinished NAME N: the N-th coin bought was heard in run NAME and kept for a later start (said once).
unfinished() {
	t=$(sed -n "${2}p" "$work/ids")
	test -n "$t"
	test "$(grep -c "Purchase $t of com.tarvel.Zephyra.novaburstsmall is not finished" "$work/$1.log")" -eq 1
}

start writable buy
mount -o remount,ro "$user"
start read-only buy
unfinished read-only 2
mount -o remount,rw "$user"
dd if=/dev/zero of="$user/filler" bs=4k 2>/dev/null || true
start full buy
unfinished full 2
unfinished full 3
rm "$user/filler"
chown root:root "$user/settings.lua"
chmod 600 "$user/settings.lua"
start unreadable buy
grep -q "Not saving $user/settings.lua" "$work/unreadable.log"
unfinished unreadable 4
chown nobody:nogroup "$user/settings.lua"
start writable-again buy
start check
# Five coins of 100, each once: 400 or less is one lost, 600 or more one counted twice.
grep -qx "coins: start 500" "$work/check.log"

# A notification heard while the save folder is read-only: heard again at the next start.
rm -rf "$user"/* "$work/state/test.coins"
mount -o remount,ro "$user"
COINS_NOTE=1 start note-read-only
grep -q 'the game.s saves made while it heard "note" failed' "$work/note-read-only.log"
mount -o remount,rw "$user"
start note-writable
start note-check
grep -qx "coins: notes 1" "$work/note-check.log"

# A folder where settings.lua belongs: the coin bought meanwhile is saved at the first start
# without it.
rm -rf "$user"/* "$work/state/test.coins"
: > "$work/ids"
mkdir "$user/settings.lua"
start folder buy
unfinished folder 1
rmdir "$user/settings.lua"
start folder-gone
start folder-check
grep -qx "coins: start 100" "$work/folder-check.log"
