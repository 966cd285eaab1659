#include "geometryData/GeometryData.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <TopAbs_Orientation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Dir.hxx>

#include "geometryData/BoundaryGroup.h"
#include "geometryData/DistinctNames.h"
#include "geometryData/DomainGroup.h"
#include "geometryData/NamedLookup.h"
#include "geometryData/SameShapeSearch.h"
#include "geometryData/ShapeList.h"
#include "geometryData/TopoEntity.h"
#include "geometryData/WorkingDirectory.h"
#include "misc/JsonLimits.h"
#include "topology/KernelGuard.h"
#include "topology/ShapeAlgorithms.h"
#include "vemra_exception.h"

namespace {

constexpr double oppositeToZTolerance = 0.05;
const double pi = std::acos(-1.0);

// Whether a group's members are the ones its region holds: an operation's
// history gave them and they are still the model's entities.
template <typename GroupPtr>
bool keepsItsMembers(const GroupPtr& group, const std::set<const TopoEntity*>& current)
{
    const auto members = group->getEntities();
    return group->hasMembersFromHistory() && !members.empty() &&
           std::all_of(members.begin(), members.end(),
                       [&](const auto& entity) { return current.count(entity.get()) != 0; });
}

// Whether a point lies inside the solids of a shape (dimension 3), or on
// its faces or edges.
bool liesIn(const gp_Pnt& point, const TopoDS_Shape& shape, int dimension)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box, false);
    if (box.IsVoid()) {
        return false;
    }
    const double tolerance = 1e-7 + 1e-6 * std::sqrt(box.SquareExtent());
    box.Enlarge(tolerance);
    if (box.IsOut(point)) {
        return false;
    }
    if (dimension == 3) {
        for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
            BRepClass3d_SolidClassifier classifier(solid.Current(), point, 1e-7);
            if (classifier.State() == TopAbs_IN) {
                return true;
            }
        }
        return false;
    }
    BRepExtrema_DistShapeShape distance(shape, BRepBuilderAPI_MakeVertex(point).Shape());
    return distance.IsDone() && distance.Value() <= tolerance;
}

std::string namesText(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

// Why the refill found nothing for a group: which of its former entities the
// operations split or merged, into how many pieces, and which other former
// entities of the model's dimension overlap it there. Only on the error path,
// so it may measure every entity.
std::string refillFailure(const std::string& group, const std::vector<std::shared_ptr<TopoEntity>>& formerMembers,
                          const std::vector<std::shared_ptr<TopoEntity>>& entities,
                          const std::vector<std::shared_ptr<TopoEntity>>& replaced, int dimension, int modelDimension)
{
    std::vector<gp_Pnt> centres;
    std::vector<const TopoEntity*> pieces;
    for (const auto& entity : entities) {
        if (entity->getDimensionType() == dimension && !entity->getShape().IsNull()) {
            centres.push_back(identityMeasureOf(entity->getShape(), dimension).centre);
            pieces.push_back(entity.get());
        }
    }
    for (const auto& member : formerMembers) {
        const TopoDS_Shape shape = member->getShape();
        if (shape.IsNull()) {
            continue;
        }
        std::vector<gp_Pnt> inside;
        for (const gp_Pnt& centre : centres) {
            if (liesIn(centre, shape, dimension)) {
                inside.push_back(centre);
            }
        }
        // A solid overlaps another where a piece of it lies inside the other;
        // a face or edge meets a solid that holds some of its pieces, not all
        // (the solid it bounds holds them all).
        const bool solidMember = dimension == modelDimension;
        std::vector<std::string> others;
        for (const auto& other : replaced) {
            if (other->getName() == member->getName() || other->getDimension() != modelDimension ||
                other->getShape().IsNull()) {
                continue;
            }
            std::size_t held = 0;
            for (const gp_Pnt& centre : inside) {
                held += liesIn(centre, other->getShape(), solidMember ? modelDimension : dimension) ? 1 : 0;
            }
            if (solidMember ? held > 0 : held > 0 && held < inside.size()) {
                others.push_back(other->getName());
            }
        }
        int solids = 0;
        for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
            ++solids;
        }
        const bool ownOverlap = shape.ShapeType() == TopAbs_COMPOUND && solids > 1 && inside.size() > 1;
        std::string cause;
        if (inside.empty()) {
            cause = "was merged into a larger piece";
        } else if (inside.size() > 1) {
            cause = "was split into " + std::to_string(inside.size()) + " pieces";
        } else if (others.empty()) {
            continue;
        } else {
            cause = "was cut";
        }
        if (!others.empty()) {
            cause += (solidMember ? " where it overlaps " : " where it meets ") + namesText(others);
        } else if (ownOverlap) {
            cause += " where its own solids overlap each other";
        }
        return group + " holds no entity after the operations: its entity " + member->getName() + " " + cause +
               ".";
    }
    return group + " holds no entity after the operations: no entity of the model is the same as its entities.";
}

// Refills a group with the current entities of one dimension that match its
// former shape, unless it keeps its members. Run serially and in model
// order: the comparison triangulates shapes whose geometry the groups and
// entities share, which must not happen on two threads at once, and the
// statistics boxes follow those triangulations, so they must come out the
// same on every run. The search is built only when a group needs it: it
// measures every entity of its dimension.
// The last partition's fuse, which the refill uses in place of a group's own.
struct PartitionFuse {
    const TopTools_ListOfShape& arguments;
    const TopoDS_Shape& result;
};

template <typename GroupList>
void refillGroups(const GroupList& groups, const std::vector<std::shared_ptr<TopoEntity>>& entities, int dimension,
                  const std::set<const TopoEntity*>& current, const std::vector<std::shared_ptr<TopoEntity>>& replaced,
                  int modelDimension, const char* kind, const PartitionFuse& partition)
{
    std::unique_ptr<SameShapeSearch> candidates;
    for (const auto& group : groups) {
        if (!keepsItsMembers(group, current)) {
            if (!candidates) {
                candidates = std::make_unique<SameShapeSearch>(entities, dimension);
            }
            // A group of the very shapes the partition fused had that fuse's result as its shape.
            const bool fusedByPartition = !partition.arguments.IsEmpty() && group->awaitsFuseOf(partition.arguments);
            const TopoDS_Shape formerShape = fusedByPartition ? partition.result : group->getShape();
            const auto formerMembers = group->getEntities();
            group->clearEntities();
            for (const auto& entity : candidates->sameAs(formerShape)) {
                group->addEntity(entity);
            }
            if (group->getEntities().empty()) {
                throw vemra_exception(refillFailure(std::string(kind) + group->getName(), formerMembers, entities,
                                                    replaced, dimension, modelDimension) +
                                      " There are no entities assigned to group " + group->getName() + ".");
            }
        }
        group->setId(0);
        group->buildShape();
    }
}

template <typename GroupList> std::set<std::string> memberNames(const GroupList& groups)
{
    std::set<std::string> names;
    for (const auto& group : groups) {
        for (const auto& entity : group->getEntities()) {
            names.insert(entity->getName());
        }
    }
    return names;
}

} // namespace

void GeometryData::finalize()
{
    // Shapes the partition did not give are built before anything else, as when they were read.
    resolveGroupShapes(geometryChanged ? &partitionArguments : nullptr);
    validate();
    if (dimension == 0) {
        computeDimension();
    }
    if (dimension == 2) {
        orientFaces2D();
    }
    if (geometryChanged) {
        try {
            std::set<const TopoEntity*> current;
            for (const auto& entity : entities) {
                current.insert(entity.get());
            }
            const PartitionFuse partition{partitionArguments, partitionResult};
            for (const auto& domain : domains) {
                domain->clearBoundaries();
            }
            refillGroups(domains, entities, dimension, current, replacedEntities, dimension, "Domain ", partition);
            for (const auto& boundary : boundaries) {
                boundary->clearDomains();
            }
            refillGroups(boundaries, entities, dimension - 1, current, replacedEntities, dimension, "Boundary ",
                         partition);
        } catch (const Standard_Failure& failure) {
            throw kernelFailure("Refilling the groups", failure);
        }
        geometryChanged = false;
        replacedEntities.clear();
        partitionArguments.Clear();
        partitionResult.Nullify();
    }
    if (partitionShape.IsNull()) {
        partitionShape = ShapeList(entities).fuse();
    }

    // Each new group takes the next id above every id in use, boundaries
    // first; the ids run out only when a group needs one.
    int groupId = highestId(domains, highestId(boundaries));
    const auto grouped = memberNames(boundaries);
    for (const auto& entity : entities) {
        const int entityDimension = entity->getDimensionType();
        if (entityDimension == dimension || entityDimension == dimension - 2 ||
            grouped.count(entity->getName()) != 0) {
            continue;
        }
        auto boundary = std::make_shared<BoundaryGroup>();
        boundary->setName(entity->getName());
        boundary->setLabel(entity->getName());
        boundary->setId(groupId = idAfter(groupId, "group " + entity->getName()));
        const bool fromPreprocessor = groupMode == groupsFromPreprocessor;
        boundary->setRole(fromPreprocessor ? "indefinite" : "");
        boundary->setIndefinite(fromPreprocessor);
        boundary->addEntity(entity);
        boundary->buildShape();
        boundaries.push_back(boundary);
    }

    const auto inDomains = memberNames(domains);
    for (const auto& entity : entities) {
        if (entity->getDimensionType() != dimension || inDomains.count(entity->getName()) != 0) {
            continue;
        }
        auto domain = std::make_shared<DomainGroup>();
        domain->setName(entity->getName());
        domain->setLabel(entity->getName());
        domain->setRole("");
        domain->setId(groupId = idAfter(groupId, "group " + entity->getName()));
        domain->addEntity(entity);
        domain->buildShape();
        domains.push_back(domain);
    }
    // A default group may carry the name of a group of the input.
    requireDistinctGroupNames(domains, boundaries);
    // No shape is left to build on the output's threads.
    resolveGroupShapes();

    buildRelations();
}

void GeometryData::validate()
{
    requireWorkingDirectory(workingDirectory);
    requireDistinctGroupNames(domains, boundaries);
}

void GeometryData::computeDimension()
{
    dimension = 0;
    for (const auto& entity : entities) {
        const int entityDimension = entity->getDimensionType();
        if (entityDimension == 3) {
            dimension = 3;
            return;
        }
        if (entityDimension == 1 || entityDimension == 2) {
            dimension = std::max(dimension, entityDimension);
        }
    }
}

void GeometryData::orientFaces2D()
{
    bool changed = false;
    const gp_Dir up(0.0, 0.0, 1.0);
    for (const auto& entity : entities) {
        if (entity->getDimensionType() != 2) {
            continue;
        }
        TopoDS_Shape face = entity->getShape();
        if (face.ShapeType() != TopAbs_FACE) {
            LOG(WARNING) << "Orienting 2D faces: entity " << entity->getName() << " is not a single face, skipped";
            continue;
        }
        try {
            const gp_Dir normal = getFaceNormal(face);
            if (face.Orientation() == TopAbs_REVERSED) {
                face.Orientation(TopAbs_FORWARD);
            }
            if (oppositeToZTolerance >= pi - normal.Angle(up)) {
                entity->setShape(face.Reversed());
                changed = true;
            }
        } catch (const Standard_Failure& failure) {
            throw kernelFailure("Orienting face " + entity->getName(), failure);
        }
    }
    if (changed) {
        computePartitionShape();
    }
}
