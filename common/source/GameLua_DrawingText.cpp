/*
 * Draws text for scripts through the graphics context. drawUITextNative either calls each line's
 * own draw function for a clipped block, or sets scale, rotation, pivot and alpha on the 2-D
 * render state and draws the block's string once. drawString3D draws a string under a temporary
 * perspective projection and world transform. clipText word-wraps a resource string to a width and
 * leaves the lines and the widest line's width in m_clippedText. AlphaRestore and PerspectiveScope
 * put the render state back in their destructors, so an exception also restores it.
 */
#include "GameLua.h"
#include "ScriptFields.h"
#include <game/Anchor.h>
#include <gr/Context.h>
#include <lang/string.h>
#include <math/float3.h>
#include <climits>
#include <cmath>

// Immediate text drawing for scripts: UI text blocks, text in 3-D and word wrap.
namespace
{
// Puts the alpha back on every way out, also when a script or the font raises.
class AlphaRestore
{
public:
	// Takes the value to put back when the object is made, not the current one, so the caller
	// chooses whether alpha ends at 1 or at what it was.
	AlphaRestore(gr::Context* context, float after) : m_context(context), m_after(after) {}
	~AlphaRestore() { m_context->getRenderState2D().alphaFactor = m_after; }

private:
	gr::Context* m_context;
	float m_after;
};

// True for the code points clipText may wrap at: line feed, space, hyphen and zero-width space.
bool isBreak(unsigned c)
{
	return c == 10 || c == 32 || c == 45 || c == 0x200B;
}
}

int GameLua::drawUITextNative(lua::LuaState* state)
{
	const int count = state->top();
	// Takes the text table, x and y, then optional scale x and y, angle and alpha. The two scales
	// are read as a pair only when more than four arguments are given.
	lua::checkArgumentCount(count, 3, 7);
	state->checkType(1, lua::LuaState::TYPE_TABLE);
	const lua::LuaTable text = state->toTable(1);
	const float x = state->toNumber(2), y = state->toNumber(3);
	float scaleX = 1.f, scaleY = 1.f, angle = 0.f, alpha = 1.f;
	if (count > 4)
		scaleX = state->toNumber(4), scaleY = state->toNumber(5);
	if (count > 5)
		angle = state->toNumber(6);
	const bool hasAlpha = count > 6;
	if (hasAlpha)
		alpha = state->toNumber(7);
	if (!fields::isTrue(text, "visible"))
		return 0;

	// A block without its own scale draws at the caller's.
	const math::float2 scale(scaleX * fields::number(text, "scaleX", 1.f), scaleY * fields::number(text, "scaleY", 1.f));
	const std::string font = fields::text(text, "font");
	m_resources->useFont(font.empty() ? std::string("FONT_BASIC_DEFAULT") : font);
	const float bx = x + fields::number(text, "x", 0.f), by = y + fields::number(text, "y", 0.f);
	gr::RenderState2D& rs = m_context->getRenderState2D();

	if (fields::isTrue(text, "clipped"))
	{
		if (!text.isTable("lines"))
			return 0;
		const lua::LuaTable lines = text.getTable("lines");
		// Afterwards alpha is 1 if this call gave one, and otherwise returns to the factor it had;
		// every line's draw runs under the same alpha.
		AlphaRestore restore(m_context, hasAlpha ? 1.f : rs.alphaFactor);
		if (hasAlpha)
			rs.alphaFactor = alpha;
		// Lines are read from index 1 up to the first nil.
		for (int i = 1; !lines.isNil(i); ++i)
		{
			// entry.draw(entry, x, y, scale x, scale y, angle)
			const lua::LuaTable entry = lines.getTable(i);
			state->pushTable(entry);
			state->pushString("draw");
			// This replaces the key with the function, leaving entry below it. call consumes the
			// function and its six arguments, and pop(1) then removes entry, so each pass leaves
			// the stack as it found it.
			state->getTable(-2);
			state->pushTable(entry);
			state->pushNumber(bx);
			state->pushNumber(by);
			state->pushNumber(scale.x);
			state->pushNumber(scale.y);
			state->pushNumber(angle);
			state->call(6, 0);
			state->pop(1);
		}
		return 0;
	}

	// The position is in scaled units, because rs.scale is set to the same scale: bx 100 at
	// scale.x 2 gives 50.
	math::float2 p(bx / scale.x, by / scale.y);
	if (fields::isTrue(text, "floorCoordinates"))
		p = math::float2(std::floor(p.x), std::floor(p.y));
	rs.scale = scale;
	const float c = std::cos(angle), s = std::sin(angle);
	rs.angle = angle;
	// Stored in the order c, s, -s, c; an angle of 0 gives 1, 0, 0, 1.
	rs.rotation[0] = c, rs.rotation[1] = s, rs.rotation[2] = -s, rs.rotation[3] = c;
	math::float2 pivot(0.f, 0.f);
	// Both pivot fields must read, or neither is used: a block giving only rotationPivotX rotates
	// about 0, 0.
	if (!fields::read(text, "rotationPivotX", pivot.x) || !fields::read(text, "rotationPivotY", pivot.y))
		pivot = math::float2(0.f, 0.f);
	rs.pivot = pivot;
	// An alpha of 1 or more leaves the current factor in place. Below 1 it replaces the factor,
	// and alpha is 1 again afterwards.
	const bool fade = hasAlpha && alpha < 1.f;
	AlphaRestore restore(m_context, fade ? 1.f : rs.alphaFactor);
	if (fade)
		rs.alphaFactor = alpha;
	game::Anchor anchor;
	anchor.fromString(fields::text(text, "hanchor").c_str());
	anchor.fromString(fields::text(text, "vanchor").c_str());
	const std::string drawn = m_resources->drawString(fields::text(text, "group"), fields::text(text, "text"), p.x, p.y, anchor);
	// Each line that lackingGlyphs returns for the drawn string goes to tellOnce, with the line as
	// both its key and its text.
	for (const std::string& line : m_resources->lackingGlyphs(drawn))
		state->tellOnce("drawUITextNative", line, line);
	return 0;
}

namespace
{
// Puts the projection, the 3-D transform and the alpha back on every way out.
class PerspectiveScope
{
public:
	// Captures the projection, transform flag, world transform and alpha before any change, and
	// flushes so that drawing already queued is issued under the old state.
	explicit PerspectiveScope(gr::Context* context) :
		m_context(context),
		m_projection(context->projectionTransform()),
		m_useTransform(context->getRenderState2D().useTransform),
		m_transform(context->getRenderState2D().worldTransform),
		m_alpha(context->getRenderState2D().alphaFactor)
	{
		m_context->flush();
	}
	~PerspectiveScope()
	{
		m_context->flush();
		gr::RenderState2D& rs = m_context->getRenderState2D();
		rs.useTransform = m_useTransform;
		rs.worldTransform = m_transform;
		rs.alphaFactor = m_alpha;
		m_context->setProjection(m_projection);
	}

private:
	gr::Context* m_context;
	math::float4x4 m_projection;
	bool m_useTransform;
	math::float4x4 m_transform;
	float m_alpha;
};
}

void GameLua::drawString3D(const std::string& group, const std::string& text, float x, float y, float z, float angle,
	float textX, float textY, float alpha)
{
	PerspectiveScope scope(m_context);
	m_context->setPerspectiveProjection(-1.5f, 0.001f, 2000.f, -1.33f);
	math::float4x4 m(1.f);
	// The text plane turns about the x axis by angle and sits at x, y, z; textX and textY place
	// the string in that plane with a default anchor.
	m.setRotation(math::float3(1.f, 0.f, 0.f), angle);
	m.setTranslation(math::float3(x, y, z));
	gr::RenderState2D& rs = m_context->getRenderState2D();
	rs.useTransform = true;
	rs.worldTransform = m;
	rs.alphaFactor = alpha;
	const std::string drawn = m_resources->drawString(group, text, textX, textY, game::Anchor());
	for (const std::string& line : m_resources->lackingGlyphs(drawn))
		getState()->tellOnce("drawString3D", line, line);
}

void GameLua::clipText(const std::string& group, const std::string& key, float maxWidth)
{
	// Works on UTF-32 code points so a cut never splits a multi-byte character; each width is
	// measured by converting a slice back to UTF-8.
	const std::basic_string<unsigned> text = lang::string::toUTF32string(m_resources->getString(group, key));
	const size_t n = text.size();
	auto width = [&](size_t begin, size_t end) {
		return float(m_resources->getStringWidth(lang::string::toUTF8string(text.substr(begin, end - begin)), 0, INT_MAX));
	};

	lua::LuaTable lines(getState());
	float widest = 0.f;
	int lineCount = 0;
	size_t start = 0;
	// Each pass makes one line from start, adding words while the text from start through the word
	// measures strictly less than maxWidth. For "ab cd", where "ab" fits and "ab cd" does not, the
	// line is "ab", the space at 2 is skipped and the next line starts at 3.
	while (start < n)
	{
		size_t end = start, next = n, pos = start;
		float lineWidth = 0.f;
		bool accepted = false;
		for (;;)
		{
			size_t b = pos;
			while (b < n && !isBreak(text[b]))
				++b;
			// A hyphen stays with the word it closes.
			const size_t wordEnd = b < n && text[b] == 45 ? b + 1 : b;
			const float w = width(start, wordEnd);
			if (w < maxWidth)
			{
				accepted = true;
				end = wordEnd;
				lineWidth = w;
				if (b >= n)
				{
					next = n;
					break;
				}
				// A line feed ends the line after a word that fits, and the feed itself is
				// dropped.
				if (text[b] == 10)
				{
					next = b + 1;
					break;
				}
				pos = b + 1;
				continue;
			}
			if (accepted)
			{
				// The space at the wrap point belongs to neither line.
				next = end < n && (text[end] == 32 || text[end] == 0x200B) ? end + 1 : end;
				break;
			}
			if (start < n && text[start] == 10)
			{
				// An empty line of its own.
				end = start;
				next = start + 1;
				break;
			}
			// One word wider than the line: cut it, keeping at least one code point.
			end = start + 1;
			lineWidth = width(start, end);
			// Grows the cut one code point at a time up to the end of the word, stopping at the
			// first prefix that does not fit; the rest starts the next line with no character
			// dropped.
			for (size_t k = start + 2; k <= std::max(wordEnd, start + 1); ++k)
			{
				const float wk = width(start, k);
				if (!(wk < maxWidth))
					break;
				end = k;
				lineWidth = wk;
			}
			next = end;
			break;
		}
		lines.setString(++lineCount, lang::string::toUTF8string(text.substr(start, end - start)));
		if (lineWidth > widest)
			widest = lineWidth;
		start = next;
	}
	// Each call replaces widestLine and lines in m_clippedText; lines are numbered from 1.
	m_clippedText.setNumber("widestLine", widest);
	m_clippedText.setTable("lines", lines);
}
