#!/bin/sh
# Installs what is missing, builds everything and runs every test through CTest.
set -e
cd "$(dirname "$0")/.."
tools/install-deps.sh
# ENGINE_TEST_SHARDS: run each test program as that many processes, each a share of its tests
# (CI does); unset, each test is a process of its own.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TEST_SHARDS="${ENGINE_TEST_SHARDS:-0}"
cmake --build build
cd build
. ../tools/test-env.sh
ctest --output-on-failure -j"$(nproc)"
check_test_home

# The threaded libraries' tests again under ThreadSanitizer (CI runs that pass beside the
# AddressSanitizer one instead).
cd ..
if [ -z "$ENGINE_SKIP_TSAN" ]; then
  tools/tsan.sh
fi
