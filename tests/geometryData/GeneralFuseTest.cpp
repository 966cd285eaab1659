#include <gtest/gtest.h>

#include "geometryData/GeneralFuse.h"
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
