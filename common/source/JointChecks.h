#ifndef JOINTCHECKS_H
#define JOINTCHECKS_H

#include <box2d/box2d.h>
#include <lua/LuaTable.h>
#include <string>

namespace lua
{
class LuaState;
}

// What a script's joint table says and what it most likely meant: each mistake is said once at
// the script's line, and the joint is made as the table reads.
namespace physics
{
const int WELD = 0, DISTANCE = 1, REVOLUTE = 3, PRISMATIC = 4, TIMER_LINK = 5;

/** The joint types and the fields of a joint table, as tables of the operation reference. */
std::string jointTables();

/** Said once for the line of script and the topic, naming the joint. */
void tellJoint(lua::LuaState* state, const char* operation, const std::string& joint, const std::string& topic,
	const std::string& text);

/** The table's type as a number, by number or by name; -1, told, when it names none. */
int jointType(const lua::LuaTable& t, const std::string& name, const char* operation);

/** Tells each field the type does not read or reads as another kind; the joint is made as without it. */
void checkFields(const lua::LuaTable& t, const std::string& name, int type, const char* operation);

/** Tells the anchors the joint does not read: arguments 6 to 9, and table anchors beside them. */
void checkAnchors(const lua::LuaTable& t, const std::string& name, int type, int coordType, bool worldPointsGiven,
	const char* operation);

/** Tells each field setJointParameters reads for this joint that is of another kind: it changes nothing. */
void checkChanges(const lua::LuaTable& t, const std::string& name, bool spring);

/** Tells a hinge's limits given in the table that lie outside one turn: degrees, most likely. */
void checkHingeLimits(const lua::LuaTable& t, const std::string& name, const char* operation);

/**
 * Tells a spring's frequency below 0 (the joint is then rigid) or above half the physics steps'
 * rate, which the steps cannot follow.
 */
void checkSpring(const lua::LuaTable& t, const std::string& name, const char* operation);

/** The ends of a joint about to be made, for the checks that need the bodies. */
struct JointEnds
{
	const std::string& end1;
	const std::string& end2;
	const b2Body* body1;
	const b2Body* body2;
};

/**
 * Tells a hinge whose pin lies outside both bodies, and a hinge or slider that moves end1 against
 * a static end2 with its motor or limits on: they then act the other way round.
 */
void checkEnds(lua::LuaState* state, const char* operation, const std::string& name, int type, const JointEnds& ends,
	const b2Vec2& localAnchor, bool motorOrLimit);

/** Tells a slider whose axis is (0, 0): nothing keeps end2 on a line. */
void checkAxis(lua::LuaState* state, const char* operation, const std::string& name, const b2Vec2& axis);

/** "end1 \"flap1_pn\" names no object" for each end without a body. */
std::string missingEnds(const std::string& end1, bool found1, const std::string& end2, bool found2);
}

#endif
