#!/bin/sh
# Runs every test of a built tree with busy loops beside it (4 per core unless ENGINE_BUSY_LOOPS
# says otherwise), as on a shared CI machine: a test that bounds real time more tightly than a
# hang guard, or that counts on being scheduled promptly, fails here. Not part of CI.
#
#   tools/busy-test.sh [BUILD-FOLDER] [CTEST-OPTIONS...]   # default folder: build
#
# ENGINE_JOBS caps the test processes (default: all cores). Exits with CTest's status.
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
if [ ! -f "$build/CTestTestfile.cmake" ]; then
	echo "busy-test: no built tree in $build (build it first, e.g. with tools/test.sh)" >&2
	exit 2
fi
# The layout CI runs (each test program as shards, tools/test.sh's default): a tree of one process
# a test would pass or fail here on scheduling CI never sees.
shards=$(sed -n 's/^ENGINE_TEST_SHARDS:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
if [ "${shards:-0}" -eq 0 ]; then
	echo "busy-test: $build runs one process a test, not CI's layout: configure it with -DENGINE_TEST_SHARDS=8 (tools/test.sh does)" >&2
	exit 2
fi
loops=${ENGINE_BUSY_LOOPS:-$(( 4 * $(nproc) ))}
jobs=${ENGINE_JOBS:-$(nproc)}
loop_pids=""
stop_loops() {
	for pid in $loop_pids; do
		kill "$pid" 2>/dev/null || true
	done
}
trap stop_loops EXIT
trap 'exit 1' INT TERM
i=0
while [ "$i" -lt "$loops" ]; do
	sh -c 'while :; do :; done' &
	loop_pids="$loop_pids $!"
	i=$((i + 1))
done
echo "busy-test: $loops busy loops beside ctest -j$jobs in $build"
# A tree built with AddressSanitizer runs as tools/sanitize.sh runs it; any other as tools/test.sh
# runs it.
if grep -q '^CMAKE_CXX_FLAGS:STRING=.*-fsanitize=address' "$build/CMakeCache.txt" 2>/dev/null; then
	. tools/sanitizer-env.sh
fi
repo=$(pwd)
cd "$build"
. "$repo/tools/test-env.sh"
status=0
ctest --output-on-failure -j"$jobs" "$@" || status=$?
check_test_home || status=1
exit $status
