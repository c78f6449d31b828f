/*
 * Times one logEvent call through the analytics facade against the same event and parameters
 * handed straight to AnalyticsAgent, both in one process and one session. Cache, data and appdata
 * paths are pointed into a scratch folder and the process-wide session state is reset before and
 * after, so no earlier run leaks in and nothing outside the scratch folder is written.
 */
#include <analytics/Analytics.h>
#include <analytics/AnalyticsAgent.h>
#include <analytics/AnalyticsSession.h>
#include <benchmark/benchmark.h>
#include <io/detail/paths.h>
#include <support/TempDir.h>
#include <chrono>
#include <cstdlib>
#include <string>

namespace
{
typedef std::chrono::steady_clock Clock;

// The last value holds escaped non-ASCII UTF-8 bytes, so the facade's UTF-8 pass has real input to
// handle.
const analytics::Analytics::Parameters kParams = {{"level", "12"}, {"score", "123456"}, {"result", "won \xC3\xA9t\xC3\xA9"}};
}

// A script's event through the facade (UTF-8 repair, map copy, the agent's
// guard) against the same event handed to the agent directly.
static void BM_FacadeLogEvent(benchmark::State& state)
{
	const support::TempDir scratch(std::nothrow, "analytics-bench");
	if (scratch.path().empty())
	{
		state.SkipWithError("no scratch folder");
		return;
	}
	const std::string& root = scratch.path();
	setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
	setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
	// The analytics base URL is set to a local port, so no public service is contacted.
	setenv("ENGINE_ANALYTICS_BASE_URL", "http://127.0.0.1:9", 1);
	io::detail::setAppdataPath(root + "/user");
	analytics::AnalyticsSession::resetProcessState();
	{
		analytics::Analytics facade;
		facade.startSession("BENCHKEY");
		Clock::duration through{};
		for (auto _ : state)
		{
			const auto t0 = Clock::now();
			facade.logEvent("Level Complete", kParams);
			through += Clock::now() - t0;
		}
		Clock::duration direct{};
		// The direct loop runs exactly as many calls as the timed loop did, so the ratio compares
		// equal counts.
		for (int64_t i = 0; i < state.iterations(); ++i)
		{
			const auto t0 = Clock::now();
			analytics::AnalyticsAgent::logEvent("Level Complete", kParams);
			direct += Clock::now() - t0;
		}
		// The total seconds are divided by the iteration count and scaled by 1e6; for example, 0.5
		// s over 100000 events gives 5 microseconds per event.
		state.counters["us_per_event"] = std::chrono::duration<double>(through).count() / static_cast<double>(state.iterations()) * 1e6;
		state.counters["ratio_to_agent"] = std::chrono::duration<double>(through).count() / std::chrono::duration<double>(direct).count();
	}
	analytics::AnalyticsSession::resetProcessState();
}
BENCHMARK(BM_FacadeLogEvent);
