#ifndef TESTS_SUPPORT_THREADSLEEPS_H
#define TESTS_SUPPORT_THREADSLEEPS_H

#include <fstream>
#include <linux/futex.h>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>

namespace support
{
/** How often a thread of this process has gone to sleep, or -1. */
inline long sleepsOf(pid_t thread)
{
	std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
	std::string line;
	while (std::getline(status, line))
		if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0)
			return std::stol(line.substr(24));
	return -1;
}

/**
 * The times it went to sleep when the thread sleeps on a condition variable (the futex wait
 * with a bit set, which a mutex does not use), or -1. The count is read on both sides, so the
 * wait seen is the one that sleep began.
 */
inline long sleepingOnCondition(pid_t thread)
{
	const long before = sleepsOf(thread);
	std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
	long number = -1;
	std::string address, op;
	call >> number >> address >> op;
	const bool onCondition = number == SYS_futex && !op.empty() && (std::stoul(op, nullptr, 16) & FUTEX_CMD_MASK) == FUTEX_WAIT_BITSET;
	return onCondition && sleepsOf(thread) == before ? before : -1;
}
}

#endif
