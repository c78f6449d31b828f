/*
 * Writes the Markdown reference of the script operations and callbacks from the engine's own
 * registrations. scriptOperations builds the game's script bindings while a scratch folder and an
 * inert platform are in place, and returns the entries of a catalogue that lives across that
 * construction. scriptOperationReference then checks those entries against the names table and
 * throws if any disagree. Only after that does format turn them into tables, merging each typed
 * argument's type with its name and unit. The joint, sensor and object parameter sections are
 * fixed text placed around GameLua::jointReference().
 */
#include "OperationReference.h"
#include "OperationArguments.h"
#include "GameApp.h"
#include <framework/OSInterface.h>
#include <game/LuaResources.h>
#include <io/FileWriter.h>
#include <io/detail/paths.h>
#include <lang/Exception.h>
#include <lang/throwError.h>
#include <lua/LuaState.h>
#include <lua/OperationCatalogue.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace
{
/** Save files, platform state and settings go to a folder of their own while it lives. */
class ScratchEnvironment
{
public:
	// Captures the current bundle and app-data paths before they are redirected, so the destructor
	// can put them back.
	ScratchEnvironment() : m_bundle(io::detail::bundlePath()), m_appdata(io::detail::appdataPath())
	{
		// mkdtemp replaces the six X's in this writable array with a unique suffix and creates the
		// folder, which is why the template is an array and not a pointer to a literal.
		char tmpl[] = "/tmp/engine-operations.XXXXXX";
		// Throws before any variable or path has been changed, so nothing needs restoring when the
		// constructor fails.
		if (!mkdtemp(tmpl))
			lang::throwError(lang::Exception(lang::Format("cannot make a scratch folder for the operation reference")));
		m_dir = tmpl;
		// Points each variable at its own subfolder of the scratch folder, for example
		// XDG_CONFIG_HOME at the folder plus "/XDG_CONFIG_HOME". m_saved stays index-aligned with
		// VARIABLES.
		for (const char* name : VARIABLES)
		{
			const char* value = std::getenv(name);
			// The flag keeps an unset variable apart from one set to an empty string, so the
			// destructor can unset it instead of setting it empty.
			m_saved.emplace_back(value != nullptr, value ? value : "");
			setenv(name, (m_dir + "/" + name).c_str(), 1);
		}
		// Both paths point at the scratch folder itself, which NoPlatform then also reports as its
		// default data path.
		io::detail::setBundlePath(m_dir);
		io::detail::setAppdataPath(m_dir);
	}
	~ScratchEnvironment()
	{
		// Restores each variable under the same index it was saved with.
		for (size_t i = 0; i < m_saved.size(); ++i)
		{
			if (m_saved[i].first)
				setenv(VARIABLES[i], m_saved[i].second.c_str(), 1);
			else
				unsetenv(VARIABLES[i]);
		}
		io::detail::setBundlePath(m_bundle);
		io::detail::setAppdataPath(m_appdata);
		// The stand-in game's saves are written into the folder: they end before it goes.
		io::FileWriter::flush();
		// With an error code, remove_all reports failure instead of throwing, so the destructor
		// cannot throw; a folder that cannot be removed is left behind.
		std::error_code ignored;
		std::filesystem::remove_all(m_dir, ignored);
	}

private:
	// The XDG base-directory variables, which locate configuration, state, cache and data files.
	static constexpr const char* VARIABLES[] = {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"};
	std::string m_dir, m_bundle, m_appdata;
	// One pair per entry of VARIABLES, in the same order: whether the variable was set, and its
	// value if it was.
	std::vector<std::pair<bool, std::string>> m_saved;
};

/** Registering the operations asks nothing of the platform. */
class NoPlatform : public framework::OSInterface
{
public:
	void loadShaders(const std::string&, bool) override {}
	// Inside a ScratchEnvironment this is the scratch folder.
	std::string getDefaultDataPath() override { return io::detail::bundlePath(); }
	void setResolution(int, int) override {}
	void setOrientation(gr::Context::OrientationType) override {}
	void allowSleep(bool) override {}
	bool isSilentProfile() override { return false; }
	void startUpdate() override {}
	void stopUpdate() override {}
	void setFullscreen(bool) override {}
	bool isFullscreen() override { return false; }
	// Capturing the mouse always fails, and isMouseCaptured agrees by answering false.
	bool captureMouse(bool) override { return false; }
	bool isMouseCaptured() override { return false; }
	void setMousePosition(int, int) override {}
	void setCursor(const std::string&) override {}
};

}

std::vector<lua::OperationCatalogue::Entry> scriptOperations(gr::Context* context)
{
	// Declared first so it is destroyed last. The game objects and the catalogue are gone before
	// the paths are restored, the writer is flushed and the folder is removed.
	ScratchEnvironment scratch;
	// Made before the inner block and read after it, so what is gathered while the game objects
	// are built is still there at the end.
	lua::OperationCatalogue catalogue;
	{
		// The block ends every game object's life before entries() is read and before the scratch
		// folder is removed.
		NoPlatform os;
		GameApp owner{GameApp::StandIn(), os};
		// The state comes first, then the resources over it, then the game over both: each later
		// constructor takes the earlier objects.
		lang::Ptr<lua::LuaState> state = new lua::LuaState();
		lang::Ptr<game::LuaResources> res = new game::LuaResources(state, context);
		lang::Ptr<GameLua> game = new GameLua(&owner, res->getResources(), state, context);
	}
	// The result is a vector of its own, so it outlives the catalogue and the scratch folder that
	// are destroyed on return.
	return catalogue.entries();
}

namespace
{

/** A raw handler's words, split at "->" into arguments and results. */
void splitWords(const std::string& words, std::string& arguments, std::string& results)
{
	// Words such as "name, x -> count" give arguments "name, x" and results "count". Without "->",
	// find gives npos, so the whole text becomes the arguments and results is empty.
	const size_t arrow = words.find("->");
	arguments = words.substr(0, arrow);
	results = arrow == std::string::npos ? "" : words.substr(arrow + 2);
	// Only the spaces next to the arrow are trimmed. Spaces at the start of the arguments or at
	// the end of the results stay.
	while (!arguments.empty() && arguments.back() == ' ')
		arguments.pop_back();
	while (!results.empty() && results.front() == ' ')
		results.erase(0, 1);
}

/** "x (units)" and "number" give "x (number, units)". */
std::string withType(const std::string& name, const std::string& type)
{
	// Looks for a note the name already carries and puts the type first inside its brackets:
	// "alpha (0 to 1)" with "number" gives "alpha (number, 0 to 1)".
	const size_t open = name.find(" (");
	// A name without a note, or whose " (" does not close at its end, gets the type in brackets of
	// its own: "name" gives "name (string)". The npos test comes first, so an empty name never
	// reaches back().
	if (open == std::string::npos || name.back() != ')')
		return name + " (" + type + ")";
	// Keeps everything after " (", including the closing bracket.
	return name.substr(0, open) + " (" + type + ", " + name.substr(open + 2);
}

/** A typed binding's types joined with their names: "name (string), x (number, units)". */
std::string named(const std::string& types, const char* names)
{
	// A null names pointer is treated as an empty list. Both lists are split with the
	// bracket-aware splitter, so notes with commas stay whole.
	const std::vector<std::string> t = splitOperationNames(types), n = splitOperationNames(names ? names : "");
	std::string out;
	for (size_t i = 0; i < t.size(); ++i)
		out += (i ? ", " : "") + (i < n.size() ? withType(n[i], t[i]) : t[i]);
	return out;
}

// Opening text of the reference, printed before the callback table; it defines the types and units
// used in the tables that follow.
const char* const HEADER =
	"# Script operations and callbacks\n"
	"\n"
	"Written by `build/engine --list-operations` from the engine's own registrations; the test\n"
	"`script_operations_reference` fails when this file differs from them. After adding or\n"
	"changing an operation, run `build/engine --list-operations > docs/script-operations.md`.\n"
	"A first game's view of these is [the guide](first-game.md).\n"
	"\n"
	"Arguments are read by position, the first at position 1. A typed operation checks the type\n"
	"of each: `number`; `integer` (a number, truncated toward zero); `boolean` (true or false:\n"
	"nil is refused); `string` (a number is refused); `table`. A wrong or missing argument stops\n"
	"the script with an error naming the operation, the position and both types. An operation\n"
	"marked *own* reads its arguments itself, as its description says; `[ ]` marks what may be\n"
	"left out.\n"
	"\n"
	"Each argument and result is given as name (type, unit). Units: `units` are physics units (20\n"
	"pixels at world scale 1), y downwards; `pixels` are screen pixels under the 2-D render state,\n"
	"`world pixels` the world's pixels at scale 1, before the camera; angles are in radians,\n"
	"positive clockwise on the screen, unless marked degrees; times in seconds. `unused` is read and\n"
	"ignored.\n";

// Printed after the operation tables and followed directly by GameLua::jointReference(), whose
// tables sit between this text and JOINT_OPERATIONS.
const char* const JOINTS =
	"\n## Joints, sensors and gravity fields\n"
	"\n"
	"Units: positions and lengths in physics units (20 pixels at scale 1), y downwards; angles in\n"
	"radians, positive clockwise on the screen; time in seconds; a body's mass is its density times\n"
	"its area.\n"
	"\n"
	"### Joints\n"
	"\n"
	"`createJoint(table)` joins two objects; `createJoints(list)` makes one joint of each table of\n"
	"the list. `objects.joints[name]` then holds the table as the engine read it (and each frame the\n"
	"anchors x1, y1, x2, y2 in the world). A field of the wrong kind, a field the type does not\n"
	"read, anchors it ignores, a hinge's anchor outside both its bodies (world coordinates where\n"
	"end1's frame is meant, or the ends swapped), a hinge's limits beyond one turn (degrees) or a\n"
	"spring's frequency below 0 or above 15 are said in the log with the script's file and line,\n"
	"once for each line of script (a loop that makes nine joints says it once), and the joint is\n"
	"made as without them; a type that is none of these makes no joint and is said too. An end that\n"
	"names no object stops the script (`Joint bodies are not defined!`, with the end and the name).\n"
	"\n";

// Begins with a list item that continues straight after the joint reference. The sensor, gravity
// field and object parameter sections here are fixed text and are not read from the registrations.
const char* const JOINT_OPERATIONS =
	"\n- `setJointParameters({name = ..., ...})`: changes motor, motorSpeed, maxTorque, limit,\n"
	"  lowerLimit, upperLimit of a hinge or slider, and frequency, dampingRatio of a distance joint,\n"
	"  in the units above; one of the wrong kind is said once and changes nothing.\n"
	"- `setRevoluteJointSpeed(name, speed)`: the hinge's motor speed in radians per second, positive\n"
	"  clockwise on the screen (end2 about end1); it turns only while its motor is on.\n"
	"- `checkJointLimits(name)`: a motor at its limit turns back (speed negated); called each frame\n"
	"  it swings a limited motor back and forth.\n"
	"- `destroyJoint(name)`, `removeJointsFromObject(name)`: remove joints; `removeObject` takes an\n"
	"  object's joints along. None of these, nor `createJoint`, inside a physics step (do it in\n"
	"  `removeBlocks`).\n"
	"- `removeBreakableJointsFromObject(name, impact)`: breaks the object's breakable joints whose\n"
	"  breakForce is below the impact.\n"
	"\n"
	"### Sensors\n"
	"\n"
	"`setAsSensor(name, true)`: the object's shapes no longer collide; an object that starts or stops\n"
	"touching one calls `enterCollision(nameA, nameB)` or `exitCollision(nameA, nameB)`, inside the\n"
	"physics step: either name may be the sensor. Nothing may be made or removed there: note it\n"
	"and do it in `removeBlocks`. A sensor's kind (object parameter 21) adds a behaviour: 2 a gravity\n"
	"field (below), 3 a field that lists what is inside without pulling it, 4 a trigger whose own\n"
	"removal timer starts when a solid object enters; a killing volume is object parameter 19.\n"
	"\n"
	"### Gravity fields\n"
	"\n"
	"A sensor of kind 2 pulls every dynamic object inside it, each physics step:\n"
	"\n"
	"    setAsSensor(name, true)\n"
	"    setObjectParameter(name, 21, 2)        -- kind 2: a gravity field\n"
	"    setObjectParameter(name, 27, radius)   -- round, pulling towards its centre\n"
	"    setSensorMinimumAndMaximumForces(name, min, max)\n"
	"\n"
	"The force on an object of mass m at distance d from a round field's centre is\n"
	"(max - (d / radius) * (max - min)) * m * 0.1: max at the centre, min at the radius, pointing at\n"
	"the centre; a negative value pushes away. Without a radius (parameter 27 left at -1) the field\n"
	"is directional: it pulls along its own down direction (the world's down, turned by the field's\n"
	"angle), and d is the distance from the far end of its length (parameter 35). Projectiles get\n"
	"the force times the gravity multiplier (`setGravityForceMultiplier`, or the level's\n"
	"`gravityForceMultiplier`, or `worldAttributes.defaultGravityForceMultiplier`).\n"
	"\n"
	"- `setSensorMinimumAndMaximumForces(name, min, max)`: the two forces above (object parameters\n"
	"  25 and 26), in units of acceleration times 10: max 10 accelerates an object by 1 unit/s^2.\n"
	"- `setSensorGravityMask(name, mask)` and `setObjectGravityCategory(name, category)`: bit masks;\n"
	"  a field acts on an object when either is -1 (the default) or they share a bit.\n"
	"- `setRevertGravity(name, true)`: fields push the object at a tenth of the force.\n"
	"  `setRevertGravityWithMultiplier(name, flag, multiplier, speedLimit)`: fields push it with the\n"
	"  force times the multiplier while it is slower than speedLimit (units per second).\n"
	"\n"
	"### Object parameters\n"
	"\n"
	"`setObjectParameter(name, id, value)`; a flag is on when the value is 1. Other ids do nothing.\n"
	"\n"
	"| id | Sets |\n"
	"|---|---|\n"
	"| 1 | flag: animated (its trail is drawn like a projectile's; it stops when it leaves a killing volume) |\n"
	"| 2 | body type: 0 static, anything else dynamic |\n"
	"| 5 | drawing scale, both axes |\n"
	"| 6, 7 | wobble strength, wobble frequency |\n"
	"| 8 | flag: drawn mirrored |\n"
	"| 9 | flag: faces its direction of travel |\n"
	"| 10 | flag: drawn at its first angle, not the body's |\n"
	"| 11 | flag: no wobble from projectile hits |\n"
	"| 12 | flag: jointed |\n"
	"| 13 | flag: `selectObjectAnimation` is called for it each frame |\n"
	"| 15 | flag: does not collide with immovable objects |\n"
	"| 16 | flag: the world's gravity does not act on it |\n"
	"| 17, 18 | drawing scale x, drawing scale y |\n"
	"| 19 | flag: killing volume |\n"
	"| 20 | flag: ignores killing volumes |\n"
	"| 21 | kind: 2 gravity field, 3 listing field, 4 trigger, 5, 6, 7 the contact rules' kinds (5 and 7 also fixed rotation and continuous collision) |\n"
	"| 22 | flag: kept for the script |\n"
	"| 24, 28, 29 | numbers kept for the script |\n"
	"| 25, 26 | a gravity field's min and max force |\n"
	"| 27 | a gravity field's radius (units); -1 makes it directional |\n"
	"| 31 | a projectile's flight clock (seconds; -1 not flying) |\n"
	"| 32 | flag: the aiming aid's simulation feels this field |\n"
	"| 33 | flag: visible |\n"
	"| 34 | flag: stops, and its removal timer starts, when it leaves a killing volume |\n"
	"| 35 | a directional gravity field's length (units) |\n";

// Builds the document in a fixed order: the header, the callback table, one section per script
// table, then the joint text.
std::string format(const std::vector<lua::OperationCatalogue::Entry>& entries)
{
	std::string out = HEADER;
	out += "\n## Callbacks: the functions the engine calls\n\n"
		   "The game's main script defines them as globals. Without a required one the game does not\n"
		   "start; without one required with physics, the script's first `setPhysicsEnabled(true)` stops\n"
		   "the game; without an optional one the engine says so once in the log and goes on.\n\n"
		   "| Function | Arguments | Called | Required |\n|---|---|---|---|\n";
	// Callbacks come from GameLua's own list, in its order.
	for (const GameLua::ScriptCallback& c : GameLua::scriptCallbacks())
	{
		// AT_START maps to "yes", WITH_PHYSICS to "with physics", and any other need to "no".
		const char* required = c.need == GameLua::Need::AT_START ? "yes" : c.need == GameLua::Need::WITH_PHYSICS ? "with physics" : "no";
		out += std::string("| `") + c.name + "` | " + c.arguments + " | " + c.when + " | " + required + " |\n";
	}

	struct Table
	{
		const char* key;
		const char* title;
		const char* use;
	};
	// Only these three tables are printed, in this order. An entry whose table is none of them
	// appears in no section.
	const Table tables[] = {{"", "The game's globals", "Called as plain functions: `createBox(...)`."},
		{"res", "`res`: sprites, fonts, texts and sounds",
			"Called with a dot: `res.drawSprite(...)`. An anchor names one axis, and two may come in either\n"
			"order: `TOP`, `VCENTER`, `BOTTOM`, `BASELINE` (text: its baseline; a sprite: its pivot) or `VPIVOT`\n"
			"across, `LEFT`, `HCENTER`, `RIGHT` or `HPIVOT` along; an axis not given (or `\"\"`) keeps the\n"
			"default, a sprite's pivot or text's top left, and another name stops the script."},
		{"particles", "`particles`", "Called with a dot: `particles.addParticles(...)`."}};
	// Keyed as in missingOperationNames, but here a later duplicate overwrites an earlier one.
	// Through scriptOperationReference, duplicates have already caused a throw before format runs.
	std::map<std::pair<std::string, std::string>, const OperationArguments*> names;
	for (const OperationArguments& n : operationArguments())
		names[std::make_pair(std::string(n.table), std::string(n.name))] = &n;
	// counts[...] inserts zero for a table with no entries, so its section reads "0 operations."
	std::map<std::string, size_t> counts;
	for (const auto& e : entries)
		++counts[e.table];
	for (const Table& t : tables)
	{
		out += std::string("\n## ") + t.title + "\n\n" + t.use + " " + std::to_string(counts[t.key]) + " operations.\n";
		// Starts as "\n" so that the first entry of each table opens a new table unless its topic
		// is exactly "\n".
		std::string topic = "\n";
		for (const auto& e : entries)
		{
			if (e.table != t.key)
				continue;
			// A table opens whenever the topic differs from the previous entry's. Entries of one
			// topic must therefore come together in catalogue order, or that topic is spread over
			// several tables.
			if (e.topic != topic)
			{
				topic = e.topic;
				// Only the globals get a "###" heading per topic, tested by the empty key. A topic
				// change in "res" or "particles" starts a new table with no heading.
				if (*t.key == 0)
					out += "\n### " + topic + "\n";
				out += "\n| Operation | Arguments | Results |\n|---|---|---|\n";
			}
			// Starts from the binding's own text, so a typed operation with no names entry keeps
			// its bare type lists.
			std::string arguments = e.arguments, results = e.results;
			// A raw operation's words fill both columns, so its e.results is overwritten by the
			// part after "->".
			if (e.raw)
				splitWords(e.arguments, arguments, results);
			else
			{
				// A typed operation with an entry prints each type with its name, for example
				// "name (string), x (number, units)".
				auto found = names.find(std::make_pair(e.table, e.name));
				if (found != names.end())
				{
					arguments = named(e.arguments, found->second->arguments);
					results = named(e.results, found->second->results);
				}
			}
			// An empty argument column reads "none", while an empty results column stays blank.
			if (arguments.empty())
				arguments = "none";
			// Applied after the "none" substitution, so a raw operation would read "*own:* none"
			// if its words were empty.
			if (e.raw)
				arguments = "*own:* " + arguments;
			out += "| `" + e.name + "` | " + arguments + " | " + results + " |\n";
		}
	}
	out += JOINTS + GameLua::jointReference() + JOINT_OPERATIONS;
	return out;
}
}

std::string scriptOperationReference(gr::Context* context)
{
	// The scratch folder and the game objects are gone before any checking or formatting starts.
	const std::vector<lua::OperationCatalogue::Entry> entries = scriptOperations(context);
	const std::string missing = missingOperationNames(entries, operationArguments());
	// Any disagreement stops the writing with the full list of problems, so no reference is
	// produced with unnamed or miscounted arguments.
	if (!missing.empty())
		lang::throwError(lang::Exception(lang::Format(
			"the reference of the operations lacks the names of some operations' arguments:\n{0}", missing)));
	return format(entries);
}
