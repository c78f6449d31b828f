/*
 * Exercises game::Resources as one registry of named content, bound to a recording context. Each
 * test builds a Fixture whose bundle holds two sprite sheets with the same file name in different
 * folders. Tests then create, look up, replace and release sheets, composites, fonts, text sets
 * and audio clips through that one Resources. The reload flag decides whether a second create
 * under a taken key returns the existing object or replaces it, and each release must drop every
 * name the released object registered. Calls that need a current font or an audio output are
 * checked for their exact thrown messages, both before and after that state exists.
 */
#include "GameTestSupport.h"
#include <audio/AudioClip.h>
#include <game/CompoSprite.h>
#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <cstdint>
#include <filesystem>

using namespace gametest;

namespace
{
// Builds a sheet record ready for encoding; the sprite list is moved in, so callers can pass a
// braced list of sprite records directly.
qf3d::SheetRecord sheet(const std::string& image, std::vector<qf3d::SpriteRecord> sprites)
{
	qf3d::SheetRecord s;
	s.image = image;
	s.sprites = std::move(sprites);
	return s;
}

// A two-glyph font record for tests that need a real font; its image name font.png must match the
// picture each test writes into the bundle before creating the font.
qf3d::FontRecord boxFont()
{
	qf3d::FontRecord f;
	f.image = "font.png";
	f.tracking = 1;
	f.glyphs = {{'A', 0, 0, 10, 12, 10}, {'B', 10, 0, 8, 12, 10}};
	return f;
}

// res is declared after ctx so it is given the address of an already constructed context, and as a
// later member it is destroyed before that context.
struct Fixture
{
	Bundle bundle;
	RecordingContext ctx;
	game::Resources res{&ctx};

	Fixture()
	{
		// The folders are made before the writes into them; the two sheets share the file name
		// b.sheet, which is what lets a test show that sheets are keyed by base name rather than
		// by path.
		std::filesystem::create_directories(bundle.path() + "/a");
		std::filesystem::create_directories(bundle.path() + "/c");
		bundle.image("a/one.png", 64, 64);
		bundle.image("c/two.png", 64, 64);
		// a/b.sheet holds x (width 10) and y, while c/b.sheet holds only x (width 30), so after a
		// reload y must vanish and x's width tells which sheet answers.
		bundle.write("a/b.sheet", qf3d::encodeSheet(sheet("one.png", {{"x", 0, 0, 10, 20, 5, 10}, {"y", 0, 0, 4, 4, 0, 0}})));
		bundle.write("c/b.sheet", qf3d::encodeSheet(sheet("two.png", {{"x", 0, 0, 30, 40, 0, 0}})));
	}
};
}

TEST(Resources, SheetsAreKeyedByBaseNameAndReloadReplacesTheirSprites)
{
	Fixture f;
	// Without reload, creating c/b.sheet under the taken key b returns the first sheet unchanged,
	// so x still reports width 10.
	game::SpriteSheet* first = f.res.createSpriteSheet("a/b.sheet", false);
	EXPECT_EQ(first, f.res.createSpriteSheet("c/b.sheet", false));
	EXPECT_EQ(10, f.res.getSpriteWidth("x"));
	EXPECT_EQ(first, f.res.findSpriteSheet("y"));

	// With reload the key b gets a new sheet built from c/b.sheet; all names of the old sheet
	// leave the registry and only the new x (width 30) is registered.
	game::SpriteSheet* second = f.res.createSpriteSheet("c/b.sheet", true);
	EXPECT_NE(first, second);
	EXPECT_EQ(second, f.res.getSpriteSheet("b"));
	EXPECT_EQ(30, f.res.getSpriteWidth("x"));
	EXPECT_EQ(nullptr, f.res.getSprite("y")) << "the old sheet's names leave the registry";

	// After the release, lookups of a removed name give null and its width gives 0 rather than
	// throwing.
	f.res.releaseSpriteSheet("b");
	EXPECT_EQ(nullptr, f.res.getSprite("x"));
	EXPECT_EQ(0, f.res.getSpriteWidth("x"));
	// Releasing a key that was never created must not throw.
	f.res.releaseSpriteSheet("never");
}

TEST(Resources, CompositesShareTheNamespaceOfSprites)
{
	Fixture f;
	f.res.createSpriteSheet("a/b.sheet", false);
	// The composite named y collides with the sheet's sprite y; because composites and sprites
	// share one namespace, the composite replaces the sprite's entry.
	qf3d::CompoRecord logo{"logo", {{"x", 0, 0}, {"y", 5, 5}}, {}};
	qf3d::CompoRecord shadow{"y", {{"x", 1, 1}}, {}};
	f.bundle.write("set.compo", qf3d::encodeCompos({logo, shadow}));
	f.res.createCompoSpriteSet("set.compo", false);
	ASSERT_TRUE(f.res.getCompoSprite("logo"));
	EXPECT_EQ(nullptr, f.res.getSprite("y")) << "a composite of a sprite's name replaces its entry";
	EXPECT_TRUE(f.res.getCompoSprite("y"));
	EXPECT_TRUE(f.res.findCompoSpriteSet("logo"));

	f.ctx.draws.clear();
	// Drawing logo issues one draw per part, two here; unknown names in either drawSprite overload
	// draw nothing and do not throw, so the count stays at 2.
	f.res.drawSprite("logo", 50, 50, game::Anchor());
	EXPECT_EQ(2u, f.ctx.draws.size());
	f.res.drawSprite("unknown", 0, 0, game::Anchor());
	f.res.drawSprite("unknown", 0, 0, 5, 5, game::Anchor());
	EXPECT_EQ(2u, f.ctx.draws.size());

	// Releasing the sheet removes every name it has, the composite's "y" too.
	f.res.releaseSpriteSheet("b");
	EXPECT_EQ(nullptr, f.res.getCompoSprite("y"));
	EXPECT_TRUE(f.res.getCompoSprite("logo")) << "parts keep their sprites";
	// A composite set is released by its base name, here set, which removes logo along with it.
	f.res.releaseCompoSpriteSet("set");
	EXPECT_EQ(nullptr, f.res.getCompoSprite("logo"));
}

TEST(Resources, FontsAndTexts)
{
	Fixture f;
	f.bundle.image("font.png", 32, 32);
	f.bundle.write("f.font", qf3d::encodeFont(boxFont()));
	qf3d::TextSetRecord texts{{"en_EN", "fr_FR"}, {"HI"}, {{"hello"}, {"salut"}}};
	f.bundle.write("t.lang", qf3d::encodeTexts(texts));

	// Each call that needs a current font is run before any font is chosen, and the text
	// thrownMessage reports must be exactly that call's message.
	const struct
	{
		std::function<void()> call;
		const char* message;
	} noFont[] = {
		{[&] { f.res.drawString("t", "HI", 0, 0, game::Anchor()); }, "No font is set while trying to draw string"},
		{[&] { f.res.getStringWidth("A", 0, 1); }, "No font is set while trying to get string width"},
		{[&] { f.res.getFontMaxAscending(); }, "No font is set while trying to get font max ascending"},
		{[&] { f.res.getFontMaxDescending(); }, "No font is set while trying to get font max descending"},
		{[&] { f.res.getFontLeading(); }, "No font is set while trying to get font leading"},
		{[&] { f.res.getFontTracking(); }, "No font is set while trying to get font tracking"},
		{[&] { f.res.getFontHeight(); }, "No font is set while trying to get font height!"},
	};
	for (const auto& c : noFont)
		EXPECT_EQ(c.message, thrownMessage(c.call));

	// Before any text set exists under t, getString falls back to returning the id itself.
	EXPECT_EQ("HI", f.res.getString("t", "HI")) << "an unknown set answers the id";
	f.res.createTextGroupSet("t.lang", false);
	// Loading en_EN afterwards replaces fr_FR for set t, so a lookup while fr_FR is still in use
	// throws.
	f.res.loadLocale("t", "fr_FR");
	f.res.useLocale("fr_FR");
	EXPECT_EQ("salut", f.res.getString("t", "HI"));
	f.res.loadLocale("t", "en_EN");
	EXPECT_NE("", thrownMessage([&] { f.res.getString("t", "HI"); })) << "fr_FR is no longer loaded";

	f.res.createBitmapFont("f.font", false);
	f.res.useFont("f");
	// Two glyphs plus tracking give a positive width; the same width after useFont("nothing")
	// shows that an unknown key leaves the current font in place.
	const int width = f.res.getStringWidth("AB", 0, 2);
	EXPECT_LT(0, width);
	f.res.useFont("nothing");
	EXPECT_EQ(width, f.res.getStringWidth("AB", 0, 2)) << "an unknown key keeps the font";
	EXPECT_EQ(f.res.getFontMaxAscending() + f.res.getFontMaxDescending(), f.res.getFontHeight());

	// Releasing the current font clears it: nothing freed is ever used.
	f.res.releaseFont("f");
	EXPECT_EQ(nullptr, f.res.getFont());
	EXPECT_EQ("No font is set while trying to get font tracking", thrownMessage([&] { f.res.getFontTracking(); }));
}

// Each character a drawn text uses that the current font has no glyph for is said once for the font;
// controls and line breaks, which no font draws, are not. The line says whether the font's face has
// the character (then its ranges left it out) or not, when the font file names its face.
TEST(Resources, CharactersTheFontLacksAreSaidOnceAFont)
{
	Fixture f;
	f.bundle.image("font.png", 32, 32);
	f.bundle.write("f.font", qf3d::encodeFont(boxFont()));
	// g.font carries a face record named Box Sans with ranges A–D and U+2190–U+2193, so its
	// reports can say whether the face has a character; f.font has no face record and gets the
	// generic hint.
	const qf3d::FaceRecord face{"Box Sans", {{'A', 'D'}, {0x2190, 0x2193}}};
	f.bundle.write("g.font", qf3d::encodeFont(boxFont(), qf3d::Layout(), &face));
	f.res.createBitmapFont("f.font", false);
	f.res.createBitmapFont("g.font", false);
	EXPECT_TRUE(f.res.lackingGlyphs("AC").empty()) << "no font: nothing drawn, nothing said";
	f.res.useFont("f");
	const std::string unknown = ": it is not drawn (add it to the font's \"ranges\" in the content description, if its face has it)";
	// drawString returns the text unchanged even where glyphs are missing; the newline and the tab
	// in it are never reported.
	EXPECT_EQ(f.res.drawString("", "A\xE2\x86\x92" "B\n\tCA\xE2\x86\x92", 0, 0, game::Anchor()), "A\xE2\x86\x92" "B\n\tCA\xE2\x86\x92");
	// Reports follow first appearance, U+2192 before C, and the repeated A and U+2192 add nothing.
	EXPECT_EQ(f.res.lackingGlyphs("A\xE2\x86\x92" "B\n\tCA\xE2\x86\x92"),
		(std::vector<std::string>{"the font f has no glyph for U+2192 \"\xE2\x86\x92\"" + unknown, "the font f has no glyph for U+0043 \"C\"" + unknown}));
	// Both characters were already reported for f, so a second call for that font reports nothing.
	EXPECT_TRUE(f.res.lackingGlyphs("C\xE2\x86\x92").empty()) << "said once a font";
	// A character beyond 16 bits gets its own reason, since no 16-bit glyph key can hold it.
	EXPECT_EQ(f.res.lackingGlyphs("\xF0\x9F\x98\x80"),
		(std::vector<std::string>{"the font f has no glyph for U+1F600 \"\xF0\x9F\x98\x80\": it is not drawn (a font's glyphs are "
								  "keyed by 16-bit units: none can have it)"}));

	// A font whose file names its face: in the face's ranges, the font's ranges left it out; outside, the face lacks it.
	f.res.useFont("g");
	const std::string inFace = ": it is not drawn (its face \"Box Sans\" has it: add it to the font's \"ranges\" in the content description)";
	const std::string notInFace = ": it is not drawn (its face \"Box Sans\" has no such character: give the font a face that has it, "
								  "its \"font\" in the content description, or leave the character out)";
	// C, D and U+2192 lie in the face's ranges, while E and U+2194 lie outside them. C and U+2192
	// were already reported for f, yet they are reported again here because reports are kept per
	// font.
	EXPECT_EQ(f.res.lackingGlyphs("CD\xE2\x86\x92" "E\xE2\x86\x94"),
		(std::vector<std::string>{"the font g has no glyph for U+0043 \"C\"" + inFace, "the font g has no glyph for U+0044 \"D\"" + inFace,
			"the font g has no glyph for U+2192 \"\xE2\x86\x92\"" + inFace, "the font g has no glyph for U+0045 \"E\"" + notInFace,
			"the font g has no glyph for U+2194 \"\xE2\x86\x94\"" + notInFace}));
}

TEST(Resources, AudioWithoutOutput)
{
	Fixture f;
	const struct
	{
		std::function<void()> call;
		const char* message;
	} cases[] = {
		{[&] { f.res.playAudio("x", 1, false, 0); }, "Trying to play audio clip but no audio output has been created"},
		{[&] { f.res.stopAudio("x"); }, "Trying to stop audio clip but no audio output has been created"},
		{[&] { f.res.stopAllAudio(); }, "Trying to stop all audio clips but no audio output has been created"},
		{[&] { f.res.startAudioOutput(); }, "Trying to start audio output but no audio output has been created"},
		{[&] { f.res.startAudioInput(); }, "Trying to start audio input but no audio input has been created"},
		{[&] { f.res.createAudio("a.wav", "a", false); }, "Trying to create audio but no audio output has been created"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.message, thrownMessage(c.call));
	f.res.stopAudioOutput();
	f.res.stopAudioInput();
	f.res.setMasterVolume(0.5f);
	EXPECT_EQ(0.f, f.res.getMasterVolume());
	EXPECT_FALSE(f.res.isAudioPlaying("x"));
	EXPECT_FALSE(f.res.isAudioPlaying(0));
}

TEST(Resources, AudioClipsLoadAndReplaceUnderTheirId)
{
	Fixture f;
	// The data sizes read back later, 200 and 60, are twice the counts given to wavFile here.
	f.bundle.write("a.wav", wavFile(100));
	f.bundle.write("b.wav", wavFile(30));
	f.res.createAudioOutput(audio::AudioConfiguration{2, 16, 44100});
	// Once an output exists, playing an id that was never created answers -1 instead of throwing.
	EXPECT_EQ(-1, f.res.playAudio("never", 1, false, 0));
	audio::AudioClip* a = f.res.createAudio("a.wav", "a", false);
	EXPECT_EQ(200, a->dataSize());
	EXPECT_EQ(1, a->channels());
	// Creating again under the id a replaces the first clip, and getAudioClip then answers the
	// streamed one.
	audio::AudioClip* streamed = f.res.createAudio("b.wav", "a", true);
	EXPECT_EQ(streamed, f.res.getAudioClip("a"));
	EXPECT_EQ(60, streamed->dataSize());
	// A composite with no parts throws and leaves no clip under c.
	EXPECT_NE("", thrownMessage([&] { f.res.createCompositeAudio("c", {}); }));
	EXPECT_EQ(nullptr, f.res.getAudioClip("c"));
	// With an output present, the master volume is stored and read back.
	f.res.setMasterVolume(0.25f);
	EXPECT_FLOAT_EQ(0.25f, f.res.getMasterVolume());
}
