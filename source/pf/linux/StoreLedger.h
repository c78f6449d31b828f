#ifndef PF_LINUX_STORELEDGER_H
#define PF_LINUX_STORELEDGER_H

#include <set>
#include <string>

namespace pf
{
namespace detail
{
/** The product ids of the game's store catalogue (store-catalogue.json at its bundle's root); none without one. */
std::set<std::string> catalogueProducts();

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
