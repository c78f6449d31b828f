#!/bin/sh
# A team's first mistakes on the starter game, one at a time, each packed by tools/new-game and
# played headless: the line each must print, and how often. A name that is not loaded is said
# once, at the script's file and line, however many frames use it; a script that does not compile
# is not packed; an error in update names the script under the data folder and the callback.
# A sound played in createStartUpAssets gets a handle.
# Usage: day-one-mistakes.sh ENGINE SOURCE_DIR WORK
set -e
engine="$1"
repo="$2"
work="$3"
. "$(dirname "$0")/work-folder.sh"
export ENGINE_BUILD="$(dirname "$engine")"
game="$work/mygame"
main=scripts_common/gamelogic.lua

"$repo/tools/new-game" "$game" > /dev/null
cp -R "$game/src" "$work/good-src"

# The number of the first line of the source that holds the text.
line_of() {
	grep -nF -- "$2" "$game/src/$1" | head -n 1 | cut -d: -f1
}

# make NAME FILE SED: the good sources with one edit, packed; the packer's output in NAME.pack.
make() {
	rm -rf "$game/src"
	cp -R "$work/good-src" "$game/src"
	sed -i "$3" "$game/src/$2"
	set +e
	"$repo/tools/new-game" "$game" > "$work/$1.pack" 2>&1
	packed=$?
	set -e
}

# play NAME EXIT: 200 headless frames of the packed game, which must end with EXIT; output in NAME.log.
play() {
	set +e
	"$engine" --data "$game" --user "$work/user-$1" --frames 200 > "$work/$1.log" 2>&1
	rc=$?
	set -e
	if [ "$rc" -ne "$2" ]; then
		cat "$work/$1.log"
		echo "$1: the game ended with $rc, not $2"
		exit 1
	fi
}

# expect NAME COUNT LINE: the log of NAME holds LINE, as a whole line, COUNT times.
expect() {
	n=$(grep -cxF -- "$3" "$work/$1.$4" || true)
	if [ "$n" -ne "$2" ]; then
		cat "$work/$1.$4"
		echo "$1: \"$3\" is there $n times, not $2"
		exit 1
	fi
	echo "$1: $3 (x$2)"
}

# A misspelt sprite: drawn every frame, said once.
make sprite $main 's/res.drawSprite("panel"/res.drawSprite("pannel"/'
play sprite 0
at=$(line_of $main 'res.drawSprite("pannel"')
expect sprite 1 "$main:$at: res.drawSprite: no sprite or composite is named \"pannel\"; nothing is drawn" log

# An object's misspelt sprite: said where the object is made, and once for the object by the object pass.
make object $main 's/createBox(name, "box"/createBox(name, "boks"/'
play object 0
at=$(line_of $main 'createBox(name, "boks"')
expect object 1 "$main:$at: createBox: no sprite or composite is named \"boks\"; box1 is not drawn" log
expect object 1 "Sprite is missing for box1 (sprite \"boks\")" log

# A composite that is not loaded.
make composite $main 's/^\tdrawGameNative(100)$/&\n\tdrawCompoSprite("logo", 480, 320)/'
play composite 0
at=$(line_of $main 'drawCompoSprite("logo"')
expect composite 1 "$main:$at: drawCompoSprite: no composite is named \"logo\"; nothing is drawn" log

# A misspelt font: said where it is chosen; the first text then stops the game.
make font $main 's/res.useFont("FONT_BASIC_DEFAULT")/res.useFont("FONT_BASIK")/'
play font 1
at=$(line_of $main 'res.useFont("FONT_BASIK")')
expect font 1 "$main:$at: res.useFont: no font is named \"FONT_BASIK\" (loaded: FONT_BASIC_DEFAULT); the current font stays" log
expect font 1 "Exception from game: drawString: No font is set while trying to draw string" log

# A misspelt text id: its id is drawn, and said once.
make text $main 's/"TEXTS_BASIC", "SCORE"/"TEXTS_BASIC", "SCOER"/'
play text 0
at=$(line_of $main '"TEXTS_BASIC", "SCOER"')
expect text 1 "$main:$at: res.getString: the text set TEXTS_BASIC has no text \"SCOER\" in en_EN; the id is the text" log

# A misspelt sound id: -1, said once.
make sound $main 's/res.playAudio("drop"/res.playAudio("dorp"/'
play sound 0
at=$(line_of $main 'res.playAudio("dorp"')
expect sound 1 "$main:$at: res.playAudio: no sound is named \"dorp\"; it returns -1" log

# A compound child of a misspelt type: made without a shape, and said so.
make compound $main 's/^\tsetPhysicsEnabled(true)$/&\n\tcreateCompoundBodyFromTable({name = "tower", x = 10, y = 10, angle = 0, material = {density = 1, friction = 0.5, restitution = 0}, children = {{x = 0, y = 0, angle = 0, blockData = {sprite = "box", type = "boxx", width = 2, height = 2}}}})/'
play compound 0
at=$(line_of $main 'createCompoundBodyFromTable(')
expect compound 1 "$main:$at: createCompoundBodyFromTable: child 1 of tower has the type \"boxx\", none of box, circle, polygon, line; it is drawn but has no shape and collides with nothing" log

# A syntax error: not packed, named by its source file and line; the last good pack stays.
(cd "$game" && find data_iphone -type f | sort | xargs cat | md5sum) > "$work/pack.sum"
make syntax $main 's/^function update(scaledDt, dt)$/&\n\tif game.score > 0 if game.best then end end/'
test "$packed" -ne 0
at=$(line_of $main 'if game.score > 0 if game.best')
expect syntax 1 "src/$main:$at: 'then' expected near 'if'" pack
(cd "$game" && find data_iphone -type f | sort | xargs cat | md5sum) | cmp - "$work/pack.sum"

# A runtime error in update: the script's path under the data folder, and the callback it came from.
make runtime $main 's/^function update(scaledDt, dt)$/&\n\tlocal missing = nil\n\tmissing.field = 1/'
play runtime 1
at=$(line_of $main 'missing.field = 1')
expect runtime 1 "Exception from game: $main:$at: attempt to index local 'missing' (a nil value)" log
# Once in the exception's log line as it is made, once in the last words.
expect runtime 2 "$main($at) in update, called by the engine" log

# A sound played where it is made, in createStartUpAssets, gets a handle.
make startsound $main 's/^\tres.createAudio(audioPath .. "\/drop.wav", "drop", false)$/&\n\tsay("start sound " .. (res.playAudio("drop") >= 0 and "plays" or "refused"))/'
play startsound 0
expect startsound 1 "starter: start sound plays" log
exit 0
