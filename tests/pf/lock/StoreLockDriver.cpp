// One copy of a game's store for the lock tests, started by them with exec, under the
// environment (home and XDG folders) they set:
//
//   pf_store_lock_driver buy BUNDLE COUNT SECONDS
//     makes the store, prints "ready 1" ("ready 0" when it is not enabled), waits for a line on
//     stdin, then buys a consumable COUNT times as fast as it can (for SECONDS at most) and
//     prints "id T<n>" for each purchase it is handed.
//   pf_store_lock_driver keep-buying BUNDLE
//     as buy, but buys until stdin ends; prints "refused" at the first purchase the store refuses,
//     and at the end "enabled 1" or "enabled 0" as the store is then.
//   pf_store_lock_driver hold BUNDLE USERFOLDER
//     takes the engine's start-up lock, prints "held", and keeps it until stdin ends.
#include <io/FileWriter.h>
#include <io/detail/paths.h>
#include <pf/Alert.h>
#include <pf/Commerce.h>
#include <pf/CommerceListener.h>
#include <pf/Folders.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace
{
typedef std::chrono::steady_clock Clock;

struct Game : pf::CommerceListener
{
	pf::Commerce* store = nullptr;
	int handed = 0;

	void paymentFinished(const std::string& id, PaymentStatus status, pf::Commerce::CommerceError) override
	{
		if (id.empty() || status != PAYMENT_COMPLETED)
			return;
		for (const lang::Ptr<pf::CommerceItem>& item : store->getItems())
		{
			const std::string receipt(item->receipt().begin(), item->receipt().end());
			const size_t at = receipt.find("\"transaction\":\"");
			if (item->productId() == id && at != std::string::npos)
				std::printf("id %s\n", receipt.substr(at + 15, receipt.find('"', at + 15) - at - 15).c_str());
		}
		++handed;
	}
	void initFinished(PaymentProviderStatus) override {}
	void getPurchaseHistoryFinished(const std::string&) override {}
};

bool waitForLine()
{
	char c = 0;
	while (read(0, &c, 1) == 1)
	{
		if (c == '\n')
			return true;
	}
	return false;
}

int buy(int count, double seconds)
{
	const char* ids[] = {"coins"};
	Game game;
	pf::Commerce store(1, ids, &game);
	game.store = &store;
	std::printf("ready %d\n", store.isEnabled() ? 1 : 0);
	if (!waitForLine())
		return 2;
	store.listAvailableItems(&game);
	store.checkForCallback();
	const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
	int accepted = 0;
	for (int i = 0; i < count && Clock::now() < until; ++i)
	{
		accepted += store.buyItemId("coins", &game) ? 1 : 0;
		store.checkForCallback();
	}
	// A long backlog arrives over several polls.
	while (game.handed < accepted && Clock::now() < until + std::chrono::seconds(10))
		store.checkForCallback();
	io::FileWriter::flush();
	return game.handed == accepted ? 0 : 3;
}

// Whether stdin has ended (or has a line), without waiting.
bool told()
{
	pollfd in = {0, POLLIN, 0};
	return poll(&in, 1, 0) > 0;
}

int keepBuying()
{
	const char* ids[] = {"coins"};
	Game game;
	pf::Commerce store(1, ids, &game);
	game.store = &store;
	std::printf("ready %d\n", store.isEnabled() ? 1 : 0);
	if (!waitForLine())
		return 2;
	store.listAvailableItems(&game);
	store.checkForCallback();
	bool refused = false;
	while (!told())
	{
		if (!store.buyItemId("coins", &game) && !refused)
		{
			refused = true;
			std::printf("refused\n");
		}
		store.checkForCallback();
	}
	for (int i = 0; i < 100; ++i)
		store.checkForCallback();
	io::FileWriter::flush();
	std::printf("enabled %d\n", store.isEnabled() ? 1 : 0);
	return 0;
}

int hold(const std::string& userFolder)
{
	if (!pf::Folders::lockForThisCopy(userFolder, [](const std::string&) { return false; }))
		return 2;
	std::printf("held\n");
	while (waitForLine())
	{
	}
	return 0;
}
}

int main(int argc, char** argv)
{
	// The test reads the lines as they come.
	setvbuf(stdout, nullptr, _IOLBF, 0);
	pf::Alert::setPresenter([](const std::string&, const std::string&, const std::vector<std::string>&) { return 0; });
	if (argc == 5 && std::strcmp(argv[1], "buy") == 0)
	{
		io::detail::setBundlePath(argv[2]);
		return buy(std::atoi(argv[3]), std::atof(argv[4]));
	}
	if (argc == 3 && std::strcmp(argv[1], "keep-buying") == 0)
	{
		io::detail::setBundlePath(argv[2]);
		return keepBuying();
	}
	if (argc == 4 && std::strcmp(argv[1], "hold") == 0)
	{
		io::detail::setBundlePath(argv[2]);
		return hold(argv[3]);
	}
	std::fprintf(stderr, "usage: %s buy BUNDLE COUNT SECONDS | keep-buying BUNDLE | hold BUNDLE USERFOLDER\n", argv[0]);
	return 1;
}
