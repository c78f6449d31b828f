// Script joints: welds, distance springs, revolute hinges, prismatic sliders and timer links.
#include "GameLua.h"
#include "PhysicsChecks.h"
#include "NearName.h"
#include <box2d/b2_distance.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/throwError.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

using physics::finite;
using physics::scriptError;

namespace
{
const int WELD = 0, DISTANCE = 1, REVOLUTE = 3, PRISMATIC = 4, TIMER_LINK = 5;

float number(const lua::LuaTable& t, const char* key, float fallback, const std::string& name)
{
	return t.isNumber(key) ? finite(t.getNumber(key), key, name) : fallback;
}

bool flag(const lua::LuaTable& t, const char* key, bool fallback)
{
	return t.isBoolean(key) ? t.getBoolean(key) : fallback;
}

/** The joint description of a raw call: the first argument when a table, else the top of the stack. */
lua::LuaTable descriptionArgument(lua::LuaState* state, const char* operation)
{
	const int top = state->top();
	if (top >= 1 && state->isTable(1))
		return state->toTable(1);
	if (top >= 1 && state->isTable(top))
		return state->toTable(top);
	scriptError("A joint table is expected", operation);
}

/** 2.4.1's distance joint is rigid unless its length may vary: a frequency makes it 2.2.1's spring. */
void setSpring(b2DistanceJoint* joint, float frequency, float ratio)
{
	if (frequency > 0.f)
	{
		float stiffness = 0.f, damping = 0.f;
		b2LinearStiffness(stiffness, damping, frequency, ratio, joint->GetBodyA(), joint->GetBodyB());
		joint->SetMaxLength(FLT_MAX);
		joint->SetMinLength(0.f);
		joint->SetStiffness(stiffness);
		joint->SetDamping(damping);
	}
	else
	{
		joint->SetStiffness(0.f);
		joint->SetDamping(0.f);
		joint->SetMinLength(joint->GetLength());
		joint->SetMaxLength(joint->GetLength());
	}
}

/** Motor and limit settings common to hinges and sliders. */
struct MotorLimits
{
	bool motor, limit;
	float speed, maxTorque, lower, upper;
};

// The type numbers with the names a script may give instead.
const struct
{
	int type;
	const char* name;
} JOINT_TYPES[] = {{WELD, "weld"}, {DISTANCE, "distance"}, {REVOLUTE, "revolute"}, {PRISMATIC, "prismatic"},
	{TIMER_LINK, "timer"}};

const char* typeName(int type)
{
	for (const auto& t : JOINT_TYPES)
	{
		if (t.type == type)
			return t.name;
	}
	return "";
}

std::string typeList()
{
	std::string list;
	for (const auto& t : JOINT_TYPES)
		list += (list.empty() ? "" : ", ") + std::to_string(t.type) + " or \"" + t.name + "\"";
	return list;
}

enum FieldKind { FIELD_NUMBER, FIELD_BOOLEAN, FIELD_STRING };
const int ALL_TYPES = 1 << WELD | 1 << DISTANCE | 1 << REVOLUTE | 1 << PRISMATIC | 1 << TIMER_LINK;
const int PHYSICAL_TYPES = ALL_TYPES & ~(1 << TIMER_LINK);
const int MOTOR_TYPES = 1 << REVOLUTE | 1 << PRISMATIC;

/** A field of a joint table: its kind, the types that read it and what is used when it is left out. */
struct JointField
{
	const char* name;
	FieldKind kind;
	int types;
	const char* fallback;
	const char* prismaticFallback;
	const char* meaning;
};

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
	{"frequency", FIELD_NUMBER, 1 << DISTANCE, "4", nullptr, "the spring's frequency in hertz; 0 makes it rigid"},
	{"dampingRatio", FIELD_NUMBER, 1 << DISTANCE, "0.5", nullptr, "the spring's damping: 0 none, 1 critical"},
	{"motor", FIELD_BOOLEAN, MOTOR_TYPES, "false", "true", "the motor drives the joint: a hinge's is off unless true"},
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

const JointField* jointField(const std::string& name)
{
	for (const JointField& f : JOINT_FIELDS)
	{
		if (name == f.name)
			return &f;
	}
	return nullptr;
}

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
	float best = -1.f;
	b2CircleShape point;
	point.m_radius = 0.f;
	point.m_p = p;
	for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
	{
		const b2Shape* shape = f->GetShape();
		for (int child = 0; child < shape->GetChildCount(); ++child)
		{
			b2DistanceInput in;
			in.proxyA.Set(shape, child);
			in.proxyB.Set(&point, 0);
			in.transformA = body->GetTransform();
			in.transformB.SetIdentity();
			in.useRadii = true;
			b2SimplexCache cache;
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
}

void GameLua::registerJoints()
{
	registerLuaMethod("createJoint", this, &GameLua::createJointLua,
		"joint table {name, end1, end2, type, ...} (below) [, 4 unused arguments, x1, y1, x2, y2 (world "
		"anchors of a distance joint of coordType 1)]");
	registerLuaMethod("createJoints", this, &GameLua::createJointsLua, "table of joint tables");
	registerWorldMethod<&GameLua::destroyJoint>("destroyJoint");
	registerLuaMethod("setJointParameters", this, &GameLua::setJointParametersLua,
		"joint table {name, ...} with the parameters to change");
	registerWorldMethod<&GameLua::removeJointsFromObject>("removeJointsFromObject");
	registerWorldMethod<&GameLua::setRevoluteJointSpeed>("setRevoluteJointSpeed");
	registerWorldMethod<&GameLua::removeBreakableJointsFromObject>("removeBreakableJointsFromObject");
	registerMethod<&GameLua::checkJointLimits>("checkJointLimits", this);
}

std::string GameLua::jointReference()
{
	const char* joints[] = {"welds the two ends together", "a spring (or a rod, with frequency 0) between the anchors",
		"", "a hinge: end2 turns about the anchor", "a slider: end2 moves along the axis, without turning",
		"no physical joint: when one end is removed, the other's removal timer starts"};
	std::string out = "| type | by name | joint | its own fields |\n|---|---|---|---|\n";
	for (const auto& t : JOINT_TYPES)
	{
		std::string own;
		for (const JointField& f : JOINT_FIELDS)
		{
			if (f.types != ALL_TYPES && (f.types & (1 << t.type)))
				own += std::string(own.empty() ? "" : ", ") + f.name;
		}
		out += "| " + std::to_string(t.type) + " | `\"" + t.name + "\"` | " + joints[t.type] + " | " + own + " |\n";
	}
	out += "\n| Field | Kind | Read by | Left out | Meaning |\n|---|---|---|---|---|\n";
	for (const JointField& f : JOINT_FIELDS)
	{
		const char* kind = f.kind == FIELD_NUMBER ? "number" : f.kind == FIELD_BOOLEAN ? "boolean" : "string";
		const std::string fallback =
			f.prismaticFallback ? std::string(f.fallback) + " (prismatic " + f.prismaticFallback + ")" : f.fallback;
		out += std::string("| `") + f.name + "` | " + kind + " | " + (f.types == ALL_TYPES ? "all" : typesReading(f.types)) +
			" | " + fallback + " | " + f.meaning + " |\n";
	}
	return out;
}

int GameLua::createJointLua(lua::LuaState* state)
{
	touchWorld();
	const lua::LuaTable description = descriptionArgument(state, "createJoint");
	float points[4];
	bool given = state->top() >= 9;
	for (int i = 0; given && i < 4; ++i)
	{
		given = state->type(6 + i) == lua::LuaState::TYPE_NUMBER;
		if (given)
			points[i] = static_cast<float>(lua_tonumber(state->getLua(), 6 + i));
	}
	createJoint(description, given ? points : nullptr, "createJoint");
	return 0;
}

int GameLua::createJointsLua(lua::LuaState* state)
{
	touchWorld();
	const lua::LuaTable list = descriptionArgument(state, "createJoints");
	// Collected first: creation writes script tables while the list would be walked.
	std::vector<lua::LuaTable> descriptions;
	{
		lua::LuaStackRestore guard(state);
		state->pushTable(list);
		const int index = state->top();
		state->pushNil();
		while (state->next(index))
		{
			if (!state->isTable(-1))
				scriptError("A joint description is not a table", "createJoints");
			descriptions.push_back(state->toTable(-1));
			state->pop(1);
		}
	}
	for (const lua::LuaTable& description : descriptions)
		createJoint(description, nullptr, "createJoints");
	return 0;
}

namespace
{
const float ANCHOR_TOLERANCE = 0.05f;

/** Said once for the joint and the topic, at the script's line. */
void tellJoint(lua::LuaState* state, const char* operation, const std::string& joint, const std::string& topic,
	const std::string& text)
{
	state->tellOnce(operation, joint + '\n' + topic, "joint \"" + joint + "\": " + text);
}

/** The table's type as a number, by number or by name; -1, told, when it names none. */
int jointType(const lua::LuaTable& t, const std::string& name, const char* operation)
{
	lua::LuaState* state = t.getState();
	lua_State* lua = state->getLua();
	lua::LuaStackRestore restore(state);
	t.pushMember("type");
	if (lua_type(lua, -1) == LUA_TNIL)
	{
		tellJoint(state, operation, name, "type", "it has no type: it is made as a weld (type 0)");
		return WELD;
	}
	if (lua_isnumber(lua, -1))
	{
		const double v = lua_tonumber(lua, -1);
		const int type = std::isfinite(v) ? lua::detail::numberToInt(v) : -1;
		if (*typeName(type))
			return type;
	}
	else if (lua_type(lua, -1) == LUA_TSTRING)
	{
		for (const auto& entry : JOINT_TYPES)
		{
			if (std::strcmp(lua_tostring(lua, -1), entry.name) == 0)
				return entry.type;
		}
	}
	tellJoint(state, operation, name, "type", "type " + shown(state) + " is no joint type (" + typeList() + "); no joint is made");
	return -1;
}

/** The value at the top of the stack is of the kind: a numeric string is a number, a number a string. */
bool rightKind(lua_State* lua, FieldKind kind)
{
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

/** Tells each field setJointParameters reads for this joint that is of another kind: it changes nothing. */
void checkChanges(const lua::LuaTable& t, const std::string& name, bool spring)
{
	static const char* const springKeys[] = {"frequency", "dampingRatio"};
	static const char* const motorKeys[] = {"motor", "motorSpeed", "maxTorque", "limit", "lowerLimit", "upperLimit"};
	lua::LuaState* state = t.getState();
	lua_State* lua = state->getLua();
	const char* const* keys = spring ? springKeys : motorKeys;
	const size_t count = spring ? 2 : 6;
	for (size_t i = 0; i < count; ++i)
	{
		lua::LuaStackRestore restore(state);
		t.pushMember(keys[i]);
		if (lua_type(lua, -1) != LUA_TNIL && !rightKind(lua, jointField(keys[i])->kind))
			tellJoint(state, "setJointParameters", name, keys[i],
				std::string(keys[i]) + " is " + shown(state) + ", not " + kindText(jointField(keys[i])->kind) +
					": it is left as it is");
	}
}

/** Anchors are told by checkAnchors; coordType is kept in every joint's table. */
bool keptByEvery(const std::string& key)
{
	return key == "coordType" || key == "x1" || key == "y1" || key == "x2" || key == "y2";
}

/** Tells each field the type does not read or reads as another kind; the joint is made as without it. */
void checkFields(const lua::LuaTable& t, const std::string& name, int type, const char* operation)
{
	lua::LuaState* state = t.getState();
	lua_State* lua = state->getLua();
	lua::LuaStackRestore restore(state);
	state->pushTable(t);
	const int index = state->top();
	state->pushNil();
	while (state->next(index))
	{
		// The key is read only when it is a string: lua_tostring on a number key would break the walk.
		if (lua_type(lua, -2) != LUA_TSTRING)
		{
			state->pop(1);
			continue;
		}
		const std::string key = lua_tostring(lua, -2);
		const JointField* f = jointField(key);
		if (key == "type")
			;
		else if (!f)
		{
			std::vector<std::string> names(1, "type");
			for (const JointField& known : JOINT_FIELDS)
				names.push_back(known.name);
			const std::string near = nearname::nearest(key, names);
			tellJoint(state, operation, name, key,
				"no joint reads the field " + key + (near.empty() ? "" : " (did you mean " + near + "?)") + "; it is ignored");
		}
		else if (!(f->types & (1 << type)) && !keptByEvery(key))
			tellJoint(state, operation, name, key,
				std::string("a ") + typeName(type) + " joint does not read " + key + " (read by " + typesReading(f->types) +
					"); it is ignored");
		else
		{
			if (!rightKind(lua, f->kind))
			{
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
	if (worldPointsGiven && !(type == DISTANCE && coordType == 1))
		tellJoint(state, operation, name, "arguments 6 to 9",
			"arguments 6 to 9 (world anchors) are read only by a distance joint of coordType 1; " + kind +
				" ignores them (" + frame + ")");

	const char* all[] = {"x1", "y1", "x2", "y2"};
	size_t first = 4;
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
	if (count == 0)
		return;
	const std::string why = type == DISTANCE && coordType == 1
		? "arguments 6 to 9 are its world anchors"
		: frame;
	tellJoint(state, operation, name, "anchors",
		given + (count == 1 ? " is" : " are") + " not read by " + kind +
			(type == DISTANCE ? " of coordType " + std::to_string(coordType) : std::string()) + " (" + why + "); " +
			(count == 1 ? "it is" : "they are") + " ignored");
}

/** "end1 \"flap1_pn\" names no object" for each end without a body. */
std::string missingEnds(const std::string& end1, bool found1, const std::string& end2, bool found2)
{
	std::string text;
	const std::pair<const char*, const std::string*> ends[2] = {{"end1", &end1}, {"end2", &end2}};
	const bool found[2] = {found1, found2};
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

void GameLua::createJoint(const lua::LuaTable& t, const float* worldPoints, const char* operation)
{
	const std::string name = t.getString("name");
	const std::string end1 = t.getString("end1");
	const std::string end2 = t.getString("end2");
	const int type = jointType(t, name, operation);
	if (type < 0)
		return;
	checkFields(t, name, type, operation);
	const int coordType = t.isNumber("coordType") ? lua::detail::numberToInt(std::floor(number(t, "coordType", 0.f, name) + 0.5f)) : 0;
	checkAnchors(t, name, type, coordType, worldPoints != nullptr, operation);
	checkUnlocked(name);
	RenderObjectData* r1 = findObject(end1);
	RenderObjectData* r2 = findObject(end2);
	const bool found1 = r1 && r1->body, found2 = r2 && r2->body;
	if (!found1 || !found2)
		lang::throwError(lang::Exception(lang::Format("Joint bodies are not defined! ({0}): {1}", name,
			missingEnds(end1, found1, end2, found2))));
	b2Body* bA = r1->body;
	b2Body* bB = r2->body;
	if (type != TIMER_LINK && bA == bB)
		scriptError("Both ends of the joint are one body", name);

	const float x1 = number(t, "x1", 0.f, name), y1 = number(t, "y1", 0.f, name);
	const float x2 = number(t, "x2", 0.f, name), y2 = number(t, "y2", 0.f, name);
	const bool collideConnected = flag(t, "collideConnected", false);
	if (type == REVOLUTE)
	{
		// A hinge's pin outside both bodies is most often a world point given in end1's frame.
		const b2Vec2 anchor = bA->GetWorldPoint(b2Vec2(x1, y1));
		const float d1 = distanceToBody(bA, anchor), d2 = distanceToBody(bB, anchor);
		if (d1 > ANCHOR_TOLERANCE && d2 > ANCHOR_TOLERANCE)
			tellJoint(getState(), operation, name, "outside",
				"its anchor x1, y1 = " + pointText(x1, y1) + " in end1 " + end1 + "'s frame is the world point " +
					pointText(anchor.x, anchor.y) + ", outside both " + end1 + " and " + end2 +
					": x1, y1 are measured from end1's centre along its axes, not in world coordinates (are the ends swapped?)");
	}

	lua::LuaTable jt(getState());
	jt.setString("name", name);
	jt.setString("end1", end1);
	jt.setString("end2", end2);
	jt.setNumber("type", static_cast<float>(type));
	jt.setNumber("coordType", static_cast<float>(coordType));
	if (t.isBoolean("breakable"))
		jt.setBoolean("breakable", t.getBoolean("breakable"));
	if (t.isNumber("breakForce"))
		jt.setNumber("breakForce", t.getNumber("breakForce"));
	jt.setNumber("x1", x1);
	jt.setNumber("x2", x2);
	jt.setNumber("y1", y1);
	jt.setNumber("y2", y2);

	MotorLimits ml = {};
	if (type == REVOLUTE || type == PRISMATIC)
	{
		const bool revolute = type == REVOLUTE;
		ml.motor = flag(t, "motor", !revolute);
		ml.speed = number(t, "motorSpeed", 0.f, name);
		ml.maxTorque = number(t, "maxTorque", 10000.f, name);
		ml.limit = flag(t, "limit", !revolute);
		ml.lower = number(t, "lowerLimit", 0.f, name);
		ml.upper = number(t, "upperLimit", revolute ? b2_pi : 5.f, name);
		if (ml.lower > ml.upper)
			scriptError("The joint's lower limit is above its upper limit", name);
		jt.setBoolean("motor", ml.motor);
		jt.setNumber("motorSpeed", ml.speed);
		jt.setNumber("maxTorque", ml.maxTorque);
		jt.setBoolean("limit", ml.limit);
		jt.setNumber("lowerLimit", ml.lower);
		jt.setNumber("upperLimit", ml.upper);
		jt.setBoolean("backAndForth", flag(t, "backAndForth", !revolute));
	}

	b2Joint* joint = nullptr;
	switch (type)
	{
	case WELD:
	{
		b2WeldJointDef def;
		def.Initialize(bA, bB, 0.5f * (bA->GetWorldPoint(b2Vec2(x1, y1)) + bB->GetWorldPoint(b2Vec2(x2, y2))));
		def.collideConnected = collideConnected;
		joint = m_world->CreateJoint(&def);
		break;
	}
	case DISTANCE:
	{
		const float frequency = number(t, "frequency", 4.f, name);
		const float ratio = number(t, "dampingRatio", 0.5f, name);
		b2DistanceJointDef def;
		def.bodyA = bA;
		def.bodyB = bB;
		def.collideConnected = collideConnected;
		if (coordType == 2)
		{
			def.localAnchorA.Set(x1, y1);
			def.localAnchorB.Set(x2, y2);
			def.length = (bB->GetWorldPoint(def.localAnchorB) - bA->GetWorldPoint(def.localAnchorA)).Length();
		}
		else if (coordType == 1)
		{
			const b2Vec2 pA = worldPoints ? b2Vec2(finite(worldPoints[0], "x1", name), finite(worldPoints[1], "y1", name))
										  : b2Vec2(x1, y1);
			const b2Vec2 pB = worldPoints ? b2Vec2(finite(worldPoints[2], "x2", name), finite(worldPoints[3], "y2", name))
										  : b2Vec2(x2, y2);
			def.localAnchorA = pA - bA->GetPosition();
			def.localAnchorB = pB - bB->GetPosition();
			def.length = (pB - pA).Length();
		}
		else if (coordType == 0)
			def.length = (bB->GetPosition() - bA->GetPosition()).Length();
		def.minLength = def.maxLength = def.length;
		b2DistanceJoint* distance = static_cast<b2DistanceJoint*>(m_world->CreateJoint(&def));
		setSpring(distance, frequency, ratio);
		joint = distance;
		jt.setNumber("frequency", frequency);
		jt.setNumber("dampingRatio", ratio);
		break;
	}
	case REVOLUTE:
	{
		b2RevoluteJointDef def;
		def.Initialize(bA, bB, bA->GetWorldPoint(b2Vec2(x1, y1)));
		def.enableMotor = ml.motor;
		def.motorSpeed = ml.speed;
		def.maxMotorTorque = ml.maxTorque;
		def.enableLimit = ml.limit;
		def.lowerAngle = ml.lower;
		def.upperAngle = ml.upper;
		def.collideConnected = collideConnected;
		joint = m_world->CreateJoint(&def);
		if (flag(t, "isMenuJoint", false))
		{
			jt.setBoolean("isMenuJoint", true);
			m_objects.setString("rotatingMenuJoint", name);
		}
		break;
	}
	case PRISMATIC:
	{
		const float axisX = number(t, "worldAxisX", 0.f, name), axisY = number(t, "worldAxisY", 0.f, name);
		b2PrismaticJointDef def;
		def.Initialize(bA, bB, bA->GetWorldPoint(b2Vec2(x1, y1)), b2Vec2(axisX, axisY));
		def.enableLimit = ml.limit;
		def.lowerTranslation = ml.lower;
		def.upperTranslation = ml.upper;
		def.enableMotor = ml.motor;
		def.motorSpeed = ml.speed;
		def.maxMotorForce = ml.maxTorque;
		def.collideConnected = collideConnected;
		joint = m_world->CreateJoint(&def);
		jt.setNumber("worldAxisX", axisX);
		jt.setNumber("worldAxisY", axisY);
		break;
	}
	default:
		jt.setNumber("destroyTimer", t.isNumber("destroyTimer") ? t.getNumber("destroyTimer") : 1.f);
		break;
	}
	if (type != TIMER_LINK)
		jt.setNumber("collideConnected", collideConnected ? 1.f : 0.f);

	std::unique_ptr<JointData> data(new JointData());
	data->name = name;
	data->joint = joint;
	data->type = type;
	data->end1 = r1;
	data->end2 = r2;
	data->coordType = coordType;
	m_joints.push_back(std::move(data));
	if (type != TIMER_LINK && !r1->projectile && !r2->projectile)
		r1->jointed = r2->jointed = true;
	jointsTable().setTable(name, jt);

	// Objects that act on each other learn the other's name.
	lua::LuaTable world = worldTable();
	if (!world.isTable(end1) || !world.isTable(end2))
		return;
	lua::LuaTable w1 = world.getTable(end1), w2 = world.getTable(end2);
	if (!w1.isNil("sensorType") || !w2.isNil("sensorType"))
	{
		w1.setString("linkedObject", end2);
		w2.setString("linkedObject", end1);
		lang::Debug::printf("LINKING bodies\n");
	}
	const lua::LuaTable blocks = m_blockTable.isTable("blocks") ? m_blockTable.getTable("blocks") : lua::LuaTable();
	const std::pair<std::string, std::string> ends[2] = {{end1, end2}, {end2, end1}};
	for (const auto& e : ends)
	{
		lua::LuaTable we = world.getTable(e.first), wo = world.getTable(e.second);
		if (we.isNil("levelGoal"))
			continue;
		const std::string definition = wo.getString("definition");
		const bool bubble = blocks.hasTable() && !definition.empty() && blocks.isTable(definition) &&
			blocks.getTable(definition).getString("material") == "bubble";
		if (bubble)
		{
			we.setString("linkedBubble", e.second);
			if (!wo.isTable("linkedTargets"))
				wo.setTable("linkedTargets", lua::LuaTable(getState()));
			lua::LuaTable targets = wo.getTable("linkedTargets");
			int n = 1;
			while (!targets.isNil(n))
				++n;
			targets.setString(n, e.first);
		}
		else
			we.setString("linkedObject", e.second);
	}
}

b2Joint* GameLua::findJoint(const std::string& name) const
{
	for (const auto& entry : m_joints)
	{
		if (entry->name == name && entry->type != TIMER_LINK && entry->joint)
			return entry->joint;
	}
	return nullptr;
}

int GameLua::setJointParametersLua(lua::LuaState* state)
{
	touchWorld();
	const lua::LuaTable t = descriptionArgument(state, "setJointParameters");
	const std::string name = t.getString("name");
	b2Joint* joint = findJoint(name);
	if (!joint)
		scriptError("Joint not found", name);
	lua::LuaTable joints = jointsTable();
	lua::LuaTable kept = joints.isTable(name) ? joints.getTable(name) : lua::LuaTable(getState());
	checkChanges(t, name, joint->GetType() == e_distanceJoint);

	if (joint->GetType() == e_distanceJoint)
	{
		const float frequency = number(t, "frequency", kept.isNumber("frequency") ? kept.getNumber("frequency") : 4.f, name);
		const float ratio = number(t, "dampingRatio", kept.isNumber("dampingRatio") ? kept.getNumber("dampingRatio") : 0.5f, name);
		if (t.isNumber("frequency"))
			kept.setNumber("frequency", frequency);
		if (t.isNumber("dampingRatio"))
			kept.setNumber("dampingRatio", ratio);
		setSpring(static_cast<b2DistanceJoint*>(joint), frequency, ratio);
		return 0;
	}
	const bool revolute = joint->GetType() == e_revoluteJoint;
	if (!revolute && joint->GetType() != e_prismaticJoint)
		return 0;
	b2RevoluteJoint* hinge = revolute ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
	b2PrismaticJoint* slider = revolute ? nullptr : static_cast<b2PrismaticJoint*>(joint);

	// Everything is checked before anything changes; the two limits are one pair.
	const float currentLower = revolute ? hinge->GetLowerLimit() : slider->GetLowerLimit();
	const float currentUpper = revolute ? hinge->GetUpperLimit() : slider->GetUpperLimit();
	const float lower = number(t, "lowerLimit", currentLower, name);
	const float upper = number(t, "upperLimit", currentUpper, name);
	const bool limitsGiven = t.isNumber("lowerLimit") || t.isNumber("upperLimit");
	if (limitsGiven && lower > upper)
		scriptError("The joint's lower limit is above its upper limit", name);
	const float speed = number(t, "motorSpeed", 0.f, name);
	const float maxTorque = number(t, "maxTorque", 0.f, name);

	if (t.isBoolean("motor"))
	{
		const bool on = t.getBoolean("motor");
		revolute ? hinge->EnableMotor(on) : slider->EnableMotor(on);
		kept.setBoolean("motor", on);
	}
	if (t.isNumber("motorSpeed"))
	{
		revolute ? hinge->SetMotorSpeed(speed) : slider->SetMotorSpeed(speed);
		kept.setNumber("motorSpeed", speed);
	}
	if (t.isNumber("maxTorque"))
	{
		revolute ? hinge->SetMaxMotorTorque(maxTorque) : slider->SetMaxMotorForce(maxTorque);
		kept.setNumber("maxTorque", maxTorque);
	}
	if (t.isBoolean("limit"))
	{
		const bool on = t.getBoolean("limit");
		revolute ? hinge->EnableLimit(on) : slider->EnableLimit(on);
		kept.setBoolean("limit", on);
	}
	if (limitsGiven)
	{
		revolute ? hinge->SetLimits(lower, upper) : slider->SetLimits(lower, upper);
		if (t.isNumber("lowerLimit"))
			kept.setNumber("lowerLimit", lower);
		if (t.isNumber("upperLimit"))
			kept.setNumber("upperLimit", upper);
	}
	return 0;
}

void GameLua::setRevoluteJointSpeed(const std::string& name, float speed)
{
	finite(speed, "motor speed", name);
	for (const auto& entry : m_joints)
	{
		if (entry->name == name && entry->joint && entry->joint->GetType() != e_revoluteJoint)
			scriptError("The joint is not revolute", name);
	}
	for (const auto& entry : m_joints)
	{
		if (entry->name == name && entry->joint)
			static_cast<b2RevoluteJoint*>(entry->joint)->SetMotorSpeed(speed);
	}
}

void GameLua::checkJointLimits(const std::string& name)
{
	for (const auto& entry : m_joints)
	{
		if (entry->name != name || !entry->joint)
			continue;
		if (entry->joint->GetType() == e_revoluteJoint)
		{
			b2RevoluteJoint* j = static_cast<b2RevoluteJoint*>(entry->joint);
			const float speed = j->GetMotorSpeed();
			const float angle = j->GetJointAngle();
			if (j->IsLimitEnabled() && j->IsMotorEnabled() &&
				((speed > 0.f && angle >= j->GetUpperLimit()) || (speed < 0.f && angle <= j->GetLowerLimit())))
				j->SetMotorSpeed(-speed);
		}
		else if (entry->joint->GetType() == e_prismaticJoint)
		{
			b2PrismaticJoint* j = static_cast<b2PrismaticJoint*>(entry->joint);
			const float speed = j->GetMotorSpeed();
			const float translation = j->GetJointTranslation();
			if ((j->IsLimitEnabled() && j->IsMotorEnabled() && speed > 0.f && translation >= j->GetUpperLimit()) ||
				(speed < 0.f && translation <= j->GetLowerLimit()))
				j->SetMotorSpeed(-speed);
		}
	}
}

void GameLua::destroyJoint(const std::string& name)
{
	checkUnlocked(name);
	for (const bool link : {false, true})
	{
		for (size_t i = 0; i < m_joints.size(); ++i)
		{
			JointData& entry = *m_joints[i];
			if (entry.name != name || (entry.type == TIMER_LINK) != link)
				continue;
			jointsTable().remove(name);
			if (entry.joint)
				m_world->DestroyJoint(entry.joint);
			m_joints.erase(m_joints.begin() + static_cast<std::ptrdiff_t>(i));
			return;
		}
	}
}

void GameLua::removeJointsFromObject(const std::string& name)
{
	checkUnlocked(name);
	RenderObjectData* record = findObject(name);
	if (record)
		dropJointsAt(record, true);
}

void GameLua::dropJointsAt(RenderObjectData* record, bool destroyJoints)
{
	lua::LuaTable joints = jointsTable();
	// Links first: the other end starts its removal timer.
	for (size_t i = 0; i < m_joints.size();)
	{
		JointData& entry = *m_joints[i];
		if (entry.type != TIMER_LINK || (entry.end1 != record && entry.end2 != record))
		{
			++i;
			continue;
		}
		RenderObjectData* other = entry.end1 == record ? entry.end2 : entry.end1;
		if (other && other != record && findObject(other->name) == other)
		{
			other->removalTimerEnabled = true;
			other->removalTimer = joints.isTable(entry.name) ? joints.getTable(entry.name).getNumber("destroyTimer") : 0.f;
		}
		joints.remove(entry.name);
		m_joints.erase(m_joints.begin() + static_cast<std::ptrdiff_t>(i));
	}
	for (size_t i = 0; i < m_joints.size();)
	{
		JointData& entry = *m_joints[i];
		if (entry.end1 != record && entry.end2 != record)
		{
			++i;
			continue;
		}
		if (destroyJoints && entry.joint)
			m_world->DestroyJoint(entry.joint);
		joints.remove(entry.name);
		m_joints.erase(m_joints.begin() + static_cast<std::ptrdiff_t>(i));
	}
}

void GameLua::removeBreakableJointsFromObject(const std::string& name, float force)
{
	RenderObjectData* record = findObject(name);
	if (!record || m_joints.empty())
		return;
	lua::LuaTable joints = jointsTable();
	for (size_t i = 0; i < m_joints.size();)
	{
		JointData& entry = *m_joints[i];
		bool breaks = false;
		if (entry.type != TIMER_LINK && (entry.end1 == record || entry.end2 == record) && joints.isTable(entry.name))
		{
			const lua::LuaTable jt = joints.getTable(entry.name);
			breaks = jt.isBoolean("breakable") && jt.getBoolean("breakable") && jt.isNumber("breakForce") &&
				jt.getNumber("breakForce") < force;
		}
		if (!breaks)
		{
			++i;
			continue;
		}
		joints.remove(entry.name);
		m_jointRemovalQueue.push_back(std::move(m_joints[i]));
		m_joints.erase(m_joints.begin() + static_cast<std::ptrdiff_t>(i));
	}
}
