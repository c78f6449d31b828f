// The demo in a window for the DemoPlay tests: its fixture and helpers, shared by the test files
// of each concern (aim, scene, shots, the winning pulls, panels).
#ifndef TESTS_COMMON_DEMOPLAY_H
#define TESTS_COMMON_DEMOPLAY_H

#include "GameFixture.h"
#include "HostServices.h"
#include "SdlMouse.h"
#include <framework/linux/LinuxHost.h>
#include <io/ByteArrayInputStream.h>
#include <SDL.h>
#include <GLES2/gl2.h>
#include <array>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>


// Everything written to stdout (the scripts' print) while it lives, read through a pipe.
class DemoStdoutTap
{
public:
	DemoStdoutTap()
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
	~DemoStdoutTap()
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

/**
 * The demo in a window, played by injected mouse events. Its clock moves by the frames' own
 * pacing, so the game runs as fast as frames are drawn; waits are bounded in real time.
 */
class DemoPlay : public ::testing::Test
{
protected:
	/** The game of the running host. */
	static GameLua* gameLua() { return static_cast<GameApp*>(framework::App::get())->gameLua(); }

	static void pushKey(SDL_Keycode key, bool down)
	{
		SDL_Event e = {};
		e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.keysym.sym = key;
		SDL_PushEvent(&e);
	}

	/** Runs script text in the game table. */
	static void script(const std::string& code)
	{
		io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
		gameLua()->getState()->compile(in, "test", gameLua());
	}

	/** The level's objects, sorted by name, with their positions (to a tenth: the restarted level may have taken a step or two). */
	static std::string levelState()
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
	static std::array<int, 3> pixelAt(int x, int y, int windowHeight = 640)
	{
		unsigned char rgba[4] = {};
		glReadPixels(x, windowHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
		return {rgba[0], rgba[1], rgba[2]};
	}

	static std::pair<int, int> parsePair(const std::string& text)
	{
		int a = 0, b = 0;
		EXPECT_EQ(2, std::sscanf(text.c_str(), "%d,%d", &a, &b)) << text;
		return {a, b};
	}

	struct PanelButton
	{
		std::string label;
		int x, y, w, h;  // the centre, and the size
	};

	/** The buttons of a "demo: buttons NAME: LABEL at X,Y WxH; ..." line, from its first label on. */
	static std::vector<PanelButton> panelButtons(const std::string& list)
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

	static PanelButton buttonLabelled(const std::vector<PanelButton>& buttons, const std::string& start)
	{
		for (const PanelButton& b : buttons)
			if (b.label.compare(0, start.size(), start) == 0)
				return b;
		ADD_FAILURE() << "no button " << start;
		return PanelButton{"", -1, -1, 0, 0};
	}

	ScratchDir m_dir;
	int64_t m_now = 0;
	/** The clock stands: frames of no time, each drawing the same picture but for what a test changes. */
	bool m_frozen = false;
	std::unique_ptr<DemoStdoutTap> m_tap;
	std::unique_ptr<framework::LinuxHost> m_host;

	DemoPlay()
	{
		useScratchUserFolders(m_dir.path());
		unsetenv("DEMO_TOUR");
		unsetenv("DEMO_HELP");
		// The hits are told on "physics:" lines, which a player sees only with this switch.
		setenv("DEMO_PHYSICS", "1", 1);
		m_tap.reset(new DemoStdoutTap);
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

	/**
	 * One game from the level's start at 960x640 (the level played again by script): the pulls in
	 * turn, the last one released once the blade's angle (half turns left out) is past from (below
	 * 0: at once). Whether it won; false at once if a shot before the last won it. Unless the game
	 * ended, a lob still in the air has three seconds to land once the next shot is waiting.
	 */
	bool playGame(const char* level, const std::vector<std::pair<int, int>>& pulls, float from = -1)
	{
		const size_t ready = m_tap->lines("demo: shot ready at ").size();
		const size_t started = m_tap->lines("demo: level " + std::string(level) + " started").size();
		const size_t won = m_tap->lines("demo: level won").size();
		const size_t ended = won + m_tap->lines("demo: level lost").size();
		script(std::string("demo.play.restart('") + level + "')");
		waitFor("demo: level " + std::string(level) + " started", started + 1);
		for (size_t i = 0; i < pulls.size(); ++i)
		{
			if (m_tap->lines("demo: level won").size() > won)
				return false;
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
		EXPECT_TRUE(stepUntil([&] {
			return m_tap->lines("demo: level won").size() + m_tap->lines("demo: level lost").size() > ended
				|| m_tap->lines("demo: shot ready at ").size() > ready + pulls.size();
		}));
		if (m_tap->lines("demo: level won").size() + m_tap->lines("demo: level lost").size() == ended)
			play(3);
		return m_tap->lines("demo: level won").size() > won;
	}

	/** The targets destroyed since the last level began, each followed by a space. */
	std::string destroyedTargets()
	{
		std::string names;
		const std::string text = m_tap->text();
		const size_t from = text.rfind("demo: level ");
		for (size_t at = text.find("physics: destroyed target", from); at != std::string::npos;
			at = text.find("physics: destroyed target", at + 1))
			names += text.substr(at + 19, text.find('\n', at) - at - 19) + " ";
		return names;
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

#endif
