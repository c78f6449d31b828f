/*
 * Wraps locales, the current font and text drawing for Lua. Missing sets, locales, ids and fonts
 * are reported, and the call falls back: it draws or returns the id itself, or keeps the current
 * font.
 */
#include <game/LuaResources.h>

namespace game
{
void LuaResources::loadLocale(const std::string& set, const std::string& locale)
{
	if (m_resources.loadLocale(set, locale))
		return;
	// A false answer from loadLocale is reported as an unknown set.
	tellMissing("res.loadLocale", set, noTextSetNamed(set) + "; nothing is loaded");
}

void LuaResources::useLocale(const std::string& locale)
{
	m_resources.useLocale(locale);
}

void LuaResources::useFont(const std::string& font)
{
	if (m_resources.useFont(font))
		return;
	const std::string loaded = m_resources.fontKeys();
	tellMissing("res.useFont", font, "no font is named \"" + font + "\" (loaded: " + (loaded.empty() ? "none" : loaded) +
		"); the current font stays");
}

int LuaResources::drawString(lua::LuaState* state)
{
	const int count = state->top();
	lua::checkArgumentCount(count, 4, 6);
	const std::string set = state->toString(1);
	const std::string id = state->toString(2);
	const float x = state->toNumber(3);
	const float y = state->toNumber(4);
	// Text defaults to top-left, while sprites default to their pivot.
	Anchor anchor(Anchor::TOP, Anchor::LEFT);
	if (count >= 5)
		anchor.fromString(state->toString(5));
	if (count >= 6)
		anchor.fromString(state->toString(6));
	Resources::TextFound found = Resources::TextFound::TEXT;
	// found stays TEXT unless drawString sets it; the text actually drawn is kept so its glyphs
	// can be checked.
	const std::string drawn = m_resources.drawString(set, id, x, y, anchor, &found);
	tellMissingText("res.drawString", set, id, found, "the id is drawn as the text");
	// Each line that lackingGlyphs returns serves as both the key and the message.
	for (const std::string& line : m_resources.lackingGlyphs(drawn))
		tellMissing("res.drawString", line, line);
	return 0;
}

std::string LuaResources::getString(const std::string& set, const std::string& id)
{
	Resources::TextFound found = Resources::TextFound::TEXT;
	std::string text = m_resources.getString(set, id, &found);
	tellMissingText("res.getString", set, id, found, "the id is the text");
	return text;
}

float LuaResources::getStringWidth(const std::string& text)
{
	return float(m_resources.getStringWidth(text, 0, 2147483647));
}

float LuaResources::getFontMaxAscending()
{
	return float(m_resources.getFontMaxAscending());
}

float LuaResources::getFontMaxDescending()
{
	return float(m_resources.getFontMaxDescending());
}

float LuaResources::getFontLeading()
{
	return float(m_resources.getFontLeading());
}

float LuaResources::getFontTracking()
{
	return float(m_resources.getFontTracking());
}

float LuaResources::getFontHeight()
{
	return float(m_resources.getFontHeight());
}

std::string LuaResources::getLocale()
{
	return m_resources.getLocale();
}
}
