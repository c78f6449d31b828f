// Kills a child that buys, or that hears due notifications, at random points, then checks
// what the next start finds: nothing lost, and nothing heard twice but the one in flight.
#include "PfChild.h"
#include "PfTestSupport.h"
#include <io/FileWriter.h>
#include <pf/Alert.h>
#include <pf/CommerceListener.h>
#include <pf/LocalNotifications.h>
#include <algorithm>
#include <dirent.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace pf;

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Instrumented runs check memory, not counts: fork() of an instrumented process is slow.
constexpr int kKills = 30;
#else
constexpr int kKills = 300;
#endif
// Only a hang guard: the loop runs to its count of kills however long a busy machine makes that.
// 300 kills take some 5 s on a quiet machine and took over 120 s beside 32 busy loops on 8 cores;
// CTest's own limit for the test is 600 s.
constexpr double kHangGuardSeconds = 480;

const char* kIds[] = {"pack", "coins"};

double seconds()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A line written with one write() survives a SIGKILL of the writer.
void logLine(int fd, const std::string& line)
{
	const std::string text = line + "\n";
	if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
		_exit(90);
}

// The game at work on what it heard, before its effect is kept: a kill lands there too.
void gameWork()
{
	const double until = seconds() + 100e-6;
	while (seconds() < until)
	{
	}
}

// Items of a failure's message, one after another.
std::string list(const std::vector<std::string>& items)
{
	std::string out;
	for (const std::string& item : items)
		out += (out.empty() ? "" : ", ") + item;
	return out;
}

std::vector<std::string> lines(const std::string& path)
{
	std::vector<std::string> out;
	std::ifstream in(path);
	for (std::string line; std::getline(in, line);)
		out.push_back(line);
	return out;
}

struct Outcome
{
	int kills = 0;
	int finished = 0;
	double runSeconds = 0;
	double totalSeconds = 0;
};

// Runs `child` in forked processes, killing each after a random part of a whole run's work;
// `prepare` runs in this process before each. The clock starts when the child says it began
// ("S" to the descriptor it is given, and "E" once it is done), so that the kills land in its
// work rather than in fork() or exec.
template <class Prepare, class Child>
Outcome killRepeatedly(Prepare prepare, Child child)
{
	// Returns 1 when killed, 0 when it finished, -1 on a failure; `work` is the time from start to end.
	auto runOnce = [&](double killAfter, double& work) {
		prepare();
		int signals[2];
		if (pipe(signals) != 0)
			return -1;
		const pid_t pid = fork();
		if (pid == 0)
		{
			close(signals[0]);
			child(signals[1]);
			_exit(0);
		}
		close(signals[1]);
		if (pid < 0)
		{
			close(signals[0]);
			return -1;
		}
		char mark = 0;
		pollfd ready = {signals[0], POLLIN, 0};
		const bool started = poll(&ready, 1, 10000) == 1 && read(signals[0], &mark, 1) == 1 && mark == 'S';
		const double begin = seconds();
		if (started && killAfter >= 0)
		{
			const long nanos = static_cast<long>(killAfter * 1e9);
			timespec delay = {nanos / 1000000000L, nanos % 1000000000L};
			nanosleep(&delay, nullptr);
		}
		if (!started || killAfter >= 0)
			kill(pid, SIGKILL);
		else
		{
			// Up to the end mark: the rest is the process going away.
			char rest[8];
			while (read(signals[0], rest, sizeof(rest)) > 0)
			{
			}
			work = seconds() - begin;
		}
		close(signals[0]);
		int status = 0;
		waitpid(pid, &status, 0);
		if (!started)
			return -1;
		if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
			return 1;
		return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
	};
	// How long a run's work takes here (sanitizers and busy machines included).
	const double begin = seconds();
	std::vector<double> runs;
	for (int i = 0; i < 5; ++i)
	{
		double work = 0;
		EXPECT_EQ(runOnce(-1, work), 0);
		runs.push_back(work);
	}
	std::sort(runs.begin(), runs.end());
	Outcome outcome;
	outcome.runSeconds = runs[2];
	std::mt19937 random(20261211);
	// Most runs are cut short; the states of a run's end recur in its middle.
	std::uniform_real_distribution<double> when(0, 0.7 * outcome.runSeconds);
	const double deadline = begin + kHangGuardSeconds;
	while (outcome.kills < kKills && seconds() < deadline)
	{
		double work = 0;
		const int result = runOnce(when(random), work);
		if (result < 0)
		{
			ADD_FAILURE() << "a child failed on its own";
			break;
		}
		outcome.kills += result;
		outcome.finished += result == 0;
	}
	outcome.totalSeconds = seconds() - begin;
	return outcome;
}

// The game's side: notes each purchase with the transaction its receipt names ("D"), keeps it, and
// once the poll that handed it over has returned (the store has its answer), notes that ("K").
struct Game : CommerceListener
{
	Commerce* store = nullptr;
	int log = -1;
	std::vector<std::string> heard;

	void paymentFinished(const std::string&, PaymentStatus, Commerce::CommerceError) override {}
	bool transactionHeard(const std::string& id, PaymentStatus status, const std::string& given) override
	{
		if (status != PAYMENT_COMPLETED)
			return true;
		std::string transaction = "?";
		for (const lang::Ptr<CommerceItem>& item : store->getItems())
		{
			const std::string receipt(item->receipt().begin(), item->receipt().end());
			const size_t at = receipt.find("\"transaction\":\"");
			if (item->productId() == id && item->quantity() >= 1 && at != std::string::npos && receipt.compare(at + 15, given.size() + 1, given + "\"") == 0)
				transaction = given;
		}
		gameWork();
		logLine(log, "D " + transaction + ";");
		heard.push_back(transaction);
		return true;
	}
	void initFinished(PaymentProviderStatus) override {}
	void getPurchaseHistoryFinished(const std::string&) override {}

	void poll()
	{
		store->checkForCallback();
		for (const std::string& transaction : heard)
			logLine(log, "K " + transaction + ";");
		heard.clear();
	}
};

// The transactions a ledger and its journals name (each line's or entry's "id").
std::set<std::string> ledgerIds(const std::string& ledger)
{
	std::set<std::string> ids;
	for (const std::string& path : {ledger, ledger + ".journal.prev", ledger + ".journal"})
	{
		std::ifstream in(path);
		const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		for (size_t at = text.find("\"id\""); at != std::string::npos; at = text.find("\"id\"", at + 4))
		{
			const size_t begin = text.find('"', text.find(':', at) + 1) + 1;
			ids.insert(text.substr(begin, text.find('"', begin) - begin));
		}
	}
	return ids;
}

// The id of the last purchase the ledger's journal holds: the one a buy just made.
std::string lastBought(const std::string& ledger)
{
	std::ifstream in(ledger + ".journal");
	std::string last = "?";
	for (std::string line; std::getline(in, line);)
	{
		const size_t at = line.find("\"id\":\"");
		if (at != std::string::npos && line.find("\"product\"") != std::string::npos)
			last = line.substr(at + 6, line.find('"', at + 6) - at - 6);
	}
	return last;
}
}

class StoreKillTest : public PfTest
{
protected:
	void SetUp() override
	{
		PfTest::SetUp();
		writeFile(m_home / "bundle/store-catalogue.json", R"({"products": [
			{"id": "coins", "title": "Coins", "price": "0,99", "consumable": true},
			{"id": "pack", "title": "Pack", "price": "1,99"}]})");
		Alert::setPresenter([](const std::string&, const std::string&, const std::vector<std::string>&) { return 0; });
	}
	void TearDown() override
	{
		Alert::setPresenter(nullptr);
		PfTest::TearDown();
	}

	// One run of the game: earlier purchases arrive with the product list, then it buys a few.
	void playStore(int runSeed)
	{
		const std::string logPath = m_home / "store.log";
		Game game;
		game.log = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
		// A kill can cut a line where its write crosses a page of the log: each run starts on a line of its own.
		logLine(game.log, "");
		Commerce store(2, kIds, &game);
		game.store = &store;
		store.listAvailableItems(&game);
		game.poll();
		for (int i = 0; i < 4; ++i)
		{
			// A non-consumable now and then: it stays in the ledger for restores.
			const char* product = runSeed % 8 == 0 && i == 0 ? "pack" : "coins";
			// A pack owned already is answered by its earlier purchase: only coins make a new one each time.
			if (store.buyItemId(product, &game) && product == std::string("coins"))
				logLine(game.log, "A " + lastBought(statePath("store-ledger.json")) + ";");
			// Now and then two purchases wait for one poll.
			if ((runSeed + i) % 3 != 0)
				game.poll();
		}
		game.poll();
	}
};

TEST_F(StoreKillTest, PurchasesSurviveKillsAtAnyPoint)
{
	int run = 0;
	// Every transaction numbered: those a run said it bought, and those the ledger held at each start.
	std::set<std::string> issued;
	// This process uses no service before the kills: a forked child starts as a game does.
	const Outcome outcome = killRepeatedly([&]() {
		++run;
		const std::set<std::string> held = ledgerIds(statePath("store-ledger.json"));
		issued.insert(held.begin(), held.end());
	}, [&](int marks) {
		logLine(marks, "S");
		playStore(run);
		logLine(marks, "E");
	});
	// The runs after the last kill: every purchase left over arrives. The run ends as a game does,
	// its writes on disk (the ledger is tidied on the writer thread).
	{
		const std::set<std::string> held = ledgerIds(statePath("store-ledger.json"));
		issued.insert(held.begin(), held.end());
	}
	playStore(++run);
	io::FileWriter::flush();

	int accepted = 0;
	int unnamed = 0;
	int withoutItem = 0;
	std::map<std::string, std::vector<bool>> deliveries;
	std::set<std::string> acknowledged;
	// A line without its ";" was cut by a kill, and only the last of a run may be; any other is a fault.
	std::vector<std::string> cut, odd;
	const std::vector<std::string> log = lines(m_home / "store.log");
	for (size_t i = 0; i < log.size(); ++i)
	{
		const std::string& line = log[i];
		if (line.empty())
			continue;
		const bool lastOfItsRun = i + 1 == log.size() || log[i + 1].empty();
		const std::string where = "\"" + line + "\" (line " + std::to_string(i + 1) + ")";
		const bool known = line.size() >= 2 && (line[0] == 'A' || line[0] == 'D' || line[0] == 'K') && line[1] == ' ';
		if (line.back() != ';')
		{
			(lastOfItsRun && (known || line.size() == 1) ? cut : odd).push_back(where);
			continue;
		}
		const std::string id = known ? line.substr(2, line.size() - 3) : std::string();
		if (!known)
			odd.push_back(where);
		else if (line[0] == 'A')
		{
			++accepted;
			unnamed += id == "?";
			issued.insert(id);
		}
		else if (line[0] == 'D')
		{
			withoutItem += id == "?";
			deliveries[id].push_back(acknowledged.count(id) != 0);
		}
		else
			acknowledged.insert(id);
	}
	// Every transaction the ledger ever numbered reached the game.
	issued.erase("?");
	const std::string ledger = readFile(statePath("store-ledger.json"));
	int lost = 0;
	int twiceInsideTheListener = 0;
	int twiceAfterAcknowledged = 0;
	for (const std::string& id : issued)
		lost += deliveries.count(id) == 0;
	for (const auto& delivered : deliveries)
	{
		for (size_t d = 1; d < delivered.second.size(); ++d)
			(delivered.second[d] ? twiceAfterAcknowledged : twiceInsideTheListener) += 1;
	}
	std::cout << "purchases: " << outcome.kills << " kills in " << outcome.totalSeconds << " s (a whole run " << outcome.runSeconds * 1000
			  << " ms), " << outcome.finished << " runs not killed, " << issued.size()
			  << " transactions, " << accepted << " buys reported, " << lost << " lost, " << twiceInsideTheListener
			  << " heard twice after a kill inside the listener, " << twiceAfterAcknowledged << " after the acknowledgement; ledger "
			  << ledger.size() << " bytes; " << cut.size() << " of the game's lines cut by a kill" << (cut.empty() ? "" : ": " + list(cut))
			  << std::endl;
	EXPECT_GE(outcome.kills, kKills);
	EXPECT_EQ(lost, 0);
	EXPECT_TRUE(odd.empty()) << "lines of the log that are no buy, delivery or acknowledgement: " << list(odd);
	EXPECT_EQ(twiceAfterAcknowledged, 0);
	EXPECT_EQ(withoutItem, 0) << "a purchase reached the game without its item's quantity and receipt";
	EXPECT_EQ(unnamed, 0) << "a buy that said it was accepted is not in the ledger's journal";
	EXPECT_LE(static_cast<size_t>(accepted), issued.size());
	EXPECT_GE(deliveries.size(), issued.size());
	// What is left: only non-consumables, all finished.
	EXPECT_EQ(ledger.find("\"pending\""), std::string::npos);
	EXPECT_EQ(ledger.find("\"delivering\""), std::string::npos);
	EXPECT_EQ(ledger.find("\"coins\""), std::string::npos);
	// Temporary files of killed writers beside the state files: the start after the kills removes them.
	EXPECT_EQ(support::temporariesIn(m_home / "state/bundle"), 0);
}

TEST_F(StoreKillTest, DueNotificationsSurviveKillsAtAnyPoint)
{
	const std::string logPath = m_home / "notes.log";
	LocalNotifications notes;
	int scheduled = 0;
	auto topUp = [&]() {
		if (LocalNotifications::pending().size() >= 3)
			return;
		for (int i = 0; i < 6; ++i)
			ASSERT_TRUE(notes.addNotificationAfter("n" + std::to_string(++scheduled), -1, "due"));
		// The scheduling run ends before the next one starts: its file is on disk.
		io::FileWriter::flush();
	};
	// Each run hears the due ones (pf_test_child's hear-due), a start of its own: this process
	// schedules them, and holds the state folder's lock until the run takes it.
	const std::string bundle = m_home / "bundle";
	auto prepare = [&]() {
		topUp();
		passStateLock(statePath(""));
	};
	auto hearDue = [&](int marks) {
		// Only calls safe after a fork: the descriptor's number is written out by hand.
		char fd[16];
		int at = sizeof fd - 1;
		fd[at] = '\0';
		do
			fd[--at] = static_cast<char>('0' + marks % 10);
		while ((marks /= 10) > 0 && at > 0);
		execl(PF_TEST_CHILD, PF_TEST_CHILD, bundle.c_str(), "hear-due", logPath.c_str(), fd + at, static_cast<char*>(nullptr));
		_exit(127);
	};
	const Outcome outcome = killRepeatedly(prepare, hearDue);
	// The last run hears what is left, and ends as a game does, its writes on disk.
	passStateLock(statePath(""));
	ASSERT_EQ(0, runPfChild({bundle, "hear-due", logPath}));
	EXPECT_TRUE(LocalNotifications::pending().empty());

	// A repeat is allowed only for the notification a killed run was hearing: the last of its run.
	// The game's own line of it may be cut by the kill (a write that crosses a page of the log):
	// that one was being heard, and is not counted; any other line is a fault, and so is a name
	// never scheduled.
	std::set<std::string> names;
	for (int i = 1; i <= scheduled; ++i)
		names.insert("n" + std::to_string(i));
	const std::vector<std::string> log = lines(logPath);
	std::map<std::string, int> heard;
	std::string lastOfRun;
	std::string previousRunLast;
	int repeats = 0;
	int badRepeats = 0;
	std::vector<std::string> cut, odd, unscheduled;
	for (size_t i = 0; i < log.size(); ++i)
	{
		const std::string& line = log[i];
		const bool lastOfItsRun = i + 1 == log.size() || log[i + 1].empty() || log[i + 1] == "S";
		if (line.empty())
			continue;
		if (line == "S")
		{
			// A run killed before it heard anything leaves the one in flight as it was.
			if (!lastOfRun.empty())
				previousRunLast = lastOfRun;
			lastOfRun.clear();
			continue;
		}
		const std::string where = " (line " + std::to_string(i + 1) + ")";
		const bool record = line.compare(0, 2, "D ") == 0 || (line == "D" && lastOfItsRun);
		if (!record || (line.back() != ';' && !lastOfItsRun))
		{
			odd.push_back("\"" + line + "\"" + where);
			continue;
		}
		if (line.back() != ';')
		{
			cut.push_back("\"" + line + "\"" + where);
			continue;
		}
		const std::string name = line.substr(2, line.size() - 3);
		if (names.count(name) == 0)
			unscheduled.push_back("\"" + name + "\"" + where);
		if (heard[name]++ > 0)
		{
			++repeats;
			badRepeats += name != previousRunLast;
		}
		lastOfRun = name;
	}
	int lost = 0;
	for (const std::string& name : names)
		lost += heard.count(name) == 0;
	std::cout << "notifications: " << outcome.kills << " kills in " << outcome.totalSeconds << " s (a whole run " << outcome.runSeconds * 1000
			  << " ms), " << outcome.finished << " runs not killed, " << scheduled
			  << " scheduled, " << lost << " lost, " << repeats << " heard twice (the one in flight at a kill), " << badRepeats
			  << " other repeats, " << unscheduled.size() << " names never scheduled; " << cut.size() << " of the game's lines cut by a kill"
			  << (cut.empty() ? "" : ": " + list(cut)) << std::endl;
	EXPECT_GE(outcome.kills, kKills);
	EXPECT_EQ(lost, 0);
	EXPECT_EQ(badRepeats, 0);
	EXPECT_TRUE(unscheduled.empty()) << "heard, never scheduled: " << list(unscheduled);
	EXPECT_TRUE(odd.empty()) << "lines of the log that are neither a run's start nor a notification heard: " << list(odd);
	// Temporary files of killed writers beside the state files: the start after the kills removes them.
	EXPECT_EQ(support::temporariesIn(m_home / "state/bundle"), 0);
}
