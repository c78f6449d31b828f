// Sensors and gravity fields: entry and exit bookkeeping, the per-step field force and the settings.
#include "GameLua.h"
#include "PhysicsChecks.h"
#include <lang/Debug.h>
#include <lua/LuaState.h>
#include <algorithm>
#include <cmath>

using physics::finite;

namespace
{
// Multiplied into every field force along with the body mass.
const float FORCE_SCALE = 0.1f;
// Multiplier for revertGravity objects: the pull becomes a push one tenth as strong.
const float REVERT_FACTOR = -0.1f;
// The projectile's multiplier drops by this much per second of flight. Once g - 1.3*flightTime is
// at most 1, it is no longer applied.
const float FLIGHT_DECAY = 1.3f;
const float KILLING_DAMPING = 100.f;

// The record pointer kept in the fixture's user data; callers check it for null.
GameLua::RenderObjectData* recordOf(b2Fixture* fixture)
{
	return reinterpret_cast<GameLua::RenderObjectData*>(fixture->GetUserData().pointer);
}
}

void GameLua::registerSensors()
{
	registerWorldMethod<&GameLua::setGravityForceMultiplier>("setGravityForceMultiplier");
	registerMethod<&GameLua::getGravityForceMultiplier>("getGravityForceMultiplier", this);
	registerWorldMethod<&GameLua::setSensorMinimumAndMaximumForces>("setSensorMinimumAndMaximumForces");
	registerWorldMethod<&GameLua::setSensorGravityMask>("setSensorGravityMask");
	registerWorldMethod<&GameLua::setObjectGravityCategory>("setObjectGravityCategory");
	registerWorldMethod<&GameLua::linkSensor>("linkSensor");
	registerWorldMethod<&GameLua::setRevertGravity>("setRevertGravity");
	registerWorldMethod<&GameLua::setRevertGravityWithMultiplier>("setRevertGravityWithMultiplier");
}

// The object is looked up first; each force then goes through finite with a label and the object
// name.
void GameLua::setSensorMinimumAndMaximumForces(const std::string& name, float min, float max)
{
	RenderObjectData& o = objectOrThrow(name, "Object not found");
	o.sensorMinForce = finite(min, "minimum force", name);
	o.sensorMaxForce = finite(max, "maximum force", name);
}

void GameLua::setSensorGravityMask(const std::string& name, int mask)
{
	objectOrThrow(name, "Object not found").sensorGravityMask = mask;
}

void GameLua::setObjectGravityCategory(const std::string& name, int category)
{
	objectOrThrow(name, "Object not found").gravityCategory = category;
}

void GameLua::setRevertGravity(const std::string& name, bool flag)
{
	objectOrThrow(name, "Object not found").revertGravity = flag;
}

// Both values are checked before any field is assigned. The multiplier is stored negated, so a
// positive script value reverses the pull.
void GameLua::setRevertGravityWithMultiplier(const std::string& name, bool flag, float multiplier, float speedLimit)
{
	RenderObjectData& o = objectOrThrow(name, "Object not found");
	finite(multiplier, "multiplier", name);
	finite(speedLimit, "speed limit", name);
	o.revertGravityLimited = flag;
	o.revertMultiplier = -multiplier;
	o.revertSpeedLimit = speedLimit;
}

// Keeps the script position with the name so tellSolidFields can point at the call that made the
// field.
void GameLua::noteNewField(const std::string& name)
{
	m_newFields.emplace_back(name, getState()->scriptPosition());
}

// Warns about kind 2 objects that have any non-sensor fixture, at most once per name over the
// object's life. Names no longer found are skipped, and the list is emptied afterwards.
void GameLua::tellSolidFields()
{
	// Told at the step, not where the kind is set: setAsSensor may follow on the next line.
	for (const auto& made : m_newFields)
	{
		const RenderObjectData* field = findObject(made.first);
		if (!field || !field->body || field->kind != 2)
			continue;
		bool solid = false;
		for (const b2Fixture* f = field->body->GetFixtureList(); f; f = f->GetNext())
			solid = solid || !f->IsSensor();
		if (solid && m_solidFieldsTold.insert(made.first).second)
			lang::Debug::printf("%ssetObjectParameter: \"%s\" is a gravity field (kind 2) but not a sensor: it is solid, "
				"objects bounce off it and it pulls none; call setAsSensor(\"%s\", true)\n",
				made.second.empty() ? "" : (made.second + ": ").c_str(), made.first.c_str(), made.first.c_str());
	}
	m_newFields.clear();
}

// Returns true only for sensor kinds 5, 6 and 7 touching an object that does not ignore killing
// volumes. Kinds 2 and 3 wake the other body and add this sensor to its field list; kind 4 starts
// its own removal timer when a non-sensor touches it.
bool GameLua::checkSensorContact(b2Fixture* sensor, b2Fixture* other)
{
	if (!sensor->IsSensor())
		return false;
	RenderObjectData* s = recordOf(sensor);
	RenderObjectData* o = recordOf(other);
	if (!s || !o)
		return false;
	const bool damaging = (s->kind == 5 || s->kind == 6 || s->kind == 7) && !o->ignoresKillingVolume;
	if (s->kind == 3 || s->kind == 2)
	{
		other->GetBody()->SetAwake(true);
		o->gravityFields.push_back(s);
		if (s->kind == 2 && o->table.hasTable())
			o->table.setBoolean("insideGravity", true);
	}
	else if (s->kind == 4 && !other->IsSensor())
		s->removalTimerEnabled = true;
	return damaging;
}

void GameLua::sensorEndContact(b2Fixture* sensor, b2Fixture* other)
{
	if (!sensor->IsSensor())
		return;
	RenderObjectData* s = recordOf(sensor);
	RenderObjectData* o = recordOf(other);
	if (!s || !o)
		return;
	// Removes one matching entry; insideGravity is cleared only once no field is left.
	auto found = std::find(o->gravityFields.begin(), o->gravityFields.end(), s);
	if (found != o->gravityFields.end())
	{
		o->gravityFields.erase(found);
		if (o->gravityFields.empty() && o->table.hasTable())
			o->table.setBoolean("insideGravity", false);
	}
	// What follows applies only when a killing volume is left by something that is not a killing
	// volume.
	if (!s->killingVolume || o->killingVolume)
		return;
	if (o->projectile)
	{
		if (o->table.hasTable())
			o->table.setBoolean("killingVolumeRemovalTimerEnabled", true);
	}
	else if (o->stopsInKillingVolume)
	{
		other->GetBody()->SetLinearDamping(KILLING_DAMPING);
		o->removalTimerEnabled = true;
	}
	else if (o->animated)
	{
		// During removal the record has already left the map: its body is not touched then.
		b2Body* body = getBody(o->name);
		if (body && body == other->GetBody())
		{
			if (body->GetType() != b2_staticBody)
				body->SetLinearVelocity(b2Vec2(0.f, 0.f));
			body->SetLinearDamping(KILLING_DAMPING);
		}
	}
}

b2Vec2 GameLua::applySensorForceToObject(RenderObjectData& field, RenderObjectData& object)
{
	const b2Vec2 none(0.f, 0.f);
	// A negative mask or category turns filtering off; otherwise they must share a bit. For
	// example, mask 2 and category 1 give no force.
	if (field.sensorGravityMask >= 0 && object.gravityCategory >= 0 &&
		(field.sensorGravityMask & object.gravityCategory) == 0)
		return none;
	b2Body* body = object.body;
	if (field.kind != 2 || !field.body || !body || body->GetType() != b2_dynamicBody)
		return none;

	const b2Vec2 fieldPosition = field.body->GetPosition();
	const b2Vec2 position = body->GetPosition();
	float t;
	b2Vec2 direction;
	// A radius above -1 selects a radial field; otherwise the field is a line of sensorLength.
	if (field.sensorRadius > -1.f)
	{
		// A field without extent has no distance ratio.
		if (!(field.sensorRadius > 0.f))
			return none;
		direction = fieldPosition - position;
		// For example, distance 5 and radius 10 give t = 0.5.
		t = direction.Length() / field.sensorRadius;
	}
	else
	{
		if (!(field.sensorLength > 0.f))
			return none;
		const float a = field.body->GetAngle();
		// The line field pushes along the body's turned y axis, and t measures distance from the
		// far end, half a length along it.
		direction.Set(-std::sin(a), std::cos(a));
		const b2Vec2 far = fieldPosition + (0.5f * field.sensorLength) * direction;
		t = (far - position).Length() / field.sensorLength;
	}
	// Falls linearly from max at t = 0 to min at t = 1, times mass and FORCE_SCALE. For example,
	// max 10, min 2, t 0.5 and mass 4 give 2.4.
	float magnitude = (field.sensorMaxForce - t * (field.sensorMaxForce - field.sensorMinForce)) * body->GetMass() * FORCE_SCALE;
	// A zero-length direction stays zero, so the force is zero.
	if (direction.Length() >= b2_epsilon)
		direction.Normalize();

	if (object.projectile)
	{
		const float g = m_gravityForceMultiplier;
		if (object.flightTime < 0.f)
			magnitude *= g;
		else
		{
			const float k = g - FLIGHT_DECAY * object.flightTime;
			if (k > 1.f)
				magnitude *= k;
		}
	}
	else if (object.revertGravity)
		magnitude *= REVERT_FACTOR;
	else if (object.revertGravityLimited)
	{
		// Limited revert gives no force at or above the speed limit.
		if (body->GetLinearVelocity().Length() >= object.revertSpeedLimit)
			return none;
		magnitude *= object.revertMultiplier;
	}

	const b2Vec2 force = magnitude * direction;
	// A non-finite force is dropped rather than applied.
	if (!std::isfinite(force.x) || !std::isfinite(force.y))
		return none;
	// Applied at the body's centre, waking it; the applied force is returned.
	body->ApplyForce(force, body->GetPosition(), true);
	return force;
}
