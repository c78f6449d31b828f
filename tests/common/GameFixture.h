#ifndef TESTS_COMMON_GAMEFIXTURE_H
#define TESTS_COMMON_GAMEFIXTURE_H

#include "GameApp.h"
#include <analytics/AnalyticsEvent.h>
#include "NullOSInterface.h"
#include <gr/gl/EGLHeadlessView.h>
#include <gtest/gtest.h>
#include <lua/LuaState.h>
#include <support/TempDir.h>
#include <string>
#include <vector>

/** A fresh folder under /tmp, removed with everything in it. */
class ScratchDir
{
public:
	~ScratchDir();
	const std::string& path() const { return m_dir.path(); }

private:
	// Made or the test stops: without it the game's user folders would be "/config" and the like.
	support::TempDir m_dir{"gamecore_test"};
};

typedef NullOSInterface TestOS;

/**
 * Points the user's settings, state, cache and data folders into the folder: whatever the platform
 * services or analytics write stays there, never in the home folder or an earlier test's folder.
 */
void useScratchUserFolders(const std::string& folder);
/** A fresh analytics client reporting to a closed local port; its shared and cache files go into
 * the user folders as they are set (useScratchUserFolders). */
void isolateAnalytics();
/** The events of the current analytics session. */
std::vector<analytics::AnalyticsEvent> loggedEvents();


/**
 * The game on the test bundle (tests/data/common/bundle, packed at build
 * time) with a scratch documents folder, drawn on a headless GLES 2 context.
 */
class GameTest : public ::testing::Test
{
protected:
	ScratchDir m_dir;
	TestOS m_os;
	lang::Ptr<gr::gl::EGLHeadlessView> m_view;
	lang::Ptr<gr::Context> m_context;

	GameTest();
	~GameTest() override;

	/** Makes the game on a surface of that size (landscape when wider than tall). */
	GameApp* start(int width = 960, int height = 640);
	/** Deletes the game, which saves its files, and waits until they are on disk. */
	void stop();
	GameApp* app() const;
	GameLua* lua() const { return app()->gameLua(); }
	void frame(float dt = 1.f / 60.f);

	/** Runs script text in the game table; a script error fails the test. */
	void run(const std::string& code);
	/** The value of a script expression as text through tostring. */
	std::string eval(const std::string& expression);

	std::string userFile(const std::string& name) const { return m_dir.path() + "/" + name; }
public:
	static std::vector<unsigned char> readBytes(const std::string& path);
	static void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
	static bool exists(const std::string& path);
};

#endif
