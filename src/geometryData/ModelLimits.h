#pragma once

#include <memory>
#include <string>
#include <vector>

#include <TopTools_ListOfShape.hxx>

class TopoEntity;

// Values the kernel cannot hold, refused before it runs: it fails on them
// with texts that name nothing the user wrote. Judged on the model's actual
// box (its active entities), so a run of operations is judged on the product
// of its factors.

// The values themselves, whatever the model: a scale factor finite and above
// 0, a padding finite and not below 0 (0 asks for the default padding).
void checkScaleFactor(double factor);
void checkPaddingValue(double padding);

// A "scale" factor that would put a coordinate beyond the kernel's range (or
// beyond booleanReach, below) or shrink the model's longest side below 200
// times the kernel's confusion distance.
void checkScaleLimits(const std::vector<std::shared_ptr<TopoEntity>>& entities, double factor);

// An air "padding" that would put the air's box beyond the kernel's range (or
// beyond booleanReach, below), or that is below 5 times the larger of the
// kernel's confusion distance and the model's largest tolerance.
void checkPaddingLimits(const std::vector<std::shared_ptr<TopoEntity>>& entities, double padding);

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
