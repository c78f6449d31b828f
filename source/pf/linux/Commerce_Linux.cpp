#include <pf/Commerce.h>
#include <pf/Alert.h>
#include <pf/CommerceListener.h>
#include <pf/Folders.h>
#include <pf/StateFile.h>
#include <io/FileBounds.h>
#include <io/FileWriter.h>
#include <io/Files.h>
#include <io/detail/paths.h>
#include <lang/Debug.h>
#include "../AfterSaves.h"
#include "../DeliveryBatch.h"
#include "../JournaledFile.h"
#include "../TransactionId.h"
#include <cjson/cJSON.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <unistd.h>

namespace pf
{
namespace
{
struct Product
{
	std::string id;
	std::string title;
	std::string description;
	std::string price;
	bool consumable = false;
	/** -1 buys; 2 is a cancel; other values fail with that error. */
	int outcome = -1;
};

// A purchase is money: the ledger says how far its delivery got, so a kill at any point
// neither loses it nor repeats one the game acknowledged.
enum class State
{
	// Accepted by buyItemId, not yet handed to the game.
	Pending,
	// The listener is (or was, when the run ended) hearing it.
	Delivering,
	// The game acknowledged it.
	Finished
};

struct Transaction
{
	// The number of its id "T<number>".
	long long number = 0;
	std::string id;
	std::string product;
	unsigned quantity = 1;
	std::string date;
	bool consumable = false;
	State state = State::Pending;
	std::string receipt;
};

const char* stateName(State state)
{
	switch (state)
	{
	case State::Pending: return "pending";
	case State::Delivering: return "delivering";
	case State::Finished: return "finished";
	}
	return "pending";
}

enum class Answer
{
	Products,
	Refuse,
	Restore,
	Deliver,
	// A second purchase of a product that is owned already: the earlier one, as a restore gives it.
	Owned
};

using detail::kLastTransaction;
using detail::transactionNumber;

// A whole number from low to high, or false: nothing outside that range is cast.
bool wholeNumber(const cJSON* item, double low, double high, long long& value)
{
	if (!cJSON_IsNumber(item))
		return false;
	const double v = item->valuedouble;
	if (!(v >= low && v <= high) || v != std::floor(v))
		return false;
	value = static_cast<long long>(v);
	return true;
}

bool parseState(const std::string& name, State& state)
{
	for (State s : {State::Pending, State::Delivering, State::Finished})
	{
		if (name == stateName(s))
		{
			state = s;
			return true;
		}
	}
	return false;
}

struct Request
{
	Answer kind;
	std::string value;
};

std::string text(const cJSON* item)
{
	return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
}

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

// "error:N" -> N; false for any other text but "purchase" and "cancel".
bool parseOutcome(const std::string& outcome, int& value)
{
	if (outcome.empty() || outcome == "purchase")
		value = -1;
	else if (outcome == "cancel")
		value = 2;
	else if (outcome.compare(0, 6, "error:") == 0 && outcome.size() > 6 && outcome.find_first_not_of("0123456789", 6) == std::string::npos && outcome.size() < 16)
		value = std::stoi(outcome.substr(6));
	else
		return false;
	return true;
}
}

class CommerceImpl : public lang::Object
{
public:
	std::vector<std::string> m_ids;
	CommerceListener* m_listener = nullptr;
	std::vector<lang::Ptr<CommerceItem>> m_items;

	bool m_paymentsAllowed = true;
	std::vector<Product> m_catalogue;
	std::deque<Request> m_requests;
	// By number, which is the order they were bought in.
	std::map<long long, Transaction> m_ledger;
	// Entries of products this game does not sell, as they were written.
	std::vector<std::string> m_foreign;
	long long m_nextTransaction = 1;
	long long m_storedNext = 0;
	// The first id the file written whole did not know of: a purchase's journal line below it
	// is one the file has seen, and one it no longer holds was consumed.
	long long m_fileNext = 1;
	// The ledger and the journal of its deliveries.
	JournaledFile m_file;
	// Purchases an earlier run did not see through; they wait for the product list so
	// that they arrive with the item's quantity and receipt set.
	std::vector<std::string> m_earlier;
	bool m_listKnown = false;
	// The transaction whose listener call is running, for finishTransaction().
	std::string m_delivering;
	// The transaction the listener is hearing, purchased or restored, for transactionId().
	std::string m_hearing;
	// The saves made while the listener hears a delivery: its acknowledgement waits for them.
	io::WriteCollector* m_saves = nullptr;
	// The most one entry of the catalogue's products can take in the ledger written whole.
	size_t m_entryBound = 0;
	// Purchases the game acknowledged whose saves are not on disk yet: they stay delivering, in
	// the ledger and its journal, until those are, so a kill meanwhile hands them over again.
	detail::AfterSaves<std::string> m_acknowledged{false};
	// Acknowledged, but a save made meanwhile failed: left to the next start.
	std::set<std::string> m_unsaved;

	CommerceImpl(unsigned count, const char** productIds) :
		m_file(ledgerPath(), [this]() { return ledgerJSON(); }, io::bounds::ledger)
	{
		for (unsigned i = 0; i < count; ++i)
			m_ids.push_back(productIds[i] ? productIds[i] : "");
		loadCatalogue();
		m_entryBound = entryBound();
		loadLedger();
		for (const auto& entry : m_ledger)
		{
			if (entry.second.state != State::Finished)
				m_earlier.push_back(entry.second.id);
		}
	}

	void loadCatalogue()
	{
		const std::string path = io::detail::bundlePath() + "/store-catalogue.json";
		std::string source;
		std::string why;
		switch (io::readFile(path, source, &why, io::bounds::catalogue))
		{
		case io::ReadStatus::Missing:
			lang::Debug::printf("No store catalogue at %s; the store is empty\n", path.c_str());
			return;
		case io::ReadStatus::Unreadable:
			lang::Debug::printf("Store catalogue %s cannot be read (%s); the store is empty\n", path.c_str(), why.c_str());
			return;
		case io::ReadStatus::Read:
			break;
		}
		std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithLength(source.data(), source.size()), cJSON_Delete);
		std::string fault;
		std::vector<Product> products;
		const cJSON* list = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "products") : nullptr;
		const cJSON* allowed = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "paymentsAllowed") : nullptr;
		if (!cJSON_IsObject(root.get()))
			fault = "not a JSON object";
		else if (list && !cJSON_IsArray(list))
			fault = "\"products\" is not a list";
		else if (allowed && !cJSON_IsBool(allowed))
			fault = "\"paymentsAllowed\" is not true or false";
		const cJSON* item = nullptr;
		const cJSON* entries = fault.empty() ? list : nullptr;
		cJSON_ArrayForEach(item, entries)
		{
			Product p;
			p.id = text(cJSON_GetObjectItemCaseSensitive(item, "id"));
			p.title = text(cJSON_GetObjectItemCaseSensitive(item, "title"));
			p.description = text(cJSON_GetObjectItemCaseSensitive(item, "description"));
			p.price = text(cJSON_GetObjectItemCaseSensitive(item, "price"));
			p.consumable = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(item, "consumable"));
			const std::string outcome = text(cJSON_GetObjectItemCaseSensitive(item, "outcome"));
			if (p.id.empty())
			{
				fault = "a product has no \"id\"";
				break;
			}
			if (!parseOutcome(outcome, p.outcome))
			{
				fault = "product " + p.id + " has the unknown outcome \"" + outcome + "\"";
				break;
			}
			products.push_back(p);
		}
		if (!fault.empty())
		{
			lang::Debug::printf("Store catalogue %s is not valid (%s); the store is empty\n", path.c_str(), fault.c_str());
			return;
		}
		m_paymentsAllowed = !cJSON_IsFalse(allowed);
		m_catalogue = products;
	}

	static std::string ledgerPath() { return Folders::statePath() + "/" + detail::kLedgerFile; }

	// Why the entry, of one of the catalogue's products, cannot be used, or "" with `t` filled.
	std::string readTransaction(const cJSON* item, Transaction& t) const
	{
		t.product = text(cJSON_GetObjectItemCaseSensitive(item, "product"));
		const cJSON* id = cJSON_GetObjectItemCaseSensitive(item, "id");
		const cJSON* quantity = cJSON_GetObjectItemCaseSensitive(item, "quantity");
		const cJSON* date = cJSON_GetObjectItemCaseSensitive(item, "date");
		const cJSON* consumable = cJSON_GetObjectItemCaseSensitive(item, "consumable");
		const cJSON* state = cJSON_GetObjectItemCaseSensitive(item, "state");
		const cJSON* receipt = cJSON_GetObjectItemCaseSensitive(item, "receipt");
		t.id = text(id);
		t.number = transactionNumber(t.id);
		if (t.number == 0)
			return "its id is not T followed by a number from 1 to 2^53";
		long long count = 1;
		if (quantity && !wholeNumber(quantity, 1, UINT_MAX, count))
			return "its quantity is not a whole number from 1 to " + std::to_string(UINT_MAX);
		t.quantity = static_cast<unsigned>(count);
		if ((date && !cJSON_IsString(date)) || (receipt && !cJSON_IsString(receipt)))
			return "its date or receipt is not a string";
		if (consumable && !cJSON_IsBool(consumable))
			return "its \"consumable\" is not true or false";
		if (!parseState(text(state), t.state))
			return cJSON_IsString(state) ? "it has the unknown state \"" + text(state) + "\"" : std::string("it has no state");
		t.date = text(date);
		t.consumable = cJSON_IsTrue(consumable);
		t.receipt = text(receipt);
		if (m_ledger.count(t.number))
			return "its id is used by an earlier entry";
		return std::string();
	}

	// The ledger's entries, their faults named; ids go on above every one, damaged or another game's.
	std::vector<std::string> readLedger(const cJSON* root)
	{
		std::vector<std::string> faults;
		if (!root)
			return faults;
		const cJSON* nextItem = cJSON_GetObjectItemCaseSensitive(root, "nextTransaction");
		if (nextItem && !wholeNumber(nextItem, 1, static_cast<double>(kLastTransaction), m_storedNext))
			faults.push_back("\"nextTransaction\" is not a whole number from 1 to 2^53; ids go on after the stored ones");
		else if (nextItem)
			m_nextTransaction = std::max(m_nextTransaction, m_storedNext);
		const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "transactions");
		if (list && !cJSON_IsArray(list))
			faults.push_back("\"transactions\" is not a list");
		const cJSON* item = nullptr;
		int index = 0;
		cJSON_ArrayForEach(item, (cJSON_IsArray(list) ? list : nullptr))
		{
			++index;
			const std::string id = text(cJSON_GetObjectItemCaseSensitive(item, "id"));
			// Its id stays used, whatever becomes of it.
			m_nextTransaction = std::max(m_nextTransaction, transactionNumber(id) + 1);
			const std::string product = cJSON_IsObject(item) ? text(cJSON_GetObjectItemCaseSensitive(item, "product")) : std::string();
			if (!product.empty() && !this->product(product))
			{
				// Another game's purchase (they shared one ledger once): kept as it is, never delivered.
				std::unique_ptr<char, void (*)(void*)> printed(cJSON_PrintUnformatted(item), cJSON_free);
				if (printed)
					m_foreign.push_back(printed.get());
				continue;
			}
			Transaction t;
			std::string fault = !cJSON_IsObject(item) ? "it is not an object" : product.empty() ? "it has no product" : readTransaction(item, t);
			if (!fault.empty())
			{
				faults.push_back("transaction " + std::to_string(index) + (id.empty() ? "" : " (" + id + ")") + " is not delivered: " + fault);
				continue;
			}
			// Finished consumables (kept by older versions) are not needed for anything: the next save drops them.
			if (!(t.consumable && t.state == State::Finished))
				m_ledger[t.number] = t;
		}
		m_fileNext = m_nextTransaction;
		return faults;
	}

	// One delivery step of the ledger's journal.
	bool applyStep(const cJSON& record)
	{
		const long long number = transactionNumber(text(cJSON_GetObjectItemCaseSensitive(&record, "id")));
		State state;
		if (number == 0 || !parseState(text(cJSON_GetObjectItemCaseSensitive(&record, "state")), state))
			return false;
		m_nextTransaction = std::max(m_nextTransaction, number + 1);
		const auto it = m_ledger.find(number);
		if (it == m_ledger.end() && cJSON_GetObjectItemCaseSensitive(&record, "product"))
			return number >= m_fileNext ? acceptedStep(record) : true;
		// Only ever forward: a line applied a second time changes nothing.
		if (it == m_ledger.end() || state <= it->second.state)
			return true;
		if (state == State::Finished && it->second.consumable)
			m_ledger.erase(it);
		else
			it->second.state = state;
		return true;
	}

	// A purchase the file written whole does not hold yet: its journal line is the whole entry.
	bool acceptedStep(const cJSON& record)
	{
		const std::string product = text(cJSON_GetObjectItemCaseSensitive(&record, "product"));
		if (!this->product(product))
		{
			std::unique_ptr<char, void (*)(void*)> printed(cJSON_PrintUnformatted(&record), cJSON_free);
			if (printed && std::find(m_foreign.begin(), m_foreign.end(), printed.get()) == m_foreign.end())
				m_foreign.push_back(printed.get());
			return true;
		}
		Transaction t;
		if (!readTransaction(&record, t).empty())
			return false;
		if (!(t.consumable && t.state == State::Finished))
			m_ledger[t.number] = t;
		return true;
	}

	static cJSON* entryJSON(const Transaction& t)
	{
		cJSON* item = cJSON_CreateObject();
		cJSON_AddStringToObject(item, "id", t.id.c_str());
		cJSON_AddStringToObject(item, "product", t.product.c_str());
		cJSON_AddNumberToObject(item, "quantity", t.quantity);
		cJSON_AddStringToObject(item, "date", t.date.c_str());
		cJSON_AddBoolToObject(item, "consumable", t.consumable);
		cJSON_AddStringToObject(item, "state", stateName(t.state));
		cJSON_AddStringToObject(item, "receipt", t.receipt.c_str());
		return item;
	}

	void loadLedger()
	{
		if (!m_file.load([this](const cJSON* root) { return readLedger(root); }, [this](const cJSON& record) { return applyStep(record); }))
		{
			if (!m_file.lockFault().empty())
				lang::Debug::printf("The store is not available: %s\n", m_file.lockFault().c_str());
			else
				lang::Debug::printf("The store is not available: its ledger %s cannot be read\n", ledgerPath().c_str());
			m_ledger.clear();
			m_foreign.clear();
			return;
		}
		if (m_storedNext != 0 && m_storedNext < m_fileNext)
			lang::Debug::printf("%s: \"nextTransaction\" %lld is not above every id used; new ids start at T%lld\n", ledgerPath().c_str(), m_storedNext,
				m_nextTransaction);
	}

	// The ledger as it is now, for writing it whole.
	cJSON* ledgerJSON() const
	{
		cJSON* root = cJSON_CreateObject();
		cJSON_AddItemToObject(root, "nextTransaction", StateFile::integer(m_nextTransaction));
		cJSON* list = cJSON_AddArrayToObject(root, "transactions");
		for (const std::string& entry : m_foreign)
			cJSON_AddItemToArray(list, cJSON_Parse(entry.c_str()));
		for (const auto& entry : m_ledger)
			cJSON_AddItemToArray(list, entryJSON(entry.second));
		return root;
	}

	static cJSON* step(const Transaction& t, State state)
	{
		cJSON* line = cJSON_CreateObject();
		cJSON_AddStringToObject(line, "id", t.id.c_str());
		cJSON_AddStringToObject(line, "state", stateName(state));
		return line;
	}

	const Product* product(const std::string& id) const
	{
		for (const Product& p : m_catalogue)
		{
			if (p.id == id)
				return &p;
		}
		return nullptr;
	}

	Transaction* transaction(const std::string& id)
	{
		const auto it = m_ledger.find(transactionNumber(id));
		return it == m_ledger.end() ? nullptr : &it->second;
	}

	// The latest purchase of the product that the ledger holds.
	const Transaction* held(const std::string& productId) const
	{
		for (auto it = m_ledger.rbegin(); it != m_ledger.rend(); ++it)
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

	void notifySuccess(const std::string& transactionId, const std::string& productId, unsigned quantity, bool purchased, const std::vector<char>& receipt)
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
			return;
		struct Clear
		{
			std::string& id;
			~Clear() { id.clear(); }
		} clear{m_hearing};
		m_hearing = transactionId;
		m_listener->paymentFinished(productId, purchased ? CommerceListener::PAYMENT_COMPLETED : CommerceListener::PAYMENT_RESTORED, Commerce::ERROR_NONE);
	}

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

	// Marked delivering before the listener runs; acknowledged by the game (finishTransaction()
	// from inside the listener) or at the latest when the listener returns, and finished once the
	// files it saved meanwhile are on disk. A listener that throws leaves it delivering: it is not
	// repeated in this run, but the next start delivers it again. False when the step could not be
	// written: nothing was handed over, and the purchase waits for a later poll.
	bool deliver(const std::string& transactionId)
	{
		Transaction* t = transaction(transactionId);
		if (!t || t->state == State::Finished)
			return true;
		const State before = t->state;
		t->state = State::Delivering;
		std::unique_ptr<cJSON, void (*)(cJSON*)> delivering(step(*t, State::Delivering), cJSON_Delete);
		std::unique_ptr<cJSON, void (*)(cJSON*)> finished(step(*t, State::Finished), cJSON_Delete);
		// Room for the acknowledgement too, and for those still waiting for their saves: a disk that
		// fills up meanwhile cannot make the game hear it again.
		if (!m_file.record(delivering.get(), JournaledFile::lineSize(finished.get()) * (1 + m_acknowledged.size())))
		{
			t->state = before;
			return false;
		}
		if (before == State::Delivering)
			lang::Debug::printf("Purchase %s of %s is delivered again: the game did not acknowledge it\n", t->id.c_str(), t->product.c_str());
		const std::string product = t->product;
		const unsigned quantity = t->quantity;
		const std::vector<char> receipt(t->receipt.begin(), t->receipt.end());
		io::WriteCollector saves;
		struct Clear
		{
			std::string& id;
			io::WriteCollector*& saves;
			~Clear()
			{
				id.clear();
				saves = nullptr;
			}
		} clear{m_delivering, m_saves};
		m_delivering = transactionId;
		m_saves = &saves;
		notifySuccess(transactionId, product, quantity, true, receipt);
		acknowledge(transactionId, saves.tickets());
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
		const Transaction* t = transaction(transactionId);
		if (!t || t->state == State::Finished || acknowledged(transactionId) || m_unsaved.count(transactionId))
			return;
		m_acknowledged.add(transactionId, saves, [this](const std::string& id) { finish(id); }, [this](const std::string& id) { saveFailed(id); });
	}

	// Finishes the acknowledged purchases whose saves are done. One whose save failed stays
	// delivering: the game's file lacks it, so the next start hands it over again.
	void finishSaved()
	{
		m_acknowledged.settle([this](const std::string& id) { finish(id); }, [this](const std::string& id) { saveFailed(id); });
	}

	void saveFailed(const std::string& transactionId)
	{
		m_unsaved.insert(transactionId);
		if (const Transaction* t = transaction(transactionId))
			lang::Debug::printf("Purchase %s of %s is not finished: a file the game saved while hearing it could not be written; "
				"it is delivered again at the next start\n", t->id.c_str(), t->product.c_str());
	}

	// The store's end: the saves are waited for, so what is on disk is finished.
	void finishAtEnd()
	{
		if (m_acknowledged.empty())
			return;
		m_acknowledged.wait();
		finishSaved();
	}

	void finish(const std::string& transactionId)
	{
		const auto it = m_ledger.find(transactionNumber(transactionId));
		if (it == m_ledger.end() || it->second.state == State::Finished)
			return;
		std::unique_ptr<cJSON, void (*)(cJSON*)> finished(step(it->second, State::Finished), cJSON_Delete);
		it->second.state = State::Finished;
		// A consumed purchase is never restored: nothing of it needs keeping.
		if (it->second.consumable)
			m_ledger.erase(it);
		// The game has it: a step that cannot be written now is kept and written before the next delivery.
		if (!m_file.record(finished.get()))
			m_file.behind(finished.get());
	}

	bool finishTransaction(const std::string& productId)
	{
		const Transaction* t = m_delivering.empty() ? nullptr : transaction(m_delivering);
		if (!t || t->product != productId || t->state == State::Finished)
			return false;
		acknowledge(m_delivering, m_saves ? m_saves->tickets() : std::vector<io::WriteTicket>());
		return true;
	}

	// What an entry of a purchase of the catalogue's longest product can take in the ledger: its
	// JSON with the largest id and quantity, and the indents and line ends the ledger's printing adds.
	size_t entryBound() const
	{
		size_t most = 0;
		for (const Product& p : m_catalogue)
		{
			Transaction t;
			t.id = "T" + std::to_string(kLastTransaction);
			t.product = p.id;
			t.quantity = UINT_MAX;
			t.date = isoDate();
			t.receipt = receipt(t);
			std::unique_ptr<cJSON, void (*)(cJSON*)> item(entryJSON(t), cJSON_Delete);
			std::unique_ptr<char, void (*)(void*)> printed(cJSON_PrintUnformatted(item.get()), cJSON_free);
			most = std::max(most, printed ? std::strlen(printed.get()) : 0);
		}
		return most + 64;
	}

	// Whether the ledger written whole with one more purchase stays one the next start reads.
	bool roomForOneMore() const
	{
		size_t bytes = 64 + (m_ledger.size() + 1) * m_entryBound;
		for (const std::string& entry : m_foreign)
			bytes += entry.size() * 2 + 64;
		if (bytes <= io::bounds::ledger.bytes)
			return true;
		lang::Debug::printf("A purchase is refused: %s would be up to %.1f MiB with it, more than the %llu MiB a %s may be; "
			"the purchases pending must be delivered first\n", ledgerPath().c_str(), static_cast<double>(bytes) / (1 << 20),
			static_cast<unsigned long long>(io::bounds::ledger.bytes >> 20), io::bounds::ledger.kind);
		return false;
	}

	static std::string receipt(const Transaction& t)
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

	// In the ledger's journal (or, when that cannot take it, the ledger written whole) before
	// buyItemId reports it, so that an exit before the next poll cannot lose it; an appended line
	// needs no sync, so the frame that buys does not wait for the disk. False when neither could
	// be written.
	bool accept(const Product& p)
	{
		if (m_nextTransaction > kLastTransaction)
		{
			lang::Debug::printf("%s: every transaction id is used\n", ledgerPath().c_str());
			return false;
		}
		if (!roomForOneMore())
			return false;
		Transaction t;
		t.number = m_nextTransaction++;
		t.id = "T" + std::to_string(t.number);
		t.product = p.id;
		t.date = isoDate();
		t.consumable = p.consumable;
		t.receipt = receipt(t);
		m_ledger[t.number] = t;
		std::unique_ptr<cJSON, void (*)(cJSON*)> line(entryJSON(t), cJSON_Delete);
		if (!m_file.record(line.get()))
		{
			m_ledger.erase(t.number);
			--m_nextTransaction;
			return false;
		}
		m_alerted.clear();
		// Heard in the order they were made: before the product list, after the earlier runs' ones.
		if (!m_earlier.empty())
			m_earlier.push_back(t.id);
		else
			m_requests.push_back({Answer::Deliver, t.id});
		return true;
	}

	void refuse(const std::string& productId)
	{
		const Product* p = product(productId);
		fail(p ? p->outcome : Commerce::ERROR_PAYMENT_INVALID, true);
	}

	void listProducts()
	{
		m_items.clear();
		m_listKnown = true;
		// Purchases of an earlier run come right after the product answer, now that their items exist.
		for (auto it = m_earlier.rbegin(); it != m_earlier.rend(); ++it)
			m_requests.push_front({Answer::Deliver, *it});
		m_earlier.clear();
		bool invalid = false;
		for (const std::string& id : m_ids)
		{
			const Product* p = product(id);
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
		std::vector<Transaction> replay;
		for (const auto& entry : m_ledger)
		{
			if (gameHas(entry.second) && !entry.second.consumable)
				replay.push_back(entry.second);
		}
		for (const Transaction& t : replay)
			notifySuccess(t.id, t.product, t.quantity, false, std::vector<char>());
		if (m_listener)
			m_listener->paymentFinished("", CommerceListener::PAYMENT_COMPLETED, Commerce::ERROR_NONE);
	}

	// The game has it: finished, or acknowledged and waiting for its saves.
	bool gameHas(const Transaction& t) const { return t.state == State::Finished || acknowledged(t.id); }

	// The answer to a second purchase of a non-consumable: no second transaction.
	void answerHeld(const Transaction& t)
	{
		if (gameHas(t))
		{
			lang::Debug::printf("%s is owned already (%s): answered as a restore\n", t.product.c_str(), t.id.c_str());
			m_requests.push_back({Answer::Owned, t.id});
		}
		else
			lang::Debug::printf("%s is being bought already (%s): that purchase is the answer\n", t.product.c_str(), t.id.c_str());
	}

	void owned(const std::string& transactionId)
	{
		if (const Transaction* t = transaction(transactionId))
			notifySuccess(t->id, t->product, t->quantity, false, std::vector<char>());
	}

	void checkForCallback()
	{
		finishSaved();
		// Without a listener the answers wait: a purchase of an earlier run must not be lost before the game asks.
		detail::DeliveryBatch batch;
		while (!m_requests.empty() && m_listener && batch.more())
		{
			const Request request = m_requests.front();
			// Deliveries wait while an acknowledgement the game gave is not on disk yet.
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
			case Answer::Deliver: wait = !deliver(request.value); break;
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
	return m_this->m_paymentsAllowed && !m_this->m_file.unavailable();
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
	const Product* p = m_this->product(productId);
	if (!p || p->outcome >= 0)
	{
		// The store turns it down at the next poll, as it would after showing its sheet.
		m_this->m_requests.push_back({Answer::Refuse, productId});
		return true;
	}
	// A non-consumable is bought once: owned, or on its way, the earlier purchase is the answer.
	const Transaction* held = p->consumable ? nullptr : m_this->held(p->id);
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

bool Commerce::finishTransaction(const std::string& productId)
{
	return m_this->finishTransaction(productId);
}

const std::string& Commerce::transactionId() const
{
	return m_this->m_hearing;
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
