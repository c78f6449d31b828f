#include "PfChild.h"
#include "PfTestSupport.h"
#include "TransactionId.h"
#include <support/SyncRecorder.h>
#include <support/Text.h>
#include <io/AppDataOutputStream.h>
#include <io/FileWriter.h>
#include <pf/Alert.h>
#include <pf/CommerceListener.h>
#include <lang/Exception.h>
#include <cjson/cJSON.h>
#include <algorithm>
#include <set>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <tuple>

using namespace pf;

namespace
{
typedef std::tuple<std::string, int, int> Result;

struct StoreRecorder : CommerceListener
{
	std::vector<Result> results;
	std::vector<std::string> transactions;
	bool throwOnPurchase = false;

	bool transactionHeard(const std::string& id, PaymentStatus status, const std::string& transaction) override
	{
		transactions.push_back(transaction);
		return CommerceListener::transactionHeard(id, status, transaction);
	}

	void paymentFinished(const std::string& id, PaymentStatus status, Commerce::CommerceError error) override
	{
		results.emplace_back(id, status, error);
		if (throwOnPurchase && status == PAYMENT_COMPLETED && !id.empty())
			throw lang::Exception(lang::Format("script failed"));
	}
	void initFinished(PaymentProviderStatus) override {}
	void getPurchaseHistoryFinished(const std::string&) override {}
};

// Notes what the game could read about the item while it heard the purchase.
struct ItemWatcher : CommerceListener
{
	Commerce* store = nullptr;
	std::vector<std::string> seen;

	void paymentFinished(const std::string& id, PaymentStatus status, Commerce::CommerceError) override
	{
		if (id.empty())
			return;
		std::string line = id + "," + std::to_string(status) + ":";
		for (const lang::Ptr<CommerceItem>& item : store->getItems())
		{
			if (item->productId() == id)
				line += std::to_string(item->quantity()) + "," + std::string(item->receipt().begin(), item->receipt().end());
		}
		seen.push_back(line);
	}
	void initFinished(PaymentProviderStatus) override {}
	void getPurchaseHistoryFinished(const std::string&) override {}
};

const char* kIds[] = {"pack", "coins", "gone"};

// Ids of a ledger that counts above the clock's numbers: new ones go on from it in ones.
constexpr long long kHigh = 8000000000000000LL;
std::string id(int n)
{
	return "T" + std::to_string(kHigh + n);
}
std::string counter(int n)
{
	return std::to_string(kHigh + n);
}

long long number(const std::string& transaction)
{
	return detail::transactionNumber(transaction);
}

// The transaction a receipt (as ItemWatcher notes it) names.
std::string receiptTransaction(const std::string& seen)
{
	const size_t at = seen.find("\"transaction\":\"");
	return at == std::string::npos ? std::string() : seen.substr(at + 15, seen.find('"', at + 15) - at - 15);
}

const char* kCatalogue = R"({
  "paymentsAllowed": true,
  "products": [
    {"id": "coins", "title": "Coins", "description": "A bag", "price": "0,99 €", "consumable": true},
    {"id": "pack", "title": "Pack", "description": "Levels", "price": "1,99 €"},
    {"id": "cancelled", "outcome": "cancel"},
    {"id": "unknown", "outcome": "error:0"},
    {"id": "refused", "outcome": "error:4"}
  ]
})";
}

class CommerceTest : public PfTest
{
protected:
	std::vector<std::string> m_alerts;
	StoreRecorder m_listener;

	void SetUp() override
	{
		PfTest::SetUp();
		writeFile(m_home / "bundle/store-catalogue.json", kCatalogue);
		Alert::setPresenter([this](const std::string& title, const std::string& message, const std::vector<std::string>&) {
			m_alerts.push_back(title + "|" + message);
			return 0;
		});
	}
	void TearDown() override
	{
		Alert::setPresenter(nullptr);
		PfTest::TearDown();
	}

	std::unique_ptr<Commerce> open(unsigned count = 3) { return std::make_unique<Commerce>(count, kIds, &m_listener); }

	// A ledger whose next id is id(n), above the clock's numbers: new ids count on from it in ones.
	void countFrom(int n)
	{
		makeFolder("state/bundle");
		writeFile(statePath("store-ledger.json"), "{\"nextTransaction\": " + counter(n) + ", \"transactions\": []}");
	}
};

TEST_F(CommerceTest, ProductAnswerKeepsTheGamesOrderAndCountsMissingIds)
{
	auto store = open();
	EXPECT_TRUE(store->isEnabled());
	EXPECT_TRUE(store->listAvailableItems(&m_listener));
	EXPECT_TRUE(m_listener.results.empty()) << "answers wait for the poll";
	store->checkForCallback();
	ASSERT_EQ(store->getItems().size(), 2u);
	EXPECT_EQ(store->getItems()[0]->productId(), "pack");
	EXPECT_EQ(store->getItems()[1]->price(), "0,99 €");
	EXPECT_EQ(store->getItems()[1]->type(), CommerceItem::TYPE_PRODUCT);
	EXPECT_EQ(m_listener.results, std::vector<Result>{Result("", 2, 5)});

	m_listener.results.clear();
	auto exact = open(2);
	exact->listAvailableItems(&m_listener);
	exact->checkForCallback();
	EXPECT_EQ(m_listener.results, std::vector<Result>{Result("", 1, 0)});
}

TEST_F(CommerceTest, ImmediateRefusalsAndFailedPurchases)
{
	auto store = open();
	EXPECT_FALSE(store->buyItemId("", &m_listener));
	EXPECT_EQ(m_listener.results, std::vector<Result>{Result("", 2, 5)});
	EXPECT_EQ(m_alerts, std::vector<std::string>{"Payment Error|No items available."});

	m_listener.results.clear();
	m_alerts.clear();
	for (const char* id : {"cancelled", "unknown", "refused", "not-listed"})
		EXPECT_TRUE(store->buyItemId(id, &m_listener));
	store->checkForCallback();
	EXPECT_EQ(m_listener.results, (std::vector<Result>{Result("", 2, 2), Result("", 2, 6), Result("", 2, 4), Result("", 2, 3)}));
	// Every failure but the user's cancel is preceded by an alert without a message.
	ASSERT_EQ(m_alerts.size(), 3u);
	for (const std::string& alert : m_alerts)
		EXPECT_EQ(alert.back(), '|');
	EXPECT_FALSE(fileExists(statePath("store-ledger.json")));

	writeFile(m_home / "bundle/store-catalogue.json", R"({"paymentsAllowed": false, "products": []})");
	m_listener.results.clear();
	m_alerts.clear();
	auto disabled = open();
	EXPECT_FALSE(disabled->isEnabled());
	EXPECT_FALSE(disabled->buyItemId("pack", &m_listener));
	EXPECT_EQ(m_listener.results, std::vector<Result>{Result("", 2, 4)});
	EXPECT_EQ(m_alerts, std::vector<std::string>{"Payment Error|In-App purchase is disabled from the device settings."});
}

TEST_F(CommerceTest, PurchasesAreLedgeredAndRestoredAcrossRuns)
{
	// A new ledger numbers them from the clock, in microseconds.
	const long long clock = detail::clockTransaction();
	{
		auto store = open();
		store->listAvailableItems(&m_listener);
		store->buyItemId("pack", &m_listener);
		store->buyItemId("coins", &m_listener);
		store->checkForCallback();
		EXPECT_EQ(m_listener.results, (std::vector<Result>{Result("", 2, 5), Result("pack", 1, 0), Result("coins", 1, 0)}));
		EXPECT_EQ(store->getItems()[0]->quantity(), 1u);
		const std::vector<char>& receipt = store->getItems()[0]->receipt();
		const std::string text(receipt.begin(), receipt.end());
		EXPECT_NE(text.find("\"product\":\"pack\""), std::string::npos);
		EXPECT_NE(text.find("\"transaction\":\"" + m_listener.transactions.at(0) + "\""), std::string::npos);
		EXPECT_GE(number(m_listener.transactions[0]), clock);
		EXPECT_GT(number(m_listener.transactions.at(1)), number(m_listener.transactions[0]));
		EXPECT_NE(text.find("\"quantity\":1"), std::string::npos);
		EXPECT_NE(text.find("\"date\":\"20"), std::string::npos);
	}
	const std::string ledger = readFile(statePath("store-ledger.json"));
	EXPECT_EQ(ledger.find("pending"), std::string::npos);

	// Next run: the consumable is not restored; the pack, owned, is not bought again: the purchase answers as a restore.
	m_listener.results.clear();
	auto store = open();
	EXPECT_TRUE(store->buyItemId("pack", &m_listener));
	store->restoreItems(&m_listener);
	store->checkForCallback();
	EXPECT_EQ(m_listener.results, (std::vector<Result>{Result("pack", 3, 0), Result("pack", 3, 0), Result("", 1, 0)}));
	EXPECT_EQ(support::countOf(readFile(statePath("store-ledger.json")), "\"product\""), 1) << "a second purchase of the pack";
}

TEST_F(CommerceTest, APurchaseCutShortArrivesAtTheNextStartOnceAListenerAsks)
{
	{
		auto store = open();
		m_listener.throwOnPurchase = true;
		store->buyItemId("pack", &m_listener);
		store->buyItemId("coins", &m_listener);
		EXPECT_THROW(store->checkForCallback(), lang::Exception);
		EXPECT_NE(readFile(statePath("store-ledger.json.journal")).find("delivering"), std::string::npos);
		// The rest waits for the next poll; the failed one is not delivered twice in this run.
		m_listener.throwOnPurchase = false;
		store->checkForCallback();
		EXPECT_EQ(m_listener.results, (std::vector<Result>{Result("pack", 1, 0), Result("coins", 1, 0)}));
	}
	m_listener.results.clear();
	auto store = open();
	store->checkForCallback();
	EXPECT_TRUE(m_listener.results.empty()) << "no listener stored yet: the purchase waits";
	// A restore does not replay it (it was never finished), and it waits for the product list.
	store->restoreItems(&m_listener);
	store->checkForCallback();
	EXPECT_EQ(m_listener.results, std::vector<Result>{Result("", 1, 0)});
	store->listAvailableItems(&m_listener);
	store->checkForCallback();
	EXPECT_EQ(m_listener.results, (std::vector<Result>{Result("", 1, 0), Result("", 2, 5), Result("pack", 1, 0)}));
	// The ledger is written whole on the writer thread.
	const std::string ledger = readDisk(statePath("store-ledger.json"));
	EXPECT_EQ(ledger.find("pending"), std::string::npos);
	EXPECT_EQ(ledger.find("delivering"), std::string::npos);

	// And once delivered, the next start has nothing left to deliver.
	m_listener.results.clear();
	auto third = open();
	third->listAvailableItems(&m_listener);
	third->checkForCallback();
	EXPECT_EQ(m_listener.results, std::vector<Result>{Result("", 2, 5)});
}

TEST_F(CommerceTest, BadCatalogueOrLedgerGivesAnEmptyStore)
{
	const char* catalogues[] = {"{not json", "[]", R"({"products": {}})", R"({"products": [{"title": "no id"}]})",
		R"({"products": [{"id": "x", "outcome": "maybe"}]})", R"({"paymentsAllowed": "yes"})"};
	for (const char* catalogue : catalogues)
	{
		SCOPED_TRACE(catalogue);
		writeFile(m_home / "bundle/store-catalogue.json", catalogue);
		m_listener.results.clear();
		testing::internal::CaptureStdout();
		auto store = open();
		EXPECT_NE(testing::internal::GetCapturedStdout().find("store-catalogue.json is not valid"), std::string::npos);
		store->listAvailableItems(&m_listener);
		store->checkForCallback();
		EXPECT_TRUE(store->getItems().empty());
		EXPECT_EQ(m_listener.results, std::vector<Result>{Result("", 2, 5)});
	}

	writeFile(m_home / "bundle/store-catalogue.json", kCatalogue);
	makeFolder("state/bundle");
	writeFile(statePath("store-ledger.json"), "{\"transactions\": [");
	testing::internal::CaptureStdout();
	auto store = open();
	testing::internal::GetCapturedStdout();
	EXPECT_TRUE(fileExists(statePath("store-ledger.json.bad")));
	m_listener.results.clear();
	store->buyItemId("pack", &m_listener);
	store->checkForCallback();
	EXPECT_EQ(m_listener.results, std::vector<Result>{Result("pack", 1, 0)});
	EXPECT_EQ(readFile(statePath("store-ledger.json.bad")), "{\"transactions\": [");
}

TEST_F(CommerceTest, AnAcceptedPurchaseIsInTheLedgerBeforeBuyReportsIt)
{
	{
		auto store = open();
		EXPECT_TRUE(store->buyItemId("pack", &m_listener));
		EXPECT_TRUE(store->buyItemId("coins", &m_listener));
		// In the ledger's journal, where a kill keeps them.
		const std::string ledger = readFile(statePath("store-ledger.json")) + readFile(statePath("store-ledger.json.journal"));
		EXPECT_EQ(support::countOf(ledger, "\"product\""), 2);
		EXPECT_EQ(support::countOf(ledger, "\"pending\""), 2);
		// The game ends here, before any poll.
	}
	auto store = open();
	store->listAvailableItems(&m_listener);
	store->checkForCallback();
	EXPECT_EQ(m_listener.results, (std::vector<Result>{Result("", 2, 5), Result("pack", 1, 0), Result("coins", 1, 0)}));

	// A ledger that cannot be written takes no money: refused at once, with the store's alert.
	m_listener.results.clear();
	m_alerts.clear();
	support::FullDisk full(statePath(""));
	testing::internal::CaptureStdout();
	EXPECT_FALSE(store->buyItemId("coins", &m_listener));
	EXPECT_NE(testing::internal::GetCapturedStdout().find("store-ledger.json"), std::string::npos);
	EXPECT_EQ(m_listener.results, std::vector<Result>{Result("", 2, 6)});
	EXPECT_EQ(m_alerts.size(), 1u);
	store->checkForCallback();
	EXPECT_EQ(m_listener.results.size(), 1u);
}

// The frame that buys does not wait for a sync: the purchase is a line appended to the ledger's
// journal, which a kill keeps. A version of the ledger written whole later holds it, and a
// journal that outlives that version does not bring back a purchase the game has consumed.
TEST_F(CommerceTest, ABuyDoesNotWaitForTheDisk)
{
	// Coins and a pack bought, and the run killed before any poll: no destructor runs.
	const int code = runPfChild({m_home / "bundle", "buy-unsynced"});
	ASSERT_LT(code, 128) << "the run ended by a signal";
	ASSERT_NE(code, 2) << "a purchase was refused";
	EXPECT_EQ(code, 0) << "buying synced a file";

	std::string journal;
	{
		auto store = open();
		store->listAvailableItems(&m_listener);
		store->checkForCallback();
		EXPECT_EQ(m_listener.results, (std::vector<Result>{Result("", 2, 5), Result("coins", 1, 0), Result("pack", 1, 0)}));
		journal = readFile(statePath("store-ledger.json.journal"));
		ASSERT_EQ(m_listener.transactions.size(), 2u);
		ASSERT_NE(journal.find("\"" + m_listener.transactions[0] + "\""), std::string::npos) << journal;
	}
	const std::string coins = m_listener.transactions[0];
	const std::string pack = m_listener.transactions[1];
	const std::string ledger = readDisk(statePath("store-ledger.json"));
	EXPECT_EQ(support::countOf(ledger, "\"coins\""), 0) << ledger;
	EXPECT_EQ(support::countOf(ledger, "\"" + pack + "\""), 1) << ledger;
	// The journal of that run, as if its removal had not happened.
	writeFile(statePath("store-ledger.json.journal"), journal);
	m_listener.results.clear();
	auto store = open();
	store->listAvailableItems(&m_listener);
	store->checkForCallback();
	EXPECT_EQ(m_listener.results, (std::vector<Result>{Result("", 2, 5)}));
	EXPECT_TRUE(store->buyItemId("coins", &m_listener));
	store->checkForCallback();
	EXPECT_EQ(m_listener.results.back(), Result("coins", 1, 0));
	EXPECT_GT(number(m_listener.transactions.back()), number(pack)) << "a used id was issued again";
	EXPECT_NE(readFile(statePath("store-ledger.json.journal")).find("\"" + m_listener.transactions.back() + "\""), std::string::npos);
}

// What the game kept never comes again; a run that ends inside the listener, or a purchase the
// game heard and did not keep, comes at the next start.
TEST_F(CommerceTest, APurchaseTheGameKeptIsNotDeliveredAgain)
{
	for (const std::string mode : {"ack", "noack", "unkept"})
	{
		SCOPED_TRACE(mode);
		passStateLock(statePath(""));
		const std::string childLog = m_home / "buy-dies.log";
		ASSERT_EQ(0, runPfChild({m_home / "bundle", "buy-dies", mode}, childLog));
		EXPECT_EQ(readFile(childLog).find("is not finished: the game did not keep it") != std::string::npos, mode == "unkept") << readFile(childLog);
		ItemWatcher watcher;
		auto store = open();
		watcher.store = store.get();
		testing::internal::CaptureStdout();
		store->listAvailableItems(&watcher);
		store->checkForCallback();
		const std::string log = testing::internal::GetCapturedStdout();
		if (mode == "ack")
			EXPECT_TRUE(watcher.seen.empty());
		else
		{
			ASSERT_EQ(watcher.seen.size(), 1u);
			EXPECT_EQ(watcher.seen[0].substr(0, 10), "coins,1:1,");
			EXPECT_NE(log.find("delivered again"), std::string::npos);
		}
		store.reset();
		EXPECT_EQ(readDisk(statePath("store-ledger.json")).find("coins"), std::string::npos);
	}
}

// Written by an earlier version: finished consumables kept, one purchase left pending.
TEST_F(CommerceTest, PurchasesOfAnEarlierRunArriveAfterTheProductListWithTheirItem)
{
	makeFolder("state/bundle");
	std::string transactions;
	for (int i = 1; i <= 300; ++i)
		transactions += "{\"id\": \"T" + std::to_string(i) + "\", \"product\": \"coins\", \"quantity\": 1, \"date\": \"2025-01-01T00:00:00Z\", "
			"\"consumable\": true, \"state\": \"finished\", \"receipt\": \"r\"},";
	writeFile(statePath("store-ledger.json"), "{\"nextTransaction\": 303, \"transactions\": [" + transactions +
		"{\"id\": \"T301\", \"product\": \"pack\", \"quantity\": 1, \"date\": \"2025-01-02T00:00:00Z\", \"consumable\": false, "
		"\"state\": \"finished\", \"receipt\": \"old\"},"
		"{\"id\": \"T302\", \"product\": \"coins\", \"quantity\": 2, \"date\": \"2025-01-03T00:00:00Z\", \"consumable\": true, "
		"\"state\": \"pending\", \"receipt\": \"{\\\"transaction\\\":\\\"T302\\\"}\"}]}");
	ItemWatcher watcher;
	auto store = open();
	watcher.store = store.get();
	// Asked for a restore first: the pack is restored, the unfinished coins wait for the product list.
	store->restoreItems(&watcher);
	store->checkForCallback();
	EXPECT_EQ(watcher.seen, std::vector<std::string>{"pack,3:"});
	store->listAvailableItems(&watcher);
	store->checkForCallback();
	EXPECT_EQ(watcher.seen, (std::vector<std::string>{"pack,3:", "coins,1:2,{\"transaction\":\"T302\"}"}));
	// The same fields as a purchase of this run.
	store->buyItemId("coins", &watcher);
	store->checkForCallback();
	ASSERT_EQ(watcher.seen.size(), 3u);
	EXPECT_EQ(watcher.seen[2].substr(0, 8), "coins,1:");
	EXPECT_GT(number(receiptTransaction(watcher.seen[2])), 302) << watcher.seen[2];
}

TEST_F(CommerceTest, TheLedgerKeepsOnlyWhatARestoreNeeds)
{
	countFrom(1);
	{
		auto store = open();
		store->buyItemId("pack", &m_listener);
		for (int i = 0; i < 50; ++i)
			store->buyItemId("coins", &m_listener);
		store->checkForCallback();
		EXPECT_EQ(m_listener.results.size(), 51u);
	}
	const std::string ledger = readFile(statePath("store-ledger.json"));
	EXPECT_EQ(support::countOf(ledger, "\"product\""), 1) << ledger;
	EXPECT_LT(ledger.size(), 1000u);
	EXPECT_NE(ledger.find("\"nextTransaction\":\t" + counter(52)), std::string::npos) << ledger;

	// Ids go on from where they were, and the restore still has its pack.
	m_listener.results.clear();
	auto store = open();
	store->buyItemId("coins", &m_listener);
	store->restoreItems(&m_listener);
	store->checkForCallback();
	EXPECT_EQ(m_listener.results, (std::vector<Result>{Result("coins", 1, 0), Result("pack", 3, 0), Result("", 1, 0)}));
	EXPECT_NE(readDisk(statePath("store-ledger.json")).find("\"nextTransaction\":\t" + counter(53)), std::string::npos);
}

namespace
{
// Buys the pack as soon as the product list arrives, as a game may.
struct EagerBuyer : CommerceListener
{
	Commerce* store = nullptr;
	std::vector<Result> results;
	void paymentFinished(const std::string& id, PaymentStatus status, Commerce::CommerceError error) override
	{
		results.emplace_back(id, status, error);
		if (id.empty())
			store->buyItemId("pack", this);
	}
	void initFinished(PaymentProviderStatus) override {}
	void getPurchaseHistoryFinished(const std::string&) override {}
};

std::string ledgerEntry(const std::string& id, const std::string& product, const std::string& state, const std::string& quantity = "1")
{
	return "{\"id\": \"" + id + "\", \"product\": \"" + product + "\", \"quantity\": " + quantity + ", \"date\": \"2025-01-01T00:00:00Z\", \"consumable\": " +
		(product == "coins" ? "true" : "false") + ", \"state\": \"" + state + "\", \"receipt\": \"{\\\"transaction\\\":\\\"" + id + "\\\"}\"}";
}
}

// A pack an earlier run left pending (or in delivery, or owned) is not bought a second time: the
// earlier purchase is the answer, delivered once. Consumables are bought as often as asked.
TEST_F(CommerceTest, ANonConsumableIsBoughtOnce)
{
	struct Case
	{
		const char* state;
		std::vector<Result> results;
	};
	const Case cases[] = {{"pending", {Result("", 1, 0), Result("pack", 1, 0)}}, {"delivering", {Result("", 1, 0), Result("pack", 1, 0)}},
		{"finished", {Result("", 1, 0), Result("pack", 3, 0)}}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.state);
		makeFolder("state/bundle");
		writeFile(statePath("store-ledger.json"), "{\"nextTransaction\": 2, \"transactions\": [" + ledgerEntry("T1", "pack", c.state) + "]}");
		EagerBuyer game;
		auto store = open(2);
		game.store = store.get();
			store->listAvailableItems(&game);
		store->checkForCallback();
		store->checkForCallback();
		EXPECT_EQ(game.results, c.results);
		const std::string ledger = readDisk(statePath("store-ledger.json"));
		EXPECT_EQ(support::countOf(ledger, "\"product\""), 1) << ledger;
		EXPECT_EQ(support::countOf(ledger, "\"finished\""), 1) << ledger;
	}
	m_listener.results.clear();
	auto store = open(2);
	EXPECT_TRUE(store->buyItemId("coins", &m_listener));
	EXPECT_TRUE(store->buyItemId("coins", &m_listener));
	store->checkForCallback();
	EXPECT_EQ(m_listener.results, (std::vector<Result>{Result("coins", 1, 0), Result("coins", 1, 0)}));
	ASSERT_EQ(m_listener.transactions.size(), 2u);
	EXPECT_GT(number(m_listener.transactions[1]), number(m_listener.transactions[0]));
}

// A ledger whose counter is not above its ids (or is not a usable number at all): new purchases
// take ids above every stored one, and each is delivered.
TEST_F(CommerceTest, NewIdsGoAboveEveryStoredId)
{
	for (const char* next : {"1", "1e300", "-5", "2.5", "\"3\""})
	{
		SCOPED_TRACE(next);
		makeFolder("state/bundle");
		writeFile(statePath("store-ledger.json"), std::string("{\"nextTransaction\": ") + next + ", \"transactions\": [" +
			ledgerEntry(id(1), "pack", "finished") + ", " + ledgerEntry(id(2), "coins", "pending") + "]}");
		ItemWatcher watcher;
		testing::internal::CaptureStdout();
		auto store = open(2);
		const std::string log = testing::internal::GetCapturedStdout();
		EXPECT_NE(log.find("store-ledger.json: \"nextTransaction\""), std::string::npos) << log;
		watcher.store = store.get();
		store->listAvailableItems(&watcher);
		store->buyItemId("coins", &watcher);
		store->checkForCallback();
		ASSERT_EQ(watcher.seen.size(), 2u);
		EXPECT_EQ(watcher.seen[0], "coins,1:1,{\"transaction\":\"" + id(2) + "\"}");
		EXPECT_EQ(receiptTransaction(watcher.seen[1]), id(3));
		EXPECT_NE(readDisk(statePath("store-ledger.json")).find("\"nextTransaction\":\t" + counter(4)), std::string::npos);
		std::remove(statePath("store-ledger.json.bad").c_str());
	}
}

// An entry that cannot be read, has a state the store does not know, or a number out of its range
// is named in the log and never delivered; the ledger as it was is kept as a copy, and the
// rest goes on. Its id stays used.
TEST_F(CommerceTest, DamagedLedgerEntriesAreNamedKeptAsideAndNotDelivered)
{
	struct Case
	{
		std::string entry;
		std::string says;
		std::string newId;
	};
	const Case cases[] = {
		{ledgerEntry(id(2), "pack", "refunded"), "transaction 2 (" + id(2) + ") is not delivered: it has the unknown state \"refunded\"", id(3)},
		{ledgerEntry(id(2), "pack", "Finished"), "it has the unknown state \"Finished\"", id(3)},
		{ledgerEntry(id(2), "coins", "pending", "1e300"), "its quantity is not a whole number", id(3)},
		{ledgerEntry(id(2), "coins", "pending", "0"), "its quantity is not a whole number", id(3)},
		{ledgerEntry(id(2), "coins", "pending", "2.5"), "its quantity is not a whole number", id(3)},
		{ledgerEntry("T9007199254740993", "coins", "pending"), "its id is not T followed by a number", id(2)},
		{ledgerEntry("X2", "coins", "pending"), "its id is not T followed by a number", id(2)},
		{ledgerEntry(id(1), "coins", "pending"), "(" + id(1) + ") is not delivered: its id is used by an earlier entry", id(2)},
		{"{\"id\": \"" + id(2) + "\", \"product\": \"coins\"}", "it has no state", id(3)},
		{"42", "transaction 2 is not delivered: it is not an object", id(2)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.entry);
		makeFolder("state/bundle");
		const std::string original = "{\"nextTransaction\": " + counter(2) + ", \"transactions\": [" + ledgerEntry(id(1), "coins", "pending") + ", " + c.entry + "]}";
		writeFile(statePath("store-ledger.json"), original);
		ItemWatcher watcher;
		testing::internal::CaptureStdout();
		{
			auto store = open(2);
			const std::string log = testing::internal::GetCapturedStdout();
			EXPECT_NE(log.find(c.says), std::string::npos) << log;
			EXPECT_NE(log.find("kept as " + statePath("store-ledger.json.bad")), std::string::npos) << log;
			watcher.store = store.get();
			store->listAvailableItems(&watcher);
			store->restoreItems(&watcher);
			store->checkForCallback();
			EXPECT_EQ(watcher.seen, std::vector<std::string>{"coins,1:1,{\"transaction\":\"" + id(1) + "\"}"});
			// A pack purchase now is a new one: the damaged entry does not own it.
			store->buyItemId("pack", &watcher);
			store->checkForCallback();
			ASSERT_EQ(watcher.seen.size(), 2u);
			EXPECT_EQ(receiptTransaction(watcher.seen[1]), c.newId);
		}
		EXPECT_EQ(readFile(statePath("store-ledger.json.bad")), original);
		// Not found again at the next start.
		testing::internal::CaptureStdout();
		auto again = open(2);
		EXPECT_EQ(testing::internal::GetCapturedStdout().find("is not delivered"), std::string::npos);
		EXPECT_FALSE(fileExists(statePath("store-ledger.json.bad.2")));
		std::remove(statePath("store-ledger.json.bad").c_str());
		std::remove(statePath("store-ledger.json").c_str());
		// A journal goes with its file: its purchases would come back with the next case.
		std::remove(statePath("store-ledger.json.journal").c_str());
	}
}

// The journal of a run that ended: its steps are applied, a line cut short by a power loss is named
// and kept in a copy, and the ledger is written whole so that it is not found again.
TEST_F(CommerceTest, TheJournalOfAnEndedRunIsAppliedAndItsDamageNamed)
{
	makeFolder("state/bundle");
	writeFile(statePath("store-ledger.json"), "{\"nextTransaction\": 4, \"transactions\": [" + ledgerEntry("T1", "coins", "pending") + ", " +
		ledgerEntry("T2", "pack", "pending") + ", " + ledgerEntry("T3", "coins", "pending") + "]}");
	const std::string journal = "{\"id\":\"T1\",\"state\":\"delivering\"}\n{\"id\":\"T1\",\"state\":\"finished\"}\n"
		"{\"id\":\"T2\",\"state\":\"delivering\"}\n{\"id\":\"T2\",\"state\":\"finished\"}\n{\"id\":\"T2\",\"state\":\"delivering\"}\n"
		"{\"id\":\"T3\",\"state\":\"refunded\"}\n{\"id\":\"T3\",\"sta";
	writeFile(statePath("store-ledger.json.journal"), journal);
	ItemWatcher watcher;
	testing::internal::CaptureStdout();
	auto store = open(2);
	const std::string log = testing::internal::GetCapturedStdout();
	EXPECT_NE(log.find("store-ledger.json.journal: line 6 is damaged"), std::string::npos) << log;
	EXPECT_NE(log.find("store-ledger.json.journal: line 7 is damaged"), std::string::npos) << log;
	// Only the damaged lines are kept aside: the lines before them are in the ledger now.
	const std::string kept = readFile(statePath("store-ledger.json.journal.bad"));
	EXPECT_NE(kept.find("line 6, found "), std::string::npos) << kept;
	EXPECT_NE(kept.find("\n{\"id\":\"T3\",\"state\":\"refunded\"}\n"), std::string::npos) << kept;
	EXPECT_NE(kept.find("line 7 (cut short), found "), std::string::npos) << kept;
	EXPECT_EQ(kept.substr(kept.size() - 16), "{\"id\":\"T3\",\"sta\n") << kept;
	EXPECT_EQ(kept.find("T1"), std::string::npos) << kept;
	EXPECT_FALSE(fileExists(statePath("store-ledger.json.journal")));
	watcher.store = store.get();
	store->listAvailableItems(&watcher);
	store->restoreItems(&watcher);
	store->checkForCallback();
	// T1 was consumed, the pack owned (a step applied twice does not go back), T3 still to come.
	EXPECT_EQ(watcher.seen, (std::vector<std::string>{"coins,1:1,{\"transaction\":\"T3\"}", "pack,3:1,"}));
}

// Games shared one ledger once: an entry of a product this game does not sell is another game's.
// It is kept as it was written, never delivered nor restored, not taken for damage, and its id
// stays used.
TEST_F(CommerceTest, AnotherGamesPurchasesAreKeptAsTheyAreAndNeverDelivered)
{
	makeFolder("state/bundle");
	const std::string theirs[] = {
		"{\"id\": \"" + id(7) + "\", \"product\": \"other.levels\", \"quantity\": 1, \"date\": \"2025-01-01T00:00:00Z\", \"consumable\": false, "
		"\"state\": \"finished\", \"receipt\": \"theirs\"}",
		"{\"id\": \"" + id(8) + "\", \"product\": \"other.gems\", \"quantity\": 5, \"consumable\": true, \"state\": \"pending\", \"extra\": [1, 2]}",
	};
	writeFile(statePath("store-ledger.json"), "{\"nextTransaction\": " + counter(9) + ", \"transactions\": [" + ledgerEntry(id(1), "pack", "finished") + ", " +
		theirs[0] + ", " + theirs[1] + "]}");
	testing::internal::CaptureStdout();
	ItemWatcher watcher;
	{
		auto store = open(2);
		watcher.store = store.get();
		store->listAvailableItems(&watcher);
		store->restoreItems(&watcher);
		store->buyItemId("coins", &watcher);
		store->checkForCallback();
	}
	const std::string log = testing::internal::GetCapturedStdout();
	EXPECT_EQ(log.find("other."), std::string::npos) << log;
	ASSERT_EQ(watcher.seen.size(), 2u);
	EXPECT_EQ(watcher.seen[0], "pack,3:1,");
	EXPECT_EQ(receiptTransaction(watcher.seen[1]), id(9));
	EXPECT_FALSE(fileExists(statePath("store-ledger.json.bad")));
	// Written back whole, field for field.
	const std::string ledger = readFile(statePath("store-ledger.json"));
	for (const std::string& entry : theirs)
	{
		std::unique_ptr<cJSON, void (*)(cJSON*)> kept(cJSON_Parse(entry.c_str()), cJSON_Delete);
		std::unique_ptr<char, void (*)(void*)> printed(cJSON_PrintUnformatted(kept.get()), cJSON_free);
		std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(ledger.c_str()), cJSON_Delete);
		bool found = false;
		const cJSON* item = nullptr;
		cJSON_ArrayForEach(item, cJSON_GetObjectItem(root.get(), "transactions"))
		{
			std::unique_ptr<char, void (*)(void*)> text(cJSON_PrintUnformatted(item), cJSON_free);
			found = found || std::string(text.get()) == printed.get();
		}
		EXPECT_TRUE(found) << entry << "\n" << ledger;
	}
}

// Ids are counted past what a JSON number printed with 15 digits can tell apart: each is written
// with every digit, so none is issued twice.
TEST_F(CommerceTest, TransactionIdsAreWrittenWithEveryDigit)
{
	makeFolder("state/bundle");
	const long long first = 4503599627370497LL;
	writeFile(statePath("store-ledger.json"), "{\"nextTransaction\": " + std::to_string(first) + ", \"transactions\": []}");
	std::set<std::string> ids;
	for (int run = 0; run < 3; ++run)
	{
		ItemWatcher watcher;
		auto store = open(2);
		watcher.store = store.get();
		store->listAvailableItems(&watcher);
		EXPECT_TRUE(store->buyItemId("coins", &watcher));
		store->checkForCallback();
		ASSERT_EQ(watcher.seen.size(), 1u);
		const size_t at = watcher.seen[0].find("\"transaction\":\"T");
		ASSERT_NE(at, std::string::npos);
		ids.insert(watcher.seen[0].substr(at + 15, watcher.seen[0].find('"', at + 15) - at - 15));
		EXPECT_NE(readDisk(statePath("store-ledger.json")).find("\"nextTransaction\":\t" + std::to_string(first + run + 1)), std::string::npos)
			<< readFile(statePath("store-ledger.json"));
	}
	EXPECT_EQ(ids, (std::set<std::string>{"T" + std::to_string(first), "T" + std::to_string(first + 1), "T" + std::to_string(first + 2)}));
}

// A damaged journal goes only once its damaged lines are kept: beside what earlier copies hold
// (those of earlier versions stay as they are), and not at all when they cannot be kept.
TEST_F(CommerceTest, ADamagedJournalIsRemovedOnlyOnceItsCopyIsKept)
{
	const std::string journal = "{\"id\":\"T1\",\"state\":\"delivering\"}\n{\"id\":\"T1\",\"sta";
	for (const bool keepable : {true, false})
	{
		SCOPED_TRACE(keepable);
		makeFolder("state/bundle");
		writeFile(statePath("store-ledger.json"), "{\"nextTransaction\": 2, \"transactions\": [" + ledgerEntry("T1", "coins", "pending") + "]}");
		writeFile(statePath("store-ledger.json.journal"), journal);
		for (const char* earlier : {".bad", ".bad.2"})
			writeFile(statePath(std::string("store-ledger.json.journal") + earlier), "earlier");
		// Where the copy goes, something that cannot be read as a file.
		if (!keepable)
			std::system(("rm '" + statePath("store-ledger.json.journal.bad") + "' && mkdir '" + statePath("store-ledger.json.journal.bad") + "'").c_str());
		testing::internal::CaptureStdout();
		ItemWatcher watcher;
		{
			auto store = open(2);
			watcher.store = store.get();
			store->listAvailableItems(&watcher);
			store->checkForCallback();
		}
		const std::string log = testing::internal::GetCapturedStdout();
		// The steps that could be read are applied either way: the purchase was in delivery.
		EXPECT_NE(log.find("delivered again"), std::string::npos) << log;
		const std::string copy = statePath("store-ledger.json.journal.bad");
		if (keepable)
		{
			const std::string kept = readFile(copy);
			EXPECT_EQ(kept.compare(0, 8, "earlier\n"), 0) << kept;
			EXPECT_EQ(kept.substr(kept.size() - 16), "{\"id\":\"T1\",\"sta\n") << kept;
			EXPECT_FALSE(fileExists(statePath("store-ledger.json.journal")));
		}
		else
		{
			EXPECT_NE(log.find("cannot be kept aside"), std::string::npos) << log;
			EXPECT_EQ(readFile(statePath("store-ledger.json.journal")).substr(0, journal.size()), journal);
		}
		EXPECT_EQ(readFile(statePath("store-ledger.json.journal.bad.2")), "earlier");
		EXPECT_FALSE(fileExists(statePath("store-ledger.json.journal.bad.3")));
		std::system(("rm -rf '" + m_home.path() + "/state'").c_str());
	}
}

namespace
{
// A game that saves what each purchase gave, as a script's callback does, and notes what it heard.
struct Saver : CommerceListener
{
	std::vector<std::string> heard;

	void paymentFinished(const std::string&, PaymentStatus, Commerce::CommerceError) override {}
	bool transactionHeard(const std::string& id, PaymentStatus status, const std::string& transaction) override
	{
		heard.push_back(id + "," + std::to_string(status) + "," + transaction);
		if (status != PAYMENT_COMPLETED)
			return true;
		const std::string text = "kept " + transaction;
		io::AppDataOutputStream out("wallet-" + id + ".txt");
		out.write(text.data(), static_cast<int>(text.size()));
		return true;
	}
	void initFinished(PaymentProviderStatus) override {}
	void getPurchaseHistoryFinished(const std::string&) override {}
};
}

// The game has them meanwhile: the next purchase, a restore and a second buy of the pack are answered.
TEST_F(CommerceTest, APurchaseIsFinishedOnlyOnceTheGamesSaveOfItIsOnDisk)
{
	countFrom(1);
	makeFolder("data/bundle");
	io::detail::setAppdataPath(m_home / "data/bundle");
	Saver game;
	auto store = open();
	store->listAvailableItems(&game);
	store->checkForCallback();
	io::FileWriter::flush();
	{
		support::HeldFileSyncs held;
		store->buyItemId("coins", &game);
		store->checkForCallback();
		store->buyItemId("pack", &game);
		store->checkForCallback();
		ASSERT_TRUE(held.waitForSyncs(2));
		EXPECT_EQ(game.heard, (std::vector<std::string>{"coins,1," + id(1), "pack,1," + id(2)}));
		const std::string journal = readFile(statePath("store-ledger.json.journal"));
		EXPECT_EQ(support::countOf(journal, "\"delivering\""), 2) << journal;
		EXPECT_EQ(support::countOf(journal, "\"finished\""), 0) << journal;
		store->restoreItems(&game);
		store->buyItemId("pack", &game);
		store->checkForCallback();
		EXPECT_EQ(game.heard, (std::vector<std::string>{"coins,1," + id(1), "pack,1," + id(2), "pack,3," + id(2), "pack,3," + id(2)}));
		// The ledger written whole meanwhile does not claim them finished.
		std::string ledger;
		ASSERT_TRUE(io::FileWriter::queued(statePath("store-ledger.json"), ledger));
		EXPECT_NE(ledger.find("\"delivering\""), std::string::npos) << ledger;
		EXPECT_EQ(ledger.find("\"finished\""), std::string::npos) << ledger;
	}
	io::FileWriter::flush();
	store->checkForCallback();
	const std::string ledger = readDisk(statePath("store-ledger.json"));
	EXPECT_EQ(ledger.find("\"coins\""), std::string::npos) << ledger;
	EXPECT_NE(ledger.find("\"finished\""), std::string::npos) << ledger;

	// The next start hands nothing over again; the pack is restored with its transaction.
	store.reset();
	game.heard.clear();
	auto next = open();
	next->listAvailableItems(&game);
	next->restoreItems(&game);
	next->checkForCallback();
	EXPECT_EQ(game.heard, std::vector<std::string>{"pack,3," + id(2)});
}

TEST_F(CommerceTest, APurchaseWhoseSaveFailedIsHandedOverAgainAtTheNextStart)
{
	countFrom(1);
	makeFolder("data/bundle");
	io::detail::setAppdataPath(m_home / "data/bundle");
	Saver game;
	std::string log;
	{
		auto store = open();
			store->listAvailableItems(&game);
		store->checkForCallback();
		io::FileWriter::flush();
		testing::internal::CaptureStdout();
		{
			support::FailingFileSyncs failing;
			store->buyItemId("coins", &game);
			store->checkForCallback();
			io::FileWriter::flush();
		}
		store->checkForCallback();
		io::FileWriter::flush();
		log = testing::internal::GetCapturedStdout();
	}
	EXPECT_NE(log.find("Purchase " + id(1) + " of coins is not finished"), std::string::npos) << log;
	const std::string steps = readFile(statePath("store-ledger.json")) + readFile(statePath("store-ledger.json.journal"));
	EXPECT_EQ(steps.find("\"finished\""), std::string::npos) << steps;

	testing::internal::CaptureStdout();
	game.heard.clear();
	auto store = open();
	store->listAvailableItems(&game);
	store->checkForCallback();
	log = testing::internal::GetCapturedStdout();
	EXPECT_EQ(game.heard, std::vector<std::string>{"coins,1," + id(1)});
	EXPECT_NE(log.find("delivered again"), std::string::npos) << log;
}

// A game that keeps the highest transaction it applied relies on hearing them in the order they
// were made: one bought before the product list comes after those an earlier run left unfinished.
TEST_F(CommerceTest, PurchasesAreHeardInTheOrderTheyWereMade)
{
	makeFolder("state/bundle");
	makeFolder("data/bundle");
	io::detail::setAppdataPath(m_home / "data/bundle");
	std::string transactions;
	for (const std::string& t : {id(1), id(2)})
		transactions += std::string(transactions.empty() ? "" : ",") + "{\"id\": \"" + t + "\", \"product\": \"coins\", \"quantity\": 1, "
			"\"date\": \"2025-01-01T00:00:00Z\", \"consumable\": true, \"state\": \"pending\", \"receipt\": \"r\"}";
	writeFile(statePath("store-ledger.json"), "{\"nextTransaction\": " + counter(3) + ", \"transactions\": [" + transactions + "]}");
	Saver game;
	auto store = open();
	ASSERT_TRUE(store->buyItemId("coins", &game));
	store->checkForCallback();
	EXPECT_TRUE(game.heard.empty());
	store->listAvailableItems(&game);
	store->checkForCallback();
	EXPECT_EQ(game.heard, (std::vector<std::string>{"coins,1," + id(1), "coins,1," + id(2), "coins,1," + id(3)}));
}

// A listener that does not hear purchases now (a script that named only a callback for the product
// list) leaves them waiting, unfinished and in the order they were made, while its other answers
// go on; once it hears them they come, those of earlier runs first.
TEST_F(CommerceTest, PurchasesWaitForAListenerThatHearsThem)
{
	makeFolder("state/bundle");
	writeFile(statePath("store-ledger.json"), "{\"nextTransaction\": " + counter(2) + ", \"transactions\": [" + ledgerEntry(id(1), "coins", "pending") + "]}");
	struct ListOnly : StoreRecorder
	{
		bool hears = false;
		bool hearsPurchases() const override { return hears; }
	} game;
	for (int run = 0; run < 2; ++run)
	{
		SCOPED_TRACE(run);
		game.results.clear();
		auto store = open(2);
		store->listAvailableItems(&game);
		EXPECT_TRUE(store->buyItemId("coins", &game));
		EXPECT_TRUE(store->buyItemId("cancelled", &game));
		store->checkForCallback();
		store->checkForCallback();
		EXPECT_EQ(game.results, (std::vector<Result>{Result("", 1, 0), Result("", 2, 2)}));
		EXPECT_TRUE(game.transactions.empty());
	}
	game.hears = true;
	auto store = open(2);
	store->listAvailableItems(&game);
	store->checkForCallback();
	EXPECT_EQ(game.transactions, (std::vector<std::string>{id(1), id(2), id(3)}));
	store.reset();
	EXPECT_EQ(readDisk(statePath("store-ledger.json")).find("coins"), std::string::npos);
}

// A pack the game heard and did not keep stays unfinished; bought again, it is handed over again.
TEST_F(CommerceTest, APackTheGameDidNotKeepIsHandedOverWhenBoughtAgain)
{
	countFrom(1);
	struct Forgetful : StoreRecorder
	{
		bool keep = false;
		bool transactionHeard(const std::string& id, PaymentStatus status, const std::string& transaction) override
		{
			StoreRecorder::transactionHeard(id, status, transaction);
			return keep;
		}
	} game;
	auto store = open(2);
	store->buyItemId("pack", &game);
	testing::internal::CaptureStdout();
	store->checkForCallback();
	EXPECT_NE(testing::internal::GetCapturedStdout().find("Purchase " + id(1) + " of pack is not finished: the game did not keep it"), std::string::npos);
	store->restoreItems(&game);
	store->checkForCallback();
	EXPECT_EQ(game.transactions, std::vector<std::string>{id(1)}) << "a restore gives only what the game has";
	game.keep = true;
	store->buyItemId("pack", &game);
	store->checkForCallback();
	EXPECT_EQ(game.transactions, (std::vector<std::string>{id(1), id(1)}));
	EXPECT_EQ(game.results, (std::vector<Result>{Result("pack", 1, 0), Result("", 1, 0), Result("pack", 1, 0)}));
	store->buyItemId("pack", &game);
	store->checkForCallback();
	EXPECT_EQ(game.results.back(), Result("pack", 3, 0)) << "kept now: owned";
}

// A game that retries a refused buy in a loop hears every refusal; the user is told once, and
// again only once something changed (another refusal, or a purchase that went through).
TEST_F(CommerceTest, ARefusalRepeatedIsAlertedOnce)
{
	auto store = open();
	for (int i = 0; i < 100; ++i)
	{
		store->buyItemId("refused", &m_listener);
		store->buyItemId("cancelled", &m_listener);
		store->checkForCallback();
	}
	EXPECT_EQ(m_listener.results.size(), 200u);
	EXPECT_EQ(std::count(m_listener.results.begin(), m_listener.results.end(), Result("", 2, 4)), 100);
	EXPECT_EQ(m_alerts.size(), 1u);
	for (int i = 0; i < 3; ++i)
		EXPECT_FALSE(store->buyItemId("", &m_listener));
	EXPECT_EQ(m_alerts.size(), 2u);
	EXPECT_TRUE(store->buyItemId("refused", &m_listener));
	store->checkForCallback();
	EXPECT_EQ(m_alerts.size(), 3u);
	EXPECT_TRUE(store->buyItemId("coins", &m_listener));
	store->checkForCallback();
	store->buyItemId("refused", &m_listener);
	store->buyItemId("refused", &m_listener);
	store->checkForCallback();
	ASSERT_EQ(m_alerts.size(), 4u);
	EXPECT_EQ(m_alerts[3], m_alerts[0]);
}
