#!/bin/sh
# A team's first mistakes on the starter game, each on a copy of its own, side by side: packed by
# tools/new-game and played headless, the line each must print, and how often. A name that is not
# loaded is said once, at the script's file and line, however many frames use it; a script that
# does not compile is not packed; an error in update names the script under the data folder and
# the callback, in one block, whole however long. A sound played in createStartUpAssets gets a
# handle. A joint table's mistakes are said once at the script's line, a level that is not there at
# loadLevel's line, a misspelt optional callback with the near name the script has;
# worldAttributes of 0 are as left out, one below 0 is said at loadLevel's line.
# Usage: day-one-mistakes.sh ENGINE SOURCE_DIR WORK
set -e
engine="$1"
repo="$2"
work="$3"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/background.sh"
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
# time: on a quiet machine the first fourteen at once took about as long, at three times the CPU time (a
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
	start_background job sh -c '
		repo=$3 dir=$4 work=$5 engine=$6
		"$repo/tools/new-game" "$dir" > "$work/$1.pack" 2>&1
		rc=$?
		if [ "$2" != pack ] && [ "$rc" -eq 0 ]; then
			"$engine" --data "$dir" --user "$work/user-$1" --frames 200 --size 240x160 > "$work/$1.log" 2>&1
			rc=$?
		fi
		echo "$rc" > "$work/$1.rc"' sh "$1" "$2" "$repo" "$dir" "$work" "$engine"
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

# within NAME COUNT TEXT: COUNT lines of the log of NAME hold TEXT, besides the line each exception
# leaves as it is made ("Created Throwable( ... )", its first line up to 255 characters).
within() {
	n=$(grep -v '^Created Throwable( ' "$work/$1.log" | grep -cF -- "$3" || true)
	if [ "$n" -ne "$2" ]; then
		cat "$work/$1.log"
		echo "$1: \"$3\" is in $n lines, not $2"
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
# An error of more than 255 characters.
mistake long 1 's/^function update(scaledDt, dt)$/&\n\t_G.error("the level table has no " .. _G.string.rep("very ", 60) .. "long entry")/' '_G.string.rep("very "'
# A sound played where it is made, in createStartUpAssets.
mistake startsound 0 's/^\tres.createAudio(audioPath .. "\/drop.wav", "drop", false)$/&\n\tsay("start sound " .. (res.playAudio("drop") >= 0 and "plays" or "refused"))/' 'say("start sound "'
# Joints, sensors and levels, made beside the starter's floor once physics is on. A hub and a blade
# for a windmill, a pin and a flap for a hinged flap, a cup sensor under the first box.
mill='createBox("hub", "box", 30, 10, 1, 1, 0, 0.5, 0, true, false, 1) createBox("blade", "box", 30, 10, 6, 0.5, 1, 0.5, 0, true, false, 1)'
flap='createBox("pin", "box", 20, 20, 0.5, 0.5, 0, 0.5, 0, true, false, 1) createBox("flap1", "box", 23, 20, 6, 0.4, 1, 0.5, 0, true, false, 1)'
cup='createBox("cup", "box", 6, 27, 4, 2, 0, 0, 0, true, false, 1) setAsSensor("cup", true)'
# A number where the motor's boolean goes.
mistake motor 0 "s/^\tsetPhysicsEnabled(true)\$/&\n\t$mill createJoint({type = 3, name = \"mill1\", end1 = \"hub\", end2 = \"blade\", motor = 1, motorSpeed = 2})/" 'motor = 1'
# The type by its name.
mistake typename 0 "s/^\tsetPhysicsEnabled(true)\$/&\n\t$mill createJoint({type = \"revolute\", name = \"mill1\", end1 = \"hub\", end2 = \"blade\", motor = true, motorSpeed = 2}) say(\"mill1 is type \" .. objects.joints.mill1.type)/" 'type = "revolute"'
# A type number that is none.
mistake type2 0 "s/^\tsetPhysicsEnabled(true)\$/&\n\t$mill createJoint({type = 2, name = \"mill1\", end1 = \"hub\", end2 = \"blade\"})/" 'type = 2'
# World coordinates for the hinge's anchor, which is in end1's frame.
mistake anchor 0 "s/^\tsetPhysicsEnabled(true)\$/&\n\t$flap createJoint({type = 3, name = \"flap1_hinge\", end1 = \"pin\", end2 = \"flap1\", x1 = 20, y1 = 20, limit = true, lowerLimit = -0.4, upperLimit = 0.4})/" 'x1 = 20, y1 = 20'
# World anchors as arguments 6 to 9, which only a distance joint reads.
mistake anchorargs 0 "s/^\tsetPhysicsEnabled(true)\$/&\n\t$mill createJoint({type = 3, name = \"mill1\", end1 = \"hub\", end2 = \"blade\", motor = true}, nil, nil, nil, nil, 30, 10, 30, 10)/" '30, 10, 30, 10)'
# A misspelt end.
mistake end 1 "s/^\tsetPhysicsEnabled(true)\$/&\n\t$flap createJoint({type = 3, name = \"flap1_hinge\", end1 = \"flap1_pn\", end2 = \"flap1\"})/" 'end1 = "flap1_pn"'
# A level that is not there.
mistake level 1 's/startLevel("level1")/startLevel("level2")/' 'loadLevel(levelPath'
# A misspelt optional callback, called when the first box falls into the cup.
mistake callback 0 "s/^\tsetPhysicsEnabled(true)\$/&\n\t$cup/; s/^function enterCollision(/function enterCollison(/" 'function enterCollison('
# No worldAttributes, which a game without gravity fields or aiming aid may leave out.
mistake attributes 0 '/^worldAttributes = /,/}$/d' 'local level = nil'
# Its aiming aid's values as 0, which the guide says is the same.
mistake zeros 0 's/simulationAimSpawnTime = 0.4, simulationAimSpeed = 2.5/simulationAimSpawnTime = 0, simulationAimSpeed = 0/' 'simulationAimSpeed = 0'
# A speed below 0, which the aiming aid cannot run on.
mistake negative 0 's/simulationAimSpeed = 2.5/simulationAimSpeed = -1/' 'loadLevel(levelPath'
# An object removed inside the physics step.
mistake locked 1 "s/^\tsetPhysicsEnabled(true)\$/&\n\t$cup/; s/^function enterCollision(nameA, nameB) end\$/function enterCollision(nameA, nameB) removeObject(\"box1\") end/" 'removeObject("box1")'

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

# A runtime error in update: the script's path under the data folder, and the callback it came from,
# in one block.
settle runtime
expect runtime 1 "Exception from game: $main:$at: attempt to index local 'missing' (a nil value)"
expect runtime 1 "$main($at) in update, called by the engine"
within runtime 1 "attempt to index local 'missing'"
# A long one (an error of its own, as the script gave it): whole, once, with the call stack.
settle long
expect long 1 "Exception from game: the level table has no $(printf 'very %.0s' $(seq 60))long entry"
within long 1 "the level table has no"
expect long 1 "$main($at) in update, called by the engine"

# A sound played where it is made, in createStartUpAssets, gets a handle.
settle startsound
expect startsound 1 "starter: start sound plays"

# A joint table's mistakes: each said once at the script's line; the joint is made as without it.
settle motor
expect motor 1 "$main:$at: createJoint: joint \"mill1\": motor is 1, not a boolean (true or false): it is taken as left out (false)"
settle typename
expect typename 1 "starter: mill1 is type 3"
settle type2
expect type2 1 "$main:$at: createJoint: joint \"mill1\": type 2 is no joint type (0 or \"weld\", 1 or \"distance\", 3 or \"revolute\", 4 or \"prismatic\", 5 or \"timer\"); no joint is made"
settle anchor
expect anchor 1 "$main:$at: createJoint: joint \"flap1_hinge\": its anchor x1, y1 = (20, 20) in end1 pin's frame is the world point (40, 40), outside both pin and flap1: x1, y1 are measured from end1's centre along its axes, not in world coordinates (are the ends swapped?)"
settle anchorargs
expect anchorargs 1 "$main:$at: createJoint: joint \"mill1\": arguments 6 to 9 (world anchors) are read only by a distance joint of coordType 1; a revolute joint ignores them (its one anchor is x1, y1 of the table, in end1's frame)"
# An end that names no object stops the game, naming the end and the name.
settle end
expect end 1 "Exception from game: createJoint: Joint bodies are not defined! (flap1_hinge): end1 \"flap1_pn\" names no object"
expect end 1 "$main($at) in startLevel"
within end 1 "Joint bodies are not defined!"

# A level that is not there: said at loadLevel's line; the starter then has no level to build.
settle level
expect level 1 "$main:$at: Unable to load level, reason: Failed to open $work/level/data_iphone/levels/level2.lua with errno 2."

# A misspelt optional callback: the function of the near name is named.
settle callback
expect callback 1 "the game's script has no function enterCollision, called inside a physics step, when an object starts touching a sensor; the engine goes on without it (the script has a function enterCollison: did you mean enterCollision?)"

# No worldAttributes: levels load without a word about them.
settle attributes
within attributes 0 "refused"
expect attributes 1 "starter: level level1 loaded"
# Its aiming aid's values as 0: the same, nothing said.
settle zeros
within zeros 0 "refused"
expect zeros 1 "starter: level level1 loaded"
# Below 0: refused at loadLevel's line, and the game plays on.
settle negative
expect negative 1 "$main:$at: loadLevel: worldAttributes.simulationAimSpeed -1 refused: it must be a finite number above 0, or 0 (or left out) in a game without the aiming aid; the aiming aid keeps 4"
expect negative 1 "starter: level level1 loaded"

# An object removed inside the physics step: the refusal says where to do it.
settle locked
expect locked 1 "Exception from game: removeObject: The physics world is locked: nothing may be made or removed inside a physics step (a collision function); note it there and do it in removeBlocks, called after the step (box1)"
exit 0
