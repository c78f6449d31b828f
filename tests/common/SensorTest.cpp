/*
 * Checks the game's sensor objects through Lua scripts run on a physics fixture: gravity fields,
 * triggers, killing volumes, the setters that configure them, and the warning for a field left
 * solid. SetUp defines no-op collision callbacks before any test creates objects, and makeField
 * builds the static round field most tests start from. Tests either call applySensorForceToObject
 * directly on the C++ objects fetched with object(), with no frame run, or enable the world and
 * step it with frames() and read results back through eval and the bodies.
 */
#include "PhysicsFixture.h"
#include <cmath>

namespace
{
class Sensors : public PhysicsTest
{
protected:
	// Runs the base SetUp before any script, then defines the hits table and the four collision
	// callbacks as empty functions, so frames that report contacts find them defined.
	void SetUp() override
	{
		PhysicsTest::SetUp();
		run("hits = {}\n"
			"function enterCollision(a, b) end\n"
			"function exitCollision(a, b) end\n"
			"function projectileCollision() end\n"
			"function blockCollision() end\n");
	}

	/** A static round gravity field at the origin: radius 10, forces 0 to 10. */
	void makeField()
	{
		run("createBox('field', '', 0, 0, 1, 1, 0, 0, 0, true, false, 0) setAsSensor('field', true)\n"
			"setObjectParameter('field', 21, 2) setObjectParameter('field', 27, 10)\n"
			"setSensorMinimumAndMaximumForces('field', 0, 10)");
	}

	// Steps n frames of 1/30 s each; n of 0 or less steps nothing.
	void frames(int n)
	{
		for (int i = 0; i < n; ++i)
			frame(1.f / 30.f);
	}
};
}

TEST_F(Sensors, FieldForceFallsWithDistanceAndFollowsTheObjectsSettings)
{
	makeField();
	// The box sits at (5, 0), half the field's radius, with the 2 that the first case reads as its
	// mass; 'shot' is the same box with the other flag set and made active, used below as a
	// projectile, and the global multiplier 3 scales each force.
	run("createBox('box', '', 5, 0, 1, 1, 2, 0, 0, true, false, 0)\n"
		"createBox('shot', '', 5, 0, 1, 1, 2, 0, 0, true, true, 0) setActive('shot', true)\n"
		"setGravityForceMultiplier(3)");
	GameLua::RenderObjectData& field = *object("field");
	GameLua::RenderObjectData& box = *object("box");
	GameLua::RenderObjectData& shot = *object("shot");
	// Each case applies its own changes through setUp after the loop's reset and gives the force
	// expected on the box; the first, (-1, 0), points from the box at (5, 0) back toward the field
	// at the origin.
	struct Case
	{
		const char* what;
		void (*setUp)(GameLua::RenderObjectData& field, GameLua::RenderObjectData& box);
		float x, y;
	} cases[] = {
		{"mass 2 at half the radius", [](GameLua::RenderObjectData&, GameLua::RenderObjectData&) {}, -1.f, 0.f},
		{"beyond the radius pushes", [](GameLua::RenderObjectData&, GameLua::RenderObjectData& b) { b.body->SetTransform(b2Vec2(15.f, 0.f), 0.f); }, 1.f, 0.f},
		{"mask 4, category 3", [](GameLua::RenderObjectData& f, GameLua::RenderObjectData& b) { f.sensorGravityMask = 4; b.gravityCategory = 3; }, 0.f, 0.f},
		{"mask 4, category 6", [](GameLua::RenderObjectData& f, GameLua::RenderObjectData& b) { f.sensorGravityMask = 4; b.gravityCategory = 6; }, -1.f, 0.f},
		{"mask 4, category -1", [](GameLua::RenderObjectData& f, GameLua::RenderObjectData&) { f.sensorGravityMask = 4; }, -1.f, 0.f},
		{"mask -1, category 3", [](GameLua::RenderObjectData&, GameLua::RenderObjectData& b) { b.gravityCategory = 3; }, -1.f, 0.f},
		{"not kind 2", [](GameLua::RenderObjectData& f, GameLua::RenderObjectData&) { f.kind = 3; }, 0.f, 0.f},
		{"revert gravity", [](GameLua::RenderObjectData&, GameLua::RenderObjectData& b) { b.revertGravity = true; }, 0.1f, 0.f},
		{"limited revert below the limit", [](GameLua::RenderObjectData&, GameLua::RenderObjectData& b) { b.revertGravityLimited = true; b.revertMultiplier = -2.f; b.revertSpeedLimit = 1.f; }, 2.f, 0.f},
		{"limited revert at the limit", [](GameLua::RenderObjectData&, GameLua::RenderObjectData& b) { b.revertGravityLimited = true; b.revertMultiplier = -2.f; b.revertSpeedLimit = 0.f; }, 0.f, 0.f},
		{"radius 0 has no extent", [](GameLua::RenderObjectData& f, GameLua::RenderObjectData&) { f.sensorRadius = 0.f; }, 0.f, 0.f},
		{"directional field of length 0", [](GameLua::RenderObjectData& f, GameLua::RenderObjectData&) { f.sensorRadius = -1.f; }, 0.f, 0.f},
		// Up the field (angle 0: (0, 1)); far point (0, 5), the box at (0, 0): t = 0.5.
		{"directional field", [](GameLua::RenderObjectData& f, GameLua::RenderObjectData& b) { f.sensorRadius = -1.f; f.sensorLength = 10.f; b.body->SetTransform(b2Vec2(0.f, 0.f), 0.f); }, 0.f, 1.f},
	};
	// Every field and box setting a case may change is reset here before setUp runs, so no case
	// leaks into the next.
	for (const Case& c : cases)
	{
		field.kind = 2;
		field.sensorGravityMask = -1;
		field.sensorRadius = 10.f;
		field.sensorLength = 0.f;
		box.gravityCategory = -1;
		box.revertGravity = box.revertGravityLimited = false;
		// The body is put back at (5, 0) because two cases move it, one to (15, 0) and the
		// directional one to the origin.
		box.body->SetTransform(b2Vec2(5.f, 0.f), 0.f);
		c.setUp(field, box);
		// Computed straight from the two objects with no world step, so contacts play no part in
		// these cases.
		const b2Vec2 f = lua()->applySensorForceToObject(field, box);
		EXPECT_NEAR(c.x, f.x, 1e-5f) << c.what;
		EXPECT_NEAR(c.y, f.y, 1e-5f) << c.what;
	}

	// A projectile's multiplier decays with its flight time.
	field.kind = 2;
	// Only kind and radius are set again; the mask is still -1 from the last reset, and the length
	// of 10 left by the directional case does not matter once the radius is positive.
	field.sensorRadius = 10.f;
	// Each pair is a flight time and the x force expected on the shot at (5, 0): -3 at time -1,
	// -1.7 at 1 and -1 at 2, so the pull shrinks as the time grows.
	const float flights[][2] = {{-1.f, -3.f}, {1.f, -1.7f}, {2.f, -1.f}};
	for (const auto& flight : flights)
	{
		shot.flightTime = flight[0];
		EXPECT_NEAR(flight[1], lua()->applySensorForceToObject(field, shot).x, 1e-5f) << flight[0];
	}
}

TEST_F(Sensors, EntryAndExitKeepTheFieldListAndInsideGravity)
{
	makeField();
	// 'lister' is a second sensor at (20, 0) given 3 where 'field' gets 2; the box starts at the
	// origin, inside 'field' only.
	run("createBox('lister', '', 20, 0, 1, 1, 0, 0, 0, true, false, 0) setAsSensor('lister', true)\n"
		"setObjectParameter('lister', 21, 3)\n"
		"createBox('box', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
	enable();
	// One frame is enough for the contact with 'field' to put it in the box's list and set
	// insideGravity.
	frames(1);
	GameLua::RenderObjectData& box = *object("box");
	ASSERT_EQ(1u, box.gravityFields.size());
	EXPECT_EQ(object("field"), box.gravityFields[0]);
	EXPECT_EQ("true", eval("objects.world.box.insideGravity"));

	run("setPosition('box', 20, 0)");
	// Two frames after the move the box has left 'field' and met 'lister', so the list is expected
	// to hold 'lister' alone.
	frames(2);
	ASSERT_EQ(1u, box.gravityFields.size());
	EXPECT_EQ(object("lister"), box.gravityFields[0]);
	EXPECT_EQ("true", eval("objects.world.box.insideGravity")) << "the list did not run empty";
	// At (40, 0) the box touches neither sensor, so the last exit empties the list.
	run("setPosition('box', 40, 0)");
	frames(2);
	EXPECT_TRUE(box.gravityFields.empty());
	EXPECT_EQ("false", eval("objects.world.box.insideGravity")) << "the last listed field, of kind 3";

	// A field pulls what is inside it, each step.
	run("setPosition('box', 0.3, 0) setVelocity('box', 0, 0)");
	frames(3);
	EXPECT_LT(body("box")->GetLinearVelocity().x, 0.f);
	// No frame runs between the removal and the check, so the removal itself must clear the field
	// from the box's list.
	run("removeObject('field')");
	EXPECT_TRUE(box.gravityFields.empty()) << "a removed field leaves every list";
}

TEST_F(Sensors, TriggersAndKillingVolumes)
{
	// A sensor given 4 where fields get 2, with a dynamic box on top of it so they touch in the
	// first frame.
	run("createBox('trigger', '', 0, 0, 1, 1, 0, 0, 0, true, false, 0) setAsSensor('trigger', true)\n"
		"setObjectParameter('trigger', 21, 4)\n"
		"createBox('box', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
	enable();
	frames(1);
	EXPECT_EQ("0", eval("objects.world.trigger.strength")) << "its removal timer ran out at once";
	run("removeObject('box') removeObject('trigger')");

	// The pit is a sensor given 1 for parameter 19; the projectile, the box given 1 for parameter
	// 34 and the one given 1 for parameter 1 all start inside it.
	run("createBox('pit', '', 0, 0, 1, 1, 0, 0, 0, true, false, 0) setAsSensor('pit', true)\n"
		"setObjectParameter('pit', 19, 1)\n"
		"createBox('shot', '', 0, 0, 1, 1, 1, 0, 0, true, true, 0) setActive('shot', true)\n"
		"createBox('stopper', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0) setObjectParameter('stopper', 34, 1)\n"
		"createBox('walker', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0) setObjectParameter('walker', 1, 1)\n");
	frames(1);
	// Moved out after meeting the pit, the three show in the next two frames what the volume left
	// on each; the walker's speed of 5 shows the damping at work.
	run("setPosition('shot', 10, 0) setPosition('stopper', 20, 0) setPosition('walker', 30, 0)\n"
		"setVelocity('walker', 5, 0)");
	frames(2);
	EXPECT_EQ("true", eval("objects.world.shot.killingVolumeRemovalTimerEnabled"));
	EXPECT_FLOAT_EQ(100.f, body("stopper")->GetLinearDamping());
	EXPECT_EQ("0", eval("objects.world.stopper.strength"));
	EXPECT_FLOAT_EQ(100.f, body("walker")->GetLinearDamping());
	// A damping of 100 over two frames is expected to take the walker's speed of 5 down to nearly
	// 0.
	EXPECT_NEAR(0.f, body("walker")->GetLinearVelocity().x, 1e-3f);

	// Removing an animated object inside the volume runs the exit without its body.
	run("setPosition('walker', 0, 0)");
	// One frame puts the walker back in contact with the pit, so the removal that follows has an
	// exit to run.
	frames(1);
	run("removeObject('walker')");
	EXPECT_EQ(nullptr, object("walker"));
}

TEST_F(Sensors, SettersNeedAnExistingObject)
{
	// All setters target an existing box in one run, together with linkSensor on a name that does
	// not exist.
	run("createBox('box', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
		"setSensorGravityMask('box', 4) setObjectGravityCategory('box', 6) setRevertGravity('box', true)\n"
		"setRevertGravityWithMultiplier('box', true, 3, 7) setSensorMinimumAndMaximumForces('box', 1, 2)\n"
		"setGravityForceMultiplier(2.5) linkSensor('nobody')");
	GameLua::RenderObjectData& box = *object("box");
	EXPECT_EQ(4, box.sensorGravityMask);
	EXPECT_EQ(6, box.gravityCategory);
	EXPECT_TRUE(box.revertGravity);
	EXPECT_TRUE(box.revertGravityLimited);
	// The multiplier passed as 3 is stored negated, while the speed limit 7 is kept as given.
	EXPECT_FLOAT_EQ(-3.f, box.revertMultiplier);
	EXPECT_FLOAT_EQ(7.f, box.revertSpeedLimit);
	EXPECT_FLOAT_EQ(1.f, box.sensorMinForce);
	EXPECT_FLOAT_EQ(2.f, box.sensorMaxForce);
	EXPECT_EQ("2.5", eval("getGravityForceMultiplier()"));
	// Each setter is called on an unknown name, and its error text must name the object it did not
	// find.
	for (const char* code : {"setSensorGravityMask('nobody', 1)", "setObjectGravityCategory('nobody', 1)",
			 "setRevertGravity('nobody', true)", "setRevertGravityWithMultiplier('nobody', true, 1, 1)",
			 "setSensorMinimumAndMaximumForces('nobody', 0, 1)"})
		EXPECT_NE(std::string::npos, error(code).find("nobody")) << code;
	// Only 'box' exists, so the failed lookups above must not have created entries for 'nobody'.
	EXPECT_EQ(1u, lua()->renderObjects().size()) << "no lookup inserts";
}

// A field left solid pulls nothing and is in the way: said once, at the step, with the line that
// made it a field; one made a sensor on a later line says nothing, nor does a field made again.
TEST_F(Sensors, AFieldThatIsNoSensorIsSaidOnceAtTheLineThatMadeIt)
{
	enable();
	testing::internal::CaptureStdout();
	// 'solid' is made a field on the chunk's second line and never made a sensor; 'late' is made a
	// field and then a sensor on the fourth line.
	run("createBox('solid', '', 0, 0, 2, 2, 0, 0, 0, true, false, 0)\n"
		"setObjectParameter('solid', 21, 2) setObjectParameter('solid', 27, 5)\n"
		"createBox('late', '', 10, 0, 2, 2, 0, 0, 0, true, false, 0) setObjectParameter('late', 21, 2)\n"
		"setAsSensor('late', true)");
	// Nothing is printed while the script runs; the check waits for a world step.
	EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("gravity field")) << "told at the step";
	testing::internal::CaptureStdout();
	frames(2);
	// Making 'solid' a field again, after the message was printed, must not print it a second
	// time.
	run("setObjectParameter('solid', 21, 2)");
	frames(2);
	const std::string log = testing::internal::GetCapturedStdout();
	const std::string line = "test:2: setObjectParameter: \"solid\" is a gravity field (kind 2) but not a sensor: it is solid, "
							 "objects bounce off it and it pulls none; call setAsSensor(\"solid\", true)\n";
	EXPECT_NE(std::string::npos, log.find(line)) << log;
	// The first and last matches are at the same place only if the message appears exactly once.
	EXPECT_EQ(log.find(line), log.rfind(line)) << log;
	EXPECT_EQ(std::string::npos, log.find("\"late\"")) << log;
}
