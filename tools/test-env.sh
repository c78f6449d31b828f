# Sourced by the scripts that run the tests, in the build folder whose tests they run.
#
# Mesa's llvmpipe draws on the calling thread: with a test on every core its own threads (one a
# core, in every test process) only wait on each other.
export LP_NUM_THREADS="${LP_NUM_THREADS-0}"
# The GL driver's compiled shaders and GStreamer's list of plugins are made once for the run
# instead of in every test's own cache folder: each test's first GL context compiled the same
# shaders again (under AddressSanitizer about a tenth of the pass's CPU time). Only those two
# caches are shared: what the engine keeps stays in each test's own folders.
export MESA_SHADER_CACHE_DIR="${MESA_SHADER_CACHE_DIR-$(pwd)/test-driver-cache}"
export GST_REGISTRY="${GST_REGISTRY-$(pwd)/test-driver-cache/gstreamer-registry.bin}"
mkdir -p "$MESA_SHADER_CACHE_DIR" "$(dirname "$GST_REGISTRY")"
