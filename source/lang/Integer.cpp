/*
 * Parses a base-10 integer with strtol and clamps values beyond int's range to INT_MAX or INT_MIN.
 */
#include <lang/Integer.h>
#include <climits>
#include <cstdlib>

namespace lang
{
int Integer::parse(const char* text, const char** end, int*)
{
	char* e = nullptr;
	long v = std::strtol(text, &e, 10);
	if (end)
		*end = e;
	if (v > INT_MAX)
		return INT_MAX;
	if (v < INT_MIN)
		return INT_MIN;
	return static_cast<int>(v);
}
}
