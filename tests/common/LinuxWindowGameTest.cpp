#include "GameFixture.h"
#include "HostServices.h"
#include <framework/linux/LinuxHost.h>
#include <io/ByteArrayInputStream.h>
#include <pf/WebView.h>
#include <SDL.h>
#include <GLES2/gl2.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

namespace
{
GameLua* gameLua()
{
	return static_cast<GameApp*>(framework::App::get())->gameLua();
}

void pushKey(SDL_Keycode key, bool down)
{
	SDL_Event e = {};
	e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
	e.key.keysym.sym = key;
	SDL_PushEvent(&e);
}
}

namespace
{
/** The test bundle's game in a window, with the platform's services, saving in dir; the
 * services' files go under dir too. */
framework::LinuxHost::Options windowOptions(const ScratchDir& dir)
{
	useScratchUserFolders(dir.path());
	framework::LinuxHost::Options o;
	o.dataRoot = TEST_BUNDLE;
	o.userRoot = dir.path();
	o.window = true;
	addPlatformServices(o);
	return o;
}
}

// The game in a window (SDL's offscreen driver): the back key reaches the
// scripts, which ask to quit; the host ends the run and the game saves.
TEST(LinuxWindowGame, TheBackKeyQuitsThroughTheScriptsAndTheGameSaves)
{
	ScratchDir dir;
	framework::LinuxHost host(windowOptions(dir));
	EXPECT_TRUE(gameLua()->getBoolean("g_mouseAvailable"));
	const std::string code = "update = function() if keyPressed.KEY_BACK then requestExit() end end";
	io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
	gameLua()->getState()->compile(in, "back", gameLua());
	host.tick();
	EXPECT_FALSE(host.stopping());
	pushKey(SDLK_ESCAPE, true);
	EXPECT_EQ(0, host.run(0));
	EXPECT_FALSE(framework::App::initialized());
	EXPECT_TRUE(GameTest::exists(dir.path() + "/settings.lua"));
	EXPECT_TRUE(GameTest::exists(dir.path() + "/highscores.lua"));
}

// Web pages lie over the game's surface: in a window letterboxed to keep the game's shape they
// are placed from the surface's corner, below the bar, not from the window's.
TEST(LinuxWindowGame, WebPagesArePlacedOverTheGamesSurfaceInALetterbox)
{
	ScratchDir dir;
	framework::LinuxHost host(windowOptions(dir));
	SDL_Window* window = host.view()->window();
	SDL_SetWindowSize(window, 480, 720);
	SDL_Event e = {};
	e.type = SDL_WINDOWEVENT;
	e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
	e.window.windowID = host.view()->windowID();
	SDL_PushEvent(&e);
	host.tick();
	host.tick();
	ASSERT_EQ(200, host.view()->surfaceTop());
	int wx = 0, wy = 0, x = -1, y = -1;
	SDL_GetWindowPosition(window, &wx, &wy);
	ASSERT_TRUE(pf::WebView::locateWindow(x, y));
	EXPECT_EQ(wx, x);
	EXPECT_EQ(wy + 200, y);
}

namespace
{
void pushMouseButton(bool down, int x, int y)
{
	SDL_Event e = {};
	e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
	e.button.button = SDL_BUTTON_LEFT;
	e.button.x = x;
	e.button.y = y;
	SDL_PushEvent(&e);
}

void pushMotion(int x, int y)
{
	SDL_Event e = {};
	e.type = SDL_MOUSEMOTION;
	e.motion.x = x;
	e.motion.y = y;
	e.motion.state = SDL_BUTTON_LMASK;
	SDL_PushEvent(&e);
}

unsigned bgColor()
{
	return gameLua()->getBGColor();
}
}

// While the game's own stop rests the loop (a full-screen video plays), a tap and a key are not
// lost: the first frame after the video reads them as pressed.
TEST(LinuxWindowGame, ATapAndAKeyDuringTheGamesOwnStopReachTheFirstFrameAfterIt)
{
	ScratchDir dir;
	framework::LinuxHost host(windowOptions(dir));
	const std::string code = "update = function() if keyPressed.LBUTTON then tapped = true end\n"
		"if keyPressed.KEY_MENU then menu = true end end";
	io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
	gameLua()->getState()->compile(in, "keys", gameLua());
	host.tick();
	host.os()->stopUpdate();
	pushMouseButton(true, 100, 100);
	pushMouseButton(false, 100, 100);
	pushKey(SDLK_MENU, true);
	pushKey(SDLK_MENU, false);
	for (int turn = 0; turn < 8; ++turn)
		host.tick();
	EXPECT_FALSE(host.isUpdating());
	EXPECT_EQ(lua::LuaState::TYPE_NIL, gameLua()->typeOf("tapped"));
	host.os()->startUpdate();
	host.tick();
	EXPECT_TRUE(gameLua()->getBoolean("tapped"));
	EXPECT_TRUE(gameLua()->getBoolean("menu"));
}

// The demo bundle: a held button leaves the sky alone; the back key leaves.
TEST(LinuxWindowGame, TheDemoSkyStaysWhileTheButtonIsHeldAndTheBackKeyLeaves)
{
	ScratchDir dir;
	framework::LinuxHost::Options o;
	o.dataRoot = ENGINE_BINARY_DIR "/demo";
	o.userRoot = dir.path();
	// The store and notification state of the run stays in the scratch folder.
	useScratchUserFolders(dir.path());
	o.window = true;
	addPlatformServices(o);
	framework::LinuxHost host(o);
	host.tick();
	// The demo's intro video stops the loop until it has ended; the title is up for 60 frames.
	for (int i = 0; i < 100 && !host.isUpdating(); ++i)
		host.tick();
	ASSERT_TRUE(host.isUpdating());
	for (int i = 0; i < 70; ++i)
		host.tick();
	const unsigned sky = bgColor();
	pushMouseButton(true, 480, 160);
	host.tick();
	pushMotion(200, 400);
	host.tick();
	EXPECT_EQ(sky, bgColor());
	pushMouseButton(false, 200, 400);
	host.tick();
	EXPECT_EQ(sky, bgColor());
	// The first back key asks whether to quit; the second leaves. Presses and releases end a
	// frame's input: a key may come a frame or two later.
	pushKey(SDLK_AC_BACK, true);
	for (int i = 0; i < 10; ++i)
		host.tick();
	EXPECT_FALSE(host.stopping());
	pushKey(SDLK_AC_BACK, false);
	host.tick();
	pushKey(SDLK_AC_BACK, true);
	for (int i = 0; i < 10 && !host.stopping(); ++i)
		host.tick();
	EXPECT_EQ(sky, bgColor());
	ASSERT_TRUE(host.stopping());
	EXPECT_EQ(0, host.run(0));
}

namespace
{
// Everything written to stdout (the scripts' print) while it lives, read through a pipe.
class StdoutTap
{
public:
	StdoutTap()
	{
		std::fflush(stdout);
		if (pipe(m_fds) != 0)
			throw std::runtime_error("no pipe");
		// Room for a whole frame's lines: the pipe is read between frames.
		fcntl(m_fds[1], F_SETPIPE_SZ, 1 << 20);
		fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
		m_saved = dup(1);
		dup2(m_fds[1], 1);
	}
	~StdoutTap()
	{
		drain();
		dup2(m_saved, 1);
		close(m_saved);
		close(m_fds[0]);
		close(m_fds[1]);
	}
	void drain()
	{
		std::fflush(stdout);
		char buf[4096];
		for (ssize_t n; (n = read(m_fds[0], buf, sizeof(buf))) > 0; )
			m_text.append(buf, static_cast<size_t>(n));
	}
	const std::string& text()
	{
		drain();
		return m_text;
	}
	/** The lines starting with prefix, in order, without the prefix. */
	std::vector<std::string> lines(const std::string& prefix)
	{
		std::vector<std::string> found;
		std::istringstream in(text());
		for (std::string line; std::getline(in, line); )
			if (line.compare(0, prefix.size(), prefix) == 0)
				found.push_back(line.substr(prefix.size()));
		return found;
	}

private:
	int m_fds[2];
	int m_saved;
	std::string m_text;
};

/** Runs script text in the game table. */
void script(const std::string& code)
{
	io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
	gameLua()->getState()->compile(in, "test", gameLua());
}

/** The level's objects, sorted by name, with their positions (to a tenth: the restarted level may have taken a step or two). */
std::string levelState()
{
	script("local parts, names = {}, {}\n"
		"for name in _G.pairs(objects.world) do names[#names + 1] = name end\n"
		"_G.table.sort(names)\n"
		"for _, name in _G.ipairs(names) do local o = objects.world[name]\n"
		"  parts[#parts + 1] = _G.string.format('%s %.1f %.1f', name, o.x, o.y) end\n"
		"testLevelState = #names .. ' objects\\n' .. _G.table.concat(parts, '\\n')");
	return gameLua()->getString("testLevelState");
}

/** The colour of the window's pixel at (x, y) counted from the top, as the last frame left it. */
std::array<int, 3> pixelAt(int x, int y, int windowHeight = 640)
{
	unsigned char rgba[4] = {};
	glReadPixels(x, windowHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
	return {rgba[0], rgba[1], rgba[2]};
}

std::pair<int, int> parsePair(const std::string& text)
{
	int a = 0, b = 0;
	EXPECT_EQ(2, std::sscanf(text.c_str(), "%d,%d", &a, &b)) << text;
	return {a, b};
}

/**
 * The demo in a window, played by injected mouse events. Its clock moves by the frames' own
 * pacing, so the game runs as fast as frames are drawn; waits are bounded in real time.
 */
class DemoPlay : public ::testing::Test
{
protected:
	ScratchDir m_dir;
	int64_t m_now = 0;
	/** The clock stands: frames of no time, each drawing the same picture but for what a test changes. */
	bool m_frozen = false;
	std::unique_ptr<StdoutTap> m_tap;
	std::unique_ptr<framework::LinuxHost> m_host;

	DemoPlay()
	{
		useScratchUserFolders(m_dir.path());
		unsetenv("DEMO_TOUR");
		unsetenv("DEMO_HELP");
		// The hits are told on "physics:" lines, which a player sees only with this switch.
		setenv("DEMO_PHYSICS", "1", 1);
		m_tap.reset(new StdoutTap);
	}
	~DemoPlay() override
	{
		m_host.reset();
		const std::string text = m_tap->text();
		m_tap.reset();
		if (HasFailure())
			std::printf("%s", text.c_str());
	}

	void start(int width = 960, int height = 640)
	{
		framework::LinuxHost::Options o;
		o.dataRoot = ENGINE_BINARY_DIR "/demo";
		o.userRoot = m_dir.path();
		o.window = true;
		o.width = width;
		o.height = height;
		o.clock = [this] { return m_now; };
		o.sleep = [this](int64_t micros) { m_now += m_frozen ? 0 : micros; };
		addPlatformServices(o);
		m_host.reset(new framework::LinuxHost(o));
	}

	void stop() { m_host.reset(); }

	/** Ticks until done() holds, for at most the given real seconds: only a hang guard. A whole test
	 *  here takes about 4 s under AddressSanitizer on a quiet machine; beside 32 busy loops on 8 cores
	 *  one wait ran past 30 s. */
	bool stepUntil(const std::function<bool()>& done, double seconds = 300)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (!done())
		{
			if (std::chrono::steady_clock::now() > end || !m_host->tick())
				return false;
		}
		return true;
	}

	/** Ticks until a line starting with prefix has been printed count times; returns the last one's rest. */
	std::string waitFor(const std::string& prefix, size_t count = 1)
	{
		std::string rest;
		const bool seen = stepUntil([&] {
			const std::vector<std::string> found = m_tap->lines(prefix);
			if (found.size() < count)
				return false;
			rest = found[count - 1];
			return true;
		});
		EXPECT_TRUE(seen) << "no line " << prefix << " (" << count << ")";
		return rest;
	}

	/** Game seconds pass (the clock moves a sixtieth per frame). */
	void play(double seconds)
	{
		const int64_t until = m_now + static_cast<int64_t>(seconds * 1e6);
		EXPECT_TRUE(stepUntil([&] { return m_now >= until; }));
	}

	void pointFrom(int x, int y, int toX, int toY)
	{
		pushMouseButton(true, x, y);
		m_host->tick();
		pushMotion((x + toX) / 2, (y + toY) / 2);
		m_host->tick();
		pushMotion(toX, toY);
		m_host->tick();
		pushMouseButton(false, toX, toY);
		m_host->tick();
	}

	// Pulls in window pixels (at 960x640) onto the target on the tower, over the tower onto the
	// target behind it, and long and high into the right wall.
	static constexpr int TOWER_X = -95, TOWER_Y = 74;
	static constexpr int LOB_X = -99, LOB_Y = 77;
	static constexpr int LONG_X = -130, LONG_Y = 100;

	/** Once the shot on the tower has been spent: the next one, lobbed onto the target behind it. */
	void lobOverTheTower()
	{
		const std::pair<int, int> at = parsePair(m_tap->lines("demo: shot ready at ").back());
		pointFrom(at.first, at.second, at.first + LOB_X, at.second + LOB_Y);
	}

	float number(const std::string& expression)
	{
		script("testNumber = " + expression);
		return gameLua()->getNumber("testNumber");
	}

	/** Where a point of the level (level units) is in the window, through the scene's camera. */
	std::pair<float, float> onScreen(float x, float y)
	{
		const GameLua* game = gameLua();
		return {(x * 20.f - game->cameraX()) * game->worldScale(), (y * 20.f - game->cameraY()) * game->worldScale()};
	}

	/** Where an object of the level is in the window. */
	std::pair<float, float> objectOnScreen(const std::string& name)
	{
		return onScreen(number("objects.world." + name + ".x"), number("objects.world." + name + ".y"));
	}
};

}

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

// A lost and a won level show their panel; a tap starts the level again as it first was.
TEST_F(DemoPlay, LostAndWonLevelsShowAPanelAndATapRestartsTheLevel)
{
	start();
	const std::string first = levelState();
	const std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at "));
	// A point inside the panel that no text covers.
	const int panelX = 650, panelY = 370;
	const std::array<int, 3> playing = pixelAt(panelX, panelY);
	// Inside the hint's panel, which stays until the first launch of a game.
	const int hintX = 800, hintY = 60;
	const std::array<int, 3> hint = pixelAt(hintX, hintY);
	// Three shots backwards, into the wall behind the launcher: nothing is hit.
	for (size_t i = 1; i <= 3; ++i)
	{
		const std::pair<int, int> at = parsePair(waitFor("demo: shot ready at ", i));
		pointFrom(at.first, at.second, at.first + 40, at.second);
		waitFor("demo: launch ", i);
	}
	EXPECT_NE(hint, pixelAt(hintX, hintY));
	waitFor("demo: level lost");
	m_host->tick();
	const std::array<int, 3> lost = pixelAt(panelX, panelY);
	EXPECT_NE(playing, lost);
	// The panel is dark blue, and hides the game behind it.
	EXPECT_EQ((std::array<int, 3>{20, 30, 60}), lost);
	play(0.5);
	pointFrom(480, 320, 480, 320);
	waitFor("demo: level restarted");
	EXPECT_EQ(first, levelState());
	EXPECT_EQ(shot, parsePair(waitFor("demo: shot ready at ", 4)));
	m_host->tick();
	EXPECT_EQ(playing, pixelAt(panelX, panelY));
	// The hint is back (the clouds behind its panel may have moved).
	const std::array<int, 3> hintAgain = pixelAt(hintX, hintY);
	for (int c = 0; c < 3; ++c)
		EXPECT_NEAR(hint[c], hintAgain[c], 25) << c;

	// One shot onto the tower's target, a lob onto the other one: won.
	pointFrom(shot.first, shot.second, shot.first + TOWER_X, shot.second + TOWER_Y);
	waitFor("demo: shot ready at ", 5);
	lobOverTheTower();
	waitFor("demo: level won");
	EXPECT_EQ(1.f, number("_G.res.isAudioPlaying('jingle') and 1 or 0"));
	m_host->tick();
	const std::array<int, 3> won = pixelAt(panelX, panelY);
	for (int c = 0; c < 3; ++c)
		EXPECT_NEAR(lost[c], won[c], 8) << c;
	// Won, the first tap goes on to the next level.
	play(0.5);
	pointFrom(480, 320, 480, 320);
	waitFor("demo: level level2 started");
	EXPECT_EQ(1u, m_tap->lines("demo: level restarted").size());
	EXPECT_EQ(1u, m_tap->lines("demo: level lost").size());
	EXPECT_EQ(1u, m_tap->lines("demo: level won").size());
}

// The levels start at rest: nothing but what a motor turns has moved two seconds after it shows,
// the levels of the pack as well (built behind their panel).
TEST_F(DemoPlay, EveryLevelStartsAtRest)
{
	for (const char* level : {"level1", "level2", "level3", "level4"})
	{
		SCOPED_TRACE(level);
		setenv("DEMO_LEVEL", level, 1);
		start();
		const std::string begun = "demo: level " + std::string(level) + " ";
		EXPECT_TRUE(stepUntil([&] {
			return !m_tap->lines(begun + "started").empty() || !m_tap->lines(begun + "locked").empty();
		}));
		// Between the level's walls: what lies beyond them is no part of the play.
		const auto inside = [&] {
			script("local parts = {}\n"
				"for name, o in _G.pairs(objects.world) do if _G.math.abs(o.x) < 59 then\n"
				"  parts[#parts + 1] = _G.string.format('%s %.1f %.1f', name, o.x, o.y) end end\n"
				"_G.table.sort(parts) testInside = _G.table.concat(parts, '\\n')");
			return gameLua()->getString("testInside");
		};
		const std::string atStart = inside();
		play(2);
		EXPECT_EQ(atStart, inside());
		stop();
	}
	unsetenv("DEMO_LEVEL");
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

// At wide shapes the HUD keeps off the walls: in the frame, every pixel of a wall on screen is
// the wall's grey, with no text, panel or button of the HUD over it.
TEST_F(DemoPlay, AtWideShapesTheHudKeepsOffTheWalls)
{
	size_t run = 0;
	for (const std::pair<int, int>& size : {std::make_pair(1280, 400), std::make_pair(1600, 400), std::make_pair(1920, 600)})
	{
		SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
		const int w = size.first, h = size.second;
		start(w, h);
		waitFor("demo: shot ready at ", ++run);
		play(0.5);
		std::vector<unsigned char> frame(size_t(4 * w * h));
		glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
		int seen = 0;
		for (const char* wall : {"wall_left", "wall_right"})
		{
			const std::string level = std::string("loadedObjects.world.") + wall;
			const float x = number(level + ".x"), y = number(level + ".y");
			const float hw = number(level + ".width") / 2, hh = number(level + ".height") / 2;
			const std::pair<float, float> a = onScreen(x - hw, y - hh), b = onScreen(x + hw, y + hh);
			// Inside its edges, which the sprite's filtering blends with what is behind.
			const int x0 = std::max(0, int(std::ceil(a.first)) + 2), x1 = std::min(w, int(b.first) - 2);
			const int y0 = std::max(0, int(std::ceil(a.second)) + 2), y1 = std::min(h, int(b.second) - 2);
			int foreign = 0;
			for (int py = y0; py < y1; ++py)
				for (int px = x0; px < x1; ++px)
				{
					const unsigned char* p = &frame[size_t(4 * ((h - 1 - py) * w + px))];
					const bool grey = p[0] >= 85 && p[0] <= 150 && std::abs(p[0] - p[1]) <= 8 && p[2] >= p[0] && p[2] - p[0] <= 25;
					foreign += grey ? 0 : 1;
					++seen;
				}
			EXPECT_EQ(0, foreign) << wall << " at " << a.first << "," << a.second << " to " << b.first << "," << b.second;
		}
		EXPECT_GT(seen, 0) << "no wall on screen";
		stop();
	}
}

// The first level's self-played tour: its block-on-block contact is the shot's doing, after the
// launch and the hit on the tower's target, not the level settling by itself.
TEST_F(DemoPlay, TheToursBlockContactFollowsTheShot)
{
	setenv("DEMO_TOUR", "1", 1);
	start();
	waitFor("physics: block ");
	unsetenv("DEMO_TOUR");
	const std::string text = m_tap->text();
	const size_t launch = text.find("physics: launch shot\n");
	const size_t hit = text.find("physics: hit shot target_1 ");
	const size_t block = text.find("physics: block ");
	ASSERT_NE(std::string::npos, launch);
	ASSERT_NE(std::string::npos, hit);
	EXPECT_LT(launch, hit);
	EXPECT_LT(hit, block);
}

// A shot that leaves the playfield hands over to the next one within a second, not at the cut-off.
TEST_F(DemoPlay, AShotOutOfThePlayfieldHandsOverAtOnce)
{
	start();
	const std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at "));
	pointFrom(shot.first, shot.second, shot.first + LONG_X, shot.second + LONG_Y);
	waitFor("demo: launch ");
	const int64_t launched = m_now;
	int64_t out = 0;
	std::ostringstream track;
	ASSERT_TRUE(stepUntil([&] {
		const float x = number("objects.world.shot and objects.world.shot.x or 99");
		const float y = number("objects.world.shot and objects.world.shot.y or 99");
		track << (m_now - launched) / 1e6 << ":" << x << "," << y << " ";
		if (!out && x > 30)
			out = m_now;
		// The next shot is on the launcher (it is told once the camera has come back).
		return number("objects.world.shot_2 and 1 or 0") == 1;
	}));
	ASSERT_GT(out, 0);
	EXPECT_LE(m_now - out, 1000000) << "out at " << (out - launched) / 1e6 << " s, ready at " << (m_now - launched) / 1e6
					<< " s: " << track.str();
	waitFor("demo: shot ready at ", 2);
}


// Every window size shows the whole playfield, from the launcher to the far target, above the
// bottom edge, and the waiting shot where the demo says it is. The sky above the playfield takes
// at most about a third of the window, the far target's ring keeps clear of the help button, and
// the help page, where the window is wide enough, of the HUD's columns.
TEST_F(DemoPlay, EveryWindowSizeShowsThePlayfield)
{
	const std::pair<int, int> sizes[] = {{480, 320}, {800, 480}, {960, 640}, {1100, 700}, {1920, 1080}, {1180, 500},
		{760, 700}};
	size_t run = 0;
	for (const std::pair<int, int>& size : sizes)
	{
		SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
		const float w = float(size.first), h = float(size.second);
		start(size.first, size.second);
		// A stand-in web view (no display here).
		script("_G.WebView = {new = function() return {setOnPageLoadedCallback = function() end,\n"
			"  allowCallsFromJavaScript = function() end, loadLocalPage = function() end, show = function() end,\n"
			"  hide = function() end, delete = function() end} end}");
		const std::pair<int, int> said = parsePair(waitFor("demo: shot ready at ", ++run));
		const std::pair<float, float> shot = objectOnScreen("shot");
		EXPECT_NEAR(shot.first, said.first, 1);
		EXPECT_NEAR(shot.second, said.second, 1);
		// The launcher's far corner, the far target's, the tower's top and the ground line.
		const std::pair<float, float> corners[] = {onScreen(-41, 26), onScreen(25.5f, 29), onScreen(17.5f, 24),
			onScreen(0, 29)};
		for (const std::pair<float, float>& p : corners)
		{
			EXPECT_GE(p.first, 0.f);
			EXPECT_LT(p.first, w);
			EXPECT_GE(p.second, 0.f);
			EXPECT_LT(p.second, h);
		}
		// The spring's top, the highest thing in the playfield.
		EXPECT_LE(onScreen(0, 3.5f).second, h * 0.35f + 9) << "sky over the playfield";
		// The far target's ring at its largest, and the help button in the bottom right corner.
		const std::pair<float, float> target = onScreen(25, 28.5f);
		const float ring = std::max(28.f, 56.f * gameLua()->worldScale()) / 2 * 1.12f;
		const float nearX = std::max(w - 64, std::min(target.first, w - 16));
		const float nearY = std::max(h - 64, std::min(target.second, h - 16));
		EXPECT_GT(std::hypot(target.first - nearX, target.second - nearY), ring) << "the far target against the help button";

		pushKey(SDLK_MENU, true);
		m_host->tick();
		pushKey(SDLK_MENU, false);
		const std::string page = waitFor("demo: help page at ", run);
		int x = 0, y = 0, pw = 0, ph = 0;
		ASSERT_EQ(4, std::sscanf(page.c_str(), "%d,%d %dx%d", &x, &y, &pw, &ph)) << page;
		EXPECT_LE(float(x + pw), w - 64) << "the help page over the help button";
		if (size.first >= 800)
		{
			EXPECT_GE(x, 120) << "the help page over the score";
		}
		stop();
	}
}

// In a window letterboxed to keep the game's shape, the place the demo gives is the window's:
// a press there picks the shot up.
TEST_F(DemoPlay, AWindowPlaceIsGivenPastTheLetterbox)
{
	start();
	waitFor("demo: shot ready at ");
	SDL_SetWindowSize(m_host->view()->window(), 640, 960);
	SDL_Event e = {};
	e.type = SDL_WINDOWEVENT;
	e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
	e.window.windowID = m_host->view()->windowID();
	SDL_PushEvent(&e);
	const std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at ", 2));
	const int top = m_host->view()->surfaceTop();
	ASSERT_GT(top, 0);
	EXPECT_EQ(top, static_cast<int>(number("surfaceTop")));
	EXPECT_EQ(0, static_cast<int>(number("surfaceLeft")));
	EXPECT_NEAR(objectOnScreen("shot").second + top, shot.second, 1);
	pointFrom(shot.first, shot.second, shot.first + TOWER_X, shot.second + TOWER_Y);
	waitFor("demo: launch ");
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
		if (number("play.state == 'flying' and 1 or 0") == 0.f)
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

// What the shot can hit has a picture: the objects' sprites, the slope and spring as bands
// and the gravity field's dots (seen zoomed out, so the slope is in the window too).
TEST_F(DemoPlay, WhatTheShotCanHitIsDrawn)
{
	start();
	waitFor("demo: shot ready at ");
	for (const char* name : {"piece", "blade", "hub", "spring_top", "bob", "wall_left", "wall_right", "launcher",
			 "target_1", "target_2", "tower_3_1", "shot"})
	{
		const GameLua::RenderObjectData* o = gameLua()->findObject(name);
		ASSERT_NE(nullptr, o) << name;
		bool pictured = o->sprite || (o->compound && o->compoSprite);
		for (size_t i = 0; i < o->pieceSprites.size(); ++i)
			pictured = pictured || o->pieceSprites[i] || o->pieceCompoSprites[i];
		EXPECT_TRUE(pictured) << name;
	}
	SDL_Event wheel = {};
	wheel.type = SDL_MOUSEWHEEL;
	wheel.wheel.y = -4;
	SDL_PushEvent(&wheel);
	play(3);
	const std::pair<float, float> slope = onScreen(36, 26), spring = onScreen(-10, 6.5f);
	const std::array<int, 3> brown = pixelAt(int(slope.first), int(slope.second));
	EXPECT_TRUE(brown[0] > brown[1] && brown[1] > brown[2] && brown[0] > 90) << brown[0] << " " << brown[1] << " " << brown[2];
	const std::array<int, 3> grey = pixelAt(int(spring.first), int(spring.second));
	EXPECT_LT(std::abs(grey[2] - grey[0]), 40) << grey[0] << " " << grey[1] << " " << grey[2];
	// A purple dot somewhere round the field's centre.
	const std::pair<float, float> field = onScreen(-30, 22.7f);
	const int r = 30, x0 = int(field.first) - r, y0 = int(field.second) - r;
	std::vector<unsigned char> block(size_t(4 * 2 * r * 2 * r));
	glReadPixels(x0, 640 - (y0 + 2 * r), 2 * r, 2 * r, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
	bool purple = false;
	for (size_t i = 0; i < block.size(); i += 4)
		purple = purple || (block[i + 2] > 200 && block[i] > 130 && block[i + 1] < 170 && block[i] > block[i + 1] + 20);
	EXPECT_TRUE(purple);
}

// No effect plays while nothing happens; a launch is heard, and so is a lost level.
TEST_F(DemoPlay, SoundsFollowThePlay)
{
	start();
	waitFor("demo: shot ready at ");
	const auto playing = [this](const char* name) {
		return number(std::string("_G.res.isAudioPlaying('") + name + "') and 1 or 0") != 0.f;
	};
	const int64_t until = m_now + 2000000;
	EXPECT_TRUE(stepUntil([&] {
		for (const char* name : {"pop", "hit", "break", "whoosh", "jingle", "lose"})
			EXPECT_FALSE(playing(name)) << name;
		return m_now >= until;
	}));
	EXPECT_TRUE(playing("music"));
	for (size_t i = 1; i <= 3; ++i)
	{
		const std::pair<int, int> at = parsePair(waitFor("demo: shot ready at ", i));
		pointFrom(at.first, at.second, at.first + 40, at.second);
		waitFor("demo: launch ", i);
		EXPECT_TRUE(playing("whoosh"));
	}
	waitFor("demo: level lost");
	EXPECT_TRUE(playing("lose"));
}

// The help page: not made at start but once the waiting shot has been left alone for a while,
// hidden, it opens over the middle of the game on the menu key, the help button or the first key
// press, and closes by its page call, the keys and the button; the back key closes it rather than
// quitting. A press on the game meanwhile does nothing.
TEST_F(DemoPlay, TheHelpPageOpensOverTheGameAndClosesByItsLinkTheKeysAndTheButton)
{
	start();
	// A stand-in web view (no display here), in place before the game's first frame.
	script("testHelp = {made = 0, shown = false}\n"
		"_G.WebView = {new = function(x, y, w, h) testHelp.made = testHelp.made + 1\n"
		"  testHelp.x, testHelp.y, testHelp.w, testHelp.h = x, y, w, h\n"
		"  return {setOnPageLoadedCallback = function() end, allowCallsFromJavaScript = function(self, ns) testHelp.ns = ns end,\n"
		"    loadLocalPage = function(self, page) testHelp.page = page end, show = function() testHelp.shown = true end,\n"
		"    hide = function() testHelp.shown = false end, delete = function() end} end}");
	const std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at "));
	const auto page = [] { return gameLua()->getTable("testHelp"); };
	EXPECT_EQ(0, int(page().getNumber("made")));
	play(2.5);
	EXPECT_EQ(1, int(page().getNumber("made")));
	EXPECT_FALSE(page().getBoolean("shown"));
	EXPECT_EQ("data_iphone/web/help.html", page().getString("page"));
	// Over the middle of the window, not over all of it.
	EXPECT_GT(page().getNumber("x"), 0.f);
	EXPECT_GT(page().getNumber("y"), 0.f);
	EXPECT_LE(page().getNumber("x") * 2 + page().getNumber("w"), 961.f);

	const auto key = [this](SDL_Keycode k) {
		pushKey(k, true);
		m_host->tick();
		pushKey(k, false);
		m_host->tick();
	};
	key(SDLK_MENU);
	EXPECT_TRUE(page().getBoolean("shown"));
	pointFrom(shot.first, shot.second, shot.first + TOWER_X, shot.second + TOWER_Y);
	// The page's close link makes this page call.
	script("_G.Demo.Web.close()");
	EXPECT_FALSE(page().getBoolean("shown"));
	pointFrom(920, 600, 920, 600);
	EXPECT_TRUE(page().getBoolean("shown"));
	key(SDLK_ESCAPE);
	EXPECT_FALSE(page().getBoolean("shown"));
	EXPECT_FALSE(m_host->stopping());
	key(SDLK_MENU);
	EXPECT_TRUE(page().getBoolean("shown"));
	pointFrom(920, 600, 920, 600);
	EXPECT_FALSE(page().getBoolean("shown"));
	EXPECT_EQ(3u, m_tap->lines("demo: help opened").size());
	EXPECT_EQ(3u, m_tap->lines("demo: help closed").size());
	EXPECT_TRUE(m_tap->lines("demo: launch ").empty());
	EXPECT_EQ(1, int(page().getNumber("made")));
	// Closed, the back key asks first; a second one ends the game.
	key(SDLK_ESCAPE);
	EXPECT_FALSE(m_host->stopping());
	EXPECT_EQ(1u, m_tap->lines("demo: quit asked").size());
	key(SDLK_ESCAPE);
	EXPECT_TRUE(m_host->stopping());
	script("_G.WebView = nil");
}

// The help page is made only while nobody plays: the web engine's start holds up the frame it
// happens in, which is then never one with the button pressed or held, however long the shot had
// waited before; let go, the wait starts again.
TEST_F(DemoPlay, TheHelpPageIsNotMadeWhileTheButtonIsDown)
{
	start();
	script("testHelp = {made = 0}\n"
		"_G.WebView = {new = function() testHelp.made = testHelp.made + 1\n"
		"  return {setOnPageLoadedCallback = function() end, allowCallsFromJavaScript = function() end,\n"
		"    loadLocalPage = function() end, show = function() end, hide = function() end, delete = function() end} end}");
	const std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at "));
	const auto made = [] { return int(gameLua()->getTable("testHelp").getNumber("made")); };
	play(1.5);
	// Held away from the shot, which it does not take.
	pushMouseButton(true, shot.first + 200, shot.second - 200);
	play(2.5);
	EXPECT_EQ(0, made());
	pushMouseButton(false, shot.first + 200, shot.second - 200);
	play(1.5);
	EXPECT_EQ(0, made());
	play(1);
	EXPECT_EQ(1, made());
	EXPECT_TRUE(m_tap->lines("demo: launch ").empty());
	script("_G.WebView = nil");
}

// Without the switch a player's terminal shows no "physics:" lines; the title's sparkles stay
// on the title and its buttons, which led nowhere, are gone.
TEST_F(DemoPlay, APlayersTerminalAndTitleKeepToThePoint)
{
	unsetenv("DEMO_PHYSICS");
	start();
	// The intro video stops the loop until it has ended; then the title is up for 60 frames.
	ASSERT_TRUE(stepUntil([&] { return m_host->isUpdating(); }));
	for (int i = 0; i < 30; ++i)
		m_host->tick();
	// Where the title's "Play" button was drawn.
	const std::array<int, 3> button = pixelAt(60, 600);
	EXPECT_FALSE(button[0] > 200 && button[1] > 150 && button[2] < 90) << button[0] << " " << button[1] << " " << button[2];
	const std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at "));
	play(1);
	size_t sparkles = 0;
	for (const Particles::ParticleData& p : gameLua()->particles().particles())
		sparkles += p.animationByLifeTime ? 1 : 0;
	EXPECT_EQ(0u, sparkles);
	pointFrom(shot.first, shot.second, shot.first + TOWER_X, shot.second + TOWER_Y);
	waitFor("demo: shot ready at ", 2);
	EXPECT_FALSE(m_tap->lines("demo: score ").empty());
	EXPECT_TRUE(m_tap->lines("physics:").empty()) << m_tap->lines("physics:")[0];
}

// A shot that only rolls along the ground: the next one is ready within a second of it coming to
// rest (moving less than a tenth of a unit in half a second), long before the five seconds a
// turning windmill would otherwise take.
TEST_F(DemoPlay, TheNextShotComesOnceTheRestHasStopped)
{
	start();
	const std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at "));
	pointFrom(shot.first, shot.second, shot.first - 30, shot.second + 12);
	waitFor("demo: launch ");
	const int64_t launched = m_now;
	std::vector<std::pair<int64_t, float>> track;
	int64_t ready = 0;
	ASSERT_TRUE(stepUntil([&] {
		track.emplace_back(m_now, number("objects.world.shot.x"));
		if (m_tap->lines("demo: shot ready at ").size() < 2)
			return false;
		ready = m_now;
		return true;
	}));
	ASSERT_TRUE(stepUntil([&] {
		track.emplace_back(m_now, number("objects.world.shot.x"));
		return m_now >= ready + 1000000;
	}));
	int64_t rest = -1;
	for (size_t i = 0; i < track.size() && rest < 0; ++i)
	{
		bool still = true;
		for (size_t j = i; j < track.size() && track[j].first <= track[i].first + 500000; ++j)
			still = still && std::fabs(track[j].second - track[i].second) < 0.1f;
		if (still)
			rest = track[i].first;
	}
	ASSERT_GE(rest, 0);
	EXPECT_GT(rest, launched);
	EXPECT_LE(ready - rest, 1000000) << "rest " << (rest - launched) / 1e6 << " s, ready " << (ready - launched) / 1e6 << " s";
	EXPECT_LT(ready - launched, 5000000);
}

// A pause says so on the screen, once however often the platform tells it; the game resumed,
// the sign is gone.
TEST_F(DemoPlay, APauseShowsASignAndIsToldOnce)
{
	start();
	waitFor("demo: shot ready at ");
	m_host->tick();
	const std::array<int, 3> playing = pixelAt(370, 320);
	const size_t paused = m_tap->lines("demo: paused").size();
	script("gamePaused() gamePaused()");
	m_host->tick();
	EXPECT_EQ(paused + 1, m_tap->lines("demo: paused").size());
	// The sign's panel, left of its text, over the middle of the window.
	EXPECT_EQ((std::array<int, 3>{20, 30, 60}), pixelAt(370, 320));
	script("gameResumed()");
	m_host->tick();
	const std::array<int, 3> resumed = pixelAt(370, 320);
	for (int c = 0; c < 3; ++c)
		EXPECT_NEAR(playing[c], resumed[c], 12) << c;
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

// The later levels can be won from a fresh start by pulls a player makes (those of the pack once
// it is bought through their panel): each by its sequence of pulls, the windmill's once its blade
// has come round to where the shot passes it.
TEST_F(DemoPlay, TheLaterLevelsAreWonByKnownPulls)
{
	struct Win
	{
		const char* level;
		std::vector<std::pair<int, int>> pulls;
		float bladeFrom;  // the blade's angle (radians, half turns left out) to pull at; none below 0
	};
	const Win wins[] = {
		{"level2", {{-67, 119}, {-120, 60}}, 2.2f},
		{"level3", {{-100, 95}, {-65, 105}}, -1},
		{"level4", {{-145, 45}, {-78, 60}}, -1},
	};
	for (const Win& win : wins)
	{
		SCOPED_TRACE(win.level);
		setenv("DEMO_LEVEL", win.level, 1);
		const size_t ready = m_tap->lines("demo: shot ready at ").size();
		const size_t launches = m_tap->lines("demo: launch ").size();
		const size_t won = m_tap->lines("demo: level won").size();
		const size_t ended = won + m_tap->lines("demo: level lost").size();
		start();
		const std::string begun = "demo: level " + std::string(win.level) + " ";
		ASSERT_TRUE(stepUntil([&] {
			return !m_tap->lines(begun + "started").empty() || !m_tap->lines(begun + "locked").empty();
		}));
		if (m_tap->lines(begun + "started").empty())
		{
			// Bought once the store's price is shown and the purchase confirmed, by the button in
			// the same place.
			waitFor("demo: buttons locked: Buy for ");
			const std::pair<int, int> buy = parsePair(m_tap->lines(begun + "locked, buy at ").back());
			const size_t asked = m_tap->lines("demo: purchase asked, ").size();
			pointFrom(buy.first, buy.second, buy.first, buy.second);
			waitFor("demo: purchase asked, ", asked + 1);
			pointFrom(buy.first, buy.second, buy.first, buy.second);
			waitFor(begun + "started");
		}
		for (size_t i = 0; i < win.pulls.size(); ++i)
		{
			const std::pair<int, int> at = parsePair(waitFor("demo: shot ready at ", ready + i + 1));
			if (win.bladeFrom >= 0)
			{
				EXPECT_TRUE(stepUntil([&] {
					const float angle = number("objects.world.blade.angle % _G.math.pi");
					return angle >= win.bladeFrom && angle < win.bladeFrom + 0.15f;
				}));
			}
			pointFrom(at.first, at.second, at.first + win.pulls[i].first, at.second + win.pulls[i].second);
			waitFor("demo: launch ", launches + i + 1);
		}
		// Won, or the next shot is waiting and nothing but the blade moves any more (a lob may still
		// be in the air when the next shot is loaded, and win after it).
		script("function testStill() for name, o in _G.pairs(objects.world) do\n"
			"  if name ~= 'blade' and not o.sleeping and not o.frozen and (o.velocity or 0) > 0.3 then return 0 end end\n"
			"return 1 end");
		EXPECT_TRUE(stepUntil([&] {
			return m_tap->lines("demo: level won").size() + m_tap->lines("demo: level lost").size() > ended
				|| (m_tap->lines("demo: shot ready at ").size() > ready + win.pulls.size() && number("testStill()") == 1);
		}));
		EXPECT_EQ(won + 1, m_tap->lines("demo: level won").size());
		EXPECT_EQ(launches + win.pulls.size(), m_tap->lines("demo: launch ").size());
		// Both targets' bonuses, whatever broke them.
		EXPECT_GE(std::stoi(m_tap->lines("demo: score ").back()), 2 * 500);
		stop();
	}
	unsetenv("DEMO_LEVEL");
}

namespace
{
/** The bounding box of the pixels that differ between two frames of w x h (RGBA), inside the clip; empty: x0 > x1. */
struct Box
{
	int x0, y0, x1, y1;
};

Box changedBox(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int w, int h, const Box& clip)
{
	Box box = {w, h, -1, -1};
	for (int y = std::max(0, clip.y0); y <= std::min(h - 1, clip.y1); ++y)
		for (int x = std::max(0, clip.x0); x <= std::min(w - 1, clip.x1); ++x)
		{
			// Frames read from GL start at the bottom row.
			const size_t i = size_t(4 * ((h - 1 - y) * w + x));
			int d = 0;
			for (int c = 0; c < 3; ++c)
				d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
			if (d <= 24)
				continue;
			box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
		}
	return box;
}
}

// Every body is drawn as the shape it is: on each level's first frame, and on a frame late in a
// shot, the pixels its picture changes (the frame with the body against the frame without it, the
// clock standing between them) fill the box its shape takes on the screen, within 3 pixels.
TEST_F(DemoPlay, EveryBodyIsDrawnOverItsShape)
{
	const int w = 960, h = 640;
	size_t run = 0;
	for (const char* level : {"level1", "level2", "level3", "level4"})
	{
		SCOPED_TRACE(level);
		setenv("DEMO_LEVEL", level, 1);
		start(w, h);
		const std::string begun = "demo: level " + std::string(level) + " ";
		ASSERT_TRUE(stepUntil([&] {
			return !m_tap->lines(begun + "started").empty() || !m_tap->lines(begun + "locked").empty();
		}));
		// The pack's levels are played as bought.
		script("settings.levelPack = true playRestart('" + std::string(level) + "')");
		std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at ", ++run));
		play(0.5);
		// Each body's box in level units: its shape turned by its angle; the L piece from its outline.
		const std::string boxesScript = R"(local lines, world = {}, loadedObjects.world
			local function shape(name)
			  local o = world[name]
			  if o and o.radius then return {{-o.radius, -o.radius}, {o.radius, -o.radius}, {o.radius, o.radius}, {-o.radius, o.radius}} end
			  if o and o.outline then return o.outline end
			  if o and o.width and o.shape == 'box' then
			    return {{-o.width / 2, -o.height / 2}, {o.width / 2, -o.height / 2}, {o.width / 2, o.height / 2}, {-o.width / 2, o.height / 2}} end
			  if name:match('^shot_') then return shape('shot') end
			  if name:match('^tower_') then return {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}} end
			end
			for name, b in _G.pairs(objects.world) do
			  local points = shape(name)
			  if points then
			    local c, s = _G.math.cos(b.angle or 0), _G.math.sin(b.angle or 0)
			    local x0, y0, x1, y1 = 1e9, 1e9, -1e9, -1e9
			    for _, p in _G.ipairs(points) do
			      local x, y = b.x + c * p[1] - s * p[2], b.y + s * p[1] + c * p[2]
			      x0, y0, x1, y1 = _G.math.min(x0, x), _G.math.min(y0, y), _G.math.max(x1, x), _G.math.max(y1, y)
			    end
			    lines[#lines + 1] = _G.string.format('%s %f %f %f %f', name, x0, y0, x1, y1)
			  end
			end
			_G.table.sort(lines)
			testBoxes = _G.table.concat(lines, '\n'))";
		for (int moment = 0; moment < 2; ++moment)
		{
			SCOPED_TRACE(moment == 0 ? "first frame" : "late in a shot");
			if (moment == 1)
			{
				// A shot long and high over the level, and a second and a half of its flight.
				pointFrom(shot.first, shot.second, shot.first + LONG_X, shot.second + LONG_Y);
				waitFor("demo: launch ", run);
				play(1.5);
			}
			m_frozen = true;
			m_host->tick();
			script(boxesScript);
			const std::string boxes = gameLua()->typeOf("testBoxes") == lua::LuaState::TYPE_STRING ? gameLua()->getString("testBoxes") : "";
			std::vector<unsigned char> with(size_t(4 * w * h)), without(with.size());
			glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, with.data());
			int checked = 0;
			std::istringstream in(boxes);
			for (std::string line; std::getline(in, line);)
			{
				char name[64] = {};
				float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
				ASSERT_EQ(5, std::sscanf(line.c_str(), "%63s %f %f %f %f", name, &x0, &y0, &x1, &y1)) << line;
				const GameLua::RenderObjectData* o = gameLua()->findObject(name);
				if (!o || !(o->sprite || o->compoSprite || !o->pieceSprites.empty() || !o->pieceCompoSprites.empty()))
					continue;
				const std::pair<float, float> a = onScreen(x0, y0), b = onScreen(x1, y1);
				const Box expected = {int(std::lround(a.first)), int(std::lround(a.second)), int(std::lround(b.first)) - 1,
					int(std::lround(b.second)) - 1};
				if (expected.x0 < 4 || expected.y0 < 4 || expected.x1 >= w - 4 || expected.y1 >= h - 4)
					continue;
				// Left out by a drawing scale of 0, which leaves the trails drawn with a shot as they were (a
				// compound's pieces, which that scale does not reach, by its visibility).
				const bool pieces = !o->pieceSprites.empty() || !o->pieceCompoSprites.empty();
				const std::string set = std::string("setObjectParameter('") + name + "', ";
				const std::string sx = std::to_string(o->baseScale.x), sy = std::to_string(o->baseScale.y);
				script(pieces ? set + "33, 0)" : set + "17, 0) " + set + "18, 0)");
				m_host->tick();
				glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, without.data());
				script(pieces ? set + "33, 1)" : set + "17, " + sx + ") " + set + "18, " + sy + ")");
				const Box seen = changedBox(with, without, w, h, {expected.x0 - 40, expected.y0 - 40, expected.x1 + 40, expected.y1 + 40});
				const int off = std::max(std::max(std::abs(seen.x0 - expected.x0), std::abs(seen.y0 - expected.y0)),
					std::max(std::abs(seen.x1 - expected.x1), std::abs(seen.y1 - expected.y1)));
				EXPECT_LE(off, 3) << name << " drawn over " << seen.x0 << "," << seen.y0 << " to " << seen.x1 << "," << seen.y1
								  << ", its shape takes " << expected.x0 << "," << expected.y0 << " to " << expected.x1 << ","
								  << expected.y1;
				++checked;
			}
			m_host->tick();
			EXPECT_GE(checked, 6);
			if (moment == 0 && std::string(level) == "level3")
			{
				// The spring holding the hanging target: a grey band, not the sky, halfway down it.
				const std::pair<float, float> top = objectOnScreen("spring_top"), end = objectOnScreen("target_1");
				const int x = int(std::lround((top.first + end.first) / 2)), y = int(std::lround((top.second + end.second) / 2));
				const unsigned char* p = &with[size_t(4 * ((h - 1 - y) * w + x))];
				EXPECT_LT(std::abs(int(p[2]) - int(p[0])), 40) << "no spring at " << x << "," << y << ": " << int(p[0]) << " "
															   << int(p[1]) << " " << int(p[2]);
			}
			if (const char* keep = std::getenv("DEMO_FRAMES_TO"))
			{
				// The frame as a PPM, for a person to look at.
				const std::string file = std::string(keep) + "/" + level + (moment == 0 ? "-first" : "-late") + ".ppm";
				if (FILE* f = std::fopen(file.c_str(), "wb"))
				{
					std::fprintf(f, "P6 %d %d 255\n", w, h);
					for (int y = h - 1; y >= 0; --y)
						for (int x = 0; x < w; ++x)
							std::fwrite(&with[size_t(4 * (y * w + x))], 1, 3, f);
					std::fclose(f);
				}
			}
			m_frozen = false;
		}
		stop();
	}
	unsetenv("DEMO_LEVEL");
}

namespace
{
struct PanelButton
{
	std::string label;
	int x, y, w, h;  // the centre, and the size
};

/** The buttons of a "demo: buttons NAME: LABEL at X,Y WxH; ..." line, from its first label on. */
std::vector<PanelButton> panelButtons(const std::string& list)
{
	std::vector<PanelButton> buttons;
	size_t from = 0;
	while (from < list.size())
	{
		size_t end = list.find("; ", from);
		if (end == std::string::npos)
			end = list.size();
		const std::string one = list.substr(from, end - from);
		const size_t at = one.rfind(" at ");
		PanelButton b{one.substr(0, at), 0, 0, 0, 0};
		EXPECT_EQ(4, std::sscanf(one.c_str() + at + 4, "%d,%d %dx%d", &b.x, &b.y, &b.w, &b.h)) << one;
		buttons.push_back(b);
		from = end + 2;
	}
	return buttons;
}

PanelButton buttonLabelled(const std::vector<PanelButton>& buttons, const std::string& start)
{
	for (const PanelButton& b : buttons)
		if (b.label.compare(0, start.size(), start) == 0)
			return b;
	ADD_FAILURE() << "no button " << start;
	return PanelButton{"", -1, -1, 0, 0};
}
}

// Every label of the pack's panel (both its steps), the level choice and the Levels button lies
// inside its button at the sizes the help page fits: in the frame, the label's white shows
// inside the box and none of it on or past the box's right edge.
TEST_F(DemoPlay, EveryButtonsLabelFitsItsButton)
{
	setenv("DEMO_LEVEL", "level3", 1);
	for (const std::pair<int, int>& size : {std::make_pair(480, 320), std::make_pair(800, 480), std::make_pair(960, 640),
			 std::make_pair(1280, 800)})
	{
		const int w = size.first, h = size.second;
		SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
		start(w, h);
		// Once the store has given the price, the panel's buttons say it.
		waitFor("demo: buttons locked: Buy for ", m_tap->lines("demo: buttons locked: Buy for ").size() + 1);
		const auto checkFrame = [&](const std::string& panel) {
			m_host->tick();
			std::vector<unsigned char> frame(size_t(4 * w * h));
			glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
			const auto white = [&](int x, int y) {
				const unsigned char* p = &frame[size_t(4 * ((h - 1 - y) * w + x))];
				return p[0] > 180 && p[1] > 180 && p[2] > 180;
			};
			const std::vector<PanelButton> buttons = panelButtons(m_tap->lines("demo: buttons " + panel + ": ").back());
			ASSERT_FALSE(buttons.empty()) << panel;
			for (const PanelButton& b : buttons)
			{
				SCOPED_TRACE(panel + " " + b.label);
				const int left = b.x - b.w / 2, right = left + b.w, top = b.y - b.h / 2;
				int inside = 0, past = 0;
				for (int y = top + 6; y < top + b.h - 6; ++y)
				{
					for (int x = left + 6; x < right - 6; ++x)
						inside += white(x, y);
					for (int x = right - 5; x < std::min(w, right + 10); ++x)
						past += white(x, y);
				}
				EXPECT_GT(inside, 20);
				EXPECT_EQ(0, past);
			}
		};
		checkFrame("locked");
		checkFrame("hud");
		const std::vector<PanelButton> locked = panelButtons(m_tap->lines("demo: buttons locked: ").back());
		const PanelButton buy = buttonLabelled(locked, "Buy for ");
		const size_t asked = m_tap->lines("demo: purchase asked, ").size();
		pointFrom(buy.x, buy.y, buy.x, buy.y);
		waitFor("demo: purchase asked, ", asked + 1);
		checkFrame("locked");
		const PanelButton levels = buttonLabelled(panelButtons(m_tap->lines("demo: buttons hud: ").back()), "Levels");
		const size_t opened = m_tap->lines("demo: levels opened").size();
		pointFrom(levels.x, levels.y, levels.x, levels.y);
		waitFor("demo: levels opened", opened + 1);
		checkFrame("levels");
		stop();
	}
	unsetenv("DEMO_LEVEL");
}

// The intro video, once over, goes straight to the level: the title, up before it, does not come
// back for its second. A stand-in plays the video; the platform says it ended as it resumes the game.
TEST_F(DemoPlay, TheLevelFollowsTheIntroVideoWithoutTheTitleAgain)
{
	start();
	script("playVideo = function() return true end");
	waitFor("demo: video started");
	script("gameResumed()");
	ASSERT_FALSE(m_tap->lines("demo: video ended").empty());
	int frames = 0;
	EXPECT_TRUE(stepUntil([&] { return ++frames > 10 || !m_tap->lines("demo: shot ready at ").empty(); }));
	EXPECT_FALSE(m_tap->lines("demo: shot ready at ").empty()) << "the title came back after the video";
}

namespace
{
/** The ring a held pull shows: what it stops on and where, as the unzoomed window has it. */
struct Ring
{
	std::string meets;
	std::string at;
	bool operator==(const Ring& o) const { return meets == o.meets && at == o.at; }
};

std::ostream& operator<<(std::ostream& out, const Ring& ring)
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
		Ring ring;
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
	std::vector<Ring> fresh;
	for (const std::pair<int, int>& p : pulls)
		fresh.push_back(hold(p.first, p.second));
	for (const Ring& ring : fresh)
		ASSERT_FALSE(ring.at.empty()) << ring;

	for (const char* level : {"level2", "level3", "level4"})
	{
		SCOPED_TRACE(level);
		const std::string begun = "demo: level " + std::string(level) + " started";
		const size_t ready = m_tap->lines("demo: shot ready at ").size();
		script(std::string("playRestart('") + level + "')");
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
	script("playRestart('level1')");
	waitFor("demo: level level1 started", 2);
	waitFor("demo: shot ready at ", ready + 1);
	for (size_t i = 0; i < pulls.size(); ++i)
		EXPECT_EQ(fresh[i], hold(pulls[i].first, pulls[i].second)) << "pull " << pulls[i].first << "," << pulls[i].second;
	unsetenv("DEMO_TRACE_AIM");
}

// Every level's winning pulls, swept at 960x640: the shots before it by their known pulls, then
// pulls along the winning one's length, a step of (-1, 1) pixels apart, each from a restarted level;
// on the windmill also the blade's angle at the release, in sixteenths of its half turn, and its lob
// onto the far target alone. The bands are printed ("sweep: ..."); each is wide enough to be hit by
// hand and by eye, no level falls to one shot, and the levels get harder in turn: the later bands
// are no wider than the earlier ones, and each of the windmill's at least as wide as the spring's.
TEST_F(DemoPlay, EveryLevelsWinningPullsAndReleaseTimes)
{
	struct Sweep
	{
		const char* level;
		std::vector<std::pair<int, int>> before;  // the shots played first
		std::pair<int, int> pull;                // a winning pull
		std::pair<int, int> step;                // the sweep's step from it
		int steps;                               // on each side
		int minBand;                             // winning pulls in a row, at least; below 0: none wins
		bool timed;                              // swept over the blade's angle too
		const char* takes;                       // a shot before the last: the target it takes (winning nothing)
	};
	const Sweep sweeps[] = {
		// No level falls to one shot.
		{"level2", {}, {-120, 60}, {-2, 2}, 2, -1, false, nullptr},
		{"level3", {}, {-100, 95}, {-2, 2}, 2, -1, false, nullptr},
		{"level4", {}, {-145, 45}, {-2, 2}, 2, -1, false, nullptr},
		// The windmill's lob over its roof and post onto the far target, alone.
		{"level2", {}, {-67, 119}, {-1, 1}, 3, 4, false, "target_2"},
		// Each level's last shot.
		{"level1", {{TOWER_X, TOWER_Y}}, {LOB_X, LOB_Y}, {-1, 1}, 3, 4, false, nullptr},
		{"level2", {{-67, 119}}, {-120, 60}, {-1, 1}, 3, 4, true, nullptr},
		{"level3", {{-100, 95}}, {-65, 105}, {-1, 1}, 3, 3, false, nullptr},
		{"level4", {{-145, 45}}, {-78, 60}, {-1, 1}, 3, 3, false, nullptr},
	};
	start();
	script("settings.levelPack = true");
	waitFor("demo: shot ready at ");
	// One game from the level's start: the pulls in turn, the last one released once the blade's
	// angle (half turns left out) is past from (below 0: at once). Whether it won.
	const auto game = [this](const char* level, const std::vector<std::pair<int, int>>& pulls, float from) {
		const size_t ready = m_tap->lines("demo: shot ready at ").size();
		const size_t started = m_tap->lines("demo: level " + std::string(level) + " started").size();
		const size_t won = m_tap->lines("demo: level won").size();
		const size_t ended = won + m_tap->lines("demo: level lost").size();
		script(std::string("playRestart('") + level + "')");
		waitFor("demo: level " + std::string(level) + " started", started + 1);
		for (size_t i = 0; i < pulls.size(); ++i)
		{
			if (m_tap->lines("demo: level won").size() > won)
				return false;  // won before the swept shot
			const std::pair<int, int> at = parsePair(waitFor("demo: shot ready at ", ready + i + 1));
			if (i + 1 == pulls.size() && from >= 0)
			{
				EXPECT_TRUE(stepUntil([&] {
					const float angle = number("objects.world.blade.angle % _G.math.pi");
					return angle >= from && angle < from + 0.1f;
				}));
			}
			const size_t launches = m_tap->lines("demo: launch ").size();
			pointFrom(at.first, at.second, at.first + pulls[i].first, at.second + pulls[i].second);
			waitFor("demo: launch ", launches + 1);
		}
		// Won, or the next shot is waiting and a lob still in the air has had three seconds to land.
		EXPECT_TRUE(stepUntil([&] {
			return m_tap->lines("demo: level won").size() + m_tap->lines("demo: level lost").size() > ended
				|| m_tap->lines("demo: shot ready at ").size() > ready + pulls.size();
		}));
		if (m_tap->lines("demo: level won").size() + m_tap->lines("demo: level lost").size() == ended)
			play(3);
		return m_tap->lines("demo: level won").size() > won;
	};
	const auto destroyed = [this] {
		std::string names;
		const std::string text = m_tap->text();
		const size_t from = text.rfind("demo: level ");
		for (size_t at = text.find("physics: destroyed target", from); at != std::string::npos;
			at = text.find("physics: destroyed target", at + 1))
			names += text.substr(at + 19, text.find('\n', at) - at - 19) + " ";
		return names;
	};
	int narrowest = 1 << 30;
	std::map<std::string, int> hardest;  // each level's narrowest band, of those measured
	for (const Sweep& sweep : sweeps)
	{
		SCOPED_TRACE(sweep.level);
		std::vector<std::pair<int, int>> pulls = sweep.before;
		pulls.push_back(sweep.pull);
		int band = 0, longest = 0;
		std::string wins;
		for (int i = -sweep.steps; i <= sweep.steps; ++i)
		{
			pulls.back() = {sweep.pull.first + i * sweep.step.first, sweep.pull.second + i * sweep.step.second};
			bool won = game(sweep.level, pulls, sweep.timed ? 2.2f : -1);
			if (sweep.takes)
			{
				EXPECT_FALSE(won) << "one shot won, pull " << pulls.back().first << "," << pulls.back().second;
				won = destroyed().find(sweep.takes) != std::string::npos;
			}
			band = won ? band + 1 : 0;
			longest = std::max(longest, band);
			wins += won ? '+' : '.';
			std::fprintf(stderr, "sweep: %s pull %d,%d %s %s\n", sweep.level, pulls.back().first, pulls.back().second,
				won ? (sweep.takes ? "took" : "won") : "-", destroyed().c_str());
		}
		std::fprintf(stderr, "sweep: %s shot %zu from %d,%d by %d,%d: %s\n", sweep.level, pulls.size(), sweep.pull.first,
			sweep.pull.second, sweep.step.first, sweep.step.second, wins.c_str());
		if (sweep.minBand < 0)
			EXPECT_EQ(0, longest) << wins;
		else
		{
			EXPECT_GE(longest, sweep.minBand) << wins;
			hardest[sweep.level] = hardest.count(sweep.level) ? std::min(hardest[sweep.level], longest) : longest;
		}
		// The windmill's shots are measured apart (its last one is timed as well): the others' last
		// shots narrow level by level.
		if (sweep.minBand >= 0 && !sweep.timed && !sweep.takes)
		{
			EXPECT_LE(longest, narrowest) << wins;
			narrowest = std::min(narrowest, longest);
		}
		if (sweep.timed)
		{
			pulls.back() = sweep.pull;
			std::string phases;
			for (int j = 0; j < 16; ++j)
			{
				const bool won = game(sweep.level, pulls, static_cast<float>(j * M_PI / 16));
				phases += won ? '+' : '.';
			}
			std::fprintf(stderr, "sweep: %s pull %d,%d over the blade's half turn %s\n", sweep.level, sweep.pull.first,
				sweep.pull.second, phases.c_str());
			// Two sixteenths in a row at least: about two thirds of a second of the blade's turn.
			EXPECT_NE(std::string::npos, phases.find("++")) << phases;
		}
	}
	// Each of the windmill's shots is at least as easy as the spring's last one.
	EXPECT_GE(hardest["level2"], hardest["level3"]);
}

// The next shot comes a second after the last one is at rest, on every level and whatever else
// still moves: timed from the shot's rest (it has moved less than a tenth of a unit over half a
// second of game time), which the test waits for.
TEST_F(DemoPlay, TheNextShotComesASecondAfterTheLastIsAtRest)
{
	struct Shot
	{
		const char* level;
		std::pair<int, int> pull;
	};
	const Shot shots[] = {
		{"level1", {TOWER_X, TOWER_Y}},
		{"level1", {-30, 12}},
		{"level2", {-120, 60}},
		{"level3", {-100, 95}},
		{"level4", {-145, 45}},
	};
	start();
	script("settings.levelPack = true");
	waitFor("demo: shot ready at ");
	for (const Shot& shot : shots)
	{
		SCOPED_TRACE(std::string(shot.level) + " " + std::to_string(shot.pull.first) + "," + std::to_string(shot.pull.second));
		const size_t started = m_tap->lines("demo: level " + std::string(shot.level) + " started").size();
		const size_t ready = m_tap->lines("demo: shot ready at ").size();
		script(std::string("playRestart('") + shot.level + "')");
		waitFor("demo: level " + std::string(shot.level) + " started", started + 1);
		const std::pair<int, int> at = parsePair(waitFor("demo: shot ready at ", ready + 1));
		const size_t launches = m_tap->lines("demo: launch ").size();
		pointFrom(at.first, at.second, at.first + shot.pull.first, at.second + shot.pull.second);
		waitFor("demo: launch ", launches + 1);
		// The next shot, or the level's end when that shot ended it.
		const size_t ended = m_tap->lines("demo: level won").size() + m_tap->lines("demo: level lost").size();
		int64_t next = -1;
		const auto handedOver = [&] {
			if (next < 0 && (m_tap->lines("demo: shot ready at ").size() >= ready + 2
				|| m_tap->lines("demo: level won").size() + m_tap->lines("demo: level lost").size() > ended))
				next = m_now;
			return next >= 0;
		};
		std::deque<std::tuple<int64_t, float, float>> track;
		int64_t rest = -1;
		ASSERT_TRUE(stepUntil([&] {
			handedOver();
			track.emplace_back(m_now, number("objects.world[play.shot].x"), number("objects.world[play.shot].y"));
			while (std::get<0>(track.back()) - std::get<0>(track.front()) > 500000)
				track.pop_front();
			if (std::get<0>(track.back()) - std::get<0>(track.front()) < 480000)
				return false;
			for (const auto& p : track)
				if (std::hypot(std::get<1>(p) - std::get<1>(track.front()), std::get<2>(p) - std::get<2>(track.front())) >= 0.1f)
					return false;
			rest = std::get<0>(track.front());
			return true;
		}));
		ASSERT_TRUE(stepUntil(handedOver));
		// About a second: the game counts it from when the shot is slower than a crawl, which may
		// come a few frames after it has stopped moving by this measure.
		EXPECT_LE(next - rest, 1100000) << "at rest " << rest / 1e6 << " s, next shot " << next / 1e6 << " s";
	}
}

// A target broken by anything but the shot (a crate it threw, its fall) earns its bonus all the
// same: here the game's own removal of a broken block, for level 1's far target.
TEST_F(DemoPlay, ATargetBrokenByAnythingEarnsItsBonus)
{
	start();
	waitFor("demo: shot ready at ");
	const size_t scores = m_tap->lines("demo: score ").size();
	script("deadBlocks.target_2 = true");
	waitFor("physics: destroyed target_2");
	play(0.2);
	const std::vector<std::string> said = m_tap->lines("demo: score ");
	ASSERT_GT(said.size(), scores);
	EXPECT_EQ("500", said.back());
}

// Progress is kept: a won level reaches the next one, and a new start goes on at the furthest
// reached (the Levels button goes back to another); the pack is bought through its panel once
// asked and confirmed; after the last level the game ends on a panel with the bests, whose
// buttons alone act. A save naming no level starts on the first. Wins here take the targets out
// by script: what is tested is what follows a win, whatever pulls win.
TEST_F(DemoPlay, ProgressIsKeptAndTheLastLevelEndsTheGame)
{
	unsetenv("DEMO_LEVEL");
	const auto win = [&] {
		const size_t won = m_tap->lines("demo: level won").size();
		script("for name, o in _G.pairs(loadedObjects.world) do if o.definition == 'BLOCK_TARGET' then play.removed[name] = true end end");
		waitFor("demo: level won", won + 1);
		play(0.3);
	};
	const auto tap = [&](const std::string& panel, const std::string& label) {
		const PanelButton b = buttonLabelled(panelButtons(m_tap->lines("demo: buttons " + panel + ": ").back()), label);
		pointFrom(b.x, b.y, b.x, b.y);
	};
	start();
	waitFor("demo: level level1 started");
	win();
	EXPECT_EQ(1u, m_tap->lines("demo: reached level2").size());
	pointFrom(480, 320, 480, 320);
	waitFor("demo: level level2 started");
	stop();

	// The next start goes on at level 2; the Levels button goes back to level 1, and its panel
	// takes no tap off its buttons.
	start();
	waitFor("demo: going on at level2, reached level2");
	waitFor("demo: level level2 started", 2);
	waitFor("demo: buttons hud: ");
	tap("hud", "Levels");
	waitFor("demo: levels opened");
	const size_t begun = m_tap->lines("demo: level level").size();
	const PanelButton first = buttonLabelled(panelButtons(m_tap->lines("demo: buttons levels: ").back()), "1. ");
	pointFrom(first.x, first.y - first.h, first.x, first.y - first.h);
	play(0.3);
	EXPECT_EQ(begun, m_tap->lines("demo: level level").size());
	tap("levels", "3. The spring (not reached)");
	play(0.3);
	EXPECT_EQ(begun, m_tap->lines("demo: level level").size());
	tap("levels", "1. The tower");
	waitFor("demo: level level1 started", 2);
	win();
	// Level 2 was reached already: not again.
	EXPECT_EQ(1u, m_tap->lines("demo: reached ").size());
	pointFrom(480, 320, 480, 320);
	waitFor("demo: level level2 started", 3);
	win();
	pointFrom(480, 320, 480, 320);

	// Level 3's panel: a tap off its buttons does nothing; Buy asks first, with the store's price,
	// and Cancel buys nothing; Buy and Buy again buy the pack.
	waitFor("demo: buttons locked: Buy for 2,99 €");
	const size_t lockedLines = m_tap->lines("demo: level level").size();
	pointFrom(480, 240, 480, 240);
	pointFrom(20, 320, 20, 320);
	play(0.5);
	EXPECT_EQ(lockedLines, m_tap->lines("demo: level level").size()) << "a tap off the panel's buttons changed the level";
	tap("locked", "Buy for ");
	waitFor("demo: purchase asked, 2,99 €");
	tap("locked", "Cancel");
	waitFor("demo: purchase not confirmed");
	EXPECT_TRUE(m_tap->lines("demo: store com.tarvel.Zephyra.levelpackrimward").empty());
	tap("locked", "Buy for ");
	waitFor("demo: purchase asked, 2,99 €", 2);
	tap("locked", "Buy for ");
	waitFor("demo: store com.tarvel.Zephyra.levelpackrimward 1 0");
	waitFor("demo: level level3 started");
	win();
	pointFrom(480, 320, 480, 320);
	waitFor("demo: level level4 started");
	EXPECT_EQ(3u, m_tap->lines("demo: reached ").size());

	// The last level won: the game is finished. Its panel hides the game, says so with the bests,
	// and takes no tap off its buttons; its Levels button opens the level choice.
	win();
	waitFor("demo: game finished");
	waitFor("demo: buttons ending: ");
	m_host->tick();
	script("testEnd = {endingPanelRect()}");
	const int endX = static_cast<int>(number("testEnd[1] + testEnd[3]")) - 20, endY = static_cast<int>(number("testEnd[2] + testEnd[4] / 2"));
	EXPECT_EQ((std::array<int, 3>{20, 30, 60}), pixelAt(endX, endY));
	const size_t levelLines = m_tap->lines("demo: level level").size();
	pointFrom(480, 220, 480, 220);
	pointFrom(480, 20, 480, 20);
	play(0.5);
	EXPECT_EQ(levelLines, m_tap->lines("demo: level level").size());
	EXPECT_EQ(1u, m_tap->lines("demo: levels opened").size());
	tap("ending", "Play from level 1");
	waitFor("demo: level level1 started", 3);
	stop();

	// A start after the end goes on at the last level.
	start();
	waitFor("demo: going on at level4, reached level4");
	waitFor("demo: level level4 started", 2);
	// A save that names no level: said, and the first level is played.
	script("settings.reached = 'level9' savePersistentLuaFile('settings.lua', 'settings')");
	stop();
	start();
	waitFor("demo: settings.lua names no level level9, starting on level1");
	waitFor("demo: level level1 started", 4);
}

// A lost game that made a new best has that as its title, not "Try again": in the frame, the
// panel's title differs from a lost game's without one (left of where the tag of a won game's new
// best goes).
TEST_F(DemoPlay, ALostGameWithANewBestIsNotATryAgain)
{
	start();
	const auto lose = [&](size_t game, bool first) {
		for (size_t i = 1; i <= 3; ++i)
		{
			const std::pair<int, int> at = parsePair(waitFor("demo: shot ready at ", 3 * (game - 1) + i));
			if (first && i == 1)
				pointFrom(at.first, at.second, at.first + TOWER_X, at.second + TOWER_Y);
			else
				pointFrom(at.first, at.second, at.first + 40, at.second);
			waitFor("demo: launch ", 3 * (game - 1) + i);
		}
		waitFor("demo: level lost", game);
		m_host->tick();
		// The result panel is 420 by 150 in the middle; its title 24 pixels in from its corner.
		const int x = (960 - 420) / 2 + 24, y = (640 - 150) / 2 + 16, w = 420 - 24 - 140, h = 40;
		std::vector<unsigned char> title(size_t(4 * w * h));
		glReadPixels(x, 640 - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, title.data());
		return title;
	};
	const std::vector<unsigned char> best = lose(1, true);
	ASSERT_EQ(1u, m_tap->lines("demo: new best ").size());
	play(0.5);
	pointFrom(480, 320, 480, 320);
	waitFor("demo: level restarted");
	const std::vector<unsigned char> tryAgain = lose(2, false);
	EXPECT_EQ(1u, m_tap->lines("demo: new best ").size());
	EXPECT_NE(best, tryAgain) << "a lost game with a new best was titled as one without";
}

// A restore the player asks for says what it found: the pack bought on this store account (the
// save having lost it), then a Play button begins the level.
TEST_F(DemoPlay, ARestoreThatFindsThePackSaysSoAndPlays)
{
	setenv("DEMO_LEVEL", "level3", 1);
	start();
	waitFor("demo: buttons locked: Buy for ");
	const std::pair<int, int> buy = parsePair(waitFor("demo: level level3 locked, buy at "));
	pointFrom(buy.first, buy.second, buy.first, buy.second);
	waitFor("demo: purchase asked, ");
	pointFrom(buy.first, buy.second, buy.first, buy.second);
	waitFor("demo: level level3 started");
	// The save forgets the pack but keeps its count of what it applied; the store account still has
	// the pack, whose restore is a purchase applied already.
	script("settings.levelPack = false playRestart('level3')");
	waitFor("demo: level level3 locked", 2);
	EXPECT_TRUE(stepUntil([&] {
		return m_tap->lines("demo: buttons locked: ").back().find("; Restore at ") != std::string::npos;
	}));
	const PanelButton restore = buttonLabelled(panelButtons(m_tap->lines("demo: buttons locked: ").back()), "Restore");
	pointFrom(restore.x, restore.y, restore.x, restore.y);
	waitFor("demo: restore found com.tarvel.Zephyra.levelpackrimward");
	waitFor("demo: buttons locked: Play at ");
	EXPECT_EQ(1u, m_tap->lines("demo: level level3 started").size()) << "the level began before the player saw what was found";
	const PanelButton playButton = buttonLabelled(panelButtons(m_tap->lines("demo: buttons locked: ").back()), "Play");
	pointFrom(playButton.x, playButton.y, playButton.x, playButton.y);
	waitFor("demo: level level3 started", 2);
	unsetenv("DEMO_LEVEL");
}
