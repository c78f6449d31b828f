#include <pf/Commerce.h>
#include <pf/Alert.h>
#include <pf/CommerceListener.h>
#include <pf/Folders.h>
#include <pf/StateFile.h>
#include <io/FileBounds.h>
#include <io/FileWriter.h>
#include <io/detail/paths.h>
#include <lang/Debug.h>
#include "../AfterSaves.h"
#include "../DeliveryBatch.h"
#include "../JournaledFile.h"
#include "../TransactionId.h"
#include "StoreLedger.h"
#include <cjson/cJSON.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace pf
{
namespace
{
using detail::CatalogueProduct;
using detail::kLastTransaction;
using detail::LedgerEntry;
using detail::PurchaseState;
using detail::transactionNumber;

enum class Answer
{
	Products,
	Refuse,
	Restore,
	Deliver,
	// A second purchase of a product that is owned already: the earlier one, as a restore gives it.
	Owned
};

struct Request
{
	Answer kind;
	std::string value;
};

std::string isoDate()
{
	const std::time_t now = std::time(nullptr);
	std::tm utc;
	gmtime_r(&now, &utc);
	char buffer[32];
	std::strftime(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%SZ", &utc);
	return buffer;
}

const char* errorDescription(int error)
{
	switch (error)
	{
	case 1: return "The store does not accept this client.";
	case 3: return "The purchase is not valid.";
	case 4: return "Payments are not allowed.";
	default: return "The store could not complete the purchase.";
	}
}

long long changedAt(const struct stat& st)
{
	return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// A number above every one a save in the saves' folder can hold: its newest change (the folder's
// own time, or one of its files') and a second more, as the kernel's file times lag the clock a
// little. A wall clock set back since does not move these back. 0 when there is none.
long long savesFloor()
{
	const std::string folder = io::detail::appdataPath();
	struct stat st;
	if (stat(folder.c_str(), &st) != 0)
		return 0;
	long long newest = changedAt(st);
	if (DIR* dir = opendir(folder.c_str()))
	{
		// The few files of a game's saves; a folder of thousands says enough with its first ones.
		int left = 4096;
		while (const dirent* e = left-- > 0 ? readdir(dir) : nullptr)
		{
			if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 && fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
				newest = std::max(newest, changedAt(st));
		}
		closedir(dir);
	}
	return detail::clockTransaction(newest + 1000000000LL);
}
}

class CommerceImpl : public lang::Object
{
public:
	std::vector<std::string> m_ids;
	CommerceListener* m_listener = nullptr;
	std::vector<lang::Ptr<CommerceItem>> m_items;

	std::shared_ptr<const detail::StoreCatalogue> m_catalogue;
	std::deque<Request> m_requests;
	detail::LedgerContents m_ledger;
	// The ledger and the journal of its deliveries.
	JournaledFile m_file;
	// The first number of this run: one below it is an earlier run's.
	long long m_firstOfRun = 1;
	// Above every number a save of this player can hold (savesFloor()).
	long long m_savesFloor = 0;
	// Purchases not handed over yet, by number: they wait while the listener does not hear
	// purchases, and those of an earlier run for the product list, so that they arrive with the
	// item's quantity and receipt set; one made meanwhile waits behind them.
	std::set<long long> m_waiting;
	bool m_listKnown = false;
	// The most one entry of the catalogue's products can take in the ledger written whole.
	size_t m_entryBound = 0;
	// Purchases the game kept whose saves are not on disk yet: they stay delivering, in the ledger
	// and its journal, until those are, so a kill meanwhile hands them over again.
	detail::AfterSaves<std::string> m_acknowledged{false, [this](const std::string& id) { finish(id); }, [this](const std::string& id) { saveFailed(id); }};
	// Kept, but a save made meanwhile failed: left to the next start.
	std::set<std::string> m_unsaved;
	// Heard and not kept: left to the next start, or to a second purchase of the product.
	std::set<std::string> m_unkept;

	CommerceImpl(unsigned count, const char** productIds) :
		m_catalogue(detail::storeCatalogue()), m_ledger(m_catalogue->ids()),
		m_file(ledgerPath(), [this]() { return m_ledger.json(); }, io::bounds::ledger)
	{
		for (unsigned i = 0; i < count; ++i)
			m_ids.push_back(productIds[i] ? productIds[i] : "");
		m_entryBound = entryBound();
		loadLedger();
		m_firstOfRun = m_ledger.next;
		m_savesFloor = savesFloor();
		for (const auto& entry : m_ledger.purchases)
		{
			if (entry.second.state != PurchaseState::Finished)
				m_waiting.insert(entry.first);
		}
	}

	static std::string ledgerPath() { return Folders::statePath() + "/" + detail::kLedgerFile; }

	void loadLedger()
	{
		if (!m_file.load([this](const cJSON* root) { return m_ledger.readFile(root); }, [this](const cJSON& step) { return m_ledger.applyStep(step); }))
		{
			if (!m_file.lockFault().empty())
				lang::Debug::printf("The store is not available: %s\n", m_file.lockFault().c_str());
			else
				lang::Debug::printf("The store is not available: its ledger %s cannot be read\n", ledgerPath().c_str());
			m_ledger.purchases.clear();
			m_ledger.others.clear();
			return;
		}
		if (m_ledger.storedNext != 0 && m_ledger.storedNext < m_ledger.fileNext)
			lang::Debug::printf("%s: \"nextTransaction\" %lld is not above every id used; new ids go on above T%lld\n", ledgerPath().c_str(),
				m_ledger.storedNext, m_ledger.fileNext - 1);
	}

	static cJSON* step(const LedgerEntry& t, PurchaseState state) { return detail::LedgerContents::stepJSON(t, state); }

	const CatalogueProduct* product(const std::string& id) const { return m_catalogue->product(id); }

	LedgerEntry* transaction(const std::string& id)
	{
		const auto it = m_ledger.purchases.find(transactionNumber(id));
		return it == m_ledger.purchases.end() ? nullptr : &it->second;
	}

	// The latest purchase of the product that the ledger holds.
	const LedgerEntry* held(const std::string& productId) const
	{
		for (auto it = m_ledger.purchases.rbegin(); it != m_ledger.purchases.rend(); ++it)
		{
			if (it->second.product == productId)
				return &it->second;
		}
		return nullptr;
	}

	void setReceipt(const std::string& productId, const std::vector<char>& receipt)
	{
		for (const lang::Ptr<CommerceItem>& item : m_items)
		{
			if (item->productId() == productId)
			{
				item->setReceipt(receipt);
				return;
			}
		}
	}

	// Hands a purchase or a restored product to the listener; whether the game kept it.
	bool notifySuccess(const std::string& transactionId, const std::string& productId, unsigned quantity, bool purchased, const std::vector<char>& receipt)
	{
		for (const lang::Ptr<CommerceItem>& item : m_items)
		{
			if (item->productId() == productId)
			{
				item->setQuantity(quantity);
				break;
			}
		}
		setReceipt(productId, receipt);
		if (!m_listener)
			return false;
		return m_listener->transactionHeard(productId, purchased ? CommerceListener::PAYMENT_COMPLETED : CommerceListener::PAYMENT_RESTORED, transactionId);
	}

	bool hearsPurchases() const { return m_listener && m_listener->hearsPurchases(); }

	// The last refusal the user was told of: told again only once something changed (another
	// refusal, or a purchase that went through), so a game that retries in a loop does not bury the
	// log or stack up dialogs. The game hears each refusal all the same.
	std::string m_alerted;

	void alert(const std::string& title, const std::string& message)
	{
		const std::string said = title + "\n" + message;
		if (said == m_alerted)
			return;
		m_alerted = said;
		Alert::show(title, message, {"OK"});
	}

	void fail(int error, bool alert)
	{
		const Commerce::CommerceError code = error >= 1 && error <= 4 ? static_cast<Commerce::CommerceError>(error) : Commerce::ERROR_UNKNOWN;
		if (alert && code != Commerce::ERROR_PAYMENT_CANCELLED)
			this->alert(errorDescription(code), "");
		if (m_listener)
			m_listener->paymentFinished("", CommerceListener::PAYMENT_FAILED, code);
	}

	// Marked delivering before the listener runs, and handed over once; kept by the game, it is
	// finished once the files saved meanwhile are on disk. One the game did not keep, or whose
	// listener threw, stays delivering: it is not repeated in this run, but the next start
	// delivers it again. False when the step could not be written: nothing was handed over, and the
	// purchase waits for a later poll.
	bool deliver(const std::string& transactionId)
	{
		LedgerEntry* t = transaction(transactionId);
		if (!t || t->state == PurchaseState::Finished)
			return true;
		const PurchaseState before = t->state;
		t->state = PurchaseState::Delivering;
		std::unique_ptr<cJSON, void (*)(cJSON*)> delivering(step(*t, PurchaseState::Delivering), cJSON_Delete);
		std::unique_ptr<cJSON, void (*)(cJSON*)> finished(step(*t, PurchaseState::Finished), cJSON_Delete);
		// Room for the finished step too, and for those still waiting for their saves: a disk that
		// fills up meanwhile cannot make the game hear it again.
		if (!m_file.record(delivering.get(), JournaledFile::lineSize(finished.get()) * (1 + m_acknowledged.size())))
		{
			t->state = before;
			return false;
		}
		if (before == PurchaseState::Delivering)
			lang::Debug::printf("Purchase %s of %s is delivered again: the game did not acknowledge it\n", t->id.c_str(), t->product.c_str());
		const std::string product = t->product;
		const unsigned quantity = t->quantity;
		const std::vector<char> receipt(t->receipt.begin(), t->receipt.end());
		io::WriteCollector saves;
		if (notifySuccess(transactionId, product, quantity, true, receipt))
			acknowledge(transactionId, saves.tickets());
		else
		{
			m_unkept.insert(transactionId);
			lang::Debug::printf("Purchase %s of %s is not finished: the game did not keep it; it is handed over again at the next start\n", transactionId.c_str(), product.c_str());
		}
		return true;
	}

	bool acknowledged(const std::string& transactionId) const
	{
		const auto& waiting = m_acknowledged.items();
		return std::any_of(waiting.begin(), waiting.end(), [&](const decltype(m_acknowledged)::Waiting& a) { return a.item == transactionId; });
	}

	// The game has the purchase: finished at once when what it saved is on disk, else once it is.
	void acknowledge(const std::string& transactionId, const std::vector<io::WriteTicket>& saves)
	{
		const LedgerEntry* t = transaction(transactionId);
		if (!t || t->state == PurchaseState::Finished || acknowledged(transactionId) || m_unsaved.count(transactionId))
			return;
		m_acknowledged.add(transactionId, saves);
	}

	void saveFailed(const std::string& transactionId)
	{
		m_unsaved.insert(transactionId);
		if (const LedgerEntry* t = transaction(transactionId))
			lang::Debug::printf("Purchase %s of %s is not finished: a file the game saved while hearing it could not be written; "
				"it is delivered again at the next start\n", t->id.c_str(), t->product.c_str());
	}

	// The store's end: the saves are waited for, so what is on disk is finished, and the ledger is
	// written whole with those steps.
	void finishAtEnd()
	{
		if (m_acknowledged.empty())
			return;
		m_acknowledged.wait();
		if (m_acknowledged.settle())
			m_file.tidy();
	}

	void finish(const std::string& transactionId)
	{
		const auto it = m_ledger.purchases.find(transactionNumber(transactionId));
		if (it == m_ledger.purchases.end() || it->second.state == PurchaseState::Finished)
			return;
		std::unique_ptr<cJSON, void (*)(cJSON*)> finished(step(it->second, PurchaseState::Finished), cJSON_Delete);
		it->second.state = PurchaseState::Finished;
		// A consumed purchase is never restored: nothing of it needs keeping.
		if (it->second.consumable)
			m_ledger.purchases.erase(it);
		// The game has it: a step that cannot be written now is kept and written before the next delivery.
		if (!m_file.record(finished.get()))
			m_file.behind(finished.get());
	}

	// What an entry of a purchase of the catalogue's longest product can take in the ledger: its
	// JSON with the largest id and quantity, and the indents and line ends the ledger's printing adds.
	size_t entryBound() const
	{
		size_t most = 0;
		for (const CatalogueProduct& p : m_catalogue->products)
		{
			LedgerEntry t;
			t.id = "T" + std::to_string(kLastTransaction);
			t.product = p.id;
			t.quantity = UINT_MAX;
			t.date = isoDate();
			t.receipt = receipt(t);
			std::unique_ptr<cJSON, void (*)(cJSON*)> item(detail::LedgerContents::entryJSON(t), cJSON_Delete);
			std::unique_ptr<char, void (*)(void*)> printed(cJSON_PrintUnformatted(item.get()), cJSON_free);
			most = std::max(most, printed ? std::strlen(printed.get()) : 0);
		}
		return most + 64;
	}

	// Whether the ledger written whole with one more purchase stays one the next start reads.
	bool roomForOneMore() const
	{
		size_t bytes = 64 + (m_ledger.purchases.size() + 1) * m_entryBound;
		for (const std::string& entry : m_ledger.others)
			bytes += entry.size() * 2 + 64;
		if (bytes <= io::bounds::ledger.bytes)
			return true;
		lang::Debug::printf("A purchase is refused: %s would be up to %.1f MiB with it, more than the %llu MiB a %s may be; "
			"the purchases pending must be delivered first\n", ledgerPath().c_str(), static_cast<double>(bytes) / (1 << 20),
			static_cast<unsigned long long>(io::bounds::ledger.bytes >> 20), io::bounds::ledger.kind);
		return false;
	}

	static std::string receipt(const LedgerEntry& t)
	{
		cJSON* receipt = cJSON_CreateObject();
		cJSON_AddStringToObject(receipt, "product", t.product.c_str());
		cJSON_AddStringToObject(receipt, "transaction", t.id.c_str());
		cJSON_AddStringToObject(receipt, "date", t.date.c_str());
		cJSON_AddNumberToObject(receipt, "quantity", t.quantity);
		char* printed = cJSON_PrintUnformatted(receipt);
		const std::string text = printed ? printed : "";
		cJSON_free(printed);
		cJSON_Delete(receipt);
		return text;
	}

	// The number of the next purchase: above every one the ledger holds or held, and never below
	// the wall clock or the saves' floor, so that a ledger lost or put back cannot number a purchase
	// at or below one a save applied.
	long long nextNumber() const { return std::max({m_ledger.next, detail::clockTransaction(), m_savesFloor}); }

	// In the ledger's journal (or, when that cannot take it, the ledger written whole) before
	// buyItemId reports it, so that an exit before the next poll cannot lose it; an appended line
	// needs no sync, so the frame that buys does not wait for the disk. False when neither could
	// be written.
	bool accept(const CatalogueProduct& p)
	{
		const long long number = nextNumber();
		if (number > kLastTransaction)
		{
			lang::Debug::printf("%s: every transaction id is used\n", ledgerPath().c_str());
			return false;
		}
		if (!roomForOneMore())
			return false;
		LedgerEntry t;
		t.number = number;
		t.id = "T" + std::to_string(t.number);
		t.product = p.id;
		t.date = isoDate();
		t.consumable = p.consumable;
		t.receipt = receipt(t);
		const long long next = m_ledger.next;
		m_ledger.purchases[t.number] = t;
		m_ledger.next = number + 1;
		std::unique_ptr<cJSON, void (*)(cJSON*)> line(detail::LedgerContents::entryJSON(t), cJSON_Delete);
		if (!m_file.record(line.get()))
		{
			m_ledger.purchases.erase(t.number);
			m_ledger.next = next;
			return false;
		}
		m_alerted.clear();
		// Heard in the order they were made: after those waiting.
		if (m_waiting.empty() && hearsPurchases())
			m_requests.push_back({Answer::Deliver, t.id});
		else
			m_waiting.insert(t.number);
		return true;
	}

	// The purchases waiting go to the head of the answers once the listener hears purchases and,
	// for an earlier run's, the product list is known.
	void release()
	{
		if (m_waiting.empty() || !hearsPurchases() || (!m_listKnown && *m_waiting.begin() < m_firstOfRun))
			return;
		for (auto it = m_waiting.rbegin(); it != m_waiting.rend(); ++it)
			m_requests.push_front({Answer::Deliver, "T" + std::to_string(*it)});
		m_waiting.clear();
	}

	void refuse(const std::string& productId)
	{
		const CatalogueProduct* p = product(productId);
		fail(p ? p->outcome : Commerce::ERROR_PAYMENT_INVALID, true);
	}

	void listProducts()
	{
		m_items.clear();
		m_listKnown = true;
		bool invalid = false;
		for (const std::string& id : m_ids)
		{
			const CatalogueProduct* p = product(id);
			if (p)
				m_items.push_back(new CommerceItem(p->id, CommerceItem::TYPE_PRODUCT, p->title, p->description, p->price));
			else
				invalid = true;
		}
		if (!m_listener)
			return;
		if (invalid)
			m_listener->paymentFinished("", CommerceListener::PAYMENT_FAILED, Commerce::ERROR_NO_PRODUCT_AVAILABLE);
		else
			m_listener->paymentFinished("", CommerceListener::PAYMENT_COMPLETED, Commerce::ERROR_NONE);
	}

	void restore()
	{
		if (m_file.unavailable())
		{
			fail(Commerce::ERROR_PAYMENT_NOT_ALLOWED, false);
			return;
		}
		std::vector<LedgerEntry> replay;
		for (const auto& entry : m_ledger.purchases)
		{
			if (gameHas(entry.second) && !entry.second.consumable)
				replay.push_back(entry.second);
		}
		for (const LedgerEntry& t : replay)
			notifySuccess(t.id, t.product, t.quantity, false, std::vector<char>());
		if (m_listener)
			m_listener->paymentFinished("", CommerceListener::PAYMENT_COMPLETED, Commerce::ERROR_NONE);
	}

	// The game has it: finished, or kept and waiting for its saves.
	bool gameHas(const LedgerEntry& t) const { return t.state == PurchaseState::Finished || acknowledged(t.id); }

	// The answer to a second purchase of a non-consumable: no second transaction.
	void answerHeld(const LedgerEntry& t)
	{
		if (gameHas(t))
		{
			lang::Debug::printf("%s is owned already (%s): answered as a restore\n", t.product.c_str(), t.id.c_str());
			m_requests.push_back({Answer::Owned, t.id});
		}
		else if (m_unkept.erase(t.id))
		{
			lang::Debug::printf("%s was bought already (%s) and the game did not keep it: it is handed over again\n", t.product.c_str(), t.id.c_str());
			m_waiting.insert(t.number);
		}
		else
			lang::Debug::printf("%s is being bought already (%s): that purchase is the answer\n", t.product.c_str(), t.id.c_str());
	}

	void owned(const std::string& transactionId)
	{
		if (const LedgerEntry* t = transaction(transactionId))
			notifySuccess(t->id, t->product, t->quantity, false, std::vector<char>());
	}

	void checkForCallback()
	{
		m_acknowledged.settle();
		// Without a listener the answers wait: a purchase of an earlier run must not be lost before the game asks.
		detail::DeliveryBatch batch;
		while (m_listener && batch.more())
		{
			release();
			if (m_requests.empty())
				break;
			const Request request = m_requests.front();
			// Deliveries wait while a step the game gave is not on disk yet.
			if (request.kind == Answer::Deliver && !m_file.catchUp())
				break;
			m_requests.pop_front();
			batch.counted();
			bool wait = false;
			switch (request.kind)
			{
			case Answer::Products: listProducts(); break;
			case Answer::Refuse: refuse(request.value); break;
			case Answer::Restore: restore(); break;
			case Answer::Deliver:
				// A listener that does not hear purchases now leaves it waiting, in its place.
				if (!hearsPurchases())
					m_waiting.insert(transactionNumber(request.value));
				else
					wait = !deliver(request.value);
				break;
			case Answer::Owned: owned(request.value); break;
			}
			if (wait)
			{
				m_requests.push_front(request);
				break;
			}
		}
		// Written whole once the backlog is through: while it lasts its progress is in the journal,
		// until that has grown (purchases that keep coming never leave it through).
		if (m_requests.empty() || m_file.tidyDue())
			m_file.tidy();
	}
};

Commerce::Commerce(unsigned count, const char** productIds, CommerceListener*) :
	m_this(new CommerceImpl(count, productIds))
{
}

Commerce::~Commerce()
{
	m_this->finishAtEnd();
}

bool Commerce::isEnabled()
{
	// A ledger that cannot be read could not tell what is owned: nothing is sold meanwhile.
	return m_this->m_catalogue->paymentsAllowed && !m_this->m_file.unavailable();
}

void Commerce::checkForCallback()
{
	m_this->checkForCallback();
}

bool Commerce::listAvailableItems(CommerceListener* listener)
{
	m_this->m_listener = listener;
	m_this->m_requests.push_back({Answer::Products, ""});
	return true;
}

bool Commerce::buyItemId(const std::string& productId, CommerceListener* listener)
{
	m_this->m_listener = listener;
	if (productId.empty())
	{
		m_this->alert("Payment Error", "No items available.");
		if (listener)
			listener->paymentFinished("", CommerceListener::PAYMENT_FAILED, ERROR_NO_PRODUCT_AVAILABLE);
		return false;
	}
	if (m_this->m_file.unavailable())
	{
		m_this->alert("Payment Error", "The store is not available right now.");
		if (listener)
			listener->paymentFinished("", CommerceListener::PAYMENT_FAILED, ERROR_PAYMENT_NOT_ALLOWED);
		return false;
	}
	if (!isEnabled())
	{
		m_this->alert("Payment Error", "In-App purchase is disabled from the device settings.");
		if (listener)
			listener->paymentFinished("", CommerceListener::PAYMENT_FAILED, ERROR_PAYMENT_NOT_ALLOWED);
		return false;
	}
	const CatalogueProduct* p = m_this->product(productId);
	if (!p || p->outcome >= 0)
	{
		// The store turns it down at the next poll, as it would after showing its sheet.
		m_this->m_requests.push_back({Answer::Refuse, productId});
		return true;
	}
	// A non-consumable is bought once: owned, or on its way, the earlier purchase is the answer.
	const LedgerEntry* held = p->consumable ? nullptr : m_this->held(p->id);
	if (held)
	{
		m_this->answerHeld(*held);
		return true;
	}
	if (!m_this->accept(*p))
	{
		m_this->fail(ERROR_UNKNOWN, true);
		return false;
	}
	return true;
}

bool Commerce::restoreItems(CommerceListener* listener)
{
	m_this->m_listener = listener;
	m_this->m_requests.push_back({Answer::Restore, ""});
	return true;
}

const std::vector<lang::Ptr<CommerceItem>>& Commerce::getItems() const
{
	return m_this->m_items;
}
}
