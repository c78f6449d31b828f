#!/bin/sh
# tools/new-game keeps what a team puts in its game's data_iphone: the name and the icon the window
# shows, and any other file the tool does not make, across runs; a packed file whose source is gone
# goes with it. --strict fails the packing on a character a text uses and its font lacks, which a
# plain run only warns about. In a window under a virtual X server, the kept name titles it and the
# kept icon is its icon.
# Usage: new-game-keeps.sh ENGINE SOURCE_DIR WORK
set -e
engine="$1"
repo="$2"
work="$3"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/../support/expect-exit.sh"
export ENGINE_BUILD="$(cd "$(dirname "$engine")" && pwd)"
game="$work/pinball"
pack="$game/data_iphone"

"$repo/tools/new-game" "$game" > "$work/first.log"
# The team's own: a name, an icon (a 40 x 40 PNG), a file of its own in a folder of its own.
printf 'Pinball Ünd Co\n' > "$pack/game-name"
cp "$game/src/content/images/box.png" "$pack/icon.png"
mkdir -p "$pack/extra"
echo "credits" > "$pack/extra/credits.txt"
cp "$pack/game-name" "$pack/icon.png" "$pack/extra/credits.txt" "$work/"
# A script of its own, packed, then removed from the sources.
mkdir -p "$game/src/scripts"
echo 'extraValue = 1' > "$game/src/scripts/extra.lua"

for run in second third; do
	"$repo/tools/new-game" "$game" > "$work/$run.log"
	cat "$work/$run.log"
	for file in game-name icon.png extra/credits.txt; do
		grep -qxF "kept  data_iphone/$file" "$work/$run.log"
		cmp "$work/$(basename "$file")" "$pack/$file"
	done
	# What the tool makes is made again, not kept.
	if grep -q "kept  data_iphone/scripts_common\|kept  data_iphone/game-id\|kept  data_iphone/shaders" "$work/$run.log"; then
		exit 1
	fi
done
"$ENGINE_BUILD/tools/datapack/datapack" unpack "$pack/scripts/extra.lua" | grep -q extraValue
rm "$game/src/scripts/extra.lua"
"$repo/tools/new-game" "$game" > "$work/fourth.log"
test ! -e "$pack/scripts/extra.lua"
cmp "$work/game-name" "$pack/game-name"
test ! -e "$game/.data_iphone.new"

# A failed run keeps them too: the last good pack stays as it was.
echo 'broken(' > "$game/src/scripts/broken.lua"
expect_exit "$repo/tools/new-game" 1 "nothing packed" "$game"
rm "$game/src/scripts/broken.lua"
cmp "$work/icon.png" "$pack/icon.png"

# A text with a character the font lacks (U+00E9; the starter's font has printable ASCII): a plain
# run warns and packs, --strict names it and packs nothing.
sed -i 's/en_EN = "Best"/en_EN = "Best \xc3\xa9"/' "$game/src/content/content.lua"
grep -q 'Best é' "$game/src/content/content.lua"
"$repo/tools/new-game" "$game" > "$work/plain.log" 2>&1
grep -q "U+00E9" "$work/plain.log"
cp "$pack/localization/TEXTS_BASIC.lang" "$work/lang.before"
sed -i 's/en_EN = "Best \xc3\xa9"/en_EN = "Best \xc3\xa9!"/' "$game/src/content/content.lua"
expect_exit "$repo/tools/new-game" 1 "new-game: the content does not build (above): nothing packed" --strict "$game"
printf '%s\n' "$out" | grep -q "U+00E9"
cmp "$work/lang.before" "$pack/localization/TEXTS_BASIC.lang"
cmp "$work/game-name" "$pack/game-name"
expect_exit "$repo/tools/new-game" 2 "usage: tools/new-game [--strict] DIR" --strict
sed -i 's/en_EN = "Best \xc3\xa9!"/en_EN = "Best"/' "$game/src/content/content.lua"
"$repo/tools/new-game" --strict "$game" > "$work/strict.log"
grep -qxF "kept  data_iphone/icon.png" "$work/strict.log"

# The window is titled with the kept name and shows the kept icon.
. "$(dirname "$0")/x11-input.sh"
x11_start
log="$work/window.log"
x11_engine "$log" --data "$game" --user "$work/user"
wait_for_line "starter: resumed" "$log" 60
name=$(xdotool getwindowname "$window")
if [ "$name" != "Pinball Ünd Co" ]; then
	echo "the window is titled \"$name\"" >&2
	exit 1
fi
xprop -id "$window" _NET_WM_ICON | grep -q "Icon (40 x 40)"
if grep -q "icon.png" "$log"; then
	cat "$log"
	exit 1
fi
x11_stop_engine
test "$engine_status" -eq 0
