#pragma once

#include <string>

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
