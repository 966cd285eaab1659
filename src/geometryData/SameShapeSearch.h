#pragma once

#include <memory>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "topology/ShapeAlgorithms.h"

class TopoEntity;

// Finds, among the entities of one dimension, those that are the same shape as
// a target (isSameShape: a compound target stands for its parts). The
// entities' measures are taken once; an index of the pieces' centres picks,
// for each entity, the few pieces that the identity test's pre-test lets
// through, and only those are compared in full, so a search costs about one
// comparison per entity, not one per entity and piece. Entities and pieces
// are triangulated in the order the full comparison would have reached them.
class SameShapeSearch {
public:
    SameShapeSearch(const std::vector<std::shared_ptr<TopoEntity>>& entities, int dimension);

    // The matching entities, in entity order; none for a null target.
    std::vector<std::shared_ptr<TopoEntity>> sameAs(const TopoDS_Shape& target) const;

private:
    int dimension;
    std::vector<std::shared_ptr<TopoEntity>> members;
    // Measures of the members; a compound member has none and is always compared in full.
    std::vector<IdentityMeasure> measures;
    std::vector<bool> measured;
    // Members triangulated already: meshing only refines, so once is enough.
    mutable std::vector<bool> meshed;
};
