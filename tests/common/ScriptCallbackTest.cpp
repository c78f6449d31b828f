// The functions the engine calls by name: a missing one is named with when it is called, and a
// script error inside one names the script file and line.
#include "GameFixture.h"
#include <support/Text.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Exception.h>
#include <fstream>
#include <regex>

namespace
{
/** The message of what f throws, "" when it throws nothing. */
template <class F> std::string thrown(F f)
{
	try
	{
		f();
	}
	catch (const lang::Exception& e)
	{
		return e.getMessage().format();
	}
	return "";
}
}

using ScriptCallbacks = GameTest;

TEST_F(ScriptCallbacks, RequiredOnesTheScriptLacksAreNamedWithWhenTheyAreCalled)
{
	start();
	EXPECT_EQ("", lua()->missingRequiredCallbacks());
	run("update = nil draw = nil");
	EXPECT_EQ("the game's script has no function update, called every frame\n"
			  "the game's script has no function draw, called every frame, after update, to draw it",
		lua()->missingRequiredCallbacks());
	// Removed after the start: the frame stops with the same words instead of "attempt to call a nil value".
	EXPECT_EQ("the game's script has no function update, called every frame", thrown([&] { lua()->update(1.f / 60.f); }));
	run("function update() end");
}

TEST_F(ScriptCallbacks, OptionalOnesTheScriptLacksAreSaidOnceAndSkipped)
{
	start();
	run("resolutionChanged = nil onLoadLuaFileFail = nil");
	testing::internal::CaptureStdout();
	for (int i = 0; i < 3; ++i)
	{
		app()->resolutionChanged();
		lua()->onLoadLuaFileFail("levels/x.lua");
	}
	const std::string log = testing::internal::GetCapturedStdout();
	EXPECT_EQ(1, support::countOf(log, "the game's script has no function resolutionChanged, called when the screen size changes; "
							 "the engine goes on without it\n")) << log;
	EXPECT_EQ(1, support::countOf(log, "the game's script has no function onLoadLuaFileFail, called at start, once for each script "
							 "or data file that failed to load; the engine goes on without it\n")) << log;
	frame();
}

TEST_F(ScriptCallbacks, AMissingOptionalOneNamesAFunctionOfANearName)
{
	start();
	const struct
	{
		const char* code;
		const char* said;
	} cases[] = {
		{"resolutionChanged = nil function resolutionChange() end",
			"the game's script has no function resolutionChanged, called when the screen size changes; the engine goes on "
			"without it (the script has a function resolutionChange: did you mean resolutionChanged?)\n"},
		// Three edits away, or not a function: nothing is guessed.
		{"resolutionChanged = nil resolutionChangd = 1 function resolutionChan() end",
			"the game's script has no function resolutionChanged, called when the screen size changes; the engine goes on "
			"without it\n"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.code);
		start();
		run(c.code);
		testing::internal::CaptureStdout();
		app()->resolutionChanged();
		const std::string log = testing::internal::GetCapturedStdout();
		EXPECT_EQ(1, support::countOf(log, c.said)) << log;
	}
}

TEST_F(ScriptCallbacks, OnesTheScriptNamesItselfAreAlwaysWanted)
{
	start();
	run("setNotificationCallback('onNotice')");
	EXPECT_EQ("the game's script has no function onNotice, called when a local notification arrives (named by setNotificationCallback)",
		thrown([&] { lua()->notificationReceived("hello"); }));
}

TEST_F(ScriptCallbacks, AnErrorInsideOneNamesTheScriptFileAndLine)
{
	int line = 0;
	std::ifstream source(TEST_BUNDLE_SOURCE "/scripts_common/gamelogic.lua");
	std::string text;
	for (int n = 1; std::getline(source, text); ++n)
	{
		if (text.find("function raiseAnError()") != std::string::npos)
			line = n;
	}
	ASSERT_GT(line, 0);
	start();
	const std::string message = thrown([&] { lua()->callScript("raiseAnError"); });
	// The script's path under the data folder, where its source is under the game's sources too;
	// the call stack names the function the engine called.
	const std::string file = "scripts_common/gamelogic.lua";
	EXPECT_EQ(file + ":" + std::to_string(line) + ": attempt to index local 'missing' (a nil value)\nCall stack:\n" + file +
			"(" + std::to_string(line) + ") in raiseAnError, called by the engine\n(end)\n",
		message);
}

TEST_F(ScriptCallbacks, ThePhysicsOnesAreWantedWhenPhysicsIsSwitchedOn)
{
	// A script that never runs physics needs none of them.
	start();
	run("applyForcesAtPhysicsStep = nil removeBlocks = nil clearLuaForceFunctions = nil");
	EXPECT_EQ("", lua()->missingRequiredCallbacks());
	frame();
	// Switching physics on names every one missing, from that call, and leaves physics off.
	const std::string message = thrown([&] {
		const std::string code = "setPhysicsEnabled(false, 'menu')\nsetPhysicsEnabled(true)\nsetPhysicsEnabled(true, 'menu')";
		io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
		lua()->getState()->compile(in, "test", lua());
	});
	EXPECT_EQ(0u, message.find("setPhysicsEnabled: the game's script has no function applyForcesAtPhysicsStep, called before "
							   "every physics step, while physics runs\n"
							   "the game's script has no function removeBlocks, called after every physics step, while physics runs\n"
							   "the game's script has no function clearLuaForceFunctions, called every frame after its physics "
							   "steps, while physics runs\nCall stack:\n")) << message;
	EXPECT_NE(std::string::npos, message.find("Call stack:\ntest(3)\n(end)")) << message;
	EXPECT_FALSE(lua()->isPhysicsEnabled());
	run("function applyForcesAtPhysicsStep() end function removeBlocks() end function clearLuaForceFunctions() end");
	run("setPhysicsEnabled(true, 'menu')");
	EXPECT_TRUE(lua()->isPhysicsEnabled());
	frame();
}
