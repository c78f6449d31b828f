/*
 * Tests the res table that LuaResources publishes to Lua: every function exists, drawing takes its
 * argument forms and anchors, bad arguments give named errors, edge values are clamped, URLs go to
 * an opener, audio works through the table, a sweep calls everything, and names that are not
 * loaded are reported once. ScriptFixture builds a temporary bundle holding a 64x64 image and a
 * sheet with one sprite, box (20x10, pivot 4, 2). Scripts run in the fixture's own Lua state
 * against a recording context, and results are read back as globals or as recorded draws.
 */
#include "GameTestSupport.h"
#include "Sweep.h"
#include <audio/AudioClip.h>
#include <game/LuaResources.h>
#include <io/ByteArrayInputStream.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <cstdint>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
// Copied from the table of res's functions, in order.
const char* const kResNames[] = {"setPath", "createSpriteSheet", "createCompoSpriteSet", "createBitmapFont",
	"createTextGroupSet", "createAudioOutput", "createAudioInput", "createAudio", "createCompositeAudio",
	"captureSprite", "releaseSpriteSheet", "releaseCompoSpriteSet", "releaseFont", "releaseTextGroupSet",
	"loadLocale", "useLocale", "useFont", "drawSprite", "drawCompoSprite", "drawString", "setClipRect",
	"getClipRect", "getString", "playAudio", "stopAudio", "stopAllAudio", "isAudioPlaying", "getSpriteBounds",
	"getSpritePivot", "getCompoSpriteBounds", "getCompoSpriteData", "getStringWidth", "getFontMaxAscending",
	"getFontMaxDescending", "getFontLeading", "getFontTracking", "getFontHeight", "getLocale", "startAudioOutput",
	"stopAudioOutput", "startAudioInput", "stopAudioInput", "setMasterVolume", "setTrackVolume", "getTrackVolume",
	"openURL"};


// res is declared last because its initializer uses state and ctx, which must already be built; it
// is also destroyed before them.
struct ScriptFixture
{
	Bundle bundle;
	RecordingContext ctx;
	lua::LuaState state;
	lang::Ptr<game::LuaResources> res = new game::LuaResources(&state, &ctx);

	ScriptFixture()
	{
		bundle.image("s.png", 64, 64);
		qf3d::SheetRecord s;
		s.image = "s.png";
		s.sprites = {{"box", 0, 0, 20, 10, 4, 2}};
		bundle.write("s.sheet", qf3d::encodeSheet(s));
	}

	// The chunk is named test; a Lua error comes out as LuaException, which error() turns into its
	// message.
	void run(const std::string& text)
	{
		io::ByteArrayInputStream in(text.data(), int(text.size()));
		state.compile(in, "test", nullptr);
	}
	// Returns "" when the text runs without error, so a missing error shows up as an empty-string
	// mismatch.
	std::string error(const std::string& text)
	{
		try
		{
			run(text);
		}
		catch (const lua::LuaException& e)
		{
			return e.getMessage().format();
		}
		return "";
	}
	std::string str(const char* key) { return state.globals().getString(key); }
	float num(const char* key) { return state.globals().getNumber(key); }
};

std::string firstLine(const std::string& s)
{
	// When there is no newline, find gives npos and the whole string is kept; the first line drops
	// the call stack that follows it.
	return s.substr(0, s.find('\n'));
}
}

TEST(LuaResources, EveryFunctionIsPublished)
{
	ScriptFixture f;
	// The list's length is pinned, so a function added to or removed from the table also has to be
	// added to or removed from kResNames here.
	EXPECT_EQ(46u, sizeof kResNames / sizeof *kResNames);
	for (const char* name : kResNames)
	{
		f.run(std::string("kind = type(res.") + name + ")");
		EXPECT_EQ("function", f.str("kind")) << name;
	}
}

TEST(LuaResources, DrawSpriteFormsAndAnchors)
{
	ScriptFixture f;
	f.run("res.createSpriteSheet('s.sheet')");
	struct Case
	{
		const char* call;
		float x, y, w, h;
	} cases[] = {
		{"res.drawSprite('box', 100, 50)", 96, 48, 20, 10},
		{"res:drawSprite('box', 100, 50, 'TOP', 'LEFT')", 100, 50, 20, 10},
		{"res.drawSprite('box', 100, 50, 'BOTTOM', 'HCENTER', 64, 32)", 90, 40, 64, 32},
		{"res.drawSprite('box', 100, 50, 'BOTTOM', 'HCENTER', 64)", 90, 40, 20, 10},
		{"res.drawCompoSprite('box', 100, 50, 'LEFT')", 100, 48, 20, 10},
	};
	for (const Case& c : cases)
	{
		f.ctx.draws.clear();
		f.run(c.call);
		ASSERT_EQ(1u, f.ctx.draws.size()) << c.call;
		const Draw& d = f.ctx.draws[0];
		EXPECT_EQ(c.x, d.x) << c.call;
		EXPECT_EQ(c.y, d.y) << c.call;
		EXPECT_EQ(c.w, d.w) << c.call;
		EXPECT_EQ(c.h, d.h) << c.call;
	}
	f.run("w, h = res.getSpriteBounds('box'); px, py = res:getSpritePivot('box')\n"
		  "l, t, r, b = res.getCompoSpriteBounds('box'); uw = res.getSpriteBounds('none')");
	EXPECT_EQ(20, f.num("w"));
	EXPECT_EQ(2, f.num("py"));
	EXPECT_EQ(-4, f.num("l"));
	// Bounds measured from the pivot: left -4, and bottom 10-2=8; an unknown name gives 0.
	EXPECT_EQ(8, f.num("b"));
	EXPECT_EQ(0, f.num("uw"));
}

TEST(LuaResources, ArgumentErrorsNameTheFunction)
{
	ScriptFixture f;
	const struct
	{
		const char* call;
		const char* message;
	} cases[] = {
		{"res.drawSprite('box', 1, 2, 'TOP', 'LEFT', 1, 2, 3, 4)", "drawSprite: 3 to 7 arguments expected, got 9"},
		{"res.drawSprite()", "drawSprite: 4 to 8 arguments expected, got 0"},
		{"res.drawString('a', 'b', 1)", "drawString: 4 to 6 arguments expected, got 3"},
		{"res.createSpriteSheet('a', true, 1)", "createSpriteSheet: 1 to 2 arguments expected, got 3"},
		{"res.playAudio()", "playAudio: 1 to 4 arguments expected, got 0"},
		{"res.setClipRect(1, 2, 'x', 4)", "setClipRect: Excepted type NUMBER at stack position 3 but found STRING"},
		{"res.playAudio('a', 1, true, 'x')", "playAudio: Excepted type NUMBER at stack position 4 but found STRING"},
		{"res.drawSprite('box', 1, 2, 'SIDEWAYS')", "drawSprite: Invalid anchor: SIDEWAYS"},
		{"res.getFontHeight()", "getFontHeight: No font is set while trying to get font height!"},
		{"res.stopAllAudio()", "stopAllAudio: Trying to stop all audio clips but no audio output has been created"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.message, firstLine(f.error(c.call))) << c.call;
	// Beyond its first line, the full message carries the Lua call stack.
	EXPECT_NE(std::string::npos, f.error("res.setClipRect(1, 2, 'x', 4)").find("Call stack:"));
}

TEST(LuaResources, EdgeCases)
{
	ScriptFixture f;
	f.run("l, t, w, h = res.getClipRect()");
	// Before any setClipRect the rectangle is -10000, -10000 wide 20000.
	EXPECT_EQ(-10000, f.num("l"));
	EXPECT_EQ(-10000, f.num("t"));
	EXPECT_EQ(20000, f.num("w"));
	EXPECT_EQ(20000, f.num("h"));
	// The arguments are left, top, right and bottom: 10.7 becomes 10, a NaN right becomes 0 and
	// gives width 0-10=-10, and 1e300 saturates at 2147483647, giving height 2147483647-20.
	f.run("res.setClipRect(10.7, 20, 0/0, 1e300); l, t, w, h = res.getClipRect()");
	EXPECT_EQ(10, f.num("l"));
	EXPECT_EQ(-10, f.num("w")) << "NaN gives 0";
	EXPECT_FLOAT_EQ(2147483647.f - 20, f.num("h")) << "saturated";
	EXPECT_EQ(10, f.ctx.state.clipRect.left());

	// No audio output exists here, so the audio calls must answer false and 0 without raising; a
	// sprite that is not a composite gives an empty table, and an unknown set gives the id back.
	f.run("nothing = res.isAudioPlaying(true); none = res.getTrackVolume(0); res.setTrackVolume(1, 0)\n"
		  "data = res.getCompoSpriteData('box'); count = #data; id = res.getString('NOSET', 'HELLO')\n"
		  "locale = res.getLocale()");
	EXPECT_FALSE(f.state.globals().getBoolean("nothing"));
	EXPECT_EQ(0, f.num("none"));
	EXPECT_EQ(0, f.num("count"));
	EXPECT_EQ("HELLO", f.str("id"));
	EXPECT_EQ("en_EN", f.str("locale"));
}

TEST(LuaResources, OpenURLGoesToTheApplicationsOpener)
{
	ScriptFixture f;
	f.run("alone = res.openURL('https://example.org/')");
	// The call answers false when no opener is set.
	EXPECT_FALSE(f.state.globals().getBoolean("alone")) << "nothing opens without an opener";

	std::vector<std::string> asked;
	f.res->setURLOpener([&](const std::string& url) {
		asked.push_back(url);
		return url.rfind("https:", 0) == 0;
	});
	// The opener gets each URL unchanged, spaces included, even the ones it turns down, and its
	// answer is what openURL returns.
	f.run("yes = res.openURL('https://example.org/a b'); no = res.openURL('mailto:x')");
	EXPECT_TRUE(f.state.globals().getBoolean("yes"));
	EXPECT_FALSE(f.state.globals().getBoolean("no"));
	EXPECT_EQ((std::vector<std::string>{"https://example.org/a b", "mailto:x"}), asked);
}

TEST(LuaResources, AudioThroughTheTable)
{
	ScriptFixture f;
	// 16-bit mono samples take two bytes each, so these files hold 200, 100 and 20 bytes of data.
	f.bundle.write("a.wav", wavFile(100));
	f.bundle.write("b.wav", wavFile(50));
	f.bundle.write("c.wav", wavFile(10));
	f.run("res.createAudioOutput(2, 16, 44100); res.startAudioOutput()\n"
		  "res.createAudio('a.wav', 'a', false); res.createAudio('b.wav', 'b'); res.createAudio('c.wav', 'c', true)\n"
		  "res.createCompositeAudio('abc', {'a', 'b', 5, 'c'})\n"
		  "never = res.playAudio('never')\n"
		  "handle = res.playAudio('a', 0.5, true, 1)\n"
		  "playing = res.isAudioPlaying('a'); byHandle = res.isAudioPlaying(handle)\n"
		  "res.setTrackVolume(0.25, 3); track = res.getTrackVolume(3)\n"
		  "res.stopAudio('a'); res.stopAllAudio()");
	EXPECT_EQ(-1, f.num("never"));
	EXPECT_TRUE(f.state.globals().getBoolean("playing"));
	EXPECT_TRUE(f.state.globals().getBoolean("byHandle"));
	EXPECT_EQ(0.25f, f.num("track"));
	audio::AudioClip* abc = f.res->getResources()->getAudioClip("abc");
	ASSERT_TRUE(abc);
	// The list is read only up to the number 5, so abc is a then b: 200+100=300 bytes.
	EXPECT_EQ(300, abc->dataSize()) << "a and b only: reading stops at the number";

	EXPECT_EQ("createCompositeAudio: No loaded audio clip for the composite clip none",
		firstLine(f.error("res.createCompositeAudio('none', {'x', 'y'})")));
	// A composite that fails is not registered under its name.
	EXPECT_EQ(nullptr, f.res->getResources()->getAudioClip("none"));
	// The arguments are volume then track, and tracks run 0 to 7.
	EXPECT_EQ("setTrackVolume: Track 9 out of bounds! Range [0-7]", firstLine(f.error("res.setTrackVolume(1, 9)")));
}

TEST(LuaResources, SweepRaisesOnlyNamedErrors)
{
	ScriptFixture f;
	f.run(sweepScript());
	f.run("res.createSpriteSheet('s.sheet')");
	std::string names = "names = {";
	for (const char* name : kResNames)
		names += std::string("'") + name + "',";
	// The third table leaves out three functions; first holds the first name sweep reports, shown
	// when the count is not 0.
	f.run(names + "}\nbad = sweep(res, names, {openURL = true, createAudioInput = true, startAudioInput = true})\n"
				  "count = #bad\nfirst = bad[1]");
	EXPECT_EQ(0, f.num("count")) << f.str("first");
}

TEST(LuaResources, ANameThatIsNotLoadedIsSaidOnceWhereItIsUsed)
{
	ScriptFixture f;
	qf3d::TextSetRecord texts;
	texts.locales = {"en_EN"};
	texts.ids = {"TITLE"};
	texts.texts = {{"Title"}};
	f.bundle.write("t.lang", qf3d::encodeTexts(texts));
	// A set whose locales are never loaded.
	f.bundle.write("u.lang", qf3d::encodeTexts(qf3d::TextSetRecord{{"en_EN", "fr_FR"}, {"AB"}, {{"ab"}, {"ba"}}}));
	f.bundle.image("font.png", 32, 32);
	qf3d::FontRecord font;
	font.image = "font.png";
	font.glyphs = {{'A', 0, 0, 10, 12, 10}, {'B', 10, 0, 8, 12, 10}};
	f.bundle.write("f.font", qf3d::encodeFont(font));
	// Sets and fonts are registered under their file's stem, t, u and f, which the messages list
	// as the loaded names.
	f.run("res.createSpriteSheet('s.sheet') res.createTextGroupSet('t.lang') res.loadLocale('t', 'en_EN')\n"
		  "res.createTextGroupSet('u.lang') res.createBitmapFont('f.font') res.useFont('f')\n"
		  "res.createAudioOutput(2, 16, 44100)");
	struct Case
	{
		const char* call;
		const char* line;
	};
	// Each called three times from line 2 of its chunk: said once, after the file and line.
	const Case cases[] = {
		{"res.drawSprite('bx', 1, 2)", "res.drawSprite: no sprite or composite is named \"bx\"; nothing is drawn"},
		{"res.drawCompoSprite('bx', 1, 2, 'TOP', 'LEFT')",
			"res.drawCompoSprite: no sprite or composite is named \"bx\"; nothing is drawn"},
		{"res.getSpriteBounds('bx')", "res.getSpriteBounds: no sprite or composite is named \"bx\"; it answers 0, 0"},
		{"res.getCompoSpriteData('box')", "res.getCompoSpriteData: no composite is named \"box\"; it answers an empty table"},
		{"res.useFont('FONT')", "res.useFont: no font is named \"FONT\" (loaded: f); the current font stays"},
		{"res.getString('T', 'TITLE')", "res.getString: no text set is named \"T\" (loaded: t, u); the id is the text"},
		{"res.getString('t', 'TITEL')", "res.getString: the text set t has no text \"TITEL\" in en_EN; the id is the text"},
		{"res.loadLocale('T', 'en_EN')", "res.loadLocale: no text set is named \"T\" (loaded: t, u); nothing is loaded"},
		{"res.getString('u', 'AB')",
			"res.getString: the text set u is not loaded in en_EN (its locales: en_EN, fr_FR; loaded: none); the id is the text"},
		{"res.drawString('u', 'AB', 1, 2)", "res.drawString: the text set u is not loaded in en_EN (its locales: en_EN, "
											"fr_FR; loaded: none); the id is drawn as the text"},
		{"res.playAudio('bep')", "res.playAudio: no sound is named \"bep\"; it returns -1"},
		{"res.isAudioPlaying('bep')", "res.isAudioPlaying: no sound is named \"bep\"; it answers false"},
	};
	for (const Case& c : cases)
	{
		testing::internal::CaptureStdout();
		const std::string code = std::string("for i = 1, 3 do\n") + c.call + "\nend\n";
		io::ByteArrayInputStream in(code.data(), int(code.size()));
		// The leading @ marks the chunk name as a file; the expected prefix drops it and adds the
		// line.
		f.state.compile(in, "@scripts_common/gamelogic.lua", nullptr);
		// Comparing all of stdout exactly proves the line is said once, not three times.
		EXPECT_EQ(std::string("scripts_common/gamelogic.lua:2: ") + c.line + "\n", testing::internal::GetCapturedStdout())
			<< c.call;
	}
	// A set whose locale is not loaded answers the id, and draws it.
	f.ctx.draws.clear();
	f.run("id = res.getString('u', 'AB') res.drawString('u', 'AB', 1, 2)");
	EXPECT_EQ("AB", f.str("id"));
	// The id AB is drawn with font f as its two glyphs.
	EXPECT_EQ(2u, f.ctx.draws.size());
	// Found names, and the set "" whose ids are the texts, say nothing.
	testing::internal::CaptureStdout();
	// A second loadLocale of an already loaded locale is silent too.
	f.run("res.drawSprite('box', 1, 2) res.getString('t', 'TITLE') res.getString('', 'Any text') res.getSpriteBounds('box')\n"
		  "res.loadLocale('t', 'en_EN')");
	EXPECT_EQ("", testing::internal::GetCapturedStdout());
}
