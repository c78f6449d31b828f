// The demo played in a window: what it draws, at every window size, and what it says on the terminal.
#include "DemoPlay.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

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

namespace
{
/** The bounding box of the pixels that differ between two frames of w x h (RGBA), inside the clip; empty: x0 > x1. */
struct DrawnBox
{
	int x0, y0, x1, y1;
};

DrawnBox changedBox(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int w, int h, const DrawnBox& clip)
{
	DrawnBox box = {w, h, -1, -1};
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
		script("settings.levelPack = true demo.play.restart('" + std::string(level) + "')");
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
				const DrawnBox expected = {int(std::lround(a.first)), int(std::lround(a.second)), int(std::lround(b.first)) - 1,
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
				const DrawnBox seen = changedBox(with, without, w, h, {expected.x0 - 40, expected.y0 - 40, expected.x1 + 40, expected.y1 + 40});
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
