// Script joints: welds, distance springs, revolute hinges, prismatic sliders and timer links.
#include "GameLua.h"
#include "JointChecks.h"
#include "PhysicsChecks.h"
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/throwError.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <cfloat>
#include <cmath>

using namespace physics;

namespace
{
// Reads an optional numeric field. A value that is a number must also be finite, and the error
// names the key and the joint. An absent or non-numeric value gives fallback.
float number(const lua::LuaTable& t, const char* key, float fallback, const std::string& name)
{
	return t.isNumber(key) ? finite(t.getNumber(key), key, name) : fallback;
}

// Any value that is not a boolean, nil included, gives fallback. So a script value of 1 or 0
// neither sets nor clears a flag.
bool flag(const lua::LuaTable& t, const char* key, bool fallback)
{
	return t.isBoolean(key) ? t.getBoolean(key) : fallback;
}

/** The joint description of a raw call: the first argument when a table, else the top of the stack. */
lua::LuaTable descriptionArgument(lua::LuaState* state, const char* operation)
{
	// Argument 1 is preferred, so createJoint's positional extras can follow the table. The top of
	// the stack is tried only when argument 1 is not a table.
	const int top = state->top();
	if (top >= 1 && state->isTable(1))
		return state->toTable(1);
	if (top >= 1 && state->isTable(top))
		return state->toTable(top);
	// Reached when neither argument 1 nor the top of the stack is a table.
	scriptError("A joint table is expected", operation);
}

/** 2.4.1's distance joint is rigid unless its length may vary: a frequency makes it 2.2.1's spring. */
void setSpring(b2DistanceJoint* joint, float frequency, float ratio)
{
	// A positive frequency makes a spring. b2LinearStiffness turns the frequency and damping ratio
	// into stiffness and damping from the two bodies' masses. The length range is then opened from
	// 0 to FLT_MAX, so only the spring pulls the joint back toward its rest length.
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
		// A zero or negative frequency removes the spring. Min and max length are both pinned to
		// the rest length, so the joint holds that exact distance.
		joint->SetStiffness(0.f);
		joint->SetDamping(0.f);
		joint->SetMinLength(joint->GetLength());
		joint->SetMaxLength(joint->GetLength());
	}
}

/** Motor and limit settings common to hinges and sliders. */
struct MotorLimits
{
	// Enable flags for the hinge or slider motor and for its limits.
	bool motor, limit;
	// For a hinge, lower and upper are angles. For a slider they are translations, and maxTorque
	// is passed as the maximum motor force.
	float speed, maxTorque, lower, upper;
};
}

void GameLua::registerJoints()
{
	// createJointLua uses arguments 6 to 9 as world anchors. createJoint applies them only to a
	// distance joint with coordType 1.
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
	return physics::jointTables();
}

int GameLua::createJointLua(lua::LuaState* state)
{
	touchWorld();
	const lua::LuaTable description = descriptionArgument(state, "createJoint");
	float points[4];
	// World anchors count only when there are at least nine arguments and arguments 6 to 9 are all
	// numbers. The loop stops at the first non-number, which leaves given false, so a partial set
	// is ignored as a whole. In that case the table's x1..y2 are used instead.
	bool given = state->top() >= 9;
	for (int i = 0; given && i < 4; ++i)
	{
		given = state->type(6 + i) == lua::LuaState::TYPE_NUMBER;
		if (given)
			points[i] = static_cast<float>(lua_tonumber(state->getLua(), 6 + i));
	}
	// points is passed only when all four numbers were read; otherwise nullptr is passed.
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
		// This is the lua_next walk. The pushed nil starts it, and each step leaves a key and a
		// value. Popping only the value keeps the key for the next call. Entries come in Lua's
		// table order, which need not be array order. A non-table entry fails the call before any
		// joint is made.
		while (state->next(index))
		{
			if (!state->isTable(-1))
				scriptError("A joint description is not a table", "createJoints");
			descriptions.push_back(state->toTable(-1));
			state->pop(1);
		}
	}
	// There is no rollback: if one description fails, joints made earlier in this loop remain.
	for (const lua::LuaTable& description : descriptions)
		createJoint(description, nullptr, "createJoints");
	return 0;
}

// Steps in order: validate the description and find both ends, then fill jt, the script copy of
// the settings, with defaults applied. Next create the Box2D joint for the type and append a
// JointData record. Finally store jt under joints[name] and cross-link the ends' world tables for
// sensors and level goals.
void GameLua::createJoint(const lua::LuaTable& t, const float* worldPoints, const char* operation)
{
	const std::string name = t.getString("name");
	const std::string end1 = t.getString("end1");
	const std::string end2 = t.getString("end2");
	// A negative type ends the call before anything is checked further or created.
	const int type = jointType(t, name, operation);
	if (type < 0)
		return;
	checkFields(t, name, type, operation);
	// The coordType value is rounded half up: 1.4 gives floor(1.9) = 1, 1.5 gives floor(2.0) = 2,
	// and -0.5 gives 0. An absent coordType is 0.
	const int coordType = t.isNumber("coordType") ? lua::detail::numberToInt(std::floor(number(t, "coordType", 0.f, name) + 0.5f)) : 0;
	checkAnchors(t, name, type, coordType, worldPoints != nullptr, operation);
	checkUnlocked(name);
	RenderObjectData* r1 = findObject(end1);
	RenderObjectData* r2 = findObject(end2);
	// Both ends must be registered objects that have bodies. The error lists whichever ends are
	// missing.
	const bool found1 = r1 && r1->body, found2 = r2 && r2->body;
	if (!found1 || !found2)
		lang::throwError(lang::Exception(lang::Format("Joint bodies are not defined! ({0}): {1}", name,
			missingEnds(end1, found1, end2, found2))));
	b2Body* bA = r1->body;
	b2Body* bB = r2->body;
	// Only a timer link may join an object to itself. Every Box2D joint type needs two distinct
	// bodies.
	if (type != TIMER_LINK && bA == bB)
		scriptError("Both ends of the joint are one body", name);

	// Anchors default to 0. Weld, hinge and slider read them as points local to the bodies. A
	// distance joint reads them according to coordType.
	const float x1 = number(t, "x1", 0.f, name), y1 = number(t, "y1", 0.f, name);
	const float x2 = number(t, "x2", 0.f, name), y2 = number(t, "y2", 0.f, name);
	const bool collideConnected = flag(t, "collideConnected", false);
	// jt is stored under joints[name] at the end. setJointParameters reads its saved values back
	// and updates them.
	lua::LuaTable jt(getState());
	jt.setString("name", name);
	jt.setString("end1", end1);
	jt.setString("end2", end2);
	jt.setNumber("type", static_cast<float>(type));
	jt.setNumber("coordType", static_cast<float>(coordType));
	// These are copied only when present. removeBreakableJointsFromObject needs breakable true and
	// a numeric breakForce together.
	if (t.isBoolean("breakable"))
		jt.setBoolean("breakable", t.getBoolean("breakable"));
	if (t.isNumber("breakForce"))
		jt.setNumber("breakForce", t.getNumber("breakForce"));
	jt.setNumber("x1", x1);
	jt.setNumber("x2", x2);
	jt.setNumber("y1", y1);
	jt.setNumber("y2", y2);

	// Zero-initialised; only hinges and sliders fill it and read it.
	MotorLimits ml = {};
	if (type == REVOLUTE || type == PRISMATIC)
	{
		const bool revolute = type == REVOLUTE;
		// The defaults differ by type. A hinge starts free: motor and limit off, limits 0..pi,
		// backAndForth off. A slider starts with motor, limit and backAndForth on, over 0..5. Both
		// default maxTorque to 10000.
		ml.motor = flag(t, "motor", !revolute);
		ml.speed = number(t, "motorSpeed", 0.f, name);
		ml.maxTorque = number(t, "maxTorque", 10000.f, name);
		ml.limit = flag(t, "limit", !revolute);
		ml.lower = number(t, "lowerLimit", 0.f, name);
		ml.upper = number(t, "upperLimit", revolute ? b2_pi : 5.f, name);
		// Equal limits pass. Lower 1 with upper 0.5 is rejected before any joint exists.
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

	if (type == REVOLUTE)
		checkHingeLimits(t, name, operation);
	if (type == REVOLUTE || type == PRISMATIC)
		checkEnds(getState(), operation, name, type, JointEnds{end1, end2, bA, bB}, b2Vec2(x1, y1), ml.motor || ml.limit);

	b2Joint* joint = nullptr;
	switch (type)
	{
	case WELD:
	{
		b2WeldJointDef def;
		// The weld point is the midpoint of the two world anchors: bA's local (x1, y1) and bB's
		// local (x2, y2). For example, bodies at (0,0) and (4,0) with both anchors at (0,0) weld
		// at (2,0).
		def.Initialize(bA, bB, 0.5f * (bA->GetWorldPoint(b2Vec2(x1, y1)) + bB->GetWorldPoint(b2Vec2(x2, y2))));
		def.collideConnected = collideConnected;
		joint = m_world->CreateJoint(&def);
		break;
	}
	case DISTANCE:
	{
		// A distance joint defaults to 4 Hz and a ratio of 0.5, so it is a spring unless frequency
		// is 0 or below.
		const float frequency = number(t, "frequency", 4.f, name);
		const float ratio = number(t, "dampingRatio", 0.5f, name);
		checkSpring(t, name, operation);
		b2DistanceJointDef def;
		def.bodyA = bA;
		def.bodyB = bB;
		def.collideConnected = collideConnected;
		// With coordType 2, anchors are local to each body, and the rest length is the current
		// world distance between the two anchors.
		if (coordType == 2)
		{
			def.localAnchorA.Set(x1, y1);
			def.localAnchorB.Set(x2, y2);
			def.length = (bB->GetWorldPoint(def.localAnchorB) - bA->GetWorldPoint(def.localAnchorA)).Length();
		}
		else if (coordType == 1)
		{
			// With coordType 1, anchors are world points, taken from arguments 6 to 9 when they
			// were given. Each local anchor is the world point minus its body's position. The rest
			// length is the distance between the two world points.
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
		// Pinning min and max to the length first makes the joint rigid. setSpring then opens the
		// range when a frequency is given.
		def.minLength = def.maxLength = def.length;
		b2DistanceJoint* distance = static_cast<b2DistanceJoint*>(m_world->CreateJoint(&def));
		// This runs after creation because b2LinearStiffness reads the joint's two bodies.
		setSpring(distance, frequency, ratio);
		joint = distance;
		jt.setNumber("frequency", frequency);
		jt.setNumber("dampingRatio", ratio);
		break;
	}
	case REVOLUTE:
	{
		b2RevoluteJointDef def;
		// The pivot is bA's local point (x1, y1); x2 and y2 are not used here. Initialize records
		// the current relative angle as the reference, so the limits are measured from the pose at
		// creation.
		def.Initialize(bA, bB, bA->GetWorldPoint(b2Vec2(x1, y1)));
		def.enableMotor = ml.motor;
		def.motorSpeed = ml.speed;
		def.maxMotorTorque = ml.maxTorque;
		def.enableLimit = ml.limit;
		def.lowerAngle = ml.lower;
		def.upperAngle = ml.upper;
		def.collideConnected = collideConnected;
		joint = m_world->CreateJoint(&def);
		// The objects table holds one menu joint name. A later menu joint overwrites the earlier
		// one.
		if (flag(t, "isMenuJoint", false))
		{
			jt.setBoolean("isMenuJoint", true);
			m_objects.setString("rotatingMenuJoint", name);
		}
		break;
	}
	case PRISMATIC:
	{
		// The axis defaults to (0, 0), and checkAxis vets it before the definition is built.
		const float axisX = number(t, "worldAxisX", 0.f, name), axisY = number(t, "worldAxisY", 0.f, name);
		checkAxis(getState(), operation, name, b2Vec2(axisX, axisY));
		b2PrismaticJointDef def;
		def.Initialize(bA, bB, bA->GetWorldPoint(b2Vec2(x1, y1)), b2Vec2(axisX, axisY));
		def.enableLimit = ml.limit;
		def.lowerTranslation = ml.lower;
		def.upperTranslation = ml.upper;
		def.enableMotor = ml.motor;
		def.motorSpeed = ml.speed;
		// The script's maxTorque value becomes the slider's maximum motor force.
		def.maxMotorForce = ml.maxTorque;
		def.collideConnected = collideConnected;
		joint = m_world->CreateJoint(&def);
		jt.setNumber("worldAxisX", axisX);
		jt.setNumber("worldAxisY", axisY);
		break;
	}
	default:
		// The default case is a timer link, which has no Box2D joint and leaves joint null.
		// destroyTimer defaults to 1. dropJointsAt hands it to the other end when one end is
		// removed.
		jt.setNumber("destroyTimer", t.isNumber("destroyTimer") ? t.getNumber("destroyTimer") : 1.f);
		break;
	}
	// This is stored as the number 1 or 0, not as a boolean. Timer links store nothing.
	if (type != TIMER_LINK)
		jt.setNumber("collideConnected", collideConnected ? 1.f : 0.f);

	// JointData holds raw pointers to both end records. dropJointsAt removes the entry when either
	// end is removed.
	std::unique_ptr<JointData> data(new JointData());
	data->name = name;
	data->joint = joint;
	data->type = type;
	data->end1 = r1;
	data->end2 = r2;
	data->coordType = coordType;
	m_joints.push_back(std::move(data));
	// Only Box2D joints between two non-projectiles mark their ends as jointed.
	if (type != TIMER_LINK && !r1->projectile && !r2->projectile)
		r1->jointed = r2->jointed = true;
	// A repeated name replaces joints[name], while m_joints keeps both entries. Name lookups then
	// act on the first match.
	jointsTable().setTable(name, jt);

	// Objects that act on each other learn the other's name.
	lua::LuaTable world = worldTable();
	// Cross-linking needs both ends to have world tables.
	if (!world.isTable(end1) || !world.isTable(end2))
		return;
	lua::LuaTable w1 = world.getTable(end1), w2 = world.getTable(end2);
	// If either end has a sensorType, each end records the other's name as linkedObject.
	if (!w1.isNil("sensorType") || !w2.isNil("sensorType"))
	{
		w1.setString("linkedObject", end2);
		w2.setString("linkedObject", end1);
		lang::Debug::printf("LINKING bodies\n");
	}
	// When there is no blocks table, this is an empty LuaTable, and the hasTable test below skips
	// the bubble check.
	const lua::LuaTable blocks = m_blockTable.isTable("blocks") ? m_blockTable.getTable("blocks") : lua::LuaTable();
	// Each direction is tried, so either end, or both, may be a level goal.
	const std::pair<std::string, std::string> ends[2] = {{end1, end2}, {end2, end1}};
	for (const auto& e : ends)
	{
		lua::LuaTable we = world.getTable(e.first), wo = world.getTable(e.second);
		if (we.isNil("levelGoal"))
			continue;
		const std::string definition = wo.getString("definition");
		// The other end counts as a bubble when its definition names a block whose material is
		// "bubble".
		const bool bubble = blocks.hasTable() && !definition.empty() && blocks.isTable(definition) &&
			blocks.getTable(definition).getString("material") == "bubble";
		if (bubble)
		{
			// The goal records the bubble's name. The bubble appends the goal at the first nil
			// index of linkedTargets; for example, {"g1", "g2"} gets the new goal at index 3.
			// removeObject walks this list.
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

// Timer links and entries with no Box2D joint are skipped. The first matching entry wins.
b2Joint* GameLua::findJoint(const std::string& name) const
{
	for (const auto& entry : m_joints)
	{
		if (entry->name == name && entry->type != TIMER_LINK && entry->joint)
			return entry->joint;
	}
	return nullptr;
}

// Only the fields present in the table change. Everything else keeps its current value.
int GameLua::setJointParametersLua(lua::LuaState* state)
{
	touchWorld();
	const lua::LuaTable t = descriptionArgument(state, "setJointParameters");
	const std::string name = t.getString("name");
	b2Joint* joint = findJoint(name);
	if (!joint)
		scriptError("Joint not found", name);
	lua::LuaTable joints = jointsTable();
	// If joints has no table for this name, kept is a fresh table that is never stored, so its
	// updates go nowhere.
	lua::LuaTable kept = joints.isTable(name) ? joints.getTable(name) : lua::LuaTable(getState());
	checkChanges(t, name, joint->GetType() == e_distanceJoint);
	if (joint->GetType() == e_revoluteJoint)
		checkHingeLimits(t, name, "setJointParameters");

	if (joint->GetType() == e_distanceJoint)
	{
		checkSpring(t, name, "setJointParameters");
		// A missing value falls back to the saved value, then to the default of 4 or 0.5. So
		// changing only dampingRatio keeps the earlier frequency. Frequency 0 makes the joint
		// rigid at its rest length.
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
	// Welds, and any other joint type, get no changes beyond the checks above.
	if (!revolute && joint->GetType() != e_prismaticJoint)
		return 0;
	b2RevoluteJoint* hinge = revolute ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
	b2PrismaticJoint* slider = revolute ? nullptr : static_cast<b2PrismaticJoint*>(joint);

	// Everything is checked before anything changes; the two limits are one pair.
	const float currentLower = revolute ? hinge->GetLowerLimit() : slider->GetLowerLimit();
	const float currentUpper = revolute ? hinge->GetUpperLimit() : slider->GetUpperLimit();
	// A missing limit is taken from the joint, and the pair is checked together. For example, with
	// limits 0..pi and only lowerLimit 4 given, 4 > pi is rejected.
	const float lower = number(t, "lowerLimit", currentLower, name);
	const float upper = number(t, "upperLimit", currentUpper, name);
	const bool limitsGiven = t.isNumber("lowerLimit") || t.isNumber("upperLimit");
	if (limitsGiven && lower > upper)
		scriptError("The joint's lower limit is above its upper limit", name);
	// These defaults of 0 are used only when the matching field is present.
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
		// SetLimits always gets both values, one of which may be the current one.
		revolute ? hinge->SetLimits(lower, upper) : slider->SetLimits(lower, upper);
		if (t.isNumber("lowerLimit"))
			kept.setNumber("lowerLimit", lower);
		if (t.isNumber("upperLimit"))
			kept.setNumber("upperLimit", upper);
	}
	return 0;
}

// The first pass checks that every same-named Box2D joint is revolute before any speed changes, so
// a mixed set changes nothing. The second pass sets every match. Timer links are skipped because
// they have no joint.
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

// This acts on every joint with the given name. A hinge whose limit and motor are both on reverses
// its motor once it reaches the limit it is heading for. For example, speed 2 at an angle at or
// past upper becomes -2. The slider branch compares the translation with its limits.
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
	// Box2D joints are searched before timer links, so a same-named joint is removed before a
	// link. Each call removes only one entry.
	for (const bool link : {false, true})
	{
		for (size_t i = 0; i < m_joints.size(); ++i)
		{
			JointData& entry = *m_joints[i];
			if (entry.name != name || (entry.type == TIMER_LINK) != link)
				continue;
			// The whole joints[name] entry goes with the removed joint.
			jointsTable().remove(name);
			if (entry.joint)
				m_world->DestroyJoint(entry.joint);
			m_joints.erase(m_joints.begin() + static_cast<std::ptrdiff_t>(i));
			return;
		}
	}
}

// Unknown names are ignored after the lock check.
void GameLua::removeJointsFromObject(const std::string& name)
{
	checkUnlocked(name);
	RenderObjectData* record = findObject(name);
	if (record)
		dropJointsAt(record, true);
}

// Timer links touching the record go first, then every other entry touching it. destroyJoints is
// false when Box2D has already destroyed the joints together with the body.
void GameLua::dropJointsAt(RenderObjectData* record, bool destroyJoints)
{
	lua::LuaTable joints = jointsTable();
	// Links first: the other end starts its removal timer.
	for (size_t i = 0; i < m_joints.size();)
	{
		JointData& entry = *m_joints[i];
		// i advances only past kept entries, because erase shifts the next entry into slot i.
		if (entry.type != TIMER_LINK || (entry.end1 != record && entry.end2 != record))
		{
			++i;
			continue;
		}
		RenderObjectData* other = entry.end1 == record ? entry.end2 : entry.end1;
		// The other end gets a timer only if it is still mapped as this same record. It uses the
		// link's destroyTimer, or 0 when the joints table has no entry.
		if (other && other != record && findObject(other->name) == other)
		{
			other->removalTimerEnabled = true;
			other->removalTimer = joints.isTable(entry.name) ? joints.getTable(entry.name).getNumber("destroyTimer") : 0.f;
		}
		joints.remove(entry.name);
		m_joints.erase(m_joints.begin() + static_cast<std::ptrdiff_t>(i));
	}
	// Any timer links were erased in the first pass, so this pass removes only Box2D joint
	// entries.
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

// A joint breaks when it is breakable and its breakForce is below force. For example, breakForce
// 50 breaks at force 60 but not at 50. Timer links and entries with no joints table never break.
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
		// The entry moves, still holding its Box2D joint, into m_jointRemovalQueue; the joint is
		// not destroyed here. The move happens before the erase because the erase drops the
		// emptied slot.
		m_jointRemovalQueue.push_back(std::move(m_joints[i]));
		m_joints.erase(m_joints.begin() + static_cast<std::ptrdiff_t>(i));
	}
}
