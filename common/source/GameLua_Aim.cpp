/*
 * Binds the aiming aid's script functions and runs its trajectory prediction.
 * updateProjectileTrajectoryTable steps the world with the object named ProjectileSimulation, adds
 * sensor forces from overlapping fields on each iteration, and appends sampled positions to
 * m_simulationPoints. Those points feed the aim stream's sprites and come back to scripts through
 * getSimulationTrajectory. The update only appends, so points pile up across calls until something
 * clears them.
 */
#include "GameLua.h"
#include "PhysicsChecks.h"

#include <lang/Debug.h>

#include <cmath>

namespace
{
const char* const SIMULATION_OBJECT = "ProjectileSimulation";
}

// The aiming aid and its trajectory simulation.
void GameLua::registerAim()
{
	registerMethod<&GameLua::ClearSimulationTrajectory>("ClearSimulationTrajectory", this);
	registerMethod<&GameLua::getSimulationTrajectory>("getSimulationTrajectory", this);
	registerWorldMethod<&GameLua::updateProjectileTrajectoryTable>("updateProjectileTrajectoryTable");
	registerWorldMethod<&GameLua::populateAimingAid>("populateAimingAid");
	registerWorldMethod<&GameLua::setSelectedProjectileDuringSimulation>("setSelectedProjectileDuringSimulation");
	registerMethod<&GameLua::enableAimingAid>("enableAimingAid", this);
	registerMethod<&GameLua::getAimingTime>("getAimingTime", this);
	registerMethod<&GameLua::clearAimingAid>("clearAimingAid", this);
	registerMethod<&GameLua::setAimingAidSprite>("setAimingAidSprite", this);
	registerMethod<&GameLua::setAimingAidMinimumSize>("setAimingAidMinimumSize", this);
}

float GameLua::getAimingTime()
{
	// No world loaded yet: nothing to simulate.
	if (!m_worldAttributes.hasTable())
		return 0.f;
	// Falls back to 1/35 s when the script has no numeric currentTimeStep; with 70 iterations that
	// gives 2 seconds of prediction.
	const float step = isNumber("currentTimeStep") ? getNumber("currentTimeStep") : 1.f / 35.f;
	return step * static_cast<float>(lua::detail::numberToInt(m_worldAttributes.getNumber("simulationIterations")));
}

lua::LuaTable GameLua::getSimulationTrajectory()
{
	// x1, y1, x2, y2, ...: what a script needs to follow the predicted path, say with ray casts.
	lua::LuaTable points(getState());
	// Pre-increment starts the keys at 1, as Lua expects, so two points fill keys 1 to 4.
	int k = 0;
	for (const math::float2& p : m_simulationPoints)
	{
		points.setNumber(++k, p.x);
		points.setNumber(++k, p.y);
	}
	return points;
}

void GameLua::setSelectedProjectileDuringSimulation(const std::string& name)
{
	RenderObjectData* o = findObject(name);
	// An unknown name clears the selection instead of raising an error.
	m_selectedSimulationBody = o ? o->body : nullptr;
}

void GameLua::clearAimingAid(float fraction)
{
	m_aimStream.clearParticlesFromStream(fraction);
	// Spawning stays off until setStream is called with a new path.
	m_aimStream.setSpawningEnabled(false);
}

void GameLua::setAimingAidSprite(const std::string& name)
{
	if (name.empty())
		physics::scriptError("setAimingAidSprite needs a sprite name", name);
	m_aimStream.setStreamSprite(name);
}

void GameLua::setAimingAidMinimumSize(float pixels)
{
	if (!m_aimStream.setMinimumSize(pixels))
		physics::scriptError("setAimingAidMinimumSize needs a finite size of 0 or more, not", std::to_string(pixels));
}

void GameLua::updateProjectileTrajectoryTable()
{
	// A paused game keeps its last prediction: the simulation body must not move while the world stands still.
	if (m_physicsDisableCount != 0)
		return;
	// The sampler is used as a modulus below, so zero would divide by zero.
	if (m_simulationStorePointsSampler < 1)
		physics::scriptError("updateProjectileTrajectoryTable: simulationStorePointsSampler must be at least 1, not",
			std::to_string(m_simulationStorePointsSampler));
	RenderObjectData* simulation = findObject(SIMULATION_OBJECT);
	if (!simulation || !simulation->body)
		physics::scriptError("updateProjectileTrajectoryTable: no object", SIMULATION_OBJECT);
	b2Body* body = simulation->body;
	// A sleeping body would not move during the aiming steps.
	if (!body->IsAwake())
		body->SetAwake(true);

	const float step = (isNumber("currentTimeStep") ? getNumber("currentTimeStep") : 1.f / 35.f) *
		m_simulationTimeStepMultiplier;
	// Cleared first so forces left from earlier work are not counted in the first iteration.
	ClearBodyForces(m_aimingForces);
	for (int i = 0; i < m_simulationIterations; ++i)
	{
		for (RenderObjectData* field : m_parameter32)
		{
			// Only fields whose first fixtures overlap the simulation body push it.
			if (!field->body || !FirstFixturesOverlap(field->body, body))
				continue;
			const b2Vec2 force = applySensorForceToObject(*field, *simulation);
			m_aimingForces.force += force;
			// The sensor call also feeds Box2D's own accumulator; the real step must not see it.
			body->ApplyForce(-force, body->GetPosition(), false);
		}
		StepForAiming(*m_world, step, 10, 10, body, m_aimingForces);
		// With a sampler of 3, iterations 0, 3, 6 and so on are kept, each taken after that
		// iteration's step.
		if (i % m_simulationStorePointsSampler == 0)
		{
			const b2Vec2 p = body->GetPosition();
			m_simulationPoints.push_back(math::float2(p.x, p.y));
		}
		ClearBodyForces(m_aimingForces);
	}
	m_aimStream.setStream(m_simulationPoints, AimStream::STREAM_SPRITES);
	// The selection lasts for one prediction only and must be set again before the next.
	m_selectedSimulationBody = nullptr;
}
