// The demo played in a window: its panels (a level's result, the help page, the pause sign, the
// level choice, a locked level's and the ending), progress and the pack.
#include "DemoPlay.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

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

// Every label of the pack's panel (both its steps), the level choice and the Levels button lies
// inside its button at the sizes the help page fits: in the frame, the label's white shows
// inside the box and none of it on or past the box's right edge; a level not reached is greyed.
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
			const auto brighter = [&](int x, int y, int than) {
				const unsigned char* p = &frame[size_t(4 * ((h - 1 - y) * w + x))];
				return p[0] > than && p[1] > than && p[2] > than;
			};
			const std::vector<PanelButton> buttons = panelButtons(m_tap->lines("demo: buttons " + panel + ": ").back());
			ASSERT_FALSE(buttons.empty()) << panel;
			for (const PanelButton& b : buttons)
			{
				SCOPED_TRACE(panel + " " + b.label);
				// A level not reached is greyed: its label is light, never white.
				const bool locked = b.label.find("(not reached)") != std::string::npos;
				const int label = locked ? 140 : 180;
				const int left = b.x - b.w / 2, right = left + b.w, top = b.y - b.h / 2;
				int inside = 0, white = 0, past = 0;
				for (int y = top + 6; y < top + b.h - 6; ++y)
				{
					for (int x = left + 6; x < right - 6; ++x)
					{
						inside += brighter(x, y, label);
						white += brighter(x, y, 200);
					}
					for (int x = right - 5; x < std::min(w, right + 10); ++x)
						past += brighter(x, y, label);
				}
				EXPECT_GT(inside, 20);
				EXPECT_EQ(0, past);
				if (locked)
				{
					EXPECT_EQ(0, white);
				}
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
		script("for name, o in _G.pairs(loadedObjects.world) do if o.definition == 'BLOCK_TARGET' then demo.play.removed[name] = true end end");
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
	int ex = 0, ey = 0, ew = 0, eh = 0;
	const std::string endingAt = waitFor("demo: panel ending at ");
	ASSERT_EQ(4, std::sscanf(endingAt.c_str(), "%d,%d %dx%d", &ex, &ey, &ew, &eh)) << endingAt;
	m_host->tick();
	const int endX = ex + ew - 20, endY = ey + eh / 2;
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

// A lost game says it was lost, whatever it scored, and keeps no best: a level's best is a won
// game's score. Lost after scoring, the panel says "Level lost" with a best of 0, nothing is saved
// as the level's best and the next start shows none; a win afterwards is the level's first best.
TEST_F(DemoPlay, ALostGameSaysSoAndKeepsNoBest)
{
	start();
	for (size_t i = 1; i <= 3; ++i)
	{
		const std::pair<int, int> at = parsePair(waitFor("demo: shot ready at ", i));
		if (i == 1)
			pointFrom(at.first, at.second, at.first + TOWER_X, at.second + TOWER_Y);
		else
			pointFrom(at.first, at.second, at.first + 40, at.second);
		waitFor("demo: launch ", i);
	}
	waitFor("demo: level lost");
	const int score = std::atoi(m_tap->lines("demo: score ").back().c_str());
	ASSERT_GT(score, 0);
	EXPECT_EQ("Level lost: Score " + std::to_string(score) + "   Best 0", waitFor("demo: result "));
	EXPECT_TRUE(m_tap->lines("demo: new best ").empty());
	EXPECT_EQ(0.f, number("highscores.level1 or 0"));
	stop();
	start();
	EXPECT_EQ(" best 0", waitFor("demo: level level1 started,"));
	EXPECT_EQ(0.f, number("highscores.level1 or 0"));
	const std::pair<int, int> shot = parsePair(waitFor("demo: shot ready at ", 4));
	pointFrom(shot.first, shot.second, shot.first + TOWER_X, shot.second + TOWER_Y);
	waitFor("demo: shot ready at ", 5);
	lobOverTheTower();
	waitFor("demo: level won");
	EXPECT_EQ(1u, m_tap->lines("demo: new best ").size());
	EXPECT_EQ(0u, waitFor("demo: result ", 2).rfind("Level cleared!: Score ", 0));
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
	script("settings.levelPack = false demo.play.restart('level3')");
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
