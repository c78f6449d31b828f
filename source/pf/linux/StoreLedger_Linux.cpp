/*
 * Reads the game's store catalogue and the store ledger of purchases. storeCatalogue caches one
 * parsed catalogue behind a mutex and reads it again when the bundle path or the file's stamp
 * changes; a catalogue that cannot be used is logged and left empty, allowing payments.
 * LedgerContents must be filled in order: readFile with the file written whole, then applyStep for
 * each journal line. Between them they sort entries into this game's purchases, other games'
 * entries and damaged ones, while next rises above every id seen. json and entryJSON write the
 * ledger back, and splitLedger runs the same reading over a shared ledger and its journal to print
 * two files with one next id.
 */
#include "StoreLedger.h"
#include <pf/StateFile.h>
#include <io/FileBounds.h>
#include <io/Files.h>
#include <io/detail/paths.h>
#include <lang/Debug.h>
#include "../FileStamp.h"
#include "../TransactionId.h"
#include <cjson/cJSON.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <string>

// The store's files have one reader each: the catalogue is read here once, and a ledger is read by
// LedgerContents, for the store and for the taking of one that earlier versions shared.
namespace pf
{
namespace
{
using detail::LedgerEntry;
using detail::PurchaseState;

// Holds the parse result and frees it with cJSON_Delete; null when the text is not JSON.
std::unique_ptr<cJSON, void (*)(cJSON*)> parseJSON(const std::string& text)
{
	return std::unique_ptr<cJSON, void (*)(cJSON*)>(cJSON_ParseWithLength(text.data(), text.size()), cJSON_Delete);
}

std::string printJSON(const cJSON* json)
{
	// Formatted text allocated by cJSON and freed with cJSON_free; a newline is added, and a
	// failed print gives an empty string.
	std::unique_ptr<char, void (*)(void*)> printed(cJSON_Print(json), cJSON_free);
	return printed ? std::string(printed.get()) + "\n" : std::string();
}

std::string printUnformatted(const cJSON* json)
{
	std::unique_ptr<char, void (*)(void*)> printed(cJSON_PrintUnformatted(json), cJSON_free);
	return printed ? std::string(printed.get()) : std::string();
}

std::string text(const cJSON* item)
{
	// A missing or non-string item gives an empty string, so callers treat absent and wrongly
	// typed fields alike.
	return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
}

// A whole number from low to high, or false: nothing outside that range is cast.
bool wholeNumber(const cJSON* item, double low, double high, long long& value)
{
	if (!cJSON_IsNumber(item))
		return false;
	const double v = item->valuedouble;
	// The negated test also rejects NaN, and the floor test rejects fractions: with 1 to UINT_MAX,
	// 2.0 gives 2, while 0 and 2.5 fail.
	if (!(v >= low && v <= high) || v != std::floor(v))
		return false;
	value = static_cast<long long>(v);
	return true;
}

const char* stateName(PurchaseState state)
{
	switch (state)
	{
	case PurchaseState::Pending: return "pending";
	case PurchaseState::Delivering: return "delivering";
	case PurchaseState::Finished: return "finished";
	}
	// Reached only by a value outside the three named states.
	return "pending";
}

bool parseState(const std::string& name, PurchaseState& state)
{
	// Names compare case-sensitively: "Pending" is no state.
	for (PurchaseState s : {PurchaseState::Pending, PurchaseState::Delivering, PurchaseState::Finished})
	{
		if (name == stateName(s))
		{
			state = s;
			return true;
		}
	}
	return false;
}

// "error:N" -> N; false for any other text but "purchase" and "cancel".
bool parseOutcome(const std::string& outcome, int& value)
{
	// An absent outcome is a purchase. "error:" needs 1 to 9 digits, since the size stays below
	// 16, so stoi never leaves int's range: "error:12" gives 12, while "error:", "error:-1" and
	// "error:1x" fail.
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

// The catalogue at `path`, said in a line when it cannot be used (the store is then empty).
void readCatalogue(const std::string& path, detail::StoreCatalogue& catalogue)
{
	std::string source;
	std::string why;
	// The read is bounded by io::bounds::catalogue; each status returns here except Read.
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
	const auto root = parseJSON(source);
	std::string fault;
	std::vector<detail::CatalogueProduct> products;
	// Both lookups are guarded because root is null when the text is not JSON.
	const cJSON* list = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "products") : nullptr;
	const cJSON* allowed = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "paymentsAllowed") : nullptr;
	// The first fault found wins; a missing "products" or "paymentsAllowed" is no fault.
	if (!cJSON_IsObject(root.get()))
		fault = "not a JSON object";
	else if (list && !cJSON_IsArray(list))
		fault = "\"products\" is not a list";
	else if (allowed && !cJSON_IsBool(allowed))
		fault = "\"paymentsAllowed\" is not true or false";
	const cJSON* item = nullptr;
	// On a fault the list is null, so the loop runs zero times.
	const cJSON* entries = fault.empty() ? list : nullptr;
	cJSON_ArrayForEach(item, entries)
	{
		detail::CatalogueProduct p;
		p.id = text(cJSON_GetObjectItemCaseSensitive(item, "id"));
		p.title = text(cJSON_GetObjectItemCaseSensitive(item, "title"));
		p.description = text(cJSON_GetObjectItemCaseSensitive(item, "description"));
		p.price = text(cJSON_GetObjectItemCaseSensitive(item, "price"));
		p.consumable = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(item, "consumable"));
		const std::string outcome = text(cJSON_GetObjectItemCaseSensitive(item, "outcome"));
		// One bad product voids the whole catalogue: products is local, so those gathered so far
		// are dropped.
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
	// On any fault the catalogue is left as made: no products, payments allowed.
	if (!fault.empty())
	{
		lang::Debug::printf("Store catalogue %s is not valid (%s); the store is empty\n", path.c_str(), fault.c_str());
		return;
	}
	// A missing "paymentsAllowed" is not false, so payments are allowed.
	catalogue.paymentsAllowed = !cJSON_IsFalse(allowed);
	catalogue.products = products;
}
}

namespace detail
{
const CatalogueProduct* StoreCatalogue::product(const std::string& id) const
{
	// A linear search; when ids repeat, the first product wins.
	for (const CatalogueProduct& p : products)
	{
		if (p.id == id)
			return &p;
	}
	return nullptr;
}

std::set<std::string> StoreCatalogue::ids() const
{
	std::set<std::string> out;
	for (const CatalogueProduct& p : products)
		out.insert(p.id);
	return out;
}

std::shared_ptr<const StoreCatalogue> storeCatalogue()
{
	static std::mutex lock;
	static std::string readPath;
	static FileStamp readStamp;
	static std::shared_ptr<const StoreCatalogue> read;
	// The path is rebuilt on each call, so a changed bundle path reads the catalogue again.
	const std::string path = io::detail::bundlePath() + "/store-catalogue.json";
	// Stamped before it is read: a change meanwhile shows at the next call.
	const FileStamp stamp = FileStamp::of(path);
	std::lock_guard<std::mutex> guard(lock);
	// A new object replaces the cached one rather than changing it, so a catalogue handed out
	// earlier stays as it was for its holders.
	if (!read || path != readPath || stamp != readStamp)
	{
		auto catalogue = std::make_shared<StoreCatalogue>();
		readCatalogue(path, *catalogue);
		read = catalogue;
		readPath = path;
		readStamp = stamp;
	}
	return read;
}

std::set<std::string> catalogueProducts()
{
	return storeCatalogue()->ids();
}

LedgerContents::LedgerContents(std::set<std::string> sells) :
	m_sells(std::move(sells))
{
}

// Why the entry, of one of the catalogue's products, cannot be used, or "" with `entry` filled.
std::string LedgerContents::readEntry(const cJSON* item, LedgerEntry& entry) const
{
	entry.product = text(cJSON_GetObjectItemCaseSensitive(item, "product"));
	const cJSON* id = cJSON_GetObjectItemCaseSensitive(item, "id");
	const cJSON* quantity = cJSON_GetObjectItemCaseSensitive(item, "quantity");
	const cJSON* date = cJSON_GetObjectItemCaseSensitive(item, "date");
	const cJSON* consumable = cJSON_GetObjectItemCaseSensitive(item, "consumable");
	const cJSON* state = cJSON_GetObjectItemCaseSensitive(item, "state");
	const cJSON* receipt = cJSON_GetObjectItemCaseSensitive(item, "receipt");
	entry.id = text(id);
	// transactionNumber gives 0 for an id it cannot use, so 0 marks a bad id.
	entry.number = transactionNumber(entry.id);
	if (entry.number == 0)
		return "its id is not T followed by a number from 1 to 2^53";
	long long count = 1;
	// A missing quantity means 1.
	if (quantity && !wholeNumber(quantity, 1, UINT_MAX, count))
		return "its quantity is not a whole number from 1 to " + std::to_string(UINT_MAX);
	entry.quantity = static_cast<unsigned>(count);
	if ((date && !cJSON_IsString(date)) || (receipt && !cJSON_IsString(receipt)))
		return "its date or receipt is not a string";
	if (consumable && !cJSON_IsBool(consumable))
		return "its \"consumable\" is not true or false";
	// A missing or non-string state reads as "", which parseState refuses; the message then tells
	// the two apart.
	if (!parseState(text(state), entry.state))
		return cJSON_IsString(state) ? "it has the unknown state \"" + text(state) + "\"" : std::string("it has no state");
	entry.date = text(date);
	entry.consumable = cJSON_IsTrue(consumable);
	entry.receipt = text(receipt);
	if (purchases.count(entry.number))
		return "its id is used by an earlier entry";
	return std::string();
}

std::vector<std::string> LedgerContents::readFile(const cJSON* root)
{
	std::vector<std::string> faults;
	if (!root)
		return faults;
	const cJSON* nextItem = cJSON_GetObjectItemCaseSensitive(root, "nextTransaction");
	// A value that cannot be used zeroes storedNext and leaves next to the ids alone.
	if (nextItem && !wholeNumber(nextItem, 1, static_cast<double>(kLastTransaction), storedNext))
	{
		storedNext = 0;
		faults.push_back("\"nextTransaction\" is not a whole number from 1 to 2^53; ids go on after the stored ones");
	}
	else if (nextItem)
		next = std::max(next, storedNext);
	const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "transactions");
	if (list && !cJSON_IsArray(list))
		faults.push_back("\"transactions\" is not a list");
	const cJSON* item = nullptr;
	int index = 0;
	// A "transactions" that is no list adds its fault above, and the loop then runs over nothing.
	cJSON_ArrayForEach(item, (cJSON_IsArray(list) ? list : nullptr))
	{
		++index;
		const std::string id = text(cJSON_GetObjectItemCaseSensitive(item, "id"));
		// Its id stays used, whatever becomes of it.
		next = std::max(next, transactionNumber(id) + 1);
		const std::string product = cJSON_IsObject(item) ? text(cJSON_GetObjectItemCaseSensitive(item, "product")) : std::string();
		// An entry naming a product this game does not sell is another game's; an entry with no
		// product is counted as this game's and damaged.
		if (!product.empty() && !m_sells.count(product))
		{
			// Another game's purchase (they shared one ledger once): kept as it is, never delivered.
			others.push_back(printUnformatted(item));
			continue;
		}
		++ownEntries;
		LedgerEntry entry;
		const std::string fault = !cJSON_IsObject(item) ? "it is not an object" : product.empty() ? "it has no product" : readEntry(item, entry);
		if (!fault.empty())
		{
			damaged.push_back(printUnformatted(item));
			faults.push_back("transaction " + std::to_string(index) + (id.empty() ? "" : " (" + id + ")") + " is not delivered: " + fault);
			continue;
		}
		// Finished consumables (kept by older versions) are not needed for anything: the next save drops them.
		if (!(entry.consumable && entry.state == PurchaseState::Finished))
			purchases[entry.number] = entry;
	}
	// Snapshot after the file: a journal purchase numbered below this is one the file has seen.
	fileNext = next;
	return faults;
}

bool LedgerContents::applyStep(const cJSON& step)
{
	const long long number = transactionNumber(text(cJSON_GetObjectItemCaseSensitive(&step, "id")));
	PurchaseState state;
	if (number == 0 || !parseState(text(cJSON_GetObjectItemCaseSensitive(&step, "state")), state))
		return false;
	// Even a line that changes nothing raises next above its id.
	next = std::max(next, number + 1);
	const auto it = purchases.find(number);
	// A line carrying a product with no purchase held: from fileNext up it is a new purchase;
	// below it the file saw it, and it was consumed, damaged or another game's, so nothing
	// changes. Example: fileNext 8, T9 is added, T5 is passed over.
	if (it == purchases.end() && cJSON_GetObjectItemCaseSensitive(&step, "product"))
		return number >= fileNext ? acceptedStep(step) : true;
	// Only ever forward: a line applied a second time changes nothing.
	if (it == purchases.end() || state <= it->second.state)
		return true;
	// A finished consumable is dropped, as readFile drops one.
	if (state == PurchaseState::Finished && it->second.consumable)
		purchases.erase(it);
	else
		it->second.state = state;
	return true;
}

// A purchase the file written whole does not hold yet: its journal line is the whole entry.
bool LedgerContents::acceptedStep(const cJSON& step)
{
	const std::string product = text(cJSON_GetObjectItemCaseSensitive(&step, "product"));
	// Another game's purchase is kept once: replaying the same journal line does not add its text
	// again.
	if (!m_sells.count(product))
	{
		const std::string printed = printUnformatted(&step);
		if (std::find(others.begin(), others.end(), printed) == others.end())
			others.push_back(printed);
		return true;
	}
	++ownEntries;
	LedgerEntry entry;
	// The journal line is read as a whole entry; one that cannot be used is kept as written and
	// the step reports failure.
	if (!readEntry(&step, entry).empty())
	{
		damaged.push_back(printUnformatted(&step));
		return false;
	}
	if (!(entry.consumable && entry.state == PurchaseState::Finished))
		purchases[entry.number] = entry;
	return true;
}

cJSON* LedgerContents::entryJSON(const LedgerEntry& entry)
{
	// Every field is always written: an empty date or receipt becomes "".
	cJSON* item = cJSON_CreateObject();
	cJSON_AddStringToObject(item, "id", entry.id.c_str());
	cJSON_AddStringToObject(item, "product", entry.product.c_str());
	cJSON_AddNumberToObject(item, "quantity", entry.quantity);
	cJSON_AddStringToObject(item, "date", entry.date.c_str());
	cJSON_AddBoolToObject(item, "consumable", entry.consumable);
	cJSON_AddStringToObject(item, "state", stateName(entry.state));
	cJSON_AddStringToObject(item, "receipt", entry.receipt.c_str());
	return item;
}

cJSON* LedgerContents::stepJSON(const LedgerEntry& entry, PurchaseState state)
{
	// Only id and state: with no product, applyStep reads it as a state move, never a new
	// purchase.
	cJSON* line = cJSON_CreateObject();
	cJSON_AddStringToObject(line, "id", entry.id.c_str());
	cJSON_AddStringToObject(line, "state", stateName(state));
	return line;
}

cJSON* LedgerContents::json() const
{
	cJSON* root = cJSON_CreateObject();
	cJSON_AddItemToObject(root, "nextTransaction", StateFile::integer(next));
	cJSON* list = cJSON_AddArrayToObject(root, "transactions");
	// Other games' entries come first, from their saved text, then this game's by ascending
	// number.
	for (const std::string& entry : others)
		cJSON_AddItemToArray(list, cJSON_Parse(entry.c_str()));
	for (const auto& entry : purchases)
		cJSON_AddItemToArray(list, entryJSON(entry.second));
	return root;
}

bool splitLedger(const std::string& bytes, const std::string& journal, const std::set<std::string>& products, std::string& mine, std::string& theirs,
	bool& anyMine, bool& anyTheirs)
{
	const auto root = parseJSON(bytes);
	if (!cJSON_IsObject(root.get()))
		return false;
	const cJSON* list = cJSON_GetObjectItemCaseSensitive(root.get(), "transactions");
	// Unlike readFile, which only reports it, a "transactions" that is no list refuses the split.
	if (list && !cJSON_IsArray(list))
		return false;
	LedgerContents ledger(products);
	ledger.readFile(root.get());
	// Lines are split at '\n' and the last may lack one; a line that is not a JSON object is
	// skipped, and applyStep's result is ignored.
	for (size_t begin = 0, end; begin < journal.size(); begin = end + 1)
	{
		end = journal.find('\n', begin);
		if (end == std::string::npos)
			end = journal.size();
		const auto line = parseJSON(journal.substr(begin, end - begin));
		if (cJSON_IsObject(line.get()))
			ledger.applyStep(*line);
	}
	// ownEntries counts this game's entries even when damaged or dropped as finished consumables.
	anyMine = ledger.ownEntries > 0;
	anyTheirs = !ledger.others.empty();
	for (const bool own : {true, false})
	{
		// A deep copy keeps the ledger's other top-level keys in both files; both get the same
		// nextTransaction, so neither side can reuse an id of the other.
		std::unique_ptr<cJSON, void (*)(cJSON*)> copy(cJSON_Duplicate(root.get(), true), cJSON_Delete);
		cJSON_DeleteItemFromObjectCaseSensitive(copy.get(), "nextTransaction");
		cJSON_DeleteItemFromObjectCaseSensitive(copy.get(), "transactions");
		cJSON_AddItemToObject(copy.get(), "nextTransaction", StateFile::integer(ledger.next));
		cJSON* side = cJSON_AddArrayToObject(copy.get(), "transactions");
		// This game's file gets the damaged entries, then the purchases; the other file gets the
		// other games' entries only.
		for (const std::string& entry : own ? ledger.damaged : ledger.others)
			cJSON_AddItemToArray(side, cJSON_Parse(entry.c_str()));
		if (own)
		{
			for (const auto& entry : ledger.purchases)
				cJSON_AddItemToArray(side, LedgerContents::entryJSON(entry.second));
		}
		(own ? mine : theirs) = printJSON(copy.get());
	}
	return true;
}
}
}
