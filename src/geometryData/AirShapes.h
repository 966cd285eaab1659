#pragma once

#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>

#include "topology/ShapeStatistics.h"

// What the air's construction, its fuse with the box and its recovery roads
// have in common: the box around the model and the one fuse of loose shapes.
namespace airShapes {

// The air operation's one message for a construction that went wrong; the
// cause goes to the log.
extern const char* const addingAirFailed;

// The statistics' box alone, without integrating volumes and centres.
ShapeStatistics boxOf(const TopoDS_Shape& shape);

bool sameBox(const ShapeStatistics& a, const ShapeStatistics& b);

// The padding asked for, or half the diagonal of the model's box.
double effectivePadding(double padding, const ShapeStatistics& box);

// The region: the model's box widened by the padding on every side.
TopoDS_Shape paddedBox(const ShapeStatistics& box, double padding);

TopoDS_Shape fuseOf(const TopTools_ListOfShape& shapes);

} // namespace airShapes
