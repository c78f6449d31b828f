#ifndef PF_COMMERCELISTENER_H
#define PF_COMMERCELISTENER_H

#include <pf/Commerce.h>
#include <string>

namespace pf
{
/** Hears the store's answers. */
class CommerceListener
{
public:
	enum PaymentStatus
	{
		/** A purchase, the end of a restore, or a product list received. */
		PAYMENT_COMPLETED = 1,
		PAYMENT_FAILED = 2,
		/** One product restored. */
		PAYMENT_RESTORED = 3
	};

	enum PaymentProviderStatus
	{
		PROVIDER_AVAILABLE = 1,
		PROVIDER_UNAVAILABLE = 2
	};

	virtual ~CommerceListener() {}

	/** Every answer but a purchase or a restored product: a product list, a failure, the end of a restore. */
	virtual void paymentFinished(const std::string& productId, PaymentStatus status, Commerce::CommerceError error) = 0;
	virtual void initFinished(PaymentProviderStatus status) = 0;
	virtual void getPurchaseHistoryFinished(const std::string& history) = 0;

	/**
	 * A purchase (PAYMENT_COMPLETED) or a restored product (PAYMENT_RESTORED) and its transaction
	 * ("T12", the same whenever that purchase is handed over again). The store calls nothing of
	 * its own about it meanwhile: what the listener returns is its answer. For a purchase, true
	 * says the game kept what it gave, and the store finishes it once every file saved through
	 * io::FileWriter while this ran is on disk; false leaves it unfinished, and the next start
	 * hands it over again. By default: paymentFinished(productId, status, ERROR_NONE), then true.
	 */
	virtual bool transactionHeard(const std::string& productId, PaymentStatus status, const std::string& transaction)
	{
		(void)transaction;
		paymentFinished(productId, status, Commerce::ERROR_NONE);
		return true;
	}

	/**
	 * Whether purchases may be handed over now (a listener may take the other answers and not
	 * them); while not, they wait in the store, in order, and the other answers go on. True by
	 * default.
	 */
	virtual bool hearsPurchases() const { return true; }
};
}

#endif
