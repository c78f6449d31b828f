/*
 * Tests composite sprites read by CompoSpriteSet from encoded QF3D bytes: bounds over all parts,
 * placement under each anchor and under rotation, both file versions, parts that outlive their
 * sheet, and error messages that name the file. The fixture puts a 64x64 image into a temporary
 * bundle, cuts a sheet of three sprites from it, and serves those sprites by name through a
 * provider. read() wraps the bytes in a stream named logo.compo, which is the name every error is
 * expected to carry.
 */
#include "GameTestSupport.h"
#include <game/CompoSpriteSet.h>
#include <game/SpriteSheet.h>
#include <io/ByteArrayInputStream.h>
#include <cmath>

using namespace gametest;
using game::Anchor;

namespace
{
class CompoSprites : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_bundle.image("sheet.png", 64, 64);
		m_image = m_ctx.createImagefromBundle("sheet.png");
		m_provider.sheet = new game::SpriteSheet(m_image);
		// Arguments after the name are x, y, width, height and pivot; "big" is 40x30 with its
		// pivot at (20, 30), as BoundsCoverEveryPart checks.
		m_provider.sheet->createSprite("A", 0, 0, 10, 10, 0, 0);
		m_provider.sheet->createSprite("B", 10, 0, 10, 10, 0, 0);
		m_provider.sheet->createSprite("big", 0, 10, 40, 30, 20, 30);
	}

	lang::Ptr<game::CompoSpriteSet> read(const qf3d::Bytes& bytes)
	{
		io::ByteArrayInputStream in(bytes.data(), int(bytes.size()));
		in.setName("logo.compo");
		// The set looks up each part's sprite through m_provider while reading, so the sheet must
		// already be filled.
		return new game::CompoSpriteSet(in, &m_provider);
	}

	static std::vector<qf3d::CompoRecord> twoParts()
	{
		// Part A is at (0, 0) and part B is 20 right and 5 up of it; the three trailing records
		// are encoded but no test reads them back.
		return {{"pair", {{"A", 0, 0}, {"B", 20, -5}}, {{"x", 1, 2}, {"y", 3, 4}, {"z", 5, 6}}}};
	}

	Bundle m_bundle;
	RecordingContext m_ctx;
	lang::Ptr<gr::Image> m_image;
	SheetProvider m_provider;
};
}

TEST_F(CompoSprites, BoundsCoverEveryPart)
{
	// An empty composite has zero size and draws nothing, so no part list is required before draw.
	game::CompoSprite none;
	EXPECT_EQ(none.getWidth(), 0);
	EXPECT_EQ(none.getHeight(), 0);
	none.draw(&m_ctx, 0.f, 0.f, Anchor());
	EXPECT_TRUE(m_ctx.draws.empty());

	game::CompoSprite one;
	// A single part at (0, 0) gives the composite exactly that sprite's size and pivot.
	one.addSprite("big", 0.f, 0.f, m_provider.sheet->getSprite("big"));
	EXPECT_EQ(one.getWidth(), 40);
	EXPECT_EQ(one.getHeight(), 30);
	EXPECT_EQ(one.getPivotX(), 20);
	EXPECT_EQ(one.getPivotY(), 30);

	lang::Ptr<game::CompoSpriteSet> set = read(qf3d::encodeCompos(twoParts()));
	game::CompoSprite* pair = set->getCompoSprite("pair");
	ASSERT_TRUE(pair);
	// A covers x 0..10 and y 0..10; B at (20, -5) covers 20..30 and -5..5; the union is 30 wide
	// and 15 high, and the origin sits 5 below its top, giving pivot (0, 5).
	EXPECT_EQ(pair->getWidth(), 30);
	EXPECT_EQ(pair->getHeight(), 15);
	EXPECT_EQ(pair->getPivotX(), 0);
	EXPECT_EQ(pair->getPivotY(), 5);
	EXPECT_EQ(pair->getSpriteCount(), 2);
	EXPECT_EQ(pair->getSpriteEntry(1).name, "B");
	EXPECT_EQ(pair->getSpriteEntry(1).y, -5.f);
}

TEST_F(CompoSprites, AnchorsPlaceThePartsAndRotationTurnsThem)
{
	lang::Ptr<game::CompoSpriteSet> set = read(qf3d::encodeCompos(twoParts()));
	game::CompoSprite* pair = set->getCompoSprite("pair");
	struct Case
	{
		int v, h;
		// The bounds of pair are 30x15 with pivot (0, 5); e.g. BOTTOM RIGHT puts the box's corner
		// at (100, 100), so its top-left is (70, 85) and A is at (70, 90). For VCENTER the test
		// expects the whole number 98, not 97.5.
		float ax, ay; // where part A lands; B is 20 right and 5 up of it
	} cases[] = {
		{Anchor::TOP, Anchor::LEFT, 100, 105},
		{Anchor::VCENTER, Anchor::HCENTER, 85, 98},
		{Anchor::BOTTOM, Anchor::RIGHT, 70, 90},
		{Anchor::VPIVOT, Anchor::HPIVOT, 100, 100},
		{Anchor::BASELINE, Anchor::HPIVOT, 100, 100},
	};
	for (const Case& c : cases)
	{
		m_ctx.draws.clear();
		// Draws are recorded in part order, so draws[0] is A and draws[1] is B.
		pair->draw(&m_ctx, 100.f, 100.f, Anchor(c.v, c.h));
		ASSERT_EQ(m_ctx.draws.size(), 2u);
		EXPECT_EQ(m_ctx.draws[0].x, c.ax) << c.v << "," << c.h;
		EXPECT_EQ(m_ctx.draws[0].y, c.ay) << c.v << "," << c.h;
		EXPECT_EQ(m_ctx.draws[1].x, c.ax + 20) << c.v << "," << c.h;
		EXPECT_EQ(m_ctx.draws[1].y, c.ay - 5) << c.v << "," << c.h;
	}

	// A quarter turn: offsets turn with the state, each part about its own pivot, and the pivot is restored.
	m_ctx.draws.clear();
	gr::RenderState2D& rs = m_ctx.state;
	rs.angle = float(M_PI / 2);
	// The offset (10, 0) turned by this matrix is expected to become (0, 10), so the part's pivot
	// lands at (100, 110) and its top-left is that minus the pivot (20, 30), giving (80, 80).
	rs.rotation[0] = 0.f, rs.rotation[1] = 1.f, rs.rotation[2] = -1.f, rs.rotation[3] = 0.f;
	rs.pivot = math::float2(3.f, 4.f);
	lang::Ptr<game::CompoSpriteSet> big = read(qf3d::encodeCompos({{"big", {{"big", 10, 0}}, {}}}));
	big->getCompoSprite("big")->draw(&m_ctx, 100.f, 100.f, Anchor(Anchor::VPIVOT, Anchor::HPIVOT));
	ASSERT_EQ(m_ctx.draws.size(), 1u);
	EXPECT_EQ(m_ctx.draws[0].x, 100.f - 20.f);
	EXPECT_EQ(m_ctx.draws[0].y, 110.f - 30.f);
	EXPECT_EQ(m_ctx.draws[0].pivot.x, 20.f);
	EXPECT_EQ(m_ctx.draws[0].pivot.y, 30.f);
	// The render state's pivot is changed for each part and must be put back to (3, 4) afterwards.
	EXPECT_EQ(rs.pivot.x, 3.f);
	EXPECT_EQ(rs.pivot.y, 4.f);
}

TEST_F(CompoSprites, FilesOfBothVersionsReadTheSame)
{
	for (int version : {1, 2})
	{
		qf3d::Layout layout;
		layout.version = version;
		// Version 2 files also carry a chunk the reader does not know, which must be skipped
		// without changing the result.
		layout.unknownChunk = version == 2;
		lang::Ptr<game::CompoSpriteSet> set = read(qf3d::encodeCompos(twoParts(), layout));
		ASSERT_EQ(set->getCompoSprites().size(), 1u) << version;
		EXPECT_EQ(set->getCompoSprite("pair")->getWidth(), 30) << version;
		EXPECT_EQ(set->getCompoSprite("other"), nullptr);
	}
	// A composite of the same name replaces the first; a chunk of version 3 is skipped.
	qf3d::Bytes bytes = qf3d::container({qf3d::versioned(qf3d::Tag::COMP, 1, qf3d::compoBody({{"c", {{"A", 0, 0}}, {}}}, 1)),
		qf3d::versioned(qf3d::Tag::COMP, 3, qf3d::compoBody({{"d", {{"nothing", 0, 0}}, {}}}, 1)),
		qf3d::versioned(qf3d::Tag::COMP, 2, qf3d::compoBody({{"c", {{"A", 0, 0}, {"B", 10, 0}}, {}}}, 2))});
	// The version 3 chunk is skipped before its missing sprite "nothing" is looked up, and the
	// second "c" replaces the first, which leaves one composite of two parts.
	lang::Ptr<game::CompoSpriteSet> set = read(bytes);
	EXPECT_EQ(set->getCompoSprites().size(), 1u);
	EXPECT_EQ(set->getCompoSprite("c")->getSpriteCount(), 2);
}

TEST_F(CompoSprites, PartsOutliveTheirSheet)
{
	lang::Ptr<game::CompoSpriteSet> set = read(qf3d::encodeCompos(twoParts()));
	// Dropping the provider's reference to the sheet after reading must not stop the parts from
	// drawing.
	m_provider.sheet = nullptr;
	set->getCompoSprite("pair")->draw(&m_ctx, 0.f, 0.f, Anchor());
	EXPECT_EQ(m_ctx.draws.size(), 2u);
}

TEST_F(CompoSprites, ErrorsNameTheFile)
{
	EXPECT_EQ(thrownMessage([&] { read(qf3d::encodeCompos({{"c", {{"A", 0, 0}, {"ghost", 0, 0}}, {}}})); }),
		"Sprite \"ghost\" not loaded while loading logo.compo");
	// A chunk body without its container is rejected as malformed, again naming the stream.
	EXPECT_EQ(thrownMessage([&] { read(qf3d::compoBody(twoParts(), 1)); }), "Malformed QF3D file: logo.compo");
}
