#!/bin/sh
# An idle window's cost: a game that draws nothing, in a window on a private Xvfb, against LÖVE's
# empty game (Debian's love) in a window of the same size, run alternately. Each round starts one
# program, lets it settle, then reads its main thread's CPU time and wake-ups (voluntary context
# switches) over a few seconds from /proc. Prints each round, the medians, the ratios engine/love
# and the load average before and after. Installs nothing; without `love` only the engine is
# measured. Not part of CI: the figures need a quiet machine, or many rounds on a busy one.
#
#   tools/idle-compare.sh [ROUNDS [SECONDS]]     (default 5 rounds of 5 s; build/engine must exist)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
engine="$here/build/engine"
rounds=${1:-5}
seconds=${2:-5}
settle=2
[ -x "$engine" ] || { echo "build/engine is missing: build first" >&2; exit 1; }
. "$here/tools/private-xvfb.sh"
work=$(mktemp -d)
xvfb_pid=""
program=""
cleanup() {
	[ -n "$program" ] && kill -KILL "$program" 2>/dev/null
	[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
	rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The engine's empty game: every callback the engine calls, doing nothing.
ENGINE_BUILD="$here/build" "$here/tools/new-game" "$work/empty" > /dev/null
cat > "$work/empty/src/scripts_common/gamelogic.lua" <<'LUA'
function updateValues() end
function createStartUpAssets() end
function gameResumed() end
function gamePaused() end
function update() end
function draw() end
function applyForcesAtPhysicsStep() end
function removeBlocks() end
function clearLuaForceFunctions() end
function blockCollision() end
function onLoadLuaFileFail() end
function enableGameCenter() end
function disableGameCenter() end
function resolutionChanged() end
function selectObjectAnimation() end
function enterCollision() end
function exitCollision() end
function projectileCollision() end
function inAppPurchasingBecameAvailable() end
function hideLoadingInitGameCenter() end
function gameCenterAchievementsLoaded() end
function achievementRegisteredCallback() end
function setIndicatorPositions() end
function hideLoadingLeaderboards() end
function hideLoadingAchievements() end
function nativecallback_urlResponse() end
function setInstalledApps() end
function setInstalledAppsOffline() end
LUA
ENGINE_BUILD="$here/build" "$here/tools/new-game" "$work/empty" > /dev/null

love=$(command -v love || true)
if [ -n "$love" ]; then
	mkdir -p "$work/love"
	cat > "$work/love/conf.lua" <<'LUA'
function love.conf(t) t.window.width = 960 t.window.height = 640 end
LUA
	: > "$work/love/main.lua"
fi

private_xvfb "$work"

# main_thread PID: "CPU-ticks wake-ups" of the main thread so far.
main_thread() {
	t=$(sed 's/.*) //' "/proc/$1/task/$1/stat" | awk '{ print $12 + $13 }')
	v=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/task/$1/status")
	echo "$t $v"
}

# measure NAME COMMAND...: one round; appends "cpu-percent wake-ups-per-second" to $work/NAME.txt.
measure() {
	name=$1
	shift
	"$@" > "$work/$name.log" 2>&1 &
	program=$!
	sleep "$settle"
	if [ ! -e "/proc/$program/task/$program/stat" ]; then
		echo "$name ended before it was measured (see $work/$name.log)" >&2
		tail -n 5 "$work/$name.log" >&2
		exit 1
	fi
	set -- $(main_thread "$program")
	sleep "$seconds"
	set -- "$@" $(main_thread "$program")
	kill -KILL "$program" 2>/dev/null
	wait "$program" 2>/dev/null || true
	program=""
	hz=$(getconf CLK_TCK)
	awk -v t0="$1" -v v0="$2" -v t1="$3" -v v1="$4" -v s="$seconds" -v hz="$hz" \
		'BEGIN { printf "%.2f %.1f\n", 100 * (t1 - t0) / hz / s, (v1 - v0) / s }' | tee -a "$work/$name.txt"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores; $rounds rounds of $seconds s after $settle s"
: > "$work/engine.txt"
: > "$work/love.txt"
i=0
while [ "$i" -lt "$rounds" ]; do
	printf "round %d engine (CPU %%, wake-ups/s): " $((i + 1))
	measure engine "$engine" --window --size 960x640 --data "$work/empty" --user "$work/user"
	if [ -n "$love" ]; then
		printf "round %d love   (CPU %%, wake-ups/s): " $((i + 1))
		measure love "$love" "$work/love"
	fi
	i=$((i + 1))
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

ec=$(cut -d' ' -f1 "$work/engine.txt" | median)
ew=$(cut -d' ' -f2 "$work/engine.txt" | median)
echo "engine, empty game in a window: median main-thread CPU ${ec} %, ${ew} wake-ups/s"
if [ -n "$love" ]; then
	lc=$(cut -d' ' -f1 "$work/love.txt" | median)
	lw=$(cut -d' ' -f2 "$work/love.txt" | median)
	echo "love, empty game in a window:   median main-thread CPU ${lc} %, ${lw} wake-ups/s"
	awk -v ec="$ec" -v lc="$lc" -v ew="$ew" -v lw="$lw" 'BEGIN {
		printf "ratio engine/love: CPU %s, wake-ups %s\n", (lc > 0 ? sprintf("%.2f", ec / lc) : "n/a"),
			(lw > 0 ? sprintf("%.2f", ew / lw) : "n/a") }'
else
	echo "love is not installed (Debian package love): no side-by-side"
fi
