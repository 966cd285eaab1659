// The one soundness check of a shape entering the model: its numbers are
// checked before a repair may see it, its solids after, each part of the
// check named by its own source.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt.hxx>

#include "support/Exceptions.h"
#include "support/LogCapture.h"
#include "support/ShapeBuilders.h"
#include "topology/SolidSoundness.h"

namespace {

const std::string source = "CAD file part.step";
const std::string solidSource = "entity Part, CAD file part.step";

double volume(const TopoDS_Shape& shape)
{
    GProp_GProps properties;
    BRepGProp::VolumeProperties(shape, properties);
    return properties.Mass();
}

} // namespace

TEST(SoundnessEntry, TheRepairSeesOnlyShapesWhoseNumbersPassAndItsResultIsWhatTheSolidCheckJudges)
{
    // A vertex at NaN beside a cube: refused under the first source, and the
    // repair (which would spin or crash on it) never runs.
    TopoDS_Vertex nanVertex;
    BRep_Builder().MakeVertex(nanVertex, gp_Pnt(0, std::numeric_limits<double>::quiet_NaN(), 0), 1e-7);
    int repairs = 0;
    const SoundnessRepair counted = [&](const TopoDS_Shape& shape, bool&) {
        ++repairs;
        return shape;
    };
    expectMessage([&] { (void)checkSoundness(compoundOf(unitCube(), nanVertex), source, solidSource, counted); },
                  source + ": a vertex holds the number nan, not a finite number within the kernel's range");
    EXPECT_EQ(repairs, 0);

    // The repair's result is judged and returned, not the shape given: an
    // inside-out cube it returns is turned, with a warning under the solids'
    // source.
    const LogCapture warnings(el::Level::Warning);
    const TopoDS_Shape turned = checkSoundness(unitCube(), source, solidSource,
                                               [&](const TopoDS_Shape& shape, bool& kernelCheckPassed) {
                                                   ++repairs;
                                                   kernelCheckPassed = false;
                                                   return shape.Reversed();
                                               });
    EXPECT_EQ(repairs, 1);
    EXPECT_NEAR(volume(turned), 1.0, 1e-9);
    const std::vector<std::string> named = warnings.containing("inside out");
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].rfind(solidSource + ": solid 1: it is inside out", 0), 0u) << named[0];

    // Without a repair the shape given is judged as it is.
    const TopoDS_Shape cube = unitCube();
    EXPECT_TRUE(checkSoundness(cube, source, solidSource).IsSame(cube));
}
