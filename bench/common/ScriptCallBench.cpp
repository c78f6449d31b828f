// Script calls of bound operations against a hand-written lua_CFunction that
// does the same checks and calls the same member. Each pair differs only by
// "Plain"; a run is one script loop of a million calls.
#include "GameApp.h"
#include "NullOSInterface.h"
#include <game/LuaResources.h>
#include <game/SpriteSheet.h>
#include <gr/gl/GL_Functions.h>
#include <gr/gl/GL_createContext.h>
#include <io/ByteArrayInputStream.h>
#include <io/detail/paths.h>
#include "../support/ScratchFolder.h"
#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <box2d/box2d.h>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <lang/Throwable.h>
#include <stdio.h>
#include <stdlib.h>

using namespace gr::GR_GL_NS;

namespace
{
// The number of script calls in one benchmark iteration; ns_per_call divides the measured time by
// it.
const int CALLS = 1000000;

/** The demo game on the do-nothing GL table, made once for every benchmark. */
struct Game
{
	NullOSInterface os;
	const support::TempDir user{std::nothrow, "scriptcall-bench"};
	lang::Ptr<gr::Context> context;
	GameApp* app = nullptr;

	// The order matters: the null GL table is installed before the context exists, and the bundle
	// and appdata paths are set before configure and init. The script's update and draw, the
	// sprite sheet and the plain functions are added only after the app exists.
	Game()
	{
		gl = GL_Functions::null();
		io::detail::setBundlePath(ENGINE_BINARY_DIR "/demo");
		io::detail::setAppdataPath(benchsupport::scratchOrExit(user));
		framework::App::Configuration config;
		framework::configure(config, os);
		context = GL_createContext(640, 960, gr::Context::ORIENTATION_LANDSCAPE_RIGHT, [] {});
		app = static_cast<GameApp*>(framework::init(&os, context));
		run("function update(a, b) end function draw() end");
		// The null GL makes no textures: a sheet without an image holds the measured sprite.
		lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(nullptr);
		sheet->createSprite("title_button", 0, 0, 160, 48, 80, 24);
		app->luaResources()->getResources()->addSpriteSheet("bench", sheet);
		registerPlain();
	}

	~Game()
	{
		framework::App::deleteApp();
		context = nullptr;
	}

	// Compiles the code into the game's Lua state. A failure prints the message and aborts,
	// because no benchmark can run without its script.
	void run(const std::string& code)
	{
		io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
		try
		{
			app->luaState()->compile(in, "bench", app->gameLua());
		}
		catch (const lang::Throwable& e)
		{
			fprintf(stderr, "%s\n", e.getMessage().format().c_str());
			abort();
		}
	}

	/** The hand-written references, as globals of the game table. */
	void registerPlain();
};

// A function-local static: the first benchmark to call this builds the game, every later benchmark
// shares it, and it is destroyed at process exit.
Game& game()
{
	static std::unique_ptr<Game> g(new Game());
	return *g;
}

// Pushes "name: what" as the error value. lua_error does not return, so abort only satisfies
// [[noreturn]].
[[noreturn]] void raise(lua_State* L, const char* name, const char* what)
{
	lua_pushfstring(L, "%s: %s", name, what);
	lua_error(L);
	abort();
}

// Accepts one or two arguments and reads the name from the last one, so both f(name) and a call
// with one extra leading argument work. It returns the sprite's width and height, each passed
// through float.
int plainGetSpriteBounds(lua_State* L)
{
	// Upvalue 1 is the LuaResources pointer that registerPlain attached to this closure.
	game::LuaResources* res = static_cast<game::LuaResources*>(lua_touserdata(L, lua_upvalueindex(1)));
	const int n = lua_gettop(L);
	if (n < 1 || n > 2)
		raise(L, "getSpriteBounds", "1 to 2 arguments expected");
	const int at = n == 1 ? 1 : 2;
	if (lua_type(L, at) != LUA_TSTRING)
		raise(L, "getSpriteBounds", "Excepted type STRING");
	const std::string name(lua_tostring(L, at));
	game::Resources* r = res->getResources();
	lua_pushnumber(L, float(r->getSpriteWidth(name)));
	lua_pushnumber(L, float(r->getSpriteHeight(name)));
	return 2;
}

/** The member's own conversions: a string for the name, numbers read as floats. */
std::string nameAt(lua_State* L, const char* op, int i)
{
	if (lua_type(L, i) != LUA_TSTRING)
		raise(L, op, "Excepted type STRING");
	return std::string(lua_tostring(L, i));
}

// Checks the type strictly, so a numeric string such as '2' raises instead of being converted.
float numberAt(lua_State* L, const char* op, int i)
{
	if (lua_type(L, i) != LUA_TNUMBER)
		raise(L, op, "Excepted type NUMBER");
	return static_cast<float>(lua_tonumber(L, i));
}

int plainGetAngularVelocity(lua_State* L)
{
	GameLua* game = static_cast<GameLua*>(lua_touserdata(L, lua_upvalueindex(1)));
	const std::string name = nameAt(L, "getAngularVelocity", 1);
	lua_pushnumber(L, game->getAngularVelocity(name));
	return 1;
}

int plainSetVelocity(lua_State* L)
{
	GameLua* game = static_cast<GameLua*>(lua_touserdata(L, lua_upvalueindex(1)));
	const std::string name = nameAt(L, "setVelocity", 1);
	const float x = numberAt(L, "setVelocity", 2);
	const float y = numberAt(L, "setVelocity", 3);
	game->setVelocity(name, x, y);
	return 0;
}

/** A ray query's own work: four finite numbers from the table, Box2D's ray cast, a table of the hits. */
int plainGetRayCastedObjects(lua_State* L)
{
	// Upvalue 1 is the GameLua pointer. A missing key reads as 0 through lua_tonumber, which is
	// finite and therefore accepted.
	GameLua* game = static_cast<GameLua*>(lua_touserdata(L, lua_upvalueindex(1)));
	if (lua_gettop(L) < 1 || !lua_istable(L, 1))
		raise(L, "getRayCastedObjects", "A table is expected");
	float v[4];
	const char* const keys[4] = {"x1", "y1", "x2", "y2"};
	for (int i = 0; i < 4; ++i)
	{
		lua_getfield(L, 1, keys[i]);
		v[i] = static_cast<float>(lua_tonumber(L, -1));
		lua_pop(L, 1);
		if (!std::isfinite(v[i]))
			raise(L, "getRayCastedObjects", "not a finite number");
	}
	// Each reported fixture is counted. Returning the fraction clips the ray to the nearest hit
	// found so far.
	struct Hits : b2RayCastCallback
	{
		int count = 0;
		float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float fraction) override
		{
			++count;
			return fraction;
		}
	} hits;
	const b2Vec2 p1(v[0], v[1]), p2(v[2], v[3]);
	// A zero-length ray is not cast, and it yields an empty table.
	if ((p2 - p1).LengthSquared() > 0.f)
		game->world()->RayCast(&hits, p1, p2);
	// For the missed ray the count is 0, so an empty table is returned.
	lua_createtable(L, 6 * hits.count, 0);
	return 1;
}

// Pushes the game table, gives each closure its pointer as upvalue 1, stores it under its name and
// pops the table. Then it creates benchBox, which the velocity benchmarks name.
void Game::registerPlain()
{
	lua_State* L = app->luaState()->getLua();
	lua::LuaState::pushTable(L, app->gameLua());
	lua_pushlightuserdata(L, app->luaResources());
	lua_pushcclosure(L, plainGetSpriteBounds, 1);
	lua_setfield(L, -2, "plainGetSpriteBounds");
	lua_pushlightuserdata(L, app->gameLua());
	lua_pushcclosure(L, plainGetAngularVelocity, 1);
	lua_setfield(L, -2, "plainGetAngularVelocity");
	lua_pushlightuserdata(L, app->gameLua());
	lua_pushcclosure(L, plainSetVelocity, 1);
	lua_setfield(L, -2, "plainSetVelocity");
	lua_pushlightuserdata(L, app->gameLua());
	lua_pushcclosure(L, plainGetRayCastedObjects, 1);
	lua_setfield(L, -2, "plainGetRayCastedObjects");
	lua_pop(L, 1);
	run("createBox('benchBox', '', 0, 0, 1, 1, 1, 0.5, 0.1, true, false, 1)");
}

/** Runs "local f = <function>; for i = 1, CALLS do f(<args>) end" per iteration; reports ns per call. */
void loop(benchmark::State& state, const std::string& setup, const std::string& function, const std::string& args)
{
	Game& g = game();
	g.run(setup);
	const std::string code = "benchLoop = function() local f = " + function + " for i = 1, " + std::to_string(CALLS) +
		" do f(" + args + ") end end";
	g.run(code);
	const auto start = std::chrono::steady_clock::now();
	int64_t loops = 0;
	for (auto _ : state)
	{
		try
		{
			g.app->gameLua()->call("benchLoop");
		}
		catch (const lang::Throwable& e)
		{
			fprintf(stderr, "%s\n", e.getMessage().format().c_str());
			abort();
		}
		++loops;
	}
	const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
	// Total nanoseconds divided by the loop count and by CALLS; for example, 3e9 ns over 5 loops
	// gives 600 ns per call.
	state.counters["ns_per_call"] = ns / double(loops) / CALLS;
}


void BM_GetSpriteBounds(benchmark::State& state)
{
	loop(state, "", "_G.res.getSpriteBounds", "'title_button'");
}
// Times are reported in milliseconds, and only the aggregates of the five repetitions are shown.
BENCHMARK(BM_GetSpriteBounds)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetSpriteBoundsPlain(benchmark::State& state)
{
	loop(state, "", "plainGetSpriteBounds", "'title_button'");
}
BENCHMARK(BM_GetSpriteBoundsPlain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetAngularVelocity(benchmark::State& state)
{
	loop(state, "", "getAngularVelocity", "'benchBox'");
}
BENCHMARK(BM_GetAngularVelocity)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetAngularVelocityPlain(benchmark::State& state)
{
	loop(state, "", "plainGetAngularVelocity", "'benchBox'");
}
BENCHMARK(BM_GetAngularVelocityPlain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SetVelocity(benchmark::State& state)
{
	loop(state, "", "setVelocity", "'benchBox', 1, 2");
}
BENCHMARK(BM_SetVelocity)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SetVelocityPlain(benchmark::State& state)
{
	loop(state, "", "plainSetVelocity", "'benchBox', 1, 2");
}
BENCHMARK(BM_SetVelocityPlain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A ray that meets nothing, as most of an aim preview's rays do: the cost is the call's own.
const char* const MISSED_RAY = "{x1 = -100, y1 = -100, x2 = -90, y2 = -100}";

void BM_GetRayCastedObjects(benchmark::State& state)
{
	loop(state, "", "getRayCastedObjects", MISSED_RAY);
}
BENCHMARK(BM_GetRayCastedObjects)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetRayCastedObjectsPlain(benchmark::State& state)
{
	loop(state, "", "plainGetRayCastedObjects", MISSED_RAY);
}
BENCHMARK(BM_GetRayCastedObjectsPlain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}
