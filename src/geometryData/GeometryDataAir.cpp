#include "geometryData/GeometryData.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <easylogging++.h>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>

#include "geometryData/AirBuilder.h"
#include "geometryData/BoundaryGroup.h"
#include "geometryData/DomainGroup.h"
#include "geometryData/ModelLimits.h"
#include "geometryData/PartitionPieces.h"
#include "geometryData/SameShapeSearch.h"
#include "geometryData/ShapeList.h"
#include "geometryData/TopoEntity.h"
#include "geometryData/WorkingDirectory.h"
#include "misc/Utilities.h"
#include "topology/KernelGuard.h"
#include "topology/ShapeAlgorithms.h"
#include "vemra_exception.h"

namespace {

// A new group of the entities found; its id becomes that of the last one. A
// group left empty fails here.
template <typename GroupType>
std::shared_ptr<GroupType> airGroup(const std::string& name, const std::string& label, const std::string& role,
                                    const std::vector<std::shared_ptr<TopoEntity>>& found)
{
    auto group = std::make_shared<GroupType>();
    group->setName(name);
    group->setLabel(label);
    group->setRole(role);
    for (const auto& entity : found) {
        group->setId(entity->getId());
        group->addEntity(entity);
    }
    if constexpr (std::is_same_v<GroupType, BoundaryGroup>) {
        group->setIndefinite(false);
    }
    group->buildShape();
    return group;
}

// The entities whose shapes are among the pieces (the very sub-shapes of the
// partition that the fuse's history gives), in entity order.
std::vector<std::shared_ptr<TopoEntity>> entitiesAmong(const std::vector<std::shared_ptr<TopoEntity>>& entities,
                                                       const TopTools_IndexedMapOfShape& pieces)
{
    std::vector<std::shared_ptr<TopoEntity>> found;
    for (const auto& entity : entities) {
        if (pieces.Contains(entity->getShape())) {
            found.push_back(entity);
        }
    }
    return found;
}

// The faces among the entities that share area with the face: the box test
// keeps the Boolean common to the faces near it.
std::vector<std::shared_ptr<TopoEntity>> facesSharingArea(const std::vector<std::shared_ptr<TopoEntity>>& entities,
                                                          const TopoDS_Shape& face)
{
    Bnd_Box bounds;
    BRepBndLib::Add(face, bounds, false);
    std::vector<std::shared_ptr<TopoEntity>> found;
    for (const auto& entity : entities) {
        if (entity->getDimensionType() != 2) {
            continue;
        }
        Bnd_Box candidate;
        BRepBndLib::Add(entity->getShape(), candidate, false);
        if (!bounds.IsOut(candidate) && shapesShareFace(face, entity->getShape())) {
            found.push_back(entity);
        }
    }
    return found;
}

// A terminal is a face of the model's outer boundary: a face with a solid of
// the model on either side lies inside the model. Only planar faces are
// judged here; the builder refuses the others.
void refuseInternalTerminal(const std::string& name, const TopoDS_Shape& face,
                            const std::vector<std::shared_ptr<TopoEntity>>& entities)
{
    gp_Dir normal;
    try {
        normal = getFaceNormal(face);
    } catch (const vemra_exception&) {
        return;
    }
    Bnd_Box bounds;
    BRepBndLib::Add(face, bounds, false);
    if (bounds.IsVoid()) {
        return;
    }
    const gp_Pnt centre = getCentreOfMass(face);
    const double offset = 1e-4 * std::sqrt(bounds.SquareExtent());
    std::vector<std::size_t> sides;
    for (const double side : {1.0, -1.0}) {
        const gp_Pnt point = centre.Translated(gp_Vec(normal) * (side * offset));
        for (std::size_t i = 0; i < entities.size(); ++i) {
            const auto& entity = entities[i];
            if (entity->getDimensionType() != 3 || !entity->isActive()) {
                continue;
            }
            Bnd_Box solidBounds;
            BRepBndLib::Add(entity->getShape(), solidBounds, false);
            if (solidBounds.IsOut(point)) {
                continue;
            }
            bool inside = false;
            for (TopExp_Explorer solid(entity->getShape(), TopAbs_SOLID); solid.More() && !inside; solid.Next()) {
                inside = BRepClass3d_SolidClassifier(solid.Current(), point, 1e-7).State() == TopAbs_IN;
            }
            if (inside) {
                sides.push_back(i);
                break;
            }
        }
    }
    if (sides.size() == 2 && sides[0] != sides[1]) {
        // Named in model order, whichever way the face's normal points.
        const std::size_t first = std::min(sides[0], sides[1]);
        const std::size_t second = std::max(sides[0], sides[1]);
        throw vemra_exception("Terminal " + name + " is an internal face between solids " +
                              entities[first]->getName() + " and " + entities[second]->getName() +
                              ": a terminal must lie on the outer boundary of the model.");
    }
}

// Why no face of the new partition is the terminal face: the group it would
// fill stays empty otherwise.
void requireTerminalMatch(const std::string& name, const TopoDS_Shape& face,
                          const std::vector<std::shared_ptr<TopoEntity>>& newEntities)
{
    const std::size_t sharing = facesSharingArea(newEntities, face).size();
    const std::string none = ": no face of the model with its air matches it.";
    if (sharing == 0) {
        throw vemra_exception("Terminal " + name + " lies on no face of the model" + none);
    }
    if (sharing == 1) {
        throw vemra_exception("Terminal " + name + " is smaller than the section of the model it lies on" + none);
    }
    throw vemra_exception("Terminal " + name + " spans " + std::to_string(sharing) +
                          " faces of the model, across more than one solid" + none);
}

// Copies of the model's entities for the air's construction to trim at the
// terminal planes, so that the model sees the trim only once the air is sure
// to be added.
class WorkingEntities {
public:
    explicit WorkingEntities(const std::vector<std::shared_ptr<TopoEntity>>& entities)
    {
        for (const auto& entity : entities) {
            originals.push_back(entity);
            copies.push_back(std::make_shared<TopoEntity>(*entity));
            copyOf[entity.get()] = copies.back().get();
        }
    }

    const std::vector<std::shared_ptr<TopoEntity>>& entities() const
    {
        return copies;
    }

    // The working copy of an entity of the model; an entity without one is its own.
    const TopoEntity& of(const TopoEntity& entity) const
    {
        const auto found = copyOf.find(&entity);
        return found == copyOf.end() ? entity : *found->second;
    }

    // The entities of the model whose copy has changed shape or active flag.
    std::set<const TopoEntity*> changed() const
    {
        std::set<const TopoEntity*> result;
        for (std::size_t i = 0; i < originals.size(); ++i) {
            if (!copies[i]->getShape().IsSame(originals[i]->getShape()) ||
                copies[i]->isActive() != originals[i]->isActive()) {
                result.insert(originals[i].get());
            }
        }
        return result;
    }

    // Gives the model's entities the shapes and active flags their copies were given.
    void apply() const
    {
        for (std::size_t i = 0; i < originals.size(); ++i) {
            if (!copies[i]->getShape().IsSame(originals[i]->getShape())) {
                originals[i]->setShape(copies[i]->getShape());
            }
            originals[i]->setActive(copies[i]->isActive());
        }
    }

private:
    std::vector<std::shared_ptr<TopoEntity>> originals;
    std::vector<std::shared_ptr<TopoEntity>> copies;
    std::map<const TopoEntity*, const TopoEntity*> copyOf;
};

// A document group must still name whole entities of the new partition: one
// whose entities all lie beyond the terminal planes would be left empty, and
// a face that a terminal plane cuts is no longer one face.
template <typename GroupList>
void requireGroupsInAir(const GroupList& groups, const SameShapeSearch& pieces, const SameShapeSearch& faces,
                        const std::vector<std::shared_ptr<TopoEntity>>& newEntities,
                        const WorkingEntities& working, const std::set<const TopoEntity*>& changed)
{
    for (const auto& group : groups) {
        bool judged = false; // only solids and faces that were in the model are judged here
        bool anyFound = false;
        std::string cutFace;
        for (const auto& entity : group->getEntities()) {
            const TopoEntity& current = working.of(*entity);
            const TopoDS_Shape shape = current.getShape();
            const int dimension = current.getDimensionType();
            if ((dimension != 3 && dimension != 2) || shape.IsNull() ||
                (!current.isActive() && changed.count(entity.get()) == 0)) {
                continue;
            }
            judged = true;
            if (!current.isActive()) {
                continue; // left out of the model: it lies beyond the terminal planes
            }
            const SameShapeSearch& search = dimension == 2 ? faces : pieces;
            if (!search.sameAs(shape).empty()) {
                anyFound = true;
            } else if (cutFace.empty() && current.getDimensionType() == 2 &&
                       !facesSharingArea(newEntities, shape).empty()) {
                cutFace = entity->getName();
            }
        }
        if (!cutFace.empty()) {
            throw vemra_exception("Group " + group->getName() + " names face " + cutFace +
                                  ", which a terminal plane cuts.");
        }
        if (judged && !anyFound) {
            throw vemra_exception("Group " + group->getName() + ": its entities lie wholly beyond the terminal planes.");
        }
    }
}

// Rebuilds the shape of every group holding a changed entity.
template <typename GroupList>
void rebuildGroupsHolding(const GroupList& groups, const std::set<const TopoEntity*>& changed)
{
    for (const auto& group : groups) {
        const auto members = group->getEntities();
        if (std::any_of(members.begin(), members.end(),
                        [&](const auto& entity) { return changed.count(entity.get()) != 0; })) {
            group->buildShape();
        }
    }
}

} // namespace

void GeometryData::addAir(double padding, std::vector<std::string> terminals)
{
    resolveGroupShapes();
    requireWorkingDirectory(workingDirectory);
    // A second air would enclose the first as an ordinary domain, or clash
    // with its groups' names.
    for (const auto& domain : domains) {
        if (domain->getRole() == "air") {
            throw vemra_exception("addAir: the model already holds its air (domain " + domain->getName() +
                                  "); a second air is not added.");
        }
    }
    checkPaddingLimits(entities, padding);
    if (dimension == 0) {
        computeDimension();
    }
    const int modelDimension = dimension;
    AirMode mode = boxAir;
    if (modelDimension == 2) {
        mode = axisymmetric ? axisymmetricAir : planarAir;
    } else if (modelDimension != 3) {
        // Clients match this text as it stands, the missing blank included.
        throw vemra_exception("Dimension of GeometryData is " + std::to_string(modelDimension) + "is not supported");
    }

    // Terminals in entity order; names that match nothing are ignored.
    const std::set<std::string> terminalNames(terminals.begin(), terminals.end());
    TopTools_ListOfShape terminalFaces;
    std::vector<std::string> terminalEntityNames;
    for (const auto& entity : entities) {
        if (terminalNames.count(entity->getName()) == 0) {
            continue;
        }
        const TopoDS_Shape shape = entity->getShape();
        // Only the box is cut at terminal planes and the rectangles ignore
        // terminals, yet a terminal that is not a face is refused in every mode.
        if (shape.IsNull() || shape.ShapeType() != TopAbs_FACE) {
            throw vemra_exception("Terminal " + entity->getName() + " is not a face.");
        }
        terminalFaces.Append(shape);
        terminalEntityNames.push_back(entity->getName());
    }
    for (const std::string& name : terminalNames) {
        if (std::find(terminalEntityNames.begin(), terminalEntityNames.end(), name) == terminalEntityNames.end()) {
            LOG(WARNING) << "addAir: terminal " << name << " names no entity of the model and is ignored.";
        }
    }
    if (modelDimension == 3) {
        try {
            std::size_t n = 0;
            for (const TopoDS_Shape& face : terminalFaces) {
                refuseInternalTerminal(terminalEntityNames[n++], face, entities);
            }
        } catch (const Standard_Failure& failure) {
            throw kernelFailure("addAir", failure);
        }
    }

    const WorkingEntities working(entities);
    std::set<const TopoEntity*> trimmed;
    TopoDS_Shape newPartition;
    std::vector<std::shared_ptr<TopoEntity>> newEntities;
    std::vector<std::shared_ptr<DomainGroup>> newDomains;
    std::vector<std::shared_ptr<BoundaryGroup>> newBoundaries;
    std::map<std::string, std::vector<std::string>> newRelations;
    try {
        AirBuilder builder;
        builder.setTerminalFaces(terminalFaces);
        builder.setEntities(working.entities());
        builder.setPadding(padding);
        builder.setMode(mode);
        builder.create();
        const TopoDS_Shape infinity = builder.getInfinityShape();
        const TopoDS_Shape airShape = builder.getAirShape();
        const TopoDS_Shape axisShape = builder.getAxisShape();

        // The model (now trimmed) and the air become one partition, unless
        // the builder has made it already.
        newPartition = builder.getPartitionShape();
        if (newPartition.IsNull()) {
            ShapeList list(working.entities());
            // Named so that a fault of this fuse points at the air, not at "argument N".
            int airPiece = 0;
            for (TopExp_Explorer explorer(airShape, modelDimension == 3 ? TopAbs_SOLID : TopAbs_FACE);
                 explorer.More(); explorer.Next()) {
                list.add(explorer.Current(), "the air (piece " + std::to_string(++airPiece) + ")");
            }
            newPartition = list.fuse();
        }
        const PartitionPieces pieces(newPartition);
        newEntities = pieces.makeEntities(1);

        // Where the builder made the partition, its history says which pieces
        // are the air and its outer boundary; elsewhere the air's shapes are
        // found among the new entities by shape.
        const bool fromHistory = !builder.getPartitionShape().IsNull();
        const bool searched = !fromHistory || !terminalFaces.IsEmpty() || !axisShape.IsNull();
        const std::vector<std::shared_ptr<TopoEntity>> none;
        const SameShapeSearch pieceCandidates(searched ? newEntities : none, modelDimension);
        const SameShapeSearch boundaryCandidates(searched ? newEntities : none, modelDimension - 1);
        newDomains.push_back(airGroup<DomainGroup>(
            "air", "Air", "air",
            fromHistory ? entitiesAmong(newEntities, subShapeMap(airShape, TopAbs_SOLID)) : pieceCandidates.sameAs(airShape)));
        newDomains.back()->setMembersFromHistory(fromHistory);
        if (!infinity.IsNull()) {
            newBoundaries.push_back(airGroup<BoundaryGroup>(
                "air_infinity", "Infinity", "infinity",
                fromHistory ? entitiesAmong(newEntities, shapeMapOf(builder.getInfinityFaces()))
                            : boundaryCandidates.sameAs(infinity)));
            newBoundaries.back()->setMembersFromHistory(fromHistory);
        }
        if (getAppName() == "INDUCTION" && modelDimension == 3) {
            // Every terminal is a face here: anything else is refused above.
            // With terminals the partition is never the builder's.
            int n = 1;
            for (const TopoDS_Shape& face : terminalFaces) {
                const auto found = boundaryCandidates.sameAs(face);
                if (found.empty()) {
                    requireTerminalMatch(terminalEntityNames[static_cast<std::size_t>(n - 1)], face, newEntities);
                }
                const std::string name = "Terminal" + std::to_string(n);
                newBoundaries.push_back(
                    airGroup<BoundaryGroup>(name, name, n % 2 == 1 ? "terminal" : "terminal2", found));
                ++n;
            }
        }
        if (!axisShape.IsNull()) {
            newBoundaries.push_back(airGroup<BoundaryGroup>("air_axis", "Symmetry Axis", "axis",
                                                            boundaryCandidates.sameAs(axisShape)));
        }
        pieces.relate(newRelations, modelDimension);
        if (groupMode != groupsFromAllEntities) {
            trimmed = working.changed();
            if (mode == boxAir && !terminalFaces.IsEmpty()) {
                requireGroupsInAir(domains, pieceCandidates, boundaryCandidates, newEntities, working, trimmed);
                requireGroupsInAir(boundaries, pieceCandidates, boundaryCandidates, newEntities, working, trimmed);
            }
        }
    } catch (const Standard_Failure& failure) {
        throw kernelFailure("addAir", failure);
    }

    // The air is sure to be added: only now does the model see the trim. The
    // document's groups still hold the old entities until the finalisation
    // refills them from their shapes, which must show the trim.
    working.apply();
    rebuildGroupsHolding(domains, trimmed);
    rebuildGroupsHolding(boundaries, trimmed);

    partitionShape = newPartition;
    entities.clear();
    if (groupMode == groupsFromAllEntities) {
        domains.clear();
        boundaries.clear();
    }
    relations = std::move(newRelations);
    for (const auto& entity : newEntities) {
        addEntity(entity);
    }
    domains.insert(domains.end(), newDomains.begin(), newDomains.end());
    boundaries.insert(boundaries.end(), newBoundaries.begin(), newBoundaries.end());
    geometryChanged = true;
    exportRawGeometry();
}
