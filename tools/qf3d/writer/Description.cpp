#include "Tool.h"
#include <qf3d/ContentWriter.h>
#include <img/ImageReader.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/Files.h>
#include <io/PathName.h>
#include <lang/NearName.h>
#include <lang/Throwable.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <lang/string.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace qf3d
{
namespace
{
/** Where in the description we are, for messages: "sheets[2] \"title\": sprites[3] \"button\"". */
class Entry
{
public:
	Entry(const std::string& description, const std::string& where) : m_description(description), m_where(where) {}
	Entry child(const std::string& where) const { return Entry(m_description, m_where + ": " + where); }
	std::string message(const std::string& problem) const { return m_description + ": " + m_where + ": " + problem; }
	[[noreturn]] void fail(const std::string& problem) const { throw BuildError(message(problem)); }

private:
	std::string m_description;
	std::string m_where;
};

std::string label(const char* list, int i, const std::string& name)
{
	return std::string(list) + "[" + std::to_string(i) + "]" + (name.empty() ? "" : " \"" + name + "\"");
}

std::string text(const lua::LuaTable& t, const char* key, const Entry& e, bool required = true)
{
	if (t.isString(key))
		return t.getString(key);
	if (required || !t.isNil(key))
		e.fail(std::string("\"") + key + "\" must be a string");
	return "";
}

int number(const lua::LuaTable& t, const char* key, const Entry& e, int fallback, bool required = false)
{
	if (t.isNumber(key))
	{
		const float v = t.getNumber(key);
		if (v != std::floor(v) || v < -32768 || v > 32767)
			e.fail(std::string("\"") + key + "\" must be a whole number that fits 16 bits");
		return int(v);
	}
	if (required || !t.isNil(key))
		e.fail(std::string("\"") + key + "\" must be a number");
	return fallback;
}

Colour colour(const lua::LuaTable& t, const char* key, const Entry& e, const Colour& fallback)
{
	if (t.isNil(key))
		return fallback;
	if (!t.isTable(key))
		e.fail(std::string("\"") + key + "\" must be a table {r, g, b[, a]} of 0 to 255");
	const lua::LuaTable c = t.getTable(key);
	Colour out;
	float* channels[] = {&out.r, &out.g, &out.b, &out.a};
	const int n = c.size();
	if (n < 3 || n > 4)
		e.fail(std::string("\"") + key + "\" must be a table {r, g, b[, a]} of 0 to 255");
	for (int i = 1; i <= n; ++i)
	{
		const float v = c.getNumber(i);
		if (!c.isNumber(i) || v < 0 || v > 255)
			e.fail(std::string("\"") + key + "\" must be a table {r, g, b[, a]} of 0 to 255");
		*channels[i - 1] = v;
	}
	return out;
}

Layout layout(const lua::LuaTable& t, const Entry& e)
{
	Layout l;
	const std::string name = text(t, "layout", e, false);
	if (name == "untagged")
		l.untagged = true;
	else if (!name.empty() && name != "tagged")
		e.fail("\"layout\" must be \"tagged\" or \"untagged\"");
	l.version = number(t, "version", e, 0);
	l.unknownChunk = t.getBoolean("unknownChunk");
	return l;
}

/**
 * The glyph code that carries the line's ascent and descent, so that anchors keep the face's
 * line whatever the characters: U+FFFF is a noncharacter, which no text holds. It is zero wide.
 */
const unsigned LINE_BOX = 0xFFFF;

/** Makes the folders a written file needs. */
void makeDirectories(const std::string& path)
{
	const size_t slash = path.rfind('/');
	if (slash == std::string::npos || slash == 0)
		return;
	try
	{
		io::makeFolders(path.substr(0, slash), 0755);
	}
	catch (const lang::Throwable& e)
	{
		throw std::runtime_error(e.getMessage().format());
	}
}

// "U+00E9 \"é\"" for messages.
std::string characterName(unsigned code)
{
	char hex[16];
	std::snprintf(hex, sizeof hex, "U+%04X", code);
	return std::string(hex) + " \"" + lang::string::toUTF8string(std::basic_string<unsigned int>(1, code)) + "\"";
}

// Characters that draw: no C0 or C1 controls, no surrogates, no noncharacter U+FFFF (the line box).
bool drawable(unsigned code)
{
	return code >= 0x20 && !(code >= 0x7F && code < 0xA0) && !(code >= 0xD800 && code < 0xE000) && code != LINE_BOX;
}

/** The largest picture file read: a 4096 x 4096 sheet's worth, stored plainly. */
const off_t MAX_PICTURE_BYTES = off_t(64) << 20;
const int MAX_PICTURE_SIDE = 4096;

/**
 * A PNG file's pixels, premultiplied as the sheets carry them. problem receives what is wrong
 * (shown after the picture's name) and nothing is returned then.
 */
bool readPicture(const std::string& path, Bitmap& out, std::string& problem)
{
	// Non-blocking: a FIFO in the picture's place must not hang the build.
	const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
	{
		problem = std::string("cannot be read: ") + std::strerror(errno);
		return false;
	}
	struct stat st;
	std::vector<uint8_t> bytes;
	if (::fstat(fd, &st) != 0)
		problem = std::string("cannot be read: ") + std::strerror(errno);
	else if (S_ISDIR(st.st_mode))
		problem = "cannot be read: it is a folder, not a file";
	else if (!S_ISREG(st.st_mode))
		problem = "cannot be read: it is not a regular file";
	else if (st.st_size > MAX_PICTURE_BYTES)
		problem = "cannot be read: it is over 64 MiB";
	else
	{
		bytes.resize(size_t(st.st_size));
		size_t got = 0;
		while (got < bytes.size())
		{
			const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
			{
				problem = std::string("cannot be read: ") + (n < 0 ? std::strerror(errno) : "it shrank while being read");
				break;
			}
			got += size_t(n);
		}
	}
	::close(fd);
	if (!problem.empty())
		return false;
	static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0)
	{
		problem = "is not a PNG file";
		return false;
	}
	try
	{
		lang::Ptr<io::ByteArrayInputStream> in = new io::ByteArrayInputStream(bytes.data(), int(bytes.size()));
		in->setName(path);
		img::ImageReader reader(in, io::FILEFORMAT_PNG);
		const int w = reader.surfaceWidth(), h = reader.surfaceHeight();
		if (w < 1 || h < 1 || w > MAX_PICTURE_SIDE || h > MAX_PICTURE_SIDE)
		{
			problem = "is " + std::to_string(w) + " x " + std::to_string(h) + " pixels: a sheet holds at most 4096 x 4096";
			return false;
		}
		out = Bitmap(w, h);
		reader.readSurface(out.pixels.data(), w * 4, w, h, gr::SurfaceFormat(gr::SurfaceFormat::SURFACE_A8R8G8B8), nullptr,
			gr::SurfaceFormat(gr::SurfaceFormat::SURFACE_UNKNOWN));
	}
	catch (const lang::Throwable& e)
	{
		problem = "cannot be read: " + e.getMessage().format();
		return false;
	}
	for (uint32_t& p : out.pixels)
	{
		Colour c;
		c.r = float(p >> 16 & 0xFF), c.g = float(p >> 8 & 0xFF), c.b = float(p & 0xFF);
		p = premultiplied(c, float(p >> 24) / 255.f);
	}
	return true;
}

/** The picture at another size: each pixel the average of the picture's area it covers. */
Bitmap scaled(const Bitmap& src, int width, int height)
{
	Bitmap out(width, height);
	const double sx = double(src.width) / width, sy = double(src.height) / height;
	for (int y = 0; y < height; ++y)
	{
		const double y0 = y * sy, y1 = (y + 1) * sy;
		for (int x = 0; x < width; ++x)
		{
			const double x0 = x * sx, x1 = (x + 1) * sx;
			double sum[4] = {0, 0, 0, 0};
			for (int j = int(y0); j < src.height && j < y1; ++j)
			{
				const double wy = std::min(y1, j + 1.0) - std::max(y0, double(j));
				for (int i = int(x0); i < src.width && i < x1; ++i)
				{
					const double w = wy * (std::min(x1, i + 1.0) - std::max(x0, double(i)));
					const uint32_t p = src.at(i, j);
					for (int k = 0; k < 4; ++k)
						sum[k] += w * double(p >> (24 - 8 * k) & 0xFF);
				}
			}
			uint32_t p = 0;
			for (int k = 0; k < 4; ++k)
				p |= uint32_t(std::min(255L, std::lround(sum[k] / (sx * sy)))) << (24 - 8 * k);
			out.at(x, y) = p;
		}
	}
	return out;
}

// A description is data: one that runs this long is stuck in a loop.
void ranTooLong(lua_State* lua, lua_Debug*)
{
	luaL_error(lua, "the description did not finish within %d Lua instructions (an endless loop?)", lua_gethookcount(lua));
}

/** A script whose text needs what the engine does not do: it draws each unit's glyph in turn, left to right. */
struct Script
{
	unsigned first, last;
	const char* name;
	const char* needs;
};

const char* const RTL = "right-to-left order";
const char* const JOINED = "right-to-left order and joined letter forms";
const char* const INDIC = "conjuncts, reordered vowel signs and placed marks";
const char* const MARKS = "marks placed and stacked on their letters";

const Script UNSHAPED[] = {
	{0x0590, 0x05FF, "Hebrew", RTL},
	{0x0600, 0x06FF, "Arabic", JOINED},
	{0x0700, 0x074F, "Syriac", JOINED},
	{0x0750, 0x077F, "Arabic", JOINED},
	{0x0780, 0x07BF, "Thaana", RTL},
	{0x07C0, 0x07FF, "N'Ko", JOINED},
	{0x0800, 0x083F, "Samaritan", RTL},
	{0x0840, 0x085F, "Mandaic", JOINED},
	{0x0860, 0x086F, "Syriac", JOINED},
	{0x0870, 0x08FF, "Arabic", JOINED},
	{0x0900, 0x097F, "Devanagari", INDIC},
	{0x0980, 0x09FF, "Bengali", INDIC},
	{0x0A00, 0x0A7F, "Gurmukhi", INDIC},
	{0x0A80, 0x0AFF, "Gujarati", INDIC},
	{0x0B00, 0x0B7F, "Oriya", INDIC},
	{0x0B80, 0x0BFF, "Tamil", INDIC},
	{0x0C00, 0x0C7F, "Telugu", INDIC},
	{0x0C80, 0x0CFF, "Kannada", INDIC},
	{0x0D00, 0x0D7F, "Malayalam", INDIC},
	{0x0D80, 0x0DFF, "Sinhala", INDIC},
	{0x0E00, 0x0E7F, "Thai", MARKS},
	{0x0E80, 0x0EFF, "Lao", MARKS},
	{0x0F00, 0x0FFF, "Tibetan", "stacked letters and placed marks"},
	{0x1000, 0x109F, "Myanmar", INDIC},
	{0x1100, 0x11FF, "Hangul Jamo", "syllables composed from their jamo"},
	{0x1780, 0x17FF, "Khmer", INDIC},
	{0x1800, 0x18AF, "Mongolian", "joined letter forms"},
	{0xA8E0, 0xA8FF, "Devanagari", INDIC},
	{0xFB1D, 0xFB4F, "Hebrew", RTL},
	{0xFB50, 0xFDFF, "Arabic", RTL},
	{0xFE70, 0xFEFC, "Arabic", RTL},
};

const Script* unshapedScript(unsigned code)
{
	for (const Script& s : UNSHAPED)
		if (code >= s.first && code <= s.last)
			return &s;
	return nullptr;
}

std::string unshapedProblem(const Script& s, unsigned code)
{
	return std::string(s.name) + " (" + characterName(code) + ") needs " + s.needs +
		", which the engine does not do: it draws each character's glyph in turn, left to right";
}

class Builder
{
public:
	Builder(const std::string& description, const std::string& outDir, const BuildOptions& options) :
		m_description(description), m_out(outDir), m_options(options)
	{
	}

	std::vector<std::string> run()
	{
		lua::LuaState lua;
		lua_sethook(lua.getLua(), ranTooLong, LUA_MASKCOUNT, m_options.instructionLimit);
		try
		{
			io::FileInputStream in(m_description);
			lua.compile(in, m_description, nullptr);
		}
		catch (const lang::Throwable& e)
		{
			throw BuildError(m_description + ": " + e.getMessage().format());
		}
		const lua::LuaTable& g = lua.globals();
		forEach(g, "sheets", [&](const lua::LuaTable& t, const Entry& e) { sheet(t, e); });
		forEach(g, "composites", [&](const lua::LuaTable& t, const Entry& e) { composites(t, e); });
		// Texts first: fonts may ask for every character of them.
		forEach(g, "texts", [&](const lua::LuaTable& t, const Entry& e) { texts(t, e); });
		forEach(g, "fonts", [&](const lua::LuaTable& t, const Entry& e) { font(t, e); });
		unfontedCharacters();
		// Everything is checked before anything is written.
		for (const auto& f : m_files)
		{
			makeDirectories(f.first);
			writeFile(f.first, f.second);
		}
		std::vector<std::string> written;
		for (const auto& f : m_files)
			written.push_back(f.first);
		return written;
	}

private:
	std::string m_description;
	std::string m_out;
	BuildOptions m_options;
	std::map<std::string, Bytes> m_files;
	/** The text sets of this build by their "file". */
	std::map<std::string, TextSetRecord> m_texts;
	/** Every sprite of the build by name, for composite parts. */
	std::set<std::string> m_sprites;
	/** The text sets in description order, with their entries. */
	std::vector<std::pair<std::string, Entry>> m_textEntries;
	/** The text sets some font takes its characters from. */
	std::set<std::string> m_fontedTexts;
	/** Every character some font of the build has a glyph for. */
	std::set<unsigned> m_glyphs;
	bool m_anyFont = false;

	/** Where a text set uses a character. */
	struct Use
	{
		std::string set;
		size_t id;
		size_t locale;
		bool operator<(const Use& o) const { return std::tie(set, id, locale) < std::tie(o.set, o.id, o.locale); }
	};
	typedef std::map<unsigned, std::set<Use>> Uses;

	/** "t.lang \"next\" (en_EN, fr_FR), ...": each id once, with the locales using the character. */
	std::string usedBy(const std::set<Use>& uses, bool withSet) const
	{
		std::string out;
		for (auto u = uses.begin(); u != uses.end();)
		{
			const TextSetRecord& r = m_texts.at(u->set);
			out += (out.empty() ? "" : ", ") + (withSet ? u->set + " " : "") + "\"" + r.ids[u->id] + "\" (";
			for (auto first = u; u != uses.end() && u->set == first->set && u->id == first->id; ++u)
				out += (u == first ? "" : ", ") + r.locales[u->locale];
			out += ")";
		}
		return out;
	}

	/**
	 * A text set no font takes its characters from is drawn with any font of the build: a
	 * character none of them has would be dropped at drawing without a word.
	 */
	void unfontedCharacters()
	{
		if (!m_anyFont)
			return;
		for (const auto& entry : m_textEntries)
		{
			if (m_fontedTexts.count(entry.first))
				continue;
			const TextSetRecord& r = m_texts.at(entry.first);
			Uses uses;
			for (size_t k = 0; k < r.locales.size(); ++k)
				for (size_t i = 0; i < r.ids.size(); ++i)
					for (unsigned c : lang::string::toUTF32string(r.texts[k][i]))
						if (c > 0xFFFF || (drawable(c) && !m_glyphs.count(c)))
							uses[c].insert(Use{entry.first, i, k});
			for (const auto& u : uses)
			{
				const std::string used = ", used by " + usedBy(u.second, false) + ": it is not drawn";
				lacking(entry.second, "no glyph for " + characterName(u.first) + (u.first > 0xFFFF
					? ", which lies beyond 16 bits (a font's glyphs are keyed by UTF-16 units)" + used
					: " in any font of this build" + used + "; add it to a font's \"ranges\", or name the text set in a font's \"texts\""));
			}
		}
	}

	template <class F> void forEach(const lua::LuaTable& g, const char* list, F f)
	{
		if (g.isNil(list))
			return;
		const Entry top(m_description, list);
		if (!g.isTable(list))
			top.fail("must be a list of tables");
		const lua::LuaTable items = g.getTable(list);
		for (int i = 1, count = items.size(); i <= count; ++i)
		{
			if (!items.isTable(i))
				Entry(m_description, label(list, i, "")).fail("must be a table");
			const lua::LuaTable t = items.getTable(i);
			const std::string name = t.isString("file") ? t.getString("file") : "";
			const Entry entry(m_description, label(list, i, name));
			// A field of the wrong kind deep in an entry (a missing table) fails that entry.
			try
			{
				f(t, entry);
			}
			catch (const lang::Throwable& x)
			{
				entry.fail(x.getMessage().format());
			}
		}
	}

	std::string output(const lua::LuaTable& t, const Entry& e)
	{
		const std::string file = text(t, "file", e);
		if (file.empty() || file[0] == '/' || file.find("..") != std::string::npos)
			e.fail("\"file\" must be a relative path inside the output folder");
		const std::string path = m_out + "/" + file;
		if (m_files.count(path))
			e.fail("\"" + file + "\" is written twice");
		return path;
	}

	static std::string imageBeside(const std::string& path)
	{
		const io::PathName p(path);
		return std::string(p.basename()) + ".png";
	}

	void addFile(const std::string& path, const Bytes& bytes, const Entry& e)
	{
		if (m_files.count(path))
			e.fail("\"" + path + "\" is written twice");
		m_files[path] = bytes;
	}

	/** A file's bytes (or a count); what the engine could not read back (a count past its field) fails the entry. */
	template <class F> static auto encoded(const Entry& e, F encode) -> decltype(encode())
	{
		try
		{
			return encode();
		}
		catch (const std::exception& x)
		{
			e.fail(x.what());
		}
	}

	void sheet(const lua::LuaTable& t, const Entry& e)
	{
		const std::string path = output(t, e);
		const std::string image = imageBeside(path);
		unknownKeys(t, e, "a sheet", {"file", "sprites", "layout", "version", "unknownChunk"});
		if (!t.isTable("sprites"))
			e.fail("\"sprites\" must be a list");
		const lua::LuaTable list = t.getTable("sprites");
		std::vector<Bitmap> bitmaps;
		SheetRecord record;
		record.image = image;
		for (int i = 1, count = list.size(); i <= count; ++i)
		{
			const lua::LuaTable s = list.getTable(i);
			const std::string name = s.isString("name") ? s.getString("name") : "";
			const Entry se = e.child(label("sprites", i, name));
			if (name.empty())
				se.fail("\"name\" must be a non-empty string");
			unknownKeys(s, se, "a sprite", {"name", "picture", "shape", "width", "height", "radius", "thickness", "outline",
				"color", "from", "to", "direction", "pivot"});
			if (!s.isNil("picture"))
			{
				if (!s.isNil("shape"))
					se.fail("give \"shape\" or \"picture\", not both");
				bitmaps.push_back(picture(s, se));
				record.sprites.push_back(sprite(s, se, name, bitmaps.back()));
				continue;
			}
			if (!s.isString("shape"))
				se.fail("\"shape\" must be a string (a shape the tool draws), or give \"picture\" (a PNG file)");
			Shape shape;
			shape.kind = text(s, "shape", se);
			if (shape.kind == "circle" || shape.kind == "ring")
				shape.width = shape.height = 2 * number(s, "radius", se, 0, true);
			else
			{
				shape.width = number(s, "width", se, 0, true);
				shape.height = number(s, "height", se, 0, true);
				shape.radius = float(number(s, "radius", se, 0));
			}
			shape.thickness = float(number(s, "thickness", se, 0));
			shape.outline = float(number(s, "outline", se, 0));
			shape.colour = colour(s, "color", se, Colour());
			if (shape.kind == "gradient" || !s.isNil("from"))
			{
				shape.gradient = true;
				shape.from = colour(s, "from", se, Colour());
				shape.to = colour(s, "to", se, Colour());
				const std::string direction = text(s, "direction", se, false);
				if (!direction.empty() && direction != "vertical" && direction != "horizontal")
					se.fail("\"direction\" must be \"vertical\" or \"horizontal\"");
				shape.vertical = direction != "horizontal";
			}
			try
			{
				bitmaps.push_back(drawShape(shape));
			}
			catch (const std::invalid_argument& x)
			{
				se.fail(x.what());
			}
			record.sprites.push_back(sprite(s, se, name, bitmaps.back()));
		}
		std::vector<std::pair<int, int>> sizes;
		for (const Bitmap& b : bitmaps)
			sizes.emplace_back(b.width, b.height);
		int w = 0, h = 0;
		std::vector<Placement> at;
		try
		{
			at = pack(sizes, &w, &h);
		}
		catch (const BuildError& x)
		{
			e.fail(x.what());
		}
		Bitmap atlas(w, h);
		for (size_t i = 0; i < bitmaps.size(); ++i)
		{
			atlas.paste(bitmaps[i], at[i].x, at[i].y);
			record.sprites[i].x = at[i].x;
			record.sprites[i].y = at[i].y;
		}
		const Layout l = layout(t, e);
		addFile(path, encoded(e, [&] { return encodeSheet(record, l); }), e);
		addFile(io::PathName(io::PathName(path).parent().toString(), image).toString(), encodePng(atlas), e);
	}

	/** A sprite of the bitmap's size, pivoted at its centre unless the description says where. */
	SpriteRecord sprite(const lua::LuaTable& s, const Entry& se, const std::string& name, const Bitmap& bitmap)
	{
		int px = bitmap.width / 2, py = bitmap.height / 2;
		if (!s.isNil("pivot"))
		{
			const lua::LuaTable p = s.getTable("pivot");
			if (!s.isTable("pivot") || !p.isNumber(1) || !p.isNumber(2))
				se.fail("\"pivot\" must be {x, y}");
			px = int(p.getNumber(1)), py = int(p.getNumber(2));
		}
		m_sprites.insert(name);
		return SpriteRecord{name, 0, 0, bitmap.width, bitmap.height, px, py};
	}

	/** A sprite's picture, at its own size unless "width" or "height" gives another. */
	Bitmap picture(const lua::LuaTable& s, const Entry& se)
	{
		const std::string file = text(s, "picture", se);
		if (file.empty())
			se.fail("\"picture\" must name a PNG file");
		const std::string path = besideDescription(file);
		Bitmap bitmap;
		std::string problem;
		if (!readPicture(path, bitmap, problem))
			se.fail("the picture " + file + " (" + path + ") " + problem);
		const int w = number(s, "width", se, bitmap.width), h = number(s, "height", se, bitmap.height);
		if (w < 1 || h < 1 || w > MAX_PICTURE_SIDE || h > MAX_PICTURE_SIDE)
			se.fail("a size of 1 to 4096 pixels is needed");
		return w == bitmap.width && h == bitmap.height ? bitmap : scaled(bitmap, w, h);
	}

	/** A file the description names: beside the description unless absolute, whatever the current folder. */
	std::string besideDescription(const std::string& file) const
	{
		const size_t slash = m_description.rfind('/');
		if (file[0] == '/' || slash == std::string::npos)
			return file;
		return m_description.substr(0, slash + 1) + file;
	}

	void composites(const lua::LuaTable& t, const Entry& e)
	{
		const std::string path = output(t, e);
		unknownKeys(t, e, "a composite file", {"file", "items", "layout", "version", "unknownChunk"});
		Layout l = layout(t, e);
		if (l.untagged)
			e.fail("composite files have no untagged layout");
		const int version = l.version ? l.version : 1;
		if (!t.isTable("items"))
			e.fail("\"items\" must be a list");
		const lua::LuaTable items = t.getTable("items");
		std::vector<CompoRecord> records;
		for (int i = 1, count = items.size(); i <= count; ++i)
		{
			const lua::LuaTable c = items.getTable(i);
			CompoRecord r;
			r.name = c.isString("name") ? c.getString("name") : "";
			const Entry ce = e.child(label("items", i, r.name));
			if (r.name.empty())
				ce.fail("\"name\" must be a non-empty string");
			unknownKeys(c, ce, "a composite", {"name", "parts", "extras"});
			const lua::LuaTable parts = c.getTable("parts");
			for (int k = 1, count = parts.size(); k <= count; ++k)
			{
				const lua::LuaTable p = parts.getTable(k);
				const std::string sprite = p.isString("sprite") ? p.getString("sprite") : "";
				const Entry pe = ce.child(label("parts", k, sprite));
				unknownKeys(p, pe, "a part", {"sprite", "x", "y"});
				// Version 1 and 2 parts both name sprites of this build.
				if (version <= 2 && !m_sprites.count(sprite))
					pe.fail("no sprite \"" + sprite + "\" in this build");
				r.parts.push_back(CompoPart{sprite, number(p, "x", pe, 0), number(p, "y", pe, 0)});
			}
			// Extras are optional: version 1 has none.
			const lua::LuaTable extras = c.isNil("extras") ? lua::LuaTable(c.getState()) : c.getTable("extras");
			for (int k = 1, count = extras.size(); k <= count; ++k)
			{
				const lua::LuaTable x = extras.getTable(k);
				const Entry xe = ce.child(label("extras", k, ""));
				unknownKeys(x, xe, "an extra", {"name", "a", "b"});
				r.extras.push_back(CompoExtra{text(x, "name", xe), number(x, "a", xe, 0), number(x, "b", xe, 0)});
			}
			records.push_back(r);
		}
		addFile(path, encoded(e, [&] { return encodeCompos(records, l); }), e);
	}

	void warn(const std::string& message)
	{
		if (m_options.warn)
			m_options.warn(message);
		else
			std::fprintf(stderr, "qf3d: warning: %s\n", message.c_str());
	}

	/**
	 * Warns of each key of t that nothing reads (a misspelt "pivott" leaves the default pivot), with
	 * the known key it most likely meant; the entry is built as without it.
	 */
	void unknownKeys(const lua::LuaTable& t, const Entry& e, const char* what, const std::vector<std::string>& known)
	{
		lua::LuaState* state = t.getState();
		lua_State* lua = state->getLua();
		std::vector<std::string> unknown;
		{
			lua::LuaStackRestore restore(state);
			state->pushTable(t);
			const int index = state->top();
			state->pushNil();
			while (state->next(index))
			{
				// Only string keys: lua_tostring on a number key would break the walk.
				if (lua_type(lua, -2) == LUA_TSTRING &&
					std::find(known.begin(), known.end(), lua_tostring(lua, -2)) == known.end())
					unknown.push_back(lua_tostring(lua, -2));
				state->pop(1);
			}
		}
		// In the description's spelling order, not the table's.
		std::sort(unknown.begin(), unknown.end());
		for (const std::string& key : unknown)
		{
			const std::string near = lang::nearname::nearest(key, known);
			warn(e.message("\"" + key + "\" is no key of " + what + (near.empty() ? "" : " (did you mean \"" + near + "\"?)") +
				"; it is ignored"));
		}
	}

	/** A character the font cannot have: a warning, or the build's failure when strict. */
	void lacking(const Entry& e, const std::string& problem)
	{
		if (m_options.strict)
			e.fail(problem);
		warn(e.message(problem));
	}

	/**
	 * The characters a font asks for: "ranges" (single characters or {first, last}) and every
	 * character of the text groups named by "texts" (a text set's "file", for all its locales,
	 * or { file = ..., locales = { ... } }). Neither: U+0020-007E and U+00A0-00FF.
	 * Characters beyond 16 bits go to wide: glyphs are keyed by UTF-16 units.
	 */
	std::set<unsigned> characters(const lua::LuaTable& t, const Entry& e, std::set<unsigned>& wide, Uses& uses)
	{
		std::set<unsigned> codes;
		if (t.isNil("ranges") && t.isNil("texts"))
		{
			for (unsigned c = 0x20; c <= 0xFF; ++c)
				if (drawable(c))
					codes.insert(c);
			return codes;
		}
		if (!t.isNil("ranges"))
		{
			if (!t.isTable("ranges"))
				e.fail("\"ranges\" must be a list of characters and {first, last} pairs");
			const lua::LuaTable ranges = t.getTable("ranges");
			// Text groups warn for their own characters; ranges warn here.
			std::set<std::string> warned;
			for (int i = 1, count = ranges.size(); i <= count; ++i)
			{
				const Entry re = e.child(label("ranges", i, ""));
				double first = 0, last = 0;
				if (ranges.isNumber(i))
					first = last = ranges.getNumber(i);
				else if (ranges.isTable(i) && ranges.getTable(i).size() == 2 && ranges.getTable(i).isNumber(1) && ranges.getTable(i).isNumber(2))
					first = ranges.getTable(i).getNumber(1), last = ranges.getTable(i).getNumber(2);
				else
					re.fail("must be a character code or {first, last}");
				if (first != std::floor(first) || last != std::floor(last) || first < 0 || last > 0xFFFF || first > last)
					re.fail("must be whole codes from U+0000 to U+FFFF, first not above last (glyphs are keyed by 16-bit units)");
				for (unsigned c = unsigned(first); c <= unsigned(last); ++c)
				{
					if (!drawable(c))
						continue;
					codes.insert(c);
					const Script* script = unshapedScript(c);
					if (script && warned.insert(script->name).second)
						warn(re.message(unshapedProblem(*script, c)));
				}
			}
		}
		if (!t.isNil("texts"))
		{
			if (!t.isTable("texts"))
				e.fail("\"texts\" must be a list of text files of this build");
			const lua::LuaTable list = t.getTable("texts");
			for (int i = 1, count = list.size(); i <= count; ++i)
			{
				std::string file;
				std::vector<std::string> locales;
				if (list.isString(i))
					file = list.getString(i);
				else if (!list.isTable(i))
					e.child(label("texts", i, "")).fail("must be a text file's name or { file = ..., locales = { ... } }");
				else
				{
					const lua::LuaTable x = list.getTable(i);
					file = text(x, "file", e.child(label("texts", i, "")));
					unknownKeys(x, e.child(label("texts", i, file)), "a font's text group", {"file", "locales"});
					const lua::LuaTable l = x.getTable("locales");
					for (int k = 1, count = l.size(); k <= count; ++k)
					{
						if (!l.isString(k))
							e.child(label("texts", i, file)).fail("\"locales\" must be a list of strings");
						locales.push_back(l.getString(k));
					}
				}
				const Entry te = e.child(label("texts", i, file));
				auto set = m_texts.find(file);
				if (set == m_texts.end())
					te.fail("no text file \"" + file + "\" in this build");
				m_fontedTexts.insert(file);
				const TextSetRecord& r = set->second;
				if (locales.empty())
					locales = r.locales;
				for (const std::string& locale : locales)
				{
					const size_t k = size_t(std::find(r.locales.begin(), r.locales.end(), locale) - r.locales.begin());
					if (k == r.locales.size())
						te.fail("the text file has no locale \"" + locale + "\"");
					for (size_t id = 0; id < r.ids.size(); ++id)
						for (unsigned c : lang::string::toUTF32string(r.texts[k][id]))
						{
							if (c > 0xFFFF)
								wide.insert(c);
							else if (drawable(c))
								codes.insert(c);
							else
								continue;
							uses[c].insert(Use{file, id, k});
						}
				}
			}
		}
		return codes;
	}

	void font(const lua::LuaTable& t, const Entry& e)
	{
		const std::string path = output(t, e);
		const std::string image = imageBeside(path);
		unknownKeys(t, e, "a font", {"file", "size", "ranges", "texts", "font", "color", "leading", "tracking", "layout",
			"version", "unknownChunk"});
		const int size = number(t, "size", e, 0, true);
		std::set<unsigned> wide;
		Uses uses;
		const std::set<unsigned> wanted = characters(t, e, wide, uses);
		const std::vector<int> codes(wanted.begin(), wanted.end());
		const std::string fontFile = t.isString("font") ? besideDescription(t.getString("font")) : defaultFontFile();
		RenderedFont rendered;
		try
		{
			rendered = renderFont(fontFile, size, colour(t, "color", e, Colour()), codes);
		}
		catch (const std::runtime_error& x)
		{
			e.fail(x.what());
		}
		// A character a text uses is named with its texts, so that they can be found.
		auto usedIn = [&](unsigned code) { return uses.count(code) ? ", used by " + usedBy(uses[code], true) : std::string(); };
		for (int code : rendered.missing)
			lacking(e, "the face \"" + rendered.face + "\" (" + fontFile + ") has no glyph for " + characterName(unsigned(code)) + usedIn(unsigned(code)));
		for (unsigned code : wide)
			lacking(e, characterName(code) + " lies beyond 16 bits: a font's glyphs are keyed by UTF-16 units (face \"" + rendered.face + "\")" + usedIn(code));
		m_anyFont = true;
		for (const RenderedGlyph& g : rendered.glyphs)
			m_glyphs.insert(unsigned(g.code));

		// Version 2 gives every glyph its box's offset from the pen and its advance, so the
		// reader places the ink where FreeType does. The older layout (untagged or version 1)
		// starts each box at the pen and moves the pen by the box's width plus the tracking:
		// ink left of the pen or past the advance then fits only when every box starts `before`
		// pixels left of its glyph's origin and reaches `after` past the advance; the text is
		// drawn `before` pixels right of the pen, and the tracking takes the extra width back.
		Layout l = layout(t, e);
		const bool offsets = !l.untagged && l.version != 1;
		if (offsets && !l.version)
			l.version = 2;
		int before = 0, after = 0;
		for (const RenderedGlyph& g : rendered.glyphs)
		{
			if (offsets || g.ink.width == 0)
				continue;
			before = std::max(before, -g.left);
			after = std::max(after, g.left + g.ink.width - g.advance);
		}
		const int extra = before + after;
		// Refused before the atlas is packed: the glyphs and the line box.
		encoded(e, [&] { return countField(rendered.glyphs.size() + 1, MAX_COUNT16, "glyphs in one font"); });

		// Glyph boxes are as tall as the ink: the rasteriser shades no empty rows.
		auto boxWidth = [&](const RenderedGlyph& g) { return offsets ? g.ink.width : g.advance + extra; };
		std::vector<std::pair<int, int>> sizes;
		std::vector<size_t> inked;
		for (size_t i = 0; i < rendered.glyphs.size(); ++i)
		{
			const RenderedGlyph& g = rendered.glyphs[i];
			if (g.ink.width == 0)
				continue;
			sizes.emplace_back(boxWidth(g), g.ink.height);
			inked.push_back(i);
		}
		int w = 0, h = 0;
		std::vector<Placement> at;
		try
		{
			at = pack(sizes, &w, &h);
		}
		catch (const BuildError& x)
		{
			e.fail(x.what());
		}
		Bitmap atlas(w, h);
		FontRecord record;
		record.image = image;
		record.leading = number(t, "leading", e, rendered.leading);
		record.tracking = number(t, "tracking", e, 0) - extra;
		size_t next = 0;
		for (size_t i = 0; i < rendered.glyphs.size(); ++i)
		{
			const RenderedGlyph& g = rendered.glyphs[i];
			if (next < inked.size() && inked[next] == i)
			{
				const Placement p = at[next++];
				atlas.paste(g.ink, p.x + (offsets ? 0 : before + g.left), p.y);
				record.glyphs.push_back(GlyphRecord{g.code, p.x, p.y, boxWidth(g), g.ink.height, g.top, g.left, g.advance});
			}
			else
				record.glyphs.push_back(GlyphRecord{g.code, 0, 0, boxWidth(g), 0, 0, 0, g.advance}); // no ink, no quad
		}
		record.glyphs.push_back(GlyphRecord{int(LINE_BOX), 0, 0, 0, rendered.ascender + rendered.descender, rendered.ascender, 0, 0});
		const FaceRecord face{rendered.face, rendered.faceRanges};
		addFile(path, encoded(e, [&] { return encodeFont(record, l, &face); }), e);
		addFile(io::PathName(io::PathName(path).parent().toString(), image).toString(), encodePng(atlas), e);
	}

	void texts(const lua::LuaTable& t, const Entry& e)
	{
		const std::string path = output(t, e);
		unknownKeys(t, e, "a text file", {"file", "locales", "texts", "layout", "version", "unknownChunk"});
		TextSetRecord record;
		const lua::LuaTable locales = t.getTable("locales");
		for (int i = 1, count = locales.size(); i <= count; ++i)
		{
			if (!locales.isString(i))
				e.fail("\"locales\" must be a list of strings");
			record.locales.push_back(locales.getString(i));
		}
		if (record.locales.empty())
			e.fail("\"locales\" must name at least one locale");
		record.texts.resize(record.locales.size());
		const lua::LuaTable list = t.getTable("texts");
		std::set<std::string> seen;
		for (int i = 1, count = list.size(); i <= count; ++i)
		{
			const lua::LuaTable x = list.getTable(i);
			const std::string id = x.isString("id") ? x.getString("id") : "";
			const Entry xe = e.child(label("texts", i, id));
			if (id.empty())
				xe.fail("\"id\" must be a non-empty string");
			if (!seen.insert(id).second)
				xe.fail("the id is given twice");
			std::vector<std::string> keys(1, "id");
			keys.insert(keys.end(), record.locales.begin(), record.locales.end());
			unknownKeys(x, xe, "a text (its id and the file's locales)", keys);
			record.ids.push_back(id);
			for (size_t k = 0; k < record.locales.size(); ++k)
			{
				if (!x.isString(record.locales[k]))
					xe.fail("no text for the locale " + record.locales[k]);
				record.texts[k].push_back(x.getString(record.locales[k]));
			}
		}
		std::set<std::string> warned;
		for (size_t k = 0; k < record.locales.size(); ++k)
			for (size_t i = 0; i < record.ids.size(); ++i)
				for (unsigned c : lang::string::toUTF32string(record.texts[k][i]))
				{
					const Script* script = unshapedScript(c);
					if (script && warned.insert(script->name).second)
						warn(e.message(record.locales[k] + " \"" + record.ids[i] + "\": " + unshapedProblem(*script, c)));
				}
		const Layout l = layout(t, e);
		addFile(path, encoded(e, [&] { return encodeTexts(record, l); }), e);
		m_texts[text(t, "file", e)] = record;
		m_textEntries.emplace_back(text(t, "file", e), e);
	}
};
}

std::vector<std::string> build(const std::string& description, const std::string& outDir, const BuildOptions& options)
{
	return Builder(description, outDir, options).run();
}
}
