// Script, level and save files of the game bridge.
#include "GameLua.h"
#include "GameApp.h"
#include "cipher/Cipher.h"
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <io/FileWriter.h>
#include <io/Files.h>
#include <io/BundleInputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <io/ZipFileInputStream.h>
#include <io/detail/paths.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/throwError.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <lua/LuaStackRestore.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// Copies the whole stream into memory; the returned vector holds its own copy of the bytes.
std::vector<unsigned char> readAll(io::InputStream& in)
{
	io::ByteArrayInputStream whole(in);
	return std::vector<unsigned char>(whole.data(), whole.data() + whole.size());
}

/** A save file's path: one leading '/' of the name is dropped, as the user-file streams do. */
std::string userFilePath(const std::string& name)
{
	// For "/saves/a.lua" and "saves/a.lua" alike, the result is the documents folder followed by
	// "/saves/a.lua".
	return io::detail::appdataPath() + "/" + (!name.empty() && name[0] == '/' ? name.substr(1) : name);
}

/** Makes the folders of a user file under the documents folder. */
void makeFolders(const std::string& name)
{
	const size_t slash = name.rfind('/');
	// Only the part before the last slash is made: "a/b/c.lua" makes a/b, while "c.lua" or
	// "/c.lua" makes nothing.
	if (slash != std::string::npos && slash > 0)
		io::makeFolders(io::detail::appdataPath() + "/" + name.substr(0, slash), 0755);
}

/** Why bytes that did not decipher did not: a cut file is no whole number of blocks. */
std::string decipherFailure(size_t bytes)
{
	if (bytes == 0)
		return "the file is empty";
	// Example: 40 bytes leaves 8 over and reads as truncated, while 48 bytes is whole blocks, so
	// that failure is put down to padding.
	if (bytes % 16 != 0)
		return "truncated (" + std::to_string(bytes) + " bytes is no whole number of 16-byte blocks)";
	return "bad padding";
}

/** Entry 0 of the deciphered archive; the failures name the file. */
lang::Ptr<io::ZipEntryInputStream> firstArchiveEntry(io::ByteArrayInputStream& bytes, const std::string& fileName)
{
	std::unique_ptr<io::ZipFileInputStream> zip;
	try
	{
		// Any failure to open the archive, or to find entry 0, leaves as an IOException that names
		// the file, so callers see one kind of error.
		zip.reset(new io::ZipFileInputStream(bytes, io::ZipFileInputStream::FILEFORMAT_7ZIP));
	}
	catch (const lang::Exception& e)
	{
		lang::throwError(io::IOException(lang::Format("cannot decipher {0}: it holds no readable archive ({1})", fileName, e.getMessage().format())));
	}
	try
	{
		// Reading entry 0's name checks that the entry exists before its stream is asked for.
		zip->getEntryName(0);
	}
	catch (const lang::Exception&)
	{
		lang::throwError(io::IOException(lang::Format("cannot decipher {0}: it holds no archive entry", fileName)));
	}
	lang::Ptr<io::ZipEntryInputStream> entry = zip->getEntryStream(0);
	if (!entry)
		lang::throwError(io::IOException(lang::Format("cannot decipher {0}: it holds no archive entry", fileName)));
	return entry;
}

/**
 * The chunk name of a shipped file: "@" (the interpreter then names the file itself in errors) and
 * its path under the data folder, where its source lies under the game's sources too:
 * "scripts_common/gamelogic.lua:12:".
 */
std::string chunkName(const std::string& name)
{
	std::string path = io::PathName(name).toString();
	// Leading slashes are cut, so "/scripts_common/gamelogic.lua" gives
	// "@scripts_common/gamelogic.lua".
	path.erase(0, path.find_first_not_of('/'));
	return "@" + path;
}

/** True when the bytes, run as table text, gave a table without error. */
bool readTableText(lua::LuaTable& table, const void* data, size_t size, const std::string& name)
{
	// Parse errors report the name set here. A failure leaves by exception from table.read, which
	// loadPersistentFile catches.
	io::ByteArrayInputStream in(data, static_cast<int>(size));
	in.setName(name);
	table.read(in);
	return true;
}
}

// Each shipped file is read whole, deciphered with the static key and opened as an archive whose
// entry 0 is the text. That text goes to use as a stream named by chunkName, together with the
// bundle file, which is still open. Every failure throws, and the callers below catch it.
template <class F> void GameLua::readShippedFile(const std::string& name, F use)
{
	io::BundleInputStream file(m_app->path(name));
	const std::string fileName = file.toString();
	const std::vector<unsigned char> cipher = readAll(file);
	std::vector<unsigned char> plain;
	if (!decrypt(getStaticKey(), cipher, plain))
		lang::throwError(io::IOException(lang::Format("cannot decipher {0}: {1}", fileName, decipherFailure(cipher.size()))));
	io::ByteArrayInputStream bytes(plain.data(), static_cast<int>(plain.size()));
	bytes.setName(fileName);
	lang::Ptr<io::ZipEntryInputStream> entry = firstArchiveEntry(bytes, fileName);
	io::ByteArrayInputStream text(static_cast<io::InputStream&>(*entry));
	text.setName(chunkName(name));
	use(text, file);
}

void GameLua::compile(const std::string& name)
{
	try
	{
		readShippedFile(name, [&](io::InputStream& text, io::BundleInputStream&) {
			getState()->compile(text, chunkName(name), this);
		});
		// Every missing one at once, before the first of them would be called.
		const std::string missing = missingRequiredCallbacks();
		if (!missing.empty())
			lang::throwError(lang::Exception(lang::Format("{0}", missing)));
		// updateValues runs only after every required callback exists. m_compileDone is set only
		// when compiling, the check and that call all succeed; otherwise it keeps its earlier
		// value.
		callScript("updateValues");
		m_compileDone = true;
	}
	catch (lang::Exception& e)
	{
		// The failure is shown, kept in m_compileError and logged, but not thrown on, so the
		// caller goes on without compiled logic.
		e.showExceptionDialog();
		m_compileError = e.getMessage().format();
		logEvent("Loading gamelogic failed", {{"Reason", m_compileError}});
	}
}

void GameLua::loadLuaFile(const std::string& name, const std::string& key, bool intoBlockTable, bool asBlockGroups)
{
	try
	{
		readShippedFile(name, [&](io::InputStream& text, io::BundleInputStream&) {
			// With no key, the text is read into this object's own table; with one, it goes into a
			// new table that the two flags place in one of three spots.
			if (key.empty())
			{
				read(text);
				return;
			}
			lua::LuaTable table(getState());
			table.read(text);
			// With both flags set, the file must hold groups of numbered entries, which are merged
			// into m_blockTable.blocks by definition.
			if (!intoBlockTable)
				setTable(key, table);
			else if (!asBlockGroups)
				m_blockTable.setTable(key, table);
			else
				addToBlocksTable(table);
		});
	}
	catch (lang::Exception& e)
	{
		lang::Debug::printf("Unable to load lua file %s\n", name.c_str());
		e.showExceptionDialog();
	}
}

int GameLua::loadLuaFileToObject(lua::LuaState* state)
{
	// Checked before anything is read: a bad call is the script's error.
	if (state->top() != 3)
		lang::throwError(lua::LuaException(lang::Format("loadLuaFileToObject takes 3 arguments, got {0}", state->top())));
	if (!state->isTable(2))
		lang::throwError(lua::LuaException(lang::Format("loadLuaFileToObject: argument 2 must be a table, got {0}",
			lua::LuaState::toString(state->type(2)))));
	// A name or key that is not a string reads as empty; an empty key reads the file straight into
	// the target table.
	const std::string name = state->isString(1) ? state->toString(1) : "";
	const std::string key = state->isString(3) ? state->toString(3) : "";
	lua::LuaTable target = state->toTable(2);
	try
	{
		readShippedFile(name, [&](io::InputStream& text, io::BundleInputStream&) {
			if (key.empty())
			{
				target.read(text);
				return;
			}
			lua::LuaTable table(getState());
			// gamelua is set on the new table before the file's text is read into it.
			table.setTable("gamelua", this);
			table.read(text);
			target.setTable(key, table);
		});
	}
	catch (lang::Exception& e)
	{
		lang::Debug::printf("Unable to load lua file %s to object\n", name.c_str());
		e.showExceptionDialog();
	}
	// Returns no values to the script, whether or not the load succeeded.
	return 0;
}

void GameLua::loadLuaFileToObjectEditor(const std::string& name, const std::string& key)
{
	try
	{
		// Unlike readShippedFile, this reads the bundle file as it is, with no deciphering and no
		// archive.
		io::BundleInputStream file(m_app->path(name));
		if (key.empty())
		{
			read(file);
			return;
		}
		lua::LuaTable table(getState());
		table.read(file);
		m_blockEditorTable.setTable(key, table);
	}
	catch (lang::Exception& e)
	{
		lang::Debug::printf("Unable to load lua file %s to object editor\n", name.c_str());
		e.showExceptionDialog();
	}
}

void GameLua::loadBlocksForEditing()
{
	static const char* const files[][2] = {
		{"/blocks_levelgoals.lua", "blocks_levelgoals"}, {"/blocks_scoreobjects.lua", "blocks_scoreobjects"},
		{"/zorar.lua", "zorar"}, {"/blocks_hazard.lua", "blocks_hazard"}, {"/blocks_wood.lua", "blocks_wood"},
		{"/blocks_stone.lua", "blocks_stone"}, {"/blocks_glass.lua", "blocks_glass"},
		{"/blocks_gameElements.lua", "blocks_gameElements"}, {"/blocks_static.lua", "blocks_static"},
		{"/blocks_planets.lua", "blocks_planets"}, {"/blocks_asteroids.lua", "blocks_asteroids"},
		{"/blocks_decorations.lua", "blocks_decorations"}, {"/blocks_sensors.lua", "blocks_sensors"},
		{"/groups.lua", "groups"}};
	// The editor table is shown to scripts before loading. Each file below loads on its own, so
	// one that fails shows its dialog and the rest still load.
	setTable("blockEditorTable", m_blockEditorTable);
	// scriptPath prefixes each file name; when it is not a string, the names are used as they
	// stand.
	const std::string scriptPath = isString("scriptPath") ? getString("scriptPath") : "";
	for (const auto& file : files)
		loadLuaFileToObjectEditor(scriptPath + file[0], file[1]);
}

void GameLua::addToBlocksTable(const lua::LuaTable& groups)
{
	lua::LuaState* state = getState();
	lua::LuaStackRestore restore(state);
	// Expects groups shaped { groupName = { [n] = entry } }. Each table entry under a numeric key
	// gets index n and its group set, then is stored in blocks under its definition. When two
	// entries share a definition, the one next() visits last wins.
	lua::LuaTable blocks = m_blockTable.getTable("blocks");
	state->pushTable(groups);
	const int g = state->top();
	state->pushNil();
	while (state->next(g))
	{
		// Keys are read by type, never converted, so next() keeps its place.
		if (state->type(-2) == lua::LuaState::TYPE_STRING && state->isTable(-1))
		{
			const std::string group = state->toString(-2);
			const int t = state->top();
			state->pushNil();
			while (state->next(t))
			{
				if (state->type(-2) == lua::LuaState::TYPE_NUMBER && state->isTable(-1))
				{
					lua::LuaTable entry = state->toTable(-1);
					entry.setNumber("index", state->toNumber(-2));
					entry.setString("group", group);
					blocks.setTable(entry.getString("definition"), entry);
				}
				// Popping only the value leaves the key on top for the next call to next().
				state->pop(1);
			}
		}
		state->pop(1);
	}
}

bool GameLua::checkForLuaFile(const std::string& name)
{
	try
	{
		// True when the bundle stream opens; nothing is read or deciphered.
		io::BundleInputStream file(m_app->path(name));
		return true;
	}
	catch (lang::Exception&)
	{
		return false;
	}
}

void GameLua::clearLevel()
{
	m_accumulator = 0.f;
	// Contacts stay off until applyWorldAttributes turns them back on at the end of a load.
	m_contactsOff = true;
	// deadBlocks is taken from the scripts before the objects are removed, and is an empty table
	// when the scripts' value is not a table.
	m_deadBlocks = isTable("deadBlocks") ? getTable("deadBlocks") : lua::LuaTable();
	lang::Debug::printf("Removing physics objects...\n");
	checkUnlocked("level");
	removeAllObjects();
	m_particles->clearAll();
	clearTrajectories();
	// With deterministic physics, the world is rebuilt with zero gravity and keeps its sleep
	// setting.
	if (m_deterministicPhysics)
		resetPhysicsWorld(b2Vec2(0.f, 0.f), m_world->GetAllowSleeping());
}

bool GameLua::loadLevel(const std::string& name)
{
	// The starting camera is kept only when the same level is loaded again.
	if (name != m_levelName)
	{
		m_startingCameraSet = false;
		m_levelName = name;
	}
	clearLevel();
	// Cleared before loading, so a level without gravityForceMultiplier falls back to the world
	// default in applyWorldAttributes.
	m_levelGaveGravity = false;
	bool loaded = false;
	try
	{
		lang::Debug::printf("Loading level from file...\n");
		const std::string fileName = name + ".lua";
		lua::LuaTable level(getState());
		readShippedFile(fileName, [&](io::InputStream& text, io::BundleInputStream&) { level.read(text); });
		// The level's filename field must equal the last part of its own file's path, such as
		// "l1.lua" for the path of level "levels/l1".
		const std::string expected = io::PathName(m_app->path(fileName)).filename();
		if (!level.isString("filename"))
			lang::throwError(lang::Exception(lang::Format("{0} names no file (no string filename)", fileName)));
		if (level.getString("filename") != expected)
			lang::throwError(lang::Exception(lang::Format("{0} names another file: {1}", fileName, level.getString("filename"))));
		setTable("loadedObjects", level);
		if (level.isNumber("gravityForceMultiplier"))
		{
			m_gravityForceMultiplier = level.getNumber("gravityForceMultiplier");
			m_levelGaveGravity = true;
		}
		loaded = true;
	}
	catch (lang::Exception& e)
	{
		// At the script's line: the game goes on, and only the result tells it the level is not there.
		const std::string position = getState()->scriptPosition();
		lang::Debug::printf("%sUnable to load level, reason: %s.\n", position.empty() ? "" : (position + ": ").c_str(),
			e.getMessage().format().c_str());
	}
	// Runs whether or not the level loaded, so world attributes and contacts are restored either
	// way.
	applyWorldAttributes("loadLevel");
	return loaded;
}

void GameLua::loadPreviousLevel(const std::string&)
{
	m_startingCameraSet = false;
	clearLevel();
	m_levelGaveGravity = false;
	// previousLevel is what saveLevelForReload stored in memory; without it, only the world
	// attributes are applied.
	if (m_objects.isTable("previousLevel"))
	{
		lua::LuaTable previous = m_objects.getTable("previousLevel");
		if (previous.isNumber("gravityForceMultiplier"))
		{
			m_gravityForceMultiplier = previous.getNumber("gravityForceMultiplier");
			m_levelGaveGravity = true;
		}
	}
	applyWorldAttributes("loadPreviousLevel");
}

void GameLua::applyWorldAttributes(const char* operation)
{
	// A missing worldAttributes table gives an empty one, and every number below is read from it.
	m_worldAttributes = isTable("worldAttributes") ? getTable("worldAttributes") : lua::LuaTable(getState());
	// A gravity the level gave wins over defaultGravityForceMultiplier.
	if (!m_levelGaveGravity)
		m_gravityForceMultiplier = m_worldAttributes.getNumber("defaultGravityForceMultiplier");
	m_simulationIterations = lua::detail::numberToInt(m_worldAttributes.getNumber("simulationIterations"));
	m_simulationTimeStepMultiplier = m_worldAttributes.getNumber("simulationTimeStepMultiplier");
	m_simulationStorePointsSampler = lua::detail::numberToInt(m_worldAttributes.getNumber("simulationStorePointsSampler"));
	m_simulationAimSpawnTime = m_worldAttributes.getNumber("simulationAimSpawnTime");
	m_simulationAimSpeed = m_worldAttributes.getNumber("simulationAimSpeed");
	// A game without the aiming aid leaves them out or gives 0, as the other attributes: the stream
	// keeps what it has, unsaid. Any other value must be one the stream can run on.
	const struct
	{
		const char* key;
		float value;
		float kept;
		bool (AimStream::*set)(float);
	} aim[] = {{"simulationAimSpawnTime", m_simulationAimSpawnTime, m_aimStream.spawnInterval(), &AimStream::setSpawnInterval},
		{"simulationAimSpeed", m_simulationAimSpeed, m_aimStream.speed(), &AimStream::setSpeed}};
	// kept is read before any setter runs, so a refusal reports the value the stream already had.
	for (const auto& a : aim)
	{
		if (m_worldAttributes.isNil(a.key) || a.value == 0.f)
			continue;
		// Example: a speed of 2 is set, while -2 or NaN is refused through tellOnceAtLine, keyed
		// by the operation and attribute, and the stream keeps its speed.
		if (std::isfinite(a.value) && a.value > 0.f)
		{
			(m_aimStream.*a.set)(a.value);
			continue;
		}
		char text[256];
		std::snprintf(text, sizeof text,
			"worldAttributes.%s %g refused: it must be a finite number above 0, or 0 (or left out) in a game without "
			"the aiming aid; the aiming aid keeps %g",
			a.key, static_cast<double>(a.value), static_cast<double>(a.kept));
		getState()->tellOnceAtLine(operation, a.key, text);
	}
	// On every call, after the values are applied, the aiming aid is switched off, the stream is
	// disabled and contacts come back on.
	m_aimingAid = false;
	m_aimStream.disableStream();
	m_contactsOff = false;
}

namespace
{
enum FieldType { T_TABLE, T_STRING, T_NUMBER, T_BOOLEAN };

// Compares the raw Lua type of the member, so a number stored as a string, or the reverse, does
// not count.
bool hasType(const lua::LuaTable& t, const char* key, FieldType type)
{
	lua::LuaState* state = t.getState();
	lua::LuaStackRestore restore(state);
	t.pushMember(key);
	switch (type)
	{
	case T_TABLE: return state->type(-1) == lua::LuaState::TYPE_TABLE;
	case T_STRING: return state->type(-1) == lua::LuaState::TYPE_STRING;
	case T_NUMBER: return state->type(-1) == lua::LuaState::TYPE_NUMBER;
	case T_BOOLEAN: return state->type(-1) == lua::LuaState::TYPE_BOOLEAN;
	}
	return false;
}

/** Copies from[key] to to[key] when it has the type. */
void copyIf(const lua::LuaTable& from, lua::LuaTable& to, const char* key, FieldType type)
{
	// Keys that are absent or of another type are not copied, so the target holds no defaults.
	if (!hasType(from, key, type))
		return;
	switch (type)
	{
	case T_TABLE: to.setTable(key, from.getTable(key)); break;
	case T_STRING: to.setString(key, from.getString(key)); break;
	case T_NUMBER:
	{
		// Through the stack, so doubles keep their precision.
		lua::LuaState* state = from.getState();
		lua::LuaStackRestore restore(state);
		state->pushTable(to);
		state->pushString(key);
		from.pushMember(key);
		state->setTable(-3);
		break;
	}
	case T_BOOLEAN: to.setBoolean(key, from.getBoolean(key)); break;
	}
}

std::string stringOrEmpty(const lua::LuaTable& t, const char* key)
{
	return hasType(t, key, T_STRING) ? t.getString(key) : std::string();
}
}

lua::LuaTable GameLua::buildLevelTable(bool forReload)
{
	lua::LuaState* state = getState();
	lua::LuaTable level(state);
	// Only these top-level fields are copied, each one only when it has the listed type.
	static const std::pair<const char*, FieldType> top[] = {
		{"trainCarts", T_TABLE}, {"theme", T_STRING}, {"projectileCameraData", T_TABLE},
		{"castleCameraData", T_TABLE}, {"focusCameraData", T_TABLE}, {"physicsToWorld", T_NUMBER},
		{"joints", T_TABLE}, {"compounds", T_TABLE}, {"counts", T_TABLE},
		{"doNotWaitForMovingObjects", T_BOOLEAN}, {"themeSprites", T_TABLE}, {"gravityForceMultiplier", T_NUMBER}};
	for (const auto& field : top)
		copyIf(m_objects, level, field.first, field.second);
	// worldGravity goes only into saved levels, not into the reload copy.
	if (!forReload)
		copyIf(m_objects, level, "worldGravity", T_NUMBER);

	lua::LuaTable world(state);
	level.setTable("world", world);
	// world is always present, and is empty when m_objects has no world table.
	if (!hasType(m_objects, "world", T_TABLE))
		return level;

	lua::LuaTable objects = m_objects.getTable("world");
	lua::LuaStackRestore restore(state);
	state->pushTable(objects);
	const int w = state->top();
	state->pushNil();
	while (state->next(w))
	{
		// Only string keys with table values are copied.
		if (state->type(-2) != lua::LuaState::TYPE_STRING || !state->isTable(-1))
		{
			state->pop(1);
			continue;
		}
		const std::string key = state->toString(-2);
		lua::LuaTable o = state->toTable(-1);
		// The value is popped before the helpers run, which leaves the key on top for next(); o
		// still refers to the table.
		state->pop(1);

		const std::string definition = stringOrEmpty(o, "definition");
		// Sensor targets A and B are never copied; their _2 forms are left out of reload copies
		// only.
		if (definition == "BLOCK_SENSOR_TARGET_A" || definition == "BLOCK_SENSOR_TARGET_B")
			continue;
		if (forReload && (definition == "BLOCK_SENSOR_TARGET_B_2" || definition == "BLOCK_SENSOR_TARGET_A_2"))
			continue;

		lua::LuaTable e(state);
		for (const char* k : {"angle", "x", "y"})
			copyIf(o, e, k, T_NUMBER);
		for (const char* k : {"name", "definition"})
			copyIf(o, e, k, T_STRING);
		// Reload copies leave out gravityFilterCategory and triggerEvents, while saved levels drop
		// gravityFilterCategory only when it reads NONE.
		if (!forReload)
		{
			if (stringOrEmpty(o, "gravityFilterCategory") != "NONE")
				copyIf(o, e, "gravityFilterCategory", T_STRING);
			copyIf(o, e, "triggerEvents", T_TABLE);
		}
		// A compound's definition is replaced by "compound", whatever was copied above.
		if (stringOrEmpty(o, "type") == "compound")
			e.setString("definition", "compound");
		for (const char* k : {"scale", "scaleX", "scaleY"})
			copyIf(o, e, k, T_NUMBER);
		copyIf(o, e, "themeTexture", T_STRING);
		for (const char* k : {"startNumber", "episodeType", "pageNumber", "shotPattern"})
			copyIf(o, e, k, T_NUMBER);
		copyIf(o, e, "useEmotionSensor", T_BOOLEAN);

		// Only the fields of the sensor's own type are copied.
		const std::string sensorType = stringOrEmpty(o, "sensorType");
		if (sensorType == "gravitation")
		{
			for (const char* k : {"gravitationMinForce", "gravitationMaxForce", "radius", "width", "height", "forceAngle"})
				copyIf(o, e, k, T_NUMBER);
		}
		else if (sensorType == "stream")
		{
			for (const char* k : {"radius", "force"})
				copyIf(o, e, k, T_NUMBER);
			for (const char* k : {"nodes", "vertices"})
				copyIf(o, e, k, T_TABLE);
		}
		else if (sensorType == "killing")
		{
			for (const char* k : {"width", "height"})
				copyIf(o, e, k, T_NUMBER);
		}
		// Explosion and starting-force values are kept only for objects whose canBeEdited is the
		// boolean true.
		if (hasType(o, "canBeEdited", T_BOOLEAN) && o.getBoolean("canBeEdited"))
		{
			for (const char* k : {"explosionRadius", "explosionForce", "explosionDamageRadius", "explosionDamage", "startingForce", "forceAngle"})
				copyIf(o, e, k, T_NUMBER);
		}
		world.setTable(key, e);
	}
	return level;
}

void GameLua::saveLevel(const std::string& name)
{
	try
	{
		lua::LuaTable level = buildLevelTable(false);
		// Levels are written as plain table text, not enciphered. A failure is printed and
		// reported through FileWriter::refused.
		const std::string fileName = m_app->path(name + ".lua");
		makeFolders(fileName);
		io::AppDataOutputStream out(fileName);
		level.write(out, 0, false);
	}
	catch (lang::Exception& e)
	{
		lang::Debug::printf("Unable to save level %s: %s\n", name.c_str(), e.getMessage().format().c_str());
		io::FileWriter::refused();
	}
}

void GameLua::saveLevelForReload(const std::string&)
{
	// Kept in m_objects only: nothing is written, and loadPreviousLevel reads it back.
	m_objects.setTable("previousLevel", buildLevelTable(true));
}

lua::LuaTable GameLua::loadPersistentFile(const std::string& name)
{
	lua::LuaState* state = getState();
	const std::string path = userFilePath(name);
	std::string raw;
	std::string cause;
	// Reads within the saveFile bounds, and each of the three outcomes is handled in its own case.
	switch (io::readFile(path, raw, &cause, io::bounds::saveFile))
	{
	case io::ReadStatus::Missing:
		// A missing file is noted in m_failedFiles and gives an empty table.
		m_failedFiles.push_back("File Created:" + name);
		return lua::LuaTable(state);
	case io::ReadStatus::Unreadable:
		// Perhaps only for this user: what it holds must outlive this run.
		m_keptSaves[path] = cause;
		lang::Debug::printf("Save file %s cannot be read (%s); the game starts without it and leaves it as it is\n", path.c_str(), cause.c_str());
		return lua::LuaTable(state);
	case io::ReadStatus::Read:
		break;
	}
	const std::vector<unsigned char> bytes(raw.begin(), raw.end());

	std::vector<unsigned char> plain;
	// An empty file skips both parse attempts and is set aside below with this reason.
	std::string reason = bytes.empty() ? "the file is empty" : "";
	// The first try deciphers with the variable key and parses; a parse failure is logged and
	// falls through to the plain try.
	if (!bytes.empty() && decrypt(getVariableKey(), bytes, plain))
	{
		lua::LuaTable table(state);
		try
		{
			readTableText(table, plain.data(), plain.size(), name);
			return table;
		}
		catch (lua::LuaException& e)
		{
			reason = e.getMessage().format();
			logEvent("Load failed", {{"Filename", name}, {"Reason", reason}});
		}
	}
	else if (!bytes.empty())
	{
		reason = "cannot decipher " + name + ": " + decipherFailure(bytes.size());
	}
	// Files written plain by a script, or when enciphering failed.
	if (!bytes.empty())
	{
		lua::LuaTable table(state);
		try
		{
			readTableText(table, bytes.data(), bytes.size(), name);
			return table;
		}
		catch (lua::LuaException&)
		{
		}
	}

	// Keep the damaged bytes out of the way of the next save.
	const std::string bad = io::setAside(path, true);
	if (!bad.empty())
	{
		lang::Debug::printf("Save file %s could not be read (%s); kept as %s\n", path.c_str(), reason.c_str(), bad.c_str());
	}
	else
	{
		// errno is read right after setAside fails, before another call can change it. The path
		// then joins m_keptSaves, so writeTable leaves the file alone.
		const std::string why = std::strerror(errno);
		m_keptSaves[path] = reason + "; it could not be set aside: " + why;
		lang::Debug::printf("Save file %s could not be read (%s) nor set aside (%s); the game starts without it and leaves it as it is\n",
			path.c_str(), reason.c_str(), why.c_str());
	}
	return lua::LuaTable(state);
}

void GameLua::writeTable(const std::string& name, const lua::LuaTable& table, bool encrypted)
{
	// A path that loadPersistentFile could neither read nor set aside is never written in this
	// run.
	const auto kept = m_keptSaves.find(userFilePath(name));
	if (kept != m_keptSaves.end())
	{
		lang::Debug::printf("Not saving %s: the file there could not be read at start (%s) and is left as it is\n",
			kept->first.c_str(), kept->second.c_str());
		// Not made: a purchase heard meanwhile stays unfinished and comes again at a start that can save it.
		io::FileWriter::refused();
		return;
	}
	io::ByteArrayOutputStream text;
	const_cast<lua::LuaTable&>(table).write(text, 0, false);
	const std::vector<unsigned char> plain(text.data().begin(), text.data().end());
	std::vector<unsigned char> cipher;
	const std::vector<unsigned char>* bytes = &plain;
	// When enciphering is off or fails, the plain text is written, and loadPersistentFile's plain
	// fallback can read it back.
	if (encrypted && encrypt(getVariableKey(), plain, cipher))
		bytes = &cipher;
	makeFolders(name);
	io::AppDataOutputStream out(name);
	out.write(bytes->data(), static_cast<int>(bytes->size()));
}

void GameLua::savePersistentLuaFile(const std::string& name, const std::string& key)
{
	// Persistent files are always asked to be written enciphered.
	saveLuaFile(name, key, true);
}

void GameLua::saveLuaFile(const std::string& name, const std::string& key, bool encrypted)
{
	try
	{
		// Nothing is written when the key does not hold a table.
		if (isTable(key))
			writeTable(name, getTable(key), encrypted);
	}
	catch (lang::Exception& e)
	{
		lang::Debug::printf("Unable to save %s: %s\n", name.c_str(), e.getMessage().format().c_str());
		io::FileWriter::refused();
	}
}

void GameLua::loadPurchases()
{
	if (!isString("deviceModel"))
		return;
	const std::string model = getString("deviceModel");
	// Desktop models skip loading, so those purchase tables keep what they had.
	if (model == "osx" || model == "windows")
		return;
	// Each table is replaced, with an empty one when its file is missing, unreadable or set aside.
	setTable("g_gamePurchasesTable", loadPersistentFile("gamepurchases.lua"));
	setTable("g_zorrelPurchasesTable", loadPersistentFile("zorrelpurchases.lua"));
	setTable("g_episodePurchasesTable", loadPersistentFile("episodepurchases.lua"));
}

void GameLua::onLoadLuaFileFail(const std::string& name)
{
	// While the entry is still this operation's own closure, the scripts define no handler.
	lua::LuaState* state = getState();
	{
		lua::LuaStackRestore restore(state);
		pushMember("onLoadLuaFileFail");
		// Only a Lua function counts as a handler: the C function registered under this name, or
		// any value that is not a function, goes to missingCallback. The restore's scope closes
		// before callScript runs.
		if (lua_iscfunction(state->getLua(), -1) || state->type(-1) != lua::LuaState::TYPE_FUNCTION)
		{
			missingCallback("onLoadLuaFileFail", nullptr);
			return;
		}
	}
	callScript("onLoadLuaFileFail", name);
}

// Script, level and save files, JSON and Base64.
void GameLua::registerFiles()
{
	registerWorldMethod<&GameLua::loadBlocksForEditing>("loadBlocksForEditing");
	registerWorldMethod<&GameLua::loadLevel>("loadLevel");
	registerWorldMethod<&GameLua::loadPreviousLevel>("loadPreviousLevel");
	registerMethod<&GameLua::saveLevel>("saveLevel", this);
	registerMethod<&GameLua::saveLevelForReload>("saveLevelForReload", this);
	registerMethod<&GameLua::saveLuaFile>("saveLuaFile", this);
	registerMethod<&GameLua::savePersistentLuaFile>("savePersistentLuaFile", this);
	registerMethod<&GameLua::storePersistentData>("storePersistentData", this);
	registerMethod<&GameLua::createDirectory>("createDirectory", this);
	registerMethod<&GameLua::checkDirectory>("checkDirectory", this);
	registerMethod<&GameLua::checkForLuaFile>("checkForLuaFile", this);
	// onLoadLuaFileFail tests for this C function to tell whether scripts gave their own handler.
	registerMethod<&GameLua::onLoadLuaFileFail>("onLoadLuaFileFail", this);
	registerMethod<&GameLua::importJSONToLuaTable>("importJSONToLuaTable", this);
	registerMethod<&GameLua::exportLuaTableAsJSON>("exportLuaTableAsJSON", this);
	registerMethod<&GameLua::getJSONHash>("getJSONHash", this);
	registerMethod<&GameLua::GetJSONDiff>("GetJSONDiff", this);
	registerMethod<&GameLua::decodeBase64>("decodeBase64", this);
	// Registered as a raw Lua function so it can check its own arguments; the text says what it
	// takes.
	registerLuaMethod("loadLuaFileToObject", this, &GameLua::loadLuaFileToObject,
		"file, target table, key (exactly 3)");
	registerWorldMethod<&GameLua::loadLuaFile>("loadLuaFile");
}
