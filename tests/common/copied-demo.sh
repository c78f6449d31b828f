#!/bin/sh
# The demo unpacked again under another folder name (as a new version often is) is the same game:
# it finds the level pack the first copy bought, and its saves, under the identifier it declares.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
demo="$(dirname "$engine")/demo"
id=$(cat "$demo/data_iphone/game-id")
out=$("$engine" --frames 2)
echo "$out"
echo "$out" | grep -q "demo: store com.tarvel.Zephyra.levelpackrimward 1 0"
test -s "$work/state/$id/store-ledger.json"
test -s "$work/data/$id/settings.lua"
cp -R "$demo" "$work/demo-v1.1"
out=$("$engine" --data "$work/demo-v1.1" --frames 2)
echo "$out"
echo "$out" | grep -q "demo: start 2"
echo "$out" | grep -q "demo: store com.tarvel.Zephyra.levelpackrimward 3 0"
if echo "$out" | grep -q "demo: store com.tarvel.Zephyra.levelpackrimward 1 0"; then exit 1; fi
test ! -e "$work/state/demo-v1.1"
# An identifier that names no folder is refused with the file named, before anything is kept.
printf '../x\n' > "$work/demo-v1.1/data_iphone/game-id"
set +e
out=$("$engine" --data "$work/demo-v1.1" --frames 2)
code=$?
set -e
echo "$out"
test $code -eq 1
echo "$out" | grep -q "$work/demo-v1.1/data_iphone/game-id: \"../x\" is no game identifier"
test ! -e "$work/state/demo-v1.1"
test ! -e "$work/data/demo-v1.1"
exit 0
