/*
 * Builds the script-facing game object and controls when it starts, pauses and saves. The
 * constructor rejects a null app, then registers every script operation by topic and publishes the
 * input and object tables. It then creates an empty world with physics switched off and loads the
 * three save tables. It also hooks audio outputs so that they start only while this object exists,
 * is not paused, and settings allow audio. The destructor and saveOnExit share one flag, so the
 * save tables and purchase tables are written once. activate records the pause state before
 * anything else and only calls into the script after compilation.
 */
#include "GameLua.h"
#include "GameApp.h"
#include "WebViewLuaInterface.h"
#include <audio/AudioOutput.h>
#include <gr/Context.h>
#include <io/Files.h>
#include <io/detail/paths.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/throwError.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <lua/OperationCatalogue.h>
#include <utility>

namespace
{
// Called in the member initializer list, so a null app throws before any other member is built or
// used.
GameApp* checkedApp(GameApp* app)
{
	if (!app)
		lang::throwError(lang::Exception(lang::Format("GameLua needs its application")));
	return app;
}
}

GameLua::GameLua(GameApp* app, game::Resources* resources, lua::LuaState* state, gr::Context* context) :
	lua::LuaObject(state),
	m_app(checkedApp(app)),
	m_resources(resources),
	m_context(context),
	m_analytics(nullptr),
	m_keyPressed(state),
	m_keyReleased(state),
	m_keyHold(state),
	m_cursor(state),
	m_deterministicPhysics(false),
	m_multitouchSweep(state),
	m_multitouchZoom(state),
	m_objects(state),
	m_clippedText(state),
	m_blockTable(state),
	m_blockEditorTable(state),
	m_compileDone(false),
	m_contactsOff(false),
	m_startingCameraSet(false),
	m_accumulator(0.f),
	m_gravityForceMultiplier(4.f),
	m_levelGaveGravity(false),
	m_simulationIterations(0),
	m_simulationTimeStepMultiplier(0.f),
	m_simulationStorePointsSampler(0),
	m_simulationAimSpawnTime(0.f),
	m_simulationAimSpeed(0.f),
	m_bgColor(0),
	m_safeToQuit(false),
	m_poseSlot(0),
	m_rollingSoundHandles{-1, -1, -1},
	m_rollingVolumes{0.f, 0.f, 0.f},
	m_orderDirty(true),
	m_physicsDisableCount(1),
	m_deltaTimeMultiplier(1.f),
	m_simulationScale(1.f),
	m_levelLimits{0, 0, 0, 0},
	m_insideBox2D(0),
	m_sleepStep(0),
	m_aimStream(this),
	m_commerce(10, sm_purchaseItemIds, this),
	m_multitouchMouseWheelSimulation(false),
	m_gameCenter(nullptr),
	m_timerStart(0),
	m_stopWorkers(false),
	m_adFormat(io::FILEFORMAT_UNKNOWN),
	m_adReady(false),
	m_appsReady(false),
	m_appsTtl(0)
{
	m_localNotifications.addListener(this);
	nameOperationsInErrors();
	// By topic; the names label the reference of the operations (engine --list-operations).
	static const std::pair<const char*, void (GameLua::*)()> topics[] = {{"world", &GameLua::registerWorld},
		{"objects", &GameLua::registerObjects}, {"bodies", &GameLua::registerBodies}, {"joints", &GameLua::registerJoints},
		{"sensors", &GameLua::registerSensors}, {"queries", &GameLua::registerQueries}, {"aim", &GameLua::registerAim},
		{"trails", &GameLua::registerTrails}, {"scene", &GameLua::registerScene}, {"particles", &GameLua::registerParticles},
		{"drawing", &GameLua::registerDrawing}, {"files", &GameLua::registerFiles},
		{"purchases", &GameLua::registerPurchases}, {"leaderboards", &GameLua::registerLeaderboards},
		{"workers", &GameLua::registerWorkers}, {"platform", &GameLua::registerPlatform},
		{"utilities", &GameLua::registerUtilities}};
	// Each topic's section is opened before its register call, so that call's operations are filed
	// under the topic's name.
	for (const auto& topic : topics)
	{
		lua::OperationCatalogue::section("", topic.first);
		(this->*topic.second)();
	}

	publishScreen();
	setTable("keyPressed", m_keyPressed);
	setTable("keyReleased", m_keyReleased);
	setTable("keyHold", m_keyHold);
	setTable("cursor", m_cursor);
	setTable("multitouchSweep", m_multitouchSweep);
	setTable("multitouchZoom", m_multitouchZoom);
	m_multitouchZoom.setNumber("zoomCoolingTime", -1.f);
	setTable("clippedText", m_clippedText);
	setTable("objects", m_objects);

	// The world starts with zero gravity. The entry under the empty key matches the disable count
	// of 1 set in the initializer, so isPhysicsEnabled is false until that key is cleared.
	resetPhysicsWorld(b2Vec2(0.f, 0.f), true);
	m_physicsDisable[""] = 1;

	// A save killed half-way left its temporary file behind: nothing will finish it now.
	io::removeStaleTemporaries(io::detail::appdataPath());
	// Read after stale temporaries are removed, so a half-written save is not left beside the real
	// file. saveOnExit writes these same three tables back under the same file names.
	setTable("highscores", loadPersistentFile("highscores.lua"));
	setTable("settings", loadPersistentFile("settings.lua"));
	setTable("bi_data", loadPersistentFile("bi_data.lua"));

	setTable("blockTable", m_blockTable);
	m_blockTable.setTable("blocks", lua::LuaTable(state));

	m_particles.reset(new Particles(state, this, resources, "particles"));

	setBoolean("g_iapEnabled", true);

	m_webViews.reset(new lua::WebViewLuaInterface(app, state));

	// An output starts as it is made, so a sound made in createStartUpAssets or gameResumed plays there.
	// The registry may outlive this object (or go first): the listener asks whether this is still there.
	if (m_resources)
		m_resources->setOutputCreated([this, alive = std::weak_ptr<int>(m_lifetime)](audio::AudioOutput* output) {
			// The weak pointer expires when m_lifetime dies with this object, so a registry that
			// outlives it never calls into a destroyed object. An output skipped here because of a
			// pause is started by activate instead.
			if (!alive.expired() && !m_paused && audioEnabledBySettings())
				output->startOutput();
		});
}

GameLua::~GameLua()
{
	saveOnExit();
}

void GameLua::saveOnExit()
{
	// The destructor also calls this, so an earlier explicit call makes the destructor's call do
	// nothing.
	if (m_savedOnExit)
		return;
	// Workers are stopped before any save, since they write into this object while the tables are
	// being read.
	m_savedOnExit = true;
	// The workers write into this object: they end before anything else goes.
	stopWorkers();
	static const char* const saves[][2] = {
		{"bi_data.lua", "bi_data"}, {"settings.lua", "settings"}, {"highscores.lua", "highscores"}};
	for (const auto& save : saves)
		savePersistentLuaFile(save[0], save[1]);

	if (isString("deviceModel"))
	{
		const std::string model = getString("deviceModel");
		// Purchase tables are written encrypted only when deviceModel is a string naming neither
		// desktop model. If deviceModel is unset or not a string, none are written.
		if (model != "osx" && model != "windows")
		{
			static const char* const purchases[][2] = {
				{"gamepurchases.lua", "g_gamePurchasesTable"},
				{"zorrelpurchases.lua", "g_zorrelPurchasesTable"},
				{"episodepurchases.lua", "g_episodePurchasesTable"}};
			for (const auto& save : purchases)
				saveLuaFile(save[0], save[1], true);
		}
	}
}

void GameLua::createAssets()
{
	callScript("createStartUpAssets");
	// Without an output the script made none: there is nothing to limit.
	if (audio::AudioOutput* output = m_resources->getAudioOutput())
	{
		static const int limits[][2] = {{1, 4}, {2, 6}, {3, 3}, {4, 5}, {5, 5}};
		for (const auto& limit : limits)
			output->setClipCountLimit(limit[0], limit[1]);
	}
}

void GameLua::activate(bool active)
{
	m_paused = !active;
	// m_paused is recorded even before compilation, so a new output created meanwhile waits for
	// the next activation.
	if (!m_compileDone)
		return;
	// Before "gameResumed", so that it can play sounds.
	audio::AudioOutput* output = m_resources ? m_resources->getAudioOutput() : nullptr;
	if (active && output && !output->isStarted() && audioEnabledBySettings())
		output->startOutput();
	// Only an explicit false clears pending notifications. A missing or non-boolean setting leaves
	// them in place.
	if (m_appSettings.isBoolean("notifications") && !m_appSettings.getBoolean("notifications"))
		m_localNotifications.removeAllNotifications();
	callScript(active ? "gameResumed" : "gamePaused");
}

bool GameLua::audioEnabledBySettings() const
{
	// Each missing level defaults to enabled. For example, settings = {root = {audioEnabled =
	// false}} gives false, while settings = {root = {}} gives true.
	if (!isTable("settings"))
		return true;
	const lua::LuaTable settings = getTable("settings");
	if (!settings.isTable("root"))
		return true;
	const lua::LuaTable root = settings.getTable("root");
	return !root.isBoolean("audioEnabled") || root.getBoolean("audioEnabled");
}

void GameLua::draw()
{
	callScript("draw");
}

void GameLua::requestExit()
{
	m_app->quit(0);
}

void GameLua::logEvent(const std::string& name, const analytics::Analytics::Parameters& parameters)
{
	if (m_analytics)
		m_analytics->logEvent(name, parameters);
}

int GameLua::typeOf(const char* key) const
{
	// The restore object pops the member pushed below when it goes out of scope. The type is read
	// first, so the stack is unchanged on return.
	lua::LuaStackRestore restore(getState());
	pushMember(key);
	return getState()->type(-1);
}
