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
# Every process of the run carries this mark, so that check_test_home finds what a test left running.
ENGINE_TEST_RUN="$(cat /proc/sys/kernel/random/uuid)"
export ENGINE_TEST_RUN
# check_leftover_processes RUN_ID: names, ends and fails on every process still running with that
# mark: an engine or server a test left behind is load on every test after it.
check_leftover_processes() {
	# Searched by processes without the mark, so that the search does not find itself.
	leftovers=$(env -u ENGINE_TEST_RUN sh -c 'grep -lzx "ENGINE_TEST_RUN=$1" /proc/[0-9]*/environ 2>/dev/null |
		sed "s,^/proc/\([0-9]*\)/environ$,\1," | grep -vx "$2"' sh "$1" "$$" || true)
	[ -n "$leftovers" ] || return 0
	echo "Tests left processes running (ended now):" >&2
	for leftover in $leftovers; do
		command=$( (tr '\0' ' ' < "/proc/$leftover/cmdline") 2>/dev/null) || continue
		echo "  $leftover: $command" >&2
		kill -TERM "$leftover" 2>/dev/null || true
	done
	# What ignores SIGTERM goes after a grace of a few seconds.
	tries=0
	while [ "$tries" -lt 50 ]; do
		alive=""
		for leftover in $leftovers; do
			state=$(sed 's/.*) //' "/proc/$leftover/stat" 2>/dev/null | cut -c1)
			[ -n "$state" ] && [ "$state" != Z ] && alive="$alive $leftover"
		done
		[ -n "$alive" ] || break
		sleep 0.1
		tries=$((tries + 1))
	done
	for leftover in $alive; do
		kill -KILL "$leftover" 2>/dev/null || true
	done
	return 1
}
check_test_home() {
	home_status=0
	check_leftover_processes "$ENGINE_TEST_RUN" || home_status=1
	left=$(cd "$test_home" && find . -path ./runtime -prune -o ! -type d -print)
	if [ -n "$left" ]; then
		echo "Tests wrote into the home folder instead of their scratch folders ($test_home):" >&2
		echo "$left" >&2
		return 1
	fi
	return $home_status
}
