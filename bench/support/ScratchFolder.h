#ifndef BENCH_SUPPORT_SCRATCHFOLDER_H
#define BENCH_SUPPORT_SCRATCHFOLDER_H

#include <support/TempDir.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchsupport
{
/** The folder's path; a set-up that cannot go on without it names the program and ends it. */
inline const std::string& scratchOrExit(const support::TempDir& folder)
{
	if (folder.path().empty())
	{
		std::fprintf(stderr, "%s: no scratch folder could be made in %s\n", program_invocation_short_name,
			support::TempDir::base().c_str());
		std::exit(1);
	}
	return folder.path();
}
}

#endif
