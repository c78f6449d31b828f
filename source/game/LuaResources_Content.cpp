/*
 * Wraps sprite, composite, font and text set content for Lua: loading and releasing files, drawing
 * sprites by name, the clip rectangle and sprite measurements. Drawing and measuring accept both
 * res.f(name, ...) and the colon form res:f(name, ...). A failed name lookup is reported through
 * tellMissingSprite or tellMissing, and the call still answers zeros, draws nothing or returns an
 * empty table.
 */
#include <game/LuaResources.h>
#include <game/CompoSprite.h>
#include <lang/Exception.h>
#include <lang/throwError.h>
#include <cmath>
#include <limits>

namespace game
{
namespace
{
/** int(v) saturated; NaN gives 0. */
int saturate(double v)
{
	return lua::detail::numberToInt(v);
}
}

// Shared by the four create methods; each passes a lambda that captures nothing and calls its own
// Resources loader.
int LuaResources::createContent(lua::LuaState* state, void (*create)(Resources&, const std::string&, bool))
{
	lua::checkArgumentCount(state->top(), 1, 2);
	const std::string file = state->toString(1);
	// Only a boolean true reloads; a second argument of any other type counts as false.
	const bool reload = state->top() == 2 && state->isBoolean(2) && state->toBoolean(2);
	create(m_resources, file, reload);
	return 0;
}

int LuaResources::createSpriteSheet(lua::LuaState* state)
{
	return createContent(state, [](Resources& r, const std::string& f, bool reload) { r.createSpriteSheet(f, reload); });
}

int LuaResources::createCompoSpriteSet(lua::LuaState* state)
{
	return createContent(state, [](Resources& r, const std::string& f, bool reload) { r.createCompoSpriteSet(f, reload); });
}

int LuaResources::createBitmapFont(lua::LuaState* state)
{
	return createContent(state, [](Resources& r, const std::string& f, bool reload) { r.createBitmapFont(f, reload); });
}

int LuaResources::createTextGroupSet(lua::LuaState* state)
{
	return createContent(state, [](Resources& r, const std::string& f, bool reload) { r.createTextGroupSet(f, reload); });
}

void LuaResources::captureSprite(const std::string& name)
{
	m_resources.captureSprite(name);
}

void LuaResources::releaseSpriteSheet(const std::string& file)
{
	m_resources.releaseSpriteSheet(file);
}

void LuaResources::releaseCompoSpriteSet(const std::string& file)
{
	m_resources.releaseCompoSpriteSet(file);
}

void LuaResources::releaseFont(const std::string& file)
{
	m_resources.releaseFont(file);
}

void LuaResources::releaseTextGroupSet(const std::string& file)
{
	m_resources.releaseTextGroupSet(file);
}

int LuaResources::drawSprite(lua::LuaState* state)
{
	return drawSpriteAs(state, "res.drawSprite");
}

int LuaResources::drawCompoSprite(lua::LuaState* state)
{
	return drawSpriteAs(state, "res.drawCompoSprite");
}

int LuaResources::drawSpriteAs(lua::LuaState* state, const char* operation)
{
	const int count = state->top();
	// (name, x, y, ...) or the colon form with the table first.
	const int first = count >= 2 && state->type(2) == lua::LuaState::TYPE_NUMBER ? 1 : 2;
	lua::checkArgumentCount(count, 2 + first, 6 + first);
	const std::string name = state->toString(first);
	const float x = state->toNumber(first + 1);
	const float y = state->toNumber(first + 2);
	// The pivot is used on both axes unless anchor strings follow; each string given is applied in
	// turn to the same Anchor.
	Anchor anchor(Anchor::VPIVOT, Anchor::HPIVOT);
	if (count >= first + 3)
		anchor.fromString(state->toString(first + 3));
	if (count >= first + 4)
		anchor.fromString(state->toString(first + 4));
	// Width and height count only together: with a width alone the unsized draw is used.
	const bool drawn = count == first + 6 ?
		m_resources.drawSprite(name, x, y, state->toNumber(first + 5), state->toNumber(first + 6), anchor) :
		m_resources.drawSprite(name, x, y, anchor);
	if (!drawn)
		tellMissingSprite(operation, name, "nothing is drawn");
	return 0;
}

void LuaResources::setClipRect(float x, float y, float w, float h)
{
	// Lua passes x, y, width and height, while the Rect takes corners, so the sums are made in
	// double before saturating: 10, 5, 100, 50 gives Rect(10, 5, 110, 55).
	m_resources.setClipRect(gr::Rect(saturate(x), saturate(y), saturate(double(x) + w), saturate(double(y) + h)));
}

int LuaResources::getClipRect(lua::LuaState* state)
{
	lua::checkArgumentCount(state->top(), 0, 0);
	const gr::Rect& r = m_resources.getClipRect();
	lua_State* lua = state->getLua();
	lua_pushnumber(lua, r.left());
	lua_pushnumber(lua, r.top());
	// Turns the corners back into width and height: the starting Rect(-10000, -10000, 10000,
	// 10000) reads as -10000, -10000, 20000, 20000.
	lua_pushnumber(lua, double(r.right()) - r.left());
	lua_pushnumber(lua, double(r.bottom()) - r.top());
	return 4;
}

std::string LuaResources::nameArgument(lua::LuaState* state)
{
	const int count = state->top();
	lua::checkArgumentCount(count, 1, 2);
	// With one argument it is the name; with two, the first is the table of the colon form.
	return state->toString(count == 1 ? 1 : 2);
}

int LuaResources::getSpriteBounds(lua::LuaState* state)
{
	const std::string name = nameArgument(state);
	if (!m_resources.findEntry(name))
		tellMissingSprite("res.getSpriteBounds", name, "it answers 0, 0");
	state->pushNumber(float(m_resources.getSpriteWidth(name)));
	state->pushNumber(float(m_resources.getSpriteHeight(name)));
	return 2;
}

int LuaResources::getSpritePivot(lua::LuaState* state)
{
	const std::string name = nameArgument(state);
	if (!m_resources.findEntry(name))
		tellMissingSprite("res.getSpritePivot", name, "it answers 0, 0");
	state->pushNumber(float(m_resources.getSpritePivotX(name)));
	state->pushNumber(float(m_resources.getSpritePivotY(name)));
	return 2;
}

int LuaResources::getCompoSpriteBounds(lua::LuaState* state)
{
	const std::string name = nameArgument(state);
	if (!m_resources.findEntry(name))
		tellMissingSprite("res.getCompoSpriteBounds", name, "it answers 0, 0, 0, 0");
	// Bounds are relative to the pivot: width 40, height 20 and pivot 10, 5 give -10, -5, 30, 15.
	const int px = m_resources.getSpritePivotX(name);
	const int py = m_resources.getSpritePivotY(name);
	state->pushNumber(float(-px));
	state->pushNumber(float(-py));
	state->pushNumber(float(m_resources.getSpriteWidth(name) - px));
	state->pushNumber(float(m_resources.getSpriteHeight(name) - py));
	return 4;
}

int LuaResources::getCompoSpriteData(lua::LuaState* state)
{
	lua::checkArgumentCount(state->top(), 1, 1);
	const std::string name = state->toString(1);
	lua_State* lua = state->getLua();
	lua_newtable(lua);
	// Not a composite: an empty table.
	CompoSprite* compo = m_resources.getCompoSprite(name);
	if (!compo)
		tellMissing("res.getCompoSpriteData", name, "no composite is named \"" + name + "\"; it answers an empty table");
	if (compo)
	{
		// Each entry becomes {name, x, y} at index i + 1, so the Lua list starts at 1.
		for (int i = 0; i < compo->getSpriteCount(); ++i)
		{
			const CompoSprite::Entry& e = compo->getSpriteEntry(i);
			lua_createtable(lua, 3, 0);
			lua::LuaState::pushString(lua, e.name);
			lua_rawseti(lua, -2, 1);
			lua_pushnumber(lua, e.x);
			lua_rawseti(lua, -2, 2);
			lua_pushnumber(lua, e.y);
			lua_rawseti(lua, -2, 3);
			lua_rawseti(lua, -2, i + 1);
		}
	}
	return 1;
}

bool LuaResources::openURL(const std::string& url)
{
	// Without an opener set, the answer is false.
	return m_urlOpener ? m_urlOpener(url) : false;
}
}
