#pragma once

#include <string>
#include <vector>

#include <Bnd_Box.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>

// Checks of the numbers and extent of damaged or hostile shapes, run before
// the kernel repairs or fuses them: the kernel dereferences null, spins or
// crashes on such input instead of reporting it. Raises vemra_exception
// "<source>: <fault>".

// Whether a number is finite and within the range the kernel treats as finite.
bool isKernelNumber(double value);

// A shape that enters the model, before any Boolean operation: finite
// coordinates within the kernel's range in its vertices, curves, curves on
// surfaces and surfaces, finite tolerances, and for every edge, face and solid
// a bounding box that is finite and neither void nor collapsed to a point.
// Solids without faces pass: the fuse drops them with a warning.
void checkShapeSoundness(const TopoDS_Shape& shape, const std::string& source);

// The farthest from the origin a coordinate may lie for the kernel's Boolean
// operations to resolve the model: measured on the installed kernel, general
// fuses of overlapping boxes, of a box and a cylinder through it and of a box
// and a sphere came out right with every coordinate within 1e9, and failed
// (BOPAlgo_AlertBuilderFailed) or lost a solid from between 1.2e9 and 3e9 on,
// whatever the unit.
constexpr double booleanReach = 1e9;

// Refuses, before the kernel runs, the arguments of a Boolean operation when
// one reaches beyond booleanReach, naming the operation, the farthest argument
// (by its name in `names`, else by its position), its reach and the limit.
void checkBooleanReach(const TopTools_ListOfShape& arguments, const std::string& operation,
                       const std::vector<std::string>& names);

// The largest absolute coordinate of a box that is not void: how far from
// the origin what it bounds reaches.
double farthestCoordinate(const Bnd_Box& box);

// The end of every refusal of a reach beyond booleanReach: "beyond <reach>,
// the farthest ...; place the model nearer the origin or ...".
const std::string& beyondBooleanReach();
