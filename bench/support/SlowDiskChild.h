#ifndef BENCH_SUPPORT_SLOWDISKCHILD_H
#define BENCH_SUPPORT_SLOWDISKCHILD_H

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace benchsupport
{
/**
 * In a forked child: runs `engine` on the demo for `frames` frames with every sync `delayMs`
 * slower through the shim, its output in WORK/out, its folders under `work` and the shim's events
 * in `log`; `waits` asks the shim for the main thread's long waits too. Never returns.
 */
[[noreturn]] inline void execEngineOnSlowDisk(const std::string& engine, const std::string& shim, const std::string& work, const std::string& log,
	int delayMs, int frames, bool waits)
{
	const int out = open((work + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
		_exit(90);
	setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
	setenv("XDG_STATE_HOME", (work + "/state").c_str(), 1);
	setenv("XDG_CACHE_HOME", (work + "/cache").c_str(), 1);
	setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
	// The sound server's client keeps its socket folder here rather than in TMPDIR.
	const std::string runtime = work + "/runtime";
	mkdir(runtime.c_str(), 0700);
	setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
	setenv("ENGINE_ANALYTICS_BASE_URL", "http://127.0.0.1:9", 1);
	unsetenv("DEMO_SERVER");
	// By name from its folder: LD_PRELOAD splits at spaces, and a build folder may have one.
	const size_t slash = shim.rfind('/');
	setenv("LD_PRELOAD", shim.substr(slash + 1).c_str(), 1);
	const char* libraries = std::getenv("LD_LIBRARY_PATH");
	setenv("LD_LIBRARY_PATH", (shim.substr(0, slash) + (libraries && *libraries ? ":" + std::string(libraries) : "")).c_str(), 1);
	setenv("SLOW_SYNC_MS", std::to_string(delayMs).c_str(), 1);
	setenv("SLOW_SYNC_LOG", log.c_str(), 1);
	if (waits)
		setenv("SLOW_SYNC_WAITS", "1", 1);
	const std::string user = work + "/user";
	const std::string count = std::to_string(frames);
	execl(engine.c_str(), engine.c_str(), "--user", user.c_str(), "--frames", count.c_str(), static_cast<char*>(nullptr));
	_exit(91);
}
}

#endif
