// Damaged STEP text: each is refused with a message naming the file and the
// fault before the reader sees it (where it would recurse or loop for ever).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Line.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pln.hxx>

#include "support/CoutCapture.h"
#include "support/DamagedInput.h"
#include "support/Exceptions.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/ScratchDirectory.h"
#include "support/ShapeBuilders.h"
#include "support/ShapeMeasures.h"
#include "topology/StepFileChecks.h"
#include "misc/Utilities.h"
#include "topology/KernelMessages.h"
#include "topology/ShapeAlgorithms.h"
#include "vemra_exception.h"

TEST(DamagedStepFiles, CyclesShortPointsAndFalseUnitsAreRefusedBeforeTheReader)
{
    const std::string directory = freshDirectory("damaged-step-cycles");
    const SoundStepTexts sound = writeSoundStepFiles(directory);
    const std::string& box = sound.box;
    const std::string& inch = sound.inch;

    // Oriented edges, each the edge element of the one before it, the last
    // closing the cycle on the first: the reader's check of the model
    // overflowed its stack.
    const std::vector<std::string> oriented = idsOf(box, "ORIENTED_EDGE", 5);
    const auto edgeCycle = [&](std::size_t length) {
        std::string text = box;
        for (std::size_t i = 0; i < length; ++i) {
            text = replaceGroup(text, std::regex("#" + oriented[i] + R"( = ORIENTED_EDGE\('',\*,\*,(#\d+),)"),
                                "#" + oriented[(i + 1) % length]);
        }
        return text;
    };
    writeText(directory + "/edges3.step", edgeCycle(3));
    writeText(directory + "/edges5.step", edgeCycle(5));

    // A replica of a curve that is a replica of the first (the transfer
    // overflowed its stack), the curve of an edge; a shell oriented on a
    // shell oriented on the first, the solid's shell (the transfer looped).
    const std::string edgeCurve = idsOf(box, "EDGE_CURVE", 1)[0];
    const std::string origin = idsOf(box, "CARTESIAN_POINT", 1)[0];
    const std::string replicas = withInstances(
        replaceGroup(box, std::regex("#" + edgeCurve + R"( = EDGE_CURVE\('',#\d+,#\d+,(#\d+),)"), "#900001"),
        "#900001 = CURVE_REPLICA('',#900002,#900003);\n#900002 = CURVE_REPLICA('',#900001,#900003);\n"
        "#900003 = CARTESIAN_TRANSFORMATION_OPERATOR_3D('',$,$,#" + origin + ",$,$);\n");
    writeText(directory + "/replicas.step", replicas);
    const std::string shells = withInstances(
        replaceGroup(box, std::regex(R"(MANIFOLD_SOLID_BREP\('',(#\d+)\);)"), "#900011"),
        "#900011 = ORIENTED_CLOSED_SHELL('',*,#900012,.T.);\n#900012 = ORIENTED_CLOSED_SHELL('',*,#900011,.F.);\n");
    writeText(directory + "/shells.step", shells);
    // An item that maps a representation holding the item itself.
    const std::string axis = idsOf(box, "AXIS2_PLACEMENT_3D", 1)[0];
    std::smatch match;
    ASSERT_TRUE(std::regex_search(box, match, std::regex(R"(#(\d+) = \( GEOMETRIC_REPRESENTATION_CONTEXT\(3\))")));
    writeText(directory + "/mapped.step",
              withInstances(box, "#900021 = MAPPED_ITEM('',#900022,#" + axis + ");\n#900022 = REPRESENTATION_MAP(#" +
                                     axis + ",#900023);\n#900023 = SHAPE_REPRESENTATION('',(#900021),#" +
                                     match[1].str() + ");\n"));

    // The first vertex's point with 2 and with 0 coordinates in a 3D model.
    const std::string vertexPoint = idsOf(box, "VERTEX_POINT", 1)[0];
    ASSERT_TRUE(std::regex_search(box, match, std::regex("#" + vertexPoint + R"( = VERTEX_POINT\('',#(\d+)\);)")));
    const std::string pointId = match[1].str();
    const std::regex coordinates("#" + pointId + R"( = CARTESIAN_POINT\('',(\([^()]*\))\);)");
    writeText(directory + "/point2.step", replaceGroup(box, coordinates, "(0.,0.)"));
    writeText(directory + "/point0.step", replaceGroup(box, coordinates, "()"));

    // Grams as the length unit; an inch defined by a factor whose unit is the inch.
    const std::regex lengthUnit(R"(#(\d+) = \( LENGTH_UNIT\(\) NAMED_UNIT\(\*\) SI_UNIT\(\.MILLI\.,\.METRE\.\) \);)");
    ASSERT_TRUE(std::regex_search(box, match, lengthUnit));
    const std::string millimetre = match[1].str();
    writeText(directory + "/gram.step",
              replaceGroup(box, std::regex(R"(LENGTH_UNIT\(\) NAMED_UNIT\(\*\) SI_UNIT\(\.MILLI\.,(\.METRE\.)\))"),
                           ".GRAM."));
    ASSERT_TRUE(std::regex_search(inch, match, std::regex(R"(#(\d+) = \( CONVERSION_BASED_UNIT\('INCH',#(\d+)\))")));
    const std::string inchUnit = match[1].str();
    const std::string factor = match[2].str();
    writeText(directory + "/unitCycle.step",
              replaceGroup(inch, std::regex("#" + factor + R"( = LENGTH_MEASURE_WITH_UNIT\([^,]+,(#\d+)\);)"),
                           "#" + inchUnit));

    // An inch defined as 25.4 radians.
    ASSERT_TRUE(std::regex_search(inch, match, std::regex(R"(#(\d+) = \( NAMED_UNIT\(\*\) PLANE_ANGLE_UNIT\(\))")));
    writeText(directory + "/inchOfAngles.step",
              replaceGroup(inch, std::regex("#" + factor + R"( = LENGTH_MEASURE_WITH_UNIT\([^,]+,(#\d+)\);)"),
                           "#" + match[1].str()));

    const std::string failure = "Could not read STEP file " + directory + "/";
    const std::string cycle = " refer to one another in a cycle (a damaged reference)";
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"edges3.step",
         failure + "edges3.step: entities #" + oriented[0] + ", #" + oriented[1] + ", #" + oriented[2] + cycle},
        {"edges5.step", failure + "edges5.step: entities #" + oriented[0] + ", #" + oriented[1] + ", #" + oriented[2] +
                            ", #" + oriented[3] + ", #" + oriented[4] + cycle},
        {"replicas.step", failure + "replicas.step: entities #900001, #900002" + cycle},
        {"shells.step", failure + "shells.step: entities #900011, #900012" + cycle},
        {"mapped.step", failure + "mapped.step: entities #900021, #900022, #900023" + cycle},
        {"point2.step",
         failure + "point2.step: point #" + pointId + " has 2 coordinates, fewer than the 3 dimensions of its model"},
        {"point0.step",
         failure + "point0.step: point #" + pointId + " has 0 coordinates, fewer than the 3 dimensions of its model"},
        {"gram.step", failure + "gram.step: length unit #" + millimetre +
                          " is not a length (an SI unit other than the metre)"},
        {"unitCycle.step", failure + "unitCycle.step: entities #" + inchUnit + ", #" + factor + cycle},
        {"inchOfAngles.step", failure + "inchOfAngles.step: length unit #" + inchUnit +
                                  " (INCH) is defined by a unit that is not a length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        expectMessage([&] { readStepFile(directory + "/" + c.file); }, c.message);
    }

    // Points of two coordinates in the parameters of faces (the file's
    // pcurves, in a 2D context) are sound: the box reads.
    ASSERT_NE(box.find("GEOMETRIC_REPRESENTATION_CONTEXT(2)"), std::string::npos);
    EXPECT_NEAR(volumeOf(readStepFile(directory + "/box.step")), 6.0, 1e-9);
}
