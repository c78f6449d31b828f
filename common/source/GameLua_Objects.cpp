// Named objects: lookup, creation (single shapes and compounds) and removal.
#include "GameLua.h"
#include "ConvexDecomposition/b2Polygon.h"
#include "PhysicsChecks.h"
#include <lang/Debug.h>
#include <lua/LuaState.h>
#include <algorithm>
#include <cstdio>

using physics::finite;
using physics::scriptError;
using physics::toInt;

namespace
{
// The record's address is stored as an integer in Box2D user data, so bodies and fixtures can lead
// back to their record.
uintptr_t userData(GameLua::RenderObjectData* record)
{
	return reinterpret_cast<uintptr_t>(record);
}

/** Finite vertices from a script list of {x, y} (or {1, 2}) tables; stops at the first non-table. */
std::vector<b2Vec2> readPoints(const lua::LuaTable& list, const std::string& name)
{
	std::vector<b2Vec2> points;
	for (int i = 1; list.isTable(i); ++i)
	{
		lua::LuaTable p = list.getTable(i);
		// A point is read as {x = , y = } when x is a number, otherwise as {1, 2}. Both
		// coordinates must be finite.
		const bool named = p.isNumber("x");
		const float x = named ? p.getNumber("x") : p.getNumber(1);
		const float y = named ? p.getNumber("y") : p.getNumber(2);
		points.push_back(b2Vec2(finite(x, "vertex x", name), finite(y, "vertex y", name)));
	}
	return points;
}
}

void GameLua::registerObjects()
{
	registerMethod<&GameLua::clearShapesArray>("clearShapesArray", this);
	registerMethod<&GameLua::addBoxToCompoundList>("addBoxToCompoundList", this);
	registerMethod<&GameLua::addPolygonToCompoundList>("addPolygonToCompoundList", this);
	registerMethod<&GameLua::addLineToCompoundList>("addLineToCompoundList", this);
	registerMethod<&GameLua::addCircleToCompoundList>("addCircleToCompoundList", this);
	registerWorldMethod<&GameLua::setCompoundShapeLinearDamping>("setCompoundShapeLinearDamping");
	registerWorldMethod<&GameLua::setCompoundShapeParameter>("setCompoundShapeParameter");
	registerWorldMethod<&GameLua::finalizeCompoundObject>("finalizeCompoundObject");
	registerLuaMethod("createCompoundBodyFromTable", this, &GameLua::createCompoundBodyFromTable,
		"table {name, x, y, angle, material = {density, friction, restitution}, children = {{x, y, "
		"angle, blockData = {type (\"box\", \"circle\", \"polygon\" or \"line\"), sprite, width, "
		"height, radius, worldVertices, vertices}}, ...}}");
	registerWorldMethod<&GameLua::createBox>("createBox");
	registerWorldMethod<&GameLua::createCircle>("createCircle");
	registerWorldMethod<&GameLua::createPolygon>("createPolygon");
	registerWorldMethod<&GameLua::createLineShape>("createLineShape");
	registerMethod<&GameLua::clearVertices>("clearVertices", this);
	registerMethod<&GameLua::addVertex>("addVertex", this);
	registerWorldMethod<&GameLua::removeObject>("removeObject");
}

// --- Lookups ------------------------------------------------------------------

const std::vector<GameLua::RenderObjectData*>& GameLua::objectOrder()
{
	// m_order is rebuilt lazily in map iteration order. Every insert or erase in m_renderObjects
	// sets m_orderDirty.
	if (m_orderDirty)
	{
		m_order.clear();
		for (auto& entry : m_renderObjects)
			m_order.push_back(entry.second.get());
		m_orderDirty = false;
	}
	return m_order;
}

// Returns null for an unknown name. A found record may still lack a body.
GameLua::RenderObjectData* GameLua::findObject(const std::string& name) const
{
	auto found = m_renderObjects.find(name);
	return found == m_renderObjects.end() ? nullptr : found->second.get();
}

b2Body* GameLua::getBody(const std::string& name) const
{
	RenderObjectData* record = findObject(name);
	return record ? record->body : nullptr;
}

// Fails when the name is unknown and also when the record has no body.
GameLua::RenderObjectData& GameLua::objectOrThrow(const std::string& name, const char* message)
{
	RenderObjectData* record = findObject(name);
	if (!record || !record->body)
		scriptError(message, name);
	return *record;
}

lua::LuaTable GameLua::worldTable()
{
	// Created on demand, so callers always get a table stored under objects.world.
	if (!m_objects.isTable("world"))
		m_objects.setTable("world", lua::LuaTable(getState()));
	return m_objects.getTable("world");
}

lua::LuaTable GameLua::jointsTable()
{
	if (!m_objects.isTable("joints"))
		m_objects.setTable("joints", lua::LuaTable(getState()));
	return m_objects.getTable("joints");
}

// --- Creation -----------------------------------------------------------------

void GameLua::checkNewName(const std::string& name) const
{
	// Names must be unique among live objects. checkUnlocked runs before the duplicate test.
	checkUnlocked(name);
	if (m_renderObjects.count(name))
		scriptError("An object of that name exists", name);
}

std::unique_ptr<GameLua::RenderObjectData> GameLua::newRecord(const std::string& name, const std::string& sprite,
	float x, float y, float zOrder, bool collisionEnabled, bool projectile)
{
	std::unique_ptr<RenderObjectData> record(new RenderObjectData());
	// -1 marks these fields as unset. radius stays -1 for non-circles, which makes finishObject
	// write width and height instead.
	record->kind = -1;
	record->sensorGravityMask = -1;
	record->parameter24 = -1;
	record->gravityCategory = -1;
	record->sensorRadius = -1.f;
	record->parameter28 = -1.f;
	record->flightTime = -1.f;
	record->visible = true;
	record->name = name;
	record->spriteName = sprite;
	record->scale = b2Vec2(1.f, 1.f);
	record->baseScale = b2Vec2(1.f, 1.f);
	record->textureScale = 1.f;
	record->radius = -1.f;
	// Both stored poses and the render pose start at the spawn point with angle 0.
	record->poses[0] = record->poses[1] = record->renderPose = Pose{x, y, 0.f};
	record->zOrder = zOrder;
	record->collisionEnabled = collisionEnabled;
	record->projectile = projectile;
	return record;
}

b2Body* GameLua::createBody(float x, float y, float angle, bool dynamic)
{
	b2BodyDef def;
	// The body is static or dynamic and starts awake at the given pose, with angular damping 1 and
	// no linear damping.
	def.type = dynamic ? b2_dynamicBody : b2_staticBody;
	def.position.Set(x, y);
	def.angle = angle;
	def.linearDamping = 0.f;
	def.angularDamping = 1.f;
	def.allowSleep = true;
	def.awake = true;
	def.fixedRotation = false;
	def.bullet = false;
	def.enabled = true;
	def.gravityScale = 1.f;
	touchWorld();
	return m_world->CreateBody(&def);
}

// Order matters. User data is set before fixMass, and the script table before registration. The
// record reference stays valid after the move into m_renderObjects, because the unique_ptr keeps
// the same object. addToZOrder runs last.
void GameLua::finishObject(std::unique_ptr<RenderObjectData> owned, const char* type, float density, float friction,
	float restitution)
{
	RenderObjectData& record = *owned;
	b2Body* body = record.body;
	// Our sleep rule and the listeners reach the record from any body.
	body->GetUserData().pointer = userData(&record);
	// This runs after the fixtures exist, so the mass written below is final.
	fixMass(body);

	lua::LuaTable table(getState());
	table.setString("name", record.name);
	table.setString("sprite", record.spriteName);
	table.setString("type", type);
	table.setNumber("x", record.renderPose.x);
	table.setNumber("y", record.renderPose.y);
	if (record.radius >= 0.f)
		table.setNumber("radius", record.radius);
	else
	{
		table.setNumber("width", record.width);
		table.setNumber("height", record.height);
	}
	// Single-shape objects are always created unrotated.
	table.setNumber("angle", 0.f);
	table.setNumber("density", density);
	table.setNumber("friction", friction);
	table.setNumber("restitution", restitution);
	table.setNumber("mass", body->GetMass());
	table.setNumber("xVel", 0.f);
	table.setNumber("yVel", 0.f);
	table.setNumber("z_order", record.zOrder);
	table.setNumber("animTimer", 0.f);
	table.setNumber("animFrame", 1.f);
	table.setNumber("animThresholdTimer", 0.f);
	table.setNumber("collisionEnabled", record.collisionEnabled ? 1.f : 0.f);
	lua::LuaTable world = worldTable();
	world.setTable(record.name, table);
	// record.table refers to the table now stored in world.
	record.table = world.getTable(record.name);

	// Projectiles get angular damping 2, are listed by name, and start with their body disabled.
	if (record.projectile)
	{
		body->SetAngularDamping(2.f);
		m_projectiles[record.name] = &record;
		setBodyEnabled(body, false);
	}
	m_renderObjects[record.name] = std::move(owned);
	m_orderDirty = true;
	addToZOrder(record);
}

void GameLua::addToZOrder(RenderObjectData& record)
{
	resolveObjectSprite(record);
	// The object named "ground" gets its sprite resolved but is left out of the draw lists.
	if (record.name == "ground")
		return;
	// Names are grouped by integer z order, then by the sheet key chosen in resolveObjectSprite,
	// in creation order.
	m_zOrder[toInt(record.zOrder)][record.sheetKey].push_back(record.name);
}

namespace
{
struct Material
{
	float density, friction, restitution;
};

Material checkMaterial(float density, float friction, float restitution, const std::string& name)
{
	finite(density, "density", name);
	finite(friction, "friction", name);
	finite(restitution, "restitution", name);
	// Zero density is allowed. The creators make a density-0 object static.
	if (density < 0.f)
		scriptError("The density must be >= 0", name);
	return Material{density, friction, restitution};
}

/** The finite position, z order and material every creation needs. */
Material checkPlacement(const std::string& name, float x, float y, float zOrder, float density, float friction,
	float restitution)
{
	finite(x, "x", name);
	finite(y, "y", name);
	finite(zOrder, "z order", name);
	return checkMaterial(density, friction, restitution, name);
}

void checkSizes(float width, float height, const std::string& name)
{
	finite(width, "width", name);
	finite(height, "height", name);
}

b2FixtureDef fixtureDef(const Material& m, GameLua::RenderObjectData* record)
{
	b2FixtureDef def;
	def.density = m.density;
	def.friction = m.friction;
	def.restitution = m.restitution;
	def.isSensor = false;
	// Every fixture gets category 1, collides with all categories and uses group 0.
	def.filter.categoryBits = 1;
	def.filter.maskBits = 0xFFFF;
	def.filter.groupIndex = 0;
	def.userData.pointer = userData(record);
	return def;
}

// The corners are rotated by angle about the origin and then shifted by centre. For positive hx
// and hy they run counter-clockwise.
void boxCorners(float hx, float hy, const b2Vec2& centre, float angle, b2Vec2* out)
{
	const b2Rot q(angle);
	const b2Vec2 corners[4] = {b2Vec2(-hx, -hy), b2Vec2(hx, -hy), b2Vec2(hx, hy), b2Vec2(-hx, hy)};
	for (int i = 0; i < 4; ++i)
		out[i] = b2Mul(q, corners[i]) + centre;
}

void checkBox(float width, float height, const b2Vec2& centre, float angle, const std::string& name)
{
	// Written as !(x > 0), so NaN fails as well as zero and negative sizes.
	if (!(width > 0.f) || !(height > 0.f))
		scriptError("Box sides must be > 0", name);
	b2Vec2 corners[4];
	boxCorners(width * 0.5f, height * 0.5f, centre, angle, corners);
	// The polygon test sees the box at its offset and angle, as in the shape built later.
	if (!physics::polygonAccepted(corners, 4))
		scriptError("The box is too small for the physics world", name);
}

bool spriteExists(game::Resources* resources, const std::string& sprite)
{
	// Null resources count as missing. A compo sprite satisfies the check as well as a plain
	// sprite.
	return resources && (resources->getSprite(sprite) || resources->getCompoSprite(sprite));
}

void checkPieceSprite(game::Resources* resources, const std::string& sprite, const std::string& name)
{
	// An empty sprite name means no sprite and passes.
	if (!sprite.empty() && !spriteExists(resources, sprite))
	{
		lang::Debug::printf("Sprite not found: %s\n", sprite.c_str());
		scriptError("Sprite not found", name + ": " + sprite);
	}
}

/**
 * What keeps the points from making a chain: "" when two of them differ, else "has no points",
 * "has one point, (1, 2)" or "has 3 points, all at (1, 2)".
 */
std::string chainShortfall(const std::vector<b2Vec2>& points)
{
	// Points are compared exactly with ==, so two points that differ only slightly count as
	// distinct.
	if (points.empty())
		return "has no points";
	for (const b2Vec2& p : points)
	{
		if (!(p == points.front()))
			return std::string();
	}
	char at[64];
	std::snprintf(at, sizeof at, "(%g, %g)", static_cast<double>(points.front().x), static_cast<double>(points.front().y));
	return points.size() == 1 ? std::string("has one point, ") + at
							  : "has " + std::to_string(points.size()) + " points, all at " + at;
}

void addEdges(b2Body* body, const std::vector<b2Vec2>& points, b2FixtureDef def)
{
	b2EdgeShape edge;
	def.shape = &edge;
	// Each consecutive pair gives one two-sided edge fixture. For example, A, A, B gives only A–B.
	// Fewer than two distinct points give no fixture at all.
	for (size_t i = 1; i < points.size(); ++i)
	{
		// A zero-length edge gives no usable normal.
		if (points[i - 1] == points[i])
			continue;
		edge.SetTwoSided(points[i - 1], points[i]);
		// Each edge gets a skin radius of 0.01.
		edge.m_radius = 0.01f;
		body->CreateFixture(&def);
	}
}
}

// Every check runs before the body is made, so a failed check leaves the world unchanged.
void GameLua::createBox(const std::string& name, const std::string& sprite, float x, float y, float width,
	float height, float density, float friction, float restitution, bool collisionEnabled, bool projectile,
	float zOrder)
{
	checkNewName(name);
	checkSizes(width, height, name);
	const Material material = checkPlacement(name, x, y, zOrder, density, friction, restitution);
	checkBox(width, height, b2Vec2(0.f, 0.f), 0.f, name);

	std::unique_ptr<RenderObjectData> record = newRecord(name, sprite, x, y, zOrder, collisionEnabled, projectile);
	record->width = width;
	record->height = height;
	// Density 0 and density 100 both give a static body; any other density gives a dynamic one.
	// Circles, polygons and lines treat only 0 as static.
	record->body = createBody(x, y, 0.f, density != 0.f && density != 100.f);
	b2PolygonShape shape;
	shape.SetAsBox(width * 0.5f, height * 0.5f);
	b2FixtureDef def = fixtureDef(material, record.get());
	def.shape = &shape;
	record->body->CreateFixture(&def);
	finishObject(std::move(record), "box", density, friction, restitution);
	// This runs after finishObject, so findObject(name) finds the new record.
	tellMissingSprite("createBox", *findObject(name));
}

void GameLua::createCircle(const std::string& name, const std::string& sprite, float x, float y, float radius,
	float density, float friction, float restitution, bool collisionEnabled, bool projectile, float zOrder)
{
	checkNewName(name);
	finite(radius, "radius", name);
	const Material material = checkPlacement(name, x, y, zOrder, density, friction, restitution);
	if (!(radius > 0.f))
		scriptError("The radius must be > 0", name);

	std::unique_ptr<RenderObjectData> record = newRecord(name, sprite, x, y, zOrder, collisionEnabled, projectile);
	record->radius = radius;
	record->body = createBody(x, y, 0.f, density != 0.f);
	b2CircleShape shape;
	shape.m_radius = radius;
	b2FixtureDef def = fixtureDef(material, record.get());
	def.shape = &shape;
	record->body->CreateFixture(&def);
	finishObject(std::move(record), "circle", density, friction, restitution);
	tellMissingSprite("createCircle", *findObject(name));
}

void GameLua::createPolygon(const std::string& name, const std::string& sprite, float x, float y, float width,
	float height, float density, float friction, float restitution, bool collisionEnabled, bool projectile,
	float zOrder)
{
	checkNewName(name);
	checkSizes(width, height, name);
	const Material material = checkPlacement(name, x, y, zOrder, density, friction, restitution);
	// The shape is built from m_vertices, gathered by addVertex in body-local units.
	if (!physics::polygonAccepted(m_vertices.data(), static_cast<int>(m_vertices.size())))
		scriptError("The vertex list is no polygon the physics world takes (3 to 8 distinct points, not in a line)",
			name);
	// Polygons and lines reject a missing sprite up front. Boxes and circles report it through
	// tellMissingSprite after creation.
	checkPieceSprite(m_resources, sprite, name);

	std::unique_ptr<RenderObjectData> record = newRecord(name, sprite, x, y, zOrder, collisionEnabled, projectile);
	record->width = width;
	record->height = height;
	record->body = createBody(x, y, 0.f, density != 0.f);
	b2PolygonShape shape;
	shape.Set(m_vertices.data(), static_cast<int>(m_vertices.size()));
	b2FixtureDef def = fixtureDef(material, record.get());
	def.shape = &shape;
	record->body->CreateFixture(&def);
	finishObject(std::move(record), "polygon", density, friction, restitution);
}

void GameLua::createLineShape(const std::string& name, const std::string& sprite, float x, float y, float width,
	float height, float density, float friction, float restitution, bool collisionEnabled, bool projectile,
	float zOrder)
{
	checkNewName(name);
	checkSizes(width, height, name);
	const Material material = checkPlacement(name, x, y, zOrder, density, friction, restitution);
	checkPieceSprite(m_resources, sprite, name);

	std::unique_ptr<RenderObjectData> record = newRecord(name, sprite, x, y, zOrder, collisionEnabled, projectile);
	record->width = width;
	record->height = height;
	record->body = createBody(x, y, 0.f, density != 0.f);
	// The line is created even when addEdges makes no fixture; the warning below covers that case.
	addEdges(record->body, m_vertices, fixtureDef(material, record.get()));
	finishObject(std::move(record), "line", density, friction, restitution);
	// Nothing stops the game, but a ground without a shape lets everything fall through it.
	const std::string shortfall = chainShortfall(m_vertices);
	if (!shortfall.empty())
		getState()->tellOnceAtLine("createLineShape", "points",
			"the chain \"" + name + "\" " + shortfall + ": a chain needs two distinct points at least, each given by "
				"addVertex(x, y) (units from the object's x, y) after clearVertices and before createLineShape; it is "
				"made without a shape, and everything falls through it");
}

void GameLua::clearVertices()
{
	// m_vertices persists between creations. createPolygon and createLineShape read it without
	// clearing it.
	m_vertices.clear();
}

void GameLua::addVertex(float x, float y)
{
	m_vertices.push_back(b2Vec2(finite(x, "vertex x", "addVertex"), finite(y, "vertex y", "addVertex")));
}

void GameLua::clearShapesArray()
{
	// m_compoundNames and m_compoundShapes are parallel lists and are cleared together.
	m_compoundNames.clear();
	m_compoundShapes.clear();
}

void GameLua::addBoxToCompoundList(const std::string& name, float x, float y, float angle, float width, float height)
{
	m_compoundNames.push_back(name);
	// The first number is a shape code: 0 box, 1 polygon, 2 line, 3 circle.
	m_compoundShapes.push_back({0.f, x, y, angle, width, height});
}

void GameLua::addPolygonToCompoundList(const std::string& name, float a, float b, float c, float d, float e)
{
	m_compoundNames.push_back(name);
	m_compoundShapes.push_back({1.f, a, b, c, d, e});
}

void GameLua::addLineToCompoundList(const std::string& name, float a, float b, float c, float d, float e)
{
	m_compoundNames.push_back(name);
	m_compoundShapes.push_back({2.f, a, b, c, d, e});
}

void GameLua::addCircleToCompoundList(const std::string& name, float x, float y, float angle, float radius)
{
	m_compoundNames.push_back(name);
	m_compoundShapes.push_back({3.f, x, y, angle, radius});
}

int GameLua::createCompoundBodyFromTable(lua::LuaState* state)
{
	touchWorld();
	// The description is the table on top of the stack.
	if (state->top() < 1 || !state->isTable(-1))
		scriptError("createCompoundBodyFromTable takes a table", "createCompoundBodyFromTable");
	const lua::LuaTable t = state->toTable(-1);
	if (!t.isString("name"))
		scriptError("The compound table has no name", "createCompoundBodyFromTable");
	const std::string name = t.getString("name");
	checkNewName(name);
	const float x = finite(t.getNumber("x"), "x", name);
	const float y = finite(t.getNumber("y"), "y", name);
	const float angle = finite(t.getNumber("angle"), "angle", name);
	if (!t.isTable("material"))
		scriptError("The compound table has no material", name);
	const lua::LuaTable materialTable = t.getTable("material");
	const Material material = checkMaterial(materialTable.getNumber("density"), materialTable.getNumber("friction"),
		materialTable.getNumber("restitution"), name);

	// Every child is read and checked before anything is made.
	struct Child
	{
		// width and height are used only by boxes, radius only by circles, and points only by
		// polygons and lines.
		std::string sprite, type;
		float x, y, angle, width, height, radius;
		std::vector<b2Vec2> points;
	};
	std::vector<Child> children;
	const lua::LuaTable list = t.isTable("children") ? t.getTable("children") : lua::LuaTable(getState());
	// Children are read from index 1 up to the first index that is not a table.
	for (int i = 1; list.isTable(i); ++i)
	{
		const lua::LuaTable entry = list.getTable(i);
		const lua::LuaTable block = entry.isTable("blockData") ? entry.getTable("blockData") : lua::LuaTable(getState());
		Child c;
		c.sprite = block.isString("sprite") ? block.getString("sprite") : std::string();
		c.type = block.getString("type");
		c.x = finite(entry.getNumber("x"), "child x", name);
		c.y = finite(entry.getNumber("y"), "child y", name);
		c.angle = finite(entry.getNumber("angle"), "child angle", name);
		c.width = c.height = c.radius = 0.f;
		checkPieceSprite(m_resources, c.sprite, name);
		if (c.type == "polygon")
		{
			// A polygon reads worldVertices. One with fewer than three points is kept, but gets no
			// fixture and no warning.
			if (block.isTable("worldVertices"))
				c.points = readPoints(block.getTable("worldVertices"), name);
		}
		else if (c.type == "line")
		{
			if (block.isTable("vertices"))
				c.points = readPoints(block.getTable("vertices"), name);
			const std::string shortfall = chainShortfall(c.points);
			if (!shortfall.empty())
				getState()->tellOnceAtLine("createCompoundBodyFromTable", "line points",
					"child " + std::to_string(i) + " of " + name + ", a line, " + shortfall +
						": a line needs two distinct points at least in blockData.vertices ({x, y} each, units from the "
						"compound's x, y); it has no shape, and everything passes through it");
		}
		else if (c.type == "box")
		{
			c.width = finite(block.getNumber("width"), "child width", name);
			c.height = finite(block.getNumber("height"), "child height", name);
			// Each box is checked at its own offset and angle.
			checkBox(c.width, c.height, b2Vec2(c.x, c.y), c.angle, name);
		}
		else if (c.type == "circle")
		{
			c.radius = finite(block.getNumber("radius"), "child radius", name);
			if (!(c.radius > 0.f))
				scriptError("The radius must be > 0", name);
		}
		else
			getState()->tellOnce("createCompoundBodyFromTable", c.type,
				"child " + std::to_string(i) + " of " + name + " has the type \"" + c.type +
					"\", none of box, circle, polygon, line; it is drawn but has no shape and collides with nothing");
		// Children of unknown type are kept too, so they still get a sprite slot.
		children.push_back(c);
	}

	// The record is built directly, not through newRecord, so its fields start at
	// RenderObjectData's defaults except those set here.
	std::unique_ptr<RenderObjectData> owned(new RenderObjectData());
	RenderObjectData& record = *owned;
	record.name = name;
	record.tracksImpacts = true;
	record.angleCaptured = true;
	record.firstAngle = angle;
	record.visible = true;
	record.collisionEnabled = true;
	record.radius = -1.f;
	record.poses[0] = record.poses[1] = record.renderPose = Pose{x, y, angle};
	record.scale = record.baseScale = b2Vec2(1.f, 1.f);
	record.zOrder = 0.f;
	record.body = createBody(x, y, angle, material.density != 0.f);
	b2Body* body = record.body;
	// User data is set before any fixture, so every fixture and the body lead to the same record.
	body->GetUserData().pointer = userData(&record);
	const b2FixtureDef def = fixtureDef(material, &record);
	for (const Child& c : children)
	{
		// A compo sprite is preferred, and the plain sprite is looked up only when there is none.
		// An empty name gives null for both. The five piece lists stay parallel to children.
		game::CompoSprite* pieceCompo = c.sprite.empty() ? nullptr : m_resources->getCompoSprite(c.sprite);
		record.pieceCompoSprites.push_back(pieceCompo);
		record.pieceSprites.push_back(pieceCompo || c.sprite.empty() ? nullptr : m_resources->getSprite(c.sprite));
		record.pieceOffsets.push_back(b2Vec2(c.x, c.y));
		record.pieceAngles.push_back(c.angle);
		record.pieceNames.push_back(c.sprite);
		if (c.type == "polygon")
		{
			if (c.points.size() >= 3)
			{
				b2Polygon polygon(c.points.data(), static_cast<int>(c.points.size()));
				DecomposeConvexAndAddTo(&polygon, body, &def);
			}
		}
		else if (c.type == "line")
			addEdges(body, c.points, def);
		else if (c.type == "box")
		{
			b2PolygonShape shape;
			// The box is placed in body-local space at the child's offset and angle.
			shape.SetAsBox(c.width * 0.5f, c.height * 0.5f, b2Vec2(c.x, c.y), c.angle);
			b2FixtureDef boxDef = def;
			boxDef.shape = &shape;
			body->CreateFixture(&boxDef);
		}
		else if (c.type == "circle")
		{
			b2CircleShape shape;
			shape.m_radius = c.radius;
			shape.m_p.Set(c.x, c.y);
			b2FixtureDef circleDef = def;
			circleDef.shape = &shape;
			body->CreateFixture(&circleDef);
		}
	}
	// fixMass runs once, after every child's fixtures exist.
	fixMass(body);

	lua::LuaTable table(getState());
	table.setString("name", name);
	table.setString("type", "compound");
	table.setNumber("x", x);
	table.setNumber("y", y);
	table.setNumber("angle", angle);
	table.setNumber("density", material.density);
	table.setNumber("friction", material.friction);
	table.setNumber("restitution", material.restitution);
	table.setNumber("mass", body->GetMass());
	table.setNumber("xVel", 0.f);
	table.setNumber("yVel", 0.f);
	table.setNumber("z_order", 0.f);
	table.setNumber("animTimer", 0.f);
	table.setNumber("animFrame", 1.f);
	table.setNumber("animThresholdTimer", 0.f);
	table.setNumber("collisionEnabled", 1.f);
	lua::LuaTable world = worldTable();
	world.setTable(name, table);
	record.table = world.getTable(name);

	m_renderObjects[name] = std::move(owned);
	m_orderDirty = true;
	// A compound always sits at z order 0 with a null sheet key, and resolveObjectSprite is not
	// called for it.
	record.sheetKey = nullptr;
	m_zOrder[0][nullptr].push_back(name);
	return 0;
}

// --- Removal --------------------------------------------------------------------

void GameLua::removeObject(const std::string& name)
{
	// An unknown name returns before the lock check.
	auto found = m_renderObjects.find(name);
	if (found == m_renderObjects.end())
		return;
	checkUnlocked(name);
	// The record leaves the map first, so nothing reached from Box2D finds it half gone.
	std::unique_ptr<RenderObjectData> owned = std::move(found->second);
	m_renderObjects.erase(found);
	m_orderDirty = true;
	RenderObjectData* record = owned.get();
	const int z = toInt(record->zOrder);

	// An entry is erased only when it points at this record, so a same-named entry for another
	// record stays.
	auto dropFrom = [&](std::map<std::string, RenderObjectData*>& map) {
		auto it = map.find(name);
		if (it != map.end() && it->second == record)
			map.erase(it);
	};
	dropFrom(m_animated);
	dropFrom(m_projectiles);
	m_parameter32.erase(std::remove(m_parameter32.begin(), m_parameter32.end(), record), m_parameter32.end());
	// Other objects drop their gravityFields pointers to this record, so none are left pointing at
	// freed memory.
	for (auto& other : m_renderObjects)
	{
		std::vector<RenderObjectData*>& fields = other.second->gravityFields;
		fields.erase(std::remove(fields.begin(), fields.end(), record), fields.end());
	}

	lua::LuaTable world = worldTable();
	if (world.isTable(name))
	{
		const lua::LuaTable entry = world.getTable(name);
		const std::string definition = entry.getString("definition");
		bool bubble = false;
		if (m_blockTable.isTable("blocks"))
		{
			const lua::LuaTable blocks = m_blockTable.getTable("blocks");
			if (!definition.empty() && blocks.isTable(definition))
				bubble = blocks.getTable(definition).getString("material") == "bubble";
		}
		// Removing a bubble clears linkedBubble on each listed goal that still has a world table.
		if (bubble && entry.isTable("linkedTargets"))
		{
			const lua::LuaTable targets = entry.getTable("linkedTargets");
			for (int i = 1; !targets.isNil(i); ++i)
			{
				const std::string target = targets.getString(i);
				if (world.isTable(target))
					world.getTable(target).setString("linkedBubble", "");
			}
		}
	}

	b2Body* body = record->body;
	// The body pointer is cleared before destruction, so the record no longer refers to the body
	// during destroyBody.
	record->body = nullptr;
	if (body)
	{
		// Pending mass fixups for this body are removed before the body is destroyed.
		m_massFixups.erase(std::remove(m_massFixups.begin(), m_massFixups.end(), body), m_massFixups.end());
		destroyBody(body);
	}

	// operator[] adds an empty slot for z if the z order was never used.
	auto& sheets = m_zOrder[z];
	auto names = sheets.find(record->sheetKey);
	if (names != sheets.end())
	{
		auto it = std::find(names->second.begin(), names->second.end(), name);
		if (it != names->second.end())
			names->second.erase(it);
	}

	// Links and joints with this object at an end go; a timer link starts the other end's removal timer.
	// Box2D has already destroyed the joints with the body.
	dropJointsAt(record, false);
	// The record is freed only after dropJointsAt has compared entry ends against it.
	owned.reset();
	rethrowListenerError();
}
