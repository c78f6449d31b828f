#ifndef TESTS_SUPPORT_PEAKMEMORY_H
#define TESTS_SUPPORT_PEAKMEMORY_H

#include <fstream>
#include <string>
#include <sys/prctl.h>

namespace support
{
// One size from /proc/self/status in KiB: "VmHWM" (the peak resident size) or "VmRSS".
inline long residentKiB(const std::string& key = "VmHWM")
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line))
	{
		if (line.compare(0, key.size() + 1, key + ":") == 0)
			return std::stol(line.substr(key.size() + 1));
	}
	return -1;
}

// Starts the peak resident size over from the present one, for a bound on what the code holds at
// once. The process keeps to small pages from here on: where the kernel gives huge pages unasked,
// each new thread's stack and heap arena took 2 MiB at its first touch, and the bound measured the
// machine's setting instead (35-50 MiB against 16 for six refused transfers).
inline bool restartPeakMemory()
{
	prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
	std::ofstream clear("/proc/self/clear_refs");
	clear << "5";
	clear.flush();
	return static_cast<bool>(clear);
}
}

#endif
