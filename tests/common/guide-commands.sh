#!/bin/sh
# Runs every command of docs/first-game.md in order, from a folder standing for the top of the
# tree (tools/ and build/ link to this tree's), so the guide stays true. A "sh" block's lines
# must each exit 0; a "sh window" block's lines play in a window under a virtual X server until
# the game has started (its log, a file, says so as it is written), then get a termination signal
# and must end with 0. The log lines it shows with a script's line must be the starter's, its
# "lua" excerpts the example game's, the guide's table of callbacks must be the engine's, and its
# operations must be registered.
# Usage: guide-commands.sh ENGINE SOURCE_DIR WORK
set -e
. "$(dirname "$0")/wait-for-line.sh"
engine="$1"
repo="$2"
work="$3"
. "$(dirname "$0")/work-folder.sh"
guide="$repo/docs/first-game.md"
export ENGINE_BUILD="$(cd "$(dirname "$engine")" && pwd)"
top="$work/top"
mkdir -p "$top"
ln -s "$repo/tools" "$top/tools"
ln -s "$ENGINE_BUILD" "$top/build"
ln -s "$repo/docs" "$top/docs"

# The commands, one per line: "sh<TAB>command" or "window<TAB>command".
awk '
	/^```sh window$/ { kind = "window"; next }
	/^```sh$/ { kind = "sh"; next }
	/^```/ { kind = ""; next }
	kind != "" && $0 !~ /^[ \t]*(#|$)/ { print kind "\t" $0 }
' "$guide" > "$work/commands"
test "$(wc -l < "$work/commands")" -ge 8

n=0
while IFS="$(printf '\t')" read -r kind command; do
	n=$((n + 1))
	echo "guide command $n ($kind): $command"
	if [ "$kind" = sh ]; then
		if ! (cd "$top" && sh -c "$command") > "$work/command-$n.log" 2>&1; then
			cat "$work/command-$n.log"
			echo "guide command $n failed: $command"
			exit 1
		fi
	else
		log="$work/command-$n.log"
		cat > "$work/window-$n.sh" <<WINDOW
set -e
. "$(dirname "$0")/wait-for-line.sh"
. "$(dirname "$0")/background.sh"
cd "$top"
start_background window sh -c 'echo \$\$ > "$work/window.pid"; exec $command' > "$log" 2>&1
wait_for_line "starter: resumed" "$log"
kill -TERM \$(cat "$work/window.pid")
wait \$!
WINDOW
		if ! xvfb-run -a -n "$((100 + ($$ + n) % 400))" -s "-screen 0 1280x1024x24" sh "$work/window-$n.sh"; then
			cat "$log"
			echo "guide command $n failed in a window: $command"
			exit 1
		fi
		grep -q "starter: paused" "$log"
	fi
	tail -n 3 "$work/command-$n.log"
done < "$work/commands"

# The log lines it shows beside a script's line are the engine's for the starter: each block of
# them, every line, is in what the starter prints with the edits below (made one at a time, as
# the guide's commands would: packed by tools/new-game mygame, played headless).
awk '
	/^```/ { fenced = !fenced; next }
	!fenced && /^    [^ ]/ { block = block substr($0, 5) "\n"; if ($0 ~ /gamelogic\.lua[:(][0-9]/) shown = 1; next }
	{ if (shown) printf "%s", block; block = ""; shown = 0 }
	END { if (shown) printf "%s", block }
' "$guide" > "$work/samples"
test "$(wc -l < "$work/samples")" -ge 8
samples="$work/samples-top"
mkdir -p "$samples"
ln -s "$repo/tools" "$samples/tools"
ln -s "$ENGINE_BUILD" "$samples/build"
(cd "$samples" && tools/new-game mygame > /dev/null && cp -R mygame/src good-src)
: > "$work/samples.log"
for edit in 's/res.drawSprite("panel"/res.drawSprite("pannel"/' 's/createBox(name, "box"/createBox(name, "boks"/' \
	's/res.useFont("FONT_BASIC_DEFAULT")/res.useFont("FONT_BASIK")/' 's/"TEXTS_BASIC", "SCORE"/"TEXTS_BASIC", "SCOER"/' \
	's/res.playAudio("drop"/res.playAudio("dorp"/' \
	's/^function update(scaledDt, dt)$/&\n\tif game.score > 0 if game.best then end end/' \
	's/^function update(scaledDt, dt)$/&\n\tlocal missing = nil\n\tmissing.field = 1/' \
	's/startLevel("level1")/startLevel("level2")/'; do
	(
		cd "$samples"
		rm -rf mygame/src
		cp -R good-src mygame/src
		sed -i "$edit" mygame/src/scripts_common/gamelogic.lua
		if tools/new-game mygame > packed.log 2>&1; then
			build/engine --data mygame --user mygame/samples --frames 200 >> "$work/samples.log" 2>&1 || true
		fi
		cat packed.log >> "$work/samples.log"
	)
done
while IFS= read -r line; do
	if ! grep -qxF -- "$line" "$work/samples.log"; then
		echo "the guide shows a line the starter does not print: $line"
		exit 1
	fi
done < "$work/samples"

# Its Lua excerpts are the examples' own lines (the marble run's and the hill car's, which its
# commands above run), but for the purchase pattern, which the demo's store callback follows (its
# run checks a purchase handed over again is applied once).
cat "$repo/docs/examples/marble-run.lua" "$repo/docs/examples/hill-car.lua" > "$work/examples.lua"
awk '/^## / { purchases = ($0 == "## Purchases counted once") } /^```lua$/ { lua = 1; next } /^```/ { lua = 0; next } lua && NF && !purchases' "$guide" > "$work/excerpts"
test "$(wc -l < "$work/excerpts")" -ge 30
while IFS= read -r line; do
	if ! grep -qxF -- "$line" "$work/examples.lua"; then
		echo "the guide shows a line that is in neither docs/examples/marble-run.lua nor docs/examples/hill-car.lua: $line"
		exit 1
	fi
done < "$work/excerpts"

# The smallest build it names makes what the guide runs (build/engine) and what tools/new-game
# asks for when it is missing.
targets=$(sed -n 's/^ *cmake --build build --target //p' "$guide")
test "$targets" = "engine datapack qf3d"
grep -qF "cmake --build build --target $targets" "$repo/tools/new-game"
test -x "$ENGINE_BUILD/engine" && test -x "$ENGINE_BUILD/tools/datapack/datapack" && test -x "$ENGINE_BUILD/tools/qf3d/qf3d"

# The callbacks' table is the engine's own.
"$engine" --list-operations > "$work/operations.md"
sed -n '/^## Callbacks/,/^## /p' "$work/operations.md" | grep '^| `' > "$work/callbacks"
test "$(wc -l < "$work/callbacks")" -ge 20
while IFS= read -r row; do
	if ! grep -qxF -- "$row" "$guide"; then
		echo "the guide's callbacks differ from the engine's; missing row: $row"
		exit 1
	fi
done < "$work/callbacks"
# Its twenty operations are registered.
sed -n '/^## Twenty operations/,/^## /p' "$guide" | sed -n 's/^| `\([A-Za-z_.]*\)` |.*/\1/p' > "$work/operations"
test "$(wc -l < "$work/operations")" -eq 20
while IFS= read -r name; do
	grep -q "^| \`${name#res.}\` |" "$work/operations.md" || { echo "the guide names $name, which is not registered"; exit 1; }
done < "$work/operations"
exit 0
