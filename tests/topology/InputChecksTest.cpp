// Shapes with damaged numbers or extent: each is refused with a message
// naming the source and the fault, before the kernel repairs or fuses it.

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
#include "topology/InputChecks.h"
#include "misc/Utilities.h"
#include "topology/KernelMessages.h"
#include "topology/ShapeAlgorithms.h"
#include "vemra_exception.h"

// Builds one shape per kind of damage directly with BRep_Builder and the surface's own setters,
// and expects the soundness check to throw the source label, a colon and the fault. It then checks
// that sound shapes and an empty solid pass, and where isKernelNumber draws its bounds.
TEST(ShapeSoundness, DamagedGeometryIsNamed)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    BRep_Builder builder;

    TopoDS_Vertex nanVertex;
    // A NaN in one coordinate is printed as "nan" in the message.
    builder.MakeVertex(nanVertex, gp_Pnt(0, nan, 0), 1e-7);
    TopoDS_Vertex farVertex;
    // The value 1e300 is finite but not a kernel number. It is placed next to a cube in a
    // compound, so the check must reach it among the sub-shapes.
    builder.MakeVertex(farVertex, gp_Pnt(0, 0, 1e300), 1e-7);

    // An edge on a line whose origin lies far out, and one of length 1e-9.
    TopoDS_Edge farEdge;
    // The line's origin is what carries 2e100, even though the edge's range of 0 to 1 is small.
    builder.MakeEdge(farEdge, new Geom_Line(gp_Pnt(2e100, 0, 0), gp_Dir(1, 0, 0)), 1e-7);
    builder.Range(farEdge, 0.0, 1.0);
    TopoDS_Edge pointEdge;
    builder.MakeEdge(pointEdge, new Geom_Line(gp::OX()), 1e-7);
    // A range of 1e-9 is reported as a bounding box collapsed to a point, not as a number out of
    // range.
    builder.Range(pointEdge, 0.0, 1e-9);

    // A B-spline face with one pole moved to 1e300.
    TopoDS_Shape spline = BRepBuilderAPI_NurbsConvert(unitCube()).Shape();
    // The expected message for spline shows that the pole moved through this surface handle
    // reaches the shape itself.
    const TopoDS_Face splineFace = TopoDS::Face(TopExp_Explorer(spline, TopAbs_FACE).Current());
    Handle(Geom_BSplineSurface) surface = Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(splineFace));
    ASSERT_FALSE(surface.IsNull());
    const gp_Pnt pole = surface->Pole(1, 1);
    surface->SetPole(1, 1, gp_Pnt(pole.X(), 1e300, pole.Z()));

    TopoDS_Face bareFace;
    // MakeFace with no arguments leaves the face without a surface.
    builder.MakeFace(bareFace);
    const TopoDS_Shape empty = emptySolid();

    const struct {
        const char* name;
        TopoDS_Shape shape;
        std::string message;
    } cases[] = {
        {"vertex at NaN", nanVertex, "a vertex holds the number nan" + outOfRange},
        {"vertex at 1e300", compoundOf(unitCube(), farVertex), "a vertex holds the number 1e+300" + outOfRange},
        {"edge beyond the range", farEdge, "an edge holds the number 2e+100" + outOfRange},
        {"edge of a point", pointEdge, "an edge has a bounding box collapsed to a point"},
        {"spline pole at 1e300", spline, "a face holds the number 1e+300" + outOfRange},
        {"face without surface", bareFace, "a face has no surface"},
        {"unbounded plane", BRepBuilderAPI_MakeFace(gp_Pln()).Face(), "a face has a void or unbounded bounding box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The label "CAD file part.step" comes first in the message, followed by ": ".
        expectMessage([&] { checkShapeSoundness(c.shape, "CAD file part.step"); }, "CAD file part.step: " + c.message);
    }

    // Sound shapes, and an empty solid (the fuse drops it with a warning).
    for (const TopoDS_Shape& sound : {unitCube(), cylinder(1, 2), richShape(), empty,
                                      compoundOf(unitCube(), empty), lineEdge(1e-3), vertexAt(1, 2, 3)}) {
        EXPECT_NO_THROW(checkShapeSoundness(sound, "sound"));
    }
    // These three values fix the bounds that show: -9.99e99 is accepted, while 1e100 and negative
    // infinity are refused.
    EXPECT_TRUE(isKernelNumber(-9.99e99));
    EXPECT_FALSE(isKernelNumber(1e100));
    EXPECT_FALSE(isKernelNumber(-std::numeric_limits<double>::infinity()));
}
