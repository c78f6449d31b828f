#ifndef GAME_RESOURCES_H
#define GAME_RESOURCES_H

#include <audio/AudioConfiguration.h>
#include <game/Anchor.h>
#include <game/SpriteProvider.h>
#include <gr/Rect.h>
#include <io/PathName.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace gr
{
class Context;
}

namespace audio
{
class AudioClip;
class AudioInput;
class AudioOutput;
}

namespace game
{
class BitmapFont;
class CompoSprite;
class CompoSpriteSet;
class IFont;
class Sprite;
class SpriteSheet;
class TextGroupSet;

/**
 * The game's cache of 2-D content and audio. Resources loaded from files are
 * kept under the file's base name; sheet sprites and composites share one
 * registry of drawable names.
 */
class Resources : public lang::Object, public SpriteProvider
{
public:
	struct SpriteEntry
	{
		enum
		{
			SPRITE = 1,
			COMPOSITE = 2
		};
		int type;
		std::string owner;
		void* object;
	};

	explicit Resources(gr::Context* context);
	~Resources() override;

	Resources(const Resources&) = delete;
	Resources& operator=(const Resources&) = delete;

	// Loading; reload false keeps a resource already loaded under the key.
	SpriteSheet* createSpriteSheet(const std::string& name, bool reload);
	CompoSpriteSet* createCompoSpriteSet(const std::string& name, bool reload);
	IFont* createBitmapFont(const std::string& name, bool reload);
	TextGroupSet* createTextGroupSet(const std::string& name, bool reload);
	void addSpriteSheet(const std::string& key, SpriteSheet* sheet);
	/** Copies the screen into the sheet of that key, or into a new one-sprite sheet. */
	void captureSprite(const std::string& key);
	/** Replaces the output; the listener set by setOutputCreated hears of the new one. */
	audio::AudioOutput* createAudioOutput(const audio::AudioConfiguration& config);
	/** Told of every output createAudioOutput makes, once made (the game starts it as its settings say). */
	void setOutputCreated(std::function<void(audio::AudioOutput*)> listener) { m_outputCreated = std::move(listener); }
	audio::AudioInput* createAudioInput(const audio::AudioConfiguration& config);
	audio::AudioClip* createAudio(const std::string& fileName, const std::string& id, bool stream);
	/** Needs at least one clip: a composite clip without parts is refused. */
	audio::AudioClip* createCompositeAudio(const std::string& id, const std::vector<lang::Ptr<audio::AudioClip>>& clips);

	// Releasing; an unknown key does nothing.
	void releaseSpriteSheet(const std::string& name);
	void releaseCompoSpriteSet(const std::string& name);
	/** Releasing the current font's key clears the current font. */
	void releaseFont(const std::string& name);
	void releaseTextGroupSet(const std::string& name);
	/** The text set loaded under the key, or null. */
	TextGroupSet* getTextGroupSet(const std::string& key) const;

	// Text and fonts.
	/** False, loading nothing, when no text set is loaded under the key. */
	bool loadLocale(const std::string& setKey, const std::string& locale);
	void useLocale(const std::string& locale) { m_locale = locale; }
	const std::string& getLocale() const { return m_locale; }
	/** False, changing nothing, when no font is loaded under the key. */
	bool useFont(const std::string& key);
	IFont* getFont() const { return m_font; }
	/** What a text lookup found: the text, a set without the id, a set not loaded in the current locale, or no set of
	 * that key. */
	enum class TextFound
	{
		TEXT,
		NO_ID,
		NO_LOCALE,
		NO_SET
	};
	/** The text of the id. Found, when given, tells what the lookup found, and a set not loaded in the current locale
	 * then answers the id as a missing id does; without it that throws. */
	std::string getString(const std::string& setKey, const std::string& id, TextFound* found = nullptr);
	/** Draws the text of the id with the current font; returns the text drawn. */
	std::string drawString(const std::string& setKey, const std::string& id, float x, float y, Anchor anchor,
		TextFound* found = nullptr);
	/**
	 * What to say of the characters of text that the current font has no glyph for (drawn as
	 * nothing): a line for each character not yet said for this font, and none again for it.
	 */
	std::vector<std::string> lackingGlyphs(const std::string& text);
	int getStringWidth(const std::string& text, int begin, int count);
	int getFontMaxAscending();
	int getFontMaxDescending();
	int getFontLeading();
	int getFontTracking();
	int getFontHeight();

	// Sprites.
	Sprite* getSprite(const std::string& name) override;
	CompoSprite* getCompoSprite(const std::string& name);
	SpriteSheet* getSpriteSheet(const std::string& key);
	SpriteSheet* findSpriteSheet(const std::string& name);
	CompoSpriteSet* findCompoSpriteSet(const std::string& name);
	/** False, drawing nothing, for a name that is neither a sprite nor a composite. */
	bool drawSprite(const std::string& name, float x, float y, Anchor anchor);
	bool drawSprite(const std::string& name, float x, float y, float w, float h, Anchor anchor);
	int getSpriteWidth(const std::string& name);
	int getSpriteHeight(const std::string& name);
	int getSpritePivotX(const std::string& name);
	int getSpritePivotY(const std::string& name);
	/** The registry entry of a drawable name, or null. */
	const SpriteEntry* findEntry(const std::string& name) const;
	void setClipRect(const gr::Rect& rect);
	const gr::Rect& getClipRect() const { return m_clipRect; }

	// Audio.
	int playAudio(const std::string& id, float volume, bool loop, int track);
	void stopAudio(const std::string& id);
	void stopAllAudio();
	bool isAudioPlaying(const std::string& id);
	bool isAudioPlaying(int handle);
	void startAudioOutput();
	void stopAudioOutput();
	void startAudioInput();
	void stopAudioInput();
	void setMasterVolume(float volume);
	float getMasterVolume() const;
	audio::AudioOutput* getAudioOutput() const { return m_audioOutput; }
	audio::AudioInput* getAudioInput() const { return m_audioInput; }
	audio::AudioClip* getAudioClip(const std::string& id) const;

	/** The keys of the loaded fonts and text sets, ", " between them, for messages. */
	std::string fontKeys() const;
	std::string textGroupSetKeys() const;

	void setPath(const std::string& path) { m_path = io::PathName(path); }
	gr::Context* getContext() const { return m_context; }

private:
	gr::Context* m_context;
	gr::Rect m_clipRect;
	lang::Ptr<audio::AudioOutput> m_audioOutput;
	lang::Ptr<audio::AudioInput> m_audioInput;
	IFont* m_font;
	std::string m_fontKey;
	/** The fonts' keys and the characters said to lack a glyph in them. */
	std::set<std::pair<std::string, unsigned>> m_lackingTold;
	io::PathName m_path;
	std::string m_locale;
	std::map<std::string, lang::Ptr<TextGroupSet>> m_textGroupSets;
	std::map<std::string, lang::Ptr<SpriteSheet>> m_spriteSheets;
	std::map<std::string, lang::Ptr<CompoSpriteSet>> m_compoSpriteSets;
	std::map<std::string, lang::Ptr<IFont>> m_fonts;
	std::map<std::string, lang::Ptr<audio::AudioClip>> m_audioClips;
	std::map<std::string, SpriteEntry> m_sprites;
	std::function<void(audio::AudioOutput*)> m_outputCreated;

	std::string pathOf(const std::string& name) const;
	IFont* currentFont(const char* action) const;
	void registerSheet(const std::string& key, SpriteSheet* sheet);
	void unregisterSheet(SpriteSheet* sheet);
	void storeClip(const std::string& id, audio::AudioClip* clip);
};

/** The key of a file name: its last component without the suffix. */
std::string resourceKey(const std::string& fileName);
}

#endif
