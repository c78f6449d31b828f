/*
 * Connects scripts to the commerce object: scripts start purchases, restores and product listing,
 * and read or edit the listed products. GameLua is the listener that receives the results. It
 * keeps two callback names. m_resultCallback hears every payment outcome. m_purchaseCallback hears
 * delivered transactions, and iapInitItemPurchase never sets it. The value transactionHeard
 * returns tells the store whether the script kept a purchase, judged by whether the script saved
 * anything while handling it.
 */
#include "GameLua.h"
#include <io/FileWriter.h>
#include <lang/Debug.h>

const char* GameLua::sm_purchaseItemIds[10] = {
	"com.tarvel.Zephyra.levelpackrimward",
	"com.tarvel.Zephyra.novaburstsmall",
	"com.tarvel.Zephyra.novaburstmedium",
	"com.tarvel.Zephyra.novaburstlarge",
	"com.tarvel.Zephyra.novabursthuge",
	"com.tarvel.ZephyraHD.levelpackrimward",
	"com.tarvel.ZephyraHD.novaburstsmall",
	"com.tarvel.ZephyraHD.novaburstmedium",
	"com.tarvel.ZephyraHD.novaburstlarge",
	"com.tarvel.ZephyraHD.novabursthuge",
};

namespace
{
// The item index a script passed, or -1 when it names no item.
int itemIndex(float index, size_t count)
{
	// NaN fails the first test and gives -1. Values from -1 (exclusive) up to count (exclusive)
	// pass: with count 5, 2.7 gives 2, -0.5 truncates to 0, and 5.0 gives -1.
	if (!(index > -1.f) || index >= static_cast<float>(count))
		return -1;
	const int i = static_cast<int>(index);
	// This re-checks after truncation, so a float that passed only by rounding still cannot index
	// outside the list.
	return i >= 0 && static_cast<size_t>(i) < count ? i : -1;
}
}

// In-app purchases.
void GameLua::registerPurchases()
{
	registerMethod<&GameLua::buyItem>("iapBuyItem", this);
	registerMethod<&GameLua::initItemPurchase>("iapInitItemPurchase", this);
	registerMethod<&GameLua::getAvailableItemCount>("iapGetItemCount", this);
	registerMethod<&GameLua::getItemAt>("iapGetItemAt", this);
	registerMethod<&GameLua::setItemDescription>("iapSetItemDescription", this);
	registerMethod<&GameLua::restoreItems>("iapRestoreItems", this);
	registerMethod<&GameLua::isIapAllowed>("iapIsAllowed", this);
}

// Purchases and restored products go to the function last named by iapBuyItem or iapRestoreItems,
// never to one named only for the product list: at a start that buys nothing they wait in the
// store until the script names one. Every other answer goes to the function named last.
bool GameLua::buyItem(const std::string& id, const std::string& callback)
{
	// Both names are set, so the same function hears both the transaction and the final outcome.
	m_purchaseCallback = callback;
	m_resultCallback = callback;
	lang::Debug::printf("GameLua::buyItem(%s): callback: %s\n", id.c_str(), callback.c_str());
	return m_commerce.buyItemId(id, this);
}

bool GameLua::initItemPurchase(const std::string& callback)
{
	// Only the result callback is set here, which leaves any earlier purchase callback in place.
	m_resultCallback = callback;
	lang::Debug::printf("GameLua::initItemPurchase(): callback: %s\n", callback.c_str());
	return m_commerce.listAvailableItems(this);
}

bool GameLua::restoreItems(const std::string& callback)
{
	m_purchaseCallback = callback;
	m_resultCallback = callback;
	return m_commerce.restoreItems(this);
}

int GameLua::getAvailableItemCount()
{
	return static_cast<int>(m_commerce.getItems().size());
}

lua::LuaTable GameLua::getItemAt(float index)
{
	// An out-of-range index yields this empty table rather than an error.
	lua::LuaTable item(getState());
	const auto& items = m_commerce.getItems();
	const int i = itemIndex(index, items.size());
	if (i < 0)
		return item;
	const pf::CommerceItem& source = *items[static_cast<size_t>(i)];
	item.setString("id", source.productId());
	item.setString("name", source.title());
	item.setString("description", source.description());
	// The enum type and the quantity reach the script as numbers.
	item.setNumber("type", static_cast<float>(source.type()));
	item.setNumber("quantity", static_cast<float>(source.quantity()));
	item.setString("price", source.price());
	return item;
}

void GameLua::setItemDescription(float index, const std::string& description)
{
	const auto& items = m_commerce.getItems();
	const int i = itemIndex(index, items.size());
	// An out-of-range index is silently ignored.
	if (i >= 0)
		items[static_cast<size_t>(i)]->setDescription(description);
}

bool GameLua::isIapAllowed()
{
	return m_commerce.isEnabled();
}

void GameLua::paymentFinished(const std::string& productId, pf::CommerceListener::PaymentStatus status, pf::Commerce::CommerceError error)
{
	// With no result callback named, the outcome is dropped.
	if (m_resultCallback.empty())
		return;
	lang::Debug::printf("GameLua::paymentFinished(%s,%d,%d): calling callback: %s\n", productId.c_str(), static_cast<int>(status),
		static_cast<int>(error), m_resultCallback.c_str());
	// Status and error are passed as floats, matching the numeric values of their enums.
	callScriptNamed(m_resultCallback, "when a purchase, restore or item list ends (named by iapBuyItem, iapRestoreItems or iapInitItemPurchase)", productId,
		static_cast<float>(status), static_cast<float>(error));
}

bool GameLua::transactionHeard(const std::string& productId, pf::CommerceListener::PaymentStatus status, const std::string& transaction)
{
	// Returns false, which is the same answer given for a purchase the script heard but did not
	// save.
	if (m_purchaseCallback.empty())
		return false;
	lang::Debug::printf("GameLua::paymentFinished(%s,%d,%d): calling callback: %s (%s)\n", productId.c_str(), static_cast<int>(status),
		static_cast<int>(pf::Commerce::ERROR_NONE), m_purchaseCallback.c_str(), transaction.c_str());
	// The collector must exist before the script call, so that saves made inside the call are
	// counted.
	io::WriteCollector saves;
	callScriptNamed(m_purchaseCallback, "when a purchase or a restored product arrives (named by iapBuyItem or iapRestoreItems)", productId,
		static_cast<float>(status), static_cast<float>(pf::Commerce::ERROR_NONE), transaction);
	// The script keeps a purchase by saving while it hears it; one it heard and saved nothing of
	// stays unfinished, and comes back at the next start.
	return !saves.tickets().empty();
}

bool GameLua::hearsPurchases() const
{
	// This becomes true once iapBuyItem or iapRestoreItems has named a non-empty callback.
	return !m_purchaseCallback.empty();
}

void GameLua::initFinished(pf::CommerceListener::PaymentProviderStatus status)
{
	lang::Debug::printf("GameLua::initFinished(%d)\n", static_cast<int>(status));
	// Other provider statuses are only logged.
	if (status == pf::CommerceListener::PROVIDER_AVAILABLE)
		callScript("inAppPurchasingBecameAvailable");
}

void GameLua::getPurchaseHistoryFinished(const std::string&) {}
