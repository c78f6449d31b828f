// Two copies of the engine started together on one user's folders, again and again: the
// second waits for the first, so no file is torn, emptied or set aside, every start is
// counted in the saves, and the level pack is bought once under one transaction id. Several
// accounts, each with folders of its own, take their pairs side by side.
#include <support/TempDir.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Instrumented engines start several times slower: fewer pairs check the same.
constexpr int kPairs = 10;
#else
constexpr int kPairs = 50;
#endif
// Accounts whose pairs run side by side; each takes kPairs / kAccounts pairs one after another.
// Two: five (ten engines at once) took two thirds of the time and 1.6 times the CPU time (an
// engine's start is mostly page faults, and on a virtual machine they cost more the more processes
// take them at once).
constexpr int kAccounts = 2;
static_assert(kPairs % kAccounts == 0, "every account takes as many pairs");
// A hang guard for one round of pairs (one pair on each account); a pair takes about a second,
// several under AddressSanitizer, where beside 32 busy loops a first round outlasted 120 s.
#ifndef ENGINE_TEST_TIMEOUT_SCALE
#define ENGINE_TEST_TIMEOUT_SCALE 1
#endif
constexpr auto kPairBudget = std::chrono::seconds(120 * ENGINE_TEST_TIMEOUT_SCALE);

std::string g_work;
// The copies draw on a small surface: the folders they share are what is checked.
const char* const kSize = "240x160";

/** A copy of the demo on the folders of the account in `home` (by default the test's own). */
pid_t startEngine(const std::string& log, const char* frames = "20", const std::string& home = "")
{
	const pid_t pid = fork();
	if (pid == 0)
	{
		const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
			_exit(90);
		if (!home.empty())
		{
			const std::pair<const char*, const char*> folders[] = {{"XDG_CONFIG_HOME", "/config"},
				{"XDG_STATE_HOME", "/state"}, {"XDG_CACHE_HOME", "/cache"}, {"XDG_DATA_HOME", "/data"}};
			for (const auto& [variable, folder] : folders)
				if (setenv(variable, (home + folder).c_str(), 1) != 0)
					_exit(92);
		}
		const std::string user = (home.empty() ? g_work : home) + "/user";
		execl(ENGINE_EXE, ENGINE_EXE, "--user", user.c_str(), "--frames", frames, "--size", kSize, static_cast<char*>(nullptr));
		_exit(91);
	}
	return pid;
}

/** A game in `data` (a folder holding data_iphone/) with its default folders: no --user. */
pid_t startGame(const std::string& log, const std::string& data, const char* frames)
{
	const pid_t pid = fork();
	if (pid == 0)
	{
		const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
			_exit(90);
		execl(ENGINE_EXE, ENGINE_EXE, "--data", data.c_str(), "--frames", frames, "--size", kSize, static_cast<char*>(nullptr));
		_exit(91);
	}
	return pid;
}

/** Whether the log holds text before the deadline. */
bool waitForText(const std::string& log, const std::string& text)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (support::readFile(log).find(text) == std::string::npos)
	{
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}

/** Exit codes of the children, or -1 for one still running at the deadline (then killed). */
std::vector<int> waitAll(std::vector<pid_t> pids)
{
	std::vector<int> codes(pids.size(), -1);
	const auto deadline = std::chrono::steady_clock::now() + kPairBudget;
	size_t left = pids.size();
	while (left > 0 && std::chrono::steady_clock::now() < deadline)
	{
		for (size_t i = 0; i < pids.size(); ++i)
		{
			int status = 0;
			if (pids[i] > 0 && waitpid(pids[i], &status, WNOHANG) == pids[i])
			{
				codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
				pids[i] = 0;
				--left;
			}
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	for (pid_t pid : pids)
	{
		if (pid > 0)
		{
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
	}
	return codes;
}

std::vector<std::string> g_files;

int listFile(const char* path, const struct stat*, int type, FTW*)
{
	if (type == FTW_F)
		g_files.push_back(path);
	return 0;
}

bool endsWith(const std::string& s, const std::string& tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

/** What is wrong with the folders the copies of an account share: files set aside, left half-written, empty or unreadable. */
std::vector<std::string> damage(const std::string& home = g_work)
{
	std::vector<std::string> found;
	for (const char* folder : {"/user", "/state", "/config"})
	{
		g_files.clear();
		nftw((home + folder).c_str(), &listFile, 16, FTW_PHYS);
		for (const std::string& path : g_files)
		{
			const std::string name = path.substr(path.rfind('/') + 1);
			const std::string text = support::readFile(path);
			if (name.find(".bad") != std::string::npos || name.find(".damaged") != std::string::npos)
				found.push_back("set aside: " + path);
			else if (name.find(".tmp") != std::string::npos)
				found.push_back("left behind: " + path);
			else if ((endsWith(name, ".json") || endsWith(name, ".lua")) && text.empty())
				found.push_back("empty: " + path);
			else if (endsWith(name, ".json"))
			{
				cJSON* json = cJSON_ParseWithLength(text.data(), text.size());
				if (!json)
					found.push_back("torn: " + path);
				cJSON_Delete(json);
			}
		}
	}
	return found;
}

/** The folder the demo's state and settings are kept under: its identifier. */
std::string demoFolder()
{
	std::string id = support::readFile(std::string(ENGINE_EXE).substr(0, std::string(ENGINE_EXE).rfind('/')) + "/demo/data_iphone/game-id");
	return "/" + id.substr(0, id.find('\n'));
}

std::vector<std::string> ledgerIds(const std::string& home, long long& next)
{
	std::vector<std::string> ids;
	const std::string text = support::readFile(home + "/state" + demoFolder() + "/store-ledger.json");
	cJSON* root = cJSON_ParseWithLength(text.data(), text.size());
	next = static_cast<long long>(cJSON_GetNumberValue(cJSON_GetObjectItem(root, "nextTransaction")));
	const cJSON* entry = nullptr;
	cJSON_ArrayForEach(entry, cJSON_GetObjectItem(root, "transactions"))
		ids.push_back(cJSON_GetStringValue(cJSON_GetObjectItem(entry, "id")));
	cJSON_Delete(root);
	return ids;
}
}

class TwoCopies : public ::testing::Test
{
protected:
	support::TempDir work;

	void SetUp() override
	{
		g_work = work.path();
		setenv("XDG_CONFIG_HOME", (g_work + "/config").c_str(), 1);
		setenv("XDG_STATE_HOME", (g_work + "/state").c_str(), 1);
		setenv("XDG_CACHE_HOME", (g_work + "/cache").c_str(), 1);
		setenv("XDG_DATA_HOME", (g_work + "/data").c_str(), 1);
		setenv("ENGINE_ANALYTICS_BASE_URL", "http://127.0.0.1:9", 1);
		setenv("ALSOFT_DRIVERS", "null", 1);
		unsetenv("DEMO_SERVER");
		unsetenv("DISPLAY");
	}
};

TEST_F(TwoCopies, ShareTheUsersFoldersOneAfterTheOther)
{
	constexpr int kRounds = kPairs / kAccounts;
	const std::regex start("^demo: start ([0-9]+)$");
	struct Account
	{
		std::string home;
		std::vector<int> starts;
		int bought = 0;
	};
	std::vector<Account> accounts(kAccounts);
	for (int a = 0; a < kAccounts; ++a)
		accounts[a].home = g_work + "/account" + std::to_string(a);
	int waited = 0, failedRuns = 0;
	std::vector<std::string> damaged;
	const auto began = std::chrono::steady_clock::now();
	for (int round = 0; round < kRounds; ++round)
	{
		std::vector<pid_t> pids;
		for (const Account& account : accounts)
		{
			mkdir(account.home.c_str(), 0700);
			for (const char* log : {"/a.log", "/b.log"})
				pids.push_back(startEngine(account.home + log, "20", account.home));
		}
		const std::vector<int> codes = waitAll(pids);
		for (int a = 0; a < kAccounts; ++a)
		{
			Account& account = accounts[a];
			const std::string pair = "account " + std::to_string(a) + " pair " + std::to_string(round);
			const std::string logs[2] = {account.home + "/a.log", account.home + "/b.log"};
			for (int i = 0; i < 2; ++i)
			{
				const std::string text = support::readFile(logs[i]);
				if (codes[2 * a + i] != 0)
				{
					++failedRuns;
					ADD_FAILURE() << pair << ": a copy ended with " << codes[2 * a + i] << "\n" << text;
				}
				waited += text.find("Another copy of the game") != std::string::npos;
				for (size_t at = 0; (at = text.find("demo: store com.tarvel.Zephyra.levelpackrimward 1 0\n", at)) != std::string::npos; ++at)
					++account.bought;
				size_t begin = 0;
				for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
				{
					std::smatch m;
					const std::string line = text.substr(begin, end - begin);
					if (std::regex_match(line, m, start))
						account.starts.push_back(std::stoi(m[1]));
				}
			}
			for (const std::string& d : damage(account.home))
				damaged.push_back(pair + ": " + d);
		}
	}
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
	std::printf("%d pairs on %d accounts in %.1f s: %d second copies waited, %d runs failed, %zu damaged files\n",
		kPairs, kAccounts, seconds, waited, failedRuns, damaged.size());
	for (const std::string& d : damaged)
		ADD_FAILURE() << d;

	std::vector<int> expected(2 * kRounds);
	for (int i = 0; i < 2 * kRounds; ++i)
		expected[i] = i + 1;
	for (Account& account : accounts)
	{
		std::sort(account.starts.begin(), account.starts.end());
		long long next = 0;
		const std::vector<std::string> ids = ledgerIds(account.home, next);
		const std::set<std::string> distinct(ids.begin(), ids.end());
		std::printf("%s: %zu of %d starts counted (%zu distinct), pack bought %d time(s), ledger ids %zu (%zu distinct), "
			"nextTransaction %lld\n", account.home.c_str(), account.starts.size(), 2 * kRounds,
			std::set<int>(account.starts.begin(), account.starts.end()).size(), account.bought, ids.size(), distinct.size(), next);
		EXPECT_EQ(expected, account.starts) << account.home << ": every start counted once in the saves";
		EXPECT_EQ(1, account.bought) << account.home;
		EXPECT_EQ(ids.size(), distinct.size()) << account.home << ": a transaction id used twice";
		for (const std::string& id : ids)
			EXPECT_LT(std::stoll(id.substr(1)), next) << account.home << ": " << id;
	}
	// How often a second copy found the first still running depends on the machine's load: printed
	// above, not checked. The wait itself is checked by the next test, which holds the first copy.
}

// A copy that waits says for whom; SIGTERM ends the wait at once, before it wrote anything,
// and one still waiting starts when the first ends.
TEST_F(TwoCopies, AWaitingCopyEndsOnSigtermOrStartsWhenTheFirstEnds)
{
	const std::string first = g_work + "/first.log", second = g_work + "/second.log", third = g_work + "/third.log";
	const pid_t holder = startEngine(first, "1000000");
	// The running copy's pid is in the lock file of each folder it holds.
	for (const std::string& lock : {"/state" + demoFolder() + "/.lock", "/config" + demoFolder() + "/.lock", std::string("/user/.lock")})
		ASSERT_TRUE(waitForText(g_work + lock, std::to_string(holder) + "\n")) << lock;
	// The line names the lock file, the first of the holder's in one order for every copy.
	char* real = realpath(g_work.c_str(), nullptr);
	ASSERT_TRUE(real);
	const std::string waiting = "Another copy of the game (pid " + std::to_string(holder) + ") holds " + real + "/config" + demoFolder() + "/.lock; waiting";
	std::free(real);

	const pid_t stopped = startEngine(second);
	ASSERT_TRUE(waitForText(second, waiting)) << support::readFile(second);
	kill(stopped, SIGTERM);
	EXPECT_EQ(std::vector<int>{0}, waitAll({stopped}));
	const std::string out = support::readFile(second);
	EXPECT_NE(std::string::npos, out.find("Stopped while waiting for the other copy of the game\n")) << out;
	EXPECT_EQ(std::string::npos, out.find("demo: start")) << out;

	const pid_t next = startEngine(third);
	ASSERT_TRUE(waitForText(third, waiting)) << support::readFile(third);
	kill(holder, SIGTERM);
	EXPECT_EQ((std::vector<int>{0, 0}), waitAll({holder, next}));
	EXPECT_NE(std::string::npos, support::readFile(third).find("demo: start 2\n")) << support::readFile(third);
	EXPECT_TRUE(damage().empty());
}

// Two different games on one account keep their own state and do not wait for each other; two
// copies of one of them still take turns.
TEST_F(TwoCopies, TwoDifferentGamesRunSideBySide)
{
	const std::string demo = std::string(ENGINE_EXE).substr(0, std::string(ENGINE_EXE).rfind('/')) + "/demo";
	// The demo under another identifier is another game.
	const std::string other = g_work + "/other";
	ASSERT_EQ(0, std::system(("cp -R '" + demo + "' '" + other + "' && echo org.example.other > '" + other + "/data_iphone/game-id'").c_str()));
	const pid_t first = startGame(g_work + "/first.log", demo, "1000000");
	ASSERT_TRUE(waitForText(g_work + "/first.log", "demo: start 1\n")) << support::readFile(g_work + "/first.log");
	EXPECT_EQ(std::vector<int>{0}, waitAll({startGame(g_work + "/other.log", other, "20")}));
	const std::string out = support::readFile(g_work + "/other.log");
	EXPECT_EQ(std::string::npos, out.find("Another copy of the game")) << out;
	EXPECT_NE(std::string::npos, out.find("demo: start 1\n")) << out;
	for (const char* own : {"/state/org.example.other/store-ledger.json", "/config/org.example.other/defaults.json", "/data/org.example.other"})
		EXPECT_TRUE(support::fileExists(g_work + own)) << own;

	const pid_t same = startGame(g_work + "/same.log", demo, "20");
	ASSERT_TRUE(waitForText(g_work + "/same.log", "Another copy of the game")) << support::readFile(g_work + "/same.log");
	kill(first, SIGTERM);
	EXPECT_EQ((std::vector<int>{0, 0}), waitAll({first, same}));
	EXPECT_NE(std::string::npos, support::readFile(g_work + "/same.log").find("demo: start 2\n"));
	EXPECT_TRUE(damage().empty());
}

// The first start after a game declares an identifier takes what it kept under its folder's name.
// Two copies started together then: the one that waits must not have touched those folders, or
// it plays on the folder-name saves, which no later start reads. Each round a coin is pending in
// the folder-name ledger: it is heard once, and the next start counts both runs of the pair.
TEST_F(TwoCopies, TwoCopiesAtTheFirstStartWithAnIdentifierLoseNoRunAndNoCoin)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	constexpr int kRounds = 4;
#else
	constexpr int kRounds = 15;
#endif
	const std::string demo = std::string(ENGINE_EXE).substr(0, std::string(ENGINE_EXE).rfind('/')) + "/demo";
	// The folder's name is what the game's files were kept under before the identifier.
	const std::string game = g_work + "/zephyra";
	ASSERT_EQ(0, std::system(("cp -R '" + demo + "' '" + game + "' && rm '" + game + "/data_iphone/game-id'").c_str()));
	ASSERT_EQ(std::vector<int>{0}, waitAll({startGame(g_work + "/before.log", game, "20")})) << support::readFile(g_work + "/before.log");
	ASSERT_EQ(0, std::system(("mkdir '" + g_work + "/before' && cd '" + g_work + "' && mv data state config before/ && cp '" + demo +
		"/data_iphone/game-id' '" + game + "/data_iphone/'").c_str()));
	const std::string coin = "paymentFinished(com.tarvel.Zephyra.novaburstsmall,1,0)";
	int lost = 0;
	for (int round = 0; round < kRounds; ++round)
	{
		SCOPED_TRACE("round " + std::to_string(round));
		ASSERT_EQ(0, std::system(("cd '" + g_work + "' && rm -rf data state config cache && cp -R before/data before/state before/config .").c_str()));
		// A coin bought and not yet heard when the game was last run under its folder's name.
		const std::string ledger = g_work + "/state/zephyra/store-ledger.json";
		const std::string text = support::readFile(ledger);
		cJSON* root = cJSON_ParseWithLength(text.data(), text.size());
		ASSERT_TRUE(cJSON_IsObject(root)) << text;
		// Numbered as the store numbers its next one: above what the save applied.
		const long long number = static_cast<long long>(cJSON_GetNumberValue(cJSON_GetObjectItem(root, "nextTransaction")));
		const std::string coinId = "T" + std::to_string(number);
		cJSON_DeleteItemFromObject(root, "nextTransaction");
		cJSON_AddNumberToObject(root, "nextTransaction", static_cast<double>(number + 1));
		cJSON* pending = cJSON_CreateObject();
		cJSON_AddStringToObject(pending, "id", coinId.c_str());
		cJSON_AddStringToObject(pending, "product", "com.tarvel.Zephyra.novaburstsmall");
		cJSON_AddNumberToObject(pending, "quantity", 1);
		cJSON_AddStringToObject(pending, "date", "2025-01-01T00:00:00Z");
		cJSON_AddBoolToObject(pending, "consumable", true);
		cJSON_AddStringToObject(pending, "state", "pending");
		cJSON_AddStringToObject(pending, "receipt", (R"({"product":"com.tarvel.Zephyra.novaburstsmall","transaction":")" + coinId + "\"}").c_str());
		cJSON_AddItemToArray(cJSON_GetObjectItem(root, "transactions"), pending);
		char* printed = cJSON_Print(root);
		support::writeFile(ledger, printed);
		cJSON_free(printed);
		cJSON_Delete(root);

		const std::vector<int> codes = waitAll({startGame(g_work + "/a.log", game, "20"), startGame(g_work + "/b.log", game, "20")});
		const std::string pair = support::readFile(g_work + "/a.log") + support::readFile(g_work + "/b.log");
		EXPECT_EQ((std::vector<int>{0, 0}), codes) << pair;
		ASSERT_EQ(std::vector<int>{0}, waitAll({startGame(g_work + "/next.log", game, "20")}));
		const std::string next = support::readFile(g_work + "/next.log");
		size_t heard = 0;
		for (size_t at = pair.find(coin); at != std::string::npos; at = pair.find(coin, at + 1))
			++heard;
		// The saves the next start reads hold the pair's two runs, the coin's among them.
		const bool whole = heard == 1 && next.find("demo: start 4\n") != std::string::npos;
		lost += !whole;
		EXPECT_TRUE(whole) << "coin heard " << heard << " time(s)\n" << pair << "---- next start\n" << next;
	}
	std::printf("%d pairs at a first start with an identifier: %d lost a run or the coin\n", kRounds, lost);
}
