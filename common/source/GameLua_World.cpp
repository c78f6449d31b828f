// The physics world: its Box2D calls and listeners, gravity, time scale, the enable switch and level limits.
#include "GameLua.h"
#include "PhysicsChecks.h"
#include <lang/Exception.h>
#include <lang/throwError.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <algorithm>
#include <cmath>

using physics::finite;
using physics::scriptError;
using physics::toInt;

// setPhysicsEnabled is bound as a raw Lua function so that it can read its optional second
// argument itself; gravity and simulation scale go through registerWorldMethod, the rest are bound
// to this object.
void GameLua::registerWorld()
{
	registerMethod<&GameLua::setDeltaTimeMultiplier>("setDeltaTimeMultiplier", this);
	registerMethod<&GameLua::getDeltaTimeMultiplier>("getDeltaTimeMultiplier", this);
	registerWorldMethod<&GameLua::setWorldGravity>("setWorldGravity");
	registerWorldMethod<&GameLua::setPhysicsSimulationScale>("setPhysicsSimulationScale");
	registerLuaMethod("setPhysicsEnabled", this, &GameLua::setPhysicsEnabledLua, "enabled (boolean) [, key (string)]");
	registerMethod<&GameLua::isPhysicsEnabled>("isPhysicsEnabled", this);
	registerMethod<&GameLua::setLevelLimits>("setLevelLimits", this);
}

// --- Box2D calls and listeners -------------------------------------------------

template <class F> void GameLua::listener(F hook)
{
	touchWorld();
	// One exception per Box2D call: the rest of that call's reports are skipped.
	if (m_listenerError)
		return;
	// Anything the hook throws is kept instead of leaving through the Box2D call that made the
	// report; rethrowListenerError raises it once that call is over.
	try
	{
		hook();
	}
	catch (...)
	{
		m_listenerError = std::current_exception();
	}
}

void GameLua::rethrowListenerError()
{
	if (m_listenerError)
	{
		std::exception_ptr error = m_listenerError;
		// The error is cleared before the throw; a kept error would otherwise make listener skip
		// every later report.
		m_listenerError = nullptr;
		std::rethrow_exception(error);
	}
}

void GameLua::BeginContact(b2Contact* contact)
{
	listener([&] { beginContact(contact); });
}

void GameLua::EndContact(b2Contact* contact)
{
	listener([&] { endContact(contact); });
}

void GameLua::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
	listener([&] { postSolve(contact, impulse); });
}

bool GameLua::ShouldCollide(b2Fixture* a, b2Fixture* b)
{
	return shouldCollide(a, b);
}

void GameLua::SayGoodbye(b2Joint* joint)
{
	// Box2D frees the joint with its body: no record may keep it.
	listener([&] {
		// Only the pointers are cleared and the entries stay in both lists, so code that reads
		// them meets a null joint, not a freed one.
		for (auto& queued : m_jointRemovalQueue)
		{
			if (queued->joint == joint)
				queued->joint = nullptr;
		}
		for (auto& entry : m_joints)
		{
			if (entry->joint == joint)
				entry->joint = nullptr;
		}
	});
}

void GameLua::destroyBody(b2Body* body)
{
	touchWorld();
	// The counter is up while Box2D runs, so checkUnlocked refuses scripts that make or remove
	// things from reports raised inside this call, such as SayGoodbye for the body's joints.
	++m_insideBox2D;
	m_world->DestroyBody(body);
	--m_insideBox2D;
}

void GameLua::setBodyEnabled(b2Body* body, bool enabled)
{
	touchWorld();
	++m_insideBox2D;
	body->SetEnabled(enabled);
	--m_insideBox2D;
}

void GameLua::setBodyType(b2Body* body, b2BodyType type)
{
	touchWorld();
	++m_insideBox2D;
	body->SetType(type);
	--m_insideBox2D;
	// Mass is fixed after the counter is back down: a dynamic body left without mass gets one now,
	// or after the step if the world is locked.
	fixMass(body);
}

void GameLua::fixMass(b2Body* body)
{
	// Only a dynamic body with no mass is changed; a body given mass by its shapes, or a static or
	// kinematic one, is left alone.
	if (body->GetType() != b2_dynamicBody || body->GetMass() > 0.f)
		return;
	// Box2D's SetMassData does nothing while the world is locked, so the body waits in
	// m_massFixups, listed once however often it comes here.
	if (m_world->IsLocked())
	{
		if (std::find(m_massFixups.begin(), m_massFixups.end(), body) == m_massFixups.end())
			m_massFixups.push_back(body);
		return;
	}
	// This gives a mass of 1 at the body's origin and an inertia of 0, which Box2D takes as a body
	// that does not turn.
	b2MassData mass;
	mass.mass = 1.f;
	mass.center.SetZero();
	mass.I = 0.f;
	body->SetMassData(&mass);
}

void GameLua::applyMassFixups()
{
	// This must run after the step: if the world is still locked, fixMass finds each body already
	// listed and the clear below drops them all.
	for (size_t i = 0; i < m_massFixups.size(); ++i)
		fixMass(m_massFixups[i]);
	m_massFixups.clear();
}

void GameLua::checkUnlocked(const std::string& name) const
{
	if (m_world->IsLocked() || m_insideBox2D > 0)
		scriptError("The physics world is locked: nothing may be made or removed inside a physics step (a collision "
					"function); note it there and do it in removeBlocks, called after the step",
			name);
}

// --- World -------------------------------------------------------------------

void GameLua::removeAllObjects()
{
	// Bodies take their joints along; queued joints are then gone too.
	m_jointRemovalQueue.clear();
	m_joints.clear();
	m_massFixups.clear();
	m_projectiles.clear();
	m_animated.clear();
	m_parameter32.clear();
	m_zOrder.clear();
	// The render objects are swapped out before any body is destroyed, so m_renderObjects is
	// already empty while Box2D sends its reports.
	RenderObjects objects;
	objects.swap(m_renderObjects);
	m_order.clear();
	m_orderDirty = true;
	for (auto& entry : objects)
	{
		b2Body* body = entry.second->body;
		entry.second->body = nullptr;
		if (body)
			destroyBody(body);
	}
	objects.clear();
	// An error kept from reports during the destruction is raised only after every body is gone.
	rethrowListenerError();
}

void GameLua::resetPhysicsWorld(const b2Vec2& gravity, bool allowSleep)
{
	touchWorld();
	if (m_world)
	{
		checkUnlocked("world");
		removeAllObjects();
	}
	m_world.reset();
	m_world.reset(new b2World(gravity));
	m_world->SetAllowSleeping(allowSleep);
	// Forces stay on the bodies after each step until an explicit ClearForces call removes them.
	m_world->SetAutoClearForces(false);
	m_world->SetContactListener(this);
	m_world->SetContactFilter(this);
	m_world->SetDestructionListener(this);
}

void GameLua::setWorldGravity(float x, float y)
{
	m_world->SetGravity(b2Vec2(finite(x, "gravity x", "world"), finite(y, "gravity y", "world")));
}

void GameLua::setDeltaTimeMultiplier(float m)
{
	if (!std::isfinite(m) || m < 0.f)
		scriptError("The delta-time multiplier must be finite and >= 0", "setDeltaTimeMultiplier");
	m_deltaTimeMultiplier = m;
}

void GameLua::setGravityForceMultiplier(float m)
{
	if (!std::isfinite(m) || m < 0.f)
		scriptError("The gravity-force multiplier must be finite and >= 0", "setGravityForceMultiplier");
	m_gravityForceMultiplier = m;
}

int GameLua::setPhysicsEnabledLua(lua::LuaState* state)
{
	touchWorld();
	const bool enabled = state->toBoolean(1);
	const std::string key = state->top() >= 2 && !state->isNil(2) ? std::string(state->toString(2)) : std::string();
	setPhysicsEnabled(enabled, key);
	return 0;
}

void GameLua::setPhysicsEnabled(bool enabled, const std::string& key)
{
	// Each key's disables are counted in m_physicsDisable, and all keys' disables together in
	// m_physicsDisableCount; physics is off while that total is above 0. Example: false under
	// "menu" twice gives entry 2 and total 2, and true twice brings both back to 0.
	auto found = m_physicsDisable.find(key);
	const int entry = found == m_physicsDisable.end() ? 0 : found->second;
	// A named key counts its disables: an enable with none to undo is the script's mistake.
	if (enabled && !key.empty() && entry < 1)
		lang::throwError(lang::Exception(lang::Format(
			"physics is not disabled under the key \"{0}\": setPhysicsEnabled(true, \"{0}\") must follow a "
			"setPhysicsEnabled(false, \"{0}\")", key)));
	// Physics is about to run: the functions it calls must be there, said from this call.
	const bool turnsOn = enabled && m_physicsDisableCount == 1 && entry >= 1;
	// turnsOn is worked out before the counts change. The callbacks are checked once, and a
	// missing one throws before any count changes, so physics stays off.
	if (turnsOn && !m_physicsCallbacksChecked)
	{
		const std::string missing = missingRequiredCallbacks(Need::WITH_PHYSICS);
		if (!missing.empty())
			lang::throwError(lua::LuaException(lang::Format("{0}", missing)));
		m_physicsCallbacksChecked = true;
	}
	// The empty key is a plain switch: a second false while it is off, or a true while it is on,
	// leaves the counts as they are.
	if (key.empty())
	{
		if (!enabled && entry == 0)
		{
			++m_physicsDisableCount;
			m_physicsDisable[key] = 1;
		}
		else if (enabled && entry == 1)
		{
			m_physicsDisableCount = std::max(0, m_physicsDisableCount - 1);
			m_physicsDisable[key] = 0;
		}
		else
			m_physicsDisable[key] = entry;
		return;
	}
	if (!enabled)
	{
		++m_physicsDisableCount;
		m_physicsDisable[key] = entry + 1;
		return;
	}
	m_physicsDisable[key] = entry - 1;
	m_physicsDisableCount = std::max(0, m_physicsDisableCount - 1);
}

void GameLua::setPhysicsSimulationScale(float s)
{
	m_simulationScale = s;
}

void GameLua::setLevelLimits(float left, float top, float right, float bottom)
{
	// The limits are stored as left, right, top, bottom, which is not the argument order.
	m_levelLimits[0] = toInt(left);
	m_levelLimits[1] = toInt(right);
	m_levelLimits[2] = toInt(top);
	m_levelLimits[3] = toInt(bottom);
}
