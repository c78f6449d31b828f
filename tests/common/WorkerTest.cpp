/*
 * Exercises the game's background workers (URL checks started from Lua, the main-menu ad fetch and
 * the installed-apps list) against a scripted local HTTP server. Each test registers handlers on
 * m_server by path, starts the game and installs CALLBACKS, which appends each delivered reply to
 * the Lua string replies. Workers start inside script calls, but their results reach Lua only when
 * a frame runs, so finishWorkers joins them and then runs one frame. Tests that change the
 * transfer time-outs through HttpRequest::setTimeoutsForTests set them back to 0, 0 once the game
 * has stopped.
 */
#include <support/ProcessStatus.h>
#include <support/ScriptedHttpServer.h>
#include "GameFixture.h"
#include <img/ImageWriter.h>
#include <io/ByteArrayOutputStream.h>
#include <net/HttpRequest.h>
#include <curl/curl.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <EGL/egl.h>
#include <sys/stat.h>

using net_test::ScriptedHttpServer;

namespace
{
// Each reply is appended as [url=reply], so order and content are checked in one string; if the
// global again is set, the callback starts one check of that URL and clears it, which lets a reply
// start another check.
const char* const CALLBACKS = R"(
replies = ""
function nativecallback_urlResponse(url, reply)
  replies = replies .. "[" .. url .. "=" .. reply .. "]"
  if again then native_startURLThread(again) again = nil end
end
)";

// Builds a w by h PNG in memory whose every pixel comes from abgr, for the server to hand out as
// an image body.
std::string png(int w, int h, uint32_t abgr = 0x80808080u)
{
	std::vector<uint8_t> pixels(size_t(w * h * 4));
	for (size_t i = 0; i < pixels.size(); ++i)
		pixels[i] = static_cast<uint8_t>(abgr >> (8 * (i % 4)));
	io::ByteArrayOutputStream out;
	img::ImageWriter::writePNG(out, pixels.data(), w, h, gr::SurfaceFormat(gr::SurfaceFormat::SURFACE_A8B8G8R8));
	return std::string(out.data().begin(), out.data().end());
}
}

class WorkerTest : public GameTest
{
protected:
	// Answers requests by path; path() turns a path into the full URL the scripts pass on.
	ScriptedHttpServer m_server;

	void startWithCallbacks()
	{
		// The callbacks are defined right after start, before any test starts a check, so every
		// delivered reply finds them.
		start();
		run(CALLBACKS);
	}
	/** Waits for the workers, then hands their results over as a frame does. */
	void finishWorkers()
	{
		lua()->joinWorkers();
		// The join alone delivers nothing to Lua (replies is still empty right after a starting
		// call); the frame hands over what the workers finished.
		frame();
	}
	std::string path(const std::string& p) const { return m_server.url(p); }
	/** Runs frames until done() holds or the time is up; says whether it held. */
	bool frameUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5))
	{
		const auto deadline = std::chrono::steady_clock::now() + limit;
		while (!done())
		{
			// done is checked before each frame, so a condition already true runs no frame; false
			// comes back only once the limit has passed.
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			frame();
			// The short sleep keeps the loop from spinning while workers wait on the network.
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return true;
	}
	// Announces a 100000-byte body and leaves the rest of the transfer to the given kind.
	static ScriptedHttpServer::Script stalled(ScriptedHttpServer::Kind kind)
	{
		return [kind](const net_test::Request&) {
			return ScriptedHttpServer::Reply{kind, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"};
		};
	}
};

TEST_F(WorkerTest, UrlRepliesArriveInUrlOrderWithTheLatestReplyPerUrl)
{
	// The first check of /a is answered only once the second one has reached the server, so
	// its stale reply lands last; the later check's reply must still be the one kept.
	std::atomic<int> count{0};
	m_server.on("/b", ScriptedHttpServer::answer("200 OK", "B"));
	// Counts requests to /a; the first one holds its answer for up to 10 s, until a second request
	// has reached the server.
	m_server.on("/a", [&count](const net_test::Request&) {
		const int n = ++count;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (n == 1 && count.load() < 2 && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		// The body carries the request's number: A1 for the first, A2 for the second.
		return ScriptedHttpServer::Reply{ScriptedHttpServer::RAW, ScriptedHttpServer::answer("200 OK", "A" + std::to_string(n))};
	});
	m_server.on("/missing", ScriptedHttpServer::answer("404 Not Found", "gone"));
	startWithCallbacks();
	// A port with nothing listening, so that check fails to connect.
	const std::string closed = "http://127.0.0.1:" + std::to_string(ScriptedHttpServer::closedPort()) + "/";
	run("native_startURLThread('" + path("/b") + "') native_startURLThread('" + path("/a") + "')");
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// Waits until the first /a request has reached the server, so the second /a check is known to
	// start after it.
	while (count.load() < 1 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ASSERT_EQ(1, count.load());
	run("native_startURLThread('" + path("/a") + "') native_startURLThread('" + closed + "')"
		" native_startURLThread('" + path("/missing") + "')");
	EXPECT_EQ("", eval("replies")); // nothing reaches the scripts inside the call
	// The expected string puts /a before /b though /b was answered first, and keeps A2, the later
	// check's answer, for /a.
	finishWorkers();
	// Neither the error page nor the refused connection is a reply.
	EXPECT_EQ("[" + path("/a") + "=A2][" + path("/b") + "=B]", eval("replies"));
}

TEST_F(WorkerTest, CallbackMayStartAnotherCheck)
{
	m_server.on("/one", ScriptedHttpServer::answer("200 OK", "1"));
	m_server.on("/two", ScriptedHttpServer::answer("200 OK", "2"));
	startWithCallbacks();
	run("again = '" + path("/two") + "' native_startURLThread('" + path("/one") + "')");
	finishWorkers();
	// The first call delivers /one, whose callback starts /two; the second call joins that worker
	// and delivers its reply.
	finishWorkers();
	EXPECT_EQ("[" + path("/one") + "=1][" + path("/two") + "=2]", eval("replies"));
}

TEST_F(WorkerTest, StalledServerDoesNotHoldTheGameForEver)
{
	m_server.on("/stall", [](const net_test::Request&) { return ScriptedHttpServer::Reply{ScriptedHttpServer::STALL, ""}; });
	// Short time-outs in milliseconds, so a server that never answers ends the transfer well
	// within the bound checked below.
	net::HttpRequest::setTimeoutsForTests(200, 300);
	startWithCallbacks();
	run("native_startURLThread('" + path("/stall") + "')");
	const auto begin = std::chrono::steady_clock::now();
	// stop waits for the worker, so its duration bounds how long a silent server can hold up
	// shutdown.
	stop(); // joins the worker
	net::HttpRequest::setTimeoutsForTests(0, 0);
	EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

TEST_F(WorkerTest, MainMenuAdBecomesASprite)
{
	m_server.on("/ad.png", ScriptedHttpServer::answer("200 OK", png(6, 4)));
	// One item whose image points at the PNG served above; the worker must fetch the JSON and then
	// the image before the frame.
	m_server.on("/ad.json", ScriptedHttpServer::answer("200 OK",
		R"({"timestamp": "t1", "media": {"itemCount": 1, "item0": {"image": ")" + path("/ad.png") +
		R"(", "link": "http://example.invalid/game", "type": "image/png"}}})"));
	startWithCallbacks();
	run("checkMainMenuAd('" + path("/ad.json") + "')");
	finishWorkers();
	EXPECT_EQ("true", eval("mainMenuAdReadyToBeShown"));
	EXPECT_EQ("http://example.invalid/game", eval("mainMenuAdUrl"));
	EXPECT_EQ("t1", eval("mainMenuAdTimeStamp"));
	ASSERT_NE(nullptr, lua()->mainMenuAdSheet());
	game::Sprite* sprite = lua()->mainMenuAdSheet()->getSprite("MAIN_MENU_AD_IMAGE");
	ASSERT_NE(nullptr, sprite);
	// The sprite's size comes from the served 6 by 4 image.
	EXPECT_EQ(6, sprite->getWidth());
	EXPECT_EQ(4, sprite->getHeight());
}

TEST_F(WorkerTest, MainMenuAdThatCannotBeShown)
{
	m_server.on("/ad.png", ScriptedHttpServer::answer("200 OK", png(2, 2)));
	struct Case
	{
		const char* name;
		std::string json;
	};
	// Link and image shared by the cases that need a valid item.
	const std::string item = R"("link": "l", "image": ")" + path("/ad.png") + "\"";
	const std::vector<Case> cases = {
		{"no items", R"({"timestamp": "t", "media": {"itemCount": 0}})"},
		{"type without a slash", R"({"timestamp": "t", "media": {"itemCount": 1, "item0": {"type": "png", )" + item + "}}}"},
		{"no time stamp", R"({"media": {"itemCount": 1, "item0": {"type": "image/png", )" + item + "}}}"},
		{"no link", R"({"timestamp": "t", "media": {"itemCount": 1, "item0": {"type": "image/png", "image": "x"}}})"},
		{"not a web image address", R"({"timestamp": "t", "media": {"itemCount": 1, "item0": {"type": "image/png", "link": "l", "image": "file:///etc/passwd"}}})"},
		{"not JSON", "<html>"},
	};
	startWithCallbacks();
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Registering /ad.json again gives it this case's body.
		m_server.on("/ad.json", ScriptedHttpServer::answer("200 OK", c.json));
		run("checkMainMenuAd('" + path("/ad.json") + "')");
		finishWorkers();
		// The Lua flag stays unset and the C++ side reports no ad ready.
		EXPECT_EQ("nil", eval("mainMenuAdReadyToBeShown"));
		EXPECT_FALSE(lua()->mainMenuAdReady());
	}
}

TEST_F(WorkerTest, InstalledAppsAreTheOpenableCandidates)
{
	// Programs for two schemes, registered in the scratch folder's desktop settings only.
	const std::string config = userFile("config");
	// Scratch desktop settings register handlers for alpha and beta only, and the system folders
	// point at scratch paths the test never creates, so nothing from the machine is found.
	mkdir(config.c_str(), 0700);
	std::ofstream(config + "/mimeapps.list") << "[Default Applications]\nx-scheme-handler/alpha=a.desktop\nx-scheme-handler/beta=b.desktop\n";
	setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	setenv("XDG_CONFIG_DIRS", userFile("etc").c_str(), 1);
	setenv("XDG_DATA_DIRS", userFile("share").c_str(), 1);
	struct Case
	{
		const char* name;
		const char* json;
		const char* names;
	};
	// names is the expected comma list of openable games: 'none' has no handler and is dropped,
	// one entry without a scheme empties the whole list, and an array gives nothing.
	const Case cases[] = {
		{"two openable", R"({"ttl": 60, "gameCount": 3, "game_0": {"name": "A", "scheme": "alpha"},
			"game_1": {"name": "N", "scheme": "none"}, "game_2": {"name": "B", "scheme": "beta"}})", "A,B"},
		{"none openable", R"({"gameCount": 1, "game_0": {"name": "N", "scheme": "none"}})", ""},
		{"an entry without a scheme", R"({"gameCount": 3, "game_0": {"name": "A", "scheme": "alpha"},
			"game_1": {"name": "N"}, "game_2": {"name": "B", "scheme": "beta"}})", ""},
		{"an array", "[1, 2]", ""},
	};
	startWithCallbacks();
	// Each callback stores its result: the offline one the names, the online one names, a slash
	// and the ttl.
	run("function setInstalledAppsOffline(names) offline = names end"
		" function setInstalledApps(names, ttl, reply) online = names .. '/' .. ttl end");
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		m_server.on("/apps.json", ScriptedHttpServer::answer("200 OK", c.json));
		// The JSON goes in a long bracket string, so its quotes and newlines reach the offline
		// check unchanged.
		run(std::string("offline = nil checkInstalledAppsOffline([==[") + c.json + "]==])");
		EXPECT_EQ(c.names, eval("offline"));
		run("online = nil checkInstalledAppsOnline('" + path("/apps.json") + "')");
		finishWorkers();
		// For the array setInstalledApps is never called; otherwise a missing ttl is reported as
		// 0, so the first case gives "A,B/60" and the two empty ones "/0".
		EXPECT_EQ(std::string(c.name) == "an array" ? "nil" : std::string(c.names) + "/" + (c.names[0] ? "60" : "0"), eval("online"));
	}
	// Unset so later tests see the system folders again.
	unsetenv("XDG_CONFIG_DIRS");
	unsetenv("XDG_DATA_DIRS");
}

TEST_F(WorkerTest, AChecksStartDoesNotWaitForASilentServer)
{
	// Long time-outs: only cancelling can end these transfers quickly.
	net::HttpRequest::setTimeoutsForTests(10000, 10000);
	m_server.on("/stall", stalled(ScriptedHttpServer::STALL));
	m_server.on("/trickle", stalled(ScriptedHttpServer::TRICKLE));
	// /ok is the only path that answers; /stall and /trickle never complete within the 10 s
	// time-outs.
	m_server.on("/ok", ScriptedHttpServer::answer("200 OK", "ok"));
	startWithCallbacks();
	run("function setInstalledApps() end");
	const auto begin = std::chrono::steady_clock::now();
	// Seven checks, six of them to servers that never finish, all started in one call that must
	// return quickly.
	run("native_startURLThread('" + path("/stall") + "') native_startURLThread('" + path("/trickle") + "')"
		" checkMainMenuAd('" + path("/stall") + "') checkInstalledAppsOnline('" + path("/trickle") + "')"
		" checkMainMenuAd('" + path("/stall") + "') checkInstalledAppsOnline('" + path("/stall") + "')"
		" native_startURLThread('" + path("/ok") + "')");
	frame();
	// Bounds far from the transfers' 10 s time-outs, whatever the machine's load.
	EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
	// The answer that came is delivered while the others still wait.
	EXPECT_TRUE(frameUntil([this] { return eval("replies") != ""; }));
	// Only /ok's reply arrived; the six others are still waiting.
	EXPECT_EQ("[" + path("/ok") + "=ok]", eval("replies"));
	const auto exitBegin = std::chrono::steady_clock::now();
	// stop must end the six waiting transfers long before their 10 s time-outs.
	stop();
	const auto exitTook = std::chrono::steady_clock::now() - exitBegin;
	net::HttpRequest::setTimeoutsForTests(0, 0);
	EXPECT_LT(exitTook, std::chrono::seconds(5));
}

TEST_F(WorkerTest, OnlyASuccessfulAnswerIsAReply)
{
	m_server.on("/oops", ScriptedHttpServer::answer("500 Internal Server Error", "oops!"));
	m_server.on("/ad.png", ScriptedHttpServer::answer("200 OK", png(2, 2)));
	m_server.on("/ad-bad-image.json", ScriptedHttpServer::answer("200 OK",
		R"({"timestamp": "t", "media": {"itemCount": 1, "item0": {"image": ")" + path("/oops") + R"(", "link": "l", "type": "image/png"}}})"));
	m_server.on("/fine", ScriptedHttpServer::answer("200 OK", "fine"));
	// A 201 answer counts as success, while the 500 must not.
	m_server.on("/created", ScriptedHttpServer::answer("201 Created", "made"));
	const std::string refused = "http://127.0.0.1:" + std::to_string(ScriptedHttpServer::closedPort()) + "/";
	startWithCallbacks();
	// Counts calls to setInstalledApps, which must stay at 0 when every list check fails.
	run("apps = 0 function setInstalledApps() apps = apps + 1 end");
	testing::internal::CaptureStdout();
	for (const std::string& url : {path("/oops"), refused, path("/fine"), path("/created")})
		run("native_startURLThread('" + url + "')");
	for (const std::string& url : {path("/oops"), refused, path("/ad-bad-image.json")})
		run("checkMainMenuAd('" + url + "')");
	for (const std::string& url : {path("/oops"), refused})
		run("checkInstalledAppsOnline('" + url + "')");
	finishWorkers();
	const std::string log = testing::internal::GetCapturedStdout();
	// Only the two 2xx answers are delivered, /created before /fine as sorted by URL.
	EXPECT_EQ("[" + path("/created") + "=made][" + path("/fine") + "=fine]", eval("replies"));
	EXPECT_EQ("nil", eval("mainMenuAdReadyToBeShown"));
	EXPECT_EQ("0", eval("apps"));
	// Failures are logged with the HTTP status or the transfer's error text, but never with the
	// error page's body.
	EXPECT_NE(std::string::npos, log.find("for url [" + path("/oops") + "] no reply: HTTP status 500")) << log;
	EXPECT_NE(std::string::npos, log.find("for url [" + refused + "] no reply: Couldn't connect to server")) << log;
	EXPECT_EQ(std::string::npos, log.find("oops!")) << log;
	EXPECT_NE(std::string::npos, log.find("Failed to load main menu ad image")) << log;
}

TEST_F(WorkerTest, LargeAnswersAreRefusedAndLoggedShort)
{
	// 60 MiB announced, and a body without a length that goes on until the client gives up.
	m_server.on("/announced", [](const net_test::Request&) {
		// Announces 62914560 bytes (60 MiB) and then sends without end.
		return ScriptedHttpServer::Reply{ScriptedHttpServer::ENDLESS, "HTTP/1.1 200 OK\r\nContent-Length: 62914560\r\n\r\n"};
	});
	m_server.on("/unannounced", [](const net_test::Request&) {
		// No length and a connection that closes, so the body ends only when the client stops
		// reading.
		return ScriptedHttpServer::Reply{ScriptedHttpServer::ENDLESS, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"};
	});
	// 60000 bytes, under the reply cap, used to check that a delivered reply is logged cut short.
	m_server.on("/long", ScriptedHttpServer::answer("200 OK", std::string(60000, 'y')));
	startWithCallbacks();
	run("function setInstalledApps() apps = true end");
	// libcurl is loaded with the first request: not one of the transfers measured.
	curl_global_init(CURL_GLOBAL_DEFAULT);
	// Must succeed before the resident size is read, or the measurement below means nothing.
	ASSERT_TRUE(support::restartPeakMemory());
	const long before = support::residentKiB();
	testing::internal::CaptureStdout();
	for (const char* p : {"/announced", "/unannounced"})
		run(std::string("native_startURLThread('") + path(p) + "') checkMainMenuAd('" + path(p) + "') checkInstalledAppsOnline('" + path(p) + "')");
	finishWorkers();
	// Measured after the join, while nothing of the refused transfers should remain held.
	const long grown = support::residentKiB() - before;
	run("native_startURLThread('" + path("/long") + "')");
	finishWorkers();
	const std::string log = testing::internal::GetCapturedStdout();
	// Six transfers, each refused past its cap; the slack covers the threads and libcurl.
	EXPECT_LT(grown, 6 * GameLua::MAX_WORKER_REPLY_BYTES / 1024 + 16 * 1024) << "KiB";
	// Compared with == inside EXPECT_TRUE so a failure prints only the length of replies, not
	// 60000 characters.
	EXPECT_TRUE(eval("replies") == "[" + path("/long") + "=" + std::string(60000, 'y') + "]") << eval("#replies");
	EXPECT_EQ("nil", eval("apps"));
	// A log this short shows no large body was written out; ASSERT stops before the finds print it
	// whole.
	ASSERT_LT(log.size(), 4000u) << log.substr(0, 4000);
	EXPECT_NE(std::string::npos, log.find("for url [" + path("/announced") + "] no reply: Response too large")) << log;
	EXPECT_NE(std::string::npos, log.find("for url [" + path("/unannounced") + "] no reply: Response too large")) << log;
	// The logged reply is cut to MAX_LOGGED_REPLY_BYTES characters followed by "...".
	const std::string shown = "for url [" + path("/long") + "] server responsed [" + std::string(GameLua::MAX_LOGGED_REPLY_BYTES, 'y') + "...]";
	EXPECT_NE(std::string::npos, log.find(shown)) << log;
}

TEST_F(WorkerTest, MainMenuAdIsDrawnThroughTheResources)
{
	// A 16 by 8 image whose pixels read back as red 200, green 120, blue 40.
	m_server.on("/ad.png", ScriptedHttpServer::answer("200 OK", png(16, 8, 0xFF2878C8u)));
	m_server.on("/ad.json", ScriptedHttpServer::answer("200 OK",
		R"({"timestamp": "t1", "media": {"itemCount": 1, "item0": {"image": ")" + path("/ad.png") + R"(", "link": "l", "type": "image/png"}}})"));
	start(64, 32);
	run("setBGColor(0, 0, 0)"
		" function draw() if mainMenuAdReadyToBeShown then _G.res.drawSprite('MAIN_MENU_AD_IMAGE', 32, 16) end end");
	run("checkMainMenuAd('" + path("/ad.json") + "')");
	finishWorkers();
	EXPECT_EQ("true", eval("mainMenuAdReadyToBeShown"));
	run("w, h = _G.res.getSpriteBounds('MAIN_MENU_AD_IMAGE')");
	EXPECT_EQ("16 8", eval("w .. ' ' .. h"));
	frame();
	typedef void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void*);
	// glReadPixels is looked up through EGL at run time rather than linked.
	const ReadPixels readPixels = reinterpret_cast<ReadPixels>(eglGetProcAddress("glReadPixels"));
	ASSERT_NE(nullptr, readPixels);
	unsigned char inside[4] = {}, outside[4] = {};
	// Reads one pixel at (32, 16), where the sprite was drawn, and one at (4, 4), beyond any 16 by
	// 8 sprite placed at (32, 16).
	readPixels(32, 16, 1, 1, 0x1908 /* RGBA */, 0x1401 /* UNSIGNED_BYTE */, inside);
	readPixels(4, 4, 1, 1, 0x1908, 0x1401, outside);
	EXPECT_EQ("200 120 40", std::to_string(inside[0]) + " " + std::to_string(inside[1]) + " " + std::to_string(inside[2]));
	EXPECT_EQ("0 0 0", std::to_string(outside[0]) + " " + std::to_string(outside[1]) + " " + std::to_string(outside[2]));
}

TEST_F(WorkerTest, AFailingSetInstalledAppsIsLoggedAndTheGameGoesOn)
{
	m_server.on("/apps.json", ScriptedHttpServer::answer("200 OK", R"({"ttl": 5, "gameCount": 0})"));
	startWithCallbacks();
	// setInstalledApps raises a Lua error, and update counts frames to show the game keeps
	// running.
	run("calls = 0 updates = 0 function setInstalledApps() calls = calls + 1 _G.error('no list wanted') end"
		" function update() updates = updates + 1 end");
	run("checkInstalledAppsOnline('" + path("/apps.json") + "')");
	// Joined without a frame, so the capture below starts before the result is handed to Lua.
	lua()->joinWorkers();
	testing::internal::CaptureStdout();
	frame();
	// Two frames: the failing callback must run once and not again, while update runs in both.
	frame();
	const std::string log = testing::internal::GetCapturedStdout();
	EXPECT_EQ("1", eval("calls"));
	EXPECT_EQ("2", eval("updates"));
	EXPECT_NE(std::string::npos, log.find("Received an invalid game list JSON from the server\n")) << log;
	EXPECT_NE(std::string::npos, log.find("no list wanted")) << log;
}
