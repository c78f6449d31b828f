/*
 * Binds a Resources instance to Lua as the global table "res" and builds the warnings its methods
 * give when a script names something not loaded. The constructor registers every script-facing
 * method on this LuaObject. Methods that take the raw LuaState read their own arguments and carry
 * a usage text; the others go through registerMethod alone. Missing sprites, texts and sounds are
 * reported through tellMissing, which hands an operation name, a key and a message to the state's
 * tellOnce. Each message ends with what the call does instead, so the script keeps running.
 */
#include <game/LuaResources.h>
#include <game/TextGroupSet.h>
#include <vector>

namespace game
{
// m_resources is built on the graphics context handed in, and every wrapper here forwards to it.
LuaResources::LuaResources(lua::LuaState* state, gr::Context* context) : lua::LuaObject(state), m_resources(context)
{
	nameOperationsInErrors();
	lua::OperationCatalogue::section("res", "res");
	registerMethod<&LuaResources::setPath>("setPath", this);
	registerLuaMethod<&LuaResources::createSpriteSheet>("createSpriteSheet", this, "file [, reload (boolean)]");
	registerLuaMethod<&LuaResources::createCompoSpriteSet>("createCompoSpriteSet", this, "file [, reload (boolean)]");
	registerLuaMethod<&LuaResources::createBitmapFont>("createBitmapFont", this, "file [, reload (boolean)]");
	registerLuaMethod<&LuaResources::createTextGroupSet>("createTextGroupSet", this, "file [, reload (boolean)]");
	registerMethod<&LuaResources::createAudioOutput>("createAudioOutput", this);
	registerMethod<&LuaResources::createAudioInput>("createAudioInput", this);
	registerLuaMethod<&LuaResources::createAudio>("createAudio", this,
		"file, id [, stream (boolean; true with 2 arguments)]");
	registerMethod<&LuaResources::createCompositeAudio>("createCompositeAudio", this);
	registerMethod<&LuaResources::captureSprite>("captureSprite", this);
	registerMethod<&LuaResources::releaseSpriteSheet>("releaseSpriteSheet", this);
	registerMethod<&LuaResources::releaseCompoSpriteSet>("releaseCompoSpriteSet", this);
	registerMethod<&LuaResources::releaseFont>("releaseFont", this);
	registerMethod<&LuaResources::releaseTextGroupSet>("releaseTextGroupSet", this);
	registerMethod<&LuaResources::loadLocale>("loadLocale", this);
	registerMethod<&LuaResources::useLocale>("useLocale", this);
	registerMethod<&LuaResources::useFont>("useFont", this);
	registerLuaMethod<&LuaResources::drawSprite>("drawSprite", this,
		"name, x, y [, anchor [, anchor [, width, height]]] (also with a leading self)");
	registerLuaMethod<&LuaResources::drawCompoSprite>("drawCompoSprite", this,
		"name, x, y [, anchor [, anchor [, width, height]]] (also with a leading self)");
	registerLuaMethod<&LuaResources::drawString>("drawString", this, "set, id, x, y [, anchor [, anchor]] (4 to 6)");
	registerMethod<&LuaResources::setClipRect>("setClipRect", this);
	registerLuaMethod<&LuaResources::getClipRect>("getClipRect", this, "-> x, y, width, height");
	registerMethod<&LuaResources::getString>("getString", this);
	registerLuaMethod<&LuaResources::playAudio>("playAudio", this,
		"id [, volume (1 as recorded, 0 silent, at most 16; times the track's and the master volume) [, loop "
		"(boolean: until stopAudio) [, track (0 to 7; 0 unless given)]]] -> handle (-1 for an unknown id, or when "
		"the track's limit refuses it)");
	registerMethod<&LuaResources::stopAudio>("stopAudio", this);
	registerMethod<&LuaResources::stopAllAudio>("stopAllAudio", this);
	registerLuaMethod<&LuaResources::isAudioPlaying>("isAudioPlaying", this,
		"id (string) or handle (number) -> boolean");
	registerLuaMethod<&LuaResources::getSpriteBounds>("getSpriteBounds", this,
		"name (also with a leading self) -> width, height");
	registerLuaMethod<&LuaResources::getSpritePivot>("getSpritePivot", this,
		"name (also with a leading self) -> pivotX, pivotY");
	registerLuaMethod<&LuaResources::getCompoSpriteBounds>("getCompoSpriteBounds", this,
		"name (also with a leading self) -> left, top, right, bottom");
	registerLuaMethod<&LuaResources::getCompoSpriteData>("getCompoSpriteData", this, "name -> {{sprite, x, y}, ...}");
	registerMethod<&LuaResources::getStringWidth>("getStringWidth", this);
	registerMethod<&LuaResources::getFontMaxAscending>("getFontMaxAscending", this);
	registerMethod<&LuaResources::getFontMaxDescending>("getFontMaxDescending", this);
	registerMethod<&LuaResources::getFontLeading>("getFontLeading", this);
	registerMethod<&LuaResources::getFontTracking>("getFontTracking", this);
	registerMethod<&LuaResources::getFontHeight>("getFontHeight", this);
	registerMethod<&LuaResources::getLocale>("getLocale", this);
	registerMethod<&LuaResources::startAudioOutput>("startAudioOutput", this);
	registerMethod<&LuaResources::stopAudioOutput>("stopAudioOutput", this);
	registerMethod<&LuaResources::startAudioInput>("startAudioInput", this);
	registerMethod<&LuaResources::stopAudioInput>("stopAudioInput", this);
	registerMethod<&LuaResources::setMasterVolume>("setMasterVolume", this);
	registerMethod<&LuaResources::setTrackVolume>("setTrackVolume", this);
	registerMethod<&LuaResources::getTrackVolume>("getTrackVolume", this);
	registerMethod<&LuaResources::openURL>("openURL", this);
	// The table is published as the global only after all methods are registered on it.
	state->globals().setTable("res", *this);
}

LuaResources::~LuaResources() = default;

namespace
{
// Joins the names with ", " and answers "none" for an empty list: {"en", "fr"} gives "en, fr".
std::string listed(const std::vector<std::string>& names)
{
	std::string list;
	for (const std::string& name : names)
		list += (list.empty() ? "" : ", ") + name;
	return list.empty() ? "none" : list;
}
}

// The message lists the loaded text set keys, or "none" when there are none.
std::string LuaResources::noTextSetNamed(const std::string& set) const
{
	const std::string loaded = m_resources.textGroupSetKeys();
	return "no text set is named \"" + set + "\" (loaded: " + (loaded.empty() ? "none" : loaded) + ")";
}

// A free function that tellMissingSprite uses to word the message shared by sprite and composite
// lookups.
std::string noSpriteNamed(const std::string& name)
{
	return "no sprite or composite is named \"" + name + "\"";
}

void LuaResources::tellMissing(const char* operation, const std::string& name, const std::string& text)
{
	// The operation and the name go to tellOnce as arguments separate from the text.
	getState()->tellOnce(operation, name, text);
}

void LuaResources::tellMissingSprite(const char* operation, const std::string& name, const char* instead)
{
	tellMissing(operation, name, noSpriteNamed(name) + "; " + instead);
}

// The message depends on found. NO_SET names the loaded sets, NO_LOCALE lists the set's locales
// and its loaded locales, and any other value but TEXT means the id is missing in the current
// locale.
void LuaResources::tellMissingText(const char* operation, const std::string& set, const std::string& id,
	Resources::TextFound found, const char* instead)
{
	// The set "" is no set: its ids are the texts, as the scripts mean them.
	if (found == Resources::TextFound::TEXT || set.empty())
		return;
	if (found == Resources::TextFound::NO_SET)
	{
		tellMissing(operation, set, noTextSetNamed(set) + "; " + instead);
		return;
	}
	if (found == Resources::TextFound::NO_LOCALE)
	{
		const TextGroupSet* texts = m_resources.getTextGroupSet(set);
		const std::string& locale = m_resources.getLocale();
		// The key joins the set and the locale, so each pair is reported on its own.
		tellMissing(operation, set + "\n\n" + locale, "the text set " + set + " is not loaded in " + locale +
			" (its locales: " + listed(texts->getLocaleCodes()) + "; loaded: " + listed(texts->loadedLocales()) + "); " +
			instead);
		return;
	}
	// Keyed by set and id, so each missing id of a set is reported separately.
	tellMissing(operation, set + '\n' + id, "the text set " + set + " has no text \"" + id + "\" in " +
		m_resources.getLocale() + "; " + instead);
}
}
