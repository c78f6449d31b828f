/*
 * Draws the scene in three passes through the shared 2D render state of m_context: background
 * theme layers, world objects in z order, then foreground layers. Each draw resets that state,
 * sets pivot, rotation, scale and translation, then asks a sprite to draw at a point already
 * divided by the scale, so the point lands where intended after scaling. Background and foreground
 * layers advance their scrollOffset on every call, so a pass run once per frame scrolls at a
 * steady rate. drawGameNative runs drawForegroundNative when its z counter reaches the given
 * foreground z, so objects at that z and above draw over the foreground.
 */
#include "GameLua.h"
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <lang/Debug.h>
#include <algorithm>
#include <cmath>

// The scene passes: background layers, objects in z order, foreground layers.
namespace
{
// Anchor passed to every sprite draw in this file: vertical and horizontal pivot.
const game::Anchor PIVOT(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
// Highest z level drawGameNative visits; z-order entries above it are never drawn, and a
// foregroundZ above it never brings in the foreground pass.
const int LAST_Z = 169;

// Stores the angle and its matching 2x2 rotation (cos, sin, -sin, cos) together, so the two always
// agree in the render state.
void turn(gr::RenderState2D& rs, float angle)
{
	const float c = std::cos(angle), s = std::sin(angle);
	rs.angle = angle;
	rs.rotation[0] = c;
	rs.rotation[1] = s;
	rs.rotation[2] = -s;
	rs.rotation[3] = c;
}

// Clamps to 0..255 and truncates: 127.9 gives 127, 300 gives 255, and NaN fails the first test and
// gives 0.
unsigned packChannel(float v)
{
	if (!(v > 0.f))
		return 0;
	if (v > 255.f)
		return 255;
	return static_cast<unsigned>(v);
}

// Packs the first three floats as 0xRRGGBB with no alpha byte; for example (255, 128, 0) gives
// 0xFF8000.
unsigned packColour(const float* c)
{
	return packChannel(c[0]) << 16 | packChannel(c[1]) << 8 | packChannel(c[2]);
}

/** x mod m for a usable modulus; x itself otherwise. */
float wrapped(float x, float m)
{
	// fmod keeps the sign of x: wrapped(7, 4) is 3 and wrapped(-5, 4) is -1.
	return std::isfinite(m) && m > 0.f ? std::fmod(x, m) : x;
}

/** A foreground theme sprite at scale (sx, sy) placed at the screen point (px, py); mirrored ones turned over. */
void drawForegroundSprite(gr::Context* context, const game::Sprite& sprite, float angle, bool mirrored, float sx, float sy,
	float px, float py)
{
	// A zero scale would make the divisions of px and py below infinite, so such a sprite is
	// skipped.
	if (sx == 0.f || sy == 0.f)
		return;
	// m = -1 flips the horizontal scale, and px is divided by m*sx as well, so (px/(m*sx))*(m*sx)
	// still lands at px after the flip.
	const float m = mirrored ? -1.f : 1.f;
	gr::RenderState2D& rs = context->getRenderState2D();
	rs.reset();
	rs.pivot = math::float2(static_cast<float>(sprite.getPivotX()), static_cast<float>(sprite.getPivotY()));
	turn(rs, angle);
	rs.scale = math::float2(m * sx, sy);
	sprite.draw(context, px / (m * sx), py / sy, PIVOT);
}
}

// --- Background ---------------------------------------------------------------------

void GameLua::drawBackgroundNative(float layerIndex)
{
	// The clear colour is refreshed from the sky colour on every call, even when the index is out
	// of range and nothing else is drawn.
	m_bgColor = packColour(m_skyColor);
	size_t first = 0, last = m_bgLayers.size();
	// A negative index draws every layer; otherwise only that one layer. For example, 2.7 with 5
	// layers draws layer 2. An index at or past the count draws nothing, and so does NaN, since it
	// fails both tests.
	if (!(layerIndex < 0.f))
	{
		if (!(layerIndex < static_cast<float>(m_bgLayers.size())))
			return;
		first = static_cast<size_t>(layerIndex);
		last = first + 1;
	}
	gr::RenderState2D& rs = m_context->getRenderState2D();
	const float width = static_cast<float>(m_context->width()), height = static_cast<float>(m_context->height());
	for (size_t i = first; i < last; ++i)
	{
		ThemeLayerData& layer = m_bgLayers[i];
		// A layer without a sprite uses a 1024/scale tile, so one tile times the layer scale spans
		// 1024 units.
		const float tileW = layer.emptySprite ? 1024.f / layer.scale : static_cast<float>(layer.spriteWidth);
		const float tileH = layer.emptySprite ? 1024.f / layer.scale : static_cast<float>(layer.spriteHeight);
		// Scroll accumulates on each call and wraps at one tile in parallax units,
		// tileW*scale/zDistance. For example, tileW 512, scale 1 and zDistance 2 wrap at 256. A
		// zero or infinite period leaves it unwrapped.
		layer.scrollOffset += layer.scrollStep;
		if (layer.scrollOffset != 0.f)
			layer.scrollOffset = wrapped(layer.scrollOffset, tileW * layer.scale / layer.zDistance);
		captureReference();

		// Heights are measured against a 768-high reference and widths against 1024. A looping
		// layer takes the larger of the height factor and m_refFactorH; a single picture takes the
		// larger of the width and height factors.
		const float currentH = height / 768.f;
		const float drawScale = layer.bLoop ? layer.scale * std::max(m_refFactorH, currentH)
											: layer.scale * std::max(width / 1024.f, currentH);
		// A missing screen table, or missing x or y, counts as 0; dx and dy are the screen
		// position's change since the reference values.
		const lua::LuaTable screen = isTable("screen") ? getTable("screen") : lua::LuaTable(getState());
		const float dx = (screen.isNumber("x") ? screen.getNumber("x") : 0.f) - m_refScreenX;
		const float dy = (screen.isNumber("y") ? screen.getNumber("y") : 0.f) - m_refScreenY;
		layer.angle = dx * layer.zDistance * 0.05f * layer.angleMult;
		// e adds to the draw scale with the world-scale change since the reference plus the layer
		// depth, at scaleSpeed. For example, an unchanged world scale, zDistance 1 and scaleSpeed
		// 0.1 give e = 0.1.
		const float e = (m_worldScale - m_refWorldScale + layer.zDistance) * layer.scaleSpeed;
		const float s = drawScale + e;
		// Keeps posX bounded as it drifts left: with tileW 100, posX -1650 becomes -50.
		if (layer.posX < -16.f * tileW)
			layer.posX += 16.f * tileW;

		// Without a sprite only the tile picture is skipped; the layer's theme sprites are still
		// drawn.
		game::Sprite* sprite = layer.emptySprite ? nullptr : m_resources->getSprite(layer.spriteName);
		rs.reset();
		if (sprite)
			rs.pivot = math::float2(static_cast<float>(sprite->getPivotX()), static_cast<float>(sprite->getPivotY()));
		turn(rs, layer.angle);
		rs.scale = math::float2(s, s);
		// Offsets are worked out at twice size and halved, then divided by s like every
		// translation in this file, so they are given in pre-scale units.
		const float baseX = 2.f * layer.posX * s - tileW * (drawScale + 2.f * e) - dx * layer.zDistance * layer.xMult;
		rs.translation.y = (2.f * layer.posY * s + tileH * (drawScale + 2.f * e) - dy * layer.zDistance * layer.yMult) / 2.f / s;
		// Layer offsets are in 1024x768 reference units, scaled to the screen and then divided by
		// the draw scale.
		const float x = layer.offsetX * width / 1024.f / s, y = layer.offsetY * height / 768.f / s;
		// A non-looping layer draws one picture and then its theme sprites.
		if (!layer.bLoop)
		{
			rs.translation.x = baseX / 2.f / s;
			if (sprite)
				sprite->draw(m_context, x, y, PIVOT);
			drawThemeSprites(layer, false, drawScale, e, dx, dy);
			continue;
		}
		// Tiles start 8 tiles left of the base and stop once a tile's start passes this limit,
		// with at most 32 tiles. For example, tileW 256, s 1, width 1024, layer scale times world
		// scale 1 and pivotX 0 give limit 3072, so k runs from 0 to 19 and draws 20 tiles.
		const float limit = width / (layer.scale * m_worldScale) + static_cast<float>(layer.pivotX) + 8.f * tileW * s;
		for (int k = 0; k < 32; ++k)
		{
			const float start = static_cast<float>(k - 8) * tileW * s;
			if (!(start < limit))
				break;
			// Each tile rebuilds the state from a reset. Only translation.x differs, by start/s =
			// (k-8)*tileW, so neighbouring tiles sit tileW apart in sprite units.
			rs.reset();
			if (sprite)
				rs.pivot = math::float2(static_cast<float>(sprite->getPivotX()), static_cast<float>(sprite->getPivotY()));
			turn(rs, layer.angle);
			rs.scale = math::float2(s, s);
			rs.translation.x = (baseX + 2.f * start) / 2.f / s;
			rs.translation.y = (2.f * layer.posY * s + tileH * (drawScale + 2.f * e) - dy * layer.zDistance * layer.yMult) / 2.f / s;
			if (sprite)
				sprite->draw(m_context, x, y, PIVOT);
		}
		// Once for the whole row, over its tiles so that later tiles do not hide them.
		drawThemeSprites(layer, true, drawScale, e, dx, dy);
	}
	// Leaves the render state reset for whatever draws next.
	rs.reset();
}

void GameLua::drawThemeSprites(ThemeLayerData& layer, bool loop, float drawScale, float e, float dx, float dy)
{
	const float width = static_cast<float>(m_context->width()), height = static_cast<float>(m_context->height());
	const float S = m_simulationScale;
	// Wrap limit in simulation units. Loop layers use 10*cameraLimit + 10*width/1024 and single
	// pictures 20*cameraLimit, both divided by S. For example, cameraLimit 100, width 1024 and S
	// 20 on a loop give 50.5.
	const float M = (loop ? m_cameraLimit * 10.f + 10.f * width / 1024.f : m_cameraLimit * 20.f) / S;
	// On a looping layer shown on a screen narrower than 1024 or no taller than 599, the growth
	// shrinks with the width ratio: width 800 and e 0.2 give 0.15625.
	const float eSprites = loop && !(width >= 1024.f && height > 599.f) ? e * width / 1024.f : e;
	gr::RenderState2D& rs = m_context->getRenderState2D();
	for (ThemeSpriteData& sp : layer.sprites)
	{
		// Animated sprites skip wrapping, and so does every sprite when S makes M zero, negative
		// or infinite.
		if (!sp.animated && std::isfinite(M) && M > 0.f)
		{
			// Sprites leaving past the limit in their direction of motion come back on the other side.
			if (sp.x > M && sp.velX > 0.f)
				sp.x = sp.originX - M;
			else if (sp.x < -M && sp.velX < 0.f)
				sp.x = sp.originX + M;
			// A sprite drifted more than four screen heights (in simulation units) from its origin
			// vertically is put back at originY - 10.
			if (std::fabs(sp.y - sp.originY) > 4.f * height / S)
				sp.y = sp.originY - 10.f;
		}
		// Positions still wrap for a sprite with no picture; only its drawing is skipped.
		if (!sp.sprite)
			continue;
		const float sx = sp.scaleX * drawScale + eSprites, sy = sp.scaleY * drawScale + eSprites;
		// A zero scale is skipped, as both the translation and the position below divide by it.
		if (sx == 0.f || sy == 0.f)
			continue;
		rs.reset();
		rs.pivot = math::float2(static_cast<float>(sp.sprite->getPivotX()), static_cast<float>(sp.sprite->getPivotY()));
		turn(rs, layer.angle + sp.angle);
		// Places the sprite against the layer picture: half its scaled width to the left and half
		// its height along y, less the screen motion by depth, in pre-scale units.
		const float tx = (-static_cast<float>(layer.spriteWidth) * drawScale - dx * layer.zDistance * layer.xMult) / 2.f / sx;
		const float ty = (static_cast<float>(layer.spriteHeight) * drawScale - dy * layer.zDistance * layer.yMult) / 2.f / sy;
		// Mirrored: the scale turns the picture over and the negated place and translation keep its spot.
		const float m = sp.mirrored ? -1.f : 1.f;
		rs.scale = math::float2(m * sx, sy);
		rs.translation = math::float2(m * tx, ty);
		// Simulation units times S give pixels, divided by the scale so the sprite lands there
		// after scaling.
		sp.sprite->draw(m_context, m * sp.x * S / sx, sp.y * S / sy, PIVOT);
	}
}

// --- Objects ------------------------------------------------------------------------

void GameLua::drawGameNative(int foregroundZ)
{
	// drawGameParticles(true) runs before the objects and drawGameParticles(false) after them and
	// the trajectory.
	drawGameParticles(true);
	gr::RenderState2D& rs = m_context->getRenderState2D();
	bool trailsDrawn = false, batched = false;
	// level walks m_zOrder in step with z and advances only when its key matches z, so each key
	// from 0 to LAST_Z is visited once, in order.
	auto level = m_zOrder.lower_bound(0);
	for (int z = 0; z <= LAST_Z; ++z)
	{
		// The foreground comes before the objects of its own z; a foregroundZ outside 0..LAST_Z
		// skips the foreground entirely.
		if (z == foregroundZ)
			drawForegroundNative();
		if (level == m_zOrder.end() || level->first != z)
			continue;
		for (const auto& group : level->second)
		{
			for (const std::string& name : group.second)
			{
				// Names with no record are skipped.
				auto found = m_renderObjects.find(name);
				if (found != m_renderObjects.end())
					drawObject(*found->second, trailsDrawn, batched);
			}
			// Batched textures are flushed at the end of the group, and the world scale is set
			// back on the render state afterwards.
			if (batched)
			{
				renderTextureBatches();
				rs.scale = math::float2(m_worldScale, m_worldScale);
			}
		}
		++level;
	}
	// Reset before the trajectory, so it does not inherit the last object's transform.
	rs.reset();
	drawSimulationTrajectory();
	drawGameParticles(false);
	rs.reset();
}

void GameLua::drawObject(RenderObjectData& object, bool& trailsDrawn, bool& batched)
{
	gr::RenderState2D& rs = m_context->getRenderState2D();
	// Camera translation and world scale: positions in drawing units map to screen pixels.
	auto worldTransform = [&]() {
		rs.reset();
		rs.translation = math::float2(-m_cameraX, -m_cameraY);
		rs.scale = math::float2(m_worldScale, m_worldScale);
	};
	worldTransform();
	// Killing volumes and invisible objects draw nothing, though the world transform has already
	// been set.
	if (object.killingVolume || !object.visible)
		return;
	// Trajectories are drawn once per pass, just before the first projectile or animated object,
	// so those objects draw over them. drawTrajectories runs from a reset state, so the world
	// transform is set again afterwards.
	if ((object.projectile || object.animated) && !trailsDrawn)
	{
		rs.reset();
		drawTrajectories();
		trailsDrawn = true;
		worldTransform();
	}
	const Pose& pose = object.renderPose;
	if (!object.pieceSprites.empty() || !object.pieceCompoSprites.empty())
	{
		// Pieces of a table-made compound body, each at its offset turned with the body.
		const float c = std::cos(pose.angle), s = std::sin(pose.angle);
		for (size_t i = 0; i < object.pieceOffsets.size(); ++i)
		{
			const b2Vec2 o = object.pieceOffsets[i];
			// The offset is turned by the body angle, added to the body position and scaled by 20.
			// For example, angle 90°, offset (1, 0) and pose (2, 3) give (2, 4), drawn at (40,
			// 80).
			const float px = (pose.x + c * o.x - s * o.y) * 20.f, py = (pose.y + s * o.x + c * o.y) * 20.f;
			// Missing angle entries count as 0, and a piece's compound sprite wins over its plain
			// one.
			const float angle = pose.angle + (i < object.pieceAngles.size() ? object.pieceAngles[i] : 0.f);
			game::CompoSprite* compo = i < object.pieceCompoSprites.size() ? object.pieceCompoSprites[i].ptr() : nullptr;
			game::Sprite* sprite = i < object.pieceSprites.size() ? object.pieceSprites[i].ptr() : nullptr;
			turn(rs, angle);
			if (compo)
			{
				for (int k = 0; k < compo->getSpriteCount(); ++k)
				{
					const game::CompoSprite::Entry& entry = compo->getSpriteEntry(k);
					if (!entry.sprite)
						continue;
					// The pivot moves back by the entry's offset while the draw point moves
					// forward by it.
					rs.pivot = math::float2(static_cast<float>(entry.sprite->getPivotX()) - entry.x,
						static_cast<float>(entry.sprite->getPivotY()) - entry.y);
					entry.sprite->draw(m_context, px + entry.x, py + entry.y, PIVOT);
				}
			}
			else if (sprite)
			{
				rs.pivot = math::float2(static_cast<float>(sprite->getPivotX()), static_cast<float>(sprite->getPivotY()));
				sprite->draw(m_context, px, py, PIVOT);
			}
		}
	}
	else if (!object.sprite && !(object.compound && object.compoSprite))
	{
		// Once per object and name: an animation sets its frame every frame, and each would say it again.
		if (!object.spriteName.empty() && object.missingSpritesTold.insert(object.spriteName).second)
			lang::Debug::printf("Sprite is missing for %s (sprite \"%s\")\n", object.name.c_str(), object.spriteName.c_str());
		// Also skips the decoration below.
		return;
	}
	else
	{
		// A compound object pivots on its compound sprite; a plain one uses the sprite pivot
		// shifted horizontally by pivotOffset.x.
		if (object.compound)
			rs.pivot = math::float2(static_cast<float>(object.compoSprite->getPivotX()),
				static_cast<float>(object.compoSprite->getPivotY()));
		else
			rs.pivot = math::float2(static_cast<float>(object.sprite->getPivotX()) + object.pivotOffset.x,
				static_cast<float>(object.sprite->getPivotY()));
		turn(rs, pose.angle + object.spriteAngle);
		// Texture images go to the batch when addToTextureBatch accepts them, which tells
		// drawGameNative to flush; compound objects and refused images draw directly.
		if (!object.textureImage || object.compound)
			drawCompoOrNormalSprite(object, false);
		else if (addToTextureBatch(object))
			batched = true;
		else
			drawCompoOrNormalSprite(object, false);
	}

	if (object.decorated && object.decoration && object.decoration->sprite && object.decoration->amount > 0)
	{
		const Decoration& d = *object.decoration;
		// Combines the world, object and decoration scales; a zero factor returns before the
		// divisions below.
		const float kx = m_worldScale * object.scale.x * d.scale, ky = m_worldScale * object.scale.y * d.scale;
		if (kx == 0.f || ky == 0.f)
			return;
		rs.reset();
		rs.scale = math::float2(kx, ky);
		// Chosen so that after scaling by kx the translation equals -cameraX*worldScale.
		rs.translation = math::float2(-m_cameraX * m_worldScale / kx, -m_cameraY * m_worldScale / ky);
		rs.pivot = math::float2(static_cast<float>(d.sprite->getPivotX()), static_cast<float>(d.sprite->getPivotY()));
		const float x = pose.x * 20.f * m_worldScale / kx, y = pose.y * 20.f * m_worldScale / ky;
		for (int i = 0; i < d.amount; ++i)
		{
			// Each copy turns i*angleIncrement degrees past the body angle: amount 4 and increment
			// 90 give 0, 90, 180 and 270.
			turn(rs, pose.angle + static_cast<float>(i) * d.angleIncrement * static_cast<float>(M_PI) / 180.f);
			d.sprite->draw(m_context, x, y, PIVOT);
		}
	}
}

void GameLua::drawCompoOrNormalSprite(RenderObjectData& object, bool noScale)
{
	gr::RenderState2D& rs = m_context->getRenderState2D();
	// noScale draws at unit object scale, leaving only the world scale.
	const float sx = noScale ? 1.f : object.scale.x, sy = noScale ? 1.f : object.scale.y;
	if (sx == 0.f || sy == 0.f)
		return;
	float m = 1.f;
	// Mirroring turns by minus the body angle and negates the horizontal scale, translation and
	// position together.
	if (object.mirrored)
	{
		turn(rs, -object.renderPose.angle);
		m = -1.f;
	}
	// A fixed draw angle replaces any earlier turn, mirrored or not.
	if (object.fixedDrawAngle)
		turn(rs, object.firstAngle);
	rs.scale = math::float2(m * m_worldScale * sx, m_worldScale * sy);
	rs.translation = math::float2(m * (object.pivotOffset.x - m_cameraX) / sx, (object.pivotOffset.y - m_cameraY) / sy);
	// Pose times 20, divided by the object scale so it lands there after scaling.
	const float x = m * object.renderPose.x * 20.f / sx, y = object.renderPose.y * 20.f / sy;
	if (object.compound && object.compoSprite)
	{
		const game::CompoSprite& compo = *object.compoSprite;
		for (int k = 0; k < compo.getSpriteCount(); ++k)
		{
			const game::CompoSprite::Entry& entry = compo.getSpriteEntry(k);
			if (!entry.sprite)
				continue;
			rs.pivot = math::float2(static_cast<float>(entry.sprite->getPivotX()) - entry.x,
				static_cast<float>(entry.sprite->getPivotY()) - entry.y);
			entry.sprite->draw(m_context, x + entry.x, y + entry.y, PIVOT);
		}
	}
	else if (object.sprite)
		object.sprite->draw(m_context, x, y, PIVOT);
}

// --- Foreground ---------------------------------------------------------------------

void GameLua::drawForegroundNative()
{
	// The pass is counted before the empty check, so a call with no layers still counts.
	++m_foregroundPasses;
	if (m_fgLayers.empty())
		return;
	gr::RenderState2D& rs = m_context->getRenderState2D();
	const float width = static_cast<float>(m_context->width()), height = static_cast<float>(m_context->height());
	rs.reset();
	// The first layer is the ground. Below its bottom line in screen pixels, the screen is filled
	// with the opaque ground colour. For example, spriteHeight 200, pivotY 100, scale 1, cameraY
	// 50 and worldScale 2 give a line at 100.
	const ThemeLayerData& ground = m_fgLayers.front();
	const float line = ((static_cast<float>(ground.spriteHeight) - static_cast<float>(ground.pivotY)) * ground.scale - m_cameraY) * m_worldScale;
	if (line < height + 1.f)
	{
		// The top is clamped at -1, and the fill runs to height + 1 so the last row is covered.
		const int top = static_cast<int>(std::max(line, -1.f));
		m_context->fillRect2D(0xFF000000u | packColour(m_groundColor), 0, top, static_cast<int>(width), static_cast<int>(height) + 1 - top);
	}
	for (ThemeLayerData& layer : m_fgLayers)
	{
		const float tileW = static_cast<float>(layer.spriteWidth);
		const float k = layer.scale * m_worldScale;
		const float step = tileW * k;
		// Scroll wraps at one tile's screen width divided by the parallax speed.
		layer.scrollOffset = wrapped(layer.scrollOffset + layer.scrollStep, step / layer.parallaxSpeed);
		game::Sprite* sprite = m_resources->getSprite(layer.spriteName);
		if (sprite && k != 0.f)
		{
			rs.reset();
			rs.scale = math::float2(k, k);
			// The row start is set by the camera plus the scroll, times parallax, wrapped at tileW
			// and negated, so the row shifts left as the camera moves right.
			float x = -wrapped((m_cameraX + layer.scrollOffset) * layer.parallaxSpeed, tileW);
			const float y = -m_cameraY * m_worldScale / k;
			const float pivotX = static_cast<float>(sprite->getPivotX());
			// A step below one pixel would never reach the edge: one tile then.
			const bool single = !(step >= 1.f);
			// A camera left of 0 gives a positive remainder: start a tile earlier so the left edge is covered.
			if (!single && x > 0.f)
				x -= std::ceil(x / step) * step;
			// Draws at least one tile, then repeats every step until x reaches the width. For
			// example, step 300 from -120 on a 1024-wide screen draws at -120, 180, 480 and 780.
			do
			{
				sprite->draw(m_context, x / k + pivotX, y, PIVOT);
				x += step;
			} while (!single && x < width);
		}
		for (ThemeSpriteData& sp : layer.sprites)
		{
			// Theme sprites follow the camera horizontally at the layer's parallax and vertically
			// at full speed.
			if (sp.sprite)
				drawForegroundSprite(m_context, *sp.sprite, sp.angle, sp.mirrored, sp.scaleX * m_worldScale, sp.scaleY * m_worldScale,
					(sp.x * m_simulationScale - m_cameraX * layer.parallaxSpeed) * m_worldScale,
					(sp.y * m_simulationScale - m_cameraY) * m_worldScale);
		}
	}
	rs.reset();
}

void GameLua::drawForeground()
{
	// Counted even when there are no layers.
	++m_foregroundPasses;
	if (m_fgLayers.empty())
		return;
	// Run before the reference screen position is read below.
	captureReference();
	gr::RenderState2D& rs = m_context->getRenderState2D();
	const float width = static_cast<float>(m_context->width()), height = static_cast<float>(m_context->height());
	const lua::LuaTable screen = isTable("screen") ? getTable("screen") : lua::LuaTable(getState());
	const float dx = (screen.isNumber("x") ? screen.getNumber("x") : 0.f) - m_refScreenX;
	const float dy = (screen.isNumber("y") ? screen.getNumber("y") : 0.f) - m_refScreenY;
	for (ThemeLayerData& layer : m_fgLayers)
	{
		// Tiles are 512 reference units wide whatever the sprite width. For example, a 2048x768
		// screen at scale 1 gives s 2 and step 1024.
		const float s = layer.scale * std::max(width / 1024.f, height / 768.f);
		const float step = 512.f * s;
		layer.scrollOffset = wrapped(layer.scrollOffset + layer.scrollStep, step);
		game::Sprite* sprite = m_resources->getSprite(layer.spriteName);
		if (sprite && s != 0.f)
		{
			rs.reset();
			rs.scale = math::float2(s, s);
			// A negative argument leaves a positive remainder, so the row is moved a step left.
			// For example, wrapped(-100, 1024) gives x = 100, which becomes -924.
			float x = -wrapped(dx * layer.parallaxSpeed * layer.xMult + layer.scrollOffset, step);
			if (x > 0.f)
				x -= step;
			// The layer stands on the screen's bottom edge, moved by its offset and the vertical camera.
			const float bottom = height + layer.offsetY * height / 768.f - dy * layer.parallaxSpeed * layer.yMult;
			// The part of the sprite below its pivot, scaled, rises from the bottom line.
			const float y = bottom - static_cast<float>(sprite->getHeight() - sprite->getPivotY()) * s;
			const float pivotX = static_cast<float>(sprite->getPivotX());
			const bool single = !(step >= 1.f);
			do
			{
				sprite->draw(m_context, x / s + pivotX, y / s, PIVOT);
				x += step;
			} while (!single && x < width);
		}
		for (ThemeSpriteData& sp : layer.sprites)
		{
			if (sp.sprite)
				drawForegroundSprite(m_context, *sp.sprite, sp.angle, sp.mirrored, sp.scaleX * s, sp.scaleY * s,
					sp.x * m_simulationScale * s - dx * layer.parallaxSpeed, sp.y * m_simulationScale * s - dy * layer.parallaxSpeed);
		}
	}
	rs.reset();
}
