#include "geometryData/SameShapeSearch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "geometryData/TopoEntity.h"
#include "topology/BoundedMesh.h"

namespace {

// The pieces of a target sorted by their centres along the axis on which the
// centres spread most; a piece whose centre is not finite is always offered.
class CentreIndex {
public:
    explicit CentreIndex(const std::vector<IdentityMeasure>& parts)
    {
        double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
        double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (const auto& part : parts) {
            for (int a = 0; a < 3; ++a) {
                if (std::isfinite(part.centre.Coord(a + 1))) {
                    low[a] = std::min(low[a], part.centre.Coord(a + 1));
                    high[a] = std::max(high[a], part.centre.Coord(a + 1));
                }
            }
        }
        for (int a = 1; a < 3; ++a) {
            if (high[a] - low[a] > high[axis - 1] - low[axis - 1]) {
                axis = a + 1;
            }
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const double coordinate = parts[i].centre.Coord(axis);
            if (std::isfinite(coordinate)) {
                sorted.emplace_back(coordinate, i);
            } else {
                always.push_back(i);
            }
        }
        std::sort(sorted.begin(), sorted.end());
    }

    // The pieces, in piece order, whose centres may lie within reach of the
    // centre: a superset of those the pre-test accepts.
    std::vector<std::size_t> near(const gp_Pnt& centre, double reach) const
    {
        std::vector<std::size_t> found = always;
        const double coordinate = centre.Coord(axis);
        if (!std::isfinite(coordinate) || !std::isfinite(reach)) {
            for (const auto& item : sorted) {
                found.push_back(item.second);
            }
        } else {
            // Widened a little so that rounding never drops a piece the pre-test accepts.
            const double window = reach + 1e-9 * (std::fabs(coordinate) + reach);
            auto item = std::lower_bound(sorted.begin(), sorted.end(),
                                         std::make_pair(coordinate - window, std::size_t(0)));
            for (; item != sorted.end() && item->first <= coordinate + window; ++item) {
                found.push_back(item->second);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    int axis = 1;
    std::vector<std::pair<double, std::size_t>> sorted;
    std::vector<std::size_t> always;
};

bool comparedPieceByPiece(TopAbs_ShapeEnum type)
{
    return type == TopAbs_SOLID || type == TopAbs_FACE || type == TopAbs_EDGE;
}

} // namespace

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
    meshed.assign(members.size(), false);
}

std::vector<std::shared_ptr<TopoEntity>> SameShapeSearch::sameAs(const TopoDS_Shape& target) const
{
    std::vector<std::shared_ptr<TopoEntity>> found;
    if (target.IsNull()) {
        return found;
    }
    const std::vector<TopoDS_Shape> pieces = identityPieces(target);
    std::vector<IdentityMeasure> parts;
    std::array<std::size_t, TopAbs_SHAPE + 1> ofType{};
    for (const auto& piece : pieces) {
        parts.push_back(identityMeasureOf(piece, dimension));
        ofType[piece.ShapeType()] += 1;
    }
    const CentreIndex index(parts);

    // The full comparison of a member with the pieces meshes the member and
    // then each piece of its type in turn, up to the one that matches it (or
    // all). Meshing only refines, so a piece meshed once stays as the later
    // comparisons would leave it: each is meshed at the first member that
    // would have reached it, which keeps the triangulations of the full
    // comparison where pieces and members share faces.
    std::array<std::size_t, TopAbs_SHAPE + 1> meshedUpTo{};
    const auto meshPiecesBefore = [&](std::size_t end, TopAbs_ShapeEnum type) {
        for (std::size_t& next = meshedUpTo[type]; next < end; ++next) {
            if (pieces[next].ShapeType() == type) {
                const MeshSubject subject("piece " + std::to_string(next + 1) + " of " +
                                          std::to_string(pieces.size()) + " it is compared with");
                meshShape(pieces[next]);
            }
        }
    };

    for (std::size_t i = 0; i < members.size(); ++i) {
        const TopoDS_Shape shape = members[i]->getShape();
        const MeshSubject subject("comparing " + members[i]->getName());
        if (!measured[i] || !comparedPieceByPiece(shape.ShapeType())) {
            // Compounds and shapes the test never meshes: compared in full.
            const bool near = !measured[i] || std::any_of(parts.begin(), parts.end(), [&](const IdentityMeasure& part) {
                                  return mayBeSameByMeasure(measures[i], part, dimension);
                              });
            if (near && isSameShape(shape, target)) {
                found.push_back(members[i]);
            }
            continue;
        }
        const TopAbs_ShapeEnum type = shape.ShapeType();
        if (ofType[type] == 0) {
            continue; // no piece of its type: nothing compared, nothing meshed
        }
        if (!meshed[i]) {
            meshShape(shape);
            meshed[i] = true;
        }
        bool matched = false;
        for (const std::size_t c : index.near(measures[i].centre, identityCentreReach(measures[i], dimension))) {
            if (pieces[c].ShapeType() != type || !mayBeSameByMeasure(measures[i], parts[c], dimension)) {
                continue;
            }
            meshPiecesBefore(c, type);
            // The comparison meshes the piece itself.
            matched = isSameShape(shape, pieces[c]);
            meshedUpTo[type] = std::max(meshedUpTo[type], c + 1);
            if (matched) {
                break;
            }
        }
        if (matched) {
            found.push_back(members[i]);
        } else {
            meshPiecesBefore(pieces.size(), type);
        }
    }
    return found;
}
