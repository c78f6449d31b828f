// The demo played in a window: the pull, the aim's stream and ring, and what the camera keeps in
// view while aiming.
#include "DemoPlay.h"
#include <algorithm>
#include <cmath>
#include <ostream>

// Pulling the shot back and letting go launches it away from the pull; a hit on a
// target scores, and the best score is still there when the engine starts again.
TEST_F(DemoPlay, APullLaunchesAwayFromThePullAndHitsScore)
{
	start();
	const std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at "));
	const float restX = number("objects.world.shot.x");
	// Back and down: the launch goes forward and up, onto the target on the tower.
	pointFrom(shot.first, shot.second, shot.first + TOWER_X, shot.second + TOWER_Y);
	float vx = 0, vy = 0;
	const std::string launch = waitFor("demo: launch ");
	ASSERT_EQ(2, std::sscanf(launch.c_str(), "%f,%f", &vx, &vy)) << launch;
	EXPECT_GT(vx, 0.f);
	EXPECT_LT(vy, 0.f);
	EXPECT_TRUE(stepUntil([&] { return number("objects.world.shot and objects.world.shot.x or 0") > restX + 5; }));
	EXPECT_TRUE(stepUntil([&] { return !m_tap->lines("physics: hit shot target_").empty(); }));
	const std::string score = waitFor("demo: score ");
	EXPECT_GT(std::atoi(score.c_str()), 0);
	// The second shot, a lob over the tower, takes the other target.
	waitFor("demo: shot ready at ", 2);
	lobOverTheTower();
	waitFor("demo: level won");
	int best = 0;
	for (const std::string& s : m_tap->lines("demo: score "))
		best = std::max(best, std::atoi(s.c_str()));
	ASSERT_GT(best, 0);
	stop();
	start();
	EXPECT_EQ(best, static_cast<int>(number("highscores.level1")));
	// Signed in again, the leaderboard gets it.
	const std::string signedIn = waitFor("demo: signed in as ", 2);
	EXPECT_EQ(", posting " + std::to_string(best), signedIn.substr(signedIn.rfind(", posting ")));
}

// A release close to the rest point puts the shot back; a press away from it holds nothing;
// a press on the help button opens the help page.
TEST_F(DemoPlay, ADeadZoneReleaseOrAPressAwayLaunchesNothing)
{
	start();
	const std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at "));
	const float restX = number("objects.world.shot.x");
	const float restY = number("objects.world.shot.y");
	pointFrom(shot.first, shot.second, shot.first - 5, shot.second + 5);
	pointFrom(shot.first + 200, shot.second - 200, shot.first + 100, shot.second - 150);
	// Taps beside the shot, within its reach.
	for (int dx : {12, 20, -20})
		pointFrom(shot.first + dx, shot.second + 4, shot.first + dx, shot.second + 4);
	// Pulled out, then back into the dead zone and let go: the stream goes with the pull.
	pushMouseButton(true, shot.first, shot.second);
	m_host->tick();
	pushMotion(shot.first - 40, shot.second + 10);
	m_host->tick();
	m_host->tick();
	EXPECT_FALSE(gameLua()->aimStream().particles().empty());
	pushMotion(shot.first - 3, shot.second + 2);
	m_host->tick();
	pushMouseButton(false, shot.first - 3, shot.second + 2);
	m_host->tick();
	m_host->tick();
	EXPECT_TRUE(gameLua()->aimStream().particles().empty());
	// The help button opens the help page (a stand-in web view here: no display).
	script("testHelp = {page = \"\", shown = false} _G.WebView = {new = function() return {setOnPageLoadedCallback = function() end,\n"
		"  loadLocalPage = function(self, page) testHelp.page = page end, show = function() testHelp.shown = true end,\n"
		"  allowCallsFromJavaScript = function() end} end}");
	play(0.5);
	EXPECT_EQ("", gameLua()->getTable("testHelp").getString("page"));
	pointFrom(920, 600, 920, 600);
	play(2);
	EXPECT_EQ("data_iphone/web/help.html", gameLua()->getTable("testHelp").getString("page"));
	EXPECT_TRUE(gameLua()->getTable("testHelp").getBoolean("shown"));
	script("_G.WebView = nil");
	EXPECT_TRUE(m_tap->lines("demo: launch ").empty());
	EXPECT_FLOAT_EQ(restX, number("objects.world.shot.x"));
	EXPECT_FLOAT_EQ(restY, number("objects.world.shot.y"));
	EXPECT_EQ(1u, m_tap->lines("demo: shot ready at ").size());
}

// The same drag launches the same shot wherever on the shot the press began.
TEST_F(DemoPlay, ThePullCountsFromWhereThePressBegan)
{
	start();
	const std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at "));
	pointFrom(shot.first, shot.second, shot.first + 40, shot.second);
	const std::string fromTheCentre = waitFor("demo: launch ");
	waitFor("demo: shot ready at ", 2);
	pointFrom(shot.first - 10, shot.second + 5, shot.first + 30, shot.second + 5);
	EXPECT_EQ(fromTheCentre, waitFor("demo: launch ", 2));
}

// While the shot is pulled the stream runs to where it lands; in flight the camera keeps the
// shot in view, and it comes back for the next one.
TEST_F(DemoPlay, TheStreamEndsWhereTheShotLandsAndTheCameraFollowsTheShot)
{
	start();
	const std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at "));
	pushMouseButton(true, shot.first, shot.second);
	m_host->tick();
	pushMotion(shot.first + TOWER_X, shot.second + TOWER_Y);
	m_host->tick();
	m_host->tick();
	ASSERT_TRUE(gameLua()->aimStream().isStreamReady());
	const math::float2 end = gameLua()->aimStream().points().back();
	pushMouseButton(false, shot.first + TOWER_X, shot.second + TOWER_Y);
	m_host->tick();
	ASSERT_TRUE(stepUntil([&] { return !m_tap->lines("physics: hit shot ").empty(); }));
	const float x = number("objects.world.shot.x"), y = number("objects.world.shot.y");
	EXPECT_NEAR(end.x, x, 1.5f) << m_tap->lines("physics: hit shot ")[0];
	EXPECT_NEAR(end.y, y, 1.5f) << m_tap->lines("physics: hit shot ")[0];

	// A long, high shot into the right wall.
	waitFor("demo: shot ready at ", 2);
	pointFrom(shot.first, shot.second, shot.first + LONG_X, shot.second + LONG_Y);
	waitFor("demo: launch ", 2);
	float farthest = 0;
	const bool spent = stepUntil([&] {
		if (number("demo.play.state == 'flying' and 1 or 0") == 0.f)
			return true;
		const std::pair<float, float> at = objectOnScreen("shot_2");
		EXPECT_TRUE(at.first >= 0 && at.first < 960 && at.second >= 0 && at.second < 640) << at.first << "," << at.second;
		farthest = std::max(farthest, number("objects.world.shot_2.x"));
		return false;
	});
	EXPECT_TRUE(spent);
	waitFor("demo: shot ready at ", 3);
	EXPECT_GT(farthest, 40.f);
	EXPECT_EQ(shot, parsePair(m_tap->lines("demo: shot ready at ").back()));
}

// The aim's dotted path stays readable to its last dot in the smallest windows: measured in the
// frame, every dot away from the ring is at least 3 pixels across.
TEST_F(DemoPlay, TheAimsLastDotsStayReadableInSmallWindows)
{
	size_t run = 0;
	for (const std::pair<int, int>& size : {std::make_pair(480, 320), std::make_pair(800, 480)})
	{
		SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
		const int w = size.first, h = size.second;
		setenv("DEMO_TRACE_AIM", "1", 1);
		start(w, h);
		const std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at ", ++run));
		// The tower pull at 960x640, in this window's pixels.
		const float k = gameLua()->worldScale() / 0.576f;
		pushMouseButton(true, shot.first, shot.second);
		m_host->tick();
		pushMotion(shot.first + int(TOWER_X * k), shot.second + int(TOWER_Y * k));
		play(1);
		std::vector<unsigned char> frame(size_t(4 * w * h));
		glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
		const auto dot = [&](int x, int y) {
			if (x < 0 || y < 0 || x >= w || y >= h)
				return false;
			const unsigned char* p = &frame[size_t(4 * ((h - 1 - y) * w + x))];
			return p[2] >= 200 && p[1] >= 180 && p[1] - p[0] >= 70;
		};
		const std::vector<std::string> pulls = m_tap->lines("demo: aim pull ");
		ASSERT_FALSE(pulls.empty());
		const std::pair<int, int> ring = parsePair(pulls.back().substr(pulls.back().find(" lands ") + 7));
		const float simulation = gameLua()->physicsSimulationScale() / 20.f;
		int measured = 0, smallest = 1000;
		std::ostringstream widths;
		for (const AimStream::StreamParticle& s : gameLua()->aimStream().particles())
		{
			const math::float2 p = gameLua()->aimStream().pointAt(s.position);
			const std::pair<float, float> at = onScreen(p.x * simulation, p.y * simulation);
			if (at.first < 8 || at.second < 8 || at.first > w - 8 || at.second > h - 8 ||
				std::hypot(at.first - ring.first, at.second - ring.second) < 24)
				continue;
			// The widest run of the dot's colour through rows near its middle (the frame may be a
			// step behind the dots' places).
			int widest = 0;
			for (int y = int(at.second) - 3; y <= int(at.second) + 3; ++y)
				for (int x = int(at.first) - 3; x <= int(at.first) + 3; ++x)
				{
					int run = 0;
					while (run < 40 && dot(x + run, y))
						++run;
					widest = std::max(widest, run);
				}
			widths << s.position << ":" << widest << " ";
			smallest = std::min(smallest, widest);
			++measured;
		}
		EXPECT_GE(measured, 5) << widths.str();
		EXPECT_GE(smallest, 3) << widths.str();
		pushMouseButton(false, shot.first, shot.second);
		m_host->tick();
		stop();
	}
	unsetenv("DEMO_TRACE_AIM");
}

// Zoomed in, the targets out of view keep their rings at the window's edge, and while aiming the
// camera holds the landing ring in view; the zoom tells the waiting shot's place once.
TEST_F(DemoPlay, ZoomedInTheTargetsAndTheRingStayInView)
{
	setenv("DEMO_TRACE_AIM", "1", 1);
	start();
	waitFor("demo: shot ready at ");
	SDL_Event wheel = {};
	wheel.type = SDL_MOUSEWHEEL;
	wheel.wheel.y = 5;
	SDL_PushEvent(&wheel);
	play(3);
	unsetenv("DEMO_TRACE_AIM");
	ASSERT_EQ(2u, m_tap->lines("demo: shot ready at ").size());
	// The far target is right of the window; its ring's yellow edge is at the window's right edge.
	const std::pair<float, float> target = onScreen(25, 28.5f);
	ASSERT_GT(target.first, 960.f);
	const int y = std::max(0, std::min(639, int(target.second)));
	bool yellow = false;
	for (int dy = -30; dy <= 30 && !yellow; ++dy)
		for (int x = 940; x < 960 && !yellow; ++x)
		{
			const std::array<int, 3> p = pixelAt(x, std::max(0, std::min(639, y + dy)));
			yellow = p[0] > 200 && p[1] > 170 && p[2] < 120;
		}
	EXPECT_TRUE(yellow) << "no target ring at the right edge";

	const std::pair<int, int> shot = parsePair(m_tap->lines("demo: shot ready at ").back());
	pushMouseButton(true, shot.first, shot.second);
	m_host->tick();
	pushMotion(shot.first + LOB_X, shot.second + LOB_Y);
	play(2);
	const std::vector<std::pair<int, int>> rings = [this] {
		std::vector<std::pair<int, int>> found;
		for (const std::string& line : m_tap->lines("demo: aim pull "))
			found.push_back(parsePair(line.substr(line.find(" lands ") + 7)));
		return found;
	}();
	ASSERT_FALSE(rings.empty());
	EXPECT_GE(rings.back().first, 0);
	EXPECT_LT(rings.back().first, 960);
	EXPECT_GE(rings.back().second, 0);
	EXPECT_LT(rings.back().second, 640);
	pushMouseButton(false, shot.first + 2, shot.second + 2);
	m_host->tick();
}

namespace
{
/** The ring a held pull shows: what it stops on and where, as the unzoomed window has it. */
struct HeldRing
{
	std::string meets;
	std::string at;
	bool operator==(const HeldRing& o) const { return meets == o.meets && at == o.at; }
};

std::ostream& operator<<(std::ostream& out, const HeldRing& ring)
{
	return out << ring.meets << " at " << ring.at;
}
}

// What the aim keeps of moving bodies belongs to the level: level 1, played again after levels 2,
// 3 and 4 (and level 3's hanging target shot down), shows every ring as on a fresh start, and a
// destroyed target stops no ring.
TEST_F(DemoPlay, TheRingIsTrueOnEveryLevelInAnyOrder)
{
	setenv("DEMO_TRACE_AIM", "1", 1);
	start();
	script("settings.levelPack = true");
	// Held a while (the blade and the spring move meanwhile), then let go in the dead zone.
	const auto hold = [this](int dx, int dy) {
		const std::pair<int, int> shot = parsePair(m_tap->lines("demo: shot ready at ").back());
		const size_t meets = m_tap->lines("demo: aim meets ").size();
		const size_t pulls = m_tap->lines("demo: aim pull ").size();
		pushMouseButton(true, shot.first, shot.second);
		m_host->tick();
		pushMotion(shot.first + dx / 2, shot.second + dy / 2);
		m_host->tick();
		pushMotion(shot.first + dx, shot.second + dy);
		play(1);
		pushMotion(shot.first, shot.second);
		m_host->tick();
		pushMouseButton(false, shot.first, shot.second);
		m_host->tick();
		const std::vector<std::string> met = m_tap->lines("demo: aim meets ");
		const std::vector<std::string> traced = m_tap->lines("demo: aim pull ");
		HeldRing ring;
		if (met.size() > meets && traced.size() > pulls)
		{
			ring.meets = met.back();
			// The ring for the whole pull: the last line before the pull was brought back.
			for (size_t i = traced.size(); i-- > pulls; )
				if (traced[i].compare(0, 1 + std::to_string(dx).size(), std::to_string(dx) + ",") == 0)
				{
					ring.at = traced[i].substr(traced[i].find(" unzoomed ") + 10);
					break;
				}
		}
		return ring;
	};
	const std::vector<std::pair<int, int>> pulls = {{TOWER_X, TOWER_Y}, {LOB_X, LOB_Y}, {-120, 60}, {-100, 95}};
	waitFor("demo: level level1 started");
	waitFor("demo: shot ready at ");
	std::vector<HeldRing> fresh;
	for (const std::pair<int, int>& p : pulls)
		fresh.push_back(hold(p.first, p.second));
	for (const HeldRing& ring : fresh)
		ASSERT_FALSE(ring.at.empty()) << ring;

	for (const char* level : {"level2", "level3", "level4"})
	{
		SCOPED_TRACE(level);
		const std::string begun = "demo: level " + std::string(level) + " started";
		const size_t ready = m_tap->lines("demo: shot ready at ").size();
		script(std::string("demo.play.restart('") + level + "')");
		waitFor(begun);
		waitFor("demo: shot ready at ", ready + 1);
		for (const std::pair<int, int>& p : pulls)
			hold(p.first, p.second);
		if (std::string(level) == "level3")
		{
			// The hanging target shot down, a pull through where it hung meets something else.
			const size_t launches = m_tap->lines("demo: launch ").size();
			const std::pair<int, int> shot = parsePair(m_tap->lines("demo: shot ready at ").back());
			pointFrom(shot.first, shot.second, shot.first - 100, shot.second + 95);
			waitFor("demo: launch ", launches + 1);
			waitFor("physics: destroyed target_1");
			waitFor("demo: shot ready at ", ready + 2);
			EXPECT_NE("target_1", hold(-100, 95).meets);
		}
	}
	const size_t ready = m_tap->lines("demo: shot ready at ").size();
	script("demo.play.restart('level1')");
	waitFor("demo: level level1 started", 2);
	waitFor("demo: shot ready at ", ready + 1);
	for (size_t i = 0; i < pulls.size(); ++i)
		EXPECT_EQ(fresh[i], hold(pulls[i].first, pulls[i].second)) << "pull " << pulls[i].first << "," << pulls[i].second;
	unsetenv("DEMO_TRACE_AIM");
}
