// The services' polls on the frame path: with nothing due, and with a backlog of 30,000 left by
// earlier runs, which must arrive over many frames rather than freeze one.
#include <pf/Commerce.h>
#include <pf/CommerceListener.h>
#include <pf/Folders.h>
#include <pf/LocalNotifications.h>
#include <io/detail/paths.h>
#include <benchmark/benchmark.h>
#include "../support/ScratchFolder.h"
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <fstream>
#include <memory>
#include <string>

namespace
{
const int kBacklog = 30000;

// A state and bundle folder of the benchmark's own, removed at exit. The backlogs go into the
// game's own state folder (named for the bundle), where the services read them.
const std::string& home()
{
	static const support::TempDir dir(std::nothrow, "pf-bench");
	static const bool ready = [] {
		const std::string& path = benchsupport::scratchOrExit(dir);
		setenv("XDG_STATE_HOME", (path + "/state").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
		io::detail::setBundlePath(path + "/bundle");
		std::system(("mkdir -p '" + path + "/state/" + pf::Folders::id() + "' '" + path + "/bundle'").c_str());
		std::ofstream(path + "/bundle/store-catalogue.json") << R"({"products": [{"id": "coins", "title": "Coins", "consumable": true}]})";
		return true;
	}();
	(void)ready;
	return dir.path();
}

void writeNotifications(double firstFire, const std::string& folder = home() + "/state")
{
	std::ofstream out(folder + "/" + pf::Folders::id() + "/notifications.json");
	out << "{\"notifications\": [";
	for (int i = 0; i < kBacklog; ++i)
		out << (i ? "," : "") << "{\"eventName\": \"n" << i << "\", \"fireTime\": " << static_cast<long long>(firstFire) + i << "}";
	out << "]}";
}

void writeLedger(const std::string& folder = home() + "/state")
{
	std::ofstream out(folder + "/" + pf::Folders::id() + "/store-ledger.json");
	out << "{\"nextTransaction\": " << kBacklog + 1 << ", \"transactions\": [";
	for (int i = 1; i <= kBacklog; ++i)
		out << (i > 1 ? "," : "") << "{\"id\": \"T" << i << "\", \"product\": \"coins\", \"quantity\": 1, \"consumable\": true, "
			<< "\"state\": \"pending\", \"receipt\": \"{\\\"transaction\\\":\\\"T" << i << "\\\"}\"}";
	out << "]}";
}

double now()
{
	return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Game : pf::CommerceListener
{
	void paymentFinished(const std::string&, PaymentStatus, pf::Commerce::CommerceError) override {}
	void initFinished(PaymentProviderStatus) override {}
	void getPurchaseHistoryFinished(const std::string&) override {}
};
}

// Goal: well under 1 us: a poll with nothing due touches no file, however many are waiting.
static void BM_NotificationPollNothingDue(benchmark::State& state)
{
	writeNotifications(now() + 3600);
	pf::LocalNotifications::pending();
	size_t heard = 0;
	for (auto _ : state)
		heard += pf::LocalNotifications::deliverDue(now(), [](const std::string&) {});
	benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_NotificationPollNothingDue);

// Goal: one poll of a 30,000 backlog within about 20 ms (one frame's share), at a few us a notification.
static void BM_NotificationBacklogPoll(benchmark::State& state)
{
	writeNotifications(1000);
	pf::LocalNotifications::pending();
	size_t heard = 0;
	for (auto _ : state)
	{
		size_t n = pf::LocalNotifications::deliverDue(now(), [](const std::string&) {});
		if (n == 0)
		{
			// Through: a fresh backlog (this poll wrote the file whole).
			state.PauseTiming();
			writeNotifications(1000);
			pf::LocalNotifications::pending();
			state.ResumeTiming();
		}
		heard += n;
	}
	state.SetItemsProcessed(static_cast<int64_t>(heard));
}
BENCHMARK(BM_NotificationBacklogPoll)->Unit(benchmark::kMillisecond);

// Goal: as above, for purchases left pending by earlier runs.
static void BM_StoreBacklogPoll(benchmark::State& state)
{
	const char* ids[] = {"coins"};
	Game game;
	std::unique_ptr<pf::Commerce> store;
	int polls = 0;
	for (auto _ : state)
	{
		// A whole backlog takes some 50 polls; then a fresh one.
		if (!store || ++polls > 40)
		{
			state.PauseTiming();
			store.reset();
			writeLedger();
			store.reset(new pf::Commerce(1, ids, &game));
			store->listAvailableItems(&game);
			polls = 0;
			state.ResumeTiming();
		}
		store->checkForCallback();
	}
}
BENCHMARK(BM_StoreBacklogPoll)->Unit(benchmark::kMillisecond);

// Goal: a start with a backlog of 30,000 of each left draws its first frame within a few times a
// start with nothing left (the "ratio" counter), and well under a second: the services load their
// files and hear one frame's share. The time reported is the backlog's first frame.
static void BM_BacklogFirstFrame(benchmark::State& state)
{
	const char* ids[] = {"coins"};
	Game game;
	int starts = 0;
	// A state folder of its own for each start, so that both services load their files as at a process start.
	auto firstFrame = [&](bool backlog) {
		const std::string folder = home() + "/start" + std::to_string(++starts);
		mkdir(folder.c_str(), 0700);
		mkdir((folder + "/" + pf::Folders::id()).c_str(), 0700);
		if (backlog)
		{
			writeLedger(folder);
			writeNotifications(1000, folder);
		}
		setenv("XDG_STATE_HOME", folder.c_str(), 1);
		const auto begin = std::chrono::steady_clock::now();
		std::unique_ptr<pf::Commerce> store(new pf::Commerce(1, ids, &game));
		store->listAvailableItems(&game);
		store->checkForCallback();
		pf::LocalNotifications::deliverDue(now(), [](const std::string&) {});
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
		store.reset();
		std::system(("rm -rf '" + folder + "'").c_str());
		return seconds;
	};
	double withBacklog = 0, plain = 0;
	for (auto _ : state)
	{
		plain += firstFrame(false);
		const double seconds = firstFrame(true);
		withBacklog += seconds;
		state.SetIterationTime(seconds);
	}
	state.counters["plain_ms"] = benchmark::Counter(plain * 1000 / static_cast<double>(state.iterations()));
	state.counters["ratio"] = benchmark::Counter(withBacklog / plain);
	setenv("XDG_STATE_HOME", (home() + "/state").c_str(), 1);
}
BENCHMARK(BM_BacklogFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
