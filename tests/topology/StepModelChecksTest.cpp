// Damaged STEP files the reader reads: each is refused with a message naming
// the file and the fault before the transfer (where it would crash), or read
// with a warning where the transfer does not reach the damage.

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
#include "topology/StepModelChecks.h"
#include "misc/Utilities.h"
#include "topology/KernelMessages.h"
#include "topology/ShapeAlgorithms.h"
#include "vemra_exception.h"

TEST(DamagedStepFiles, AreRefusedBeforeTheTransfer)
{
    const std::string directory = freshDirectory("damaged-step");
    const SoundStepTexts sound = writeSoundStepFiles(directory);
    const std::string& box = sound.box;
    const std::string& inch = sound.inch;

    // The first point of three coordinates, its last coordinate replaced.
    const std::regex point(R"(#(?:\d+) = CARTESIAN_POINT\('',\([^,()]+,[^,()]+,([^,()]+)\)\);)");
    const std::regex pointLabel(R"(#(\d+) = CARTESIAN_POINT\('',\([^,()]+,[^,()]+,[^,()]+\)\);)");
    std::smatch label;
    ASSERT_TRUE(std::regex_search(box, label, pointLabel));
    const std::string pointId = label[1].str();

    std::string vertexId;
    writeText(directory + "/dangling.step",
              replaceGroup(box, std::regex(R"(#(?:\d+) = VERTEX_POINT\('',(#\d+)\);)"), "#999999"));
    ASSERT_TRUE(std::regex_search(box, label, std::regex(R"(#(\d+) = VERTEX_POINT\('',#\d+\);)")));
    vertexId = label[1].str();
    writeText(directory + "/nan.step", replaceGroup(box, point, "NaN"));
    writeText(directory + "/infinite.step", replaceGroup(box, point, "1.E999"));
    writeText(directory + "/huge.step", replaceGroup(box, point, "1.E308"));
    writeText(directory + "/beyond.step", replaceGroup(box, point, "-3.E100"));
    ASSERT_NE(inch.find("LENGTH_MEASURE_WITH_UNIT(25.4,"), std::string::npos);
    writeText(directory + "/unit0.step",
              replaceGroup(inch, std::regex(R"(LENGTH_MEASURE_WITH_UNIT\((25\.4),)"), "0."));
    ASSERT_TRUE(std::regex_search(inch, label, std::regex(R"(#(\d+) = \( CONVERSION_BASED_UNIT\('INCH')")));
    const std::string unitId = label[1].str();

    // References changed to an entity of another type or to the entity itself:
    // the transfer dereferenced the empty part or recursed without end.
    ASSERT_TRUE(std::regex_search(box, label, std::regex(R"(#(\d+) = DIRECTION\()")));
    const std::string directionId = label[1].str();
    writeText(directory + "/vertexOnDirection.step",
              replaceGroup(box, std::regex(R"(#(?:\d+) = VERTEX_POINT\('',(#\d+)\);)"), "#" + directionId));
    ASSERT_TRUE(std::regex_search(box, label, std::regex(R"(#(\d+) = ORIENTED_EDGE\('',\*,\*,#\d+,)")));
    const std::string orientedId = label[1].str();
    writeText(directory + "/edgeOfItself.step",
              replaceGroup(box, std::regex(R"(#\d+ = ORIENTED_EDGE\('',\*,\*,(#\d+),)"), "#" + orientedId));

    // Two surface curves, each the 3D curve of the other.
    std::vector<std::string> curveIds;
    const std::regex surfaceCurve(R"(#(\d+) = SURFACE_CURVE\('',(#\d+),)");
    for (auto it = std::sregex_iterator(box.begin(), box.end(), surfaceCurve);
         it != std::sregex_iterator() && curveIds.size() < 2; ++it) {
        curveIds.push_back((*it)[1].str());
    }
    ASSERT_EQ(curveIds.size(), 2u);
    const auto curveOf = [](const std::string& id) { return std::regex("#" + id + R"( = SURFACE_CURVE\('',(#\d+),)"); };
    const std::string firstOnSecond = replaceGroup(box, curveOf(curveIds[0]), "#" + curveIds[1]);
    writeText(directory + "/curvesOnEachOther.step",
              replaceGroup(firstOnSecond, curveOf(curveIds[1]), "#" + curveIds[0]));

    const std::string failure = "Could not read STEP file " + directory + "/";
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"vertexOnDirection.step",
         failure + "vertexOnDirection.step: entity #" + vertexId + " lacks its point (a damaged reference)"},
        {"edgeOfItself.step",
         failure + "edgeOfItself.step: entity #" + orientedId + " refers to itself (a damaged reference)"},
        {"curvesOnEachOther.step", failure + "curvesOnEachOther.step: entities #" + curveIds[0] + ", #" + curveIds[1] +
                                       " refer to one another in a cycle (a damaged reference)"},
        {"dangling.step",
         failure + "dangling.step: Unresolved Reference, Ent.Id.#" + vertexId + " Param.n0 2 (Id.#999999)"},
        {"infinite.step", failure + "infinite.step: point #" + pointId + " has the coordinate inf" + outOfRange},
        {"huge.step", failure + "huge.step: point #" + pointId + " has the coordinate 1e+308" + outOfRange},
        {"beyond.step", failure + "beyond.step: point #" + pointId + " has the coordinate -3e+100" + outOfRange},
        {"unit0.step", failure + "unit0.step: unit #" + unitId +
                           " (INCH) has the conversion factor 0, not a positive finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        expectMessage([&] { readStepFile(directory + "/" + c.file); }, c.message);
    }
    // NaN is no STEP number: the reader would recover from it as from a
    // syntax error and read 0.
    expectMessage([&] { readStepFile(directory + "/nan.step"); },
                  failure + "nan.step: entity #" + pointId + " holds the number NaN, not a finite number");

    // The sound files around them read. The inch file holds the box's lengths
    // divided by 25.4 and the reader multiplies them back; a unit twice as
    // long gives eight times the volume.
    writeText(directory + "/double.step",
              replaceGroup(inch, std::regex(R"(LENGTH_MEASURE_WITH_UNIT\((25\.4),)"), "50.8"));
    EXPECT_NEAR(volumeOf(readStepFile(directory + "/box.step")), 6.0, 1e-9);
    EXPECT_NEAR(volumeOf(readStepFile(directory + "/inch.step")), 6.0, 1e-9);
    EXPECT_NEAR(volumeOf(readStepFile(directory + "/double.step")), 48.0, 1e-8);
}

TEST(DamagedStepFiles, SyntaxErrorsTheReaderRecoversFromAreWarnings)
{
    const std::string directory = freshDirectory("damaged-step-syntax");
    writeStepFile(boxAt(0, 0, 0, 1, 2, 3), directory + "/box.step");
    const std::string box = contentOf(directory + "/box.step");

    // A word in the protocol's definition, which no shape refers to.
    std::size_t line = 0;
    writeText(directory + "/protocol.step",
              replaceGroup(box, std::regex(R"(APPLICATION_PROTOCOL_DEFINITION()\('international standard',)"), " tzj",
                           &line));
    {
        LogCapture log(el::Level::Warning);
        EXPECT_NEAR(volumeOf(readStepFile(directory + "/protocol.step")), 6.0, 1e-9);
        const std::vector<std::string> warnings = log.containing("the reader recovered from a syntax error");
        ASSERT_EQ(warnings.size(), 1u);
        // The kernel numbers the line where it notices the fault: the next one.
        EXPECT_EQ(warnings[0], "STEP file " + directory + "/protocol.step: the reader recovered from a syntax error: "
                               "Undefined Parsing: Line " + std::to_string(line + 1) +
                                   ": Incorrect syntax: unexpected TYPE, expecting '('");
    }

    // The same fault beside a damaged reference of a vertex (to a direction)
    // is still refused: the entities the transfer reaches are checked.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(box, match, std::regex(R"(#(\d+) = VERTEX_POINT\('',#\d+\);)")));
    const std::string vertex = match[1].str();
    const std::string direction = idsOf(box, "DIRECTION", 1)[0];
    writeText(directory + "/protocolAndVertex.step",
              replaceGroup(contentOf(directory + "/protocol.step"),
                           std::regex("#" + vertex + R"( = VERTEX_POINT\('',(#\d+)\);)"), "#" + direction));
    expectMessage([&] { readStepFile(directory + "/protocolAndVertex.step"); },
                  "Could not read STEP file " + directory + "/protocolAndVertex.step: entity #" + vertex +
                      " lacks its point (a damaged reference)");
}

// FILE_NAME and FILE_DESCRIPTION carry no geometry: a `$` or an unquoted
// value there, which the reader reads past, is a warning naming the entity,
// and the box reads whole. FILE_SCHEMA names the protocol the file is read
// by, and a header slip beside a damaged reference in the data is no excuse
// for the reference.
TEST(DamagedStepFiles, HeaderSlipsTheReaderReadsPastAreWarnings)
{
    const std::string directory = freshDirectory("damaged-step-header");
    writeStepFile(boxAt(0, 0, 0, 1, 2, 3), directory + "/box.step");
    const std::string box = contentOf(directory + "/box.step");
    // The last parameter of FILE_NAME (authorisation), and the second of FILE_DESCRIPTION.
    const std::regex authorisation(R"(FILE_NAME\([^;]*,\s*('[^']*')\);)");
    const std::regex level(R"(FILE_DESCRIPTION\(\([^;]*\),('[^']*')\);)");
    const std::string slip = "the reader read past a slip in the header entity ";
    const struct {
        const char* file;
        std::string text;
        std::vector<std::string> warnings;
    } cases[] = {
        {"authorisation.step", replaceGroup(box, authorisation, "$"),
         {slip + "FILE_NAME, which carries no geometry: Parameter n0.7 (authorisation) not a quoted String"}},
        {"author.step", replaceGroup(box, std::regex(R"(FILE_NAME\('[^']*','[^']*',(\('[^']*'\)))"), "$"),
         {slip + "FILE_NAME, which carries no geometry: Parameter #3 (author) is not a LIST"}},
        {"level.step", replaceGroup(box, level, "$"),
         {slip + "FILE_DESCRIPTION, which carries no geometry: Parameter n0.2 (implementation_level) not a "
                 "quoted String"}},
        // Unquoted, the value is also a syntax error, on the line where it stands.
        {"unquoted.step", replaceGroup(box, authorisation, "Unknown"),
         {"the reader recovered from a syntax error: Undefined Parsing: Line 7: Incorrect syntax: unexpected ')', "
          "expecting '('",
          slip + "FILE_NAME, which carries no geometry: Parameter n0.7 (authorisation) not a quoted String"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeText(directory + "/" + c.file, c.text);
        LogCapture log(el::Level::Warning);
        int declared = 0;
        EXPECT_NEAR(volumeOf(readStepFile(directory + "/" + c.file, declared, c.file)), 6.0, 1e-9);
        std::vector<std::string> expected;
        for (const std::string& warning : c.warnings) {
            expected.push_back("STEP file " + std::string(c.file) + ": " + warning);
        }
        EXPECT_EQ(log.messages(el::Level::Warning), expected);
    }

    const std::string failure = "Could not read STEP file ";
    writeText(directory + "/schema.step",
              replaceGroup(box, std::regex(R"(FILE_SCHEMA\((\('[^']*'\))\);)"), "$"));
    int declared = 0;
    expectMessage([&] { readStepFile(directory + "/schema.step", declared, "schema.step"); },
                  failure + "schema.step: Parameter #1 (schema_identifiers) is not a LIST");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(box, match, std::regex(R"(#(\d+) = VERTEX_POINT\('',#\d+\);)")));
    writeText(directory + "/authorisationAndDangling.step",
              replaceGroup(replaceGroup(box, authorisation, "$"), std::regex(R"(#(?:\d+) = VERTEX_POINT\('',(#\d+)\);)"),
                           "#999999"));
    expectMessage([&] { readStepFile(directory + "/authorisationAndDangling.step", declared, "part.step"); },
                  failure + "part.step: Unresolved Reference, Ent.Id.#" + match[1].str() + " Param.n0 2 (Id.#999999)");
}

// A direction of zero length that the transfer reaches (in 3D, or in the
// parameters of a face) is refused naming the file and the entity; one that
// nothing refers to is harmless.
TEST(DamagedStepFiles, DirectionsOfZeroLengthAreNamed)
{
    const std::string directory = freshDirectory("damaged-step-direction");
    writeStepFile(boxAt(0, 0, 0, 1, 2, 3), directory + "/box.step");
    const std::string box = contentOf(directory + "/box.step");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(box, match, std::regex(R"(#(\d+) = DIRECTION\('',\([^,()]+,[^,()]+,[^,()]+\)\);)")));
    const std::string spatial = match[1].str();
    ASSERT_TRUE(std::regex_search(box, match, std::regex(R"(#(\d+) = DIRECTION\('',\([^,()]+,[^,()]+\)\);)")));
    const std::string planar = match[1].str();
    const auto zeroed = [&](const std::string& id, const std::string& zeros) {
        return replaceGroup(box, std::regex("#" + id + R"( = DIRECTION\('',\(([^)]*)\)\);)"), zeros);
    };
    const struct {
        const char* file;
        std::string text;
        std::string id;
    } cases[] = {
        {"spatial.step", zeroed(spatial, "0.,0.,0."), spatial},
        {"planar.step", zeroed(planar, "0.,-0."), planar},
    };
    int declared = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeText(directory + "/" + c.file, c.text);
        expectMessage([&] { readStepFile(directory + "/" + c.file, declared, c.file); },
                      "Could not read STEP file " + std::string(c.file) + ": direction #" + c.id + " has zero length");
    }
    writeText(directory + "/unused.step", withInstances(box, "#999999 = DIRECTION('',(0.,0.,0.));\n"));
    EXPECT_NEAR(volumeOf(readStepFile(directory + "/unused.step")), 6.0, 1e-9);
}

TEST(DamagedStepFiles, KernelMessagesCarryNoColoursOffATerminal)
{
    const std::string directory = freshDirectory("damaged-step-colours");
    writeStepFile(unitCube(), directory + "/box.step");
    writeText(directory + "/dangling.step",
              replaceGroup(contentOf(directory + "/box.step"), std::regex(R"(#(?:\d+) = VERTEX_POINT\('',(#\d+)\);)"),
                           "#999999"));
    std::string printed;
    {
        CoutCapture capture;
        EXPECT_THROW(readStepFile(directory + "/dangling.step"), vemra_exception);
        printed = capture.text();
    }
    // The kernel's own report of the fault, through its console printer.
    EXPECT_NE(printed.find("Unresolved Reference"), std::string::npos) << printed;
    // Under the test runner standard output is a pipe: no colours.
    if (!consoleMayColour()) {
        EXPECT_EQ(printed.find("\x1b["), std::string::npos) << printed;
    }
    int streamPrinters = 0;
    for (const Handle(Message_Printer) & printer : Message::DefaultMessenger()->Printers()) {
        if (auto stream = Handle(Message_PrinterOStream)::DownCast(printer)) {
            ++streamPrinters;
            EXPECT_EQ(stream->ToColorize(), consoleMayColour());
        }
    }
    EXPECT_GE(streamPrinters, 1);
}
