#ifndef GAME_IFONT_H
#define GAME_IFONT_H

#include <game/Anchor.h>
#include <lang/Object.h>
#include <string>

namespace gr
{
class Context;
}

namespace game
{
/** A font that draws and measures UTF-8 text. */
class IFont : public lang::Object
{
public:
	~IFont() override {}

	virtual void drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor) = 0;
	/** Draws count UTF-16 units from begin; the range is clamped to the text. */
	virtual void drawString(gr::Context* context, const std::string& text, int begin, int count, float x, float y, Anchor anchor) = 0;
	/** The text without the characters the font cannot draw. */
	virtual std::string filter(const std::string& text) = 0;
	/** Whether the font has a glyph for the UTF-16 code unit. */
	virtual bool hasGlyph(unsigned short code) const = 0;
	virtual int getStringWidth(const std::string& text, int begin, int count) = 0;
	virtual int getMaxAscending() = 0;
	virtual int getMaxDescending() = 0;
	virtual int getLeading() = 0;
	virtual int getTracking() = 0;
	/**
	 * Whether the face the font was drawn from has the character: 1 it has, 0 it has not, -1 not
	 * known (a font file that does not say).
	 */
	virtual int faceHas(unsigned short) const { return -1; }
	/** The name of the face the font was drawn from; "" when not known. */
	virtual std::string faceName() const { return std::string(); }
};
}

#endif
