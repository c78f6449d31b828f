#!/bin/sh
# A FIFO in place of the store's ledger and of a save (settings.lua): a plain open of either waits
# for a writer that never comes. The headless game must start, name each with its cause, run its
# frames without them, end, and leave both as they are. The bound on its run is only a hang guard.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
guard=120
mkdir -p "$work/user" "$work/state/org.example.demo"
ledger="$work/state/org.example.demo/store-ledger.json"
saved="$work/user/settings.lua"
mkfifo "$ledger" "$saved"
set +e
timeout -k 10 "$guard" "$engine" --user "$work/user" --frames 5 > "$work/engine.log" 2>&1
rc=$?
set -e
cat "$work/engine.log"
if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
	echo "the game did not end within the $guard s hang guard"
	exit 1
fi
test "$rc" -eq 0
grep -qF "$ledger cannot be read (is a FIFO, not a file): its service runs without it" "$work/engine.log"
grep -qF "Save file $saved cannot be read (is a FIFO, not a file); the game starts without it and leaves it as it is" "$work/engine.log"
! grep -qF "Unknown exception" "$work/engine.log"
test -p "$ledger"
test -p "$saved"
