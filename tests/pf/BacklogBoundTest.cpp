// What the services write grown by ordinary calls past the bounds their files are read with: the
// next start reads all of it, and a journal stays within its bound however fast steps come.
#include "JournaledFile.h"
#include "PfChild.h"
#include "PfTestSupport.h"
#include <io/FileBounds.h>
#include <pf/Commerce.h>
#include <pf/CommerceListener.h>
#include <pf/LocalNotifications.h>
#include <algorithm>
#include <memory>
#include <sys/stat.h>

using namespace pf;

namespace
{
const char* kBacklogIds[] = {"pack", "coins"};

off_t sizeOf(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// A game that buys again each time it hears a purchase, as a script's buy loop does.
struct BuyLoop : CommerceListener
{
	Commerce* store = nullptr;
	size_t heard = 0;
	void paymentFinished(const std::string& id, PaymentStatus status, Commerce::CommerceError) override
	{
		if (id.empty() || status != PAYMENT_COMPLETED)
			return;
		++heard;
		store->buyItemId("coins", this);
	}
	void initFinished(PaymentProviderStatus) override {}
	void getPurchaseHistoryFinished(const std::string&) override {}
};
}

class BacklogBoundTest : public PfTest
{
protected:
	void SetUp() override
	{
		PfTest::SetUp();
		writeFile(m_home / "bundle/store-catalogue.json", R"({"products": [{"id": "coins", "title": "Coins", "consumable": true}, {"id": "pack"}]})");
	}

	// The journal and the one a version with the writer took over: what the next start reads besides the file.
	off_t journalBytes(const std::string& file) const { return sizeOf(statePath(file + ".journal")) + sizeOf(statePath(file + ".journal.prev")); }

	// The next start of the game: how many notifications it finds pending and purchases it hears.
	std::string nextStart()
	{
		passStateLock(statePath(""));
		const std::string log = m_home / "next-start.txt";
		EXPECT_EQ(runPfChild({m_home / "bundle", "backlog"}, log), 0);
		return readFile(log);
	}
};

// 100,000 purchases left pending (a game that does not listen) are some 30 MiB of ledger: more
// than a state file may be, all read back and delivered at the next start.
TEST_F(BacklogBoundTest, PurchasesPendingPastAStateFilesBoundAreAllDeliveredAtTheNextStart)
{
	const int kPending = 100000;
	off_t mostJournal = 0;
	{
		Commerce store(2, kBacklogIds, nullptr);
		for (int i = 1; i <= kPending; ++i)
		{
			ASSERT_TRUE(store.buyItemId("coins", nullptr)) << "purchase " << i;
			// A frame now and then: nothing is delivered, there is no listener.
			if (i % 500 == 0)
			{
				store.checkForCallback();
				mostJournal = std::max(mostJournal, journalBytes("store-ledger.json"));
			}
		}
	}
	io::FileWriter::flush();
	const off_t ledger = sizeOf(statePath("store-ledger.json"));
	std::printf("%d pending purchases: ledger %.1f MiB, journal at most %.1f MiB\n", kPending, ledger / 1048576.0, mostJournal / 1048576.0);
	EXPECT_GT(static_cast<std::uint64_t>(ledger), io::bounds::stateFile.bytes);
	EXPECT_LE(mostJournal, JournaledFile::kJournalLimit);
	EXPECT_NE(nextStart().find("purchases 100000\n"), std::string::npos);
}

// A game that buys in its purchase callback never leaves the store without an answer: the journal
// is still written whole into the ledger, and stays under half its bound.
TEST_F(BacklogBoundTest, ABuyLoopKeepsTheLedgersJournalWithinItsBound)
{
	BuyLoop game;
	Commerce store(2, kBacklogIds, &game);
	game.store = &store;
	store.listAvailableItems(&game);
	ASSERT_TRUE(store.buyItemId("coins", &game));
	off_t most = 0;
	while (game.heard < 40000)
	{
		const size_t before = game.heard;
		store.checkForCallback();
		ASSERT_GT(game.heard, before) << "the loop stopped";
		most = std::max(most, journalBytes("store-ledger.json"));
	}
	std::printf("%zu purchases bought in a loop: the journal at most %.1f MiB\n", game.heard, most / 1048576.0);
	EXPECT_LE(most, JournaledFile::kJournalLimit);
	EXPECT_LT(sizeOf(statePath("store-ledger.json")), 64 << 10) << "consumed purchases are not kept";
}

// Notifications of 64 KiB each are accepted until the next would take their file past its bound;
// that one is refused by name, and the next start reads every one accepted.
TEST_F(BacklogBoundTest, ANotificationThatWouldTakeItsFilePastItsBoundIsRefused)
{
	LocalNotifications n;
	const std::string text(64 << 10, 'x');
	int accepted = 0;
	std::string refusal;
	off_t mostJournal = 0;
	for (int i = 0; i < 160 && refusal.empty(); ++i)
	{
		testing::internal::CaptureStdout();
		const bool scheduled = n.addNotificationAfter("n" + std::to_string(i), 3600 + i, text);
		const std::string log = testing::internal::GetCapturedStdout();
		if (scheduled)
			++accepted;
		else
			refusal = log;
		LocalNotifications::deliverDue([](const std::string&) {});
		mostJournal = std::max(mostJournal, journalBytes("notifications.json"));
	}
	ASSERT_FALSE(refusal.empty()) << accepted << " accepted, none refused";
	EXPECT_NE(refusal.find("Notification \"n" + std::to_string(accepted) + "\" is not scheduled: " + statePath("notifications.json") + " would be "),
		std::string::npos) << refusal;
	EXPECT_NE(refusal.find("more than the 8 MiB a state file may be"), std::string::npos) << refusal;
	// A schedule that takes the place of one pending still fits.
	EXPECT_TRUE(n.addNotificationAfter("n0", 7200, text));
	io::FileWriter::flush();
	std::printf("%d notifications of 64 KiB: file %.1f MiB, journal at most %.1f MiB\n", accepted, sizeOf(statePath("notifications.json")) / 1048576.0,
		mostJournal / 1048576.0);
	EXPECT_GT(accepted, 120);
	EXPECT_LE(mostJournal, JournaledFile::kJournalLimit);
	EXPECT_NE(nextStart().find("notifications " + std::to_string(accepted) + "\n"), std::string::npos);
}

// Purchases of a product with a long id fill the ledger sooner: the one that would take it past
// its bound is refused by name, and the next start delivers every one accepted.
TEST_F(BacklogBoundTest, APurchaseThatWouldTakeTheLedgerPastItsBoundIsRefused)
{
	const std::string id(256 << 10, 'p');
	writeFile(m_home / "bundle/store-catalogue.json", R"({"products": [{"id": ")" + id + R"(", "consumable": true}]})");
	int accepted = 0;
	std::string refusal;
	{
		Commerce store(2, kBacklogIds, nullptr);
		for (int i = 0; i < 200 && refusal.empty(); ++i)
		{
			testing::internal::CaptureStdout();
			const bool bought = store.buyItemId(id, nullptr);
			const std::string log = testing::internal::GetCapturedStdout();
			if (bought)
				++accepted;
			else
				refusal = log;
			store.checkForCallback();
		}
	}
	io::FileWriter::flush();
	ASSERT_FALSE(refusal.empty()) << accepted << " accepted, none refused";
	EXPECT_NE(refusal.find("A purchase is refused: " + statePath("store-ledger.json") + " would be up to "), std::string::npos) << refusal;
	EXPECT_NE(refusal.find("more than the 64 MiB a store ledger may be"), std::string::npos) << refusal;
	std::printf("%d purchases of a product with an id of 256 KiB: ledger %.1f MiB\n", accepted, sizeOf(statePath("store-ledger.json")) / 1048576.0);
	EXPECT_GT(accepted, 50);
	EXPECT_NE(nextStart().find("purchases " + std::to_string(accepted) + "\n"), std::string::npos);
}
