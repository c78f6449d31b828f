/*
 * Drives whole deliveries of saved session records to a local test HTTP server and checks what
 * each outcome does to the saved records, the sessions file, the sent flag and the current
 * session's internet flag. The fixture points the agent at the server after the base setup, and
 * helpers close sessions into the saved list or start a current one, each moving the simulated
 * clock a second. Later tests bound answer size, stalls, time-outs, redirects, the network lock
 * and TLS, and the last ones call the HTTP transport's helpers directly.
 */
#include "AnalyticsTestSupport.h"
#include "ReportDecoder.h"
#include "TestHTTPServer.h"
#include "AnalyticsFiles.h"
#include <support/ProcessStatus.h>
#include "AnalyticsHTTP.h"
#include <analytics/AnalyticsAgent.h>
#include <analytics/AnalyticsSession.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/inotify.h>
#include <unistd.h>

using analytics::AnalyticsAgent;
using analytics::AnalyticsFiles;
using analytics::AnalyticsHTTPEater;
using analytics::AnalyticsHTTPResponse;
using analytics::AnalyticsSession;
using analytics::Bytes;
using namespace analytics_test;

namespace
{
class SendTest : public AnalyticsTest
{
protected:
	// Built with the fixture, before SetUp runs, so its URL can be handed to the agent there; it
	// stops only when the fixture is destroyed, after TearDown.
	TestHTTPServer server;

	void SetUp() override
	{
		// The base setup runs first, so the folder tree and the clock exist before the server URL
		// is set.
		AnalyticsTest::SetUp();
		AnalyticsAgent::setServerURL(server.url());
	}

	/** A closed session whose record (with the event) waits in the saved list. */
	void closeSessionWith(const std::string& event, int events = 1)
	{
		auto s = AnalyticsSession::createActiveAnalyticsSession("KEY", "1.0");
		for (int i = 0; i < events; ++i)
			s->recordEvent(event, nullptr);
		s->saveSession();
		// Moving the clock a second keeps the next session's start apart from this one's.
		advanceMillis(1000);
	}

	std::shared_ptr<AnalyticsSession> startCurrent()
	{
		auto s = AnalyticsSession::createActiveAnalyticsSession("KEY", "1.0");
		advanceMillis(1000);
		return s;
	}

	// The app-promo send serves as the ordinary delivery; as the tests show, it carries the saved
	// records but not the current session's.
	static void send() { AnalyticsSession::sendSessionsToServerForAppPromo(); }

	/** The first event name of every record in the report. */
	static std::vector<std::string> firstEvents(const Bytes& body)
	{
		std::vector<std::string> names;
		for (const DecodedRecord& r : DecodedReport::decode(body).records)
			names.push_back(r.events.empty() ? std::string() : r.events[0].name);
		return names;
	}

	// An absent file reads as empty text, so before-and-after comparisons hold either way.
	static std::string savedFile() { return AnalyticsFiles::readFile(AnalyticsSession::sessionsFilePath()).value_or(std::string()); }

	static double secondsSince(std::chrono::steady_clock::time_point t)
	{
		// Real time from the steady clock, not the simulated one: the time-out tests measure
		// actual waiting.
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
	}
};
}

TEST_F(SendTest, DeliveryForgetsWhatWasSentOnce)
{
	closeSessionWith("first");
	closeSessionWith("second");
	auto s = startCurrent();
	// Set false first, so the true seen after the send shows the delivery itself set it.
	s->setInternetAvailable(false);
	EXPECT_FALSE(AnalyticsSession::sentSession());

	send();
	ASSERT_EQ(1u, server.requests().size());
	const ReceivedRequest request = server.requests()[0];
	EXPECT_EQ("POST", request.method);
	EXPECT_EQ("/aas.do", request.path);
	EXPECT_EQ("application/octet-stream", request.headers.at("content-type"));
	// Neither an Expect header nor a cookie may go out with the report.
	EXPECT_EQ(0u, request.headers.count("expect"));
	EXPECT_EQ(0u, request.headers.count("cookie"));
	const DecodedReport report = DecodedReport::decode(request.body);
	EXPECT_TRUE(report.checksumMatches);
	EXPECT_EQ("KEY", report.apiKey);
	EXPECT_EQ(*s->startTime() / 1000, report.sessionStart);
	EXPECT_EQ((std::vector<std::string>{"first", "second"}), firstEvents(request.body));

	EXPECT_TRUE(AnalyticsSession::savedSessions().empty());
	EXPECT_TRUE(AnalyticsSession::sentSession());
	EXPECT_TRUE(s->internetAvailable());

	send();
	ASSERT_EQ(2u, server.requests().size());
	// Once acknowledged, the records are gone: the second report holds none.
	EXPECT_TRUE(firstEvents(server.requests()[1].body).empty());
}

TEST_F(SendTest, AcknowledgedRecordsLeaveTheFileBeforeAnythingElse)
{
	// With debug logging the answer is stored too: a kill between the two
	// must never leave a file that sends the acknowledged records again.
	analytics::AnalyticsUtil::setDebugLogEnabled(true);
	closeSessionWith("acknowledged");
	startCurrent();
	// inotify reports each file renamed into the directory, in the order the renames happened.
	const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	ASSERT_GE(watch, 0);
	ASSERT_GE(inotify_add_watch(watch, AnalyticsSession::filePathDirectory().c_str(), IN_MOVED_TO), 0);

	send();
	EXPECT_TRUE(AnalyticsSession::savedSessions().empty());
	// The stored answer follows on the writer's threads.
	io::FileWriter::flush();
	// Every file is written beside its target and renamed over it; the renames come in order.
	std::vector<std::string> renamed;
	// Aligned for inotify_event; each event is its header followed by a name of e->len bytes,
	// which is how p moves on to the next one.
	alignas(inotify_event) char buffer[16384];
	ssize_t n;
	while ((n = read(watch, buffer, sizeof(buffer))) > 0)
	{
		for (char* p = buffer; p < buffer + n;)
		{
			const inotify_event* e = reinterpret_cast<const inotify_event*>(p);
			if (e->len > 0)
				renamed.push_back(e->name);
			p += sizeof(inotify_event) + e->len;
		}
	}
	close(watch);
	const std::string sessions = AnalyticsSession::sessionsFilePath().substr(AnalyticsSession::filePathDirectory().size() + 1);
	auto forgotten = std::find(renamed.begin(), renamed.end(), sessions);
	// rfind from position 0 is a starts-with test on the stored answer's file name.
	auto stored = std::find_if(renamed.begin(), renamed.end(), [](const std::string& name) { return name.rfind("analyticsResponse", 0) == 0; });
	ASSERT_NE(renamed.end(), forgotten);
	ASSERT_NE(renamed.end(), stored);
	// The sessions file, without the acknowledged records, must be renamed into place before any
	// stored answer is.
	EXPECT_LT(forgotten - renamed.begin(), stored - renamed.begin());
}

TEST_F(SendTest, NothingIsSentWithoutACurrentSession)
{
	closeSessionWith("waiting");
	send();
	EXPECT_TRUE(server.requests().empty());
	EXPECT_EQ(1u, AnalyticsSession::savedSessions().size());
}

TEST_F(SendTest, PauseSendCarriesTheCurrentSessionAndForgetsNothing)
{
	closeSessionWith("saved");
	auto s = startCurrent();
	s->recordEvent("current", nullptr);
	s->setInternetAvailable(false);
	// The pause send adds the current session's record after the saved ones but forgets nothing,
	// and it leaves both flags as they were.
	AnalyticsSession::sendSessionsToServerForSessionPause();
	ASSERT_EQ(1u, server.requests().size());
	EXPECT_EQ((std::vector<std::string>{"saved", "current"}), firstEvents(server.requests()[0].body));
	EXPECT_EQ(1u, AnalyticsSession::savedSessions().size());
	EXPECT_FALSE(s->internetAvailable());
	EXPECT_FALSE(AnalyticsSession::sentSession());
}

TEST_F(SendTest, EveryFailureKeepsEverything)
{
	struct Case
	{
		const char* name;
		bool closedPort;
		int status;
		std::vector<std::pair<std::string, std::string>> headers;
		long cutAfter;
	};
	// A closed port, a server error, a redirect with no target and a 200 cut off after two bytes:
	// each one is a failed delivery.
	const Case cases[] = {
		{"closed port", true, 200, {}, -1},
		{"500", false, 500, {}, -1},
		{"302 without Location", false, 302, {}, -1},
		{"200 cut short", false, 200, {}, 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Each case starts from an empty saved list, so the only record sent is this case's.
		AnalyticsSession::setSavedSessions({});
		closeSessionWith(c.name);
		auto s = startCurrent();
		const std::string before = savedFile();
		ScriptedReply reply;
		reply.status = c.status;
		reply.headers = c.headers;
		reply.body = "a longer answer";
		reply.cutAfter = c.cutAfter;
		server.script(reply);
		AnalyticsAgent::setServerURL(c.closedPort ? "http://127.0.0.1:" + std::to_string(closedPort()) + "/aas.do" : server.url());

		// The failed send must leave the sessions file unchanged and both flags false.
		send();
		EXPECT_EQ(before, savedFile());
		EXPECT_FALSE(s->internetAvailable());
		EXPECT_FALSE(AnalyticsSession::sentSession());

		// The next delivery sends the record once, then never again.
		AnalyticsAgent::setServerURL(server.url());
		const size_t seen = server.requests().size();
		send();
		send();
		const std::vector<ReceivedRequest> requests = server.requests();
		ASSERT_EQ(seen + 2, requests.size());
		EXPECT_EQ(std::vector<std::string>{c.name}, firstEvents(requests[seen].body));
		EXPECT_TRUE(firstEvents(requests[seen + 1].body).empty());
		EXPECT_TRUE(s->internetAvailable());
		// Closes the current session and removes the sent-marker file, so the next case again
		// starts with sentSession false.
		s->saveSession();
		advanceMillis(1000);
		AnalyticsFiles::remove(AnalyticsSession::sessionSentFilePath());
	}
}

TEST_F(SendTest, OversizedAnswerIsAnErrorAndNeverHeldWhole)
{
	// 200 MiB is far above the cap; the last two cases sit one byte past and exactly at the cap to
	// pin the boundary.
	const uint64_t huge = 200ull << 20;
	const uint64_t cap = AnalyticsHTTPEater::limits().maxAnswerBytes;
	const struct
	{
		const char* name;
		uint64_t bytes;
		bool announced, delivered;
	} cases[] = {
		{"200 MiB announced", huge, true, false},
		{"200 MiB to the close", huge, false, false},
		{"one past the cap", cap + 1, false, false},
		{"at the cap", cap, false, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		AnalyticsSession::setSavedSessions({});
		closeSessionWith(c.name);
		auto s = startCurrent();
		// Set to the opposite of the expected outcome, so the check after the send proves the send
		// itself changed it.
		s->setInternetAvailable(!c.delivered);
		const std::string before = savedFile();
		ScriptedReply reply;
		reply.streamBytes = c.bytes;
		reply.announceLength = c.announced;
		server.script(reply);

		// The peak resident size (VmHWM) is reset first, so its growth over the start measures
		// this send alone; staying under 32 MiB shows the answer was never held whole.
		ASSERT_TRUE(support::restartPeakMemory());
		const long start = support::residentKiB("VmRSS");
		const auto t = std::chrono::steady_clock::now();
		send();
		const long growth = support::residentKiB("VmHWM") - start;
		std::printf("[ answer ] %s: peak RSS +%ld KiB, %.2f s\n", c.name, growth, secondsSince(t));
		EXPECT_LT(growth, 32 * 1024);
		EXPECT_EQ(c.delivered, s->internetAvailable());
		if (c.delivered)
		{
			EXPECT_TRUE(AnalyticsSession::savedSessions().empty());
		}
		else
		{
			EXPECT_EQ(before, savedFile());
			// The client stopped reading long before the end.
			if (c.bytes == huge)
			{
				// The client must have stopped reading before half of the 200 MiB was written.
				EXPECT_LT(server.requests().back().bodyBytesWritten, huge / 2);
			}
		}
		s->saveSession();
		advanceMillis(1000);
	}
}

TEST_F(SendTest, StalledAnswerGivesUpWithinItsBoundAndFreesTheLock)
{
	const struct
	{
		const char* name;
		int trickleMillis;
		size_t bodyBytes;
		AnalyticsHTTPEater::Limits limits;
		double within;
	} cases[] = {
		// Bytes keep coming, so only the total time ends it (after 2 s; the whole answer takes 20 s).
		{"one byte a second", 1000, 20, {2000, 1, 60000, 0}, 10},
		// 20 bytes a second, below 200 a second over one-second windows (after about 2 s; the whole
		// answer takes 20 s).
		{"below the low speed", 50, 400, {30000, 200, 1000, 0}, 10},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Tight limits for this case only; they are reset to an empty set before the follow-up
		// send.
		AnalyticsHTTPEater::setLimits(c.limits);
		AnalyticsSession::setSavedSessions({});
		closeSessionWith(c.name);
		auto s = startCurrent();
		const std::string before = savedFile();
		ScriptedReply trickle;
		trickle.body = std::string(c.bodyBytes, 'k');
		trickle.trickleMillis = c.trickleMillis;
		server.script(trickle);

		const auto t = std::chrono::steady_clock::now();
		// The send runs on its own thread and waitForSends waits up to 15 s for it; if it has not
		// ended by then, shutdown(0) is called before the assertion fails.
		AnalyticsSession::detachSend(&AnalyticsSession::sendSessionsToServerForAppPromo);
		const bool ended = AnalyticsSession::waitForSends(15000);
		const double took = secondsSince(t);
		std::printf("[ stall ] %s: gave up after %.2f s\n", c.name, took);
		if (!ended)
			AnalyticsAgent::shutdown(0);
		ASSERT_TRUE(ended);
		EXPECT_LT(took, c.within);
		EXPECT_EQ(before, savedFile());
		EXPECT_FALSE(s->internetAvailable());

		// The lock is free again: the next send goes out and delivers.
		AnalyticsHTTPEater::setLimits({});
		const size_t seen = server.requests().size();
		// With the default limits the next send must get the network lock and deliver, which shows
		// the stalled send released it.
		send();
		EXPECT_EQ(seen + 1, server.requests().size());
		EXPECT_TRUE(AnalyticsSession::savedSessions().empty());
		EXPECT_TRUE(s->internetAvailable());
		s->saveSession();
		advanceMillis(1000);
	}
}

TEST_F(SendTest, TemporaryRedirectDeliversTheBodyAtItsLocation)
{
	closeSessionWith("moved");
	startCurrent();
	ScriptedReply redirect;
	redirect.status = 307;
	redirect.headers = {{"Location", server.url("/elsewhere")}};
	server.script(redirect);

	send();
	const std::vector<ReceivedRequest> requests = server.requests();
	// A 307 repeats the same POST with the body unchanged at the Location, and the delivery there
	// counts.
	ASSERT_EQ(2u, requests.size());
	EXPECT_EQ("/elsewhere", requests[1].path);
	EXPECT_EQ("POST", requests[1].method);
	EXPECT_EQ(requests[0].body, requests[1].body);
	EXPECT_TRUE(AnalyticsSession::savedSessions().empty());
}

TEST_F(SendTest, TransferKilledMidwayKeepsTheSavedFileByteForByte)
{
	closeSessionWith("big", 1000);
	startCurrent();
	const std::string before = savedFile();
	ScriptedReply close;
	// The server closes the connection while the report body is still arriving, so the request
	// stays incomplete.
	close.kind = ScriptedReply::CLOSE_DURING_BODY;
	server.script(close);

	send();
	ASSERT_EQ(1u, server.requests().size());
	EXPECT_FALSE(server.requests()[0].complete);
	EXPECT_EQ(before, savedFile());

	// The next start delivers it.
	restart();
	AnalyticsAgent::setServerURL(server.url());
	startCurrent();
	send();
	ASSERT_EQ(2u, server.requests().size());
	const DecodedReport report = DecodedReport::decode(server.requests()[1].body);
	ASSERT_FALSE(report.records.empty());
	EXPECT_EQ(1000u, report.records[0].events.size());
	EXPECT_TRUE(AnalyticsSession::savedSessions().empty());
}

TEST_F(SendTest, SecondSendIsDroppedAndARecordClosedMeanwhileStays)
{
	analytics::AnalyticsUtil::setDebugLogEnabled(true);
	closeSessionWith("sent");
	auto s = startCurrent();
	ScriptedReply slow;
	// A 1.5 s delay holds the first send, and with it the network lock, while the second send is
	// tried.
	slow.delayMillis = 1500;
	server.script(slow);

	AnalyticsSession::detachSend(&AnalyticsSession::sendSessionsToServerForAppPromo);
	// Waits until the first send has reached the server, so the second one meets the held lock.
	ASSERT_TRUE(server.waitForRequests(1));
	send();
	const std::vector<std::string> lines = loggedSnapshot();
	EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Could not acquire network lock. Skipping"));
	s->recordEvent("meanwhile", nullptr);
	s->saveSession();
	auto next = startCurrent();
	next->setInternetAvailable(false);

	// Waits up to 10 s for the held send; only the record it carried is forgotten, and the one
	// saved meanwhile stays.
	AnalyticsAgent::shutdown(10000);
	EXPECT_EQ(1u, server.requests().size());
	const std::vector<Bytes> saved = AnalyticsSession::savedSessions();
	ASSERT_EQ(1u, saved.size());
	EXPECT_EQ("meanwhile", DecodedRecord::decode(saved[0]).events.at(0).name);
	// The session current when the answer came hears of it.
	EXPECT_TRUE(next->internetAvailable());
}

TEST_F(SendTest, SilentServerShortTimeoutAndExit)
{
	closeSessionWith("kept");
	startCurrent();
	const std::string before = savedFile();
	ScriptedReply silent;
	silent.kind = ScriptedReply::SILENT;
	server.script(silent);
	// Two silent replies: one for the end-of-session send and one for the detached send below.
	server.script(silent);

	auto t = std::chrono::steady_clock::now();
	AnalyticsSession::sendSessionsToServerForEndOfSession();
	// The short idle time-out (5 s) rather than the usual 20 s: waited out in full, and far from the long one.
	const double waited = secondsSince(t);
	std::printf("the end-of-session send gave up after %.2f s\n", waited);
	EXPECT_GT(waited, 4.0);
	EXPECT_LT(waited, 15.0);

	// The exit gives the send its 2 s, then aborts it; without the abort the send would end only at
	// its idle time-out (20 s), which the bound stays clear of.
	AnalyticsSession::detachSend(&AnalyticsSession::sendSessionsToServerForAppPromo);
	ASSERT_TRUE(server.waitForRequests(2));
	t = std::chrono::steady_clock::now();
	AnalyticsAgent::shutdown();
	const double exitTook = secondsSince(t);
	std::printf("the exit ended the send after %.2f s\n", exitTook);
	EXPECT_GT(exitTook, 1.9);
	EXPECT_LT(exitTook, 12.0);
	EXPECT_EQ(before, savedFile());
}

TEST_F(SendTest, HttpsNeedsTheAuthority)
{
	const std::string cert = m_root + "/cert.pem", key = m_root + "/key.pem";
	// The certificate made here is later given as the CA file, so it acts as its own authority.
	TestHTTPServer::makeCertificate(cert, key);
	TestHTTPServer secure(cert, key);
	AnalyticsAgent::setServerURL(secure.url());
	closeSessionWith("secure");
	startCurrent();

	// Without the certificate as authority the TLS connection fails and the record stays; with it
	// the record is delivered, and the CA file is then reset so later sends are unaffected.
	AnalyticsHTTPEater::setCAFile("");
	send();
	EXPECT_EQ(1u, AnalyticsSession::savedSessions().size());

	AnalyticsHTTPEater::setCAFile(cert);
	send();
	AnalyticsHTTPEater::setCAFile("");
	EXPECT_TRUE(AnalyticsSession::savedSessions().empty());
	ASSERT_EQ(1u, secure.requests().size());
	EXPECT_EQ(std::vector<std::string>{"secure"}, firstEvents(secure.requests()[0].body));
}

TEST_F(SendTest, StoredResponseDecidesWithoutARequest)
{
	const AnalyticsHTTPResponse stored(bytesOf({'h', 'i'}), 200, {{"X-Test", "1"}}, "", true);
	const std::string path = stored.saveToDisk();
	ASSERT_FALSE(path.empty());
	// The file name carries the simulated clock's leading digits 1700000000.
	EXPECT_NE(std::string::npos, path.find("/AnalyticsFiles/analyticsResponse1700000000"));
	const AnalyticsHTTPResponse read = AnalyticsHTTPResponse::readFromURL("file://" + path);
	EXPECT_EQ(stored.body(), read.body());
	EXPECT_EQ(200, read.statusCode());
	EXPECT_EQ(stored.headers(), read.headers());
	// A plain path with no file behind it gives status 0.
	EXPECT_EQ(0, AnalyticsHTTPResponse::readFromURL(m_root + "/missing").statusCode());

	closeSessionWith("stored");
	startCurrent();
	// With a saved-response URL the send decides from the stored answer: no request is made and
	// the saved records are forgotten.
	AnalyticsAgent::setSavedResponseURL(path);
	send();
	EXPECT_TRUE(server.requests().empty());
	EXPECT_TRUE(AnalyticsSession::savedSessions().empty());
}

TEST_F(SendTest, AdvertisingBlocksGoToTheParsersAskedFor)
{
	struct Parser : analytics::AnalyticsAdParser
	{
		size_t step;
		int calls = 0;
		explicit Parser(size_t s) : step(s) {}
		// Advances by its fixed step and never past the end; a step of 0 leaves the pointer where
		// it was.
		const uint8_t* parseData(const uint8_t* data, size_t length) override
		{
			++calls;
			return data + std::min(step, length);
		}
	};
	Parser slot(4), promo(4), stuck(0);
	const Bytes body = bytesOf({0x02, 0x01, 0xAA, 0xBB, 0x01, 0x02, 0xCC, 0xDD, 0x02, 0x01, 0xEE, 0xFF, 0x00});
	AnalyticsSession::setAdSlotAdParser(&slot);
	AnalyticsSession::setAppPromoAdParser(&promo);
	// With the first and third flags on, the slot parser runs twice and the promo parser once over
	// this body.
	AnalyticsSession::readAdvertisingBlocks(body, true, false, true, false);
	EXPECT_EQ(2, slot.calls);
	EXPECT_EQ(1, promo.calls);

	// Not asked for: the loop stops at the block.
	AnalyticsSession::readAdvertisingBlocks(body, false, false, true, false);
	EXPECT_EQ(3, slot.calls);
	EXPECT_EQ(1, promo.calls);

	// A parser that does not move on ends the loop.
	AnalyticsSession::setAdSlotAdParser(&stuck);
	AnalyticsSession::readAdvertisingBlocks(bytesOf({0x02, 0x01, 0x02, 0x01}), false, false, true, false);
	EXPECT_EQ(1, stuck.calls);

	// With every flag off the answer is never read.
	AnalyticsSession::setAdSlotAdParser(&slot);
	ScriptedReply answer;
	answer.body = std::string(body.begin(), body.end());
	server.script(answer);
	startCurrent();
	send();
	EXPECT_EQ(3, slot.calls);
}

TEST(TransportTest, UrlsQueriesAndStatus)
{
	// An empty protocol means http; port 80 is left out of an http URL while 8080 is kept, and
	// with port 0 nothing is appended to the host.
	EXPECT_EQ("http://host/a?x=1", AnalyticsHTTPEater::urlWithProtocol("", "host", 80, "a", std::map<std::string, std::string>{{"x", "1"}}));
	EXPECT_EQ("http://host:8080/a", AnalyticsHTTPEater::urlWithProtocol("http", "host", 8080, "a", std::nullopt));
	EXPECT_EQ("https://host:0", AnalyticsHTTPEater::urlWithProtocol("https", "host:0", 0, "", std::nullopt));
	EXPECT_EQ("", AnalyticsHTTPEater::queryDictionaryToString({}));
	// Pairs are joined as key=value with '&' and nothing is escaped, so "b c" and "e&f" pass
	// through as they stand.
	EXPECT_EQ("a=b c&d=e&f", AnalyticsHTTPEater::queryDictionaryToString({{"a", "b c"}, {"d", "e&f"}}));

	const struct
	{
		int status;
		bool success, delivered;
	} table[] = {{0, false, false}, {199, false, false}, {200, true, true}, {204, true, true}, {302, true, false}, {399, true, false}, {400, false, false}};
	for (const auto& t : table)
	{
		const AnalyticsHTTPResponse r(Bytes(), t.status, {}, "", true);
		EXPECT_EQ(t.success, r.isSuccess()) << t.status;
		EXPECT_EQ(!t.success, r.isError()) << t.status;
		EXPECT_EQ(t.delivered, r.isDelivered()) << t.status;
	}
	// A transfer flagged incomplete is not delivered, even with status 200.
	EXPECT_FALSE(AnalyticsHTTPResponse(Bytes(), 200, {}, "Transferred a partial file", false).isDelivered());
}

TEST(TransportTest, ConnectionFailureGivesStatusZeroAndTheError)
{
	const AnalyticsHTTPResponse r = AnalyticsHTTPEater::get("http://127.0.0.1:" + std::to_string(closedPort()) + "/");
	EXPECT_EQ(0, r.statusCode());
	EXPECT_FALSE(r.error().empty());
	EXPECT_FALSE(r.isSuccess());
}

TEST(TransportTest, RedirectsKeepTheBodyAndOnlyTheLastHeaders)
{
	TestHTTPServer server;
	ScriptedReply redirect;
	redirect.status = 302;
	redirect.headers = {{"Location", server.url("/final")}, {"X-First", "1"}};
	server.script(redirect);
	ScriptedReply final;
	final.headers = {{"X-Final", "2"}};
	server.script(final);
	// Above 1 MiB curl would otherwise wait for "100 Continue" first.
	const Bytes body(1536 * 1024, 0x5A);

	// Both requests must carry the whole 1.5 MiB body, so the 302 repeats the POST rather than
	// turning it into a GET.
	const AnalyticsHTTPResponse r = AnalyticsHTTPEater::post(server.url(), body, {{"Content-Type", "application/octet-stream"}});
	EXPECT_TRUE(r.isDelivered());
	// Only the final answer's headers are kept.
	EXPECT_EQ(1u, r.headers().count("X-Final"));
	EXPECT_EQ(0u, r.headers().count("X-First"));
	const std::vector<ReceivedRequest> requests = server.requests();
	ASSERT_EQ(2u, requests.size());
	for (const ReceivedRequest& q : requests)
	{
		EXPECT_EQ("POST", q.method);
		EXPECT_EQ(body, q.body);
		EXPECT_EQ(0u, q.headers.count("expect"));
	}
	EXPECT_EQ("/final", requests[1].path);
}
