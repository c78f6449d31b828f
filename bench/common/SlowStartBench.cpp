// The demo's start on a slow disk: the longest of its first frames with every fsync and fdatasync
// 200 ms slower (the LD_PRELOAD shim of tests/support), against the same start with the disk as it
// is, each a fresh user's first start run with exec. The writer's threads sync the state and
// settings the services save at start; no frame may wait for them, so the longest start frame
// stays what it is on a plain disk (the "ratio" counter, goal: about 1). The label says what the
// main thread waited on in that frame: its own syncs, and its waits for a lock or a condition
// with the files other threads were syncing meanwhile.
#include <benchmark/benchmark.h>
#include "../support/ScratchFolder.h"
#include "../support/SlowDiskChild.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// A second of play at 60 frames a second: the services load, save and sync their files in it.
const int kStartFrames = 60;
const int kSlowSyncMs = 200;

struct Interval
{
	long long begin = 0;
	long long end = 0;
	bool overlaps(long long from, long long to) const { return begin < to && end > from; }
};

struct Wait : Interval
{
	std::string kind;
};

struct Sync : Interval
{
	long tid = 0;
	std::string path;
	// The file it was of: a folder is synced after a file in it, by the same thread.
	std::string file;
};

struct Start
{
	bool ran = false;
	// The longest gap between two presented frames, and the frame it came before.
	double longest = 0;
	int frame = 0;
	// In that frame: the main thread's own syncs, and its waits for a lock or a condition.
	double ownSyncs = 0;
	double waits = 0;
	// By kind ("mutex", "condition").
	std::map<std::string, double> waitsByKind;
	// The syncs of other threads whose end let a wait go (the last to end before it did, within 20 ms).
	std::set<std::string> releasedBy;
	// The files other threads synced during those waits.
	std::set<std::string> syncedMeanwhile;
};

std::string fileName(const std::string& path)
{
	const size_t slash = path.rfind('/');
	std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
	// A new version is synced under its temporary name, "<name>.tmpXXXXXX".
	const size_t tmp = name.rfind(".tmp");
	if (tmp != std::string::npos && tmp > 0 && name.size() == tmp + 10)
		name.erase(tmp);
	return name;
}

Start readEvents(const std::string& log, long mainThread)
{
	Start s;
	std::vector<long long> frames;
	std::vector<Wait> waits;
	std::vector<Sync> syncs;
	std::map<std::pair<long, std::string>, size_t> open;
	std::ifstream in(log);
	for (std::string line; std::getline(in, line);)
	{
		std::istringstream words(line);
		std::string what;
		long long at = 0;
		words >> what >> at;
		if (what == "frame")
			frames.push_back(at);
		else if (what == "wait")
		{
			Wait w;
			w.begin = at;
			words >> w.end >> w.kind;
			waits.push_back(w);
		}
		else if (what == "sync" || what == "synced")
		{
			Sync sync;
			words >> sync.tid;
			std::getline(words >> std::ws, sync.path);
			const auto key = std::make_pair(sync.tid, sync.path);
			if (what == "sync")
			{
				sync.begin = at;
				sync.end = at;
				sync.file = fileName(sync.path);
				// A folder after a file in it by the same thread: the new version's rename is synced.
				for (auto it = syncs.rbegin(); it != syncs.rend(); ++it)
				{
					if (it->tid != sync.tid)
						continue;
					if (it->path.compare(0, sync.path.size() + 1, sync.path + "/") == 0)
						sync.file = it->file + " (its folder)";
					break;
				}
				open[key] = syncs.size();
				syncs.push_back(sync);
			}
			else if (open.count(key))
				syncs[open[key]].end = at;
		}
	}
	for (size_t i = 1; i < frames.size() && i < static_cast<size_t>(kStartFrames); ++i)
	{
		const double gap = static_cast<double>(frames[i] - frames[i - 1]) / 1e9;
		if (gap > s.longest)
		{
			s.longest = gap;
			s.frame = static_cast<int>(i) + 1;
		}
	}
	if (s.frame == 0)
		return s;
	s.ran = true;
	const long long from = frames[s.frame - 2];
	const long long to = frames[s.frame - 1];
	auto within = [&](const Interval& i) {
		return static_cast<double>(std::min(i.end, to) - std::max(i.begin, from)) / 1e9;
	};
	for (const Sync& sync : syncs)
	{
		if (sync.tid == mainThread && sync.overlaps(from, to))
			s.ownSyncs += within(sync);
	}
	for (const Wait& w : waits)
	{
		if (!w.overlaps(from, to))
			continue;
		s.waits += within(w);
		s.waitsByKind[w.kind] += within(w);
		const Sync* last = nullptr;
		for (const Sync& sync : syncs)
		{
			if (sync.tid == mainThread || !sync.overlaps(w.begin, w.end))
				continue;
			if (sync.file.find("(its folder)") == std::string::npos)
				s.syncedMeanwhile.insert(sync.file);
			if (sync.end <= w.end && (!last || sync.end > last->end))
				last = &sync;
		}
		// The thread that held the lock goes on once its sync is done: within a few milliseconds
		// on a busy machine.
		if (last && w.end - last->end < 20000000)
			s.releasedBy.insert(last->file);
	}
	return s;
}

// One first start of the demo with syncs `delayMs` slower, through the shim either way.
Start runStart(int delayMs)
{
	const support::TempDir scratch(std::nothrow, "slow-start-bench");
	const std::string& work = benchsupport::scratchOrExit(scratch);
	const std::string log = work + "/events";
	const pid_t child = fork();
	if (child == 0)
		benchsupport::execEngineOnSlowDisk(ENGINE_EXE, SLOW_SYNC_SHIM, work, log, delayMs, kStartFrames, true);
	int status = 0;
	while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR)
	{
	}
	if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
	{
		std::ifstream out(work + "/out");
		std::fprintf(stderr, "%s ended with status %d:\n%s\n", ENGINE_EXE, status, std::string(std::istreambuf_iterator<char>(out), {}).c_str());
		return Start();
	}
	return readEvents(log, child);
}

std::string describe(const Start& s)
{
	char text[160];
	std::snprintf(text, sizeof text, "frame %d took %.0f ms: %.0f ms in its own syncs, %.0f ms waiting", s.frame, s.longest * 1000, s.ownSyncs * 1000,
		s.waits * 1000);
	std::string out = text;
	for (const auto& kind : s.waitsByKind)
	{
		std::snprintf(text, sizeof text, ", %.0f ms for a %s", kind.second * 1000, kind.first.c_str());
		out += text;
	}
	if (!s.releasedBy.empty())
	{
		out += "; let go as another thread's sync ended:";
		for (const std::string& name : s.releasedBy)
			out += " " + name + ";";
		out.pop_back();
	}
	if (!s.syncedMeanwhile.empty())
	{
		out += "; files synced meanwhile:";
		for (const std::string& name : s.syncedMeanwhile)
			out += " " + name;
	}
	return out;
}
}

// Goal: a ratio near 1 (the slow disk adds nothing to the longest start frame) and no wait of the
// main thread on a lock or condition while another thread syncs.
static void BM_LongestStartFrameWithSlowSyncs(benchmark::State& state)
{
	double slow = 0, plain = 0, waits = 0, ownSyncs = 0;
	Start worst;
	for (auto _ : state)
	{
		const Start reference = runStart(0);
		const Start slowed = runStart(kSlowSyncMs);
		if (!reference.ran || !slowed.ran)
		{
			state.SkipWithError("the engine did not run its start frames");
			return;
		}
		plain += reference.longest;
		slow += slowed.longest;
		waits += slowed.waits;
		ownSyncs += slowed.ownSyncs;
		if (slowed.longest >= worst.longest)
			worst = slowed;
		state.SetIterationTime(slowed.longest);
	}
	const double n = static_cast<double>(state.iterations());
	state.counters["plain_ms"] = plain / n * 1000;
	state.counters["ratio"] = slow / plain;
	state.counters["added_ms"] = (slow - plain) / n * 1000;
	state.counters["waits_ms"] = waits / n * 1000;
	state.counters["own_syncs_ms"] = ownSyncs / n * 1000;
	state.SetLabel("worst: " + describe(worst));
}
BENCHMARK(BM_LongestStartFrameWithSlowSyncs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
