// The game in a window: the back key, web pages over a letterbox, presses during the game's own
// stop, and the demo's sky under a held button.
#include "GameFixture.h"
#include "HostServices.h"
#include "SdlMouse.h"
#include <framework/linux/LinuxHost.h>
#include <io/ByteArrayInputStream.h>
#include <pf/WebView.h>
#include <SDL.h>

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
