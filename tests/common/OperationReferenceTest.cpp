/*
 * Checks that every typed script operation the game registers has names for its arguments and
 * results, and that the generated reference prints those names. The fixture builds a headless view
 * and a GL context so that scriptOperations and scriptOperationReference can read the
 * registrations. missingOperationNames compares catalogue entries with an OperationArguments table
 * and returns text naming each lack, empty when nothing lacks. splitOperationNames breaks a name
 * list at commas outside parentheses.
 */
#include "GameFixture.h"
#include "OperationArguments.h"
#include "OperationReference.h"
#include <gr/gl/GL_createContext.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using Entry = lua::OperationCatalogue::Entry;

// A typed entry has its flag false and its argument and result types as comma-separated words; raw
// below sets the flag true for an operation that reads its own arguments and carries its
// registration's words instead.
Entry typed(const std::string& name, const std::string& arguments, const std::string& results = "")
{
	return Entry{"", "topic", name, false, arguments, results};
}

Entry raw(const std::string& name, const std::string& words)
{
	return Entry{"", "topic", name, true, words, ""};
}

class OperationReferenceTest : public GameTest
{
protected:
	OperationReferenceTest()
	{
		// The view and the context are both 64 by 64, and the context presents through the view's
		// presentCurrent.
		m_view = new gr::gl::EGLHeadlessView(2, 64, 64);
		m_context = gr::gles2::GL_createContext(64, 64, gr::Context::ORIENTATION_PORTRAIT,
			&gr::gl::EGLHeadlessView::presentCurrent);
	}
};
}

// Every operation the game registers has a name for each argument and result: a new typed
// operation without its entry in OperationArguments.cpp fails here, and the reference with it.
TEST_F(OperationReferenceTest, EveryRegisteredOperationNamesEachArgument)
{
	const std::vector<Entry> entries = scriptOperations(m_context);
	// Over 250 entries guards against a catalogue read empty or cut short, on which the name check
	// below would pass with nothing to check.
	ASSERT_GT(entries.size(), 250u);
	EXPECT_EQ("", missingOperationNames(entries, operationArguments()));

	const std::string reference = scriptOperationReference(m_context);
	// Each row is matched whole: the operation, its argument names with their notes, then its
	// results; a raw operation shows its own words after *own:*.
	const char* const rows[] = {
		"| `createCircle` | name (string), sprite (string), x (number, units), y (number, units), radius (number, "
		"units), density (number, 0 static), friction (number), restitution (number), collisionEnabled (boolean), "
		"projectile (boolean), zOrder (number) |  |",
		"| `setScale` | name (string), scaleX (number, of the drawing; the body keeps its size), scaleY (number, of "
		"the drawing) |  |",
		"| `getAngle` | name (string) | angle (number, radians) |",
		"| `getStringWidth` | text (string) | width (number, pixels) |",
		"| `getLinearVelocity` | *own:* name | vx, vy |",
	};
	for (const char* row : rows)
		EXPECT_NE(std::string::npos, reference.find(row)) << row;
	// No row of an operation with arguments is left with bare types.
	EXPECT_EQ(std::string::npos, reference.find("| string, number")) << reference;
}

TEST(OperationArguments, EachLackIsNamed)
{
	// The base table names move's three arguments and speed's one result; each case adds to it
	// through extra.
	const std::vector<OperationArguments> names = {
		{"", "move", "name, x (units), y (units)", ""}, {"", "speed", "name", "speed (units per second)"}};
	struct Case
	{
		Entry entry;                            // registered besides move and speed, or in their place
		std::vector<OperationArguments> extra; // named besides them
		const char* said;                       // empty: nothing lacks
	};
	const Case cases[] = {
		{typed("move", "string, number, number"), {}, ""},
		{typed("clear", ""), {}, ""},
		{typed("fresh", "string"), {}, "fresh: no names for its arguments and results"},
		{typed("count", "", "integer"), {}, "count: no names for its arguments and results"},
		{typed("move", "string, number, number, boolean"), {}, "move: 3 argument names for 4 arguments"},
		{typed("move", "string, number"), {}, "move: 3 argument names for 2 arguments"},
		{typed("speed", "string"), {}, "speed: 1 result names for 0 results"},
		{raw("own", "a -> b"), {{"", "own", "a", "b"}}, "own: reads its own arguments: its registration's words"},
		{raw("bare", ""), {}, "bare: reads its own arguments and was registered without the words"},
		{typed("clear", ""), {{"", "gone", "name", ""}}, "gone: named but not registered"},
		{typed("clear", ""), {{"", "move", "name, x, y", ""}}, "move: named twice"},
		{typed("drawSprite", "string"), {{"res", "drawSprite", "name", ""}}, "res.drawSprite: named but not registered"},
	};
	for (const Case& c : cases)
	{
		std::vector<Entry> entries = {typed("move", "string, number, number"), typed("speed", "string", "number")};
		// An entry named move or speed replaces the base entry at its index, so a changed type
		// count meets the base names; for example, move with 4 types meets 3 names.
		if (c.entry.name == "move" || c.entry.name == "speed")
			entries[c.entry.name == "move" ? 0 : 1] = c.entry;
		else
			entries.push_back(c.entry);
		std::vector<OperationArguments> table = names;
		table.insert(table.end(), c.extra.begin(), c.extra.end());
		const std::string said = missingOperationNames(entries, table);
		// An empty expected text requires an empty answer; otherwise the answer need only contain
		// the expected text.
		if (*c.said == 0)
			EXPECT_EQ("", said) << c.entry.name;
		else
			EXPECT_NE(std::string::npos, said.find(c.said)) << c.entry.name << ": " << said;
	}
}

TEST(OperationArguments, NamesSplitOutsideTheirNotes)
{
	// Commas inside parentheses belong to the note, so "b (x, y)" stays one name.
	EXPECT_EQ((std::vector<std::string>{"a (0 or more; 1 real time)", "b (x, y)", "c"}),
		splitOperationNames("a (0 or more; 1 real time), b (x, y), c"));
	EXPECT_TRUE(splitOperationNames("").empty());
}
