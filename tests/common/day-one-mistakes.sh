#!/bin/sh
# A team's first mistakes on the starter game, each on a copy of its own, side by side: packed by
# tools/new-game and played headless, the line each must print, and how often. A name that is not
# loaded is said once, at the script's file and line, however many frames use it; a script that
# does not compile is not packed; an error in update names the script under the data folder and
# the callback. A sound played in createStartUpAssets gets a handle.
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

# mistake NAME EXIT EDIT MARKER: a copy of the game, $work/NAME, whose main script has one edit of
# the good sources, packed and played for 200 headless frames in the background (on a small
# surface: the log is what is checked, and drawing 960x640 frames was most of a run); the run must end
# with EXIT ("pack": the packer must refuse the sources), checked by settle. The output goes to
# NAME.pack and NAME.log; $at is the line of the edited source that holds MARKER. Each copy has a
# name of its own, so its state and lock are its own and the mistakes run side by side, two at a
# time: on a quiet machine all fourteen at once took about as long, at three times the CPU time (a
# process start is mostly page faults, and on a virtual machine they cost more the more processes
# take them at once).
started=0
mistake() {
	dir="$work/$1"
	rm -rf "$dir"
	cp -R "$game" "$dir"
	sed -i "$3" "$dir/src/$main"
	at=$(grep -nF -- "$4" "$dir/src/$main" | head -n 1 | cut -d: -f1)
	test -n "$at"
	echo "$at" > "$work/$1.at"
	echo "$2" > "$work/$1.want"
	(
		set +e
		"$repo/tools/new-game" "$dir" > "$work/$1.pack" 2>&1
		rc=$?
		if [ "$2" != pack ] && [ "$rc" -eq 0 ]; then
			"$engine" --data "$dir" --user "$work/user-$1" --frames 200 --size 240x160 > "$work/$1.log" 2>&1
			rc=$?
		fi
		echo "$rc" > "$work/$1.rc"
	) &
	started=$((started + 1))
	[ $((started % 2)) -ne 0 ] || wait
}

# settle NAME: waits for the mistakes started so far, then checks how NAME's run ended; $at is
# its edited line again.
settle() {
	wait
	at=$(cat "$work/$1.at")
	want=$(cat "$work/$1.want")
	rc=$(cat "$work/$1.rc")
	if { [ "$want" = pack ] && [ "$rc" -eq 0 ]; } || { [ "$want" != pack ] && [ "$rc" -ne "$want" ]; }; then
		cat "$work/$1.pack" "$work/$1.log" 2>/dev/null || true
		echo "$1: ended with $rc, not $want"
		exit 1
	fi
}

# expect NAME COUNT LINE [pack]: the log of NAME (the packer's with "pack") holds LINE, as a whole line, COUNT times.
expect() {
	file="$work/$1.${4:-log}"
	n=$(grep -cxF -- "$3" "$file" || true)
	if [ "$n" -ne "$2" ]; then
		cat "$file"
		echo "$1: \"$3\" is there $n times, not $2"
		exit 1
	fi
	echo "$1: $3 (x$2)"
}

# The mistakes, each started in the background.
# A misspelt sprite, drawn every frame.
mistake sprite 0 's/res.drawSprite("panel"/res.drawSprite("pannel"/' 'res.drawSprite("pannel"'
# An object's misspelt sprite.
mistake object 0 's/createBox(name, "box"/createBox(name, "boks"/' 'createBox(name, "boks"'
# An animation's misspelt frames, set every frame.
mistake animation 0 's/^function update(scaledDt, dt)$/&\n\tgame.frame = (game.frame or 0) + 1\n\tsetSprite("box1", game.frame % 2 == 0 and "boks" or "bokz")/' 'setSprite("box1"'
# A composite that is not loaded.
mistake composite 0 's/^\tdrawGameNative(100)$/&\n\tdrawCompoSprite("logo", 480, 320)/' 'drawCompoSprite("logo"'
# A misspelt font.
mistake font 1 's/res.useFont("FONT_BASIC_DEFAULT")/res.useFont("FONT_BASIK")/' 'res.useFont("FONT_BASIK")'
# A misspelt text id.
mistake text 0 's/"TEXTS_BASIC", "SCORE"/"TEXTS_BASIC", "SCOER"/' '"TEXTS_BASIC", "SCOER"'
# A misspelt text set where its locale is loaded.
mistake textset 0 's/res.loadLocale("TEXTS_BASIC"/res.loadLocale("TEXTS_BASIK"/' 'res.loadLocale("TEXTS_BASIK"'
# A locale the text set does not have.
mistake locale 0 's/^\tsay("resumed")$/&\n\tres.useLocale("en_US")/' 'res.useLocale("en_US")'
# A misspelt sound id.
mistake sound 0 's/res.playAudio("drop"/res.playAudio("dorp"/' 'res.playAudio("dorp"'
# A compound child of a misspelt type.
mistake compound 0 's/^\tsetPhysicsEnabled(true)$/&\n\tcreateCompoundBodyFromTable({name = "tower", x = 10, y = 10, angle = 0, material = {density = 1, friction = 0.5, restitution = 0}, children = {{x = 0, y = 0, angle = 0, blockData = {sprite = "box", type = "boxx", width = 2, height = 2}}}})/' 'createCompoundBodyFromTable('
# A syntax error.
(cd "$game" && find data_iphone -type f | sort | xargs cat | md5sum) > "$work/pack.sum"
mistake syntax pack 's/^function update(scaledDt, dt)$/&\n\tif game.score > 0 if game.best then end end/' 'if game.score > 0 if game.best'
# A runtime error in update.
mistake runtime 1 's/^function update(scaledDt, dt)$/&\n\tlocal missing = nil\n\tmissing.field = 1/' 'missing.field = 1'
# A sound played where it is made, in createStartUpAssets.
mistake startsound 0 's/^\tres.createAudio(audioPath .. "\/drop.wav", "drop", false)$/&\n\tsay("start sound " .. (res.playAudio("drop") >= 0 and "plays" or "refused"))/' 'say("start sound "'

# What each printed. A misspelt sprite: drawn every frame, said once.
settle sprite
expect sprite 1 "$main:$at: res.drawSprite: no sprite or composite is named \"pannel\"; nothing is drawn"

# An object's misspelt sprite: said where the object is made, and once for the object by the object pass.
settle object
expect object 1 "$main:$at: createBox: no sprite or composite is named \"boks\"; box1 is not drawn"
expect object 1 "Sprite is missing for box1 (sprite \"boks\")"

# An animation's misspelt frames: each name is said once where it is set, and once for the
# object by the object pass.
settle animation
for frame in boks bokz; do
	expect animation 1 "$main:$at: setSprite: no sprite or composite is named \"$frame\"; box1 is not drawn"
	expect animation 1 "Sprite is missing for box1 (sprite \"$frame\")"
done

settle composite
expect composite 1 "$main:$at: drawCompoSprite: no composite is named \"logo\"; nothing is drawn"

# A misspelt font: said where it is chosen; the first text then stops the game.
settle font
expect font 1 "$main:$at: res.useFont: no font is named \"FONT_BASIK\" (loaded: FONT_BASIC_DEFAULT); the current font stays"
expect font 1 "Exception from game: drawString: No font is set while trying to draw string"

# A misspelt text id: its id is drawn, and said once.
settle text
expect text 1 "$main:$at: res.getString: the text set TEXTS_BASIC has no text \"SCOER\" in en_EN; the id is the text"

# A misspelt text set where its locale is loaded: said there, and nothing is loaded.
settle textset
expect textset 1 "$main:$at: res.loadLocale: no text set is named \"TEXTS_BASIK\" (loaded: TEXTS_BASIC); nothing is loaded"

# A locale the text set does not have: its ids are the texts, and it is said once where a text
# is asked for.
settle locale
at=$(grep -nF 'res.getString("TEXTS_BASIC", "SCORE")' "$work/locale/src/$main" | cut -d: -f1)
expect locale 1 "$main:$at: res.getString: the text set TEXTS_BASIC is not loaded in en_US (its locales: en_EN; loaded: en_EN); the id is the text"

# A misspelt sound id: -1, said once.
settle sound
expect sound 1 "$main:$at: res.playAudio: no sound is named \"dorp\"; it returns -1"

# A compound child of a misspelt type: made without a shape, and said so.
settle compound
expect compound 1 "$main:$at: createCompoundBodyFromTable: child 1 of tower has the type \"boxx\", none of box, circle, polygon, line; it is drawn but has no shape and collides with nothing"

# A syntax error: not packed, named by its source file and line; the last good pack stays.
settle syntax
expect syntax 1 "src/$main:$at: 'then' expected near 'if'" pack
expect syntax 1 "new-game: a script does not compile (above): nothing packed; $work/syntax/data_iphone is the last good pack" pack
(cd "$work/syntax" && find data_iphone -type f | sort | xargs cat | md5sum) | cmp - "$work/pack.sum"
# The same error before the first pack: there is none to keep.
mkdir -p "$work/fresh/src/scripts_common"
cp "$work/syntax/src/$main" "$work/fresh/src/$main"
if "$repo/tools/new-game" "$work/fresh" > "$work/fresh.pack" 2>&1; then
	cat "$work/fresh.pack"
	echo "fresh: packed a script that does not compile"
	exit 1
fi
test ! -e "$work/fresh/data_iphone"
expect fresh 1 "new-game: a script does not compile (above): nothing packed; $work/fresh has no pack yet" pack

# A runtime error in update: the script's path under the data folder, and the callback it came from.
settle runtime
expect runtime 1 "Exception from game: $main:$at: attempt to index local 'missing' (a nil value)"
# Once in the exception's log line as it is made, once in the last words.
expect runtime 2 "$main($at) in update, called by the engine"

# A sound played where it is made, in createStartUpAssets, gets a handle.
settle startsound
expect startsound 1 "starter: start sound plays"
exit 0
