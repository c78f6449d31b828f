// The demo played in a window: each level at rest, its shots handed over, its targets' bonuses,
// and the known pulls that win it.
#include "DemoPlay.h"
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <tuple>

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
		script(std::string("demo.play.restart('") + shot.level + "')");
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
			track.emplace_back(m_now, number("objects.world[demo.play.shot].x"), number("objects.world[demo.play.shot].y"));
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
