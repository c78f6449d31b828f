// Kills a game (a program of its own, run with exec) that buys coins and saves them in the
// purchase callback, once the moment the callback returns and once after its save is on disk,
// then checks what the next start finds: every purchase counted, and counted once.
#include "PfTestSupport.h"
#include <support/Text.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int kRounds = 15;
// Only a hang guard: a round takes some milliseconds.
constexpr int kHangGuardMs = 60000;

// Runs the child game in `mode`; true when it ended as that mode wants (killed after its "K", or
// ended normally for a collect).
bool runChild(const std::string& home, const std::string& mode)
{
	int signals[2];
	if (pipe(signals) != 0)
		return false;
	const pid_t pid = fork();
	if (pid == 0)
	{
		close(signals[0]);
		const std::string fd = std::to_string(signals[1]);
		execl(STORE_SAVE_CHILD, STORE_SAVE_CHILD, home.c_str(), mode.c_str(), fd.c_str(), static_cast<char*>(nullptr));
		_exit(127);
	}
	close(signals[1]);
	if (pid < 0)
	{
		close(signals[0]);
		return false;
	}
	std::string said;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
	for (;;)
	{
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
		pollfd ready = {signals[0], POLLIN, 0};
		char buffer[16];
		ssize_t n = 0;
		if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) != 1 || (n = read(signals[0], buffer, sizeof buffer)) <= 0)
			break;
		said.append(buffer, static_cast<size_t>(n));
	}
	close(signals[0]);
	// Past the hang guard it is still running: it goes now.
	kill(pid, SIGKILL);
	int status = 0;
	waitpid(pid, &status, 0);
	if (mode == "collect")
		return said.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
	EXPECT_EQ(said, "K") << mode << ": the child ended before its point (status " << status << ")";
	return said == "K" && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
}

class StoreSaveKillTest : public PfTest
{
};

TEST_F(StoreSaveKillTest, ACoinPurchaseIsCountedOnceWhereverTheGameIsKilled)
{
	for (const char* mode : {"at-return", "after-save", "after-poll"})
	{
		SCOPED_TRACE(mode);
		TempDir home;
		mkdir((home / "bundle").c_str(), 0700);
		writeFile(home / "bundle/store-catalogue.json",
			R"({"products": [{"id": "coins", "title": "Coins", "price": "0,99", "consumable": true}]})");
		int kills = 0;
		for (int round = 0; round < kRounds; ++round)
			kills += runChild(home.path(), mode);
		ASSERT_TRUE(runChild(home.path(), "collect"));

		std::ifstream in(home / "data/bundle/wallet.txt");
		std::string word;
		long coins = 0;
		in >> word >> coins;
		std::set<std::string> applied;
		while (in >> word)
			applied.insert(word);
		// A coin bought each round, each under a transaction of its own (the wallet keeps the last 32).
		const int lost = kRounds - static_cast<int>(applied.size());
		const long twice = coins / 10 - static_cast<long>(applied.size());
		const int again = support::countOf(readFile(home / "again.log"), "\n");
		std::cout << mode << ": " << kills << " kills, " << lost << " lost, " << twice << " counted twice, " << again
				  << " handed over again and known by their transaction" << std::endl;
		EXPECT_EQ(kills, kRounds);
		EXPECT_EQ(lost, 0);
		EXPECT_EQ(twice, 0);
		EXPECT_EQ(coins, 10L * kRounds);
		// Every purchase is finished: the ledger keeps no coins.
		const std::string ledger = readFile(home / "state/bundle/store-ledger.json");
		EXPECT_EQ(ledger.find("\"coins\""), std::string::npos) << ledger;
	}
}
