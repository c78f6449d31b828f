// The joint table's checks: what a script's table says against what it most likely meant.
#include "JointChecks.h"
#include "PhysicsChecks.h"
#include <box2d/b2_distance.h>
#include <lang/NearName.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace physics
{
namespace
{
// checkEnds reports a hinge's pin only when it lies further than this, in world units, from both
// bodies' shapes.
const float ANCHOR_TOLERANCE = 0.05f;

// The type numbers with the names a script may give instead.
const struct
{
	int type;
	const char* name;
} JOINT_TYPES[] = {{WELD, "weld"}, {DISTANCE, "distance"}, {REVOLUTE, "revolute"}, {PRISMATIC, "prismatic"},
	{TIMER_LINK, "timer"}};

// An empty name marks an unknown type; jointType tests its first character to tell whether a
// number is valid.
const char* typeName(int type)
{
	for (const auto& t : JOINT_TYPES)
	{
		if (t.type == type)
			return t.name;
	}
	return "";
}

// Each type is given as its number or its quoted name, joined by commas, for the message about a
// wrong type.
std::string typeList()
{
	std::string list;
	for (const auto& t : JOINT_TYPES)
		list += (list.empty() ? "" : ", ") + std::to_string(t.type) + " or \"" + t.name + "\"";
	return list;
}

enum FieldKind { FIELD_NUMBER, FIELD_BOOLEAN, FIELD_STRING };
// There is one bit per type number, so a field's types are tested as types & (1 << type);
// PHYSICAL_TYPES leaves out the timer link, and only hinges and sliders have motors.
const int ALL_TYPES = 1 << WELD | 1 << DISTANCE | 1 << REVOLUTE | 1 << PRISMATIC | 1 << TIMER_LINK;
const int PHYSICAL_TYPES = ALL_TYPES & ~(1 << TIMER_LINK);
const int MOTOR_TYPES = 1 << REVOLUTE | 1 << PRISMATIC;

/** A field of a joint table: its kind, the types that read it and what is used when it is left out. */
struct JointField
{
	const char* name;
	FieldKind kind;
	// The bit set of the type numbers that read the field, built the same way as ALL_TYPES.
	int types;
	// This text is shown to the script, both in jointTables and when a value of the wrong kind is
	// taken as left out.
	const char* fallback;
	// Replaces fallback for a prismatic joint; it is null where a slider uses the same value.
	const char* prismaticFallback;
	const char* meaning;
};

// The order here is the order of jointTables' field table and of the names offered for a misspelt
// key.
const JointField JOINT_FIELDS[] = {
	{"name", FIELD_STRING, ALL_TYPES, "\"\"", nullptr, "the joint's name: its key in `objects.joints`, for `destroyJoint` and `setJointParameters`"},
	{"end1", FIELD_STRING, ALL_TYPES, "none", nullptr, "the name of the object at one end"},
	{"end2", FIELD_STRING, ALL_TYPES, "none", nullptr, "the name of the object at the other end"},
	{"coordType", FIELD_NUMBER, 1 << DISTANCE, "0", nullptr,
		"a distance joint's anchors (rounded): 0 the two centres; 1 world points, x1, y1, x2, y2 or arguments 6 to 9 "
		"of `createJoint`; 2 x1, y1 in end1's frame and x2, y2 in end2's"},
	{"x1", FIELD_NUMBER, PHYSICAL_TYPES, "0", nullptr,
		"with y1, the anchor in end1's own frame: units from its centre along its own axes, turning with it, not "
		"world coordinates (a distance joint of coordType 1: a world point)"},
	{"y1", FIELD_NUMBER, PHYSICAL_TYPES, "0", nullptr, "see x1"},
	{"x2", FIELD_NUMBER, 1 << WELD | 1 << DISTANCE, "0", nullptr,
		"with y2, a weld's or distance joint's anchor in end2's own frame (a distance joint of coordType 1: a world "
		"point)"},
	{"y2", FIELD_NUMBER, 1 << WELD | 1 << DISTANCE, "0", nullptr, "see x2"},
	{"breakable", FIELD_BOOLEAN, PHYSICAL_TYPES, "false", nullptr,
		"a hit at either end with an impact above breakForce removes the joint after the frame's update"},
	{"breakForce", FIELD_NUMBER, PHYSICAL_TYPES, "none", nullptr, "the impact it holds (the impact of `projectileCollision`)"},
	{"collideConnected", FIELD_BOOLEAN, PHYSICAL_TYPES, "false", nullptr, "the two ends collide with each other"},
	{"frequency", FIELD_NUMBER, 1 << DISTANCE, "4", nullptr, "the spring's frequency in hertz, at most 15 (half the 30 physics steps a second); 0 or below makes it rigid"},
	{"dampingRatio", FIELD_NUMBER, 1 << DISTANCE, "0.5", nullptr, "the spring's damping: 0 none, 1 critical"},
	{"motor", FIELD_BOOLEAN, MOTOR_TYPES, "false", "true", "the motor drives the joint: a hinge's is off unless true, a slider's on unless false (at motorSpeed 0 it "
		"holds the slider still: a suspension's slider needs false)"},
	{"motorSpeed", FIELD_NUMBER, MOTOR_TYPES, "0", nullptr,
		"revolute: radians per second, positive turning end2 clockwise on the screen about end1; prismatic: units per "
		"second along the axis"},
	{"maxTorque", FIELD_NUMBER, MOTOR_TYPES, "10000", nullptr,
		"the most the motor gives: a torque for a hinge, a force for a slider (mass in density times area, units, "
		"seconds)"},
	{"limit", FIELD_BOOLEAN, MOTOR_TYPES, "false", "true", "the limits hold: a hinge's are off unless true"},
	{"lowerLimit", FIELD_NUMBER, MOTOR_TYPES, "0", nullptr,
		"revolute: radians from the ends' angle at creation (clockwise on the screen is positive); prismatic: units "
		"along the axis from where it started; at most upperLimit"},
	{"upperLimit", FIELD_NUMBER, MOTOR_TYPES, "pi", "5", "see lowerLimit"},
	{"backAndForth", FIELD_BOOLEAN, MOTOR_TYPES, "false", "true",
		"kept in `objects.joints` for the script, which calls `checkJointLimits` to turn the motor back at a limit"},
	{"isMenuJoint", FIELD_BOOLEAN, 1 << REVOLUTE, "false", nullptr, "`objects.rotatingMenuJoint` gets the joint's name"},
	{"worldAxisX", FIELD_NUMBER, 1 << PRISMATIC, "0", nullptr,
		"with worldAxisY, the direction of the slide in the world (y downwards): give one, (0, 0) is none"},
	{"worldAxisY", FIELD_NUMBER, 1 << PRISMATIC, "0", nullptr, "see worldAxisX"},
	{"destroyTimer", FIELD_NUMBER, 1 << TIMER_LINK, "1", nullptr,
		"once one end is removed, the other's strength drops to 0 after these seconds (its removal timer)"},
};

// Searches by exact name and returns null for a name that no joint reads.
const JointField* jointField(const std::string& name)
{
	for (const JointField& f : JOINT_FIELDS)
	{
		if (name == f.name)
			return &f;
	}
	return nullptr;
}

// Names come in JOINT_TYPES' order; for example, MOTOR_TYPES gives "revolute, prismatic".
std::string typesReading(int types)
{
	std::string list;
	for (const auto& t : JOINT_TYPES)
	{
		if (types & (1 << t.type))
			list += std::string(list.empty() ? "" : ", ") + t.name;
	}
	return list;
}

/** The value at the top of the stack as a script would write it: 1, "fast", a table. */
std::string shown(lua::LuaState* state)
{
	// Reads only the top of the stack and leaves it there. Numbers use %.14g, so 0.1 shows as 0.1;
	// any other type shows by its Lua name, as "a table".
	lua_State* lua = state->getLua();
	switch (lua_type(lua, -1))
	{
	case LUA_TNUMBER:
	{
		char text[32];
		std::snprintf(text, sizeof text, "%.14g", lua_tonumber(lua, -1));
		return text;
	}
	case LUA_TSTRING: return std::string("\"") + lua_tostring(lua, -1) + "\"";
	case LUA_TBOOLEAN: return lua_toboolean(lua, -1) ? "true" : "false";
	default: return std::string("a ") + lua_typename(lua, lua_type(lua, -1));
	}
}

/** How far the world point p lies from the body's shapes; negative for a body without any. */
float distanceToBody(const b2Body* body, const b2Vec2& p)
{
	// The result starts at -1 and stays there for a body without fixtures, which checkEnds never
	// counts as far away.
	float best = -1.f;
	// The point is a circle of radius 0, so b2Distance measures from the shape to p itself; with
	// useRadii the polygons' skin counts, and a point inside a shape gives 0.
	b2CircleShape point;
	point.m_radius = 0.f;
	point.m_p = p;
	for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
	{
		const b2Shape* shape = f->GetShape();
		// Every child is measured, so a chain counts all its edges and the nearest one wins.
		for (int child = 0; child < shape->GetChildCount(); ++child)
		{
			b2DistanceInput in;
			in.proxyA.Set(shape, child);
			in.proxyB.Set(&point, 0);
			in.transformA = body->GetTransform();
			// p is already a world point, so the circle's transform is the identity.
			in.transformB.SetIdentity();
			in.useRadii = true;
			b2SimplexCache cache;
			// An empty cache makes b2Distance start its search afresh.
			cache.count = 0;
			b2DistanceOutput out;
			b2Distance(&out, &cache, &in);
			if (best < 0.f || out.distance < best)
				best = out.distance;
		}
	}
	return best;
}

std::string pointText(float x, float y)
{
	char text[64];
	std::snprintf(text, sizeof text, "(%g, %g)", static_cast<double>(x), static_cast<double>(y));
	return text;
}

/** The value at the top of the stack is of the kind: a numeric string is a number, a number a string. */
bool rightKind(lua_State* lua, FieldKind kind)
{
	// A number field also takes a numeric string such as "5", as lua_isnumber does; a string field
	// takes a number; a boolean field must be a boolean.
	const int found = lua_type(lua, -1);
	if (kind == FIELD_NUMBER)
		return lua_isnumber(lua, -1) != 0;
	if (kind == FIELD_BOOLEAN)
		return found == LUA_TBOOLEAN;
	return found == LUA_TSTRING || found == LUA_TNUMBER;
}

const char* kindText(FieldKind kind)
{
	return kind == FIELD_NUMBER ? "a number" : kind == FIELD_BOOLEAN ? "a boolean (true or false)" : "a string";
}

/** Anchors are told by checkAnchors; coordType is kept in every joint's table. */
bool keptByEvery(const std::string& key)
{
	// checkFields skips these keys for types that do not read them, so a stray anchor is reported
	// once, by checkAnchors.
	return key == "coordType" || key == "x1" || key == "y1" || key == "x2" || key == "y2";
}
}

std::string jointTables()
{
	// jointTables indexes this array by type number, so each text must sit at its type's number.
	const char* joints[] = {"welds the two ends together", "a spring (or a rod, with frequency 0) between the anchors",
		"", "a hinge: end2 turns about the anchor", "a slider: end2 moves along the axis, without turning",
		"no physical joint: when one end is removed, the other's removal timer starts"};
	std::string out = "| type | by name | joint | its own fields |\n|---|---|---|---|\n";
	for (const auto& t : JOINT_TYPES)
	{
		std::string own;
		for (const JointField& f : JOINT_FIELDS)
		{
			// Fields read by every type are left out of each type's own list.
			if (f.types != ALL_TYPES && (f.types & (1 << t.type)))
				own += std::string(own.empty() ? "" : ", ") + f.name;
		}
		out += "| " + std::to_string(t.type) + " | `\"" + t.name + "\"` | " + joints[t.type] + " | " + own + " |\n";
	}
	out += "\n| Field | Kind | Read by | Left out | Meaning |\n|---|---|---|---|---|\n";
	for (const JointField& f : JOINT_FIELDS)
	{
		const char* kind = f.kind == FIELD_NUMBER ? "number" : f.kind == FIELD_BOOLEAN ? "boolean" : "string";
		// A field with its own prismatic value reads, for motor, as "false (prismatic true)".
		const std::string fallback =
			f.prismaticFallback ? std::string(f.fallback) + " (prismatic " + f.prismaticFallback + ")" : f.fallback;
		// The column says "all" when every type reads the field; otherwise it lists the types'
		// names as typesReading gives them.
		out += std::string("| `") + f.name + "` | " + kind + " | " + (f.types == ALL_TYPES ? "all" : typesReading(f.types)) +
			" | " + fallback + " | " + f.meaning + " |\n";
	}
	return out;
}

/** Said once for the line and the topic: a loop that makes nine joints of one mistake says it once. */
void tellJoint(lua::LuaState* state, const char* operation, const std::string& joint, const std::string& topic,
	const std::string& text)
{
	state->tellOnceAtLine(operation, topic, "joint \"" + joint + "\": " + text);
}

/** The table's type as a number, by number or by name; -1, told, when it names none. */
int jointType(const lua::LuaTable& t, const std::string& name, const char* operation)
{
	lua::LuaState* state = t.getState();
	lua_State* lua = state->getLua();
	// The stack is restored on every return, including the three below.
	lua::LuaStackRestore restore(state);
	t.pushMember("type");
	// A missing type is not refused: the joint is made as a weld, and the script is told.
	if (lua_type(lua, -1) == LUA_TNIL)
	{
		tellJoint(state, operation, name, "type", "it has no type: it is made as a weld (type 0)");
		return WELD;
	}
	if (lua_isnumber(lua, -1))
	{
		const double v = lua_tonumber(lua, -1);
		// A non-finite number becomes -1, which names no type and falls through to the message
		// below, as does any number that names no type.
		const int type = std::isfinite(v) ? lua::detail::numberToInt(v) : -1;
		if (*typeName(type))
			return type;
	}
	else if (lua_type(lua, -1) == LUA_TSTRING)
	{
		for (const auto& entry : JOINT_TYPES)
		{
			// Names must match exactly, case included, so "Weld" is no type.
			if (std::strcmp(lua_tostring(lua, -1), entry.name) == 0)
				return entry.type;
		}
	}
	// shown still reads the type's value, which is left at the top of the stack.
	tellJoint(state, operation, name, "type", "type " + shown(state) + " is no joint type (" + typeList() + "); no joint is made");
	return -1;
}

/** Tells each field setJointParameters reads for this joint that is of another kind: it changes nothing. */
void checkChanges(const lua::LuaTable& t, const std::string& name, bool spring)
{
	static const char* const springKeys[] = {"frequency", "dampingRatio"};
	static const char* const motorKeys[] = {"motor", "motorSpeed", "maxTorque", "limit", "lowerLimit", "upperLimit"};
	lua::LuaState* state = t.getState();
	lua_State* lua = state->getLua();
	const char* const* keys = spring ? springKeys : motorKeys;
	// count must match the chosen array's length: 2 spring keys or 6 motor keys.
	const size_t count = spring ? 2 : 6;
	for (size_t i = 0; i < count; ++i)
	{
		// The stack is restored each time round, so every pushed member is popped.
		lua::LuaStackRestore restore(state);
		t.pushMember(keys[i]);
		// A nil field is not being changed and is not reported; jointField never returns null
		// here, because each key is in JOINT_FIELDS.
		if (lua_type(lua, -1) != LUA_TNIL && !rightKind(lua, jointField(keys[i])->kind))
			tellJoint(state, "setJointParameters", name, keys[i],
				std::string(keys[i]) + " is " + shown(state) + ", not " + kindText(jointField(keys[i])->kind) +
					": it is left as it is");
	}
}

/** Tells each field the type does not read or reads as another kind; the joint is made as without it. */
void checkFields(const lua::LuaTable& t, const std::string& name, int type, const char* operation)
{
	lua::LuaState* state = t.getState();
	lua_State* lua = state->getLua();
	lua::LuaStackRestore restore(state);
	state->pushTable(t);
	// This is the table's absolute index, which the key and value pushed by next do not shift.
	const int index = state->top();
	// A nil key starts the walk at the table's first entry.
	state->pushNil();
	while (state->next(index))
	{
		// The key is read only when it is a string: lua_tostring on a number key would break the walk.
		if (lua_type(lua, -2) != LUA_TSTRING)
		{
			// Popping the value leaves the key on top for the next call of next.
			state->pop(1);
			continue;
		}
		const std::string key = lua_tostring(lua, -2);
		const JointField* f = jointField(key);
		// type is checked by jointType.
		if (key == "type")
			;
		else if (!f)
		{
			// The candidates for a near name are type and every field name, whatever the joint's
			// type.
			std::vector<std::string> names(1, "type");
			for (const JointField& known : JOINT_FIELDS)
				names.push_back(known.name);
			const std::string near = lang::nearname::nearest(key, names);
			tellJoint(state, operation, name, key,
				"no joint reads the field " + key + (near.empty() ? "" : " (did you mean " + near + "?)") + "; it is ignored");
		}
		else if (!(f->types & (1 << type)) && !keptByEvery(key))
			tellJoint(state, operation, name, key,
				std::string("a ") + typeName(type) + " joint does not read " + key + " (read by " + typesReading(f->types) +
					"); it is ignored");
		else
		{
			// This is reached by a field the type reads, or by an anchor or coordType whatever the
			// type.
			if (!rightKind(lua, f->kind))
			{
				// The fallback reported is the one the joint will use, so upperLimit on a slider
				// says 5, not pi.
				const char* fallback = type == PRISMATIC && f->prismaticFallback ? f->prismaticFallback : f->fallback;
				tellJoint(state, operation, name, key,
					key + " is " + shown(state) + ", not " + kindText(f->kind) + ": it is taken as left out (" + fallback + ")");
			}
		}
		state->pop(1);
	}
}

/** Tells the anchors the joint does not read: arguments 6 to 9, and table anchors beside them. */
void checkAnchors(const lua::LuaTable& t, const std::string& name, int type, int coordType, bool worldPointsGiven,
	const char* operation)
{
	lua::LuaState* state = t.getState();
	const std::string kind = std::string("a ") + typeName(type) + " joint";
	std::string frame;
	// frame says which anchors this joint does read, and is given after each message as the
	// reason.
	if (type == REVOLUTE || type == PRISMATIC)
		frame = "its one anchor is x1, y1 of the table, in end1's frame";
	else if (type == WELD)
		frame = "its anchors are x1, y1 of the table in end1's frame and x2, y2 in end2's";
	else if (type == DISTANCE && coordType == 2)
		frame = "coordType 2 takes x1, y1 of the table in end1's frame and x2, y2 in end2's";
	else if (type == DISTANCE)
		frame = "coordType " + std::to_string(coordType) + " joins the two bodies' centres";
	else
		frame = "a timer link has no anchor";
	// World points (arguments 6 to 9) are read only by a distance joint of coordType 1; every
	// other joint reports them once.
	if (worldPointsGiven && !(type == DISTANCE && coordType == 1))
		tellJoint(state, operation, name, "arguments 6 to 9",
			"arguments 6 to 9 (world anchors) are read only by a distance joint of coordType 1; " + kind +
				" ignores them (" + frame + ")");

	const char* all[] = {"x1", "y1", "x2", "y2"};
	size_t first = 4;
	// first is where the unread table anchors begin among x1, y1, x2, y2. All four are unread for
	// a timer link, and for a distance joint that joins centres or takes world points from its
	// arguments. Only x2 and y2 are unread for a hinge or slider. None are unread for a weld, for
	// coordType 2, or for coordType 1 without world points, which reads x1 to y2 as world points.
	if (type == TIMER_LINK || (type == DISTANCE && coordType != 2 && (coordType != 1 || worldPointsGiven)))
		first = 0;
	else if (type == REVOLUTE || type == PRISMATIC)
		first = 2;
	std::string given;
	int count = 0;
	for (size_t i = first; i < 4; ++i)
	{
		if (!t.isNil(all[i]))
		{
			given += std::string(given.empty() ? "" : ", ") + all[i];
			++count;
		}
	}
	// Nothing is reported when no unread anchor is set.
	if (count == 0)
		return;
	// A distance joint of coordType 1 gets here only when world points were given, so it names
	// them as the reason.
	const std::string why = type == DISTANCE && coordType == 1
		? "arguments 6 to 9 are its world anchors"
		: frame;
	tellJoint(state, operation, name, "anchors",
		given + (count == 1 ? " is" : " are") + " not read by " + kind +
			(type == DISTANCE ? " of coordType " + std::to_string(coordType) : std::string()) + " (" + why + "); " +
			(count == 1 ? "it is" : "they are") + " ignored");
}

void checkHingeLimits(const lua::LuaTable& t, const std::string& name, const char* operation)
{
	// Lua's math.rad is left out often: -57 taken as radians is nine turns.
	const float turn = 2.f * b2_pi;
	std::string given, degrees, radians, converted;
	int count = 0;
	// Only numeric limits beyond a full turn either way are reported; a limit within 2π either
	// way, NaN or infinity passes. For example, lowerLimit -57 gives "-57 degrees is -0.9948
	// radians: math.rad(-57)".
	for (const char* key : {"lowerLimit", "upperLimit"})
	{
		if (!t.isNumber(key))
			continue;
		const float v = t.getNumber(key);
		if (!std::isfinite(v) || std::fabs(v) <= turn)
			continue;
		// count++ leaves the joiner empty for the first limit and " and " for the second.
		const char* joiner = count++ ? " and " : "";
		char text[64];
		std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
		given += std::string(joiner) + key + " " + text;
		degrees += std::string(joiner) + text;
		converted += std::string(joiner) + "math.rad(" + text + ")";
		std::snprintf(text, sizeof text, "%.4g", static_cast<double>(v * b2_pi / 180.f));
		radians += std::string(joiner) + text;
	}
	if (count == 0)
		return;
	tellJoint(t.getState(), operation, name, "limits",
		given + (count == 1 ? " lies" : " lie") + " outside one turn (-6.283 to 6.283): a hinge's limits are radians, "
			"not degrees? (" + degrees + " degrees " + (count == 1 ? "is " : "are ") + radians + " radians: " + converted + ")");
}

void checkSpring(const lua::LuaTable& t, const std::string& name, const char* operation)
{
	// A missing or non-numeric frequency is not checked; 0 is allowed and means a rod.
	if (!t.isNumber("frequency"))
		return;
	const float frequency = t.getNumber("frequency");
	if (!std::isfinite(frequency))
		return;
	char text[160];
	// A step sees a swing only when it lasts two steps at least: above that the spring jolts the ends.
	const float highest = 0.5f * static_cast<float>(STEPS_PER_SECOND);
	if (frequency < 0.f)
	{
		std::snprintf(text, sizeof text, "frequency %g is below 0", static_cast<double>(frequency));
		tellJoint(t.getState(), operation, name, "frequency",
			std::string(text) + ": the joint is rigid, as with frequency 0 (a rod); give a frequency above 0 for a "
				"spring (a car's suspension: 2 to 6 hertz)");
	}
	else if (frequency > highest)
	{
		std::snprintf(text, sizeof text, "frequency %g hertz is above %g, half the %d physics steps a second",
			static_cast<double>(frequency), static_cast<double>(highest), STEPS_PER_SECOND);
		char fix[64];
		std::snprintf(fix, sizeof fix, "give at most %g", static_cast<double>(highest));
		tellJoint(t.getState(), operation, name, "frequency",
			std::string(text) + ": the steps cannot follow a spring that fast, which holds like a rod and jolts its "
				"ends (a car bounces or flips); " + fix + " (a car's suspension: 2 to 6)");
	}
}

void checkEnds(lua::LuaState* state, const char* operation, const std::string& name, int type, const JointEnds& ends,
	const b2Vec2& localAnchor, bool motorOrLimit)
{
	if (type == REVOLUTE)
	{
		// A hinge's pin outside both bodies is most often a world point given in end1's frame.
		const b2Vec2 anchor = ends.body1->GetWorldPoint(localAnchor);
		const float d1 = distanceToBody(ends.body1, anchor), d2 = distanceToBody(ends.body2, anchor);
		// The pin is reported only when it lies past the tolerance from both bodies; a body
		// without fixtures gives -1 and so never counts as far.
		if (d1 > ANCHOR_TOLERANCE && d2 > ANCHOR_TOLERANCE)
			tellJoint(state, operation, name, "outside",
				"its anchor x1, y1 = " + pointText(localAnchor.x, localAnchor.y) + " in end1 " + ends.end1 +
					"'s frame is the world point " + pointText(anchor.x, anchor.y) + ", outside both " + ends.end1 +
					" and " + ends.end2 +
					": x1, y1 are measured from end1's centre along its axes, not in world coordinates (are the ends swapped?)");
	}
	// The joint moves end2 against end1: with end2 held still, end1 moves instead, and the motor and
	// limits, which count end2's motion, act on it the other way round.
	if (!motorOrLimit || ends.body1->GetType() != b2_dynamicBody || ends.body2->GetType() == b2_dynamicBody)
		return;
	// This is reached only with a motor or limit in use, a dynamic end1 and an end2 that is not
	// dynamic.
	const bool hinge = type == REVOLUTE;
	tellJoint(state, operation, name, "ends",
		"end2 " + ends.end2 + " is static and end1 " + ends.end1 + " moves: the " + (hinge ? "hinge turns" : "slider moves") +
			" end1, so its motor and limits act on " + ends.end1 + " the other way round (" +
			(hinge ? "a positive motorSpeed turns it anticlockwise" : "a positive motorSpeed moves it against the axis") +
			"); are the ends swapped? end2 is the object that " + (hinge ? "turns" : "slides"));
}

void checkAxis(lua::LuaState* state, const char* operation, const std::string& name, const b2Vec2& axis)
{
	// An axis no longer than b2_epsilon, such as (0, 0), counts as none.
	if (axis.Length() > b2_epsilon)
		return;
	tellJoint(state, operation, name, "axis",
		"a prismatic joint without an axis (worldAxisX and worldAxisY are 0 or left out): nothing keeps end2 on a "
		"line, it only keeps its angle; give the direction of the slide, as worldAxisY = 1 for up and down");
}

/** "end1 \"flap1_pn\" names no object" for each end without a body. */
std::string missingEnds(const std::string& end1, bool found1, const std::string& end2, bool found2)
{
	std::string text;
	const std::pair<const char*, const std::string*> ends[2] = {{"end1", &end1}, {"end2", &end2}};
	const bool found[2] = {found1, found2};
	// Each end without a body adds a part, joined by "; ": an empty name is reported as missing, a
	// given one as naming no object. When both ends are found the result is an empty string.
	for (int i = 0; i < 2; ++i)
	{
		if (found[i])
			continue;
		text += std::string(text.empty() ? "" : "; ") + ends[i].first +
			(ends[i].second->empty() ? " is missing" : " \"" + *ends[i].second + "\" names no object");
	}
	return text;
}
}
