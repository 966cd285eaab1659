#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GroupFixtures.h"
#include "geometryData/BoundaryGroup.h"
#include "geometryData/DomainGroup.h"
#include "geometryData/GeometryData.h"
#include "support/ScratchDirectory.h"

using namespace groupFixtures;

namespace {

// The members' shapes, in member order.
std::vector<TopoDS_Shape> memberShapes(const Group& group)
{
    std::vector<TopoDS_Shape> shapes;
    for (const auto& member : group.getEntities()) {
        shapes.push_back(member->getShape());
    }
    return shapes;
}

// The group's shape is what the kernel's general fuse makes of its members.
void expectFusedShape(const Group& group, double volume, int solids, int faces)
{
    SCOPED_TRACE(group.getName());
    const TopoDS_Shape shape = group.getShape();
    const TopoDS_Shape reference = fused(memberShapes(group));
    EXPECT_NEAR(volumeOf(shape), volume, 1e-9);
    EXPECT_NEAR(volumeOf(reference), volume, 1e-9);
    EXPECT_EQ(countOf(shape, TopAbs_SOLID), solids);
    EXPECT_EQ(countOf(reference, TopAbs_SOLID), solids);
    EXPECT_EQ(countOf(shape, TopAbs_FACE), faces);
    EXPECT_EQ(countOf(reference, TopAbs_FACE), faces);
}

} // namespace

// Two rows of touching unit boxes, [0,2]x[0,2]x[0,1], and a box [1.5,2.5]x[0,1]x[0,1]
// overlapping the box at x in [1,2] by half. "All" names every solid, as the
// partition's own fuse does; "Row" the two boxes at y in [1,2], which the
// overlap does not reach.
TEST(GroupShapeTest, GroupOfPartitionPiecesIsTheirFuse)
{
    GeometryData model(freshDirectory("groups/GroupShapeOfPieces"));
    std::vector<std::string> all;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const std::string name = "B" + std::to_string(i) + std::to_string(j);
            model.addEntity(entity(boxAt(i, j, 0), name));
            all.push_back(name);
        }
    }
    model.addEntity(entity(boxAt(1.5, 0, 0), "Cap"));
    all.push_back("Cap");
    model.addDomain(std::make_shared<DomainGroup>(groupEntry("All", all), model.getEntities()));
    model.addDomain(std::make_shared<DomainGroup>(groupEntry("Row", {"B01", "B11"}), model.getEntities()));
    model.partition();
    model.finalize();

    // All: three whole boxes, B10 cut at x = 1.5, the cap's own half: 6 pieces.
    const auto everything = model.getDomain("All");
    ASSERT_EQ(everything->getEntities().size(), 6U);
    // Faces by hand: a bottom and a top face per piece (12) and the side
    // faces along the layout's lines in xy: x = 0, 1, 1.5, 2, 2.5 give 2, 2,
    // 1, 2, 1; y = 0, 1, 2 give 4, 4, 2 (the cut at x = 1.5 splits the face
    // y = 1 of the box above too).
    expectFusedShape(*everything, 4.5, 6, 12 + 8 + 10);
    const auto row = model.getDomain("Row");
    ASSERT_EQ(row->getEntities().size(), 2U);
    // 6 + 6 - 1 shared, and the lower face of B11 split at x = 1.5.
    expectFusedShape(*row, 2.0, 2, 12);
}

// Members that overlap or merely touch are fused: the shape is split where
// they overlap and shares the faces where they touch.
TEST(GroupShapeTest, OverlappingMembersAreFused)
{
    struct Case {
        std::string what;
        std::vector<TopoDS_Shape> members;
        double volume;
        int solids;
        int faces;
    };
    const std::vector<Case> cases = {
        // [0,1] and [0.5,1.5] in x: three slabs, 6 + 5 + 5 faces.
        {"overlapping", {boxAt(0, 0, 0), boxAt(0.5, 0, 0)}, 1.5, 3, 16},
        // Touching along x = 1: 6 + 6 - 1 faces.
        {"touching", {boxAt(0, 0, 0), boxAt(1, 0, 0)}, 2.0, 2, 11},
        // A cube inside another: the inner one and the shell around it, which
        // bounds the hole with the inner cube's faces.
        {"nested", {box(0, 0, 0, 2, 2, 2), box(0.5, 0.5, 0.5, 1.5, 1.5, 1.5)}, 8.0, 2, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GeometryData model(freshDirectory("groups/GroupShapeOverlap"));
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.members.size(); ++i) {
            names.push_back("M" + std::to_string(i + 1));
            model.addEntity(entity(c.members[i], names.back()));
        }
        model.addDomain(std::make_shared<DomainGroup>(groupEntry("Members", names), model.getEntities()));
        model.finalize();
        const auto group = model.getDomain("Members");
        ASSERT_EQ(group->getEntities().size(), c.members.size());
        const TopoDS_Shape shape = group->getShape();
        const TopoDS_Shape reference = fused(c.members);
        EXPECT_NEAR(volumeOf(shape), c.volume, 1e-9);
        EXPECT_EQ(countOf(shape, TopAbs_SOLID), c.solids);
        EXPECT_EQ(countOf(shape, TopAbs_FACE), c.faces);
        EXPECT_EQ(countOf(reference, TopAbs_FACE), c.faces);
    }
}

// A group read before its entities change keeps the shape of the entities it
// was read with, however late its fuse runs.
TEST(GroupShapeTest, ShapeFollowsTheMembersAsRead)
{
    GeometryData model(freshDirectory("groups/GroupShapeAsRead"));
    model.addEntity(entity(boxAt(0, 0, 0), "Left"));
    model.addEntity(entity(boxAt(0.5, 0, 0), "Right"));
    model.addDomain(std::make_shared<DomainGroup>(groupEntry("Both", {"Left", "Right"}), model.getEntities()));
    model.getEntity("Right")->setShape(boxAt(5, 0, 0));
    const TopoDS_Shape shape = model.getDomain("Both")->getShape();
    EXPECT_NEAR(volumeOf(shape), 1.5, 1e-9);
    EXPECT_EQ(countOf(shape, TopAbs_SOLID), 3);
}
