#include "geometryData/SameShapeSearch.h"

#include <algorithm>

#include "geometryData/TopoEntity.h"
#include "topology/BoundedMesh.h"

SameShapeSearch::SameShapeSearch(const std::vector<std::shared_ptr<TopoEntity>>& entities, int dimension)
    : dimension(dimension)
{
    for (const auto& entity : entities) {
        if (entity->getDimensionType() != dimension) {
            continue;
        }
        const TopoDS_Shape shape = entity->getShape();
        members.push_back(entity);
        // A compound is the same as a target when any of its pieces is: its
        // own measure says nothing.
        const bool single = !shape.IsNull() && shape.ShapeType() != TopAbs_COMPOUND;
        measured.push_back(single);
        measures.push_back(single ? identityMeasureOf(shape, dimension) : IdentityMeasure());
    }
}

std::vector<std::shared_ptr<TopoEntity>> SameShapeSearch::sameAs(const TopoDS_Shape& target) const
{
    std::vector<std::shared_ptr<TopoEntity>> found;
    if (target.IsNull()) {
        return found;
    }
    const std::vector<TopoDS_Shape> pieces = identityPieces(target);
    std::vector<IdentityMeasure> parts;
    for (const auto& piece : pieces) {
        parts.push_back(identityMeasureOf(piece, dimension));
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        const bool near = !measured[i] || std::any_of(parts.begin(), parts.end(), [&](const IdentityMeasure& part) {
            return mayBeSameByMeasure(measures[i], part, dimension);
        });
        const MeshSubject subject("comparing " + members[i]->getName());
        if (near) {
            if (isSameShape(members[i]->getShape(), target)) {
                found.push_back(members[i]);
            }
        } else {
            meshAsIdentityTestWould(members[i]->getShape(), pieces);
        }
    }
    return found;
}
