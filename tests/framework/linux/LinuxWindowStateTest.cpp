// The window's kept state: read back as written; a damaged or unreadable file is named and ignored.
#include <framework/linux/LinuxWindowState.h>
#include <support/TempDir.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

using framework::LinuxWindowState;

TEST(LinuxWindowStateTest, AKeptStateIsReadBackAndADamagedOneIsNamedAndIgnored)
{
	support::TempDir dir;
	const std::string path = dir.path() + "/window.json";
	LinuxWindowState state;
	EXPECT_FALSE(LinuxWindowState::read(path, state));

	LinuxWindowState kept;
	kept.width = 700;
	kept.height = 450;
	kept.maximised = true;
	std::ofstream(path) << kept.text();
	ASSERT_TRUE(LinuxWindowState::read(path, state));
	EXPECT_EQ(state, kept);

	const char* damaged[] = {"", "{", "[]", "{\"width\": 700, \"height\": 450}", "{\"width\": 0, \"height\": 450, \"maximised\": false}",
		"{\"width\": 700.5, \"height\": 450, \"maximised\": false}", "{\"width\": 700, \"height\": 99999, \"maximised\": false}",
		"{\"width\": \"700\", \"height\": 450, \"maximised\": false}", "{\"width\": 700, \"height\": 450, \"maximised\": 1}"};
	for (const char* text : damaged)
	{
		SCOPED_TRACE(text);
		std::ofstream(path, std::ios::trunc) << text;
		LinuxWindowState read = kept;
		testing::internal::CaptureStdout();
		EXPECT_FALSE(LinuxWindowState::read(path, read));
		std::fflush(stdout);
		const std::string said = testing::internal::GetCapturedStdout();
		EXPECT_NE(said.find(path + ": the window's size is damaged"), std::string::npos) << said;
		EXPECT_EQ(read, kept);
	}
	// A folder in its place cannot be read: named too.
	std::remove(path.c_str());
	::mkdir(path.c_str(), 0755);
	testing::internal::CaptureStdout();
	EXPECT_FALSE(LinuxWindowState::read(path, state));
	std::fflush(stdout);
	EXPECT_NE(testing::internal::GetCapturedStdout().find(path + ": the window's size cannot be read"), std::string::npos);
}
