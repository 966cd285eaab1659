#pragma once

#include <memory>
#include <string>
#include <vector>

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
