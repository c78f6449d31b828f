/*
 * Exercises lua::LuaState through the luatest helpers: type names and exact type checks, the text
 * and call-stack trace a LuaException carries, compiling chunks from streams with and without an
 * environment table, which standard libraries are open, and raw stack operations. Each test builds
 * its own LuaState, loads script text with run, and reads results back through globals(), the
 * stack, or the message luaError catches. RecordingStream lets a test see the sizes compile asks
 * for and make one chosen read throw. Several tests check that the state still runs scripts after
 * an error, with its stack back at zero.
 */
#include "LuaTestUtil.h"
#include <io/IOException.h>
#include <lang/throwError.h>
#include <gtest/gtest.h>
#include <vector>

using lua::LuaState;
using luatest::callGlobal;
using luatest::luaError;
using luatest::run;

namespace
{
// Records the sizes asked of it; can fail on a chosen read.
class RecordingStream : public io::InputStream
{
public:
	// The base stream gets a null pointer. failOnRead counts read calls from 1, and the default -1
	// never equals a count, so such a stream never fails.
	RecordingStream(const std::string& text, int failOnRead = -1) :
		io::InputStream(lang::Ptr<io::InputStream>()), m_text(text), m_pos(0), m_failOnRead(failOnRead)
	{
	}

	// The size is logged before anything else, so a failing read still shows up in m_requests.
	int read(void* buf, int n) override
	{
		m_requests.push_back(n);
		// With failOnRead 2, the first call returns data and the second throws after logging,
		// which leaves two entries.
		if (static_cast<int>(m_requests.size()) == m_failOnRead)
			lang::throwError(io::IOException(lang::Format("Failed to read {0}", "broken.lua")));
		// For 5000 bytes read in pieces of 2048 this gives 2048, 2048, then min(2048, 904) = 904.
		// Once m_pos reaches the end, count is 0 and nothing is copied.
		int count = std::min(n, static_cast<int>(m_text.size()) - m_pos);
		std::memcpy(buf, m_text.data() + m_pos, count);
		m_pos += count;
		return count;
	}
	int available() const override { return static_cast<int>(m_text.size()) - m_pos; }
	std::string toString() const override { return "recording"; }

	// Public so that a test can compare the logged sizes directly.
	std::vector<int> m_requests;

private:
	std::string m_text;
	int m_pos;
	int m_failOnRead;
};
}

// The range checked runs one past each end of the real codes, and both -1 and 9 come back as
// INVALID.
TEST(LuaState, TypeNames)
{
	const char* names[] = {"INVALID", "NIL", "BOOLEAN", "LIGHTUSERDATA", "NUMBER", "STRING", "TABLE", "FUNCTION", "USERDATA", "THREAD", "INVALID"};
	// code + 1 shifts the codes onto the array, so -1 reads names[0].
	for (int code = -1; code <= 9; ++code)
		EXPECT_STREQ(names[code + 1], LuaState::toString(static_cast<LuaState::Type>(code))) << code;
}

TEST(LuaState, ExactTypeRule)
{
	LuaState state;
	// Pops whatever the test pushed when the scope ends.
	lua::LuaStackRestore guard(&state);
	state.pushString("5");
	state.pushNumber(7);
	// A number is not a string, a numeric string is not a number.
	EXPECT_TRUE(state.isString(-1));
	// The is- checks follow Lua's conversions and accept 7 as a string and "5" as a number, while
	// the to- calls below demand the exact type.
	EXPECT_TRUE(state.isNumber(-2));
	EXPECT_EQ("Excepted type STRING at stack position -1 but found NUMBER (call stack not available)",
		luaError([&] { state.toString(-1); }));
	EXPECT_EQ("Excepted type NUMBER at stack position -2 but found STRING (call stack not available)",
		luaError([&] { state.toNumber(-2); }));
	// A position above the top is reported as INVALID instead of being read.
	EXPECT_EQ("Excepted type BOOLEAN at stack position 5 but found INVALID (call stack not available)",
		luaError([&] { state.toBoolean(5); }));
	// A refused conversion pushes and pops nothing.
	EXPECT_EQ(2, state.top());
	// An empty slot above the top is not nil.
	EXPECT_FALSE(state.isNil(5));
	EXPECT_EQ(7.0f, state.toNumber(-1));
	EXPECT_STREQ("5", state.toString(-2));
}

TEST(LuaState, ErrorCarriesMessageAndCallStack)
{
	LuaState state;
	run(state,
		"function inner()\n"
		"  error('boom')\n"
		"end\n"
		"function outer()\n"
		"  inner()\n"
		"end\n"
		"function start() outer() end\n");
	// Each function is named as its caller named it; the one the engine called, by the engine's name.
	EXPECT_EQ("boom\nCall stack:\ntest(2) in inner\ntest(5) in outer\ntest(7)\n(end)\n",
		luaError([&] { callGlobal(state, "start"); }));
	// calledAs names only the outermost frame. Without it, the line in start is listed with no
	// function name.
	EXPECT_EQ("boom\nCall stack:\ntest(2) in inner\ntest(5) in outer\ntest(7) in start, called by the engine\n(end)\n",
		luaError([&] { callGlobal(state, "start", "start"); }));

	// Errors of the interpreter itself get the same trace.
	run(state, "function bad()\n  local x\n  x()\nend\n", "other");
	// The interpreter's own message shows the chunk as [string "other"], but the trace lines show
	// the bare name.
	EXPECT_EQ("[string \"other\"]:3: attempt to call local 'x' (a nil value)\nCall stack:\nother(3)\n(end)\n",
		luaError([&] { callGlobal(state, "bad"); }));
}

// error's argument of any type becomes the message: nil and 42 as text, and a table by its type
// name.
TEST(LuaState, ErrorMessageFromAnyValue)
{
	LuaState state;
	EXPECT_EQ("nil\nCall stack:\ntest(1)\n(end)\n", luaError([&] { run(state, "error()"); }));
	EXPECT_EQ("42\nCall stack:\ntest(1)\n(end)\n", luaError([&] { run(state, "error(42)"); }));
	EXPECT_EQ("table\nCall stack:\ntest(1)\n(end)\n", luaError([&] { run(state, "error({})"); }));
	// Even with level 2, the message carries no position prefix.
	EXPECT_EQ("first\nCall stack:\ntest(1)\n(end)\n", luaError([&] { run(state, "error('first', 2)"); }));
}

TEST(LuaState, TraceStopsAtTenFrames)
{
	LuaState state;
	run(state, "function deep(n) if n == 0 then error('x') end deep(n - 1) end");
	// deep(20) stacks 21 frames of deep above the calling chunk, and the trace shows only ten of
	// them.
	std::string msg = luaError([&] { run(state, "deep(20)", "caller"); });
	int lines = 0;
	// Each search starts one past the last hit, so every occurrence is counted once.
	for (size_t p = msg.find("test(1) in deep\n"); p != std::string::npos; p = msg.find("test(1) in deep\n", p + 1))
		++lines;
	EXPECT_EQ(10, lines);
	// The calling chunk lies past the cut and never appears.
	EXPECT_EQ(std::string::npos, msg.find("caller("));
	EXPECT_EQ("(end)\n", msg.substr(msg.size() - 6));
}

TEST(LuaState, AnEngineCallInsideAScriptCallIsNamedAtItsOwnLevel)
{
	// update calls a native function that calls back into the script, as a collision does.
	LuaState state;
	run(state,
		"function hit()\n"
		"  error('inner')\n"
		"end\n");
	lua_State* lua = state.getLua();
	// The string lives in an inner block so that it is destroyed before lua_error, which does not
	// return. lua_pushlstring copies the text onto the Lua stack first.
	lua_pushcfunction(lua, [](lua_State* l) -> int {
		{
			std::string msg;
			try
			{
				// getOwner maps the raw lua_State back to the LuaState that owns it.
				callGlobal(*LuaState::getOwner(l), "hit", "blockCollision");
			}
			catch (const lua::LuaException& e)
			{
				msg = e.getMessage().format();
			}
			// An empty message means hit ran without error, and step returns no results.
			if (msg.empty())
				return 0;
			lua_pushlstring(l, msg.data(), msg.size());
		}
		return lua_error(l);
	});
	lua_setglobal(lua, "step");
	run(state, "function update()\n  step()\nend\n");
	// Frames are listed innermost first: the nested engine call, the C function step as =[C](-1),
	// and then update.
	EXPECT_EQ("inner\nCall stack:\ntest(2) in blockCollision, called by the engine\n=[C](-1) in step\ntest(2) in update, called by the engine\n"
			  "(end)\n",
		luaError([&] { callGlobal(state, "update", "update"); }));
}

TEST(LuaState, LongChunkNamesStayWhole)
{
	// The interpreter keeps 60 bytes of a chunk name; errors and call stacks get the whole of it.
	const std::string file = "scripts_common/a/folder/deep/enough/to/be/cut/by/the/interpreter/gamelogic.lua";
	// The test means nothing unless the name is longer than the 60 bytes the interpreter keeps.
	ASSERT_GT(file.size(), 60u);
	LuaState state;
	// The leading @ marks a file name, and the name appears without it.
	run(state, "function f()\n  local x\n  x.y = 1\nend\n", "@" + file);
	EXPECT_EQ(file + ":3: attempt to index local 'x' (a nil value)\nCall stack:\n" + file + "(3) in f, called by the engine\n(end)\n",
		luaError([&] { callGlobal(state, "f", "f"); }));
	// A compile failure thrown by compile gets the "Error while compiling Lua: " prefix.
	EXPECT_EQ("Error while compiling Lua: " + file + ":2: 'then' expected near 'if'",
		luaError([&] { run(state, "if a\nif b then end end\n", "@" + file); }));
	// syntaxError returns the interpreter's text with no prefix instead of throwing.
	EXPECT_EQ(file + ":2: 'then' expected near 'if'", LuaState::syntaxError("if a\nif b then end end\n", "@" + file));
	// The text is only compiled, so the error call never runs and the result is empty.
	EXPECT_EQ("", LuaState::syntaxError("x = 1\nerror('not run')\n", "@" + file));
	// A short name is as the interpreter writes it.
	EXPECT_EQ("src/a.lua:1: unexpected symbol near '+'", LuaState::syntaxError("+", "@src/a.lua"));
}

TEST(LuaState, TellsOnceWhereTheScriptIs)
{
	LuaState state;
	lua_State* lua = state.getLua();
	// Outside any running script the position is empty.
	EXPECT_EQ("", state.scriptPosition());
	lua_pushcfunction(lua, [](lua_State* l) -> int {
		LuaState* s = LuaState::getOwner(l);
		// Output is "position: look: message". The loop calls look('a') three times, yet only one
		// line for a is printed.
		s->tellOnce("look", lua_tostring(l, 1), std::string("no ") + lua_tostring(l, 1));
		return 0;
	});
	lua_setglobal(lua, "look");
	testing::internal::CaptureStdout();
	run(state,
		"for i = 1, 3 do\n"
		"  look('a')\n"
		"end\n"
		"look('b')\n",
		"@scripts/x.lua");
	// Key a has been told already, so a call from another chunk prints nothing.
	run(state, "look('a')", "@scripts/y.lua");
	EXPECT_EQ("scripts/x.lua:2: look: no a\nscripts/x.lua:4: look: no b\n", testing::internal::GetCapturedStdout());
}

TEST(LuaState, CaughtErrorsLeaveTheStateSound)
{
	LuaState state;
	run(state, "function fail(i) error('failure ' .. i) end\n"
			   "function guarded() local ok, msg = pcall(error, 'inside') return ok, msg end\n");
	// A thousand failures inside per-iteration guards must leave nothing behind on the stack.
	for (int i = 0; i < 1000; ++i)
	{
		lua::LuaStackRestore guard(&state);
		state.globals().pushMember("fail");
		state.pushNumber(static_cast<float>(i));
		// Each throw has to unwind the interpreter cleanly, or the top below would not be 0.
		ASSERT_THROW(state.call(1, 0), lua::LuaException);
	}
	EXPECT_EQ(0, state.top());

	// A script's own pcall catches errors raised with error.
	lua::LuaStackRestore guard(&state);
	state.globals().pushMember("guarded");
	// Two results stay on the stack: pcall's false and the message, which carries no position
	// prefix.
	state.call(0, 2);
	EXPECT_FALSE(state.toBoolean(-2));
	EXPECT_STREQ("inside", state.toString(-1));
}

TEST(LuaState, CompileReadsInPiecesOf2048)
{
	LuaState state;
	std::string text = "value = 5\n-- ";
	text.append(5000 - text.size(), 'x');
	RecordingStream in(text);
	state.compile(in, "pieces", nullptr);
	// Three requests add up to 5000 bytes, and no fourth request follows the short 904-byte read.
	EXPECT_EQ((std::vector<int>{2048, 2048, 904}), in.m_requests);
	EXPECT_EQ(5, state.globals().getNumber("value"));
}

TEST(LuaState, CompileWithEnvironment)
{
	LuaState state;
	lua::LuaTable env(&state);
	// The environment table takes the chunk's global assignments, so a lands in env and not in the
	// globals.
	run(state, "a = 1", "env", &env);
	EXPECT_EQ(1, env.getNumber("a"));
	EXPECT_TRUE(state.globals().isNil("a"));

	// A default LuaTable is bound to no state and pushes nil.
	lua::LuaTable empty;
	// A nil environment fails the type check at the top of the stack.
	EXPECT_NE(std::string::npos, luaError([&] { run(state, "a = 1", "env", &empty); }).find("Excepted type TABLE at stack position -1 but found NIL"));
}

TEST(LuaState, CompileErrors)
{
	LuaState state;
	EXPECT_EQ("Error while compiling Lua: [string \"broken\"]:2: '=' expected near 'error'",
		luaError([&] { run(state, "x = 1\nsyntax error here", "broken"); }));
	// A chunk that fails to compile runs nothing.
	EXPECT_TRUE(state.globals().isNil("x"));

	// A stream failure reaches the caller as itself, after the interpreter is done.
	RecordingStream failing(std::string(3000, ' '), 2);
	try
	{
		state.compile(failing, "failing", nullptr);
		FAIL() << "no exception";
	}
	catch (const io::IOException& e)
	{
		// The stream's own IOException comes through, not a LuaException.
		EXPECT_EQ("Failed to read broken.lua", e.getMessage().format());
	}
	// Nothing is left on the stack, and the next line shows the state still runs code.
	EXPECT_EQ(0, state.top());
	run(state, "y = 2");
	EXPECT_EQ(2, state.globals().getNumber("y"));
}

TEST(LuaState, LibrariesWithoutNativeLoading)
{
	LuaState state;
	run(state,
		"ok = type(string.format) == 'function' and type(table.insert) == 'function' and type(math.floor) == 'function'\n"
		"  and type(io.write) == 'function' and type(os.time) == 'function' and type(require) == 'function'\n"
		"noDebug = debug == nil\n"
		"noLoadlib = package.loadlib == nil\n"
		"cpath = package.cpath\n"
		"loaders = #package.loaders\n");
	// The script tested each library and wrote the results as globals. Here debug is missing,
	// loadlib is gone, cpath is empty and two loaders remain.
	lua::LuaTable& g = state.globals();
	EXPECT_TRUE(g.getBoolean("ok"));
	EXPECT_TRUE(g.getBoolean("noDebug"));
	EXPECT_TRUE(g.getBoolean("noLoadlib"));
	EXPECT_EQ("", g.getString("cpath"));
	EXPECT_EQ(2, g.getNumber("loaders"));
}

TEST(LuaState, StackOperations)
{
	LuaState state;
	lua::LuaTable empty;
	// A null table pointer and an unbound table each push nil.
	LuaState::pushTable(state.getLua(), nullptr);
	state.pushTable(empty);
	EXPECT_TRUE(state.isNil(-1));
	EXPECT_TRUE(state.isNil(-2));
	state.pop(2);

	// getTable and setTable honour metamethods; a failing one is a script error.
	run(state, "t = setmetatable({}, { __index = function(t, k) return k .. '!' end,\n"
			   "                       __newindex = function(t, k, v) error('read-only ' .. k) end })");
	lua::LuaStackRestore guard(&state);
	state.globals().pushMember("t");
	state.pushString("key");
	// getTable replaces the key with t[key], which __index gives as "key" .. "!".
	state.getTable(-2);
	EXPECT_STREQ("key!", state.toString(-1));
	state.pop(1);
	state.pushString("k");
	state.pushNumber(1);
	EXPECT_EQ(0u, luaError([&] { state.setTable(-3); }).find("read-only k\nCall stack:\ntest(2)\n"));

	state.newTable();
	state.pushBoolean(true);
	// Sets t[3] = true without metamethods and pops the value.
	state.rawSetI(-2, 3);
	// A nil key starts the traversal.
	state.pushNil();
	ASSERT_TRUE(state.next(-2));
	EXPECT_EQ(3, state.toNumber(-2));
	EXPECT_TRUE(state.toBoolean(-1));
	// Only the value is popped, so the key stays for next. With the single entry done, next
	// returns false.
	state.pop(1);
	EXPECT_FALSE(state.next(-2));
}

TEST(LuaState, ErrorOutsideAnyCallReachesTheEngine)
{
	LuaState state;
	lua_State* lua = state.getLua();
	lua_pushstring(lua, "outside");
	// A raw lua_error outside any protected call still becomes a LuaException, with no call stack.
	EXPECT_EQ("outside (call stack not available)", luaError([&] { lua_error(lua); }));
	// Drops the error value left on the stack before the next run.
	lua_settop(lua, 0);
	run(state, "z = 3");
	EXPECT_EQ(3, state.globals().getNumber("z"));
}
