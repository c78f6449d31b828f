#!/bin/sh
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer (Debug, GCC) in a
# build folder of their own and runs them through CTest; the first report fails the run.
# GCC leaves float-to-integer overflow out of "undefined": it is named on its own.
# ENGINE_JOBS caps the build and test processes (default: all cores); ENGINE_CONFIGURE_ONLY=1 only
# configures the build folder.
set -e
cd "$(dirname "$0")/.."
BUILD=${ENGINE_SANITIZE_BUILD:-build-asan}
JOBS=${ENGINE_JOBS:-$(nproc)}
# Each GoogleTest program runs as this many processes, each a share of its tests: an instrumented
# process's start and exit-time leak check cost more than most tests (one process a test took
# about twice the CPU).
SHARDS=${ENGINE_TEST_SHARDS:-8}
# -O1 keeps the checks and makes the instrumented engine several times faster than -O0. The test
# code itself is compiled at -O0: with the checks, -O1 doubles its compile time and saves nothing
# measurable when the tests run (their time is spent in the engine).
SANITIZERS="address,undefined,float-cast-overflow"
FLAGS="-O1 -fsanitize=$SANITIZERS -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow"
# Line tables only (-g1): reports keep file and line, the build is a quarter faster. Sources are
# compiled eight to a unit, as in every build. The tests' hang guards are three times the plain
# build's: instrumented programs run that much slower, more on a loaded machine.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DENGINE_BUILD_BENCH=OFF -DENGINE_CHECK_HEADERS=OFF -DENGINE_TEST_SHARDS="$SHARDS" \
  -DENGINE_TEST_TIMEOUT_SCALE=3 \
  -DENGINE_TEST_CODE_FLAGS="-O0;-g1" \
  -DENGINE_WINDOW_TEST_ENVIRONMENT="ASAN_OPTIONS=string_append::detect_leaks=0" \
  -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$SANITIZERS" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$SANITIZERS"
[ -z "$ENGINE_CONFIGURE_ONLY" ] || exit 0
cmake --build "$BUILD" -j"$JOBS"
. tools/sanitizer-env.sh
repo=$(pwd)
cd "$BUILD"
. "$repo/tools/test-env.sh"
# In an order of this run's own, as the plain pass (the seed is printed).
. "$repo/tools/test-order.sh"
# The game in an SDL window (the host's own tests, the game, the programs under a virtual X
# server): SDL unloads the GL driver it loaded at quit, so the driver's blocks are reported
# from an unknown module that no suppression can name. GTK and WebKit keep their
# process-wide blocks to the end. Those tests run with every other check but without the
# leak check (ENGINE_WINDOW_TEST_ENVIRONMENT above: the programs, and the GoogleTest cases in
# shards of their own), in one run with the rest: the game in a window keeps a core busy here,
# and a second run beside or after this one only left cores idle or made every process slower.
ctest --output-on-failure -j"$JOBS"
check_test_home
