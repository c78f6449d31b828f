#include "GameFixture.h"
#include <cipher/Cipher.h>
#include <io/FileWriter.h>
#include <support/OddFiles.h>
#include <support/SyncRecorder.h>
#include <string>
#include <sys/stat.h>

namespace
{
std::vector<unsigned char> bytesOf(const std::string& text)
{
	return std::vector<unsigned char>(text.begin(), text.end());
}

std::vector<unsigned char> enciphered(const std::string& text)
{
	std::vector<unsigned char> out;
	EXPECT_TRUE(encrypt(getVariableKey(), bytesOf(text), out));
	return out;
}
}

typedef GameTest SaveFiles;

TEST_F(SaveFiles, FirstStartReportsEachFileAsCreated)
{
	start();
	EXPECT_EQ("File Created:highscores.lua", eval("failed[1]"));
	EXPECT_EQ("File Created:settings.lua", eval("failed[2]"));
	EXPECT_EQ("File Created:bi_data.lua", eval("failed[3]"));
	EXPECT_EQ("File Created:gamepurchases.lua", eval("failed[4]"));
	EXPECT_EQ("table", eval("_G.type(highscores)"));
	EXPECT_EQ("nil", eval("_G.next(highscores)"));
	EXPECT_EQ("iphone4", eval("deviceModel"));
	EXPECT_EQ("scripts", eval("scriptPath"));
	EXPECT_EQ("scripts_common", eval("commonScriptPath"));
}

TEST_F(SaveFiles, RoundTripEncipheredThroughRestart)
{
	start();
	run("highscores.level1 = 1234.5; highscores.names = {'a', 'b'}; settings.volume = 0.5;"
		"settings.root = {audioEnabled = false}; g_gamePurchasesTable.full = true");
	stop();
	for (const char* name : {"highscores.lua", "settings.lua", "bi_data.lua", "gamepurchases.lua"})
	{
		const auto bytes = readBytes(userFile(name));
		EXPECT_FALSE(bytes.empty()) << name;
		EXPECT_EQ(0u, bytes.size() % 16) << name;
		std::vector<unsigned char> plain;
		EXPECT_TRUE(decrypt(getVariableKey(), bytes, plain)) << name;
	}
	start();
	EXPECT_EQ("nil", eval("failed[1]"));
	EXPECT_EQ("1234.5", eval("highscores.level1"));
	EXPECT_EQ("b", eval("highscores.names[2]"));
	EXPECT_EQ("false", eval("settings.root.audioEnabled"));
	EXPECT_EQ("true", eval("g_gamePurchasesTable.full"));
	EXPECT_FLOAT_EQ(0.5f, app()->luaResources()->getMasterVolume());
}

TEST_F(SaveFiles, UnreadableFilesAreKeptAsideAndNeverOverwritten)
{
	// Each with the cause the log gives (none checked for a script error's own text).
	const struct
	{
		const char* first;
		std::vector<unsigned char> second;
		const char* cause;
	} cases[] = {
		{"garbage of 17 bytes", std::vector<unsigned char>(17, 0xA5),
			"(cannot decipher settings.lua: truncated (17 bytes is no whole number of 16-byte blocks))"},
		{"enciphered non-table text", enciphered("this is not lua"), nullptr},
		{"truncated cipher text", [] {
			std::vector<unsigned char> whole = enciphered("starts = 12345678901234567890");
			whole.resize(16);
			return whole;
		}(), "(cannot decipher settings.lua: bad padding)"},
		{"empty file", {}, "(the file is empty)"},
		{"enciphered with another key", [] {
			std::vector<unsigned char> out;
			encrypt(getStaticKey(), bytesOf("starts = 5"), out);
			return out;
		}(), "(cannot decipher settings.lua: bad padding)"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.first);
		std::remove(userFile("settings.lua").c_str());
		std::remove(userFile("settings.lua.bad").c_str());
		writeBytes(userFile("settings.lua"), c.second);
		testing::internal::CaptureStdout();
		start();
		const std::string log = testing::internal::GetCapturedStdout();
		EXPECT_NE(std::string::npos, log.find("settings.lua.bad")) << log;
		if (c.cause)
		{
			EXPECT_NE(std::string::npos, log.find(std::string("settings.lua could not be read ") + c.cause + "; kept as ")) << log;
		}
		EXPECT_EQ("nil", eval("_G.next(settings)"));
		// Not reported as a new file: it existed.
		run("seen = 'no'; for _, n in _G.ipairs(failed) do if n == 'File Created:settings.lua' then seen = n end end");
		EXPECT_EQ("no", eval("seen"));
		EXPECT_FALSE(exists(userFile("settings.lua")));
		run("settings.fresh = 1");
		stop();
		EXPECT_EQ(c.second, readBytes(userFile("settings.lua.bad")));
		EXPECT_TRUE(exists(userFile("settings.lua")));
	}
}

// A FIFO, a link to /dev/zero or a huge sparse file as a save: the start neither waits for ever
// nor fills the memory; it is named with its cause, and the game runs without it and never saves over it.
TEST_F(SaveFiles, ASaveThatIsNoPlainFileIsNamedAndNeverSavedOver)
{
	// The bound counts what a running game holds, measured on a first run with no saves.
	start();
	const unsigned long long running = support::addressSpaceInUse();
	stop();
	for (const std::string table : {"settings", "highscores"})
	{
		const std::string name = table + ".lua";
		for (const support::OddFile kind : support::kOddFiles)
		{
			SCOPED_TRACE(name + " as " + support::oddFileName(kind));
			const std::string path = userFile(name);
			std::remove(path.c_str());
			ASSERT_TRUE(support::makeOddFile(kind, path));
			testing::internal::CaptureStdout();
			{
				support::AddressSpaceBound bound(running);
				start();
			}
			const std::string log = testing::internal::GetCapturedStdout();
			EXPECT_NE(std::string::npos, log.find("Save file " + path + " cannot be read (" + support::oddFileCause(kind))) << log;
			EXPECT_EQ("nil", eval("_G.next(" + table + ")"));
			run("seen = 'no'; for _, n in _G.ipairs(failed) do if n == 'File Created:" + name + "' then seen = n end end");
			EXPECT_EQ("no", eval("seen"));
			run("settings.volume = 1; highscores.best = 9999");
			stop();
			EXPECT_TRUE(support::oddFileStays(kind, path));
			EXPECT_FALSE(exists(path + ".bad"));
			std::remove(path.c_str());
		}
	}
}

// One naming scheme for every file set aside: .bad, .bad.2, .bad.3, ...; an earlier copy stays.
TEST_F(SaveFiles, TakenBadNamesGetANumber)
{
	writeBytes(userFile("settings.lua.bad"), bytesOf("old"));
	writeBytes(userFile("settings.lua.bad.2"), bytesOf("older"));
	writeBytes(userFile("settings.lua"), bytesOf("@@@"));
	start();
	EXPECT_EQ(bytesOf("old"), readBytes(userFile("settings.lua.bad")));
	EXPECT_EQ(bytesOf("older"), readBytes(userFile("settings.lua.bad.2")));
	EXPECT_EQ(bytesOf("@@@"), readBytes(userFile("settings.lua.bad.3")));
	EXPECT_FALSE(exists(userFile("settings.lua.bad.1")));
}

// A file that is there but cannot be read is not a new one: perhaps only this run cannot read
// it (another user's, a disk error), so it is named with its cause and never saved over.
TEST_F(SaveFiles, AFileThatCannotBeReadIsNeverSavedOver)
{
	ASSERT_EQ(0, ::mkdir(userFile("settings.lua").c_str(), 0755));
	testing::internal::CaptureStdout();
	start();
	std::string log = testing::internal::GetCapturedStdout();
	EXPECT_NE(std::string::npos, log.find("Save file " + userFile("settings.lua") +
		" cannot be read (a folder is in its place); the game starts without it and leaves it as it is")) << log;
	EXPECT_EQ("nil", eval("_G.next(settings)"));
	run("seen = 'no'; for _, n in _G.ipairs(failed) do if n == 'File Created:settings.lua' then seen = n end end");
	EXPECT_EQ("no", eval("seen"));
	// The game runs on; its saves of that file are refused with a line, the others made.
	run("settings.volume = 1; highscores.best = 9999");
	frame();
	testing::internal::CaptureStdout();
	run("savePersistentLuaFile('settings.lua', 'settings')");
	stop();
	log = testing::internal::GetCapturedStdout();
	const std::string refused = "Not saving " + userFile("settings.lua") +
		": the file there could not be read at start (a folder is in its place) and is left as it is";
	EXPECT_NE(std::string::npos, log.find(refused)) << log;
	EXPECT_NE(log.find(refused), log.rfind(refused)) << "refused at exit too: " << log;
	struct stat st;
	EXPECT_EQ(0, ::stat(userFile("settings.lua").c_str(), &st));
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	EXPECT_FALSE(exists(userFile("settings.lua.bad")));
	start();
	EXPECT_EQ("9999", eval("highscores.best"));
}

// The disk is the writer thread's: a frame that saves goes on while the file is synced, and
// a load in the same run gets what was saved.
TEST_F(SaveFiles, AFrameThatSavesDoesNotWaitForTheDisk)
{
	start();
	support::HeldFileSyncs disk;
	run("highscores.best = 12; savePersistentLuaFile('highscores.lua', 'highscores')");
	frame();
	ASSERT_TRUE(disk.waitForSyncs(1));
	EXPECT_FALSE(exists(userFile("highscores.lua")));
	EXPECT_EQ(12.f, lua()->loadPersistentFile("highscores.lua").getNumber("best"));
	disk.release();
	stop();
	std::vector<unsigned char> plain;
	EXPECT_TRUE(decrypt(getVariableKey(), readBytes(userFile("highscores.lua")), plain));
}

// A save killed half-way leaves its temporary file: the next start removes it.
TEST_F(SaveFiles, TemporaryFilesOfAKilledSaveAreRemovedAtStart)
{
	writeBytes(userFile("settings.lua.tmp"), bytesOf("half a save of an older version"));
	writeBytes(userFile("highscores.lua.tmpA1b2C3"), bytesOf("half a save"));
	writeBytes(userFile("notes.txt"), bytesOf("the player's"));
	start();
	EXPECT_FALSE(exists(userFile("settings.lua.tmp")));
	EXPECT_FALSE(exists(userFile("highscores.lua.tmpA1b2C3")));
	EXPECT_TRUE(exists(userFile("notes.txt")));
}

TEST_F(SaveFiles, PlainTextFilesAreRead)
{
	writeBytes(userFile("highscores.lua"), bytesOf("level1 = 77\nnames = {\"x\"}\n"));
	start();
	EXPECT_EQ("77", eval("highscores.level1"));
	EXPECT_EQ("x", eval("highscores.names[1]"));
	EXPECT_FALSE(exists(userFile("highscores.lua.bad")));
	// A plain save asked for by a script reads back the same way.
	run("plainData = {a = 1}; saveLuaFile('plain.lua', 'plainData', false)");
	io::FileWriter::flush();
	EXPECT_EQ(bytesOf("a = 1\n"), readBytes(userFile("plain.lua")));
	lua::LuaTable t = lua()->loadPersistentFile("plain.lua");
	EXPECT_EQ(1.f, t.getNumber("a"));
}

TEST_F(SaveFiles, AScriptErrorInADecipheredFileIsReported)
{
	start();
	writeBytes(userFile("later.lua"), enciphered("x = = 1"));
	lua::LuaTable t = lua()->loadPersistentFile("later.lua");
	EXPECT_EQ(0, t.size());
	const auto events = loggedEvents();
	ASSERT_FALSE(events.empty());
	EXPECT_EQ("Load failed", events.back().name());
	EXPECT_EQ("later.lua", events.back().parameters().at("Filename"));
	EXPECT_FALSE(events.back().parameters().at("Reason").empty());
	EXPECT_TRUE(exists(userFile("later.lua.bad")));
}

TEST_F(SaveFiles, SavesOfNonTablesOpenNoFile)
{
	writeBytes(userFile("keep.lua"), bytesOf("old = 1"));
	start();
	run("notATable = 5; savePersistentLuaFile('keep.lua', 'notATable'); saveLuaFile('keep.lua', 'missing', true)");
	EXPECT_EQ(bytesOf("old = 1"), readBytes(userFile("keep.lua")));
	EXPECT_FALSE(exists(userFile("keep.lua.tmp")));
}

TEST_F(SaveFiles, AFailedSaveIsLoggedAndTheOthersStillRun)
{
	start();
	run("highscores.a = 1; bi_data.b = 2");
	// A folder that came in the way of one file while the game ran makes only that save fail.
	::mkdir(userFile("settings.lua").c_str(), 0755);
	testing::internal::CaptureStdout();
	stop();
	const std::string log = testing::internal::GetCapturedStdout();
	EXPECT_NE(std::string::npos, log.find("Failed to save " + userFile("settings.lua") + " (rename: Is a directory); the previous version stays")) << log;
	EXPECT_TRUE(exists(userFile("highscores.lua")));
	EXPECT_TRUE(exists(userFile("bi_data.lua")));
}
