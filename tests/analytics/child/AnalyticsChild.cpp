// A game that uses the analytics client and ends abruptly, for the tests that need a process of
// its own (run with exec by SessionTest and AgentTest):
//
//   analytics_test_child MODE ROOT MICROS [ARG]
//
// ROOT is the test's folder tree (user files under ROOT/data/game, caches under ROOT/cache) and
// MICROS the test's simulated clock, which stands still here as it does in the test. By MODE:
//   crashed-session  starts a session, records "Game crashed", waits until that save is on disk
//                    and ends without a word to the client (exit 0);
//   crash-event      starts the game's session sending to the report URL ARG, logs the event
//                    "Game crashed" and ends the moment the session file on disk holds it
//                    (exit 1; 2 when it never does within 20 s);
//   cut-write        writes 100000 bytes over the file ARG through a save that waits, with files
//                    limited to 4096 bytes (exit 1 when the save reported success, 0 otherwise).
// Every mode ends at once with the exit_group call: a crash runs no exit handler, so the client ends
// nothing by itself, and no sanitizer's end-of-run check (which would count the client's threads,
// still there as in a crash, and change the exit code).
#include "../AnalyticsTestSupport.h"
#include "AnalyticsFiles.h"
#include <analytics/Analytics.h>
#include <cjson/cJSON.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using analytics::AnalyticsFiles;
using analytics::AnalyticsSession;

namespace
{
[[noreturn]] void endNow(int code)
{
	syscall(SYS_exit_group, code);
	_exit(code);
}

void quiet(const std::string&)
{
}

bool fileHoldsEvent(const std::string& path, const std::string& name)
{
	// The file on disk, not the version still queued for the writer.
	std::ifstream in(path);
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	cJSON* json = cJSON_ParseWithLength(text.data(), text.size());
	const auto data = analytics::AnalyticsSessionData::fromJSON(json);
	cJSON_Delete(json);
	if (!data)
		return false;
	return std::any_of(data->eventLog.begin(), data->eventLog.end(), [&](const analytics::AnalyticsEvent& e) { return e.name() == name; });
}

int crashedSession()
{
	std::shared_ptr<AnalyticsSession> s = AnalyticsSession::createActiveAnalyticsSession("KEY 1", "2.0");
	s->recordEvent("Game crashed", AnalyticsSession::Parameters{{"k0", "v"}});
	s->saveIfChanged();
	// The save reached the disk; then the crash.
	io::FileWriter::flush();
	endNow(0);
}

int crashEvent(const std::string& url)
{
	setenv("ENGINE_ANALYTICS_BASE_URL", url.c_str(), 1);
	analytics::Analytics facade;
	facade.startSession("KEY");
	facade.logEvent("Game crashed", "exception", "boom");
	// The heartbeat saves it; a hang guard, as a tick is a second.
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (std::chrono::steady_clock::now() < until)
	{
		if (fileHoldsEvent(AnalyticsSession::currentSessionFilePath(), "Game crashed"))
			endNow(1);
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	endNow(2);
}

int cutWrite(const std::string& path)
{
	signal(SIGXFSZ, SIG_IGN);
	rlimit limit = {4096, 4096};
	if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
	{
		std::perror("setrlimit");
		endNow(3);
	}
	const bool ok = AnalyticsFiles::writeFileAndWait(path, std::string(100000, 'x'));
	endNow(ok ? 1 : 0);
}
}

int main(int argc, char** argv)
{
	const std::string mode = argc > 1 ? argv[1] : "";
	const bool takesArgument = mode == "crash-event" || mode == "cut-write";
	if ((mode != "crashed-session" && !takesArgument) || argc != (takesArgument ? 5 : 4))
	{
		std::fprintf(stderr, "usage: %s crashed-session|crash-event|cut-write ROOT MICROS [URL|FILE]\n", argv[0]);
		return 64;
	}
	// Never outlives the test that runs it.
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	const std::string root = argv[2];
	char* end = nullptr;
	const long long micros = std::strtoll(argv[3], &end, 10);
	if (root.empty() || *end != '\0')
	{
		std::fprintf(stderr, "%s: bad root \"%s\" or clock \"%s\"\n", argv[0], argv[2], argv[3]);
		return 64;
	}
	// The test's process state, as AnalyticsTest gives it.
	setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
	setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
	io::detail::setAppdataPath(root + "/data/game");
	analytics_test::Clock::now() = micros;
	lang::System::setTimeSource(&analytics_test::Clock::read);
	analytics::AnalyticsUtil::setSystemVersion("12");
	analytics::AnalyticsDevice::setInterfaceLister(&analytics_test::fakeInterfaces);
	analytics::AnalyticsUtil::setLogSink(&quiet);
	if (mode == "crashed-session")
		return crashedSession();
	if (mode == "crash-event")
		return crashEvent(argv[4]);
	return cutWrite(argv[4]);
}
