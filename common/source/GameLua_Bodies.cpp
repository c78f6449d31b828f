// Body operations on named objects: motion, pose, damping, flags and the object parameters.
#include "GameLua.h"
#include "PhysicsChecks.h"
#include <lang/Debug.h>
#include <lua/LuaState.h>
#include <algorithm>
#include <cmath>

using physics::finite;
using physics::scriptError;
using physics::toInt;

namespace
{
// Full turn in radians, used by setRotation to wrap any angle into the range 0 up to but not
// including TWO_PI.
const float TWO_PI = 2.f * b2_pi;

// True only when toInt of the value is exactly 1, so 2.0 or -1.0 count as false just as 0.0 does;
// setObjectParameter derives every boolean parameter through this.
bool isFlag(float value)
{
	return toInt(value) == 1;
}
}

// Exposes the body operations to scripts by name; note that applyForce is reached as
// "applyForceNative", and getLinearVelocity reads its own Lua arguments so that it can return two
// numbers.
void GameLua::registerBodies()
{
	registerWorldMethod<&GameLua::applyImpulse>("applyImpulse");
	registerWorldMethod<&GameLua::applyForce>("applyForceNative");
	registerWorldMethod<&GameLua::setPosition>("setPosition");
	registerWorldMethod<&GameLua::setRotation>("setRotation");
	registerWorldMethod<&GameLua::setPivotOffset>("setPivotOffset");
	registerWorldMethod<&GameLua::setScale>("setScale");
	registerWorldMethod<&GameLua::setVelocity>("setVelocity");
	registerWorldMethod<&GameLua::setAngularVelocity>("setAngularVelocity");
	registerMethod<&GameLua::getAngularVelocity>("getAngularVelocity", this);
	registerMethod<&GameLua::getVelocity>("getVelocity", this);
	registerLuaMethod("getLinearVelocity", this, &GameLua::getLinearVelocity, "name -> vx, vy");
	registerWorldMethod<&GameLua::setFixedRotation>("setFixedRotation");
	registerWorldMethod<&GameLua::setAngularDamping>("setAngularDamping");
	registerWorldMethod<&GameLua::setLinearDamping>("setLinearDamping");
	registerWorldMethod<&GameLua::setAsSensor>("setAsSensor");
	registerWorldMethod<&GameLua::multiplyVelocity>("multiplyVelocity");
	registerWorldMethod<&GameLua::setSleeping>("setSleeping");
	registerWorldMethod<&GameLua::setActive>("setActive");
	registerWorldMethod<&GameLua::setObjectParameter>("setObjectParameter");
	registerWorldMethod<&GameLua::setCollisionEnabled>("setCollisionEnabled");
	registerWorldMethod<&GameLua::setRecordVelocity>("setRecordVelocity");
}

// --- Motion and pose ------------------------------------------------------------

void GameLua::applyImpulse(const std::string& name, float ix, float iy, float px, float py)
{
	// Every component passes through finite before the body is looked up, so the check applies
	// even when the name has no body.
	const b2Vec2 impulse(finite(ix, "impulse x", name), finite(iy, "impulse y", name));
	const b2Vec2 point(finite(px, "point x", name), finite(py, "point y", name));
	// Only a dynamic body takes the impulse; a missing, static or kinematic body ignores it
	// without an error, and the true argument wakes a sleeping body.
	b2Body* body = getBody(name);
	if (body && body->GetType() == b2_dynamicBody)
		body->ApplyLinearImpulse(impulse, point, true);
}

void GameLua::applyForce(const std::string& name, float fx, float fy, float px, float py)
{
	const b2Vec2 force(finite(fx, "force x", name), finite(fy, "force y", name));
	const b2Vec2 point(finite(px, "point x", name), finite(py, "point y", name));
	// Same rule as applyImpulse: a force reaches only dynamic bodies, and bodies of other types or
	// missing names are skipped without an error.
	b2Body* body = getBody(name);
	if (body && body->GetType() == b2_dynamicBody)
		body->ApplyForce(force, point, true);
}

void GameLua::setVelocity(const std::string& name, float vx, float vy)
{
	const b2Vec2 v(finite(vx, "velocity x", name), finite(vy, "velocity y", name));
	b2Body* body = getBody(name);
	// A static body is left untouched, while kinematic and dynamic bodies both take the new
	// velocity.
	if (!body || body->GetType() == b2_staticBody)
		return;
	// Only a nonzero velocity wakes the body here; setting (0, 0) does not do so itself.
	if (v.LengthSquared() > 0.f)
		body->SetAwake(true);
	body->SetLinearVelocity(v);
}

void GameLua::setAngularVelocity(const std::string& name, float w)
{
	// The return value is dropped, so w is used exactly as passed and the call serves only as a
	// check.
	finite(w, "angular velocity", name);
	b2Body* body = getBody(name);
	if (!body || body->GetType() == b2_staticBody)
		return;
	// w * w > 0 holds for any nonzero w, so a zero angular velocity does not wake the body here.
	if (w * w > 0.f)
		body->SetAwake(true);
	body->SetAngularVelocity(w);
}

void GameLua::multiplyVelocity(const std::string& name, float m)
{
	finite(m, "multiplier", name);
	b2Body* body = getBody(name);
	if (!body || body->GetType() == b2_staticBody)
		return;
	// The product is checked because a finite multiplier can still overflow, e.g. 1e30 times a
	// velocity of 1e10 gives infinity and raises a script error instead of reaching the body.
	const b2Vec2 v = m * body->GetLinearVelocity();
	if (!std::isfinite(v.x) || !std::isfinite(v.y))
		scriptError("The velocity would not be finite", name);
	body->SetLinearVelocity(v);
	if (v.LengthSquared() > 0.f)
		body->SetAwake(true);
}

float GameLua::getVelocity(const std::string& name)
{
	b2Body* body = getBody(name);
	// Returns the speed, not a vector: a velocity of (3, 4) gives 5, and a missing body gives 0.
	return body ? body->GetLinearVelocity().Length() : 0.f;
}

float GameLua::getAngularVelocity(const std::string& name)
{
	b2Body* body = getBody(name);
	// A missing body reads as 0 rather than raising an error.
	return body ? body->GetAngularVelocity() : 0.f;
}

int GameLua::getLinearVelocity(lua::LuaState* state)
{
	// Argument 1 is the object name; an unknown name raises "Body not found!" through
	// objectOrThrow, and the two components are pushed x first.
	const std::string name = state->toString(1);
	const b2Vec2 v = objectOrThrow(name, "Body not found!").body->GetLinearVelocity();
	state->pushNumber(v.x);
	state->pushNumber(v.y);
	return 2;
}

void GameLua::setPosition(const std::string& name, float x, float y)
{
	// Both coordinates are checked before the lookup, so bad numbers fail even for unknown names.
	finite(x, "x", name);
	finite(y, "y", name);
	RenderObjectData& record = objectOrThrow(name, "Body not found!");
	checkUnlocked(name);
	// The body moves but keeps its current angle.
	record.body->SetTransform(b2Vec2(x, y), record.body->GetAngle());
	// The script-side table is kept in step with the body so that scripts read the new place.
	record.table.setNumber("x", x);
	record.table.setNumber("y", y);
	// The render pose and both stored poses receive the same value, so all three copies agree
	// right after the move.
	record.renderPose.x = record.poses[0].x = record.poses[1].x = x;
	record.renderPose.y = record.poses[0].y = record.poses[1].y = y;
}

void GameLua::setRotation(const std::string& name, float angle)
{
	finite(angle, "angle", name);
	RenderObjectData* record = findObject(name);
	if (!record || !record->body)
		return;
	checkUnlocked(name);
	// fmod keeps the sign of its input, so negatives are shifted up: 7 gives about 0.717, and -1
	// gives about 5.283.
	float a = std::fmod(angle, TWO_PI);
	if (a < 0.f)
		a += TWO_PI;
	record->body->SetTransform(record->body->GetPosition(), a);
	record->table.setNumber("angle", a);
	record->renderPose.angle = record->poses[0].angle = record->poses[1].angle = a;
	// firstAngle is captured only on the first successful call; later rotations leave it
	// unchanged.
	if (!record->angleCaptured)
	{
		record->firstAngle = a;
		record->angleCaptured = true;
	}
}

// Unlike the motion calls, the offset is not checked for being finite, and it needs only a record,
// not a body.
void GameLua::setPivotOffset(const std::string& name, float x, float y)
{
	RenderObjectData* record = findObject(name);
	if (!record)
		return;
	record->table.setNumber("pivotOffsetX", x);
	record->table.setNumber("pivotOffsetY", y);
	record->pivotOffset.Set(x, y);
}

// Only the current scale changes here; parameters 5, 17 and 18 of setObjectParameter also set
// baseScale.
void GameLua::setScale(const std::string& name, float sx, float sy)
{
	RenderObjectData* record = findObject(name);
	if (!record)
		return;
	record->table.setNumber("scaleX", sx);
	record->table.setNumber("scaleY", sy);
	record->scale.Set(sx, sy);
}

namespace
{
/** The named object's body; a missing one is logged and is a script error. */
b2Body* loggedBody(const GameLua& game, const std::string& name)
{
	b2Body* body = game.getBody(name);
	if (!body)
	{
		lang::Debug::printf("Body name : %s", name.c_str());
		scriptError("Body not found!", name);
	}
	return body;
}
}

void GameLua::setFixedRotation(const std::string& name, bool flag)
{
	b2Body* body = loggedBody(*this, name);
	body->SetFixedRotation(flag);
	// fixMass is called after each change of fixed rotation, as parameter 21 also does.
	fixMass(body);
}

void GameLua::setAngularDamping(const std::string& name, float d)
{
	// Example: a damping of -0.5 is stored as 0, while positive values pass unchanged.
	finite(d, "angular damping", name);
	b2Body* body = loggedBody(*this, name);
	// The game was made where a negative damping was clamped harmless.
	body->SetAngularDamping(std::max(0.f, d));
}

void GameLua::setLinearDamping(const std::string& name, float d)
{
	finite(d, "linear damping", name);
	b2Body* body = loggedBody(*this, name);
	// Clamped at zero in the same way as angular damping.
	body->SetLinearDamping(std::max(0.f, d));
}

void GameLua::setSleeping(const std::string& name, bool flag)
{
	RenderObjectData& record = objectOrThrow(name, "Body not found!");
	// The flag is inverted: sleeping true puts the body to sleep, and false wakes it.
	record.body->SetAwake(!flag);
}

void GameLua::setActive(const std::string& name, bool flag)
{
	RenderObjectData& record = objectOrThrow(name, "Body not found!");
	checkUnlocked(name);
	// rethrowListenerError runs after the change, so it follows any listener calls made while the
	// body was enabled or disabled.
	setBodyEnabled(record.body, flag);
	rethrowListenerError();
}

void GameLua::setAsSensor(const std::string& name, bool flag)
{
	b2Body* body = getBody(name);
	if (!body)
		return;
	// Every fixture of the body takes the flag; the name needs a body but no further checks are
	// made.
	for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
		f->SetSensor(flag);
}

void GameLua::setCollisionEnabled(const std::string& name, bool flag)
{
	RenderObjectData* record = findObject(name);
	if (!record || !record->body)
		return;
	checkUnlocked(name);
	// Rebuilds the contacts; a body that is off (a projectile before launch) stays off.
	if (record->body->IsEnabled())
	{
		setBodyEnabled(record->body, false);
		setBodyEnabled(record->body, true);
	}
	// The stored flag is set whether or not the contacts were rebuilt, and the table mirrors it as
	// 1 or 0.
	record->collisionEnabled = flag;
	record->table.setNumber("collisionEnabled", flag ? 1.f : 0.f);
	rethrowListenerError();
}

void GameLua::setRecordVelocity(const std::string& name, bool flag)
{
	// Only the record is needed; the flag is set even on objects without a body.
	RenderObjectData* record = findObject(name);
	if (record)
		record->recordVelocity = flag;
}

void GameLua::setObjectParameter(const std::string& name, float idValue, float value)
{
	// An unknown name is a script error raised before the arguments are checked.
	RenderObjectData* found = findObject(name);
	if (!found)
		scriptError("m_renderObjects[name] != 0", name);
	finite(idValue, "parameter id", name);
	finite(value, "parameter value", name);
	RenderObjectData& record = *found;
	// The id is taken from toInt; flag is derived once from value for every case, while numeric
	// cases use value as passed.
	const int id = toInt(idValue);
	const bool flag = isFlag(value);
	switch (id)
	{
	// Turning animation on registers the record in m_animated and zeroes its wobble state; turning
	// it off only clears the record's own flag.
	case 1:
		record.animated = flag;
		if (flag)
		{
			m_animated[name] = &record;
			record.wobbleTime = record.wobbleAmplitude = record.wobbleStartAmplitude = 0.f;
		}
		break;
	// Uses value directly rather than flag: exactly 0 makes the body static, and any other value,
	// such as 0.5 or 2, makes it dynamic.
	case 2:
		if (record.body)
		{
			checkUnlocked(name);
			setBodyType(record.body, value == 0.f ? b2_staticBody : b2_dynamicBody);
			rethrowListenerError();
		}
		break;
	// A uniform scale that sets both current and base scale; 17 and 18 do the same for one axis
	// each.
	case 5: record.scale.Set(value, value); record.baseScale.Set(value, value); break;
	case 6: record.wobbleStrength = value; break;
	case 7: record.wobbleFrequency = value; break;
	case 8: record.mirrored = flag; break;
	case 9: record.parameter9Flag = flag; break;
	case 10: record.fixedDrawAngle = flag; break;
	case 11: record.noWobble = flag; break;
	case 12: record.jointed = flag; break;
	case 13: record.selectsAnimation = flag; break;
	case 15: record.ignoresImmovable = flag; break;
	// Flag on sets gravity scale 0, and any other value restores 1.
	case 16:
		if (record.body)
			record.body->SetGravityScale(flag ? 0.f : 1.f);
		break;
	case 17: record.scale.x = record.baseScale.x = value; break;
	case 18: record.scale.y = record.baseScale.y = value; break;
	case 19: record.killingVolume = flag; break;
	case 20: record.ignoresKillingVolume = flag; break;
	// Kind 2 notes a new field; kinds 5 and 7 with a body get fixed rotation, a mass fix and
	// bullet mode, and a later kind does not undo any of these.
	case 21:
		record.kind = toInt(value);
		if (record.kind == 2)
			noteNewField(name);
		if ((record.kind == 5 || record.kind == 7) && record.body)
		{
			record.body->SetFixedRotation(true);
			fixMass(record.body);
			record.body->SetBullet(true);
		}
		break;
	case 22: record.parameter22Flag = flag; break;
	case 24: record.parameter24 = toInt(value); break;
	case 25: record.sensorMinForce = value; break;
	case 26: record.sensorMaxForce = value; break;
	case 27: record.sensorRadius = value; break;
	case 28: record.parameter28 = value; break;
	case 29: record.parameter29 = value; break;
	case 31: record.flightTime = value; break;
	// Each call with a true flag appends again, so the list can hold the same record more than
	// once.
	case 32:
		if (flag && record.body)
			m_parameter32.push_back(&record);
		break;
	case 33: record.visible = flag; break;
	case 34: record.stopsInKillingVolume = flag; break;
	case 35: record.sensorLength = value; break;
	// Ids not listed, such as 3, 4, 14, 23 and 30, are ignored without an error.
	default: break;
	}
}

