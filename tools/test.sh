#!/bin/sh
# Installs what is missing, builds everything and runs every test through CTest.
set -e
cd "$(dirname "$0")/.."
tools/install-deps.sh
# Each test program runs as ENGINE_TEST_SHARDS processes (default 8), each a share of its tests.
# One layout for this run, CI's and the busy check's: the AddressSanitizer pass needs shards (a
# process's start and leak check cost more than most tests), so shards are the layout all of them
# can share, and a third less work than a process a test. 0 gives a process a test.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TEST_SHARDS="${ENGINE_TEST_SHARDS:-8}"
cmake --build build
cd build
. ../tools/test-env.sh
# Each process runs its tests in an order of this run's own (the seed is printed).
. ../tools/test-order.sh
ctest --output-on-failure -j"$(nproc)"
check_test_home

# The threaded libraries' tests again under ThreadSanitizer (CI runs that pass beside the
# AddressSanitizer one instead).
cd ..
if [ -z "$ENGINE_SKIP_TSAN" ]; then
  tools/tsan.sh
fi
