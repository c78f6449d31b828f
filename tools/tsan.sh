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
# AddressSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DENGINE_CHECK_HEADERS=OFF -DENGINE_TEST_TIMEOUT_SCALE=3 \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
[ -z "$ENGINE_CONFIGURE_ONLY" ] || exit 0
cmake --build build-tsan -j"$JOBS" --target audio_tests demo_audio analytics_tests net_tests gamecore_threaded_tests io_tests pf_tests
cd build-tsan
export TSAN_OPTIONS="halt_on_error=1 suppressions='$(pwd)/../tests/tsan.supp'"
. ../tools/test-env.sh
ctest --output-on-failure -j"$TEST_JOBS" \
  -R '^(AudioReader|CompositeAudioClip|AudioMixer|AgentTest|EventTest|HttpRequest|IdentifierTest|ProtocolData|ReportTest|SendTest|SessionTest|TransportTest|UtilTest|WorkerTest|RatingPromptTest)\.|^FileWriter\.(Callers|AFailed|ALink|Stale)|^PfTest\.UserDefaults'
# The output tests time real playback: one at a time, so the instrumented mixing threads keep pace.
ctest --output-on-failure -j1 -R '^AudioOutput\.'
check_test_home
