/*
 * Drives the game's physics operations through Lua and checks that the Box2D bodies, the
 * render-object records and the objects.world script tables they make stay in step. The
 * PhysicsTest fixture's run, eval and error execute script, body and object look up what a name
 * made, and enable with frame steps the world. Tests create objects with the create operations,
 * change them, step, and inspect all three sides. They also cover failed creation leaving nothing
 * behind, a world locked inside a step refusing changes, sleeping at the game's tolerance, and
 * removal clearing every list that held the object.
 */
#include "PhysicsFixture.h"
#include <cmath>

typedef PhysicsTest PhysicsObjects;

TEST_F(PhysicsObjects, CreationMakesBodyRecordAndScriptTable)
{
	// Box arguments run name, sprite, x, y, width, height, density, friction, restitution,
	// collisionEnabled, projectile and zOrder; a circle takes one radius in place of width and
	// height.
	run("createBox('crate', 'crate.png', 1, 2, 2, 1, 1, 0.5, 0.1, true, false, 3)\n"
		"createBox('heavy', '', 5, 2, 1, 1, 100, 0.5, 0.1, true, false, 3)\n"
		"createCircle('ball', '', 8, 2, 0.5, 100, 0.5, 0.1, false, false, 1)\n"
		"createBox('ground', '', 0, 10, 40, 1, 0, 0.5, 0.1, true, false, 0)\n");
	EXPECT_EQ(b2_dynamicBody, body("crate")->GetType());
	EXPECT_EQ(b2_staticBody, body("heavy")->GetType()) << "a box of density 100 is static";
	EXPECT_EQ(b2_dynamicBody, body("ball")->GetType()) << "a circle of density 100 is not";
	EXPECT_EQ(b2_staticBody, body("ground")->GetType());

	EXPECT_EQ("box", eval("objects.world.crate.type"));
	EXPECT_EQ("crate.png", eval("objects.world.crate.sprite"));
	EXPECT_EQ("2", eval("objects.world.crate.width"));
	// Crate is 2 wide and 1 high at density 1, so its mass is 2 × 1 × 1 = 2.
	EXPECT_EQ("2", eval("objects.world.crate.mass"));
	EXPECT_EQ("1", eval("objects.world.crate.collisionEnabled"));
	EXPECT_EQ("circle", eval("objects.world.ball.type"));
	EXPECT_EQ("0.5", eval("objects.world.ball.radius"));
	EXPECT_EQ("nil", eval("objects.world.ball.width"));
	EXPECT_EQ("0", eval("objects.world.ball.collisionEnabled"));

	GameLua::RenderObjectData* crate = object("crate");
	// A plain box leaves kind, flight time and radius at -1, while the ball's radius holds its
	// 0.5.
	EXPECT_EQ(-1, crate->kind);
	EXPECT_FLOAT_EQ(-1.f, crate->flightTime);
	EXPECT_FLOAT_EQ(-1.f, crate->radius);
	EXPECT_TRUE(crate->visible);
	EXPECT_FLOAT_EQ(2.f, crate->renderPose.y);
	EXPECT_FLOAT_EQ(0.5f, object("ball")->radius);
	// Each fixture's user data holds the address of its object's record.
	for (b2Fixture* f = body("crate")->GetFixtureList(); f; f = f->GetNext())
		EXPECT_EQ(reinterpret_cast<uintptr_t>(crate), f->GetUserData().pointer);

	// "ground" never enters the z-order table.
	const GameLua::ZOrderTable& z = lua()->zOrderTable();
	// Crate and heavy share zOrder 3; ball sits under 1.
	EXPECT_EQ(2u, z.at(3).at(nullptr).size());
	EXPECT_EQ(0u, z.count(0));
}

TEST_F(PhysicsObjects, BadCreationArgumentsAreScriptErrorsThatMakeNothing)
{
	// An existing 'taken' gives the duplicate-name cases a name to collide with.
	run("createBox('taken', '', 0, 0, 1, 1, 1, 0.5, 0.1, true, false, 0)");
	// The cases cover a repeated name, sides that are zero, negative or too small, NaN and
	// infinite coordinates, negative density, polygon vertex lists that give no polygon, a missing
	// sprite, and a compound with a bad child.
	struct Case
	{
		const char* code;
		const char* message;
	} cases[] = {
		{"createBox('taken', '', 0, 0, 1, 1, 1, 0.5, 0.1, true, false, 0)", "taken"},
		{"createBox('b', '', 0, 0, 0, 1, 1, 0.5, 0.1, true, false, 0)", "Box sides must be > 0 (b)"},
		{"createBox('b', '', 0, 0, 1, -1, 0, 0.5, 0.1, true, false, 0)", "Box sides must be > 0 (b)"},
		{"createBox('b', '', 0, 0, 0.001, 1, 1, 0.5, 0.1, true, false, 0)", "too small"},
		{"createBox('b', '', 0/0, 0, 1, 1, 1, 0.5, 0.1, true, false, 0)", "x is not a finite number (b)"},
		{"createBox('b', '', 0, 1/0, 1, 1, 1, 0.5, 0.1, true, false, 0)", "y is not a finite number (b)"},
		{"createBox('b', '', 0, 0, 1, 1, -1, 0.5, 0.1, true, false, 0)", "density must be >= 0 (b)"},
		{"createCircle('c', '', 0, 0, 0, 1, 0.5, 0.1, true, false, 0)", "radius must be > 0 (c)"},
		{"createCircle('c', '', 0, 0, 0/0, 1, 0.5, 0.1, true, false, 0)", "radius is not a finite number (c)"},
		{"clearVertices() addVertex(0, 0) addVertex(1, 0)\n"
		 "createPolygon('p', '', 0, 0, 1, 1, 1, 0.5, 0.1, true, false, 0)", "no polygon"},
		{"clearVertices() addVertex(0, 0) addVertex(1, 0) addVertex(2, 0)\n"
		 "createPolygon('p', '', 0, 0, 1, 1, 1, 0.5, 0.1, true, false, 0)", "no polygon"},
		{"clearVertices() addVertex(0, 0) addVertex(0.001, 0) addVertex(0, 0.001)\n"
		 "createPolygon('p', '', 0, 0, 1, 1, 1, 0.5, 0.1, true, false, 0)", "no polygon"},
		{"clearVertices() for i = 0, 8 do addVertex(_G.math.cos(i), _G.math.sin(i)) end\n"
		 "createPolygon('p', '', 0, 0, 1, 1, 1, 0.5, 0.1, true, false, 0)", "no polygon"},
		{"clearVertices() addVertex(0, 0) addVertex(1, 0) addVertex(0, 1)\n"
		 "createPolygon('p', 'nosuch', 0, 0, 1, 1, 1, 0.5, 0.1, true, false, 0)", "Sprite not found"},
		{"addVertex(0, 1/0)", "not a finite number"},
		{"createCompoundBodyFromTable({name = 'k', x = 0, y = 0, angle = 0,\n"
		 "  material = {density = 1, friction = 0.5, restitution = 0},\n"
		 "  children = {{x = 0, y = 0, angle = 0, blockData = {type = 'box', width = 1, height = 1}},\n"
		 "              {x = 0, y = 0, angle = 0, blockData = {type = 'circle', radius = 0}}}})", "radius must be > 0 (k)"},
		{"createCompoundBodyFromTable({name = 'taken', x = 0, y = 0, angle = 0, material = {}})", "taken"},
	};
	// Counts taken before each case show that a refused creation adds neither a record nor a body.
	for (const Case& c : cases)
	{
		const int objects = static_cast<int>(lua()->renderObjects().size());
		const int bodies = bodyCount();
		const std::string message = error(c.code);
		EXPECT_NE(std::string::npos, message.find(c.message)) << c.code << " -> " << message;
		EXPECT_EQ(objects, static_cast<int>(lua()->renderObjects().size())) << c.code;
		EXPECT_EQ(bodies, bodyCount()) << c.code;
	}
	// No case left a script table named b behind.
	EXPECT_EQ("nil", eval("objects.world.b"));
}

TEST_F(PhysicsObjects, PolygonsLinesAndMassWithoutFixtures)
{
	// A concave list becomes its hull, as Box2D 2.4.1 makes it.
	run("clearVertices() addVertex(0, 0) addVertex(2, 0) addVertex(1, 0.2) addVertex(2, 2) addVertex(0, 2)\n"
		"createPolygon('hull', '', 0, 0, 2, 2, 1, 0.5, 0, true, false, 0)\n"
		"clearVertices() addVertex(0, 0) addVertex(1, 0) addVertex(1, 0) addVertex(2, 1)\n"
		"createLineShape('slope', '', 0, 5, 2, 1, 0, 0.5, 0, true, false, 0)\n"
		"createLineShape('stick', '', 10, 0, 2, 1, 1, 0.5, 0, true, false, 0)\n"
		"createBox('plank', '', 20, 0, 1, 1, 0, 0.5, 0, true, false, 0)\n");
	// Five points go in; the inner point (1, 0.2) drops out, leaving 4 corners.
	const b2PolygonShape* hull = static_cast<const b2PolygonShape*>(body("hull")->GetFixtureList()->GetShape());
	EXPECT_EQ(4, hull->m_count);
	// Slope's four points give three segments, and the zero-length one between the two (1, 0)
	// points is skipped, leaving 2 edges.
	int edges = 0;
	for (b2Fixture* f = body("slope")->GetFixtureList(); f; f = f->GetNext())
	{
		EXPECT_EQ(b2Shape::e_edge, f->GetType());
		++edges;
	}
	EXPECT_EQ(2, edges) << "the repeated point makes no edge";

	// Without fixture mass a dynamic body still has mass 1 and falls.
	EXPECT_FLOAT_EQ(1.f, body("stick")->GetMass());
	EXPECT_EQ("1", eval("objects.world.stick.mass"));
	// After this the plank is dynamic, and its zero-density fixture gives no mass, so it too gets
	// 1.
	run("setObjectParameter('plank', 2, 1)");
	EXPECT_EQ(b2_dynamicBody, body("plank")->GetType());
	EXPECT_FLOAT_EQ(1.f, body("plank")->GetMass()) << "density 0 made dynamic";
	// Fixed rotation makes Box2D recompute mass data, and the mass of 1 must hold through it.
	run("setFixedRotation('plank', true)");
	EXPECT_FLOAT_EQ(1.f, body("plank")->GetMass());
	// Gravity points toward growing y, so a second of frames carries both bodies from y 0 past y
	// 2.
	run("setWorldGravity(0, 10)");
	enable();
	for (int i = 0; i < 30; ++i)
		frame(1.f / 30.f);
	EXPECT_GT(body("stick")->GetPosition().y, 2.f);
	EXPECT_GT(body("plank")->GetPosition().y, 2.f);
}

// A chain of fewer than two distinct points has no shape: made, and said once at its line with
// what to do, as is a compound's line of the same.
TEST_F(PhysicsObjects, AChainWithoutTwoDistinctPointsIsSaidAtItsLine)
{
	const std::string fix = ": a chain needs two distinct points at least, each given by addVertex(x, y) (units from the "
							"object's x, y) after clearVertices and before createLineShape; it is made without a shape, "
							"and everything falls through it\n";
	const struct
	{
		const char* points;
		const char* said;
	} cases[] = {
		{"", "has no points"},
		{"addVertex(1, 2)", "has one point, (1, 2)"},
		{"addVertex(1, 2) addVertex(1, 2)", "has 2 points, all at (1, 2)"},
	};
	int n = 0;
	for (const auto& c : cases)
	{
		const std::string name = "ground" + std::to_string(++n);
		testing::internal::CaptureStdout();
		// Twice in a loop: said once for the line.
		run(std::string(size_t(n - 1), '\n') + "for i = 1, 2 do clearVertices() " + c.points + " createLineShape('" + name +
			"' .. i, '', 0, 0, 1, 1, 0, 0.5, 0, true, false, 0) end");
		EXPECT_EQ("test:" + std::to_string(n) + ": createLineShape: the chain \"" + name + "1\" " + c.said + fix,
			testing::internal::GetCapturedStdout());
		ASSERT_NE(nullptr, body(name + "1"));
		EXPECT_EQ(nullptr, body(name + "1")->GetFixtureList());
	}
	// Two points that differ are a chain, said nothing.
	testing::internal::CaptureStdout();
	run("clearVertices() addVertex(0, 0) addVertex(0, 0) addVertex(3, 0) createLineShape('floor', '', 0, 0, 1, 1, 0, 0.5, 0, true, false, 0)");
	EXPECT_EQ("", testing::internal::GetCapturedStdout());
	EXPECT_NE(nullptr, body("floor")->GetFixtureList());
	testing::internal::CaptureStdout();
	run("createCompoundBodyFromTable({name = 'bridge', x = 0, y = 0, angle = 0, material = {density = 1, friction = 0.5,\n"
		"  restitution = 0}, children = {{x = 0, y = 0, angle = 0, blockData = {type = 'line', sprite = '', vertices = {{2, 0}}}}}})");
	EXPECT_EQ("test:1: createCompoundBodyFromTable: child 1 of bridge, a line, has one point, (2, 0): a line needs two "
			  "distinct points at least in blockData.vertices ({x, y} each, units from the compound's x, y); it has no "
			  "shape, and everything passes through it\n",
		testing::internal::GetCapturedStdout());
}

TEST_F(PhysicsObjects, CompoundPiecesCarryTheRecord)
{
	run("createCompoundBodyFromTable({name = 'piece', x = 3, y = 4, angle = 0.5,\n"
		"  material = {density = 1, friction = 0.4, restitution = 0.2},\n"
		"  children = {\n"
		"    {x = 0, y = 0, angle = 0, blockData = {type = 'polygon', sprite = '',\n"
		"       worldVertices = {{x = 0, y = 0}, {x = 2, y = 0}, {x = 2, y = 1}, {x = 1, y = 1}, {x = 1, y = 2}, {x = 0, y = 2}}}},\n"
		"    {x = 3, y = 0, angle = 0.3, blockData = {type = 'box', width = 1, height = 2}},\n"
		"    {x = -2, y = 0, angle = 0, blockData = {type = 'circle', radius = 0.5}},\n"
		"    {x = 0, y = 0, angle = 0, blockData = {type = 'line', vertices = {{0, 3}, {2, 3}}}}}})");
	GameLua::RenderObjectData* piece = object("piece");
	ASSERT_NE(nullptr, piece);
	int polygons = 0, circles = 0, edges = 0;
	for (b2Fixture* f = piece->body->GetFixtureList(); f; f = f->GetNext())
	{
		EXPECT_EQ(reinterpret_cast<uintptr_t>(piece), f->GetUserData().pointer);
		EXPECT_FLOAT_EQ(0.4f, f->GetFriction());
		polygons += f->GetType() == b2Shape::e_polygon;
		circles += f->GetType() == b2Shape::e_circle;
		edges += f->GetType() == b2Shape::e_edge;
	}
	EXPECT_EQ(3, polygons) << "the L shape in two pieces and the box";
	EXPECT_EQ(1, circles);
	EXPECT_EQ(1, edges);
	EXPECT_EQ("compound", eval("objects.world.piece.type"));
	EXPECT_EQ("0.5", eval("objects.world.piece.angle"));
	EXPECT_TRUE(piece->tracksImpacts);
	EXPECT_TRUE(piece->angleCaptured);
	EXPECT_FLOAT_EQ(0.5f, piece->renderPose.angle);
	EXPECT_EQ(4u, piece->pieceOffsets.size());
	EXPECT_EQ(1u, lua()->zOrderTable().at(0).at(nullptr).size());
}

TEST_F(PhysicsObjects, PoseAndMotionOperations)
{
	run("createBox('crate', '', 1, 2, 1, 1, 1, 0.5, 0.1, true, false, 0)\n"
		"setRotation('crate', -_G.math.pi / 2)");
	// The angle is wrapped by whole turns: -π/2 becomes 3π/2, about 4.712, and 7 becomes 7 - 2π,
	// about 0.717.
	EXPECT_NEAR(3.f * b2_pi / 2.f, number("objects.world.crate.angle"), 1e-5);
	EXPECT_NEAR(3.f * b2_pi / 2.f, object("crate")->firstAngle, 1e-5);
	run("setRotation('crate', 7)");
	EXPECT_NEAR(7.f - 2.f * b2_pi, number("objects.world.crate.angle"), 1e-5);
	// The latest angle lands in poses[1], while firstAngle keeps the one set first.
	EXPECT_NEAR(3.f * b2_pi / 2.f, object("crate")->firstAngle, 1e-5) << "only the first angle is kept";
	EXPECT_NEAR(7.f - 2.f * b2_pi, object("crate")->poses[1].angle, 1e-5);

	run("setPosition('crate', 4, 5)");
	EXPECT_EQ("4", eval("objects.world.crate.x"));
	EXPECT_FLOAT_EQ(5.f, object("crate")->poses[0].y);
	EXPECT_FLOAT_EQ(5.f, body("crate")->GetPosition().y);

	// Setting a zero velocity must not wake the sleeping body; a nonzero one does.
	run("setSleeping('crate', true) setVelocity('crate', 0, 0)");
	EXPECT_FALSE(body("crate")->IsAwake()) << "a zero velocity leaves it asleep";
	run("setVelocity('crate', 1, 0)");
	EXPECT_TRUE(body("crate")->IsAwake());
	// A velocity of 1 along x times 3 gives 3.
	run("multiplyVelocity('crate', 3)");
	EXPECT_EQ("3", eval("getVelocity('crate')"));
	run("vx, vy = getLinearVelocity('crate')");
	EXPECT_EQ("3", eval("vx"));
	// An unknown name reads as 0 here rather than raising an error.
	EXPECT_EQ("0", eval("getVelocity('missing')"));

	// A negative damping is no damping (it would speed the body up without end).
	run("setLinearDamping('crate', -30) setAngularDamping('crate', -30)");
	// A negative damping is stored as 0.
	EXPECT_FLOAT_EQ(0.f, body("crate")->GetLinearDamping());
	EXPECT_FLOAT_EQ(0.f, body("crate")->GetAngularDamping());
	enable();
	for (int i = 0; i < 60; ++i)
		frame(1.f / 30.f);
	// With no damping, the x speed of 3 is unchanged after 60 frames, two seconds.
	EXPECT_NEAR(3.f, body("crate")->GetLinearVelocity().x, 1e-3);

	run("setObjectParameter('crate', 3, 1)");
	EXPECT_FALSE(object("crate")->animated);
	// One call with parameter 21 and value 5 sets both fixed rotation and bullet, as the two
	// checks show.
	run("setObjectParameter('crate', 21, 5)");
	EXPECT_TRUE(body("crate")->IsFixedRotation());
	EXPECT_TRUE(body("crate")->IsBullet());
	run("setObjectParameter('crate', 16, 1) setObjectParameter('crate', 17, 2.5)");
	EXPECT_FLOAT_EQ(0.f, body("crate")->GetGravityScale());
	EXPECT_FLOAT_EQ(2.5f, object("crate")->baseScale.x);
}

TEST_F(PhysicsObjects, MissingNamesAreErrorsWhereANameMustExistAndNeverInsert)
{
	// These operations raise "Body not found" for an unknown name.
	for (const char* code : {"setSleeping('x', true)", "setActive('x', true)", "setPosition('x', 1, 1)",
			 "getLinearVelocity('x')", "setFixedRotation('x', true)", "setLinearDamping('x', 1)",
			 "setAngularDamping('x', 1)"})
		EXPECT_NE(std::string::npos, error(code).find("Body not found! (x)")) << code;
	EXPECT_NE(std::string::npos, error("setObjectParameter('x', 5, 1)").find("m_renderObjects[name] != 0 (x)"));
	// These ignore an unknown name and raise nothing.
	for (const char* code : {"setRotation('x', 1)", "setVelocity('x', 1, 1)", "applyImpulse('x', 1, 1, 0, 0)",
			 "setAsSensor('x', true)", "setCollisionEnabled('x', false)", "removeObject('x')", "setScale('x', 2, 2)"})
		EXPECT_EQ("", error(code)) << code;
	// None of the calls created a record for the unknown name.
	EXPECT_TRUE(lua()->renderObjects().empty());
}

TEST_F(PhysicsObjects, PhysicsSwitchCountsKeys)
{
	EXPECT_EQ("false", eval("isPhysicsEnabled()"));
	enable();
	EXPECT_EQ("true", eval("isPhysicsEnabled()"));
	// Calls without a key do not stack: one enable after two disables leaves physics on.
	run("setPhysicsEnabled(false) setPhysicsEnabled(false) setPhysicsEnabled(true)");
	EXPECT_EQ("true", eval("isPhysicsEnabled()"));
	// Under a key they count: two disables need two enables, so after one, physics is still off.
	run("setPhysicsEnabled(false, 'menu') setPhysicsEnabled(false, 'menu') setPhysicsEnabled(true, 'menu')");
	EXPECT_EQ("false", eval("isPhysicsEnabled()"));
	run("setPhysicsEnabled(true, 'menu')");
	EXPECT_EQ("true", eval("isPhysicsEnabled()"));
	// An enable with no disable to undo says so in the script's words.
	EXPECT_EQ("setPhysicsEnabled: physics is not disabled under the key \"menu\": setPhysicsEnabled(true, \"menu\") "
			  "must follow a setPhysicsEnabled(false, \"menu\")",
		error("setPhysicsEnabled(true, 'menu')").substr(0, error("setPhysicsEnabled(true, 'menu')").find('\n')));
	// A key that was never disabled is refused the same way, and the refusals leave physics on.
	EXPECT_NE(std::string::npos, error("setPhysicsEnabled(true, 'other')").find("under the key \"other\""));
	EXPECT_EQ("true", eval("isPhysicsEnabled()"));

	// Infinite, NaN and negative multipliers are refused; the defaults stay 1 until valid values
	// come.
	for (const char* code : {"setDeltaTimeMultiplier(1/0)", "setDeltaTimeMultiplier(0/0)", "setDeltaTimeMultiplier(-1)",
			 "setGravityForceMultiplier(1/0)", "setGravityForceMultiplier(-0.5)"})
		EXPECT_NE(std::string::npos, error(code).find("finite and >= 0")) << code;
	EXPECT_EQ("1", eval("getDeltaTimeMultiplier()"));
	run("setDeltaTimeMultiplier(0.5) setGravityForceMultiplier(2)");
	EXPECT_EQ("0.5", eval("getDeltaTimeMultiplier()"));
	EXPECT_EQ("2", eval("getGravityForceMultiplier()"));
}

TEST_F(PhysicsObjects, RemovalLeavesNoPointerBehind)
{
	// Shot is a projectile, and its parameters 1 and 32 put it in the animated list and the
	// parameter-32 list, as the counts below show. Field is linked to crate and to 'gone', which
	// does not exist.
	run("createCircle('shot', '', 0, 0, 0.5, 1, 0.5, 0.1, true, true, 2)\n"
		"setObjectParameter('shot', 1, 1) setObjectParameter('shot', 32, 1)\n"
		"createBox('field', '', 5, 0, 4, 4, 0, 0.5, 0.1, true, false, 2)\n"
		"createBox('crate', '', 10, 0, 1, 1, 1, 0.5, 0.1, true, false, 2)\n"
		"blockTable.blocks.BUBBLE = {material = 'bubble'}\n"
		"objects.world.field.definition = 'BUBBLE'\n"
		"objects.world.field.linkedTargets = {'crate', 'gone'}\n");
	EXPECT_FALSE(body("shot")->IsEnabled()) << "projectiles start inactive";
	EXPECT_EQ(1u, lua()->projectileCount());
	EXPECT_EQ(1u, lua()->animatedCount());
	EXPECT_EQ(1u, lua()->parameter32List().size());
	// Crate's gravity fields are filled by hand, so removal must take both pointers out.
	object("crate")->gravityFields.push_back(object("field"));
	object("crate")->gravityFields.push_back(object("shot"));

	// Rebuilding shot's contacts leaves the waiting projectile disabled.
	run("setCollisionEnabled('shot', false)");
	EXPECT_FALSE(body("shot")->IsEnabled()) << "rebuilding contacts does not launch a waiting projectile";
	EXPECT_EQ("0", eval("objects.world.shot.collisionEnabled"));
	// For a body that is not a projectile, disabling collision clears the flag but keeps the body
	// enabled.
	run("setCollisionEnabled('crate', false)");
	EXPECT_TRUE(body("crate")->IsEnabled());
	EXPECT_FALSE(object("crate")->collisionEnabled);

	// Removing shot empties the projectile, animated and parameter-32 lists and drops shot from
	// crate's fields, 2 to 1.
	run("removeObject('shot')");
	EXPECT_EQ(0u, lua()->projectileCount()) << "both maps, whatever the flags";
	EXPECT_EQ(0u, lua()->animatedCount());
	EXPECT_TRUE(lua()->parameter32List().empty());
	EXPECT_EQ(1u, object("crate")->gravityFields.size());
	// Removing field drops the last gravity field and clears crate's linkedBubble; only crate's
	// body and z-order entry remain.
	run("removeObject('field')");
	EXPECT_TRUE(object("crate")->gravityFields.empty());
	EXPECT_EQ("", eval("objects.world.crate.linkedBubble"));
	EXPECT_EQ(nullptr, object("field"));
	EXPECT_EQ(1, bodyCount());
	EXPECT_EQ(1u, lua()->zOrderTable().at(2).at(nullptr).size());
	// Removing a name already removed raises nothing.
	run("removeObject('field')");
}

namespace
{
/** Calls game operations from inside a world step, where Box2D is locked. */
class LockedCaller : public b2ContactListener
{
public:
	// Set by the test before the world steps.
	GameLua* lua = nullptr;
	// One entry per attempt, in call order: empty on success, else the exception's message.
	std::vector<std::string> errors;
	// Box2D calls this inside Step, while the world is locked, so every attempt meets the lock.
	void BeginContact(b2Contact*) override
	{
		auto attempt = [&](auto f) {
			try
			{
				f();
				errors.push_back("");
			}
			catch (lang::Exception& e)
			{
				errors.push_back(e.getMessage().format());
			}
		};
		attempt([&] { lua->createBox("new", "", 0, -5, 1, 1, 1, 0.5, 0, true, false, 0); });
		attempt([&] { lua->removeObject("top"); });
		attempt([&] { lua->setPosition("top", 0, -10); });
		attempt([&] { lua->setActive("top", false); });
		attempt([&] { lua->setObjectParameter("top", 2, 0); });
		attempt([&] { lua->setFixedRotation("top", true); });
	}
};
}

TEST_F(PhysicsObjects, ALockedWorldRefusesChangesAndChangesNothing)
{
	// Top is a two-point line of density 0, made dynamic with mass 1, that falls onto the static
	// floor at y 2.
	run("setWorldGravity(0, 10)\n"
		"createBox('floor', '', 0, 2, 10, 1, 0, 0.5, 0, true, false, 0)\n"
		"clearVertices() addVertex(0, 0) addVertex(1, 0)\n"
		"createLineShape('top', '', 0, 0, 1, 1, 0, 0.5, 0, true, false, 0)\n"
		"setObjectParameter('top', 2, 1)\n");
	LockedCaller caller;
	caller.lua = lua();
	lua()->world()->SetContactListener(&caller);
	enable();
	// The loop stops after the first frame with a contact, so errors holds a single round of six.
	for (int i = 0; i < 30 && caller.errors.empty(); ++i)
		frame(1.f / 30.f);
	lua()->world()->SetContactListener(lua());
	ASSERT_EQ(6u, caller.errors.size());
	// Creating, removing, moving, deactivating and changing a parameter are refused as locked.
	for (size_t i = 0; i < 5; ++i)
		EXPECT_NE(std::string::npos, caller.errors[i].find("locked")) << i;
	EXPECT_EQ("", caller.errors[5]) << "a fixed rotation is taken; its mass waits for the step to end";
	EXPECT_EQ(nullptr, object("new"));
	ASSERT_NE(nullptr, body("top"));
	EXPECT_TRUE(body("top")->IsEnabled());
	EXPECT_EQ(b2_dynamicBody, body("top")->GetType());
	// Top stays enabled, dynamic and of mass 1: the refused calls changed nothing.
	EXPECT_FLOAT_EQ(1.f, body("top")->GetMass());
	EXPECT_TRUE(body("top")->IsFixedRotation());
}

TEST_F(PhysicsObjects, SlowBodiesSleepAtTheGameTolerance)
{
	// Box2D's own tolerance (0.01) would keep these awake for good.
	run("createCircle('slow', '', 0, 0, 0.5, 1, 0.5, 0, true, false, 0)\n"
		"createCircle('fast', '', 10, 0, 0.5, 1, 0.5, 0, true, false, 0)\n"
		"setAngularDamping('slow', 0) setAngularDamping('fast', 0)\n"
		"setVelocity('slow', 0.45, 0) setVelocity('fast', 0.55, 0)\n"
		"createCircle('a', '', 20, 0, 0.5, 1, 0.5, 0, true, false, 0)\n"
		"createCircle('b', '', 21, 0, 0.5, 1, 0.5, 0, true, false, 0)\n"
		"setVelocity('a', 0.3, 0) setVelocity('b', 0.3, 0) setAngularVelocity('b', 0.2)");
	enable();
	// Fourteen frames of 1/30 s are about 0.47 s, short of Box2D's half-second time to sleep; 18
	// frames, 0.6 s, pass it.
	for (int i = 0; i < 14; ++i)
		frame(1.f / 30.f);
	EXPECT_TRUE(body("slow")->IsAwake()) << "under half a second";
	for (int i = 0; i < 4; ++i)
		frame(1.f / 30.f);
	// Slow moves at 0.45 and sleeps; fast at 0.55 stays awake, so the game's tolerance lies
	// between them.
	EXPECT_FALSE(body("slow")->IsAwake());
	EXPECT_TRUE(body("fast")->IsAwake());
	// Touching bodies form an island: one turning too fast keeps the other awake.
	EXPECT_TRUE(body("a")->IsAwake());
	EXPECT_TRUE(body("b")->IsAwake());

	// The reset empties the world of records and bodies; with false as its second argument, as the
	// last check shows, no body sleeps.
	lua()->resetPhysicsWorld(b2Vec2(0.f, 0.f), false);
	EXPECT_TRUE(lua()->renderObjects().empty());
	EXPECT_EQ(0, bodyCount());
	run("createCircle('slow', '', 0, 0, 0.5, 1, 0.5, 0, true, false, 0) setVelocity('slow', 0.3, 0)");
	for (int i = 0; i < 30; ++i)
		frame(1.f / 30.f);
	EXPECT_TRUE(body("slow")->IsAwake()) << "no sleeping in a world that allows none";
}

TEST_F(PhysicsObjects, TouchingRowsSleepOnlyAllTogether)
{
	// Three touching circles moving together; the middle one's spin decides for the whole row.
	struct Case
	{
		const char* what;
		float middleSpin;
		bool asleep;
	};
	// The middle circle's spin of 0.2 is above the tolerance and keeps the whole island awake.
	const Case cases[] = {{"all slow", 0.f, true}, {"the middle turns too fast", 0.2f, false}};
	for (const Case& c : cases)
	{
		// Each case starts from an emptied world that allows sleeping.
		lua()->resetPhysicsWorld(b2Vec2(0.f, 0.f), true);
		for (const char* name : {"l", "m", "r"})
		{
			// Circles of radius 0.5 at x 0, 1 and 2 touch their neighbours, so all three form one
			// island.
			const float x = name[0] == 'l' ? 0.f : name[0] == 'm' ? 1.f : 2.f;
			run(std::string("createCircle('") + name + "', '', " + std::to_string(x) + ", 0, 0.5, 1, 0.5, 0, true, false, 0) setAngularDamping('" +
				name + "', 0) setVelocity('" + name + "', 0.3, 0)");
		}
		run("setAngularVelocity('m', " + std::to_string(c.middleSpin) + ")");
		enable();
		// Twenty frames are about 0.67 s, past the half second a body must rest before sleeping.
		for (int i = 0; i < 20; ++i)
			frame(1.f / 30.f);
		for (const char* name : {"l", "m", "r"})
			EXPECT_EQ(!c.asleep, body(name)->IsAwake()) << c.what << ": " << name;
	}
}

TEST_F(PhysicsObjects, LoadingALevelRemovesEveryObject)
{
	// Loading a level removes the box and the waiting projectile alike.
	run("createBox('crate', '', 0, 0, 1, 1, 1, 0.5, 0, true, false, 0)\n"
		"createCircle('shot', '', 0, 0, 1, 1, 0.5, 0, true, true, 0)\n"
		"loadLevel(levelPath .. '/good')");
	EXPECT_TRUE(lua()->renderObjects().empty());
	EXPECT_EQ(0u, lua()->projectileCount());
	EXPECT_EQ(0, bodyCount());
	lua()->setDeterministicPhysics(true);
	// Gravity set just before the load does not survive it: the level gets a new world with
	// gravity y 0.
	run("setWorldGravity(0, 10) loadLevel(levelPath .. '/good')");
	EXPECT_FLOAT_EQ(0.f, lua()->world()->GetGravity().y) << "a fresh world";
}
