/*
 * Registers the script functions for background colour, themes, sprites, materials, camera and
 * view. The background colour is held packed as 0xRRGGBB. Per-object calls look up a
 * RenderObjectData through objectOrThrow. resolveObjectSprite fills in a sprite or composite and a
 * sheetKey. m_zOrder groups object names first by z level and then by sheetKey, and setSprite
 * moves a name to another group when its sheet changes. captureReference records reference height
 * and camera values once each, unless the script has already marked the camera as set.
 */
#include "GameLua.h"
#include "GameApp.h"
#include "PhysicsChecks.h"
#include "SceneTables.h"
#include <game/LuaResources.h>
#include <cmath>

using physics::scriptError;

// Scene, themes, camera and view.
void GameLua::registerScene()
{
	registerMethod<&GameLua::setBGColor>("setBGColor", this);
	registerLuaMethod("getBGColor", this, &GameLua::getBGColorLua, "-> r, g, b (0..255)");
	registerMethod<&GameLua::createThemeSprite>("createThemeSprite", this);
	registerMethod<&GameLua::removeThemeSprite>("removeThemeSprite", this);
	registerMethod<&GameLua::modifyThemeSprite>("modifyThemeSprite", this);
	registerMethod<&GameLua::rotateThemeSprites>("rotateThemeSprites", this);
	registerMethod<&GameLua::setThemeSprite>("setThemeSprite", this);
	registerMethod<&GameLua::setThemeOffsetY>("setThemeOffsetY", this);
	registerMethod<&GameLua::setSpriteRotation>("setSpriteRotation", this);
	registerMethod<&GameLua::setDecorationObjects>("setDecorationObjects", this);
	registerMethod<&GameLua::setTopLeft>("setTopLeft", this);
	registerMethod<&GameLua::setMaxWorldScale>("setMaxWorldScale", this);
	registerMethod<&GameLua::setEditing>("setEditing", this);
	registerMethod<&GameLua::setWorldScale>("setWorldScale", this);
	registerMethod<&GameLua::resetMouseWheelScale>("resetMouseWheelScale", this);
	registerMethod<&GameLua::drawGameNative>("drawGameNative", this);
	registerMethod<&GameLua::drawBackgroundNative>("drawBackgroundNative", this);
	registerMethod<&GameLua::drawLayer>("drawLayer", this);
	registerMethod<&GameLua::setSprite>("setSprite", this);
	registerMethod<&GameLua::setVisible>("setVisible", this);
	registerMethod<&GameLua::setMaterial>("setMaterial", this);
	registerMethod<&GameLua::setTexture>("setTexture", this);
	registerMethod<&GameLua::setTextureScale>("setTextureScale", this);
	registerMethod<&GameLua::setTheme>("setTheme", this);
	registerMethod<&GameLua::drawForegroundNative>("drawForegroundNative", this);
	registerMethod<&GameLua::setStartingCameraValue>("setStartingCameraValue", this);
	registerMethod<&GameLua::setCameraLimits>("setCameraLimits", this);
	registerLuaMethod("createThemeAnimation", this, &GameLua::createThemeAnimation,
		"table {name, animation = {frame sprite names}, layer, spriteName, x, y, scaleX, scaleY, angle, "
		"velX, velY, scaleSpeed, animDelay, startAnimTimer, startingDelay, isAnimation, bLoop}");
	registerMethod<&GameLua::drawForeground>("drawForeground", this);
}

namespace
{
unsigned channel(float v)
{
	if (!(v > 0.f))
		return 0;
	if (v > 255.f)
		return 255;
	return static_cast<unsigned>(v);
}
}

void GameLua::setBGColor(float r, float g, float b)
{
	// For example, (255, 128, 0) packs to 0xFF8000.
	m_bgColor = channel(r) << 16 | channel(g) << 8 | channel(b);
}

int GameLua::getBGColorLua(lua::LuaState* state)
{
	// Unpacks in the same red, green, blue order used by setBGColor.
	state->pushNumber(static_cast<float>(m_bgColor >> 16 & 0xFF));
	state->pushNumber(static_cast<float>(m_bgColor >> 8 & 0xFF));
	state->pushNumber(static_cast<float>(m_bgColor & 0xFF));
	return 3;
}

// --- Camera and view ----------------------------------------------------------------

void GameLua::setTopLeft(float x, float y)
{
	m_cameraX = x;
	m_cameraY = y;
}

void GameLua::setWorldScale(float s)
{
	// The value is kept locally, where captureReference reads it, and is also handed to the app.
	m_worldScale = s;
	m_app->setScriptWorldScale(s);
}

void GameLua::setMaxWorldScale(float s)
{
	m_app->setMaxWheelZoom(s);
}

void GameLua::resetMouseWheelScale(float s)
{
	m_app->resetWheelZoom(s);
}

void GameLua::setStartingCameraValue(bool flag)
{
	m_startingCameraSet = flag;
}

void GameLua::captureReference()
{
	const float h = static_cast<float>(m_context->height());
	if (!m_referenceFactorsCaptured)
	{
		// The factor is taken against a height of 768 and fixed at first capture. A height of 1536
		// gives 2.0.
		m_refFactorH = h / 768.f;
		m_referenceFactorsCaptured = true;
	}
	// A script that called setStartingCameraValue(true) skips this. Otherwise the script's
	// screen.x and screen.y are read, each defaulting to 0.
	if (!m_startingCameraSet)
	{
		const lua::LuaTable screen = scene::table(getState(), *this, "screen");
		m_refScreenX = scene::number(screen, "x", 0.f);
		m_refScreenY = scene::number(screen, "y", 0.f);
		m_refWorldScale = m_worldScale;
		m_startingCameraSet = true;
	}
}

// --- Objects ------------------------------------------------------------------------

void GameLua::resolveObjectSprite(RenderObjectData& record)
{
	// Every resolved field is cleared first, so a rename to an unknown sprite leaves no stale
	// pointers.
	record.compound = false;
	record.compoSprite = nullptr;
	record.sprite = nullptr;
	record.sheetKey = nullptr;
	if (record.spriteName.empty() || !m_resources)
		return;
	// A composite sprite takes precedence over a plain sprite with the same name.
	if (game::CompoSprite* compo = m_resources->getCompoSprite(record.spriteName))
	{
		record.compound = true;
		record.compoSprite = compo;
		// A composite without parts has no sheet to group it under.
		if (compo->getSpriteCount() > 0 && compo->getSpriteEntry(0).sprite)
			record.sheetKey = compo->getSpriteEntry(0).sprite->getSheet();
		return;
	}
	record.sprite = m_resources->getSprite(record.spriteName);
	if (record.sprite)
		record.sheetKey = record.sprite->getSheet();
}

void GameLua::tellMissingSprite(const char* operation, const RenderObjectData& record)
{
	// Reports only when a name was given but neither lookup found it. tellOnce keys the report on
	// the operation and the sprite name.
	if (!record.spriteName.empty() && !record.sprite && !record.compoSprite)
		getState()->tellOnce(operation, record.spriteName,
			game::noSpriteNamed(record.spriteName) + "; " + record.name + " is not drawn");
}

void GameLua::setSprite(const std::string& name, const std::string& spriteName)
{
	RenderObjectData& record = objectOrThrow(name, "Body not found!");
	const void* oldKey = record.sheetKey;
	record.spriteName = spriteName;
	resolveObjectSprite(record);
	tellMissingSprite("setSprite", record);
	// Nothing is regrouped when the sheet is unchanged or when the object is named "ground".
	if (record.sheetKey == oldKey || record.name == "ground")
		return;
	// The float zOrder is turned into the int key used by m_zOrder.
	auto level = m_zOrder.find(lua::detail::numberToInt(record.zOrder));
	if (level == m_zOrder.end())
		return;
	auto group = level->second.find(oldKey);
	if (group == level->second.end())
		return;
	std::vector<std::string>& names = group->second;
	for (auto it = names.begin(); it != names.end(); ++it)
	{
		if (*it == name)
		{
			names.erase(it);
			// An emptied group is removed. The loop breaks right after the erase, so the
			// invalidated iterator is never used again.
			if (names.empty())
				level->second.erase(group);
			// operator[] creates the group for the new sheet if it is missing. A null sheetKey
			// from an unresolved sprite forms its own group.
			level->second[record.sheetKey].push_back(name);
			break;
		}
	}
}

void GameLua::setVisible(const std::string& name, bool flag)
{
	objectOrThrow(name, "Body not found!").visible = flag;
}

void GameLua::setMaterial(const std::string& name, const std::string& material)
{
	static const char* const names[] = {"wood", "rock", "light", "propeller", "immovable"};
	RenderObjectData& record = objectOrThrow(name, "Body not found!");
	// Materials map in order to 1..5, so "rock" becomes 2. An unknown name leaves the material
	// unchanged.
	for (int i = 0; i < 5; ++i)
		if (material == names[i])
			record.material = i + 1;
}

void GameLua::setTexture(const std::string& name, const std::string& textureName)
{
	RenderObjectData& record = objectOrThrow(name, "Body not found!");
	record.textureName = textureName;
	// The name is stored even when no sheet matches; in that case textureImage becomes null.
	game::SpriteSheet* sheet = m_resources ? m_resources->getSpriteSheet(textureName) : nullptr;
	record.textureImage = sheet ? sheet->getImage() : nullptr;
}

void GameLua::setTextureScale(const std::string& name, float s)
{
	objectOrThrow(name, "Body not found!").textureScale = s;
}

void GameLua::setSpriteRotation(const std::string& name, float angle)
{
	RenderObjectData& record = objectOrThrow(name, "Body not found!");
	// After physics::finite checks the angle, fmod keeps its sign. An angle of 7 becomes about
	// 0.717, and -7 becomes about -0.717.
	const float a = std::fmod(physics::finite(angle, "angle", name), 2.f * static_cast<float>(M_PI));
	record.spriteAngle = a;
	// The angle is mirrored into the object's script table so that scripts see the same value.
	record.table.setNumber("spriteAngle", a);
}

void GameLua::setDecorationObjects(const std::string& name)
{
	RenderObjectData& record = objectOrThrow(name, "Body not found!");
	lua::LuaState* state = getState();
	// The lookup chain is objects.world[name].definition, then blocks[definition].decorations.
	const lua::LuaTable entry = scene::table(state, scene::table(state, m_objects, "world"), name);
	const lua::LuaTable blocks = scene::table(state, m_blockTable, "blocks");
	const std::string definition = scene::text(entry, "definition");
	// An empty definition uses an empty table, so amount, angleIncrement and scale fall back to 0
	// and the sprite to null.
	const lua::LuaTable block = definition.empty() ? lua::LuaTable(state) : scene::table(state, blocks, definition);
	const lua::LuaTable decorations = scene::table(state, block, "decorations");
	std::unique_ptr<Decoration> decoration(new Decoration());
	decoration->amount = lua::detail::numberToInt(scene::number(decorations, "amount", 0.f));
	const std::string sprite = scene::text(decorations, "sprite");
	decoration->sprite = sprite.empty() || !m_resources ? nullptr : m_resources->getSprite(sprite);
	decoration->angleIncrement = scene::number(decorations, "angleIncrement", 0.f);
	decoration->scale = scene::number(decorations, "scale", 0.f);
	// Any earlier decoration of this object is replaced and freed.
	record.decoration = std::move(decoration);
	record.decorated = true;
}
