#!/bin/sh
# tools/new-game's content, run from another folder: the starter's box is cut from the picture it
# writes beside the content file, and the packed sheet holds its pixels where the sprite says; a
# content file that does not build packs nothing, says so, keeps the last good pack and leaves no
# half-made one, for a game packed before and for a fresh one.
# Usage: new-game-content.sh ENGINE SOURCE_DIR WORK
set -e
engine="$1"
repo="$2"
work="$3"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/../support/expect-exit.sh"
export ENGINE_BUILD="$(cd "$(dirname "$engine")" && pwd)"
qf3d="$ENGINE_BUILD/tools/qf3d/qf3d"
mkdir -p "$work/elsewhere"
cd "$work/elsewhere"

"$repo/tools/new-game" ../game > "$work/first.log"
grep -q "wrote src/content/images/box.png" "$work/first.log"
# The sprite is the picture's size and centre; its pixels are the picture's.
box=$("$qf3d" dump ../game/data_iphone/images/game.sheet | grep 'sprite "box"')
echo "$box"
echo "$box" | grep -q ' w 40 h 40 pivot 20 20$'
at=$(echo "$box" | sed 's/.* x \([0-9]*\) y \([0-9]*\) .*/+\1+\2/')
convert ../game/data_iphone/images/game.png -crop "40x40$at" +repage "$work/box-packed.png"
test "$(compare -metric AE ../game/src/content/images/box.png "$work/box-packed.png" null: 2>&1)" = 0

# A picture that is not one: named, nothing packed, the last good pack stays, nothing half-made.
cp ../game/data_iphone/images/game.sheet "$work/good.sheet"
echo "not a picture" > ../game/src/content/images/box.png
expect_exit "$repo/tools/new-game" 1 \
	"new-game: the content does not build (above): nothing packed; ../game/data_iphone is the last good pack" ../game
printf '%s\n' "$out" | grep -qF 'sprites[2] "box": the picture images/box.png (../game/src/content/images/box.png) is not a PNG file'
test ! -e ../game/.data_iphone.new
cmp ../game/data_iphone/images/game.sheet "$work/good.sheet"

# A fresh game whose content does not build has no pack, and no half-made one.
mkdir -p ../fresh/src/content
echo "sheets = { { file = 'images/s.sheet', sprites = { { name = 'a', picture = 'images/none.png' } } } }" \
	> ../fresh/src/content/content.lua
expect_exit "$repo/tools/new-game" 1 "new-game: the content does not build (above): nothing packed; ../fresh has no pack yet" ../fresh
printf '%s\n' "$out" | grep -qF "the picture images/none.png (../fresh/src/content/images/none.png) cannot be read: No such file or directory"
test ! -e ../fresh/.data_iphone.new
test ! -e ../fresh/data_iphone
exit 0
