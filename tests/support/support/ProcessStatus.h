#ifndef TESTS_SUPPORT_PROCESSSTATUS_H
#define TESTS_SUPPORT_PROCESSSTATUS_H

#include <fstream>
#include <string>
#include <sys/prctl.h>

namespace support
{
// One line of /proc/self/status ("VmHWM", "Umask", ...): its value, or "" when there is none.
inline std::string processStatus(const std::string& key)
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line))
	{
		if (line.compare(0, key.size() + 1, key + ":") == 0)
			return line.substr(line.find_first_not_of(" \t", key.size() + 1));
	}
	return "";
}

// A size from /proc/self/status in KiB: "VmHWM" (the peak resident size) or "VmRSS".
inline long residentKiB(const std::string& key = "VmHWM")
{
	const std::string value = processStatus(key);
	return value.empty() ? -1 : std::stol(value);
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
