#include "topology/GeneralFuse.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include <BOPAlgo_Alerts.hxx>
#include <BOPAlgo_Builder.hxx>
#include <BOPAlgo_PaveFiller.hxx>
#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <NCollection_DataMap.hxx>
#include <Message_Alert.hxx>
#include <Message_Report.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_ShapeTolerance.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_AlertWithShape.hxx>
#include <TopExp_Explorer.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <gp_Dir.hxx>
#include <gp_Pln.hxx>

#include <easylogging++.h>

#include "misc/MessageText.h"
#include "misc/ParallelFor.h"
#include "topology/InputChecks.h"
#include "topology/KernelGuard.h"
#include "topology/ShapeAlgorithms.h"
#include "misc/Utilities.h"
#include "vemra_exception.h"

namespace {

// Alert names of one gravity, each once, in the order the kernel raised them.
std::string alertNames(const Handle(Message_Report) & report, Message_Gravity gravity)
{
    std::string names;
    std::set<std::string> seen;
    for (const Handle(Message_Alert) & alert : report->GetAlerts(gravity)) {
        const std::string name = alert->GetMessageKey();
        if (seen.insert(name).second) {
            names += (names.empty() ? "" : ", ") + name;
        }
    }
    return names;
}

// A plane face's normal pointing out of the solid it bounds as oriented;
// false for any other surface.
bool outwardPlaneNormal(const TopoDS_Shape& face, gp_Dir& normal)
{
    const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(TopoDS::Face(face)));
    if (plane.IsNull()) {
        return false;
    }
    normal = plane->Pln().Axis().Direction();
    if (face.Orientation() == TopAbs_REVERSED) {
        normal.Reverse();
    }
    return true;
}

// Whether the result's solids fill the exact argument by their faces alone:
// every face bounds two solids from opposite sides, or one solid as a piece
// of the exact argument's (plane) boundary, facing out as that does, and
// every such piece bounds a solid. Then the solids' volumes add up to the
// exact argument's by the divergence theorem, whatever the integration's
// precision, and a coarse measure of each solid is enough.
bool fillsByTheirFaces(const TopoDS_Shape& exactArgument, const TopTools_IndexedMapOfShape& outputs,
                       const Handle(BRepTools_History) & history)
{
    NCollection_DataMap<TopoDS_Shape, gp_Dir, TopTools_ShapeMapHasher> boundary;
    for (TopExp_Explorer explorer(exactArgument, TopAbs_FACE); explorer.More(); explorer.Next()) {
        gp_Dir normal;
        if (!outwardPlaneNormal(explorer.Current(), normal)) {
            return false;
        }
        for (const TopoDS_Shape& image : imagesOf(history, explorer.Current())) {
            if (image.ShapeType() != TopAbs_FACE) {
                return false;
            }
            boundary.Bind(image, normal);
        }
    }
    TopTools_IndexedMapOfShape faces;
    std::vector<TopoDS_Shape> used;   // each face as its first solid holds it
    std::vector<int> forward, reversed;
    for (int k = 1; k <= outputs.Extent(); ++k) {
        for (TopExp_Explorer explorer(outputs(k), TopAbs_FACE); explorer.More(); explorer.Next()) {
            const TopAbs_Orientation orientation = explorer.Current().Orientation();
            if (orientation == TopAbs_INTERNAL) {
                continue; // bounds no volume; regionFilledTwice judges it
            }
            if (orientation == TopAbs_EXTERNAL) {
                return false;
            }
            const auto index = static_cast<std::size_t>(faces.Add(explorer.Current()));
            if (index > used.size()) {
                used.push_back(explorer.Current());
                forward.push_back(0);
                reversed.push_back(0);
            }
            ++(orientation == TopAbs_FORWARD ? forward : reversed)[index - 1];
        }
    }
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (forward[i] == 1 && reversed[i] == 1 && !boundary.IsBound(used[i])) {
            continue;
        }
        gp_Dir normal;
        if (forward[i] + reversed[i] != 1 || !boundary.IsBound(used[i]) || !outwardPlaneNormal(used[i], normal) ||
            normal.Dot(boundary(used[i])) <= 0.0) {
            return false;
        }
    }
    for (NCollection_DataMap<TopoDS_Shape, gp_Dir, TopTools_ShapeMapHasher>::Iterator it(boundary); it.More();
         it.Next()) {
        if (!faces.Contains(it.Key())) {
            return false;
        }
    }
    return true;
}

// The result's solids that come from the arguments' solids, by the history.
// Where the result fills the exact argument by its faces, every volume is
// measured to fuseImagePrecision and checked to fuseImageTolerance.
class FuseVolumes {
public:
    FuseVolumes(const TopTools_ListOfShape& arguments, const TopoDS_Shape& result, const GeneralFuseOptions& options,
                const Handle(BRepTools_History) & history, bool coarseWhereFilled)
    {
        if (!result.IsNull()) {
            TopExp::MapShapes(result, TopAbs_SOLID, outputs);
        }
        std::size_t position = 0;
        for (const TopoDS_Shape& argument : arguments) {
            if (coarseWhereFilled && !history.IsNull() && static_cast<int>(position) == options.exactArgument) {
                coarse = fillsByTheirFaces(argument, outputs, history);
            }
            TopTools_IndexedMapOfShape solids;
            TopExp::MapShapes(argument, TopAbs_SOLID, solids);
            std::string name = position < options.argumentNames.size() && !options.argumentNames[position].empty()
                                   ? options.argumentNames[position]
                                   : "argument " + std::to_string(position + 1);
            for (int i = 1; i <= solids.Extent(); ++i) {
                inputs.push_back(solids(i));
                exact.push_back(static_cast<int>(position) == options.exactArgument && !coarse);
                if (exact.back() && options.exactArgumentHoldsAll) {
                    exactHoldsAll = static_cast<long>(inputs.size()) - 1;
                }
                inputNames.push_back(solids.Extent() == 1 ? name : name + " (solid " + std::to_string(i) + ")");
            }
            ++position;
        }
        const std::size_t count = inputs.size() + static_cast<std::size_t>(outputs.Extent());
        // Without a history the totals are all there is to check, and strictly.
        const bool strict = (options.exactArgument >= 0 && !coarse) || history.IsNull();
        const double precision = strict ? fuseVolumePrecision : fuseImagePrecision;
        largestTolerance = strict ? fuseVolumeTolerance : fuseImageTolerance;
        volumes.resize(count);
        // Measured in parallel, summed in order: the same verdict whatever the thread count.
        parallelFor(static_cast<int>(count), [&](int i) {
            const auto index = static_cast<std::size_t>(i);
            volumes[index] = preciseVolume(index < inputs.size() ? inputs[index] : output(index), precision);
        });

        origins.resize(static_cast<std::size_t>(outputs.Extent()));
        imageVolumes.assign(inputs.size(), 0.0);
        if (history.IsNull()) {
            return;
        }
        withHistory = true;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            for (const TopoDS_Shape& image : imagesOf(history, inputs[i])) {
                const int k = outputs.FindIndex(image);
                if (k > 0) {
                    imageVolumes[i] += outputVolume(k);
                    origins[static_cast<std::size_t>(k - 1)].push_back(i);
                }
            }
        }
    }

    std::string fault(const std::string& operation) const
    {
        const std::string failed = operation + " failed: ";
        for (int k = 1; k <= outputs.Extent(); ++k) {
            if (!(outputVolume(k) > 0.0)) {
                return failed + "the result holds a solid of non-positive volume " +
                                      numberText(outputVolume(k), 10) + madeFrom(k);
            }
        }
        const std::string twice = regionFilledTwice(failed);
        if (!twice.empty()) {
            return twice;
        }
        if (withHistory) {
            std::vector<std::string> faults;
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                const double tolerance = exact[i] ? fuseVolumeTolerance : fuseImageTolerance;
                if (std::fabs(imageVolumes[i] - volumes[i]) > tolerance * std::fabs(volumes[i])) {
                    faults.push_back(inputNames[i] + " (" + numberText(imageVolumes[i], 10) + " of its " +
                                     numberText(volumes[i], 10) + ")");
                }
            }
            if (!faults.empty()) {
                return failed + "the pieces made from " + listText(faults) +
                                      " do not hold that solid's volume";
            }
            // Every solid of a fuse is a piece of a solid given; any other
            // fills a region that those pieces fill already.
            for (int k = 1; k <= outputs.Extent(); ++k) {
                if (origins[static_cast<std::size_t>(k - 1)].empty() && !inputs.empty()) {
                    return failed + "the result holds a solid of volume " + numberText(outputVolume(k), 10) +
                           " made from no solid given, which fills a region twice";
                }
            }
        }
        double given = 0.0;
        double largest = 0.0;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            given += volumes[i];
            largest = std::max(largest, volumes[i]);
        }
        double total = 0.0;
        for (int k = 1; k <= outputs.Extent(); ++k) {
            total += outputVolume(k);
        }
        // Each solid may grow within the images' tolerance, so may their sum.
        if (total > given * (1.0 + fuseImageTolerance)) {
            return failed + "the solids of the result hold a volume of " + numberText(total, 10) +
                                  ", more than the solids given together (" + numberText(given, 10) + ")";
        }
        const double holdsAllTolerance = coarse ? fuseImageTolerance : fuseVolumeTolerance;
        if (exactHoldsAll >= 0 && std::fabs(total - volumes[exactHoldsAll]) > holdsAllTolerance * volumes[exactHoldsAll]) {
            return failed + "the solids of the result hold a volume of " + numberText(total, 10) + ", not that of " +
                   inputNames[exactHoldsAll] + " (" + numberText(volumes[exactHoldsAll], 10) + ")";
        }
        if (total < largest * (1.0 - largestTolerance)) {
            return failed + "the solids of the result hold a volume of " + numberText(total, 10) +
                                  ", less than the largest solid given (" + numberText(largest, 10) + ")";
        }
        return std::string();
    }

    bool measuredCoarsely() const { return coarse; }

private:
    const TopoDS_Shape& output(std::size_t index) const
    {
        return outputs(static_cast<int>(index - inputs.size()) + 1);
    }
    double outputVolume(int k) const { return volumes[inputs.size() + static_cast<std::size_t>(k) - 1]; }

    std::string madeFrom(int k) const
    {
        std::vector<std::string> names;
        for (std::size_t i : origins[static_cast<std::size_t>(k - 1)]) {
            names.push_back(inputNames[i]);
        }
        return names.empty() ? "" : ", made from " + listText(names);
    }

    // ", made from A and B" for two solids of the result.
    std::string madeFrom(int k, int j) const
    {
        std::string from = madeFrom(k);
        const std::string other = madeFrom(j);
        if (from.empty() || other.empty()) {
            from += other;
        } else if (from != other) {
            from += " and" + other.substr(1);
        }
        return from;
    }

    // Two solids bounded by the same faces fill one region twice; so does a
    // solid with a face inside it (an internal face) that bounds another
    // solid of the result, whose material then lies within the first.
    std::string regionFilledTwice(const std::string& failed) const
    {
        TopTools_IndexedMapOfShape faces;
        std::map<std::vector<int>, int> bounded;
        std::map<int, std::vector<int>> owners;  // face -> the solids it belongs to
        std::vector<std::pair<int, int>> inside; // (face, solid holding it inside)
        for (int k = 1; k <= outputs.Extent(); ++k) {
            std::vector<int> key;
            for (TopExp_Explorer explorer(outputs(k), TopAbs_FACE); explorer.More(); explorer.Next()) {
                key.push_back(faces.Add(explorer.Current()));
                std::vector<int>& solids = owners[key.back()];
                if (solids.empty() || solids.back() != k) {
                    solids.push_back(k);
                }
                if (explorer.Current().Orientation() == TopAbs_INTERNAL) {
                    inside.emplace_back(key.back(), k);
                }
            }
            std::sort(key.begin(), key.end());
            key.erase(std::unique(key.begin(), key.end()), key.end());
            const auto [found, added] = bounded.emplace(std::move(key), k);
            if (!added) {
                return failed + "the result holds two solids bounded by the same faces, one region filled twice" +
                       madeFrom(found->second, k);
            }
        }
        for (const auto& [face, holder] : inside) {
            for (const int other : owners[face]) {
                if (other != holder) {
                    const auto named = [&](int k) {
                        const std::string from = madeFrom(k);
                        return from.empty() ? std::string(" of the result") : " " + from.substr(2);
                    };
                    return failed + "a solid" + named(holder) + " holds inside it a face of a solid" + named(other) +
                           ": one region is filled twice";
                }
            }
        }
        return std::string();
    }

    std::vector<TopoDS_Shape> inputs;
    std::vector<std::string> inputNames;
    std::vector<bool> exact;
    // The input solid the result must fill exactly; -1 for none.
    long exactHoldsAll = -1;
    // What the result may fall short of the largest solid given.
    double largestTolerance = fuseVolumeTolerance;
    TopTools_IndexedMapOfShape outputs;
    std::vector<double> volumes;
    std::vector<std::vector<std::size_t>> origins;
    std::vector<double> imageVolumes;
    bool withHistory = false;
    bool coarse = false;
};

} // namespace

TopTools_ListOfShape imagesOf(const Handle(BRepTools_History) & history, const TopoDS_Shape& shape)
{
    TopTools_ListOfShape found;
    if (history.IsNull()) {
        found.Append(shape);
        return found;
    }
    if (!history->IsRemoved(shape)) {
        found = history->Modified(shape);
        if (found.IsEmpty()) {
            found.Append(shape);
        }
    }
    return found;
}

double preciseVolume(const TopoDS_Shape& solid, double precision)
{
    GProp_GProps properties;
    BRepGProp::VolumeProperties(solid, properties, precision);
    return properties.Mass();
}

std::string volumeFault(const TopTools_ListOfShape& arguments, const TopoDS_Shape& result,
                        const GeneralFuseOptions& options, const Handle(BRepTools_History) & history)
{
    const FuseVolumes quick(arguments, result, options, history, true);
    const std::string fault = quick.fault(options.operation);
    if (fault.empty() || !quick.measuredCoarsely()) {
        return fault;
    }
    // A fault is told with the volumes measured as finely as ever.
    return FuseVolumes(arguments, result, options, history, false).fault(options.operation);
}

void checkVolumeKept(const TopTools_ListOfShape& arguments, const TopoDS_Shape& result,
                     const GeneralFuseOptions& options, const Handle(BRepTools_History) & history)
{
    const std::string fault = volumeFault(arguments, result, options, history);
    if (!fault.empty()) {
        throw vemra_exception(fault);
    }
}

bool dropsFacelessSolid(const TopoDS_Shape& solid, const std::string& warning)
{
    if (holdsSubShape(solid, TopAbs_FACE)) {
        return false;
    }
    LOG(WARNING) << warning;
    return true;
}

namespace {

// Appends the sub-shapes of one type found in the shape (not inside a shape of
// the avoided type), each distinct sub-shape once.
void appendPieces(const TopoDS_Shape& shape, TopAbs_ShapeEnum type, TopAbs_ShapeEnum avoid,
                  TopTools_ListOfShape& pieces, int origin, std::vector<int>* origins)
{
    if (shape.IsNull()) {
        return;
    }
    TopTools_MapOfShape seen;
    for (TopExp_Explorer explorer(shape, type, avoid); explorer.More(); explorer.Next()) {
        if (!seen.Add(explorer.Current())) {
            continue;
        }
        if (type == TopAbs_SOLID &&
            dropsFacelessSolid(explorer.Current(),
                               "An empty solid (without faces) takes no part in the fuse and is dropped")) {
            continue;
        }
        pieces.Append(explorer.Current());
        if (origins != nullptr) {
            origins->push_back(origin);
        }
    }
}

// The kernel's general fuse, its intersections and the building of its
// result kept apart: the builder refers to the intersections it was built from.
struct Fuse {
    std::unique_ptr<BOPAlgo_PaveFiller> intersections;
    std::unique_ptr<BOPAlgo_Builder> builder;
};

// The kernel's general fuse of the arguments, run once: the intersections on
// the threads, the result built in parallel or on one thread.
Fuse performFuse(const TopTools_ListOfShape& arguments, const GeneralFuseOptions& options, bool parallel,
                 bool parallelBuild)
{
    Fuse fuse;
    fuse.intersections = std::make_unique<BOPAlgo_PaveFiller>();
    fuse.builder = std::make_unique<BOPAlgo_Builder>();
    BOPAlgo_PaveFiller& intersections = *fuse.intersections;
    BOPAlgo_Builder& builder = *fuse.builder;
    intersections.SetArguments(arguments);
    for (const TopoDS_Shape& argument : arguments) {
        builder.AddArgument(argument);
    }
    intersections.SetRunParallel(parallel);
    builder.SetRunParallel(parallel && parallelBuild);
    for (BOPAlgo_Options* algorithm : {static_cast<BOPAlgo_Options*>(&intersections), static_cast<BOPAlgo_Options*>(&builder)}) {
        if (options.tolerance > Precision::Confusion()) {
            algorithm->SetFuzzyValue(options.tolerance);
        }
    }
    intersections.SetNonDestructive(true);
    intersections.SetGlue(options.glue);
    builder.SetNonDestructive(true);
    builder.SetGlue(options.glue);
    intersections.Perform();
    // On arguments that interfere with themselves or sit badly (the
    // intersections warn), the parallel building's threads widen the
    // tolerances of the sub-shapes they share in whatever order they run, so
    // two runs differ; built on one thread, the result is the same on every
    // run, and is the parallel one's wherever that one is repeatable. The
    // intersections themselves came out the same on one thread and on many
    // on every such assembly tried, run after run.
    if (intersections.HasWarnings()) {
        builder.SetRunParallel(false);
    }
    builder.PerformWithFiller(intersections);
    return fuse;
}

// The fuse whose result is the same on every run: where the parallel
// building warns of its own (the intersections did not), it is done again on
// one thread from intersections made anew, which the first building changed.
// Given parallelFault, that first result is checked before and the second
// building skipped when it fails (a retry, whose failure is passed over).
Fuse repeatableFuse(const TopTools_ListOfShape& arguments, const GeneralFuseOptions& options,
                    std::string* parallelFault)
{
    Fuse fuse = performFuse(arguments, options, options.parallel, true);
    if (options.parallel && fuse.builder->HasWarnings() && !fuse.intersections->HasWarnings()) {
        if (parallelFault != nullptr && !fuse.builder->HasErrors()) {
            *parallelFault = volumeFault(arguments, fuse.builder->Shape(), options, fuse.builder->History());
            if (!parallelFault->empty()) {
                return fuse;
            }
        }
        fuse.builder.reset(); // before the intersections it refers to
        fuse = performFuse(arguments, options, true, false);
    }
    return fuse;
}

// The fuse itself; a result that breaks checkVolumeKept carries the fault.
// With checkFirst (a retry, whose failure is passed over), a parallel result
// that the kernel warned about is checked before it is built again on one
// thread, which is skipped when that result fails.
GeneralFuseResult fuseOnce(const TopTools_ListOfShape& arguments, const GeneralFuseOptions& options,
                           bool checkFirst = false)
{
    GeneralFuseResult result;
    try {
        std::string parallelFault;
        const Fuse fuse = repeatableFuse(arguments, options, checkFirst ? &parallelFault : nullptr);
        BOPAlgo_Builder& builder = *fuse.builder;

        const std::string warnings = alertNames(builder.GetReport(), Message_Warning);
        if (!warnings.empty()) {
            LOG(WARNING) << "General fuse warnings: " << warnings;
        }
        for (const Handle(Message_Alert) & alert : builder.GetReport()->GetAlerts(Message_Warning)) {
            if (alert->IsKind(STANDARD_TYPE(BOPAlgo_AlertSelfInterferingShape))) {
                result.selfInterferences.Append(Handle(TopoDS_AlertWithShape)::DownCast(alert)->GetShape());
            }
        }
        if (builder.HasErrors()) {
            result.errors = alertNames(builder.GetReport(), Message_Fail);
            if (result.errors.empty()) {
                result.errors = "unnamed kernel error";
            }
            return result;
        }
        result.shape = builder.Shape();
        result.history = builder.History();
        result.volumeFault =
            parallelFault.empty() ? volumeFault(arguments, result.shape, options, result.history) : parallelFault;
    } catch (const Standard_Failure& failure) {
        result.errors = "CAD kernel failure: " + kernelFailureText(failure);
        result.shape.Nullify();
    }
    return result;
}

} // namespace

std::vector<double> fuzzyLadder(const TopTools_ListOfShape& arguments)
{
    Bnd_Box whole;
    double smallest = 0.0;
    double largestTolerance = 0.0;
    const auto measure = [&smallest](const TopoDS_Shape& shape) {
        Bnd_Box box;
        BRepBndLib::Add(shape, box, false);
        if (!box.IsVoid()) {
            const double size = std::sqrt(box.SquareExtent());
            smallest = smallest > 0.0 ? std::min(smallest, size) : size;
        }
    };
    for (const TopoDS_Shape& argument : arguments) {
        BRepBndLib::Add(argument, whole, false);
        largestTolerance = std::max(largestTolerance, ShapeAnalysis_ShapeTolerance().Tolerance(argument, 1));
        // A fuzzy value must stay far below the size of every solid, or it
        // merges the faces of a thin one; pieces without solids count whole.
        bool withSolid = false;
        for (TopExp_Explorer solid(argument, TopAbs_SOLID); solid.More(); solid.Next()) {
            measure(solid.Current());
            withSolid = true;
        }
        if (!withSolid) {
            measure(argument);
        }
    }
    std::vector<double> ladder;
    if (whole.IsVoid()) {
        return ladder;
    }
    const double diagonal = std::sqrt(whole.SquareExtent());
    // A model this large loses more than the confusion distance in its
    // intersections: its first rung is tried whatever the input claims.
    if (fuzzyOfSize * diagonal > Precision::Confusion()) {
        ladder.push_back(fuzzyOfSize * diagonal);
    }
    // A fuzzy value up to the largest tolerance the input carries claims no
    // more precision than the input gives.
    const double highest = std::min(fuzzySmallestShare * smallest, largestTolerance);
    for (double share = fuzzyOfSize * 10.0; share <= fuzzyLargestShare * (1.0 + 1e-9); share *= 10.0) {
        const double value = share * diagonal;
        if (value > fuzzyFloor && value <= highest) {
            ladder.push_back(value);
        }
    }
    return ladder;
}

GeneralFuseResult runGeneralFuse(const TopTools_ListOfShape& arguments, const GeneralFuseOptions& options)
{
    checkBooleanReach(arguments, options.operation, options.argumentNames);
    // The first result is checked once it is repeatable, as every caller
    // needs: checking a warned parallel building first would cost a check on
    // every warned fuse that passes.
    GeneralFuseResult result = fuseOnce(arguments, options);
    if (!options.raiseOnVolumeFault || result.failed() || result.volumeFault.empty()) {
        return result;
    }
    // A caller's own fuzzy value is not second-guessed.
    const std::vector<double> ladder =
        options.tolerance <= Precision::Confusion() ? fuzzyLadder(arguments) : std::vector<double>();
    std::string tried;
    for (const double fuzzy : ladder) {
        GeneralFuseOptions fuzzyOptions = options;
        fuzzyOptions.tolerance = fuzzy;
        GeneralFuseResult again = fuseOnce(arguments, fuzzyOptions, true);
        if (!again.failed() && again.volumeFault.empty()) {
            LOG(WARNING) << result.volumeFault << "; fused again with a fuzzy value of " << numberText(fuzzy, 3)
                         << ", which gives a sound result";
            return again;
        }
        tried += (tried.empty() ? "" : ", ") + numberText(fuzzy, 3);
    }
    if (!tried.empty()) {
        LOG(WARNING) << options.operation << ": fused again with the fuzzy values " << tried
                     << "; none gives a sound result";
    }
    throw vemra_exception(result.volumeFault);
}

TopTools_ListOfShape flattenToPieces(const TopTools_ListOfShape& shapes, std::vector<int>* origins)
{
    if (origins != nullptr) {
        origins->clear();
    }
    TopTools_ListOfShape pieces;
    const std::vector<std::pair<TopAbs_ShapeEnum, TopAbs_ShapeEnum>> passes = {
        {TopAbs_SOLID, TopAbs_SHAPE},
        {TopAbs_FACE, TopAbs_SOLID},
        {TopAbs_EDGE, TopAbs_FACE},
        {TopAbs_VERTEX, TopAbs_EDGE},
    };
    for (const auto& [type, avoid] : passes) {
        int origin = 0;
        for (const TopoDS_Shape& shape : shapes) {
            appendPieces(shape, type, avoid, pieces, origin++, origins);
        }
    }
    return pieces;
}
