#ifndef LANG_NEARNAME_H
#define LANG_NEARNAME_H

#include <algorithm>
#include <string>
#include <vector>

// A misspelt name's likely meaning, for the lines that name a mistake.
namespace lang
{
namespace nearname
{
/** Edits (insert, delete, replace, swap of neighbours) from a to b; a change of case alone counts 1. */
inline size_t distance(const std::string& a, const std::string& b)
{
	std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
	for (size_t i = 0; i <= a.size(); ++i)
		d[i][0] = i;
	for (size_t j = 0; j <= b.size(); ++j)
		d[0][j] = j;
	for (size_t i = 1; i <= a.size(); ++i)
	{
		for (size_t j = 1; j <= b.size(); ++j)
		{
			const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
			d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
			if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
				d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
		}
	}
	return d[a.size()][b.size()];
}

/** The candidate nearest to name within two edits, other than name itself; "" when none is. */
inline std::string nearest(const std::string& name, const std::vector<std::string>& candidates)
{
	std::string best;
	size_t bestDistance = 3;
	for (const std::string& c : candidates)
	{
		const size_t d = distance(name, c);
		if (d > 0 && d < bestDistance)
		{
			best = c;
			bestDistance = d;
		}
	}
	return best;
}
}
}

#endif
