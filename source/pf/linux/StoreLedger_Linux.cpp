#include "StoreLedger.h"
#include <pf/StateFile.h>
#include <io/Files.h>
#include <io/detail/paths.h>
#include "../TransactionId.h"
#include <cjson/cJSON.h>
#include <algorithm>
#include <memory>
#include <set>
#include <string>

// The store's reading of its catalogue and ledger for the taking of what earlier versions shared:
// the replay rule is the store's (a journal line holding a product is a purchase only above the
// file's ids).
namespace pf
{
namespace
{
std::unique_ptr<cJSON, void (*)(cJSON*)> parseJSON(const std::string& text)
{
	return std::unique_ptr<cJSON, void (*)(cJSON*)>(cJSON_ParseWithLength(text.data(), text.size()), cJSON_Delete);
}

std::string printJSON(const cJSON* json)
{
	std::unique_ptr<char, void (*)(void*)> printed(cJSON_Print(json), cJSON_free);
	return printed ? std::string(printed.get()) + "\n" : std::string();
}

/** The number of a ledger id "T<n>", as the store reads it; 0 for none. */
long long ledgerNumber(const cJSON* id)
{
	return detail::transactionNumber(cJSON_IsString(id) ? id->valuestring : "");
}

/** The product of a ledger entry that another game sells (one this catalogue does not list); "" for this game's or a damaged entry. */
std::string foreignProduct(const cJSON* entry, const std::set<std::string>& products)
{
	const cJSON* product = cJSON_IsObject(entry) ? cJSON_GetObjectItemCaseSensitive(entry, "product") : nullptr;
	const std::string id = cJSON_IsString(product) ? product->valuestring : "";
	return id.empty() || products.count(id) ? std::string() : id;
}
}

namespace detail
{
std::set<std::string> catalogueProducts()
{
	std::set<std::string> ids;
	std::string text;
	if (io::readFile(io::detail::bundlePath() + "/store-catalogue.json", text, nullptr, io::bounds::catalogue) != io::ReadStatus::Read)
		return ids;
	const auto root = parseJSON(text);
	const cJSON* item = nullptr;
	cJSON_ArrayForEach(item, (cJSON_IsObject(root.get()) ? cJSON_GetObjectItemCaseSensitive(root.get(), "products") : nullptr))
	{
		const cJSON* id = cJSON_GetObjectItemCaseSensitive(item, "id");
		if (cJSON_IsString(id))
			ids.insert(id->valuestring);
	}
	return ids;
}

bool splitLedger(const std::string& bytes, const std::string& journal, const std::set<std::string>& products, std::string& mine, std::string& theirs,
	bool& anyMine, bool& anyTheirs)
{
	const auto root = parseJSON(bytes);
	if (!cJSON_IsObject(root.get()))
		return false;
	const cJSON* list = cJSON_GetObjectItemCaseSensitive(root.get(), "transactions");
	if (list && !cJSON_IsArray(list))
		return false;
	std::unique_ptr<cJSON, void (*)(cJSON*)> own(cJSON_CreateArray(), cJSON_Delete);
	std::unique_ptr<cJSON, void (*)(cJSON*)> other(cJSON_CreateArray(), cJSON_Delete);
	std::set<long long> known;
	long long next = 1;
	const cJSON* stored = cJSON_GetObjectItemCaseSensitive(root.get(), "nextTransaction");
	if (cJSON_IsNumber(stored) && stored->valuedouble >= 1 && stored->valuedouble <= static_cast<double>(detail::kLastTransaction))
		next = static_cast<long long>(stored->valuedouble);
	const cJSON* item = nullptr;
	cJSON_ArrayForEach(item, list)
	{
		const long long number = ledgerNumber(cJSON_GetObjectItemCaseSensitive(item, "id"));
		next = std::max(next, number + 1);
		known.insert(number);
		cJSON_AddItemToArray(foreignProduct(item, products).empty() ? own.get() : other.get(), cJSON_Duplicate(item, true));
	}
	// The store reads a journal line holding a product as a purchase only above the file's ids.
	const long long fileNext = next;
	for (size_t begin = 0, end; begin < journal.size(); begin = end + 1)
	{
		end = journal.find('\n', begin);
		if (end == std::string::npos)
			end = journal.size();
		const auto line = parseJSON(journal.substr(begin, end - begin));
		const long long number = cJSON_IsObject(line.get()) ? ledgerNumber(cJSON_GetObjectItemCaseSensitive(line.get(), "id")) : 0;
		next = std::max(next, number + 1);
		if (number >= fileNext && cJSON_GetObjectItemCaseSensitive(line.get(), "product") && known.insert(number).second)
			cJSON_AddItemToArray(foreignProduct(line.get(), products).empty() ? own.get() : other.get(), cJSON_Duplicate(line.get(), true));
	}
	anyMine = cJSON_GetArraySize(own.get()) > 0;
	anyTheirs = cJSON_GetArraySize(other.get()) > 0;
	for (auto* side : {&own, &other})
	{
		std::unique_ptr<cJSON, void (*)(cJSON*)> copy(cJSON_Duplicate(root.get(), true), cJSON_Delete);
		cJSON_DeleteItemFromObjectCaseSensitive(copy.get(), "nextTransaction");
		cJSON_DeleteItemFromObjectCaseSensitive(copy.get(), "transactions");
		cJSON_AddItemToObject(copy.get(), "nextTransaction", StateFile::integer(next));
		cJSON_AddItemToObject(copy.get(), "transactions", side->release());
		(side == &own ? mine : theirs) = printJSON(copy.get());
	}
	return true;
}
}
}
