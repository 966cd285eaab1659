#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "topology/GeneralFuse.h"
#include "geometryData/ShapeList.h"
#include "support/Exceptions.h"
#include "support/LogCapture.h"
#include "support/ShapeBuilders.h"
#include "support/ShapeMeasures.h"

TEST(GeneralFuse, KernelErrorsAreReturnedByAlertName)
{
    // The kernel refuses a single argument; the alert's name is what callers report.
    TopTools_ListOfShape single;
    single.Append(boxAt(0, 0, 0));
    const GeneralFuseResult refused = runGeneralFuse(single, GeneralFuseOptions());
    EXPECT_TRUE(refused.failed());
    EXPECT_EQ(refused.errors, "BOPAlgo_AlertTooFewArguments");
    EXPECT_TRUE(refused.shape.IsNull());

    TopTools_ListOfShape two;
    two.Append(boxAt(0, 0, 0));
    two.Append(boxAt(0.5, 0, 0));
    const GeneralFuseResult fused = runGeneralFuse(two, GeneralFuseOptions());
    EXPECT_FALSE(fused.failed());
    EXPECT_EQ(countOf(fused.shape, TopAbs_SOLID), 3);
}

TEST(GeneralFuse, WarningsAreLoggedByNameAndTheResultKept)
{
    // Two equal self-intersecting (bow-tie) faces: the kernel fuses them with a warning.
    const auto bowTie = [] {
        return BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakePolygon(gp_Pnt(0.2, 0.2, 0.5), gp_Pnt(0.8, 0.8, 0.5),
                                                                  gp_Pnt(0.8, 0.2, 0.5), gp_Pnt(0.2, 0.8, 0.5), true)
                                           .Wire(),
                                       true)
            .Shape();
    };
    ShapeList list;
    list.add(bowTie());
    list.add(bowTie());
    const LogCapture warnings(el::Level::Warning);
    const TopoDS_Shape fused = list.fuse();
    EXPECT_FALSE(fused.IsNull());
    EXPECT_EQ(warnings.containing("General fuse warnings: BOPAlgo_AlertAcquiredSelfIntersection"),
              std::vector<std::string>{"General fuse warnings: BOPAlgo_AlertAcquiredSelfIntersection"});
}

// Two boxes of side s overlapping in an eighth of each, the second half a side
// beyond the first in every direction: 3 solids and (2 - 1/8) s^3 together.
// Within the reach of the Boolean operations they fuse right; a model beyond
// it (at 1e90, as a file in a tiny unit places it) is refused before the
// kernel runs, naming the farthest argument, its reach and the limit.
TEST(GeneralFuse, ModelsBeyondTheReachOfBooleanOperationsAreRefused)
{
    const auto overlapping = [](double side, double offset) {
        TopTools_ListOfShape arguments;
        arguments.Append(boxAt(offset, offset, offset, side, side, side));
        arguments.Append(boxAt(offset + side / 2, offset + side / 2, offset + side / 2, side, side, side));
        return arguments;
    };
    GeneralFuseOptions options;
    options.argumentNames = {"near", "far"};

    const double side = 6e8; // the second box reaches 9e8
    const GeneralFuseResult within = runGeneralFuse(overlapping(side, 0.0), options);
    ASSERT_FALSE(within.failed()) << within.errors;
    EXPECT_EQ(countOf(within.shape, TopAbs_SOLID), 3);
    EXPECT_NEAR(volumeOf(within.shape) / (side * side * side), 2.0 - 0.125, 1e-9);

    expectMessage([&] { runGeneralFuse(overlapping(1e89, 1e90), options); },
                  "General fuse: far reaches the coordinate 1.15e+90, beyond 1e+09, the farthest from the origin at "
                  "which the kernel's Boolean operations resolve a model; place the model nearer the origin or give "
                  "it in a larger unit");
}

namespace {

// A copy of the box whose corner at the origin claims the tolerance.
TopoDS_Shape withLooseCorner(const TopoDS_Shape& box, double tolerance)
{
    const TopoDS_Shape copy = BRepBuilderAPI_Copy(box).Shape();
    for (TopExp_Explorer vertices(copy, TopAbs_VERTEX); vertices.More(); vertices.Next()) {
        const TopoDS_Vertex& vertex = TopoDS::Vertex(vertices.Current());
        if (BRep_Tool::Pnt(vertex).Distance(gp_Pnt(0, 0, 0)) < 1e-9) {
            BRep_Builder().UpdateVertex(vertex, tolerance);
        }
    }
    return copy;
}

} // namespace

TEST(GeneralFuse, FuzzyLadderRisesByDecadesOfTheDiagonalWithinTheInputsTolerancesAndItsSmallestSolid)
{
    // Two 10-unit cubes side by side: a diagonal of sqrt(20^2 + 10^2 + 10^2),
    // and a smallest solid of diagonal 10 sqrt(3).
    const double d = std::sqrt(600.0);
    const auto pair = [](const TopoDS_Shape& first, const TopoDS_Shape& second) {
        TopTools_ListOfShape arguments;
        arguments.Append(first);
        arguments.Append(second);
        return arguments;
    };
    const TopoDS_Shape cube = boxAt(0, 0, 0, 10, 10, 10);
    const TopoDS_Shape beside = boxAt(10, 0, 0, 10, 10, 10);
    const double big = 1e5;
    const struct {
        const char* what;
        TopTools_ListOfShape arguments;
        std::vector<double> ladder;
    } cases[] = {
        // Nothing above ten times the confusion distance fits within 1e-7.
        {"tolerances of 1e-7", pair(cube, beside), {}},
        {"a corner of tolerance 2e-3", pair(withLooseCorner(cube, 2e-3), beside), {1e-7 * d, 1e-6 * d, 1e-5 * d}},
        {"a corner of tolerance 3e-5", pair(withLooseCorner(cube, 3e-5), beside), {1e-7 * d, 1e-6 * d}},
        // A cube of 0.02 (diagonal 0.0346) bounds the values by 3.46e-5.
        {"a small cube beside", pair(withLooseCorner(cube, 2e-3), boxAt(10, 0, 0, 0.02, 0.02, 0.02)),
         {1e-7 * std::sqrt(10.02 * 10.02 + 200), 1e-6 * std::sqrt(10.02 * 10.02 + 200)}},
        // A model this large gets a billionth of its diagonal whatever it claims.
        {"cubes of 1e5 of tolerance 1e-7", pair(boxAt(0, 0, 0, big, big, big), boxAt(big, 0, 0, big, big, big)),
         {1e-9 * d * 1e4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> ladder = fuzzyLadder(c.arguments);
        ASSERT_EQ(ladder.size(), c.ladder.size());
        for (std::size_t i = 0; i < ladder.size(); ++i) {
            // The boxes are widened by the tolerances they hold.
            EXPECT_NEAR(ladder[i], c.ladder[i], 1e-3 * c.ladder[i]);
        }
    }
}

TEST(GeneralFuse, WhenNoFuzzyValueMendsAFuseItsFirstFaultIsRaisedUnchanged)
{
    // An empty solid makes the kernel return an inverted solid of volume -1.5,
    // which no fuzzy value mends. A corner of tolerance 1e-3 opens the ladder:
    // the diagonal of [0, 1.5] x [0, 1] x [0, 1] is 2.06, so its rungs are
    // 2.06e-6 and 2.06e-5.
    TopTools_ListOfShape withEmpty;
    withEmpty.Append(withLooseCorner(unitCube(), 1e-3));
    withEmpty.Append(emptySolid());
    withEmpty.Append(boxAt(0.5, 0, 0));
    const LogCapture warnings(el::Level::Warning);
    expectMessage([&] { runGeneralFuse(withEmpty, GeneralFuseOptions()); },
                  "General fuse failed: the result holds a solid of non-positive volume -1.5, made from argument 2");
    EXPECT_EQ(warnings.containing("fuzzy"),
              std::vector<std::string>{
                  "General fuse: fused again with the fuzzy values 2.06e-06, 2.06e-05; none gives a sound result"});
}

// A solid without faces is dropped with the caller's own warning; a solid
// with faces is kept without a word.
TEST(GeneralFuse, FacelessSolidsAreDroppedWithTheCallersWarning)
{
    const LogCapture warnings(el::Level::Warning);
    EXPECT_FALSE(dropsFacelessSolid(unitCube(), "kept"));
    EXPECT_TRUE(dropsFacelessSolid(emptySolid(), "reader: an empty solid of file a.brep is ignored"));
    EXPECT_EQ(warnings.messages(el::Level::Warning),
              std::vector<std::string>{"reader: an empty solid of file a.brep is ignored"});
}
