// A game that buys coins and saves them, killed by itself at a chosen point (run with exec by
// StoreSaveKillTest):
//
//   pf_store_save_child HOME MODE FD
//
// HOME holds the bundle (its store catalogue) and the user files. Every start first takes the
// purchases an earlier run did not see through and puts its saves on disk. Then, by MODE:
//   collect     ends normally;
//   at-return   buys coins with the disk's syncs held, and writes "K" to FD and kills itself with
//               SIGKILL the moment the poll that handed them over returns (the store has the
//               game's answer, its save is still with the writer);
//   after-save  buys coins, waits until its save is on disk, and then writes "K" and kills itself;
//   after-poll  the same, after one more poll of the store.
// The wallet (wallet.txt: the coins, then the transactions applied, the last 32) is saved through
// io::AppDataOutputStream with the transaction it applies, and a transaction it holds is not
// applied again (again.log lists those handed over again).
#include <io/AppDataOutputStream.h>
#include <io/FileWriter.h>
#include <io/detail/paths.h>
#include <pf/Commerce.h>
#include <pf/CommerceListener.h>
#include <support/SyncRecorder.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* kIds[] = {"coins"};

struct Wallet
{
	long coins = 0;
	std::deque<std::string> applied;
};

Wallet readWallet(const std::string& path)
{
	Wallet wallet;
	std::ifstream in(path);
	std::string word;
	if (in >> word >> wallet.coins)
	{
		while (in >> word)
			wallet.applied.push_back(word);
	}
	return wallet;
}

struct Game : pf::CommerceListener
{
	Wallet wallet;
	std::string mode;
	int fd = -1;
	int again = -1;

	void paymentFinished(const std::string&, PaymentStatus, pf::Commerce::CommerceError) override {}
	bool transactionHeard(const std::string& id, PaymentStatus status, const std::string& transaction) override
	{
		if (id != "coins" || status != PAYMENT_COMPLETED)
			return true;
		if (transaction.empty())
			_exit(4);
		if (std::find(wallet.applied.begin(), wallet.applied.end(), transaction) == wallet.applied.end())
		{
			wallet.coins += 10;
			wallet.applied.push_back(transaction);
			if (wallet.applied.size() > 32)
				wallet.applied.pop_front();
			std::string text = "coins " + std::to_string(wallet.coins) + "\n";
			for (const std::string& t : wallet.applied)
				text += t + "\n";
			io::AppDataOutputStream out("wallet.txt");
			out.write(text.data(), static_cast<int>(text.size()));
		}
		else
		{
			// Handed over again after a kill between its save and its finished step: counted for the report.
			const std::string line = transaction + "\n";
			if (write(again, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
				_exit(7);
		}
		return true;
	}
	void initFinished(PaymentProviderStatus) override {}
	void getPurchaseHistoryFinished(const std::string&) override {}

	void die()
	{
		if (write(fd, "K", 1) != 1)
			_exit(5);
		kill(getpid(), SIGKILL);
		_exit(6);
	}
};
}

int main(int argc, char** argv)
{
	if (argc != 4)
	{
		std::fprintf(stderr, "usage: %s HOME collect|at-return|after-save|after-poll FD\n", argv[0]);
		return 2;
	}
	const std::string home = argv[1];
	Game game;
	game.mode = argv[2];
	game.fd = std::atoi(argv[3]);
	setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
	setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
	setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
	io::detail::setBundlePath(home + "/bundle");
	io::detail::setAppdataPath(home + "/data/bundle");
	mkdir((home + "/data").c_str(), 0700);
	mkdir((home + "/data/bundle").c_str(), 0700);
	game.wallet = readWallet(home + "/data/bundle/wallet.txt");
	game.again = open((home + "/again.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);

	pf::Commerce store(1, kIds, &game);
	store.listAvailableItems(&game);
	store.checkForCallback();
	io::FileWriter::flush();
	store.checkForCallback();
	if (game.mode == "collect")
		return 0;

	support::HeldFileSyncs held;
	if (game.mode != "at-return")
		held.release();
	if (!store.buyItemId("coins", &game))
		return 3;
	store.checkForCallback();
	if (game.mode == "at-return")
		game.die();
	io::FileWriter::flush();
	if (game.mode == "after-poll")
		store.checkForCallback();
	game.die();
}
