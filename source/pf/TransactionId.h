#ifndef PF_TRANSACTIONID_H
#define PF_TRANSACTIONID_H

#include <string>

namespace pf
{
namespace detail
{
// Ids are counted in a JSON number: past 2^53 a double no longer counts in ones.
constexpr long long kLastTransaction = 1LL << 53;

/** The number of a store ledger id "T<number>" (no leading zero, 1 to kLastTransaction), or 0. */
inline long long transactionNumber(const std::string& id)
{
	if (id.size() < 2 || id.size() > 17 || id[0] != 'T' || id[1] < '1' || id[1] > '9')
		return 0;
	long long n = 0;
	for (size_t i = 1; i < id.size(); ++i)
	{
		if (id[i] < '0' || id[i] > '9')
			return 0;
		n = n * 10 + (id[i] - '0');
	}
	return n <= kLastTransaction ? n : 0;
}
}
}

#endif
