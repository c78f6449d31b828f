#!/bin/sh
# The threaded libraries' tests under ThreadSanitizer, in a build folder of their own: the
# mixing thread, the analytics sender, HTTP requests, the game core's worker replies and
# rating-prompt counters, and the file writer's threads (its tests that fork are left out:
# ThreadSanitizer stops a child that starts threads after a threaded parent forked it).
# ENGINE_JOBS caps the build and test processes (default: all cores), ENGINE_TEST_JOBS the test
# processes alone (default: ENGINE_JOBS); ENGINE_CONFIGURE_ONLY=1 only configures the build folder.
set -e
cd "$(dirname "$0")/.."
JOBS=${ENGINE_JOBS:-$(nproc)}
TEST_JOBS=${ENGINE_TEST_JOBS:-$JOBS}
# Line tables only (-g1): reports keep file and line, the build is faster. The test code gets
# -O1 (ENGINE_TEST_CODE_FLAGS); only the programs whose tests run here are built, their sources
# eight to a unit as in every build. Hang guards three times the plain build's, as under
# AddressSanitizer. One process a test (ENGINE_TEST_SHARDS=0): the pass picks single tests of a
# program, so there is no order of tests in a process to shuffle (tools/test-order.sh).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DENGINE_CHECK_HEADERS=OFF -DENGINE_TEST_TIMEOUT_SCALE=3 -DENGINE_TEST_SHARDS=0 \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
[ -z "$ENGINE_CONFIGURE_ONLY" ] || exit 0
# The tests this pass runs are those registered with TSAN (label tsan); target tsan_tests builds
# what they run.
cmake --build build-tsan -j"$JOBS" --target tsan_tests
cd build-tsan
export TSAN_OPTIONS="halt_on_error=1 suppressions='$(pwd)/../tests/tsan.supp'"
. ../tools/test-env.sh
ctest --output-on-failure -j"$TEST_JOBS" -L tsan -LE tsan-serial
# The output tests time real playback: one at a time, so the instrumented mixing threads keep pace.
ctest --output-on-failure -j1 -L tsan-serial
check_test_home
