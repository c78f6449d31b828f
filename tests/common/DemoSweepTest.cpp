// The demo played in a window: the pulls that win each level at 960x640, a few pixels either side
// of the known one, as a player's hand and eye need them; no level falls to one shot. A case of
// its own per level, each a few games long. The bands' full widths are measured by hand (the
// disabled case at the end), not by the tests.
#include "DemoPlay.h"
#include <cmath>
#include <cstdio>
#include <algorithm>

namespace
{
/** The pull offset by i steps. */
std::pair<int, int> stepped(std::pair<int, int> pull, std::pair<int, int> step, int i)
{
	return {pull.first + i * step.first, pull.second + i * step.second};
}

/** The blade's angle at the release, in sixteenths of its half turn. */
float sixteenths(int j)
{
	return static_cast<float>(j * M_PI / 16);
}
}

// The tower's last shot, the lob over the tower onto the far target, wins at the known pull and a
// step of (-1, 1) pixels either side and two past it: four pulls in a row.
TEST_F(DemoPlay, TheTowersLobWinsInABandOfPull)
{
	start();
	waitFor("demo: shot ready at ");
	for (int i = -1; i <= 2; ++i)
		EXPECT_TRUE(playGame("level1", {{TOWER_X, TOWER_Y}, stepped({LOB_X, LOB_Y}, {-1, 1}, i)})) << "step " << i;
}

// The windmill: its shot through the blade does not win alone, a pull either side neither; its lob
// onto the far target alone takes that target in four pulls in a row and wins nothing; after the
// lob, the shot through the blade wins in four pulls in a row released as the blade comes round
// (at 2.2 radians), and at the known pull in two sixteenths of the blade's half turn in a row.
TEST_F(DemoPlay, TheWindmillsShotsWinInBandsOfPullAndOfReleaseTime)
{
	start();
	script("settings.levelPack = true");
	waitFor("demo: shot ready at ");
	for (int i = -1; i <= 1; ++i)
		EXPECT_FALSE(playGame("level2", {stepped({-120, 60}, {-2, 2}, i)})) << "one shot won, step " << i;
	for (int i = -1; i <= 2; ++i)
	{
		EXPECT_FALSE(playGame("level2", {stepped({-67, 119}, {-1, 1}, i)})) << "one shot won, step " << i;
		EXPECT_NE(std::string::npos, destroyedTargets().find("target_2")) << "the lob missed, step " << i;
	}
	for (int i = -1; i <= 2; ++i)
		EXPECT_TRUE(playGame("level2", {{-67, 119}, stepped({-120, 60}, {-1, 1}, i)}, 2.2f)) << "step " << i;
	for (int j : {7, 8})
		EXPECT_TRUE(playGame("level2", {{-67, 119}, {-120, 60}}, sixteenths(j))) << j << " sixteenths";
}

// The spring and the gravity well: neither falls to its last shot alone, nor to a pull either side;
// after the first shot the last one wins at the known pull and a step of (-1, 1) pixels either
// side.
TEST_F(DemoPlay, TheSpringsLastShotWinsInABandOfPull)
{
	start();
	script("settings.levelPack = true");
	waitFor("demo: shot ready at ");
	for (int i = -1; i <= 1; ++i)
		EXPECT_FALSE(playGame("level3", {stepped({-100, 95}, {-2, 2}, i)})) << "one shot won, step " << i;
	for (int i = -1; i <= 1; ++i)
		EXPECT_TRUE(playGame("level3", {{-100, 95}, stepped({-65, 105}, {-1, 1}, i)})) << "step " << i;
}

TEST_F(DemoPlay, TheGravityWellsLastShotWinsInABandOfPull)
{
	start();
	script("settings.levelPack = true");
	waitFor("demo: shot ready at ");
	for (int i = -1; i <= 1; ++i)
		EXPECT_FALSE(playGame("level4", {stepped({-145, 45}, {-2, 2}, i)})) << "one shot won, step " << i;
	for (int i = -1; i <= 1; ++i)
		EXPECT_TRUE(playGame("level4", {{-145, 45}, stepped({-78, 60}, {-1, 1}, i)})) << "step " << i;
}

// The bands in full, for tuning the levels (about four minutes at a load of 16 on 8 cores; run by hand with
// --gtest_also_run_disabled_tests --gtest_filter='*MeasureEveryLevelsBands*'): each level's
// last shot swept a step of (-1, 1) pixels along its known pull, three steps either side, each
// game from a restarted level; the windmill's lob alone too, and the windmill's last shot over
// sixteen release angles of the blade's half turn. Printed as "sweep: ..." lines; nothing checked.
TEST_F(DemoPlay, DISABLED_MeasureEveryLevelsBandsOfPull)
{
	struct Sweep
	{
		const char* level;
		std::vector<std::pair<int, int>> before;  // the shots played first
		std::pair<int, int> pull;                // a winning pull
		bool timed;                              // swept over the blade's angle too
		const char* takes;                       // a shot before the last: the target it takes
	};
	const Sweep sweeps[] = {
		{"level2", {}, {-67, 119}, false, "target_2"},
		{"level1", {{TOWER_X, TOWER_Y}}, {LOB_X, LOB_Y}, false, nullptr},
		{"level2", {{-67, 119}}, {-120, 60}, true, nullptr},
		{"level3", {{-100, 95}}, {-65, 105}, false, nullptr},
		{"level4", {{-145, 45}}, {-78, 60}, false, nullptr},
	};
	start();
	script("settings.levelPack = true");
	waitFor("demo: shot ready at ");
	for (const Sweep& sweep : sweeps)
	{
		std::vector<std::pair<int, int>> pulls = sweep.before;
		pulls.push_back(sweep.pull);
		int band = 0, longest = 0;
		std::string wins;
		for (int i = -3; i <= 3; ++i)
		{
			pulls.back() = stepped(sweep.pull, {-1, 1}, i);
			bool won = playGame(sweep.level, pulls, sweep.timed ? 2.2f : -1);
			if (sweep.takes)
				won = destroyedTargets().find(sweep.takes) != std::string::npos;
			band = won ? band + 1 : 0;
			longest = std::max(longest, band);
			wins += won ? '+' : '.';
		}
		std::fprintf(stderr, "sweep: %s shot %zu from %d,%d by -1,1: %s (%d in a row)\n", sweep.level, pulls.size(),
			sweep.pull.first, sweep.pull.second, wins.c_str(), longest);
		if (sweep.timed)
		{
			pulls.back() = sweep.pull;
			std::string phases;
			for (int j = 0; j < 16; ++j)
				phases += playGame(sweep.level, pulls, sixteenths(j)) ? '+' : '.';
			std::fprintf(stderr, "sweep: %s pull %d,%d over the blade's half turn %s\n", sweep.level, sweep.pull.first,
				sweep.pull.second, phases.c_str());
		}
	}
}
