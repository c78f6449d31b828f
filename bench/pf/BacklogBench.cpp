// The services' polls on the frame path: with nothing due, and with a backlog of 30,000 left by
// earlier runs, which must arrive over many frames rather than freeze one.
#include <pf/Commerce.h>
#include <pf/CommerceListener.h>
#include <pf/Folders.h>
#include <pf/LocalNotifications.h>
#include <io/FileWriter.h>
#include <io/detail/paths.h>
#include <benchmark/benchmark.h>
#include "../support/ScratchFolder.h"
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

namespace
{
double seconds(std::chrono::steady_clock::duration d)
{
	return std::chrono::duration<double>(d).count();
}

// A state folder of its own, empty, for a benchmark that fills it by calls.
void freshState(const std::string& name)
{
	const std::string folder = home() + "/" + name;
	std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/" + pf::Folders::id() + "'").c_str());
	setenv("XDG_STATE_HOME", folder.c_str(), 1);
}
}

// Goal: a schedule costs the same with 1,950 notifications of 4 KiB pending (about the most their
// file takes) as with 16: its step is a line appended to the journal, and the file is written
// whole by the poll once the journal has grown. The reference appends a line of the same size to a
// file, open to close. Each call is followed by a frame's poll with nothing due; what the polls
// cost is counted apart, per call.
static void BM_ScheduleWithPending(benchmark::State& state)
{
	const int pending = static_cast<int>(state.range(0));
	freshState("schedule" + std::to_string(pending));
	pf::LocalNotifications n;
	const std::string text(4096, 'x');
	for (int i = 0; i < pending; ++i)
		n.addNotificationAfter("n" + std::to_string(i), 3600 + i, text);
	pf::LocalNotifications::deliverDue(now(), [](const std::string&) {});
	io::FileWriter::flush();
	// The version now on disk is read back.
	pf::LocalNotifications::pending();
	std::chrono::steady_clock::duration calls{}, polls{}, longest{};
	int64_t refused = 0;
	int next = 0;
	for (auto _ : state)
	{
		// One of them scheduled again: the backlog stays as it is.
		++next;
		const auto t0 = std::chrono::steady_clock::now();
		refused += !n.addNotificationAfter("n" + std::to_string(next % pending), 3600 + next, text);
		const auto t1 = std::chrono::steady_clock::now();
		pf::LocalNotifications::deliverDue(now(), [](const std::string&) {});
		const auto t2 = std::chrono::steady_clock::now();
		calls += t1 - t0;
		polls += t2 - t1;
		longest = std::max(longest, t1 - t0);
	}
	const std::string line = "{\"scheduled\":\"n1\",\"fireTime\":1e9,\"text\":\"" + text + "\",\"sound\":false}\n";
	const std::string plainFile = home() + "/plain-journal";
	std::chrono::steady_clock::duration plain{};
	for (int64_t i = 0; i < state.iterations(); ++i)
	{
		if (i % 500 == 0)
			unlink(plainFile.c_str());
		const auto t0 = std::chrono::steady_clock::now();
		const int fd = open(plainFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
		if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
			state.SkipWithError("the reference could not append");
		close(fd);
		plain += std::chrono::steady_clock::now() - t0;
	}
	const double count = static_cast<double>(state.iterations());
	state.counters["us_per_call"] = seconds(calls) / count * 1e6;
	state.counters["longest_call_ms"] = seconds(longest) * 1e3;
	state.counters["poll_us_per_call"] = seconds(polls) / count * 1e6;
	state.counters["ratio_to_plain"] = seconds(calls) / seconds(plain);
	state.counters["refused"] = static_cast<double>(refused);
	state.counters["goal_met"] = seconds(calls) / count < 200e-6 ? 1 : 0;
	io::FileWriter::flush();
	setenv("XDG_STATE_HOME", (home() + "/state").c_str(), 1);
}
BENCHMARK(BM_ScheduleWithPending)->Arg(16)->Arg(1950)->Iterations(4000);

// Goal: 100,000 purchases left pending are read back and start arriving within a second; the time
// reported is the start and its first frame, the counters the ledger's size and the whole
// delivery's time (the README's figures).
static void BM_StoreBacklogOf100000(benchmark::State& state)
{
	const char* ids[] = {"coins"};
	const int kPending = 100000;
	double ledgerMiB = 0, deliverySeconds = 0;
	int delivered = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		freshState("backlog100k");
		{
			pf::Commerce buyer(1, ids, nullptr);
			for (int i = 0; i < kPending; ++i)
				buyer.buyItemId("coins", nullptr);
		}
		io::FileWriter::flush();
		struct stat st;
		const std::string ledger = home() + "/backlog100k/" + pf::Folders::id() + "/store-ledger.json";
		ledgerMiB = stat(ledger.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / (1 << 20) : 0;
		state.ResumeTiming();
		struct Counter : Game
		{
			int heard = 0;
			void paymentFinished(const std::string& id, PaymentStatus, pf::Commerce::CommerceError) override { heard += !id.empty(); }
		} counter;
		const auto begin = std::chrono::steady_clock::now();
		pf::Commerce store(1, ids, &counter);
		store.listAvailableItems(&counter);
		store.checkForCallback();
		state.PauseTiming();
		for (int idle = 0; counter.heard < kPending && idle < 3;)
		{
			const int before = counter.heard;
			store.checkForCallback();
			idle = counter.heard == before ? idle + 1 : 0;
		}
		deliverySeconds = seconds(std::chrono::steady_clock::now() - begin);
		delivered = counter.heard;
		state.ResumeTiming();
	}
	state.counters["ledger_MiB"] = ledgerMiB;
	state.counters["delivered"] = delivered;
	state.counters["delivered_s"] = deliverySeconds;
	setenv("XDG_STATE_HOME", (home() + "/state").c_str(), 1);
}
BENCHMARK(BM_StoreBacklogOf100000)->Unit(benchmark::kMillisecond)->Iterations(1);
