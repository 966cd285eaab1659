// The search for entities that are the same shape as a target finds exactly
// what comparing the target with every entity finds.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include <TopLoc_Location.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "GroupFixtures.h"
#include "geometryData/SameShapeSearch.h"
#include "topology/ShapeStatistics.h"
#include "geometryData/TopoEntity.h"
#include "topology/ShapeAlgorithms.h"

using namespace groupFixtures;

namespace {

// The statistics of each searched entity equal those of its counterpart in
// the model compared by hand: they follow the triangulations left on them.
void expectSameStatistics(const std::vector<std::shared_ptr<TopoEntity>>& searched,
                          const std::vector<std::shared_ptr<TopoEntity>>& compared)
{
    ASSERT_EQ(searched.size(), compared.size());
    for (std::size_t i = 0; i < searched.size(); ++i) {
        SCOPED_TRACE(searched[i]->getName());
        ShapeStatistics a;
        ShapeStatistics b;
        getShapeStatistics(searched[i]->getShape(), a);
        getShapeStatistics(compared[i]->getShape(), b);
        EXPECT_EQ(a.toJson().dump(), b.toJson().dump());
    }
}

} // namespace

TEST(SameShapeSearch, FindsWhatTheFullComparisonFinds)
{
    // The six faces of a unit cube, a compound entity holding a square like
    // the cube's top and one far away, and two solids.
    std::vector<std::shared_ptr<TopoEntity>> entities;
    const TopoDS_Shape cube = unitCube();
    const char* sides[] = {"x0", "x1", "y0", "y1", "z0", "z1"};
    for (int axis = 0, i = 0; axis < 3; ++axis) {
        for (double value : {0.0, 1.0}) {
            entities.push_back(entity(planarFace(cube, axis, value), sides[i++]));
        }
    }
    entities.push_back(entity(compoundOf(squareAt(0, 0, 1), squareAt(5, 5, 1)), "pair"));
    entities.push_back(entity(cube, "cube"));
    entities.push_back(entity(boxAt(2, 0, 0), "other"));

    using Names = std::vector<std::string>;
    const struct {
        const char* name;
        int dimension;
        TopoDS_Shape target;
        Names expected; // worked out from the shapes
    } cases[] = {
        {"a square like the bottom", 2, squareAt(0, 0, 0), {"z0"}},
        {"a square like the top: the face and the compound holding one", 2, squareAt(0, 0, 1), {"z1", "pair"}},
        {"a compound of bottom and top", 2, compoundOf(squareAt(0, 0, 0), squareAt(0, 0, 1)), {"z0", "z1", "pair"}},
        // Within the identity test's tolerances: area 0.08 % larger, centre 0.0002 away.
        {"a square a little larger than the bottom", 2, squareAt(0, 0, 0, 1.0004), {"z0"}},
        {"a square apart from the cube", 2, squareAt(3, 3, 0), {}},
        {"a solid among faces", 2, cube, {}},
        {"the cube among solids", 3, boxAt(0, 0, 0), {"cube"}},
        {"a null target", 3, TopoDS_Shape(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SameShapeSearch search(entities, c.dimension);
        const Names found = namesOf(search.sameAs(c.target));
        EXPECT_EQ(found, c.expected);
        Names compared;
        for (const auto& e : entities) {
            if (e->getDimensionType() == c.dimension && isSameShape(e->getShape(), c.target)) {
                compared.push_back(e->getName());
            }
        }
        EXPECT_EQ(found, compared);
    }
}

// The statistics boxes follow whatever triangulation the comparisons left, so
// the entities the search passes over must be left meshed as the full
// comparison would have left them.
TEST(SameShapeSearch, LeavesTheTriangulationsOfTheFullComparison)
{
    const auto makeModel = [] {
        // The cube's own faces share its geometry; a face meshed alone gets a
        // finer deflection than as part of the cube.
        const TopoDS_Shape cube = unitCube();
        std::vector<std::shared_ptr<TopoEntity>> entities;
        entities.push_back(entity(planarFace(cube, 2, 1.0), "top"));
        entities.push_back(entity(cube, "cube"));
        entities.push_back(entity(boxAt(2, 0, 0), "other"));
        entities.push_back(entity(planarFace(cube, 0, 0.0), "side"));
        return entities;
    };
    const auto searched = makeModel();
    const auto compared = makeModel();
    const TopoDS_Shape targets[] = {boxAt(2, 0, 0), squareAt(5, 5, 5)};
    for (const auto& target : targets) {
        const int dimension = getMainShapeType(target) == TopAbs_SOLID ? 3 : 2;
        SameShapeSearch(searched, dimension).sameAs(target);
        for (const auto& e : compared) {
            if (e->getDimensionType() == dimension) {
                isSameShape(e->getShape(), target);
            }
        }
    }
    expectSameStatistics(searched, compared);
}

// The pieces of a fused model share faces of different sizes (a cylinder
// embedded in a box, its faces meshed with the deflection of whichever
// solid is meshed first), and a grid of boxes gives each entity one piece
// among many: the indexed search must find and mesh what the full
// comparison finds and meshes.
TEST(SameShapeSearch, IndexedSearchOfManyPiecesMatchesTheFullComparison)
{
    const auto makeModel = [] {
        std::vector<TopoDS_Shape> shapes{boxAt(-2, -2, 0, 4, 4, 4)};
        TopoDS_Shape core = cylinder(0.5, 1.0);
        gp_Trsf lift;
        lift.SetTranslation(gp_Vec(0, 0, 1.5));
        shapes.push_back(core.Moved(TopLoc_Location(lift)));
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                shapes.push_back(boxAt(2 + i, j, 0));
            }
        }
        std::vector<std::shared_ptr<TopoEntity>> entities;
        int n = 0;
        for (TopExp_Explorer solids(fused(shapes), TopAbs_SOLID); solids.More(); solids.Next()) {
            entities.push_back(entity(solids.Current(), "S" + std::to_string(++n)));
        }
        return entities;
    };
    const auto searched = makeModel();
    const auto compared = makeModel();
    ASSERT_EQ(searched.size(), 18u); // the box with its cavity, the core, 16 grid boxes

    // The pieces of each target in an order of their own: the core, every
    // other grid box from the end, then the box around the core and a box
    // that is no entity.
    const auto targetOf = [](const std::vector<std::shared_ptr<TopoEntity>>& entities) {
        std::vector<TopoDS_Shape> pieces;
        for (std::size_t i = entities.size(); i-- > 0;) {
            if (i % 2 == 1 || volumeOf(entities[i]->getShape()) > 10) {
                pieces.push_back(entities[i]->getShape());
            }
        }
        pieces.push_back(boxAt(20, 0, 0));
        return compoundOf(pieces);
    };
    using Names = std::vector<std::string>;
    const Names found = namesOf(SameShapeSearch(searched, 3).sameAs(targetOf(searched)));
    Names expected;
    const TopoDS_Shape target = targetOf(compared);
    for (const auto& e : compared) {
        if (isSameShape(e->getShape(), target)) {
            expected.push_back(e->getName());
        }
    }
    EXPECT_EQ(found, expected);
    // The box around the core (volume 64 less the core's pi / 4) is found, the
    // grid boxes of even index are not.
    const auto around = std::find_if(searched.begin(), searched.end(),
                                     [](const auto& e) { return volumeOf(e->getShape()) > 60; });
    ASSERT_NE(around, searched.end());
    EXPECT_NE(std::find(found.begin(), found.end(), (*around)->getName()), found.end());
    EXPECT_LT(found.size(), searched.size());
    expectSameStatistics(searched, compared);
}
