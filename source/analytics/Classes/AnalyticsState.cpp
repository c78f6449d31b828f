/*
 * Owns the one process-wide AnalyticsState, behind a holder that resetState can replace, along
 * with small logging, type-name and date-text helpers. resetState stops background work, releases
 * the current session and builds a fresh state.
 */
#include "AnalyticsState.h"
#include "AnalyticsCache.h"
#include "AnalyticsHeartBeater.h"
#include <analytics/AnalyticsSession.h>
#include <cxxabi.h>
#include <cstdlib>
#include <unistd.h>

namespace analytics
{
namespace detail
{
namespace
{
std::unique_ptr<AnalyticsState>& holder()
{
	// resetState replaces this object, so a reference taken from state() must not be kept across a
	// reset.
	static std::unique_ptr<AnalyticsState> s(new AnalyticsState);
	return s;
}
}

AnalyticsState& state()
{
	return *holder();
}

AnalyticsState::~AnalyticsState()
{
	// Sends that outlived the wait for them end on their own.
	for (std::thread& thread : sendThreads)
		if (thread.joinable())
			thread.detach();
	if (lockFile >= 0)
		::close(lockFile);
}

void resetState()
{
	finishBackgroundWork(2000);
	std::shared_ptr<AnalyticsSession> old;
	{
		std::lock_guard<std::mutex> lock(state().classLock);
		old.swap(state().currentSession);
	}
	// The session is released after classLock has been dropped.
	old.reset();
	holder().reset(new AnalyticsState);
}

void debugLog(const std::string& line)
{
	AnalyticsUtil::log(line);
}

std::string typeName(const std::type_info& type)
{
	int status = 0;
	char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
	// Falls back to the mangled name when demangling fails.
	std::string out = status == 0 && name ? name : type.name();
	std::free(name);
	return out;
}

std::string dateText(const Date& date)
{
	if (!date)
		return "(null)";
	// Whole seconds, then the microsecond remainder, which is kept non-negative.
	return std::to_string(*date / 1000000) + "." + std::to_string((*date % 1000000 + 1000000) % 1000000);
}
}
}
