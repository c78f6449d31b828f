#ifndef PF_TRANSACTIONID_H
#define PF_TRANSACTIONID_H

#include <string>
#include <time.h>

namespace pf
{
namespace detail
{
// Ids are counted in a JSON number: past 2^53 a double no longer counts in ones.
constexpr long long kLastTransaction = 1LL << 53;
// Numbers taken from the wall clock stop here (the year 2112): a clock past it is taken as wrong,
// and leaves as many ids again for the ledger to count on with.
constexpr long long kClockCeiling = 1LL << 52;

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

/** A time in nanoseconds since 1970 as a transaction number (its microseconds), or 0 outside 1 to kClockCeiling. */
inline long long clockTransaction(long long nanoseconds)
{
	const long long micros = nanoseconds / 1000;
	return micros >= 1 && micros <= kClockCeiling ? micros : 0;
}

/** The wall clock as a transaction number, or 0 when it is before 1970 or past kClockCeiling. */
inline long long clockTransaction()
{
	timespec now;
	if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0 || now.tv_sec > kClockCeiling / 1000000)
		return 0;
	return clockTransaction(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}
}
}

#endif
