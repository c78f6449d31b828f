/*
 * Runs the game fixture's scripts through level and script loading. Each test calls start(), runs
 * Lua through run(), reads results back as strings with eval(), and checks engine state through
 * lua(). Levels are loaded, refused, saved and restored from the test bundle's level folder.
 * Failures are checked by capturing stdout and searching for the exact log line. Script tests
 * cover loadLuaFile's targets, argument checks, the JSON and base64 helpers, and enciphered
 * shipped files damaged on purpose; those tests point the bundle path at a scratch copy through
 * DamagedBundle, and the swap lasts only as long as that object lives.
 */
#include "GameFixture.h"
#include <io/FileWriter.h>
#include <cipher/Cipher.h>
#include <io/ByteArrayInputStream.h>
#include <io/detail/paths.h>
#include <lang/Exception.h>
#include <sys/stat.h>
#include <cstdio>

typedef GameTest LevelFiles;

TEST_F(LevelFiles, ALevelIsPublishedAndItsGravityKept)
{
	start();
	run("loadLevel(levelPath .. '/good')");
	EXPECT_EQ("good.lua", eval("loadedObjects.filename"));
	EXPECT_EQ("dawn", eval("loadedObjects.theme"));
	// The good level sets a gravity multiplier of 3. Later tests compare against 7, the value seen
	// when a level sets none.
	EXPECT_FLOAT_EQ(3.f, lua()->gravityForceMultiplier());
	EXPECT_FALSE(lua()->contactProcessingOff());

	// nogravity leaves gravity out but sets the simulation and aim-stream attributes, so each of
	// those getters must reflect the level, not the previous one.
	run("loadLevel(levelPath .. '/nogravity')");
	EXPECT_EQ("nogravity.lua", eval("loadedObjects.filename"));
	EXPECT_FLOAT_EQ(7.f, lua()->gravityForceMultiplier());
	EXPECT_EQ(12, lua()->simulationIterations());
	EXPECT_EQ(3, lua()->simulationStorePointsSampler());
	EXPECT_FLOAT_EQ(0.5f, lua()->simulationTimeStepMultiplier());
	EXPECT_FLOAT_EQ(0.25f, lua()->aimStream().spawnInterval());
	EXPECT_FLOAT_EQ(2.f, lua()->aimStream().speed());
	EXPECT_FALSE(lua()->aimingAidEnabled());
}

TEST_F(LevelFiles, AMisnamedOrMissingLevelLeavesTheLoadedOneButAppliesTheWorld)
{
	start();
	run("loadLevel(levelPath .. '/good')");
	// "../scripts/broken" climbs out of the level folder to a script that fails to load, so a bad
	// file fails the same way as a missing or misnamed one.
	for (const char* level : {"wrongname", "noname", "missing", "../scripts/broken"})
	{
		SCOPED_TRACE(level);
		// Set before every load so each pass proves the world attributes are applied even though
		// the level itself is refused.
		run("worldAttributes.simulationIterations = 99");
		testing::internal::CaptureStdout();
		run(std::string("loadLevel(levelPath .. '/") + level + "')");
		const std::string log = testing::internal::GetCapturedStdout();
		EXPECT_NE(std::string::npos, log.find("Unable to load level, reason: ")) << log;
		EXPECT_EQ("good.lua", eval("loadedObjects.filename"));
		EXPECT_EQ(99, lua()->simulationIterations());
		// Gravity drops from the good level's 3 to 7, so a failed load still resets the world
		// while loadedObjects keeps good.lua.
		EXPECT_FLOAT_EQ(7.f, lua()->gravityForceMultiplier());
		EXPECT_FALSE(lua()->contactProcessingOff());
	}
	// The two cases whose reason text is fixed; the trailing newline in each proves nothing else
	// follows the reason on its line.
	const struct
	{
		const char* level;
		const char* reason;
	} reasons[] = {
		{"wrongname", "levels/wrongname.lua names another file: other.lua.\n"},
		{"noname", "levels/noname.lua names no file (no string filename).\n"},
	};
	for (const auto& c : reasons)
	{
		testing::internal::CaptureStdout();
		run(std::string("loadLevel(levelPath .. '/") + c.level + "')");
		const std::string log = testing::internal::GetCapturedStdout();
		EXPECT_NE(std::string::npos, log.find(std::string("Unable to load level, reason: ") + c.reason)) << log;
	}
}

TEST_F(LevelFiles, LoadLevelSaysWhetherItLoadedAndALevelFailsAtTheScriptLine)
{
	start();
	run("loaded = loadLevel(levelPath .. '/good')");
	EXPECT_EQ("true", eval("loaded"));
	for (const char* level : {"missing", "wrongname"})
	{
		SCOPED_TRACE(level);
		testing::internal::CaptureStdout();
		run(std::string("\nloaded = loadLevel(levelPath .. '/") + level + "')");
		const std::string log = testing::internal::GetCapturedStdout();
		EXPECT_NE(std::string::npos, log.find("\ntest:2: Unable to load level, reason: ")) << log;
		EXPECT_EQ("false", eval("loaded"));
		EXPECT_EQ("good.lua", eval("loadedObjects.filename"));
	}
}

TEST_F(LevelFiles, AGameWithoutWorldAttributesLoadsLevelsWithoutALine)
{
	start();
	// With no worldAttributes table, loading twice must not log any refusal.
	run("worldAttributes = nil");
	testing::internal::CaptureStdout();
	run("loadLevel(levelPath .. '/good') loadLevel(levelPath .. '/good')");
	const std::string log = testing::internal::GetCapturedStdout();
	EXPECT_EQ(std::string::npos, log.find("refused")) << log;
	// 0 is left out, as the guide says of every attribute: nothing is said, the stream keeps its own.
	const float speed = lua()->aimStream().speed(), interval = lua()->aimStream().spawnInterval();
	testing::internal::CaptureStdout();
	// A speed and spawn time of 0 count as left out: the stream keeps the speed and interval read
	// just above.
	run("worldAttributes = {simulationAimSpeed = 0, simulationAimSpawnTime = 0} loadLevel(levelPath .. '/good')");
	EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("refused"));
	EXPECT_FLOAT_EQ(speed, lua()->aimStream().speed());
	EXPECT_FLOAT_EQ(interval, lua()->aimStream().spawnInterval());
	// Another value the stream cannot run on is refused at loadLevel's line, once for the line.
	testing::internal::CaptureStdout();
	run("worldAttributes = {simulationAimSpeed = -1, simulationAimSpawnTime = 0.5}\n"
		"for i = 1, 2 do loadLevel(levelPath .. '/good') end");
	char line[256];
	// %g formats the kept speed the way the message does, so the expected line matches it exactly.
	std::snprintf(line, sizeof line,
		"test:2: loadLevel: worldAttributes.simulationAimSpeed -1 refused: it must be a finite number above 0, or 0 (or "
		"left out) in a game without the aiming aid; the aiming aid keeps %g\n",
		static_cast<double>(speed));
	const std::string refused = testing::internal::GetCapturedStdout();
	EXPECT_NE(std::string::npos, refused.find(line)) << refused;
	EXPECT_EQ(refused.find(line), refused.rfind(line)) << refused;
	EXPECT_FLOAT_EQ(speed, lua()->aimStream().speed());
	// The valid spawn time of 0.5 is still applied even though the speed beside it was refused.
	EXPECT_FLOAT_EQ(0.5f, lua()->aimStream().spawnInterval());
}

TEST_F(LevelFiles, SavedLevelsKeepOnlyTheListedFields)
{
	start();
	// Each world entry covers one filter rule: a is a block with extra fields, b and c are sensor
	// targets, d has type compound, e is a gravitation sensor and f is a stream sensor.
	run(R"(
		objects.theme = "dusk"
		objects.physicsToWorld = 20
		objects.worldGravity = 9.5
		objects.counts = {a = 1}
		objects.notListed = 5
		objects.trainCarts = "not a table"
		objects.world = {
			a = {name = "a", definition = "BLOCK_WOOD", x = 1.25, y = 2, angle = 0.5, gravityFilterCategory = "NONE",
				triggerEvents = {1}, secret = 1, canBeEdited = true, explosionRadius = 3, type = "block"},
			b = {name = "b", definition = "BLOCK_SENSOR_TARGET_A", x = 0, y = 0, angle = 0},
			c = {name = "c", definition = "BLOCK_SENSOR_TARGET_B_2", x = 0, y = 0, angle = 0, gravityFilterCategory = "HEAVY"},
			d = {name = "d", definition = "whatever", type = "compound", x = 0, y = 0, angle = 0},
			e = {name = "e", definition = "G", sensorType = "gravitation", gravitationMinForce = 1, gravitationMaxForce = 2,
				radius = 4, force = 7, x = 0, y = 0, angle = 0},
			f = {name = "f", definition = "S", sensorType = "stream", radius = 1, force = 2, nodes = {1, 2}, width = 3,
				x = 0, y = 0, angle = 0},
		}
		saveLevel(levelPath .. "/saved")
		saveLevelForReload("unused")
	)");
	// Writes go through FileWriter, so they must be flushed before the file is read back from
	// disk.
	io::FileWriter::flush();
	const auto bytes = readBytes(userFile("data_iphone/levels/saved.lua"));
	ASSERT_FALSE(bytes.empty());
	// The saved bytes are parsed with LuaTable::read and installed as the global "saved", so eval
	// can query them like any script table.
	lua::LuaTable saved(lua()->getState());
	io::ByteArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()));
	saved.read(in);
	lua()->setTable("saved", saved);

	EXPECT_EQ("dusk", eval("saved.theme"));
	EXPECT_EQ("9.5", eval("saved.worldGravity"));
	EXPECT_EQ("1", eval("saved.counts.a"));
	EXPECT_EQ("nil", eval("saved.notListed"));
	EXPECT_EQ("nil", eval("saved.trainCarts"));
	EXPECT_EQ("1.25", eval("saved.world.a.x"));
	EXPECT_EQ("nil", eval("saved.world.a.gravityFilterCategory"));
	EXPECT_EQ("1", eval("saved.world.a.triggerEvents[1]"));
	EXPECT_EQ("3", eval("saved.world.a.explosionRadius"));
	EXPECT_EQ("nil", eval("saved.world.a.secret"));
	EXPECT_EQ("nil", eval("saved.world.a.type"));
	EXPECT_EQ("nil", eval("saved.world.a.canBeEdited"));
	// The BLOCK_SENSOR_TARGET_A entry is not saved at all.
	EXPECT_EQ("nil", eval("saved.world.b"));
	EXPECT_EQ("HEAVY", eval("saved.world.c.gravityFilterCategory"));
	// For type "compound" the saved definition is the type, not the original "whatever".
	EXPECT_EQ("compound", eval("saved.world.d.definition"));
	EXPECT_EQ("4", eval("saved.world.e.radius"));
	// The gravitation sensor keeps radius but loses force, and the stream sensor below keeps nodes
	// but loses width.
	EXPECT_EQ("nil", eval("saved.world.e.force"));
	EXPECT_EQ("2", eval("saved.world.f.nodes[2]"));
	EXPECT_EQ("nil", eval("saved.world.f.width"));

	// The reload copy also drops the "_2" targets and the save-only fields.
	EXPECT_EQ("nil", eval("objects.previousLevel.world.c"));
	EXPECT_EQ("nil", eval("objects.previousLevel.worldGravity"));
	EXPECT_EQ("nil", eval("objects.previousLevel.world.a.triggerEvents"));
	EXPECT_EQ("compound", eval("objects.previousLevel.world.d.definition"));
}

TEST_F(LevelFiles, APreviousLevelRestoresItsGravity)
{
	start();
	// saveLevelForReload stores the level in objects.previousLevel, and loadPreviousLevel applies
	// its gravity.
	run("objects.gravityForceMultiplier = 2.5; saveLevelForReload(''); loadPreviousLevel('')");
	EXPECT_FLOAT_EQ(2.5f, lua()->gravityForceMultiplier());
	// With previousLevel cleared, loadPreviousLevel leaves gravity at 7, the value for a level
	// that sets none.
	run("objects.previousLevel = nil; loadPreviousLevel('')");
	EXPECT_FLOAT_EQ(7.f, lua()->gravityForceMultiplier());
}

typedef GameTest ScriptFiles;

TEST_F(ScriptFiles, MainScriptRunsAndItsCallbacksFollow)
{
	start();
	// After start(), the test bundle's main script has run, and its callbacks have appended their
	// names to the global calls table in order.
	EXPECT_TRUE(lua()->compileDone());
	EXPECT_EQ("updateValues", eval("calls[1]"));
	EXPECT_EQ("createStartUpAssets", eval("calls[2]"));
	EXPECT_EQ("10", eval("starTable.level1[1]"));
	// Deactivating and reactivating the app reaches the scripts as gamePaused then gameResumed,
	// appended after the start-up calls.
	app()->activate(false);
	app()->activate(true);
	EXPECT_EQ("gamePaused", eval("calls[3]"));
	EXPECT_EQ("gameResumed", eval("calls[4]"));
}

TEST_F(ScriptFiles, LoadsIntoGlobalsTablesAndBlockGroups)
{
	start();
	EXPECT_EQ("true", eval("checkForLuaFile(scriptPath .. '/groups.lua')"));
	EXPECT_EQ("false", eval("checkForLuaFile(scriptPath .. '/nothing.lua')"));

	// With both flags false the file's table becomes the global named by the second argument.
	run("loadLuaFile(scriptPath .. '/groups.lua', 'groupsCopy', false, false)");
	EXPECT_EQ("W2", eval("groupsCopy.wood[2].definition"));
	// With the first flag true the table lands under blockTable, keyed by the given name.
	run("loadLuaFile(scriptPath .. '/groups.lua', 'raw', true, false)");
	EXPECT_EQ("S1", eval("blockTable.raw.stone[1].definition"));
	// With both flags true the name is ignored: each block is indexed by its definition in
	// blockTable.blocks, with its position and group name, and the entry named SKIPPED is left
	// out.
	run("loadLuaFile(scriptPath .. '/groups.lua', 'ignored', true, true)");
	EXPECT_EQ("2", eval("blockTable.blocks.W2.index"));
	EXPECT_EQ("wood", eval("blockTable.blocks.W2.group"));
	EXPECT_EQ("stone", eval("blockTable.blocks.S1.group"));
	EXPECT_EQ("nil", eval("blockTable.blocks.SKIPPED"));
	// An empty name runs the file's definitions straight into the globals.
	run("loadLuaFile(scriptPath .. '/object.lua', '', false, false)");
	EXPECT_EQ("42", eval("answer"));

	testing::internal::CaptureStdout();
	run("loadLuaFile(scriptPath .. '/broken.lua', 'x', false, false)");
	// The failure names the file relative to the data folder, not by its full path.
	EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Unable to load lua file scripts/broken.lua\n"));
}

TEST_F(ScriptFiles, LoadToObjectChecksItsArgumentsFirst)
{
	start();
	run("target = {}; loadLuaFileToObject(scriptPath .. '/object.lua', target, 'obj')");
	EXPECT_EQ("42", eval("target.obj.answer"));
	EXPECT_EQ("true", eval("target.obj.hasGame"));
	// An empty key copies the loaded fields into target itself rather than into a sub-table.
	run("loadLuaFileToObject(scriptPath .. '/object.lua', target, '')");
	EXPECT_EQ("42", eval("target.answer"));

	// pcall catches the script error, so the argument-count and argument-type checks can be read
	// from its message.
	run("ok1, err1 = _G.pcall(loadLuaFileToObject, scriptPath .. '/object.lua', target)");
	EXPECT_EQ("false", eval("ok1"));
	EXPECT_NE(std::string::npos, eval("err1").find("3 arguments"));
	run("ok2, err2 = _G.pcall(loadLuaFileToObject, scriptPath .. '/object.lua', 5, 'k')");
	EXPECT_EQ("false", eval("ok2"));
	EXPECT_NE(std::string::npos, eval("err2").find("argument 2"));
}

TEST_F(ScriptFiles, AnUnreplacedFailureCallbackCallsNothing)
{
	start();
	// The test script replaced it; put the engine's own entry back.
	run("failed = {}; onLoadLuaFileFail = nil");
	// registerMethod binds the C++ GameLua::onLoadLuaFileFail to the global again. Neither the
	// direct C++ call nor the script call may add anything to failed.
	lua()->registerMethod<&GameLua::onLoadLuaFileFail>("onLoadLuaFileFail", lua());
	lua()->onLoadLuaFileFail("x.lua");
	run("onLoadLuaFileFail('y.lua')");
	EXPECT_EQ("nil", eval("failed[1]"));
}

TEST_F(ScriptFiles, JsonAndBase64)
{
	start();
	// The imported z is merged into the existing j next to b and a.
	run("j = {b = 2, a = {1, 2}}; importJSONToLuaTable('{\"z\": [5, 6]}', 'j')");
	EXPECT_EQ("6", eval("j.z[2]"));
	EXPECT_EQ("", eval("exportLuaTableAsJSON('nothing')"));
	// The two JSON texts differ only in key order, so their hashes must match.
	EXPECT_EQ(eval("getJSONHash('{\"a\":1,\"b\":[1,2]}')"), eval("getJSONHash('{\"b\":[1,2],\"a\":1}')"));
	run("p = {a = 1, b = 2}; q = {a = 1, b = 3}");
	// The diff holds only the keys of q whose values differ from p.
	EXPECT_EQ("{\"b\":3}", eval("GetJSONDiff('p', 'q')"));
	EXPECT_EQ("", eval("GetJSONDiff('p', 'nothing')"));
	EXPECT_EQ("hello", eval("decodeBase64('aGVsbG8=')"));
	EXPECT_EQ("false", eval("checkDirectory('x')"));
}

TEST_F(ScriptFiles, ActivationBeforeTheMainScriptCallsNothing)
{
	start();
	// A second GameLua on the same state, whose main script has not been compiled, so
	// compileDone() is false.
	lang::Ptr<GameLua> fresh = new GameLua(app(), app()->luaResources()->getResources(), app()->luaState(), m_context);
	EXPECT_FALSE(fresh->compileDone());
	// Its table defines no "gamePaused": a call would raise a script error.
	EXPECT_NO_THROW(fresh->activate(false));
	EXPECT_NO_THROW(fresh->activate(true));
}

namespace
{
uint32_t crc32Of(const unsigned char* data, size_t size)
{
	// Bitwise reflected CRC-32: the register starts at all ones, and each byte is xored in before
	// eight shift steps. The expression 0u - (crc & 1u) is all ones when the low bit is set and
	// zero otherwise, so the polynomial is xored in only then; the result is inverted at the end.
	uint32_t crc = 0xFFFFFFFFu;
	for (size_t i = 0; i < size; ++i)
	{
		crc ^= data[i];
		for (int k = 0; k < 8; ++k)
			crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
	}
	return ~crc;
}

/** A 7z archive with no entries: the signature header and an empty directory. */
std::vector<unsigned char> empty7z()
{
	std::vector<unsigned char> a = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4, 0, 0, 0, 0};
	// resize zero-fills bytes 12 to 31.
	a.resize(32, 0);
	// Bytes 12 to 31 are checksummed and the CRC is stored at offsets 8 to 11, low byte first. The
	// archive then opens but holds no entry, which is the noentry case below.
	const uint32_t crc = crc32Of(&a[12], 20);
	for (int k = 0; k < 4; ++k)
		a[8 + k] = static_cast<unsigned char>(crc >> (8 * k));
	return a;
}

std::vector<unsigned char> enciphered(const std::vector<unsigned char>& plain)
{
	std::vector<unsigned char> out;
	// Uses the same static key as the game's shipped files, so the result deciphers cleanly and
	// only the content inside is wrong.
	encrypt(getStaticKey(), plain, out);
	return out;
}

/** A bundle of its own under the scratch folder, used while it lives. */
struct DamagedBundle
{
	std::string root;
	explicit DamagedBundle(const std::string& scratch) : root(scratch + "/damaged")
	{
		// The empty suffix makes the root itself. mkdir results are not checked, so a folder left
		// over from an earlier DamagedBundle is reused.
		for (const char* dir : {"", "/data_iphone", "/data_iphone/scripts", "/data_iphone/scripts_common"})
			::mkdir((root + dir).c_str(), 0755);
		// From here on every bundle read resolves under root; the destructor points it back at
		// TEST_BUNDLE.
		io::detail::setBundlePath(root);
	}
	~DamagedBundle() { io::detail::setBundlePath(TEST_BUNDLE); }
	void put(const std::string& name, const std::vector<unsigned char>& bytes)
	{
		GameTest::writeBytes(root + "/data_iphone/" + name, bytes);
	}
};
}

// A cut or altered shipped file is reported by its name and what is wrong with it.
TEST_F(ScriptFiles, DamagedShippedFilesNameTheFileAndTheCause)
{
	start();
	const std::vector<unsigned char> good = readBytes(std::string(TEST_BUNDLE) + "/data_iphone/scripts/groups.lua");
	// At least two 16-byte blocks are needed so that cutting one whole block still leaves data to
	// decipher.
	ASSERT_GE(good.size(), 32u);
	// cut1 breaks the 16-byte block length. cutBlock keeps the block length but drops the real
	// ending, and flipped changes one bit of the last block; both of the latter fail the padding
	// check.
	std::vector<unsigned char> cut1(good.begin(), good.end() - 1), cutBlock(good.begin(), good.end() - 16), flipped(good);
	flipped.back() ^= 0x01;
	const std::vector<unsigned char> text = {'x', ' ', '=', ' ', '1'};
	const struct
	{
		const char* name;
		std::vector<unsigned char> bytes;
		std::string cause;
	} cases[] = {
		{"cut1", cut1, "truncated (" + std::to_string(cut1.size()) + " bytes is no whole number of 16-byte blocks)"},
		{"cutblock", cutBlock, "bad padding"},
		{"flipped", flipped, "bad padding"},
		{"empty", {}, "the file is empty"},
		{"plain", text, "truncated (5 bytes is no whole number of 16-byte blocks)"},
		{"noarchive", enciphered(text), "it holds no readable archive (Error opening 7zip file. Error "},
		{"noentry", enciphered(empty7z()), "it holds no archive entry"},
	};
	// The bundle is created after start(), so the game itself loaded from the test bundle and only
	// the loadLuaFile calls read the damaged files.
	DamagedBundle bundle(m_dir.path());
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		bundle.put(std::string("scripts/") + c.name + ".lua", c.bytes);
		testing::internal::CaptureStdout();
		run(std::string("loadLuaFile(scriptPath .. '/") + c.name + ".lua', 'k', false, false)");
		const std::string log = testing::internal::GetCapturedStdout();
		const std::string expected = "EXCEPTION: cannot decipher " + bundle.root + "/data_iphone/scripts/" + c.name + ".lua: " + c.cause;
		EXPECT_NE(std::string::npos, log.find(expected)) << log;
		// No exception may be logged with an empty message.
		EXPECT_EQ(std::string::npos, log.find("EXCEPTION: \n")) << log;
	}
}

// Without its main script the game does not start: it says so instead of calling nil.
TEST_F(ScriptFiles, AMainScriptThatCannotBeLoadedStopsTheStart)
{
	// Read before any DamagedBundle exists, so this is the intact main script from the test
	// bundle.
	const std::vector<unsigned char> good = readBytes(std::string(TEST_BUNDLE) + "/data_iphone/scripts_common/gamelogic.lua");
	ASSERT_GE(good.size(), 32u);
	std::vector<unsigned char> flipped(good), cut(good.begin(), good.end() - 3);
	flipped.back() ^= 0x80;
	const struct
	{
		const char* name;
		std::vector<unsigned char> bytes;
		const char* cause;
	} cases[] = {{"flipped", flipped, "bad padding"}, {"cut", cut, "truncated ("}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Built anew each pass so that start() in this pass resolves gamelogic.lua under the
		// damaged root.
		DamagedBundle bundle(m_dir.path());
		bundle.put("scripts_common/gamelogic.lua", c.bytes);
		const std::string path = bundle.root + "/data_iphone/scripts_common/gamelogic.lua";
		testing::internal::CaptureStdout();
		std::string message = "(started)";
		try
		{
			start();
		}
		catch (const lang::Exception& e)
		{
			message = e.getMessage().format();
		}
		const std::string log = testing::internal::GetCapturedStdout();
		// Only the text up to the end of the cause is compared, because what follows it varies,
		// such as the byte count after "truncated (".
		EXPECT_EQ("cannot load the main script data_iphone/scripts_common/gamelogic.lua: cannot decipher " + path + ": " + c.cause,
			message.substr(0, message.find(c.cause) + std::string(c.cause).size()));
		EXPECT_NE(std::string::npos, log.find("EXCEPTION: cannot decipher " + path + ": " + c.cause)) << log;
		// The start must stop at the decipher error rather than go on and call a nil script
		// function.
		EXPECT_EQ(std::string::npos, log.find("nil value")) << log;
		EXPECT_FALSE(framework::App::initialized());
	}
}
