#include "geometryData/ModelLimits.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_ShapeTolerance.hxx>

#include "geometryData/TopoEntity.h"
#include "topology/InputChecks.h"
#include "misc/Utilities.h"
#include "vemra_exception.h"

namespace {

struct Extent {
    double farthest; // the largest absolute coordinate
    double size;     // the longest side of the box
};

// None for a model without geometry, which no factor can spoil.
std::optional<Extent> extentOf(const std::vector<std::shared_ptr<TopoEntity>>& entities)
{
    Bnd_Box box;
    for (const auto& entity : entities) {
        if (entity->isActive() && !entity->getShape().IsNull()) {
            BRepBndLib::Add(entity->getShape(), box);
        }
    }
    if (box.IsVoid()) {
        return std::nullopt;
    }
    double xMin = 0.0, yMin = 0.0, zMin = 0.0, xMax = 0.0, yMax = 0.0, zMax = 0.0;
    box.Get(xMin, yMin, zMin, xMax, yMax, zMax);
    return Extent {farthestCoordinate(box), std::max({xMax - xMin, yMax - yMin, zMax - zMin})};
}

// The largest tolerance of a vertex, edge or face of the model.
double largestTolerance(const std::vector<std::shared_ptr<TopoEntity>>& entities)
{
    double tolerance = 0.0;
    for (const auto& entity : entities) {
        if (entity->isActive() && !entity->getShape().IsNull()) {
            tolerance = std::max(tolerance, ShapeAnalysis_ShapeTolerance().Tolerance(entity->getShape(), 1));
        }
    }
    return tolerance;
}

// Measured with the air on two touching boxes (3 x 2 x 2 and 3000 x 2000 x
// 2000) and on two touching rectangles (planar and axisymmetric): a padding of
// 3 times the confusion distance gives an air that does not enclose the model
// (the model's own faces in its outer boundary, or the air filling a notch);
// 4 times still gave a wrong outer boundary in the axisymmetric mode; 5 times
// was right everywhere. With tolerances of 1e-4 (a model scaled up) a padding
// of 1 times them was wrong, 2 times right.
constexpr double paddingResolution = 5.0;

// Measured with the air's default padding on the boxes scaled down (3 x 2 x 2
// and 3000 x 2000 x 2000 alike): with the model's longest side 150 times the
// confusion distance, the air's pieces come out inverted (a negative volume);
// 180 times is right. New shapes (the air's box) and a shrunk model's
// tolerances stay at the confusion distance whatever the model's size. A
// later enlargement multiplies those tolerances with the model, so judged at
// every scale, a product of scales keeps the margin of its smallest step.
constexpr double scaleResolution = 200.0;

const std::string kernelRange = "beyond the kernel's range (" + numberText(0.5 * Precision::Infinite()) + ")";

} // namespace

void checkScaleFactor(double factor)
{
    if (!std::isfinite(factor) || factor <= 0.0) {
        throw vemra_exception("Invalid scale factor " + numberText(factor) + ": it must be a finite number above 0.");
    }
}

void checkPaddingValue(double padding)
{
    if (!std::isfinite(padding) || padding < 0.0) {
        throw vemra_exception("Invalid padding " + numberText(padding) +
                              " for addAir: it must be a finite number not below 0.");
    }
}

void checkScaleLimits(const std::vector<std::shared_ptr<TopoEntity>>& entities, double factor)
{
    checkScaleFactor(factor);
    const auto extent = extentOf(entities);
    if (!extent) {
        return;
    }
    const std::string refused = "Invalid \"scale\" " + numberText(factor) + ": it would ";
    const double farthest = extent->farthest * factor;
    if (!isKernelNumber(farthest)) {
        throw vemra_exception(refused + "put the model's coordinates at " + numberText(farthest) + ", " +
                              kernelRange + ".");
    }
    if (farthest > booleanReach) {
        throw vemra_exception(refused + "put the model's coordinates at " + numberText(farthest) + ", " + beyondBooleanReach());
    }
    const double size = extent->size * factor;
    if (size < Precision::Confusion()) {
        throw vemra_exception(refused + "shrink the model to " + numberText(size) +
                              ", below the kernel's confusion distance (" + numberText(Precision::Confusion()) +
                              ").");
    }
    const double limit = scaleResolution * Precision::Confusion();
    if (size < limit) {
        throw vemra_exception(refused + "make the model's longest side " + numberText(size) + ", below the " +
                              numberText(limit) + " (" + numberText(scaleResolution) +
                              " times the kernel's confusion distance " + numberText(Precision::Confusion()) +
                              ") that the kernel's Boolean operations need to resolve it.");
    }
}

void checkPaddingLimits(const std::vector<std::shared_ptr<TopoEntity>>& entities, double padding)
{
    checkPaddingValue(padding);
    const auto extent = extentOf(entities);
    const double reach = (extent ? extent->farthest : 0.0) + padding;
    if (!isKernelNumber(reach)) {
        throw vemra_exception("Invalid \"padding\" " + numberText(padding) + " for addAir: the air would reach " +
                              numberText(reach) + ", " + kernelRange + ".");
    }
    if (reach > booleanReach) {
        throw vemra_exception("Invalid \"padding\" " + numberText(padding) + " for addAir: the air would reach " +
                              numberText(reach) + ", " + beyondBooleanReach());
    }
    // 0 asks for the default padding, which the model's size gives.
    if (padding == 0.0 || !extent) {
        return;
    }
    const double resolved = std::max(Precision::Confusion(), largestTolerance(entities));
    const double limit = paddingResolution * resolved;
    if (padding < limit) {
        throw vemra_exception("Invalid \"padding\" " + numberText(padding) + " for addAir: it is below the " +
                              numberText(limit) + " (" + numberText(paddingResolution) + " times the tolerance " +
                              numberText(resolved) +
                              " of the model) that the kernel's Boolean operations need to set the air apart "
                              "from the model.");
    }
}
