// The script functions the engine calls by name, and what happens when the script lacks one.
#include "GameLua.h"
#include <lang/Debug.h>
#include <lang/NearName.h>
#include <lang/throwError.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <algorithm>

namespace
{
std::string missingText(const char* name, const char* when)
{
	return std::string("the game's script has no function ") + name + ", called " + when;
}
}

const std::vector<GameLua::ScriptCallback>& GameLua::scriptCallbacks()
{
	// Required: called in every run of every game, so a game without one cannot start; the physics
	// ones once the script switches physics on, which is where a game without them stops. The
	// others come with features a game may not use; without them the engine goes on.
	const Need yes = Need::AT_START, no = Need::OPTIONAL, physics = Need::WITH_PHYSICS;
	static const std::vector<ScriptCallback> callbacks = {
		{"updateValues", "()", "once, right after the main script has run", yes},
		{"onLoadLuaFileFail", "(fileName)", "at start, once for each script or data file that failed to load", no},
		{"createStartUpAssets", "()", "once at start, after updateValues, to load sprites, fonts and sounds", yes},
		{"gameResumed", "()", "when the game becomes active: at start and after every pause", yes},
		{"gamePaused", "()", "when the game goes inactive: on a pause (after a focus loss a window draws one frame of no time, to show it), or as a running game ends", yes},
		{"update", "(scaledDt, dt)", "every frame", yes},
		{"draw", "()", "every frame, after update, to draw it", yes},
		{"applyForcesAtPhysicsStep", "()", "before every physics step, while physics runs", physics},
		{"removeBlocks", "()", "after every physics step, while physics runs", physics},
		{"clearLuaForceFunctions", "()", "every frame after its physics steps, while physics runs", physics},
		{"selectObjectAnimation", "(name, speed, direction, scaledDt)",
			"every frame for each object that chooses its own animation", no},
		{"enterCollision", "(nameA, nameB)", "inside a physics step, when an object starts touching a sensor", no},
		{"exitCollision", "(nameA, nameB)", "inside a physics step, when an object stops touching a sensor", no},
		{"projectileCollision", "(projectile, target, impact, damage)",
			"inside a physics step, when a projectile hits an object", no},
		{"blockCollision", "(nameA, nameB, impact, notBlocked, false, damage)",
			"inside a physics step, when two objects that are not projectiles hit each other", no},
		{"resolutionChanged", "()", "when the screen size changes", no},
		{"inAppPurchasingBecameAvailable", "()", "when the store becomes available", no},
		{"enableGameCenter", "()", "when the player is signed in to the leaderboards", no},
		{"disableGameCenter", "()", "when the leaderboards become unavailable", no},
		{"hideLoadingInitGameCenter", "()", "when signing in to the leaderboards failed", no},
		{"gameCenterAchievementsLoaded", "()", "when the achievements' descriptions have been read", no},
		{"achievementRegisteredCallback", "(id)", "when an achievement has been unlocked", no},
		{"setIndicatorPositions", "()", "when leaderboard scores arrived and gameCenter.safeToRefresh is true", no},
		{"hideLoadingLeaderboards", "()", "when the leaderboard view closes", no},
		{"hideLoadingAchievements", "()", "when the achievement view closes", no},
		{"nativecallback_urlResponse", "(url, reply)", "when a URL check started by native_startURLThread answers", no},
		{"setInstalledApps", "(list, code, reply)", "when the installed-games check online answers", no},
		{"setInstalledAppsOffline", "(list)", "when checkInstalledAppsOffline has read its list", no},
	};
	return callbacks;
}

std::string GameLua::missingRequiredCallbacks(Need need) const
{
	std::string text;
	lua::LuaStackRestore restore(getState());
	for (const ScriptCallback& c : scriptCallbacks())
	{
		if (c.need != need)
			continue;
		pushMember(c.name);
		const bool defined = getState()->type(-1) == lua::LuaState::TYPE_FUNCTION;
		getState()->pop(1);
		if (!defined)
			text += (text.empty() ? "" : "\n") + missingText(c.name, c.when);
	}
	return text;
}

void GameLua::missingCallback(const char* name, const char* when)
{
	// A function the script named itself is always wanted: a purchase, for one, must not be
	// finished unheard. A required one was there at start: the script has removed it since.
	// Said once already: an optional one, skipped again without a search (some come every frame).
	if (!when && m_skippedCallbacks.count(name))
		return;
	bool required = when != nullptr;
	if (!when)
	{
		when = "by the engine";
		for (const ScriptCallback& c : scriptCallbacks())
		{
			if (std::string(c.name) == name)
			{
				when = c.when;
				required = c.need != Need::OPTIONAL;
				break;
			}
		}
	}
	const std::string text = missingText(name, when);
	if (required)
		lang::throwError(lua::LuaException(lang::Format("{0}", text)));
	if (m_skippedCallbacks.insert(name).second)
	{
		const std::string near = nearFunction(name);
		lang::Debug::printf("%s; the engine goes on without it%s\n", text.c_str(),
			near.empty() ? "" : (" (the script has a function " + near + ": did you mean " + name + "?)").c_str());
	}
}

std::string GameLua::nearFunction(const std::string& name)
{
	// The script's own functions only: the engine's operations are C functions in the same table.
	std::vector<std::string> names;
	lua::LuaState* state = getState();
	lua_State* lua = state->getLua();
	lua::LuaStackRestore restore(state);
	state->pushTable(*this);
	const int index = state->top();
	state->pushNil();
	while (state->next(index))
	{
		if (lua_type(lua, -2) == LUA_TSTRING && lua_isfunction(lua, -1) && !lua_iscfunction(lua, -1))
			names.push_back(lua_tostring(lua, -2));
		state->pop(1);
	}
	for (const ScriptCallback& c : scriptCallbacks())
		names.erase(std::remove(names.begin(), names.end(), std::string(c.name)), names.end());
	return lang::nearname::nearest(name, names);
}
