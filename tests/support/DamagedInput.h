#pragma once

// Sound CAD files and shapes, and the edits that damage them, for the tests of
// the input checks.

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Shape.hxx>

#include "support/Files.h"
#include "support/ShapeBuilders.h"
#include "topology/ShapeAlgorithms.h"

inline const std::string outOfRange = ", not a finite number within the kernel's range";

// The text with the first match of the pattern's group 1 replaced; a failure
// when nothing matches.
inline std::string replaceGroup(const std::string& text, const std::regex& pattern, const std::string& replacement,
                                std::size_t* lineNumber = nullptr)
{
    const auto replaced = replacedGroup(text, pattern, replacement, lineNumber);
    EXPECT_TRUE(replaced);
    return replaced.value_or(text);
}

// A box of 1 x 2 x 3 in inches (the factor 25.4 to millimetres in the file).
inline void writeInchBox(const std::string& path)
{
    std::lock_guard<std::mutex> lock(cadTranslatorMutex());
    Interface_Static::SetCVal("write.step.unit", "INCH");
    STEPControl_Writer writer;
    writer.Transfer(boxAt(0, 0, 0, 1, 2, 3), STEPControl_AsIs);
    writer.Write(path.c_str());
    Interface_Static::SetCVal("write.step.unit", "MM");
}

// The sound STEP texts the damaged ones are made from: the box of 1 x 2 x 3,
// written in millimetres and in inches, as files in the directory.
struct SoundStepTexts {
    std::string box;
    std::string inch;
};

inline SoundStepTexts writeSoundStepFiles(const std::string& directory)
{
    writeStepFile(boxAt(0, 0, 0, 1, 2, 3), directory + "/box.step");
    writeInchBox(directory + "/inch.step");
    return {contentOf(directory + "/box.step"), contentOf(directory + "/inch.step")};
}

// A shape with curved B-spline geometry, a location and a triangulation: all
// the sections of a BREP file hold something.
inline TopoDS_Shape richShape()
{
    TopoDS_Shape shape = BRepBuilderAPI_NurbsConvert(cylinder(1, 2)).Shape();
    BRepMesh_IncrementalMesh(shape, 0.1);
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(1, 2, 3));
    return shape.Moved(TopLoc_Location(shift));
}

// The identifiers of the first instances of a simple type, in file order.
inline std::vector<std::string> idsOf(const std::string& text, const std::string& type, std::size_t count)
{
    std::vector<std::string> ids;
    const std::regex instance("#(\\d+) = " + type + "\\(");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), instance);
         it != std::sregex_iterator() && ids.size() < count; ++it) {
        ids.push_back((*it)[1].str());
    }
    EXPECT_EQ(ids.size(), count) << type;
    return ids;
}

// The text with instances added at the end of its data section.
inline std::string withInstances(const std::string& text, const std::string& instances)
{
    const std::size_t end = text.find("ENDSEC;", text.find("DATA;"));
    EXPECT_NE(end, std::string::npos);
    return text.substr(0, end) + instances + text.substr(end);
}

