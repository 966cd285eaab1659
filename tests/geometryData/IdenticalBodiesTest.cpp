// A body present twice at the same place is one region: the copy is dropped
// before the read's fuse, which gives that region too, only later.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <gp_Trsf.hxx>

#include "geometryData/GeometryData.h"
#include "geometryData/IdenticalBodies.h"
#include "geometryData/TopoEntity.h"
#include "support/LogCapture.h"
#include "support/ScratchDirectory.h"
#include "support/ShapeBuilders.h"
#include "support/ShapeMeasures.h"
#include "topology/ShapeAlgorithms.h"

namespace {

// A copy of its own (no shared sub-shape), as a second body of a file is.
TopoDS_Shape copyOf(const TopoDS_Shape& shape)
{
    return BRepBuilderAPI_Copy(shape).Shape();
}

TopoDS_Shape moved(const TopoDS_Shape& shape, double dx, double dy, double dz)
{
    gp_Trsf move;
    move.SetTranslation(gp_Vec(dx, dy, dz));
    return BRepBuilderAPI_Transform(shape, move, true).Shape();
}

// The prism of height 1 over the polygon.
TopoDS_Shape prismOn(const std::vector<gp_Pnt>& corners)
{
    BRepBuilderAPI_MakePolygon outline;
    for (const gp_Pnt& corner : corners) {
        outline.Add(corner);
    }
    outline.Close();
    return BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(outline.Wire(), true).Shape(), gp_Vec(0, 0, 1)).Shape();
}

} // namespace

TEST(IdenticalBodies, OnlyTheSameBodyAtTheSamePlaceRepeatsTheFirst)
{
    const TopoDS_Shape cube = unitCube();
    const TopoDS_Shape cyl = cylinder(0.5, 1);
    const struct {
        const char* what;
        std::vector<TopoDS_Shape> shapes;
        std::vector<int> repeats;
    } cases[] = {
        {"a cube twice", {cube, copyOf(cube)}, {-1, 0}},
        {"a cylinder three times among cubes", {boxAt(3, 0, 0), copyOf(cyl), cube, copyOf(cyl), copyOf(cyl)},
         {-1, -1, -1, 1, 1}},
        // Listed farther along x first: the earliest in the list is still kept.
        {"a cube moved by a micrometre, then twice", {moved(cube, 1e-6, 0, 0), copyOf(cube), copyOf(cube)},
         {-1, -1, 1}},
        {"a cube moved by a thousandth", {cube, moved(cube, 1e-3, 0, 0)}, {-1, -1}},
        {"a cube and the box of half its height", {cube, boxAt(0, 0, 0, 1, 1, 0.5)}, {-1, -1}},
        // The same eight corners and counts, other faces (volumes 1.5 and 1).
        {"prisms on the same corners taken in two orders",
         {prismOn({gp_Pnt(0, 0, 0), gp_Pnt(2, 0, 0), gp_Pnt(2, 2, 0), gp_Pnt(1, 0.5, 0)}),
          prismOn({gp_Pnt(0, 0, 0), gp_Pnt(2, 0, 0), gp_Pnt(1, 0.5, 0), gp_Pnt(2, 2, 0)})},
         {-1, -1}},
        {"a square twice: faces are left to the fuse", {squareAt(0, 0, 0), copyOf(squareAt(0, 0, 0))}, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(repeatedBodies(c.shapes), c.repeats);
    }
}

TEST(IdenticalBodiesRead, ACopyIsDroppedWithAWarningAndTheModelIsTheFusesOwn)
{
    const std::string directory = freshDirectory("identical-bodies-read");
    // A cylinder twice at the same place, crossing a cube beside it.
    const TopoDS_Shape cyl = moved(cylinder(0.5, 1), 1, 0.5, 0);
    const std::vector<TopoDS_Shape> bodies = {unitCube(), cyl, copyOf(cyl)};
    writeStepFile(compoundOf(bodies), directory + "/twice.step");

    GeometryData model(directory);
    const LogCapture warnings(el::Level::Warning);
    model.readCADfiles({"twice.step"});
    EXPECT_EQ(warnings.containing("again"),
              std::vector<std::string>{"readCADfiles: solid 3 of CAD file twice.step is solid 2 of CAD file "
                                       "twice.step again, at the same place; solid 2 of CAD file twice.step is kept"});

    // The kernel's own fuse of the three bodies: the cube less the cylinder,
    // the cylinder's half inside the cube, its half outside.
    const TopoDS_Shape reference = fused(bodies);
    std::vector<double> expected;
    for (TopExp_Explorer solid(reference, TopAbs_SOLID); solid.More(); solid.Next()) {
        expected.push_back(volumeOf(solid.Current()));
    }
    std::vector<double> read;
    std::vector<std::string> origins;
    for (const auto& entity : model.getEntities()) {
        if (entity->getDimension() == 3) {
            read.push_back(volumeOf(entity->getShape()));
            origins.push_back(entity->getOrigin());
        }
    }
    std::sort(expected.begin(), expected.end());
    std::sort(read.begin(), read.end());
    ASSERT_EQ(read.size(), 3u);
    ASSERT_EQ(expected.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_NEAR(read[i], expected[i], 1e-6);
    }
    // The same by hand: the cylinder's axis lies in the cube's face x = 1, so
    // half its pi/4 is inside the cube.
    EXPECT_NEAR(read[0], M_PI / 8, 1e-6);
    EXPECT_NEAR(read[1], M_PI / 8, 1e-6);
    EXPECT_NEAR(read[2], 1 - M_PI / 8, 1e-6);
    // Both halves of the cylinder come from both bodies that hold it.
    EXPECT_EQ(std::count(origins.begin(), origins.end(),
                         "solid 2 of CAD file twice.step and solid 3 of CAD file twice.step"),
              1);
}
