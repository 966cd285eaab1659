/*
 * Helpers around the box that encloses a model: reading a shape's bounding extents, comparing two
 * extents exactly, and choosing a padding. They also build the padded box and fuse a list of
 * shapes through ShapeList.
 */
#include "geometryData/AirShapes.h"

#include <cmath>

#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pnt.hxx>

#include "geometryData/ModelLimits.h"
#include "geometryData/ShapeList.h"
#include "topology/ShapeAlgorithms.h"

namespace airShapes {

const char* const addingAirFailed = "Problem during adding air! Please check your input or contact support!";

ShapeStatistics boxOf(const TopoDS_Shape& shape)
{
    ShapeStatistics statistics;
    getShapeBox(shape, statistics);
    return statistics;
}

bool sameBox(const ShapeStatistics& a, const ShapeStatistics& b)
{
    // Coordinates are compared exactly, with no tolerance.
    return a.minX == b.minX && a.minY == b.minY && a.minZ == b.minZ && a.maxX == b.maxX && a.maxY == b.maxY &&
           a.maxZ == b.maxZ;
}

double effectivePadding(double padding, const ShapeStatistics& box)
{
    // A positive padding is validated and used as given; zero or less asks for an automatic
    // padding.
    if (padding > 0.0) {
        checkPaddingValue(padding);
        return padding;
    }
    const double dx = box.maxX - box.minX;
    const double dy = box.maxY - box.minY;
    const double dz = box.maxZ - box.minZ;
    // The automatic padding is half the diagonal of the extents: for a 3 × 4 × 0 extent the
    // diagonal is 5, so the padding is 2.5.
    return 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
}

TopoDS_Shape paddedBox(const ShapeStatistics& box, double padding)
{
    const double p = effectivePadding(padding, box);
    // The corner moves down by p on every axis and each side grows by 2p: a 2 × 2 × 2 extent with
    // p = 1 gives a 4 × 4 × 4 box.
    return BRepPrimAPI_MakeBox(gp_Pnt(box.minX - p, box.minY - p, box.minZ - p), box.maxX - box.minX + 2.0 * p,
                               box.maxY - box.minY + 2.0 * p, box.maxZ - box.minZ + 2.0 * p)
        .Shape();
}

TopoDS_Shape fuseOf(const TopTools_ListOfShape& shapes)
{
    ShapeList list;
    for (const TopoDS_Shape& shape : shapes) {
        list.add(shape);
    }
    return list.fuse();
}

} // namespace airShapes
