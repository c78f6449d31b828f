/*
 * Manages fonts and text group sets by key, the current font, strings for the current locale, and
 * drawing and measuring text with the current font. Fonts and sets are loaded once per resourceKey
 * of their name and reloaded only on request, and releasing the current font clears it. Strings
 * come from the set's group for m_locale and fall back to the id itself when the set, group or id
 * is missing; a TextFound pointer, when given, reports which case applied. Every metric and draw
 * call needs a current font, chosen by useFont, and throws otherwise.
 */
#include <game/Resources.h>
#include <game/BitmapFont.h>
#include <game/TextGroup.h>
#include <game/TextGroupSet.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/throwError.h>
#include <lang/string.h>
#include <cstdio>

namespace game
{
IFont* Resources::createBitmapFont(const std::string& name, bool reload)
{
	const std::string key = resourceKey(name);
	auto it = m_fonts.find(key);
	// A cached font is returned as is unless a reload is asked for.
	if (it != m_fonts.end() && !reload)
		return it->second;
	lang::Ptr<IFont> font = new BitmapFont(m_context, pathOf(name));
	// The current font must not outlive its entry.
	if (it != m_fonts.end() && m_font == it->second.ptr())
		m_font = font;
	m_fonts[key] = font;
	return font;
}

TextGroupSet* Resources::createTextGroupSet(const std::string& name, bool reload)
{
	const std::string key = resourceKey(name);
	auto it = m_textGroupSets.find(key);
	if (it != m_textGroupSets.end() && !reload)
		return it->second;
	// Only the locale codes are read here, and text groups load later through loadLocale.
	lang::Ptr<TextGroupSet> set = new TextGroupSet(pathOf(name));
	set->loadLocaleCodes();
	m_textGroupSets[key] = set;
	return set;
}

void Resources::releaseFont(const std::string& name)
{
	lang::Debug::printf("Releasing font %s\n", name.c_str());
	auto it = m_fonts.find(resourceKey(name));
	if (it == m_fonts.end())
		return;
	// Releasing the current font also clears its key, so lackingGlyphs and the metric calls see no
	// font.
	if (m_font == it->second.ptr())
	{
		m_font = nullptr;
		m_fontKey.clear();
	}
	m_fonts.erase(it);
}

void Resources::releaseTextGroupSet(const std::string& name)
{
	lang::Debug::printf("Releasing textgroupset %s\n", name.c_str());
	m_textGroupSets.erase(resourceKey(name));
}

TextGroupSet* Resources::getTextGroupSet(const std::string& key) const
{
	auto it = m_textGroupSets.find(key);
	return it == m_textGroupSets.end() ? nullptr : it->second.ptr();
}

bool Resources::loadLocale(const std::string& setKey, const std::string& locale)
{
	auto it = m_textGroupSets.find(setKey);
	if (it == m_textGroupSets.end())
		return false;
	// Every loaded group of the set is dropped before the one locale loads, and "ALL" as the
	// locale loads each of the set's locales.
	it->second->releaseTextGroup("ALL");
	it->second->loadTextGroup(locale);
	return true;
}

bool Resources::useFont(const std::string& key)
{
	// Takes the key form stored in the map, not the file name that createBitmapFont takes.
	auto it = m_fonts.find(key);
	if (it == m_fonts.end())
		return false;
	m_font = it->second;
	m_fontKey = key;
	return true;
}

std::string Resources::getString(const std::string& setKey, const std::string& id, TextFound* found)
{
	auto it = m_textGroupSets.find(setKey);
	if (it == m_textGroupSets.end())
	{
		if (found)
			*found = TextFound::NO_SET;
		return id;
	}
	// When found is given, a locale that is not loaded gives null and NO_LOCALE; without it
	// getTextGroup throws instead, so the null branch is reached only when found is set.
	TextGroup* group = found ? it->second->findTextGroup(m_locale) : it->second->getTextGroup(m_locale);
	if (!group)
	{
		*found = TextFound::NO_LOCALE;
		return id;
	}
	// Asked before get, which keeps a missing id as its own text.
	if (found)
		*found = group->getTexts().count(id) ? TextFound::TEXT : TextFound::NO_ID;
	return group->get(id);
}

namespace
{
template <class Map> std::string keysOf(const Map& map)
{
	std::string keys;
	for (const auto& entry : map)
		keys += (keys.empty() ? "" : ", ") + entry.first;
	return keys;
}
}

std::string Resources::fontKeys() const
{
	return keysOf(m_fonts);
}

std::string Resources::textGroupSetKeys() const
{
	return keysOf(m_textGroupSets);
}

IFont* Resources::currentFont(const char* action) const
{
	// The message names the action, such as "draw string".
	if (!m_font)
		lang::throwError(lang::Exception(lang::Format("No font is set while trying to {0}", action)));
	return m_font;
}

std::string Resources::drawString(const std::string& setKey, const std::string& id, float x, float y, Anchor anchor,
	TextFound* found)
{
	IFont* font = currentFont("draw string");
	std::string text = getString(setKey, id, found);
	font->drawString(m_context, text, x, y, anchor);
	return text;
}

std::vector<std::string> Resources::lackingGlyphs(const std::string& text)
{
	std::vector<std::string> lines;
	if (!m_font)
		return lines;
	// Each missing character is reported once per font key over the whole run, through
	// m_lackingTold, and nothing is reported when no font is current.
	for (const unsigned code : lang::string::toUTF32string(text))
	{
		// Controls, line breaks and the zero-wide break draw nothing in any font.
		if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x200B)
			continue;
		// Code points above 0xFFFF are never looked up, because the glyph lookup takes 16-bit
		// units.
		const bool wide = code > 0xFFFF;
		if (!wide && m_font->hasGlyph(static_cast<unsigned short>(code)))
			continue;
		if (!m_lackingTold.insert(std::make_pair(m_fontKey, code)).second)
			continue;
		char hex[16];
		// Prints at least four hex digits, so 0xE9 becomes "U+00E9".
		std::snprintf(hex, sizeof hex, "U+%04X", code);
		// The face, when the font file names it, tells whether the ranges or the face leave it out.
		const int inFace = wide ? -1 : m_font->faceHas(static_cast<unsigned short>(code));
		const std::string face = "its face \"" + m_font->faceName() + "\"";
		std::string fix;
		if (wide)
			fix = " (a font's glyphs are keyed by 16-bit units: none can have it)";
		else if (inFace == 1)
			fix = " (" + face + " has it: add it to the font's \"ranges\" in the content description)";
		else if (inFace == 0)
			fix = " (" + face + " has no such character: give the font a face that has it, its \"font\" in the "
				"content description, or leave the character out)";
		else
			fix = " (add it to the font's \"ranges\" in the content description, if its face has it)";
		lines.push_back("the font " + m_fontKey + " has no glyph for " + hex + " \"" +
			lang::string::toUTF8string(std::basic_string<unsigned>(1, code)) + "\": it is not drawn" + fix);
	}
	return lines;
}

int Resources::getStringWidth(const std::string& text, int begin, int count)
{
	return currentFont("get string width")->getStringWidth(text, begin, count);
}

int Resources::getFontMaxAscending()
{
	return currentFont("get font max ascending")->getMaxAscending();
}

int Resources::getFontMaxDescending()
{
	return currentFont("get font max descending")->getMaxDescending();
}

int Resources::getFontLeading()
{
	return currentFont("get font leading")->getLeading();
}

int Resources::getFontTracking()
{
	return currentFont("get font tracking")->getTracking();
}

int Resources::getFontHeight()
{
	IFont* font = currentFont("get font height!");
	// The height is ascent plus descent, without leading.
	return font->getMaxAscending() + font->getMaxDescending();
}
}
