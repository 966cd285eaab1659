// Damaged BREP text, built by the tests from sound files: each is refused
// with a message naming the file and the fault before the kernel's reader
// reads past its end or crashes.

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
#include "topology/BrepFileChecks.h"
#include "topology/InputChecks.h"
#include "misc/Utilities.h"
#include "topology/KernelMessages.h"
#include "topology/ShapeAlgorithms.h"
#include "vemra_exception.h"

namespace {

// Integrates the volume with a relative precision of 1e-9, tight enough that the 1e-6 comparisons
// against 2π below test the geometry that was read rather than the integration.
double preciseVolume(const TopoDS_Shape& shape)
{
    GProp_GProps properties;
    BRepGProp::VolumeProperties(shape, properties, 1e-9);
    return properties.Mass();
}

} // namespace

// Writes two sound files: the rich shape (with triangles, without normals, format version 3) and a
// box. It then saves damaged copies of their text and expects readBrepFile to refuse each one with
// the exact message in the table.
TEST(DamagedBrepFiles, AreRefusedBeforeTheKernelReadsPastTheirEnd)
{
    const std::string directory = freshDirectory("damaged-brep");
    BRepTools::Write(richShape(), (directory + "/rich.brep").c_str(), true, false, TopTools_FormatVersion_VERSION_3,
                     Message_ProgressRange());
    BRepTools::Write(boxAt(0, 0, 0, 1, 2, 3), (directory + "/box.brep").c_str());
    const std::string rich = contentOf(directory + "/rich.brep");
    const std::string box = contentOf(directory + "/box.brep");

    // Cut inside the last section (the shapes) and inside the first curve section.
    const std::size_t shapes = rich.find("\nTShapes ");
    ASSERT_NE(shapes, std::string::npos);
    // Keeps the text up to 95% of the way through the TShapes section. For example, if 1000 bytes
    // follow the header's position, the cut falls 950 bytes after it, so the file ends inside the
    // shape list rather than in a geometry section.
    writeText(directory + "/cutInShapes.brep", rich.substr(0, shapes + (rich.size() - shapes) * 95 / 100));
    const std::size_t curves = rich.find("\nCurve2ds ");
    // Forty bytes past the Curve2ds header cuts inside that section's first record, which the
    // reader reports as a geometry section that ends early.
    writeText(directory + "/cutInCurves.brep", rich.substr(0, curves + 40));

    // Only the count in the Curves header changes, to 999999999; every record after it stays as
    // written.
    const std::string huge = replaceGroup(box, std::regex(R"(\nCurves (\d+)\n)"), "999999999");
    writeText(directory + "/huge.brep", huge);
    const std::string hugeLine = "Curves 999999999\n";
    // Counts the bytes after the changed header line: find gives where the line starts, and adding
    // its length gives where it ends. For example, in a 500-byte text whose header line ends at
    // byte 200, afterHuge is 300, the figure the expected message quotes.
    const std::size_t afterHuge = huge.size() - (huge.find(hugeLine) + hugeLine.size());
    // A negative count gets the same "announces more items" message. Its expected byte count in
    // the table is taken from the unchanged box text, minus 11 for the length of "Surfaces 6\n".
    // Only the header differs, so the bytes after it are the same.
    writeText(directory + "/negative.brep", replaceGroup(box, std::regex(R"(\nSurfaces (\d+)\n)"), "-6"));

    // Changed digits that made the kernel's reader build an offset curve or a
    // surface of revolution on a basis it could not read, and crash on it.
    writeText(directory + "/offsetOnNothing.brep",
              replaceGroup(box, std::regex(R"(\nCurve2ds \d+\n(1 0 0 1 0) \n)"), "9 0 -2 1 0"));
    // Each of these patterns captures one token just after a section header, so only that first
    // record changes and the rest of the file stays as the kernel wrote it.
    writeText(directory + "/revolutionOnNothing.brep",
              replaceGroup(box, std::regex(R"(\nSurfaces \d+\n1 0 0 0 1 0 -0 0 0 1 0 -1 0 \n(1) )"), "7"));
    writeText(directory + "/degreeZero.brep",
              replaceGroup(rich, std::regex(R"(\nSurfaces \d+\n9 \d \d \d \d (\d+) )"), "0"));
    writeText(directory + "/notANumber.brep",
              replaceGroup(box, std::regex(R"(\nCurves \d+\n1 0 0 0 0 0 (1) \n)"), "x"));

    // Every expected message starts with this prefix, which names the file's full path.
    const std::string failure = "Could not read BREP file " + directory + "/";
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"cutInShapes.brep", failure + "cutInShapes.brep: the file ends before the shape is complete"},
        {"cutInCurves.brep", failure + "cutInCurves.brep: damaged geometry section (the section ends early)"},
        {"huge.brep", failure + "huge.brep: the section \"Curves 999999999\" announces more items than the " +
                          std::to_string(afterHuge) + " bytes after it can hold"},
        {"negative.brep", failure + "negative.brep: the section \"Surfaces -6\" announces more items than the " +
                              std::to_string(box.size() - box.find("Surfaces 6\n") - 11) + " bytes after it can hold"},
        {"offsetOnNothing.brep", failure + "offsetOnNothing.brep: damaged geometry section (curve type \"-2\")"},
        {"revolutionOnNothing.brep",
         failure + "revolutionOnNothing.brep: damaged geometry section (curve type \"0\")"},
        {"degreeZero.brep", failure + "degreeZero.brep: damaged geometry section (degree \"0\")"},
        {"notANumber.brep", failure + "notANumber.brep: damaged geometry section (\"x\" is not a number)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // expectMessage runs the read and compares the thrown message, while SCOPED_TRACE names
        // the file when a case fails.
        expectMessage([&] { readBrepFile(directory + "/" + c.file); }, c.message);
    }
}

// Writes the rich shape in format versions 3 (with triangles and normals) and 1, and writes a copy
// of the version 3 text with its trailing whitespace removed. Each file must read back with a
// volume of 2π and pass the soundness check.
TEST(DamagedBrepFiles, SoundFilesOfEveryFormReadBack)
{
    const std::string directory = freshDirectory("sound-brep");
    const TopoDS_Shape rich = richShape();
    // Confirms the source shape itself has a volume of 2π, so a mismatch after reading points at
    // the reader and not at the shape built.
    ASSERT_NEAR(preciseVolume(rich), 2 * M_PI, 1e-6);
    BRepTools::Write(rich, (directory + "/v3.brep").c_str(), true, true, TopTools_FormatVersion_VERSION_3,
                     Message_ProgressRange());
    BRepTools::Write(rich, (directory + "/v1.brep").c_str(), true, false, TopTools_FormatVersion_VERSION_1,
                     Message_ProgressRange());
    // Another writer may end the file without a line break.
    std::string bare = contentOf(directory + "/v3.brep");
    // Strips all trailing whitespace, not only the last line break. The cast to unsigned char
    // keeps isspace defined for bytes above 127.
    while (!bare.empty() && std::isspace(static_cast<unsigned char>(bare.back()))) {
        bare.pop_back();
    }
    writeText(directory + "/bare.brep", bare);
    for (const char* file : {"v3.brep", "v1.brep", "bare.brep"}) {
        SCOPED_TRACE(file);
        const TopoDS_Shape read = readBrepFile(directory + "/" + file);
        EXPECT_NEAR(preciseVolume(read), 2 * M_PI, 1e-6);
        // The file name serves as the source label that the soundness check puts at the start of
        // its messages.
        EXPECT_NO_THROW(checkShapeSoundness(read, file));
    }
}
