/*
 * Checks the script's joint calls against the Box2D world they build. Each test runs script text
 * through the fixture's run, then reads the outcome twice: as the Box2D joint found by name, and
 * as the record kept in objects.joints, comparing the counts of both. The Joints fixture gives
 * every test the same three unit boxes in a row on the x axis (post at 0, arm at 3, other at 6),
 * so anchors and lengths below can be worked out by hand. A mistake comes back either as a script
 * error, which must leave both counts unchanged, or as a line on stdout, which must appear once
 * for each script line while the joint is still made.
 */
#include "PhysicsFixture.h"
#include <cfloat>
#include <cmath>

namespace
{
class Joints : public PhysicsTest
{
protected:
	void SetUp() override
	{
		PhysicsTest::SetUp();
		// The seventh argument is 0 for post only, and the expected messages further down call
		// post static and arm moving. The x positions 0, 3 and 6 are what every anchor sum in
		// these tests relies on.
		run("createBox('post', '', 0, 0, 1, 1, 0, 0.5, 0, true, false, 0)\n"
			"createBox('arm', '', 3, 0, 1, 1, 1, 0.5, 0, true, false, 0)\n"
			"createBox('other', '', 6, 0, 1, 1, 1, 0.5, 0, true, false, 0)\n");
	}

	// A plain static_cast of whatever findJoint returns, so nothing checks the joint's type: the
	// caller must name the Box2D class that matches it. A null result stays null, which the
	// ASSERT_NE checks rely on.
	template <class J> J* joint(const std::string& name) { return static_cast<J*>(lua()->findJoint(name)); }
};
}

TEST_F(Joints, EachTypeGetsItsDefaultsInBox2DAndTheScriptTable)
{
	// Only the required fields are given, so every check below reads a default. The type numbers
	// are 3 hinge, 4 slider, 0 weld and 5 timer link, as the message table in a later test spells
	// out.
	run("createJoint({type = 3, name = 'hinge', end1 = 'post', end2 = 'arm'})\n"
		"createJoint({type = 4, name = 'slider', end1 = 'arm', end2 = 'other', x1 = 0.5, worldAxisX = 1})\n"
		"createJoint({type = 0, name = 'weld', end1 = 'post', end2 = 'other', breakable = true, breakForce = 7})\n"
		"createJoint({type = 5, name = 'link', end1 = 'post', end2 = 'other'})\n");
	b2RevoluteJoint* hinge = joint<b2RevoluteJoint>("hinge");
	ASSERT_NE(nullptr, hinge);
	EXPECT_FALSE(hinge->IsLimitEnabled());
	EXPECT_FALSE(hinge->IsMotorEnabled());
	EXPECT_FLOAT_EQ(0.f, hinge->GetLowerLimit());
	EXPECT_FLOAT_EQ(b2_pi, hinge->GetUpperLimit());
	EXPECT_FLOAT_EQ(10000.f, hinge->GetMaxMotorTorque());
	EXPECT_EQ("false", eval("objects.joints.hinge.backAndForth"));
	EXPECT_EQ("0", eval("objects.joints.hinge.collideConnected"));
	EXPECT_EQ("post", eval("objects.joints.hinge.end1"));

	b2PrismaticJoint* slider = joint<b2PrismaticJoint>("slider");
	ASSERT_NE(nullptr, slider);
	EXPECT_TRUE(slider->IsLimitEnabled());
	EXPECT_TRUE(slider->IsMotorEnabled());
	EXPECT_FLOAT_EQ(0.f, slider->GetMotorSpeed());
	EXPECT_FLOAT_EQ(5.f, slider->GetUpperLimit());
	EXPECT_FLOAT_EQ(10000.f, slider->GetMaxMotorForce());
	// arm is end1 at x 3, and x1 = 0.5 is taken in its frame: 3 + 0.5 gives 3.5.
	EXPECT_FLOAT_EQ(3.5f, slider->GetAnchorA().x) << "end1's world point of (x1, y1)";
	EXPECT_EQ("true", eval("objects.joints.slider.backAndForth"));
	EXPECT_EQ("1", eval("objects.joints.slider.worldAxisX"));

	b2WeldJoint* weld = joint<b2WeldJoint>("weld");
	ASSERT_NE(nullptr, weld);
	// With no anchor given, post at 0 and other at 6 put the weld's anchor at 3.
	EXPECT_FLOAT_EQ(3.f, weld->GetAnchorA().x) << "midway between the two ends";
	EXPECT_EQ("true", eval("objects.joints.weld.breakable"));
	EXPECT_EQ("7", eval("objects.joints.weld.breakForce"));

	EXPECT_EQ(nullptr, lua()->findJoint("link")) << "a timer link has no Box2D joint";
	EXPECT_EQ("1", eval("objects.joints.link.destroyTimer"));
	// Four records, one per createJoint, but only three Box2D joints, because the link exists only
	// in the script's records.
	EXPECT_EQ(4u, lua()->jointCount());
	EXPECT_EQ(3, lua()->world()->GetJointCount());
	// The weld and the link both join post and other, and both ends are marked; arm's flag is not
	// checked here.
	EXPECT_TRUE(object("post")->jointed);
	EXPECT_TRUE(object("other")->jointed);
}

TEST_F(Joints, DistanceAnchorsFollowTheRoundedCoordType)
{
	// d2 is made while arm is turned a quarter turn, so its x2 = 0.5 lands at world (3, 0.5), and
	// its length from post's (0.5, 0) is fixed at hypot(2.5, 0.5). Turning arm back then carries
	// that same local anchor to (3.5, 0), which is what the table expects. coordType 2.4 rounds to
	// 2 and 2.5 rounds to 3.
	run("setRotation('arm', 1.5707963)\n"
		"createJoint({type = 1, name = 'd2', end1 = 'post', end2 = 'arm', coordType = 2.4, x1 = 0.5, y1 = 0, x2 = 0.5, y2 = 0})\n"
		"setRotation('arm', 0)\n"
		"createJoint({type = 1, name = 'd3', end1 = 'post', end2 = 'arm', coordType = 2.5})\n"
		"createJoint({type = 1, name = 'd0', end1 = 'post', end2 = 'arm'})\n"
		"createJoint({type = 1, name = 'd1', end1 = 'post', end2 = 'arm', coordType = 1, x1 = 0, y1 = 1, x2 = 3, y2 = 1})\n"
		"createJoint({type = 1, name = 'd1args', end1 = 'post', end2 = 'arm', coordType = 1}, nil, nil, nil, nil, 0, 2, 3, 2)\n"
		"createJoint({type = 1, name = 'rigid', end1 = 'post', end2 = 'arm', frequency = 0})\n");
	// d3 joins the centres like d0, but is expected to have length 1 rather than the 3 between the
	// centres. d1 takes world anchors from the table's x1 to y2; d1args takes them from arguments
	// 6 to 9, here (0, 2) and (3, 2).
	struct Case
	{
		const char* name;
		// The expected world anchors A and B after arm is turned back, and the rest length fixed
		// when the joint was made.
		float ax, ay, bx, by, length;
	} cases[] = {
		{"d2", 0.5f, 0.f, 3.5f, 0.f, std::hypot(2.5f, 0.5f)},
		{"d3", 0.f, 0.f, 3.f, 0.f, 1.f},
		{"d0", 0.f, 0.f, 3.f, 0.f, 3.f},
		{"d1", 0.f, 1.f, 3.f, 1.f, 3.f},
		{"d1args", 0.f, 2.f, 3.f, 2.f, 3.f},
	};
	for (const Case& c : cases)
	{
		b2DistanceJoint* j = joint<b2DistanceJoint>(c.name);
		ASSERT_NE(nullptr, j) << c.name;
		EXPECT_NEAR(c.ax, j->GetAnchorA().x, 1e-4f) << c.name;
		EXPECT_NEAR(c.ay, j->GetAnchorA().y, 1e-4f) << c.name;
		EXPECT_NEAR(c.bx, j->GetAnchorB().x, 1e-4f) << c.name;
		EXPECT_NEAR(c.by, j->GetAnchorB().y, 1e-4f) << c.name;
		EXPECT_NEAR(c.length, j->GetLength(), 1e-4f) << c.name;
		EXPECT_GT(j->GetStiffness(), 0.f) << c.name << ": frequency 4 is a spring";
		// A spring may stretch without bound; only a rigid joint, as below, pins its min and max
		// length to its rest length.
		EXPECT_FLOAT_EQ(FLT_MAX, j->GetMaxLength()) << c.name;
	}
	EXPECT_EQ("2", eval("objects.joints.d2.coordType"));
	EXPECT_EQ("3", eval("objects.joints.d3.coordType"));
	EXPECT_EQ("4", eval("objects.joints.d0.frequency"));
	EXPECT_EQ("0.5", eval("objects.joints.d0.dampingRatio"));

	// With frequency = 0 the joint is a rod: no stiffness, and min and max length both equal to
	// the rest length.
	b2DistanceJoint* rigid = joint<b2DistanceJoint>("rigid");
	EXPECT_FLOAT_EQ(0.f, rigid->GetStiffness());
	EXPECT_FLOAT_EQ(rigid->GetLength(), rigid->GetMinLength());
	EXPECT_FLOAT_EQ(rigid->GetLength(), rigid->GetMaxLength());

	// The spring's parameters are recomputed from what joints[name] keeps.
	run("setJointParameters({name = 'rigid', frequency = 2})");
	EXPECT_GT(rigid->GetStiffness(), 0.f);
	EXPECT_FLOAT_EQ(FLT_MAX, rigid->GetMaxLength());
	EXPECT_EQ("2", eval("objects.joints.rigid.frequency"));
	// The change works the other way too: a spring set to frequency 0 becomes rigid, its max
	// length dropping from FLT_MAX to its length.
	run("setJointParameters({name = 'd0', frequency = 0})");
	b2DistanceJoint* d0 = joint<b2DistanceJoint>("d0");
	EXPECT_FLOAT_EQ(0.f, d0->GetStiffness());
	EXPECT_FLOAT_EQ(d0->GetLength(), d0->GetMaxLength());
}

TEST_F(Joints, BadDescriptionsAreScriptErrorsThatMakeNothing)
{
	// Two good joints come first, so each refused case below can be checked to leave exactly these
	// two, both in the records and in the world.
	run("createJoint({type = 4, name = 'slider', end1 = 'post', end2 = 'arm', worldAxisX = 1})\n"
		"createJoint({type = 0, name = 'weld', end1 = 'post', end2 = 'other'})");
	struct Case
	{
		const char* code;
		const char* message;
	} cases[] = {
		{"createJoint({type = 0, name = 'j', end1 = 'post', end2 = 'nobody'})", "Joint bodies are not defined! (j)"},
		{"createJoint({type = 0, name = 'j', end1 = 'arm', end2 = 'arm'})", "one body (j)"},
		{"createJoint({type = 4, name = 'j', end1 = 'post', end2 = 'arm', lowerLimit = 2, upperLimit = 1})", "above its upper limit (j)"},
		{"createJoint({type = 3, name = 'j', end1 = 'post', end2 = 'arm', limit = true, lowerLimit = 2, upperLimit = 1})", "above its upper limit (j)"},
		{"createJoint({type = 3, name = 'j', end1 = 'post', end2 = 'arm', motorSpeed = 0/0})", "motorSpeed is not a finite number (j)"},
		{"createJoints({{type = 0, name = 'j', end1 = 'post', end2 = 'arm'}, 5})", "not a table"},
		{"setJointParameters({name = 'slider', lowerLimit = 6, motorSpeed = 3})", "above its upper limit (slider)"},
		{"setJointParameters({name = 'nosuch', motorSpeed = 3})", "Joint not found (nosuch)"},
		{"setRevoluteJointSpeed('slider', 3)", "not revolute (slider)"},
	};
	for (const Case& c : cases)
	{
		// The returned error text is searched for a fragment, so only the case's key words are
		// pinned down, not the whole message.
		const std::string message = error(c.code);
		EXPECT_NE(std::string::npos, message.find(c.message)) << c.code << ": " << message;
		// The counts stay at 2 even for createJoints, whose first table is valid: a single bad
		// entry refuses the whole list.
		EXPECT_EQ(2u, lua()->jointCount()) << c.code;
		EXPECT_EQ(2, lua()->world()->GetJointCount()) << c.code;
		EXPECT_EQ("nil", eval("objects.joints.j")) << c.code;
	}
	// The refused setJointParameters call carried a valid motorSpeed = 3 beside its bad lowerLimit
	// = 6, which lies above the slider's default upper limit of 5; neither part took hold.
	b2PrismaticJoint* slider = joint<b2PrismaticJoint>("slider");
	EXPECT_FLOAT_EQ(0.f, slider->GetMotorSpeed()) << "nothing of a refused call applies";
	EXPECT_FLOAT_EQ(0.f, slider->GetLowerLimit());

	// An unknown type is logged and recorded nowhere.
	run("createJoint({type = 2, name = 'odd', end1 = 'post', end2 = 'arm'})");
	// Type 2 raises no script error (run would have failed the test), yet nothing is counted or
	// recorded.
	EXPECT_EQ(2u, lua()->jointCount());
	EXPECT_EQ("nil", eval("objects.joints.odd"));

	// One call's limits are one pair: raising both past the old upper limit is fine.
	run("setJointParameters({name = 'slider', lowerLimit = 6, upperLimit = 8, motor = false, maxTorque = 5})");
	// The new pair is checked as a pair: 6 is below 8, so the call passes even though 6 lies above
	// the old upper limit of 5. For a slider, maxTorque sets the max motor force.
	EXPECT_FLOAT_EQ(6.f, slider->GetLowerLimit());
	EXPECT_FLOAT_EQ(8.f, slider->GetUpperLimit());
	EXPECT_FALSE(slider->IsMotorEnabled());
	EXPECT_FLOAT_EQ(5.f, slider->GetMaxMotorForce());
	EXPECT_EQ("6", eval("objects.joints.slider.lowerLimit"));
	EXPECT_EQ("false", eval("objects.joints.slider.motor"));
}

TEST_F(Joints, MotorsReverseAtTheirLimits)
{
	// The hinge's limits are both 0, so it sits at a limit from the start. The slider has neither
	// its motor nor its limit on.
	run("createJoint({type = 3, name = 'hinge', end1 = 'post', end2 = 'arm', motor = true, limit = true, motorSpeed = 2,\n"
		"  lowerLimit = 0, upperLimit = 0})\n"
		"createJoint({type = 4, name = 'slider', end1 = 'post', end2 = 'other', worldAxisX = 1, motor = false,\n"
		"  limit = false, motorSpeed = -1})\n");
	b2RevoluteJoint* hinge = joint<b2RevoluteJoint>("hinge");
	b2PrismaticJoint* slider = joint<b2PrismaticJoint>("slider");
	// Each call made at a limit flips the sign of the speed: 2 becomes -2, and the next call turns
	// it back to 2.
	run("checkJointLimits('hinge')");
	EXPECT_FLOAT_EQ(-2.f, hinge->GetMotorSpeed());
	run("checkJointLimits('hinge')");
	EXPECT_FLOAT_EQ(2.f, hinge->GetMotorSpeed());
	// The speed of -1 is turned to 1, away from the lower limit.
	run("checkJointLimits('slider')");
	EXPECT_FLOAT_EQ(1.f, slider->GetMotorSpeed()) << "at the lower limit whatever the limit and motor state";
	run("checkJointLimits('slider')");
	EXPECT_FLOAT_EQ(1.f, slider->GetMotorSpeed()) << "the upper reversal needs limit and motor";
	// setRevoluteJointSpeed sets the speed outright, with no sign flip, even though the hinge is
	// still at its limits.
	run("setRevoluteJointSpeed('hinge', 0.5)");
	EXPECT_FLOAT_EQ(0.5f, hinge->GetMotorSpeed());
}

TEST_F(Joints, BreakableJointsBreakAboveTheirForceAndGoAfterTheUpdate)
{
	run("createJoint({type = 0, name = 'weld', end1 = 'arm', end2 = 'other', breakable = true, breakForce = 10})\n"
		"createJoint({type = 3, name = 'hinge', end1 = 'post', end2 = 'arm'})");
	enable();
	// A force of 10 against a breakForce of 10 holds, because the weld breaks only above its
	// force; at 10.5 it goes.
	run("removeBreakableJointsFromObject('arm', 10)");
	EXPECT_EQ(2u, lua()->jointCount()) << "a force equal to the break force holds";
	run("removeBreakableJointsFromObject('arm', 10.5)");
	// The record and the count drop at once, while the Box2D joint waits in the queue until the
	// next update. A script reading objects.joints therefore sees the break before the world does.
	EXPECT_EQ(1u, lua()->jointCount());
	EXPECT_EQ(1u, lua()->queuedJointCount());
	EXPECT_EQ("nil", eval("objects.joints.weld"));
	EXPECT_EQ(2, lua()->world()->GetJointCount()) << "the Box2D joint waits for the queue";
	// One frame of 1/30 s drains the queue, leaving only the hinge in the world.
	frame(1.f / 30.f);
	EXPECT_EQ(0u, lua()->queuedJointCount());
	EXPECT_EQ(1, lua()->world()->GetJointCount());

	// A body destroyed with a queued joint takes it along; the queue does not destroy it again.
	run("createJoint({type = 0, name = 'weld2', end1 = 'arm', end2 = 'other', breakable = true, breakForce = 1})\n"
		"removeBreakableJointsFromObject('other', 2)\n"
		"removeObject('other')");
	// The break queues weld2, then removing other destroys weld2 along with its body. The next
	// frame must drain the queue without touching that joint again, leaving the hinge alone in the
	// world.
	EXPECT_EQ(1u, lua()->queuedJointCount());
	frame(1.f / 30.f);
	EXPECT_EQ(0u, lua()->queuedJointCount());
	EXPECT_EQ(1, lua()->world()->GetJointCount());
}

TEST_F(Joints, AProjectileHitBreaksJointsInsideTheStepWhereCreatingOnesIsRefused)
{
	// shot starts at (0, 0) moving at 20 along x toward target at (3, 0), which it touches after
	// about 2 units, some 0.1 s. The callback runs inside the world step and records through pcall
	// what each refused joint call raised, so the step carries on.
	run("deadBlocks = {} loadLevel(levelPath .. '/good')\n"
		"createBox('post', '', 0, 5, 1, 1, 0, 0.5, 0, true, false, 0)\n"
		"createBox('arm', '', 3, 5, 1, 1, 1, 0.5, 0, true, false, 0)\n"
		"createBox('shot', '', 0, 0, 1, 1, 1, 0, 0, true, true, 0) setActive('shot', true)\n"
		"createBox('target', '', 3, 0, 1, 1, 0, 0, 0, true, false, 0)\n"
		"createJoint({type = 0, name = 'weld', end1 = 'target', end2 = 'arm', breakable = true, breakForce = 1})\n"
		"setVelocity('shot', 20, 0)\n"
		"err = nil\n"
		"createJoint({type = 3, name = 'hinge', end1 = 'post', end2 = 'arm'})\n"
		"function projectileCollision(p, t)\n"
		"  local ok, e = _G.pcall(createJoint, {type = 0, name = 'late', end1 = 'post', end2 = 'arm'})\n"
		"  err = e\n"
		"  lockedDestroy = _G.select(2, _G.pcall(destroyJoint, 'hinge'))\n"
		"  lockedRemove = _G.select(2, _G.pcall(removeJointsFromObject, 'post'))\n"
		"end");
	enable();
	// Five frames of 1/30 s make 1/6 s, which covers the hit.
	for (int i = 0; i < 5; ++i)
		frame(1.f / 30.f);
	EXPECT_EQ("nil", eval("objects.joints.weld"));
	// The weld, with breakForce 1, broke on the hit; the hinge, made beforehand, stays.
	EXPECT_EQ(1, lua()->world()->GetJointCount()) << "the hinge stays";
	EXPECT_NE(std::string::npos, eval("err").find("locked")) << eval("err");
	EXPECT_NE(std::string::npos, eval("lockedDestroy").find("locked"));
	EXPECT_NE(std::string::npos, eval("lockedRemove").find("locked"));
	// The refusal says where the change belongs.
	EXPECT_NE(std::string::npos, eval("lockedRemove").find("do it in removeBlocks, called after the step (post)"))
		<< eval("lockedRemove");
	// None of the refused calls took effect: the hinge still joins post, and late was never
	// recorded.
	EXPECT_EQ("post", eval("objects.joints.hinge.end1"));
	EXPECT_EQ("nil", eval("objects.joints.late"));
}

TEST_F(Joints, RemovalAtAnObjectAndTimerLinks)
{
	// When arm goes, the link's destroyTimer 3 passes to its surviving end and arms other's
	// removal timer. The hinge also joined arm and goes with it, leaving only the weld between
	// post and other.
	run("createJoint({type = 5, name = 'link', end1 = 'arm', end2 = 'other', destroyTimer = 3})\n"
		"createJoint({type = 3, name = 'hinge', end1 = 'post', end2 = 'arm'})\n"
		"createJoint({type = 0, name = 'weld', end1 = 'post', end2 = 'other'})\n"
		"removeObject('arm')");
	EXPECT_TRUE(object("other")->removalTimerEnabled);
	EXPECT_FLOAT_EQ(3.f, object("other")->removalTimer);
	EXPECT_EQ(1u, lua()->jointCount());
	EXPECT_EQ("nil", eval("objects.joints.link"));
	EXPECT_EQ("nil", eval("objects.joints.hinge"));

	// Removing the joints at post takes the hinge, the link and the weld; the link's timer of 2
	// goes to arm, its end other than post.
	run("createBox('arm', '', 3, 0, 1, 1, 1, 0.5, 0, true, false, 0)\n"
		"createJoint({type = 3, name = 'hinge', end1 = 'post', end2 = 'arm'})\n"
		"createJoint({type = 5, name = 'link', end1 = 'arm', end2 = 'post', destroyTimer = 2})\n"
		"removeJointsFromObject('post')");
	EXPECT_EQ(0u, lua()->jointCount());
	EXPECT_EQ(0, lua()->world()->GetJointCount());
	EXPECT_FLOAT_EQ(2.f, object("arm")->removalTimer);

	// Two joints share one name, and each destroyJoint call takes only one of them, the Box2D
	// hinge first.
	run("createJoint({type = 3, name = 'twice', end1 = 'post', end2 = 'arm'})\n"
		"createJoint({type = 5, name = 'twice', end1 = 'post', end2 = 'arm'})\n"
		"destroyJoint('twice')");
	EXPECT_EQ(1u, lua()->jointCount()) << "the joint goes before the link of that name";
	EXPECT_EQ(0, lua()->world()->GetJointCount());
	// The second call takes the link; the third finds nothing and raises no error, since run would
	// otherwise fail the test.
	run("destroyJoint('twice') destroyJoint('twice')");
	EXPECT_EQ(0u, lua()->jointCount());
}

TEST_F(Joints, JoinedObjectsLearnOfEachOther)
{
	// post becomes a sensor; arm becomes a bubble, through a definition naming a block of bubble
	// material; other and goal become level goals. Four links then tie them together.
	run("blockTable.blocks.soap = {material = 'bubble'}\n"
		"objects.world.post.sensorType = 1\n"
		"createJoint({type = 5, name = 'l1', end1 = 'post', end2 = 'arm'})\n"
		"objects.world.other.levelGoal = true objects.world.arm.definition = 'soap'\n"
		"createJoint({type = 5, name = 'l2', end1 = 'other', end2 = 'arm'})\n"
		"createBox('goal', '', 9, 0, 1, 1, 1, 0.5, 0, true, false, 0) objects.world.goal.levelGoal = true\n"
		"createJoint({type = 5, name = 'l3', end1 = 'goal', end2 = 'arm'})\n"
		"createJoint({type = 5, name = 'l4', end1 = 'goal', end2 = 'post'})\n");
	// post is in l1 and l4, and the link made last, l4, names goal.
	EXPECT_EQ("goal", eval("objects.world.post.linkedObject")) << "the latest link with a sensor";
	EXPECT_EQ("post", eval("objects.world.arm.linkedObject"));
	// other sees arm as its bubble. arm, linked to the two goals by l2 and then l3, lists them in
	// that order.
	EXPECT_EQ("arm", eval("objects.world.other.linkedBubble"));
	EXPECT_EQ("other,goal", eval("_G.table.concat(objects.world.arm.linkedTargets, ',')"));
	EXPECT_EQ("post", eval("objects.world.goal.linkedObject"));
}

TEST_F(Joints, AMistakenFieldIsSaidOnceAtTheScriptLineAndTheJointIsMadeAsWithoutIt)
{
	struct Case
	{
		const char* code;
		const char* line;
		int madeType; // the Box2D joint made, or -1 for none
	} cases[] = {
		{"createJoint({type = 3, name = 'j', end1 = 'post', end2 = 'arm', motor = 1, motorSpeed = 2})",
			"joint \"j\": motor is 1, not a boolean (true or false): it is taken as left out (false)", e_revoluteJoint},
		{"createJoint({type = 4, name = 'j', end1 = 'post', end2 = 'arm', worldAxisX = 1, limit = 'yes'})",
			"joint \"j\": limit is \"yes\", not a boolean (true or false): it is taken as left out (true)", e_prismaticJoint},
		{"createJoint({type = 1, name = 'j', end1 = 'post', end2 = 'arm', frequency = {}})",
			"joint \"j\": frequency is a table, not a number: it is taken as left out (4)", e_distanceJoint},
		{"createJoint({type = 2, name = 'j', end1 = 'post', end2 = 'arm'})",
			"joint \"j\": type 2 is no joint type (0 or \"weld\", 1 or \"distance\", 3 or \"revolute\", 4 or \"prismatic\", "
			"5 or \"timer\"); no joint is made",
			-1},
		{"createJoint({type = 'hinge', name = 'j', end1 = 'post', end2 = 'arm'})",
			"joint \"j\": type \"hinge\" is no joint type (0 or \"weld\", 1 or \"distance\", 3 or \"revolute\", 4 or "
			"\"prismatic\", 5 or \"timer\"); no joint is made",
			-1},
		{"createJoint({type = 3, name = 'j', end1 = 'post', end2 = 'arm', motorspeed = 2})",
			"joint \"j\": no joint reads the field motorspeed (did you mean motorSpeed?); it is ignored", e_revoluteJoint},
		{"createJoint({type = 3, name = 'j', end1 = 'post', end2 = 'arm', frequency = 2})",
			"joint \"j\": a revolute joint does not read frequency (read by distance); it is ignored", e_revoluteJoint},
		{"createJoint({type = 3, name = 'j', end1 = 'post', end2 = 'arm', x2 = 3, y2 = 0})",
			"joint \"j\": x2, y2 are not read by a revolute joint (its one anchor is x1, y1 of the table, in end1's frame); "
			"they are ignored",
			e_revoluteJoint},
		{"createJoint({type = 1, name = 'j', end1 = 'post', end2 = 'arm', x1 = 0.5})",
			"joint \"j\": x1 is not read by a distance joint of coordType 0 (coordType 0 joins the two bodies' centres); "
			"it is ignored",
			e_distanceJoint},
		{"createJoint({type = 3, name = 'j', end1 = 'post', end2 = 'arm'}, nil, nil, nil, nil, 0, 0, 3, 0)",
			"joint \"j\": arguments 6 to 9 (world anchors) are read only by a distance joint of coordType 1; a revolute "
			"joint ignores them (its one anchor is x1, y1 of the table, in end1's frame)",
			e_revoluteJoint},
		// World coordinates where end1's own frame is meant: the pin lies in neither body.
		{"createJoint({type = 3, name = 'j', end1 = 'arm', end2 = 'post', x1 = 3.5, y1 = 0})",
			"joint \"j\": its anchor x1, y1 = (3.5, 0) in end1 arm's frame is the world point (6.5, 0), outside both arm "
			"and post: x1, y1 are measured from end1's centre along its axes, not in world coordinates (are the ends "
			"swapped?)",
			e_revoluteJoint},
		// A slider without an axis holds end2 on no line.
		{"createJoint({type = 4, name = 'j', end1 = 'post', end2 = 'arm'})",
			"joint \"j\": a prismatic joint without an axis (worldAxisX and worldAxisY are 0 or left out): nothing keeps "
			"end2 on a line, it only keeps its angle; give the direction of the slide, as worldAxisY = 1 for up and down",
			e_prismaticJoint},
		// The moving object as end1 against a static end2: motor and limits act the other way round.
		{"createJoint({type = 4, name = 'j', end1 = 'arm', end2 = 'post', worldAxisX = 1})",
			"joint \"j\": end2 post is static and end1 arm moves: the slider moves end1, so its motor and limits act on "
			"arm the other way round (a positive motorSpeed moves it against the axis); are the ends swapped? end2 is the "
			"object that slides",
			e_prismaticJoint},
		// The pin on post's edge, inside a body: only the ends' kinds tell.
		{"createJoint({type = 3, name = 'j', end1 = 'arm', end2 = 'post', x1 = -2.5, motor = true, motorSpeed = 2})",
			"joint \"j\": end2 post is static and end1 arm moves: the hinge turns end1, so its motor and limits act on "
			"arm the other way round (a positive motorSpeed turns it anticlockwise); are the ends swapped? end2 is the "
			"object that turns",
			e_revoluteJoint},
		{"createJoint({type = 3, name = 'j', end1 = 'post', end2 = 'arm', limit = true, lowerLimit = -90, upperLimit = 6})",
			"joint \"j\": lowerLimit -90 lies outside one turn (-6.283 to 6.283): a hinge's limits are radians, not "
			"degrees? (-90 degrees is -1.571 radians: math.rad(-90))",
			e_revoluteJoint},
		// A spring below 0 is a rod; one above half the steps' rate is more than the steps can follow.
		{"createJoint({type = 1, name = 'j', end1 = 'post', end2 = 'arm', frequency = -2})",
			"joint \"j\": frequency -2 is below 0: the joint is rigid, as with frequency 0 (a rod); give a frequency "
			"above 0 for a spring (a car's suspension: 2 to 6 hertz)",
			e_distanceJoint},
		{"createJoint({type = 1, name = 'j', end1 = 'post', end2 = 'arm', frequency = 15.5})",
			"joint \"j\": frequency 15.5 hertz is above 15, half the 30 physics steps a second: the steps cannot follow a "
			"spring that fast, which holds like a rod and jolts its ends (a car bounces or flips); give at most 15 (a "
			"car's suspension: 2 to 6)",
			e_distanceJoint},
	};
	// Case n gets the name jn and sits on script line n, so each message can be told apart by its
	// name and by the line in its prefix.
	int n = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.code);
		// Each case a joint of its own name, at a line of its own: a mistake is said once for each line.
		const std::string name = "j" + std::to_string(++n);
		// Replaces every occurrence, resuming the search after the inserted text so that a
		// replacement containing the searched text is not matched again.
		const auto named = [&](std::string text, const std::string& from, const std::string& to) {
			for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
				text.replace(at, from.size(), to);
			return text;
		};
		const std::string code = named(c.code, "'j'", "'" + name + "'");
		testing::internal::CaptureStdout();
		// Twice in a loop, with the joint gone in between: the mistake is said once.
		run(std::string(size_t(n - 1), '\n') + "for i = 1, 2 do " + code + " destroyJoint('" + name + "') end");
		const std::string log = testing::internal::GetCapturedStdout();
		const std::string line = "test:" + std::to_string(n) + ": createJoint: " +
			named(c.line, "joint \"j\"", "joint \"" + name + "\"") + "\n";
		EXPECT_NE(std::string::npos, log.find(line)) << log;
		// find and rfind agree only when the line occurs exactly once, even though the loop made
		// the call twice.
		EXPECT_EQ(log.find(line), log.rfind(line)) << log;
		// The same script line again, this time without destroying the joint, so it can be looked
		// up; the capture has ended by now.
		run(std::string(size_t(n - 1), '\n') + code);
		b2Joint* made = lua()->findJoint(name);
		// An unknown type makes nothing; every other mistake still makes a joint of the asked
		// type, as if the wrong field were left out.
		if (c.madeType < 0)
			EXPECT_EQ(nullptr, made);
		else
		{
			ASSERT_NE(nullptr, made);
			EXPECT_EQ(c.madeType, made->GetType());
		}
		// Removed so that no case's joint still joins post and arm while later cases run.
		run("destroyJoint('" + name + "')");
	}
	// As left out: the hinge's motor stays off; the slider's limit on.
	testing::internal::CaptureStdout();
	run("createJoint({type = 3, name = 'm', end1 = 'post', end2 = 'arm', motor = 1, motorSpeed = 2})");
	// Ends the capture; the warning's text is not checked here.
	testing::internal::GetCapturedStdout();
	EXPECT_FALSE(joint<b2RevoluteJoint>("m")->IsMotorEnabled());
}

TEST_F(Joints, AHingesChangedLimitsInDegreesAreSaidOnce)
{
	// limit = true with the default limits, so only the later calls bring degrees in.
	run("createJoint({type = 3, name = 'hinge', end1 = 'post', end2 = 'arm', limit = true})");
	testing::internal::CaptureStdout();
	run("for i = 1, 2 do setJointParameters({name = 'hinge', lowerLimit = -30, upperLimit = 45}) end\n"
		"setJointParameters({name = 'hinge', lowerLimit = -0.5, upperLimit = 0.7})");
	const std::string log = testing::internal::GetCapturedStdout();
	EXPECT_EQ("test:1: setJointParameters: joint \"hinge\": lowerLimit -30 and upperLimit 45 lie outside one turn (-6.283 "
			  "to 6.283): a hinge's limits are radians, not degrees? (-30 and 45 degrees are -0.5236 and 0.7854 radians: "
			  "math.rad(-30) and math.rad(45))\n",
		log);
	// The radian call, made after the warned ones, leaves its limits in force.
	EXPECT_FLOAT_EQ(0.7f, joint<b2RevoluteJoint>("hinge")->GetUpperLimit());
}

TEST_F(Joints, TypesByNameAndGoodTablesSayNothing)
{
	testing::internal::CaptureStdout();
	// Each table here is correct, some of them close to a warning. free's limits of ±6.28 lie
	// inside one turn (±6.283). loose's x1 = -5.5, measured from other at 6, gives world x 0.5, on
	// post's edge, so no anchor warning is raised.
	run("createJoint({type = 'revolute', name = 'hinge', end1 = 'post', end2 = 'arm', motor = true, motorSpeed = 1,\n"
		"  limit = true, lowerLimit = -1, upperLimit = 1, x1 = 0.5, y1 = 0, collideConnected = false})\n"
		"createJoints({{type = 'weld', name = 'weld', end1 = 'arm', end2 = 'other', x1 = 1.5, x2 = -1.5, breakable = true,\n"
		"  breakForce = 3}, {type = 'distance', name = 'spring', end1 = 'post', end2 = 'other', coordType = 2, x1 = 0,\n"
		"  y1 = 0, x2 = 0, y2 = 0, frequency = 2, dampingRatio = 0.3},\n"
		"  {type = 'prismatic', name = 'slider', end1 = 'post', end2 = 'other', worldAxisX = 1, backAndForth = false},\n"
		"  {type = 'timer', name = 'link', end1 = 'post', end2 = 'arm', destroyTimer = 2}})\n"
		"createJoint({type = 1, name = 'd1', end1 = 'post', end2 = 'arm', coordType = 1}, nil, nil, nil, nil, 0, 2, 3, 2)\n"
		"createJoint({type = 3, name = 'free', end1 = 'arm', end2 = 'other', x1 = 0.5, motor = true, limit = true,\n"
		"  lowerLimit = -6.28, upperLimit = 6.28})\n"
		"createJoint({type = 3, name = 'loose', end1 = 'other', end2 = 'post', x1 = -5.5})\n");
	EXPECT_EQ("", testing::internal::GetCapturedStdout());
	EXPECT_EQ(e_revoluteJoint, lua()->findJoint("hinge")->GetType());
	// A type given by name is stored in the record as its number: revolute as 3, timer as 5.
	EXPECT_EQ("3", eval("objects.joints.hinge.type"));
	EXPECT_EQ(e_weldJoint, lua()->findJoint("weld")->GetType());
	EXPECT_EQ(e_distanceJoint, lua()->findJoint("spring")->GetType());
	EXPECT_EQ(e_prismaticJoint, lua()->findJoint("slider")->GetType());
	EXPECT_EQ("5", eval("objects.joints.link.type"));
}

TEST_F(Joints, AnEndThatNamesNoObjectIsNamedWithItsEnd)
{
	const struct
	{
		const char* code;
		const char* message;
	} cases[] = {
		{"createJoint({type = 3, name = 'j', end1 = 'pots', end2 = 'arm'})",
			"Joint bodies are not defined! (j): end1 \"pots\" names no object"},
		{"createJoint({type = 3, name = 'j', end1 = 'post', end2 = 'amr'})",
			"Joint bodies are not defined! (j): end2 \"amr\" names no object"},
		{"createJoint({type = 3, name = 'j', end2 = 'nobody'})",
			"Joint bodies are not defined! (j): end1 is missing; end2 \"nobody\" names no object"},
	};
	for (const auto& c : cases)
	{
		const std::string message = error(c.code);
		EXPECT_NE(std::string::npos, message.find(std::string("createJoint: ") + c.message + "\nCall stack:\ntest(1)\n"))
			<< message;
		// No joint exists before these cases, so the count stays 0 after each refusal.
		EXPECT_EQ(0u, lua()->jointCount());
	}
}

TEST_F(Joints, AChangeOfTheWrongKindIsSaidAndLeavesTheJointAsItIs)
{
	run("createJoint({type = 3, name = 'hinge', end1 = 'post', end2 = 'arm'})\n"
		"createJoint({type = 1, name = 'spring', end1 = 'post', end2 = 'other'})");
	testing::internal::CaptureStdout();
	// Each wrong value is skipped on its own. The hinge's motor = 1 is left off while motorSpeed 2
	// still applies, and frequency 20 is warned about but applied.
	run("for i = 1, 2 do setJointParameters({name = 'hinge', motor = 1, motorSpeed = 2}) end\n"
		"setJointParameters({name = 'spring', frequency = 'high'})\n"
		"setJointParameters({name = 'spring', frequency = 20})");
	const std::string log = testing::internal::GetCapturedStdout();
	for (const char* line : {"test:1: setJointParameters: joint \"hinge\": motor is 1, not a boolean (true or false): it is left as it is\n",
			 "test:2: setJointParameters: joint \"spring\": frequency is \"high\", not a number: it is left as it is\n",
			 "test:3: setJointParameters: joint \"spring\": frequency 20 hertz is above 15, half the 30 physics steps a "
			 "second: the steps cannot follow a spring that fast, which holds like a rod and jolts its ends (a car "
			 "bounces or flips); give at most 15 (a car's suspension: 2 to 6)\n"})
	{
		EXPECT_NE(std::string::npos, log.find(line)) << log;
		EXPECT_EQ(log.find(line), log.rfind(line)) << log;
	}
	b2RevoluteJoint* hinge = joint<b2RevoluteJoint>("hinge");
	EXPECT_FALSE(hinge->IsMotorEnabled());
	EXPECT_FLOAT_EQ(2.f, hinge->GetMotorSpeed()) << "the rest of the change applies";
	EXPECT_EQ("20", eval("objects.joints.spring.frequency")) << "a fast spring is made as asked";
}

// A loop that makes nine hinges of one mistake says it once, naming the first; another line of the
// same mistake is said too.
TEST_F(Joints, AMistakeIsSaidOnceForEachLineOfScript)
{
	testing::internal::CaptureStdout();
	run("for i = 1, 9 do createJoint({type = 3, name = 'flap' .. i, end1 = 'post', end2 = 'arm', limit = true, lowerLimit = -57, upperLimit = 57}) end\n"
		"createJoint({type = 3, name = 'last', end1 = 'post', end2 = 'arm', limit = true, lowerLimit = -57, upperLimit = 57})");
	const std::string degrees = ": lowerLimit -57 and upperLimit 57 lie outside one turn (-6.283 to 6.283): a hinge's "
								"limits are radians, not degrees? (-57 and 57 degrees are -0.9948 and 0.9948 radians: "
								"math.rad(-57) and math.rad(57))\n";
	EXPECT_EQ("test:1: createJoint: joint \"flap1\"" + degrees + "test:2: createJoint: joint \"last\"" + degrees,
		testing::internal::GetCapturedStdout());
	// All ten hinges are made despite the warnings.
	EXPECT_EQ(10u, lua()->jointCount());
}
