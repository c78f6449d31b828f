#ifndef PF_LINUX_STORELEDGER_H
#define PF_LINUX_STORELEDGER_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct cJSON;

namespace pf
{
namespace detail
{
/** One product of the store catalogue. */
struct CatalogueProduct
{
	std::string id;
	std::string title;
	std::string description;
	std::string price;
	bool consumable = false;
	/** -1 buys; 2 is a cancel; other values fail with that error. */
	int outcome = -1;
};

/** The game's store catalogue: store-catalogue.json at its bundle's root. */
struct StoreCatalogue
{
	bool paymentsAllowed = true;
	std::vector<CatalogueProduct> products;

	const CatalogueProduct* product(const std::string& id) const;
	std::set<std::string> ids() const;
};

/**
 * The bundle's catalogue, read once: a later call gives the same while the file is unchanged. One
 * that is missing, cannot be read or is not valid is named in a line (once) and gives an empty
 * store that allows payments.
 */
std::shared_ptr<const StoreCatalogue> storeCatalogue();

/** The product ids of the game's store catalogue; none without one. */
std::set<std::string> catalogueProducts();

// A purchase is money: the ledger says how far its delivery got, so a kill at any point neither
// loses it nor repeats one the game acknowledged.
enum class PurchaseState
{
	// Accepted by the store, not yet handed to the game.
	Pending,
	// The game is (or was, when the run ended) hearing it.
	Delivering,
	// The game has it.
	Finished
};

/** One purchase of the ledger. */
struct LedgerEntry
{
	// The number of its id "T<number>".
	long long number = 0;
	std::string id;
	std::string product;
	unsigned quantity = 1;
	std::string date;
	bool consumable = false;
	PurchaseState state = PurchaseState::Pending;
	std::string receipt;
};

/**
 * What the store ledger holds: the file written whole, then the steps of its journal replayed in
 * order. The store keeps its purchases here, and the taking of a ledger that earlier versions
 * shared between games sorts one with it, so both read a ledger by the same rules: an entry of a
 * product `sells` does not list is another game's, kept as written; a journal line holding a
 * product is a purchase only above every id of the file (one below it is one the file has seen);
 * a state step only moves a purchase forward, so a step applied twice changes nothing; a finished
 * consumable is not kept. Every id read, damaged or another game's, stays used.
 */
class LedgerContents
{
public:
	explicit LedgerContents(std::set<std::string> sells);

	/** Reads the file written whole (null for none); the faults of the entries it left out. */
	std::vector<std::string> readFile(const cJSON* root);
	/** Applies one journal line; false for one that cannot be used. */
	bool applyStep(const cJSON& step);

	/** The file as the store writes it whole: the next number, other games' entries, then this game's. */
	cJSON* json() const;
	static cJSON* entryJSON(const LedgerEntry& entry);
	/** The journal's line that moves a purchase to `state`. */
	static cJSON* stepJSON(const LedgerEntry& entry, PurchaseState state);

	/** This game's purchases by number, which is the order they were made in. */
	std::map<long long, LedgerEntry> purchases;
	/** Entries of products this game does not sell, as they were written. */
	std::vector<std::string> others;
	/** This game's entries that cannot be read, as they were written. */
	std::vector<std::string> damaged;
	/** How many entries of this game's were read, kept or not (a finished consumable is not). */
	size_t ownEntries = 0;
	/** Above every id read or issued. */
	long long next = 1;
	/** The file's own "nextTransaction"; 0 when it had none that could be read. */
	long long storedNext = 0;
	/**
	 * The first id the file written whole did not know of: a purchase's journal line below it is
	 * one the file has seen, and one it no longer holds was consumed.
	 */
	long long fileNext = 1;

private:
	std::set<std::string> m_sells;

	std::string readEntry(const cJSON* item, LedgerEntry& entry) const;
	bool acceptedStep(const cJSON& step);
};

/**
 * A ledger that earlier versions shared between games, split by the catalogue: `mine` holds the
 * entries of this game's products and the damaged ones, `theirs` those of other games. Purchases
 * the journal holds whole go into the file of their side, and the next id is set above every id
 * of the file and the journal: beside either file the unchanged journal then adds nothing of the
 * other side, and still moves each of its own entries on. False when the ledger is no object: it
 * is taken whole.
 */
bool splitLedger(const std::string& bytes, const std::string& journal, const std::set<std::string>& products, std::string& mine, std::string& theirs,
	bool& anyMine, bool& anyTheirs);
}
}

#endif
