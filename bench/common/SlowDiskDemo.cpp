// The demo on a slow disk: runs the engine headless on a fresh user's folders, once as the disk
// is and once with every fsync and fdatasync slower (the LD_PRELOAD shim of tests/support), and
// prints for each run the longest gap between two presented frames and the time from the last
// frame to the end of the process. Nothing is asserted: the figures are for reading; a run that
// does not end within ten minutes is killed and reported. Its scratch folders go under TMPDIR and
// are removed when it is interrupted too.
//
//   slow_disk_demo [--frames N] [--delay MS] [--runs R] [--engine PATH]
// (--engine: another build's engine, to compare with.)
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <support/TempDir.h>
#include "../support/SlowDiskChild.h"

namespace
{
volatile sig_atomic_t g_stop = 0;

void onStop(int)
{
	g_stop = 1;
}

long long nowNanos()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Figures
{
	bool ended = false;
	int exitStatus = -1;
	int frames = 0;
	int syncs = 0;
	// Syncs of files (not folders) by what they hold.
	std::map<std::string, int> kinds;
	int gapFrame = 0;
	double longestGap = 0;
	double exitAfterLastFrame = 0;
};

std::string g_engine = ENGINE_EXE;

std::string kindOf(const std::string& path)
{
	if (path.find("nalytics") != std::string::npos)
		return "analytics";
	if (path.find("/user/") != std::string::npos)
		return "saves";
	if (path.find("defaults.json") != std::string::npos)
		return "defaults";
	if (path.find("/state/") != std::string::npos)
		return "service state";
	return "other";
}

Figures runOnce(int frames, int delayMs, int run)
{
	Figures f;
	const support::TempDir scratch(std::nothrow, "slow-disk-demo");
	if (scratch.path().empty())
	{
		std::perror("slow_disk_demo: a scratch folder under TMPDIR");
		return f;
	}
	const std::string work = scratch.path();
	const std::string log = work + "/events";
	const pid_t child = fork();
	if (child == 0)
		benchsupport::execEngineOnSlowDisk(g_engine, SLOW_SYNC_SHIM, work, log, delayMs, frames, false);
	// The end of the process, to the moment: a pidfd becomes readable when it ends.
	const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
	long long ended = 0;
	if (pidfd >= 0)
	{
		pollfd p = {pidfd, POLLIN, 0};
		const long long deadline = nowNanos() + 600 * 1000000000LL;
		int ready = 0;
		// An interrupted wait (Ctrl-C, SIGTERM) ends the run; any other goes on to the deadline.
		while (!g_stop)
		{
			const long long left = (deadline - nowNanos()) / 1000000;
			ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
			if (ready >= 0 || errno != EINTR)
				break;
		}
		ended = nowNanos();
		close(pidfd);
		if (ready <= 0)
			kill(child, SIGKILL);
	}
	int status = 0;
	while (waitpid(child, &status, 0) < 0 && errno == EINTR)
		kill(child, SIGKILL);
	if (!ended)
		ended = nowNanos();
	f.ended = WIFEXITED(status);
	f.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);

	std::ifstream in(log);
	std::string line;
	long long previous = 0;
	while (std::getline(in, line))
	{
		std::istringstream words(line);
		std::string what;
		long long at = 0;
		words >> what >> at;
		if (what == "sync")
		{
			++f.syncs;
			std::string thread, path;
			words >> thread >> path;
			if (path.find(".tmp") != std::string::npos)
				++f.kinds[kindOf(path)];
		}
		if (what != "frame")
			continue;
		++f.frames;
		if (previous && (at - previous) / 1e9 > f.longestGap)
		{
			f.longestGap = (at - previous) / 1e9;
			f.gapFrame = f.frames;
		}
		previous = at;
	}
	if (previous)
		f.exitAfterLastFrame = (ended - previous) / 1e9;
	std::printf("  run %d, fsync +%d ms: exit %d, %d frames, %d syncs; longest frame gap %.3f s (before frame %d); "
				"exit %.3f s after the last frame\n",
		run, delayMs, f.exitStatus, f.frames, f.syncs, f.longestGap, f.gapFrame, f.exitAfterLastFrame);
	for (const auto& kind : f.kinds)
		std::printf("    %d file syncs of %s\n", kind.second, kind.first.c_str());
	std::fflush(stdout);
	return f;
}
}

int main(int argc, char** argv)
{
	int frames = 600;
	int delay = 200;
	int runs = 3;
	for (int i = 1; i + 1 < argc; i += 2)
	{
		const std::string option = argv[i];
		const int value = std::atoi(argv[i + 1]);
		if (option == "--engine")
			g_engine = argv[i + 1];
		else if (option == "--frames")
			frames = value;
		else if (option == "--delay")
			delay = value;
		else if (option == "--runs")
			runs = value;
		else
		{
			std::fprintf(stderr, "usage: slow_disk_demo [--frames N] [--delay MS] [--runs R] [--engine PATH]\n");
			return 2;
		}
	}
	struct sigaction stop = {};
	stop.sa_handler = onStop;
	sigaction(SIGINT, &stop, nullptr);
	sigaction(SIGTERM, &stop, nullptr);
	std::printf("%s: the demo headless for %d frames on a fresh user's folders (first start)\n", g_engine.c_str(), frames);
	for (const int ms : {0, delay})
	{
		double gap = 0, exit = 0;
		bool allEnded = true;
		for (int r = 1; r <= runs; ++r)
		{
			const Figures f = runOnce(frames, ms, r);
			if (g_stop)
			{
				std::printf("interrupted\n");
				return 130;
			}
			allEnded = allEnded && f.ended && f.exitStatus == 0;
			gap = std::max(gap, f.longestGap);
			exit = std::max(exit, f.exitAfterLastFrame);
		}
		std::printf("fsync +%d ms, worst of %d: longest frame gap %.3f s, exit %.3f s after the last frame%s\n", ms, runs, gap,
			exit, allEnded ? "" : " (a run failed or hung: see above)");
	}
	return 0;
}
