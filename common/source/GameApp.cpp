/*
 * Runs the game on top of the framework: the constructor wires the folder names, the script
 * interpreter, its resources, analytics and the leaderboard service in a fixed order, and each
 * frame then feeds input into script tables before running and drawing the scripts. GameLua
 * carries every path and flag the scripts read, and the services report to it. update advances
 * zoom and key state first, so the script frame sees this frame's input. The destructor undoes
 * construction in reverse, saving the game before the services close.
 */
#include "GameApp.h"
#include "GameRatingPrompt.h"
#include <audio/AudioOutput.h>
#include <gr/Context.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/Thread.h>
#include <lang/throwError.h>
#include <lua/LuaStackRestore.h>
#include <pf/Launcher.h>
#include <algorithm>

namespace
{
struct DataFolders
{
	// Folder names relative to the data path; data is the root the others hang from, and shaders
	// also give the context its shader path.
	std::string data, images, fonts, audio, localization, levels, scripts, commonScripts, device, shaders;
};

// Filled by configure, or by the constructor when configure has not run.
DataFolders s_folders;
}

// Only the first key is used below, to start the session.
const char* const GameApp::s_analyticsKeys[2] = {"ENH42GKBU4PRHVLV7738", "ENX83KVLO1TGNOTE4106"};

namespace framework
{
// Allows only the two landscape orientations and the GLES2 renderer.
void configure(App::Configuration& config, OSInterface&)
{
	config.autoOrientations.push_back(gr::Context::ORIENTATION_LANDSCAPE_RIGHT);
	config.autoOrientations.push_back(gr::Context::ORIENTATION_LANDSCAPE_LEFT);
	config.renderer.push_back(gr::Context::PLATFORM_GLES2);
	s_folders = {"data_iphone", "images", "fonts", "audio", "localization", "levels", "scripts", "scripts_common", "iphone", "shaders"};
}

App* init(OSInterface* os, gr::Context* context)
{
	return new GameApp(context, os);
}
}

// Builds only the framework base, with no game or services; the destructor and the handlers below
// check m_gameLua before using it.
GameApp::GameApp(StandIn, framework::OSInterface& os) :
	framework::App(&os)
{
}

GameApp::GameApp(gr::Context* context, framework::OSInterface* os) :
	framework::App(os),
	m_luaState(new lua::LuaState()),
	m_context(context)
{
	// The sound device opens while the scripts compile, not when they ask for it. Not sooner: its
	// libraries' loading would hold up the window's (GL's) on the loader's lock.
	audio::AudioOutput::openDeviceAhead();
	// An empty data name means configure was never called, so the same defaults are used.
	if (s_folders.data.empty())
		s_folders = {"data_iphone", "images", "fonts", "audio", "localization", "levels", "scripts", "scripts_common", "iphone", "shaders"};
	m_luaResources = new game::LuaResources(m_luaState, context);
	m_luaResources->setURLOpener([](const std::string& url) { return pf::Launcher().openURL(url); });

	setDataPath(s_folders.data);
	context->setShaderPath(path(s_folders.shaders) + "/");
	m_luaResources->setPath(path(""));

	std::string device = s_folders.device;
	// A 960-or-wider by exactly 640 screen gets its own model name; 960×640 gives "iphone4",
	// 1136×640 too, while 1024×768 keeps the configured device name.
	if (context->width() >= 960 && context->height() == 640)
		device = "iphone4";

	// The paths set above must be in place before the game object and the scripts it loads read
	// them.
	m_gameLua = new GameLua(this, m_luaResources->getResources(), m_luaState, context);
	m_gameLua->resetTimer();

	// The scripts' data paths and device flags.
	m_gameLua->setString("deviceModel", device);
	m_gameLua->setString("scriptPath", s_folders.scripts);
	m_gameLua->setString("commonScriptPath", s_folders.commonScripts);
	m_gameLua->setString("levelPath", s_folders.levels);
	m_gameLua->setString("imagePath", s_folders.images);
	m_gameLua->setString("fontPath", s_folders.fonts);
	m_gameLua->setString("audioPath", s_folders.audio);
	m_gameLua->setString("localizationPath", s_folders.localization);
	m_gameLua->setString("shaderPath", s_folders.shaders);

	// Purchases are loaded before any script runs, so the scripts start with them known.
	m_gameLua->loadPurchases();

	// These data files fill the named globals; a failure is recorded rather than thrown and is
	// reported after the main script compiles.
	m_gameLua->loadLuaFile(s_folders.scripts + "/starLimits.lua", "starTable", false, false);
	m_gameLua->loadLuaFile(s_folders.scripts + "/gamecenter/iphone/leaderboards.lua", "leaderboards", false, false);
	m_gameLua->loadLuaFile(s_folders.scripts + "/gamecenter/iphone/achievements.lua", "", false, false);

	m_gameLua->compile(s_folders.commonScripts + "/gamelogic.lua");
	// Without the main script every callback would call nil: stop here, with the cause.
	if (!m_gameLua->compileDone())
		lang::throwError(lang::Exception(lang::Format("cannot load the main script {0}: {1}",
			path(s_folders.commonScripts + "/gamelogic.lua"), m_gameLua->compileError())));

	// Reported only now, so the handlers the main script defines can react; the list is then
	// cleared so the same failures are not reported twice.
	for (const std::string& name : m_gameLua->failedFiles())
		m_gameLua->onLoadLuaFileFail(name);
	m_gameLua->setUseTestAds(false);
	m_gameLua->clearFailedFiles();

	// Shaders are prebuilt only on these two platforms; elsewhere nothing is created here.
	if (context->platform() == gr::Context::PLATFORM_GLES2 || context->platform() == gr::Context::PLATFORM_3)
	{
		for (const char* shader : {"/2d-sprite-alpha-masked", "/2d-sprite", "/2d-sprite-alpha", "/2d-vertexcolor-alpha", "/2d-vertexcolor"})
			context->createShader(path(s_folders.shaders) + shader, 0);
	}

	lua::LuaTable pressed = m_gameLua->getTable("keyPressed");
	lua::LuaTable released = m_gameLua->getTable("keyReleased");
	lua::LuaTable hold = m_gameLua->getTable("keyHold");
	// Every key code, not only the few publishKeys refreshes, starts out false, so scripts never
	// read nil for a key.
	for (int code = 0; code < KEY_COUNT; ++code)
	{
		const char* name = toString(static_cast<KeyType>(code));
		pressed.setBoolean(name, false);
		released.setBoolean(name, false);
		hold.setBoolean(name, false);
	}

	m_analytics.reset(new analytics::Analytics());
	// Before the start: the start-of-session report carries the screen size.
	m_analytics->setScreenSize(context->width(), context->height());
	// The game gets the analytics object before the session starts, and is detached from it in the
	// destructor before it is destroyed.
	m_gameLua->prepareAnalytics(m_analytics.get());
	m_analytics->startSession(s_analyticsKeys[0]);

	// Logged only when the scripts defined the global as a string.
	if (m_gameLua->typeOf("customerString") == lua::LuaState::TYPE_STRING)
	{
		const std::string customer = m_gameLua->getString("customerString");
		lang::Debug::printf("Customer string: %s\n", customer.c_str());
		m_analytics->logEvent("Customer String", {{"ID", customer}});
	}

	m_gameLua->setString("g_iOSVersion", pf::DeviceInfo().getOSVersion());
	m_gameLua->createAssets();

	m_gameCenter.reset(new GameCenter(this, m_gameLua, context));
	// Scripts learn through gameCenterSupported whether the service exists; the service object is
	// made either way so later calls on it stay valid.
	if (GameCenter::isGameCenterAvailable())
	{
		m_gameLua->setBoolean("gameCenterSupported", true);
		m_gameCenter->firstInit();
	}
	else
	{
		lang::Debug::printf("GameCenter support not available.\n");
		m_gameLua->setBoolean("gameCenterSupported", false);
	}

	game::Resources* resources = m_luaResources->getResources();
	resources->loadLocale("TEXTS_BASIC", "en_EN");
	resources->useLocale("en_EN");

	// Full volume unless the saved settings hold a number; the stack restore pops the member
	// pushed for the type check.
	float volume = 1.f;
	if (m_gameLua->isTable("settings"))
	{
		lua::LuaTable settings = m_gameLua->getTable("settings");
		lua::LuaStackRestore restore(m_luaState);
		settings.pushMember("volume");
		if (m_luaState->type(-1) == lua::LuaState::TYPE_NUMBER)
			volume = settings.getNumber("volume");
	}
	resources->setMasterVolume(volume);

	GameRatingPrompt::appStarted();
	// -1 marks that no zoom ease is running; easeZoom skips until mouseWheel starts one.
	m_zoomEaseTime = -1.f;
	m_zoomEaseDuration = -1.f;
	m_smoothZooming = true;
}

// Order matters: analytics closes before the game drops its pointer, and workers stop before the
// services they may call are released.
GameApp::~GameApp()
{
	// A stand-in made no game and no services.
	if (!m_gameLua)
		return;
	// The game's files go to the writer first: they reach the disk while the services close.
	m_gameLua->saveOnExit();
	// A normal exit closes the analytics session; after a crash the next start reports it.
	if (!m_crashed)
		m_analytics->willTerminate();
	m_analytics->endSession();
	m_gameLua->prepareAnalytics(nullptr);
	m_analytics.reset();
	m_gameLua->stopWorkers();
	GameRatingPrompt::appEnded();
	m_gameCenter.reset();
	m_luaResources = nullptr;
	m_gameLua = nullptr;
	m_luaState = nullptr;
}

// Input is handled before the script frame: zoom, pinch, then key edges, and the volume keys read
// the flags publishKeys has just written.
void GameApp::update(float dt, gr::Context* context, int)
{
	easeZoom(dt);
	pinch();
	publishKeys();
	volumeKey("VOLUME_UP", 0.1f);
	volumeKey("VOLUME_DOWN", -0.1f);
	{
		gr::Context::RenderScene scene(context);
		// A wheel event becomes seen at the first frame after it, so wheelTriggered stays true for
		// one whole script update and is cleared after that frame is drawn.
		if (m_wheelEvent)
			m_wheelSeen = true;
		// Queued service answers run before the script update, so it sees their results in the
		// same frame.
		try
		{
			m_gameCenter->runCompletions();
			m_gameLua->update(dt);
		}
		catch (lang::Exception& e)
		{
			// The crash flag makes the destructor skip willTerminate; the exception is logged,
			// then after a three-second wait rethrown unchanged.
			m_crashed = true;
			m_analytics->logEvent("Game crashed", {{"exception", e.getMessage().format()}});
			lang::Thread::sleep(3000);
			throw;
		}
		// Opaque: the context takes alpha from the top byte, and a capture keeps it.
		context->clear(0xFF000000u | m_gameLua->getBGColor(), true, true, true);
		m_gameLua->draw();
	}
	// Presented after the scene scope closes, so the scene is finished first.
	context->present();
	context->statistics().reset();
	if (m_wheelEvent && m_wheelSeen)
	{
		m_gameLua->getTable("cursor").setBoolean("wheelTriggered", false);
		m_wheelEvent = false;
		m_wheelSeen = false;
	}
}

void GameApp::resolutionChanged()
{
	// Without a game there is nothing to tell.
	if (!m_gameLua)
		return;
	m_gameLua->publishScreen();
	if (m_analytics)
		m_analytics->setScreenSize(m_context->width(), m_context->height());
	m_gameLua->callScript("resolutionChanged");
}

void GameApp::activate(bool active)
{
	framework::App::activate(active);
	if (m_gameLua)
		m_gameLua->activate(active);
	if (m_analytics)
	{
		if (active)
			m_analytics->didBecomeActive();
		else
			m_analytics->willResignActive();
	}
	if (!active)
		GameRatingPrompt::appResignedActive();
}

// Deactivating always reports success; activating starts output only when the settings allow audio
// and an output exists, and returns that start's result, while input starts whenever an input
// exists.
bool GameApp::activateAudio(bool active)
{
	m_audioActive = active;
	const bool enabled = m_gameLua->audioEnabledBySettings();
	game::Resources* resources = m_luaResources->getResources();
	if (!active)
	{
		resources->stopAudioInput();
		resources->stopAudioOutput();
		return true;
	}
	bool started = true;
	if (enabled && resources->getAudioOutput())
		started = resources->getAudioOutput()->startOutput();
	if (resources->getAudioInput())
		resources->startAudioInput();
	return started;
}

bool GameApp::safeToQuit()
{
	return m_gameLua->safeToQuit();
}

void GameApp::setMouseAvailable(bool available)
{
	if (m_gameLua)
		m_gameLua->setBoolean("g_mouseAvailable", available);
}
