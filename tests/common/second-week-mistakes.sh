#!/bin/sh
# The mistakes a team makes once its game grows (a pinball table: a plunger on a slider, flippers
# on motor hinges, a gravity well, a spring, its ground as a chain, its own pictures and texts, a
# loop that makes nine hinges), each on a copy of the starter game of its own, packed by
# tools/new-game and played headless: one table of the mistake, the file it is in and the line it
# must print, once, at that file's line. None stops the game.
# Usage: second-week-mistakes.sh ENGINE SOURCE_DIR WORK
set -e
engine="$1"
repo="$2"
work="$3"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/background.sh"
export ENGINE_BUILD="$(dirname "$engine")"
game="$work/mygame"
main=scripts_common/gamelogic.lua
content=content/content.lua
"$repo/tools/new-game" "$game" > /dev/null

# The objects, made beside the starter's floor once physics is on: a table edge and a plunger; a
# pin and a flipper whose end reaches the pin's centre; a pin and a flap.
plunger='createBox("edge", "box", 40, 20, 1, 1, 0, 0.5, 0, true, false, 1) createBox("plunger", "box", 40, 23, 1, 3, 1, 0.5, 0, true, false, 1)'
flipper='createBox("pin", "box", 20, 20, 0.5, 0.5, 0, 0.5, 0, true, false, 1) createBox("flipper", "box", 22, 20, 4, 0.5, 1, 0.5, 0, true, false, 1)'
flap='createBox("pin", "box", 20, 20, 0.5, 0.5, 0, 0.5, 0, true, false, 1) createBox("flap1", "box", 23, 20, 6, 0.4, 1, 0.5, 0, true, false, 1)'
physics='^\tsetPhysicsEnabled(true)$'

# The table: NAME|FILE|EDIT (sed, on src/FILE)|MARKER (the text of the line told)|LINE (what follows "FILE:line: ").
# The packer's warnings name the description's entry instead of a line.
table() {
	cat <<EOF
axis|$main|s/$physics/&\n\t$plunger createJoint({type = "prismatic", name = "plunger1", end1 = "edge", end2 = "plunger", lowerLimit = 0, upperLimit = 2})/|name = "plunger1"|createJoint: joint "plunger1": a prismatic joint without an axis (worldAxisX and worldAxisY are 0 or left out): nothing keeps end2 on a line, it only keeps its angle; give the direction of the slide, as worldAxisY = 1 for up and down
slider|$main|s/$physics/&\n\t$plunger createJoint({type = "prismatic", name = "plunger1", end1 = "plunger", end2 = "edge", worldAxisY = 1, lowerLimit = 0, upperLimit = 2})/|name = "plunger1"|createJoint: joint "plunger1": end2 edge is static and end1 plunger moves: the slider moves end1, so its motor and limits act on plunger the other way round (a positive motorSpeed moves it against the axis); are the ends swapped? end2 is the object that slides
hinge|$main|s/$physics/&\n\t$flipper createJoint({type = "revolute", name = "flipper1", end1 = "flipper", end2 = "pin", x1 = -2, y1 = 0, motor = true, motorSpeed = 5, maxTorque = 1000, limit = true, lowerLimit = -0.5, upperLimit = 0.5})/|name = "flipper1"|createJoint: joint "flipper1": end2 pin is static and end1 flipper moves: the hinge turns end1, so its motor and limits act on flipper the other way round (a positive motorSpeed turns it anticlockwise); are the ends swapped? end2 is the object that turns
degrees|$main|s/$physics/&\n\t$flap createJoint({type = "revolute", name = "flap1_hinge", end1 = "pin", end2 = "flap1", limit = true, lowerLimit = -57, upperLimit = 57})/|lowerLimit = -57|createJoint: joint "flap1_hinge": lowerLimit -57 and upperLimit 57 lie outside one turn (-6.283 to 6.283): a hinge's limits are radians, not degrees? (-57 and 57 degrees are -0.9948 and 0.9948 radians: math.rad(-57) and math.rad(57))
field|$main|s/$physics/&\n\tcreateBox("well", "box", 40, 21, 10, 10, 0, 0.5, 0, true, false, 1) setObjectParameter("well", 21, 2) setObjectParameter("well", 27, 5)/|setObjectParameter("well", 21, 2)|setObjectParameter: "well" is a gravity field (kind 2) but not a sensor: it is solid, objects bounce off it and it pulls none; call setAsSensor("well", true)
key|$content|s/{ name = "box", picture = "images\/box.png" }/{ name = "box", picture = "images\/box.png", pivott = { 20, 40 } }/|pivott|sheets[1] "images/game.sheet": sprites[2] "box": "pivott" is no key of a sprite (did you mean "pivot"?); it is ignored
glyph|$main|s/ .. "   " ..$/ .. " → " ../|res.drawString("", line|res.drawString: the font FONT_BASIC_DEFAULT has no glyph for U+2192 "→": it is not drawn (its face "DejaVu Sans Book" has it: add it to the font's "ranges" in the content description)
glyphface|$main|s/ .. "   " ..$/ .. " 中 " ../|res.drawString("", line|res.drawString: the font FONT_BASIC_DEFAULT has no glyph for U+4E2D "中": it is not drawn (its face "DejaVu Sans Book" has no such character: give the font a face that has it, its "font" in the content description, or leave the character out)
chain|$main|s/$physics/&\n\tclearVertices() addVertex(0, 26) addVertex(0, 26) createLineShape("hills", "", 0, 0, 0, 0, 0, 0.9, 0, true, false, 0)/|createLineShape("hills"|createLineShape: the chain "hills" has 2 points, all at (0, 26): a chain needs two distinct points at least, each given by addVertex(x, y) (units from the object's x, y) after clearVertices and before createLineShape; it is made without a shape, and everything falls through it
spring|$main|s/$physics/&\n\t$plunger createJoint({type = "distance", name = "plungerSpring", end1 = "edge", end2 = "plunger", frequency = 40})/|frequency = 40|createJoint: joint "plungerSpring": frequency 40 hertz is above 15, half the 30 physics steps a second: the steps cannot follow a spring that fast, which holds like a rod and jolts its ends (a car bounces or flips); give at most 15 (a car's suspension: 2 to 6)
loop|$main|s/$physics/&\n\t$flap for i = 1, 9 do createJoint({type = "revolute", name = "flap" .. i, end1 = "pin", end2 = "flap1", limit = true, lowerLimit = -57, upperLimit = 57}) end/|for i = 1, 9 do|createJoint: joint "flap1": lowerLimit -57 and upperLimit 57 lie outside one turn (-6.283 to 6.283): a hinge's limits are radians, not degrees? (-57 and 57 degrees are -0.9948 and 0.9948 radians: math.rad(-57) and math.rad(57))
EOF
}

# Each mistake on its copy, packed and played for 100 frames on a small surface, two at a time.
table > "$work/table"
started=0
while IFS='|' read -r name file edit marker line; do
	dir="$work/$name"
	cp -R "$game" "$dir"
	sed -i "$edit" "$dir/src/$file"
	! cmp -s "$game/src/$file" "$dir/src/$file" || { echo "$name: the edit did not apply"; exit 1; }
	start_background job sh -c '
		"$2/tools/new-game" "$3" > "$4.pack" 2>&1 &&
			"$5" --data "$3" --user "$4.user" --frames 100 --size 240x160 > "$4.log" 2>&1
		echo $? > "$4.rc"' sh "$name" "$repo" "$dir" "$work/$name" "$engine"
	started=$((started + 1))
	[ $((started % 2)) -ne 0 ] || wait
done < "$work/table"
wait

# What each printed: the line once, at the edited line of its file (the packer's warning names the
# description and the entry), and the game played to its end.
while IFS='|' read -r name file edit marker line; do
	dir="$work/$name"
	if [ "$file" = "$content" ]; then
		want="qf3d: warning: $dir/src/$file: $line"
		log="$work/$name.pack"
	else
		at=$(grep -nF -- "$marker" "$dir/src/$file" | head -n 1 | cut -d: -f1)
		want="$file:$at: $line"
		log="$work/$name.log"
	fi
	rc=$(cat "$work/$name.rc")
	n=$(grep -cxF -- "$want" "$log" || true)
	if [ "$rc" -ne 0 ] || [ "$n" -ne 1 ]; then
		cat "$work/$name.pack" "$work/$name.log" 2>/dev/null || true
		echo "$name: ended with $rc; \"$want\" is there $n times, not once"
		exit 1
	fi
	echo "$name: $want"
done < "$work/table"

# Nine hinges made by one line of a loop: one line in all, not one for each joint.
n=$(grep -c "outside one turn" "$work/loop.log" || true)
if [ "$n" -ne 1 ]; then
	cat "$work/loop.log"
	echo "loop: the degrees are said $n times, not once"
	exit 1
fi
