#ifndef PF_COMMERCE_H
#define PF_COMMERCE_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <pf/CommerceItem.h>
#include <string>
#include <vector>

namespace pf
{
class CommerceImpl;
class CommerceListener;

/**
 * The in-app store. Here it is simulated: the products come from the
 * bundle's "store-catalogue.json", and purchases are kept in the ledger
 * Folders::state()/store-ledger.json. Answers arrive through
 * checkForCallback(), never inside the call that asked.
 *
 * A purchase goes through the ledger as pending (accepted), delivering
 * (the listener is hearing it) and finished (the game kept it, and every
 * file its thread saved through io::FileWriter while the listener heard it
 * is on disk), each step written before the next begins. It is handed over
 * once, through CommerceListener::transactionHeard(), and what that returns
 * is the game's answer: kept, it is finished once those saves are on disk
 * (written at a later poll, or at the store's end, which waits for them; one
 * that fails leaves it delivering for this run, said in the log); not kept,
 * it stays delivering, and the next start hands it over again. Purchases
 * wait in the store, in the order they were made, while the listener does
 * not hear purchases (CommerceListener::hearsPurchases()); those an earlier
 * run did not see finished wait for the product list too, so that their item
 * carries its quantity and receipt. The game may thus hear a purchase twice
 * only when the run ended between the start of the listener and the finished
 * step (a poll after its saves reached the disk); the transaction tells it
 * apart, so a game that saves the highest one it applied with what they gave
 * can skip it. A non-consumable the game kept counts as owned (restores, a
 * second purchase) while its saves are on their way; one it did not keep is
 * handed over again when it is bought again.
 *
 * Transaction ids are "T<number>": each above every one the ledger holds or
 * held and, so that a ledger lost, damaged or put back from a backup (or a
 * save carried where there is none) cannot make a new purchase look like an
 * earlier one, at least the wall clock in microseconds and above the newest
 * change of the saves' folder (io::detail::appdataPath()), which a clock set
 * back does not move back. The ledger keeps what a restore needs:
 * non-consumables and purchases not yet finished. A delivery's steps go to
 * the ledger's journal (see JournaledFile), and the ledger is written whole
 * once no answer is left waiting; a long backlog arrives over several polls.
 * A purchase reaches the listener only once its step is written: while the
 * disk takes none it waits for a later poll. Entries that cannot be read, or
 * name a state the store does not know, are named in the log, never
 * delivered, and kept in a copy of the ledger; entries of products the
 * catalogue does not have are another game's, kept as they are and never
 * delivered. A ledger that is there but cannot be read leaves the store
 * unavailable for the run, and so does a state folder whose lock this
 * process cannot hold (Folders::holdLock: another copy of the game holds it,
 * or it cannot be taken), so that no two copies number purchases from one
 * ledger.
 */
class Commerce : public lang::Object
{
public:
	enum CommerceError
	{
		ERROR_NONE = 0,
		ERROR_CLIENT_INVALID = 1,
		ERROR_PAYMENT_CANCELLED = 2,
		ERROR_PAYMENT_INVALID = 3,
		ERROR_PAYMENT_NOT_ALLOWED = 4,
		ERROR_NO_PRODUCT_AVAILABLE = 5,
		ERROR_UNKNOWN = 6
	};

	/** The game's product ids; the listener is not kept (each call names its own). */
	Commerce(unsigned count, const char** productIds, CommerceListener* listener);
	~Commerce() override;

	/** The catalogue's "paymentsAllowed", and false while the ledger cannot be read or its folder's lock is not this process's. */
	bool isEnabled();
	/** Delivers the answers that are ready (a long backlog over several calls); touches no file when there are none. */
	void checkForCallback();
	/** Asks for the game's products; the answer fills getItems(). */
	bool listAvailableItems(CommerceListener* listener);
	/**
	 * Buys one product; an empty id, disabled payments or a ledger that cannot
	 * be written are refused at once (false). True means the purchase is in
	 * the ledger: it reaches the listener at a poll of this run or a later one.
	 * A non-consumable the ledger holds is not bought again (true): an
	 * unfinished purchase of it is the answer, an owned one is answered as a
	 * restore (status 3).
	 */
	bool buyItemId(const std::string& productId, CommerceListener* listener);
	/** Replays the finished purchases of products that are not consumed. */
	bool restoreItems(CommerceListener* listener);
	const std::vector<lang::Ptr<CommerceItem>>& getItems() const;

private:
	lang::Ptr<CommerceImpl> m_this;
};
}

#endif
