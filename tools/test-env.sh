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
# Some tests run the scripts and load the modules they put in their scratch folders: where the
# system's temporary folder runs no programs (mounted noexec, as on hardened machines), those
# folders go under the build folder instead.
if findmnt -no OPTIONS --target "${TMPDIR:-/tmp}" 2>/dev/null | tr , '\n' | grep -qx noexec; then
	export TMPDIR="$(pwd)/test-tmp"
	rm -rf "$TMPDIR"
	mkdir -p "$TMPDIR"
fi
# The tests get a home of the run's own, so that one which forgets its scratch folder writes
# neither into the user's home nor into the home a CI machine's runs share; check_test_home, run
# after the tests, names whatever was left there.
test_home="$(pwd)/test-home"
rm -rf "$test_home"
mkdir -p "$test_home/runtime"
chmod 700 "$test_home/runtime"
export HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config" XDG_STATE_HOME="$test_home/.local/state"
export XDG_CACHE_HOME="$test_home/.cache" XDG_DATA_HOME="$test_home/.local/share"
# Sound servers' clients keep their sockets and locks here instead of a new folder under /tmp a run.
export XDG_RUNTIME_DIR="$test_home/runtime"
check_test_home() {
	left=$(cd "$test_home" && find . -path ./runtime -prune -o ! -type d -print)
	if [ -n "$left" ]; then
		echo "Tests wrote into the home folder instead of their scratch folders ($test_home):" >&2
		echo "$left" >&2
		return 1
	fi
}
