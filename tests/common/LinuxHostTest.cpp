/*
 * Runs the Linux host directly rather than through GameTest. The fixture points user folders at a
 * scratch directory and isolates analytics before each host is built, and options() fills in the
 * test bundle, size and platform services. Tests drive the host by hand with tick(),
 * becomeActive()/resignActive() and run() against a simulated clock. They read script state back
 * through the running App's GameLua, chiefly the calls list the callbacks append to.
 */
#include "GameFixture.h"
#include "HostServices.h"
#include <framework/linux/LinuxHost.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Exception.h>

namespace
{
class LinuxHostTest : public ::testing::Test
{
protected:
	ScratchDir m_dir;

	LinuxHostTest()
	{
		useScratchUserFolders(m_dir.path());
		isolateAnalytics();
	}

	framework::LinuxHost::Options options(int w = 960, int h = 640)
	{
		framework::LinuxHost::Options o;
		o.dataRoot = TEST_BUNDLE;
		o.userRoot = m_dir.path();
		o.width = w;
		o.height = h;
		addPlatformServices(o);
		return o;
	}

	static GameLua* lua() { return static_cast<GameApp*>(framework::App::get())->gameLua(); }
	// Reads the 1-based calls array until its first nil.
	static std::vector<std::string> calls()
	{
		std::vector<std::string> result;
		lua::LuaTable t = lua()->getTable("calls");
		for (int i = 1; !t.isNil(i); ++i)
			result.push_back(t.getString(i));
		return result;
	}
};
}

TEST_F(LinuxHostTest, APortraitSizeForTheLandscapeGameIsRefusedWithTheReason)
{
	try
	{
		// 640x960 is portrait, so the constructor must throw with a reason before any host exists.
		framework::LinuxHost host(options(640, 960));
		ADD_FAILURE() << "a portrait surface for the landscape game was made";
	}
	catch (lang::Exception& e)
	{
		EXPECT_NE(std::string::npos, e.getMessage().format().find("The game is landscape")) << e.getMessage().format();
	}
	framework::LinuxHost host(options(960, 640));
	EXPECT_EQ(gr::Context::ORIENTATION_LANDSCAPE_RIGHT, host.config().orientation);
	EXPECT_EQ(960, host.context()->width());
	EXPECT_EQ(640, host.context()->height());
	EXPECT_EQ(gr::Context::PLATFORM_GLES2, host.context()->platform());
}

TEST_F(LinuxHostTest, FramesRunOnTheSimulatedClock)
{
	framework::LinuxHost host(options());
	host.becomeActive();
	const int64_t start = framework::LinuxHost::simulatedTimeMicros();
	for (int i = 0; i < 30; ++i)
		host.tick();
	// Each tick advances the clock by 1000000/60 = 16666 µs, with integer division, so 30 ticks
	// give 499980 µs, which is about 0.5 s on the context.
	EXPECT_EQ(30 * (1000000 / 60), framework::LinuxHost::simulatedTimeMicros() - start);
	EXPECT_NEAR(0.5f, host.context()->time(), 1e-3f);
	EXPECT_EQ(30.f, lua()->getNumber("frames"));
}

TEST_F(LinuxHostTest, ActivationReachesTheScriptsUnlessTheAppStoppedUpdates)
{
	framework::LinuxHost host(options());
	host.becomeActive();
	// A tick while resigned does not run the script update, so frames stays 0.
	host.resignActive();
	host.tick();
	EXPECT_EQ(0.f, lua()->getNumber("frames"));
	host.becomeActive();
	// With updates stopped, the pause is still delivered, but the final becomeActive is not: the
	// expected list ends with gamePaused.
	host.os()->stopUpdate();
	host.resignActive();
	host.becomeActive();
	EXPECT_FALSE(host.isUpdating());
	const std::vector<std::string> expected = {"updateValues", "createStartUpAssets", "gameResumed", "gamePaused",
		"gameResumed", "gamePaused"};
	EXPECT_EQ(expected, calls());
	host.os()->startUpdate();
	EXPECT_TRUE(host.isUpdating());
}

TEST_F(LinuxHostTest, AStopRequestEndsTheRunAndStillSaves)
{
	{
		framework::LinuxHost host(options());
		// A stop requested before run() ends the run without using its 100 frames, yet shutdown
		// still writes settings.lua.
		framework::LinuxHost::requestStop();
		host.run(100);
		EXPECT_FALSE(framework::App::initialized());
	}
	EXPECT_TRUE(GameTest::exists(m_dir.path() + "/settings.lua"));
}

TEST_F(LinuxHostTest, TheLastFrameIsCaptured)
{
	framework::LinuxHost::Options o = options(96, 64);
	o.captureFile = m_dir.path() + "/frame.png";
	{
		framework::LinuxHost host(o);
		host.run(3);
	}
	const std::vector<unsigned char> png = GameTest::readBytes(o.captureFile);
	ASSERT_GT(png.size(), 8u);
	// 0x89 followed by 'P' begins the PNG signature.
	EXPECT_EQ(0x89, png[0]);
	EXPECT_EQ('P', png[1]);
}

TEST_F(LinuxHostTest, AScriptErrorInAFrameEndsTheLoop)
{
	framework::LinuxHost host(options());
	host.becomeActive();
	// Replaces "update" with a function that raises an error.
	const std::string code = "update = function() _G.error('boom') end";
	io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
	lua()->getState()->compile(in, "crash", lua());
	// The script error escapes tick() as a lang::Exception, and the last analytics event records
	// it with the error text.
	EXPECT_THROW(host.tick(), lang::Exception);
	const auto events = loggedEvents();
	ASSERT_FALSE(events.empty());
	EXPECT_EQ("Game crashed", events.back().name());
	EXPECT_NE(std::string::npos, events.back().parameters().at("exception").find("boom"));
}

TEST_F(LinuxHostTest, TurningToTheOtherLandscapeKeepsTheSurface)
{
	framework::LinuxHost host(options());
	host.os()->setOrientation(gr::Context::ORIENTATION_LANDSCAPE_LEFT);
	EXPECT_EQ(gr::Context::ORIENTATION_LANDSCAPE_LEFT, host.context()->orientation());
	EXPECT_EQ(960, host.context()->width());
	EXPECT_EQ(640, host.context()->height());
	// The game hears of the new size.
	EXPECT_EQ("resolutionChanged", calls().back());
}

TEST_F(LinuxHostTest, FrameStepsAreClampedToATenthOfASecond)
{
	framework::LinuxHost host(options());
	host.becomeActive();
	const struct
	{
		int64_t gap;
		float step;
	} cases[] = {{2000000 - 16666, 0.1f}, {-1000000 - 16666, 0.f}, {50000 - 16666, 0.05f}};
	for (const auto& c : cases)
	{
		const float before = host.context()->time();
		framework::LinuxHost::advanceClock(c.gap);
		host.tick();
		EXPECT_NEAR(c.step, host.context()->time() - before, 1e-4f) << c.gap;
	}
}
