/*
 * Builds small models of boxes and planar faces, runs GeometryData's partition and finalize on
 * them, and checks the numbered entities, relations, groups and files that result; the last two
 * tests cover scale. The partition fuses the active entities and replaces them with Edge_, Face_
 * and Solid_ entities whose ids run on from one dimension to the next. The relations then link the
 * model's two highest dimensions in both directions. Groups are built from the entity list before
 * the partition and refilled by finalize, which throws when a group is left with no entity. Each
 * test calls addEntity, then addDomain or addBoundary, then partition, then finalize.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include <omp.h>

#include "GroupFixtures.h"
#include "ModelQueries.h"
#include "geometryData/BoundaryGroup.h"
#include "geometryData/DomainGroup.h"
#include "geometryData/GeometryData.h"
#include "support/Exceptions.h"
#include "support/ScratchDirectory.h"
#include "vemra_exception.h"

using namespace groupFixtures;
using Names = std::vector<std::string>;

namespace {


struct Piece {
    std::string name;
    int id;
};


// Checks names "<prefix><i>" with ids firstId + i - 1, i from 1.
void expectNumbered(const std::vector<std::shared_ptr<TopoEntity>>& entities, const std::string& prefix,
                    int count, int firstId)
{
    // An ASSERT inside a void helper leaves only this helper, not the calling test; the streamed
    // prefix shows which dimension's count was wrong.
    ASSERT_EQ(static_cast<int>(entities.size()), count) << prefix;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(entities[i]->getName(), prefix + std::to_string(i + 1));
        // Ids are consecutive across dimensions: with 28 edges, the faces start at firstId 29, so
        // Face_1 has id 29 and Face_16 has id 44.
        EXPECT_EQ(entities[i]->getId(), firstId + i);
    }
}

} // namespace

TEST(PartitionTest, SplitsOverlappingCubes)
{
    const std::string directory = freshDirectory("groups/PartitionOverlap");
    GeometryData model(directory);
    model.addEntity(entity(box(0, 0, 0, 1, 1, 1), "Left"));
    model.addEntity(entity(box(0.5, 0, 0, 1.5, 1, 1), "Right"));
    // The group takes the entity list as it stands now, before the partition replaces Left and
    // Right with their pieces.
    model.addDomain(std::make_shared<DomainGroup>(groupEntry("Both", {"Left", "Right"}), model.getEntities()));
    ASSERT_EQ(model.getDimension(), 3);
    // Relations are built once before the partition, so the checks below can show that entries
    // under the old names are replaced rather than kept.
    model.buildRelations();
    ASSERT_EQ(model.getRelations().count("Left"), 1U);
    model.partition();

    // Planes x = 0, 0.5, 1, 1.5 cut three boxes: 16 vertices, 28 edges, 16 faces.
    expectNumbered(ofDimension(model, 1), "Edge_", 28, 1);
    expectNumbered(ofDimension(model, 2), "Face_", 16, 29);
    const auto solids = ofDimension(model, 3);
    expectNumbered(solids, "Solid_", 3, 45);
    // 28 edges + 16 faces + 3 solids = 47: vertices are not entities, and the two source boxes are
    // gone.
    EXPECT_EQ(model.getEntities().size(), 47U);
    for (const auto& solid : solids) {
        EXPECT_NEAR(volumeOf(solid->getShape()), 0.5, 1e-9);
    }

    // Each piece is bounded by six faces; the faces x=0.5 and x=1 separate
    // two pieces and list the lower-numbered one first.
    auto relations = model.getRelations();
    std::size_t incidences = 0;
    for (const auto& solid : solids) {
        EXPECT_EQ(relations[solid->getName()].size(), 6U);
        incidences += relations[solid->getName()].size();
    }
    // 3 solids times 6 faces gives 18; the same count from the faces' side is 14 outer faces once
    // plus 2 inner faces twice.
    EXPECT_EQ(incidences, 18U);
    int inner = 0;
    for (const auto& face : ofDimension(model, 2)) {
        const auto& related = relations[face->getName()];
        // Axis 0 is x here, so a face counts as separating only if it lies in the plane x = 0.5 or
        // x = 1.
        const bool separating = liesInPlane(face->getShape(), 0, 0.5) || liesInPlane(face->getShape(), 0, 1.0);
        ASSERT_EQ(related.size(), separating ? 2U : 1U) << face->getName();
        if (separating) {
            ++inner;
            EXPECT_LT(related[0], related[1]);
        }
    }
    EXPECT_EQ(inner, 2);
    // Edges get no entry in a solid model, because relations only link faces and solids.
    EXPECT_EQ(relations.count("Edge_1"), 0U);
    // Entries under the old names are gone.
    EXPECT_EQ(relations.count("Left"), 0U);
    EXPECT_EQ(relations.count("Right"), 0U);
    // Every entity was written again.
    for (const auto& e : model.getEntities()) {
        // The path from toJson is joined to the directory by plain string concatenation, so it
        // must begin with its own separator.
        EXPECT_TRUE(std::filesystem::exists(directory + e->toJson().at("path").get<std::string>())) << e->getName();
    }

    // A group holding every source of the split keeps all three pieces.
    model.finalize();
    const auto both = model.getDomain("Both");
    ASSERT_EQ(both->getEntities().size(), 3U);
    // The group takes the id of Solid_1 (45), the first of its three pieces.
    EXPECT_EQ(both->getId(), 45);
    EXPECT_NEAR(volumeOf(both->getShape()), 1.5, 1e-9);
}

TEST(PartitionTest, PlanarModelRelatesFacesAndEdges)
{
    // Two unit squares in the plane z=0 sharing the edge x=1.
    GeometryData model(freshDirectory("groups/PartitionPlanar"));
    model.addEntity(entity(planarFace(box(0, 0, 0, 1, 1, 1), 2, 0.0), "Left"));
    model.addEntity(entity(planarFace(box(1, 0, 0, 2, 1, 1), 2, 0.0), "Right"));
    ASSERT_EQ(model.getDimension(), 2);
    model.partition();

    const auto edges = ofDimension(model, 1);
    // Two squares sharing one edge give 4 + 4 - 1 = 7 edges, ids 1 to 7, so the faces get ids 8
    // and 9.
    expectNumbered(edges, "Edge_", 7, 1);
    expectNumbered(ofDimension(model, 2), "Face_", 2, 8);
    auto relations = model.getRelations();
    EXPECT_EQ(relations["Face_1"].size(), 4U);
    EXPECT_EQ(relations["Face_2"].size(), 4U);
    int shared = 0;
    for (const auto& edge : edges) {
        const auto& related = relations[edge->getName()];
        if (related.size() == 2) {
            ++shared;
            // The shared edge lists both faces in name order.
            EXPECT_EQ(related, Names({"Face_1", "Face_2"}));
            EXPECT_TRUE(liesInPlane(edge->getShape(), 0, 1.0));
        } else {
            EXPECT_EQ(related.size(), 1U) << edge->getName();
        }
    }
    EXPECT_EQ(shared, 1);

    // The relations link the shared edge's default boundary to both faces' domains.
    model.finalize();
    EXPECT_EQ(model.getDomains().size(), 2U);
    // Finalize adds one default domain per face and one default boundary per edge, 2 and 7 here,
    // since no group was added by hand.
    EXPECT_EQ(model.getBoundaries().size(), 7U);
    for (const auto& boundary : model.getBoundaries()) {
        const bool isShared = liesInPlane(boundary->getShape(), 0, 1.0);
        EXPECT_EQ(boundary->getDomains().size(), isShared ? 2U : 1U) << boundary->getName();
    }
}

TEST(PartitionTest, EmptyFuseKeepsEntities)
{
    GeometryData model(freshDirectory("groups/PartitionEmpty"));
    model.addEntity(entity(box(0, 0, 0, 1, 1, 1), "Idle"));
    // The only entity is inactive, so nothing enters the fuse and the partition must throw.
    model.getEntity("Idle")->setActive(false);
    expectMessage([&] { model.partition(); }, "Partition failed: the fuse of the entities produced no shape.");
    // A failed partition leaves the entity list as it was, under the old name.
    ASSERT_EQ(model.getEntities().size(), 1U);
    EXPECT_EQ(model.getEntities().front()->getName(), "Idle");
}

TEST(PartitionTest, RefillsGroupsOfTouchingBoxes)
{
    // The two equal contact faces become one shared face, whichever of them the boundary names.
    for (const bool namesFirstBox : {true, false}) {
        SCOPED_TRACE(namesFirstBox ? "face of box A" : "face of box B");
        GeometryData model(freshDirectory("groups/PartitionTouching"));
        const TopoDS_Shape a = box(0, 0, 0, 1, 1, 1);
        const TopoDS_Shape b = box(1, 0, 0, 2, 1, 1);
        model.addEntity(entity(a, "BoxA"));
        model.addEntity(entity(b, "BoxB"));
        // Both boxes have a face in the plane x = 1, so across the loop the boundary is built from
        // either box's copy of the contact face.
        model.addEntity(entity(planarFace(namesFirstBox ? a : b, 0, 1.0), "ContactFace"));
        model.addDomain(std::make_shared<DomainGroup>(groupEntry("Left", {"BoxA"}), model.getEntities()));
        model.addDomain(std::make_shared<DomainGroup>(groupEntry("Right", {"BoxB"}), model.getEntities()));
        model.addBoundary(
            std::make_shared<BoundaryGroup>(groupEntry("Contact", {"ContactFace"}), model.getEntities()));
        model.partition();
        model.finalize();

        // 12 vertices, 20 edges, 11 faces, 2 solids.
        expectNumbered(ofDimension(model, 1), "Edge_", 20, 1);
        expectNumbered(ofDimension(model, 2), "Face_", 11, 21);
        // Ids run on: edges 1 to 20, faces 21 to 31, solids 32 and 33.
        expectNumbered(ofDimension(model, 3), "Solid_", 2, 32);

        const auto left = model.getDomain("Left");
        const auto right = model.getDomain("Right");
        ASSERT_EQ(left->getEntities().size(), 1U);
        ASSERT_EQ(right->getEntities().size(), 1U);
        // The x of the centre tells the pieces apart: 0.5 for the box [0,1], 1.5 for [1,2].
        EXPECT_NEAR(centreOf(left->getEntities().front()->getShape()).X(), 0.5, 1e-9);
        EXPECT_NEAR(centreOf(right->getEntities().front()->getShape()).X(), 1.5, 1e-9);
        std::vector<int> domainIds = {left->getId(), right->getId()};
        // Sorted, because the test does not fix which domain gets 32.
        std::sort(domainIds.begin(), domainIds.end());
        EXPECT_EQ(domainIds, std::vector<int>({32, 33}));

        const auto contact = model.getBoundary("Contact");
        ASSERT_EQ(contact->getEntities().size(), 1U);
        const auto face = contact->getEntities().front();
        EXPECT_TRUE(liesInPlane(face->getShape(), 0, 1.0));
        // A boundary with one member takes that face's id.
        EXPECT_EQ(contact->getId(), face->getId());
        auto relations = model.getRelations();
        EXPECT_EQ(relations[face->getName()].size(), 2U);
        Names linked;
        for (const auto& domain : contact->getDomains()) {
            linked.push_back(domain->getName());
        }
        // The contact boundary is linked to both domains, in the order Left, Right.
        EXPECT_EQ(linked, Names({"Left", "Right"}));
        EXPECT_FALSE(contact->isInDomain());
        // The ten other faces get boundaries of their own.
        EXPECT_EQ(model.getBoundaries().size(), 11U);
        EXPECT_EQ(model.getDomains().size(), 2U);
    }
}

TEST(PartitionTest, SameModelWithOneAndEightThreads)
{
    // Entities, relations and groups as the geometry-data document lists them.
    const auto describe = [](int threads) {
        // The thread count is set before the model is built, so the partition and finalize of this
        // call run with it.
        omp_set_num_threads(threads);
        GeometryData model(freshDirectory("groups/PartitionThreads" + std::to_string(threads)));
        model.addEntity(entity(box(0, 0, 0, 1, 1, 1), "Left"));
        model.addEntity(entity(box(0.5, 0, 0, 1.5, 1, 1), "Right"));
        model.addEntity(entity(box(1.5, 0, 0, 2.5, 1, 1), "Touching"));
        model.addDomain(std::make_shared<DomainGroup>(groupEntry("Pair", {"Left", "Right"}), model.getEntities()));
        model.partition();
        model.finalize();
        nlohmann::json summary;
        for (const auto& e : model.getEntities()) {
            summary["entities"].push_back(e->toJson());
        }
        summary["relations"] = model.getRelations();
        for (const auto& domain : model.getDomains()) {
            summary["domains"].push_back(domain->toJson());
        }
        for (const auto& boundary : model.getBoundaries()) {
            summary["boundaries"].push_back(boundary->toJson());
        }
        return summary;
    };
    // The current maximum is saved and restored below so that later tests keep the default thread
    // count.
    const int threads = omp_get_max_threads();
    const nlohmann::json serial = describe(1);
    const nlohmann::json parallel = describe(8);
    omp_set_num_threads(threads);
    // The whole serialised model is compared as text, so any difference in order or numbering
    // between thread counts fails the test.
    EXPECT_EQ(serial.dump(), parallel.dump());
    // Pieces [0,0.5], [0.5,1], [1,1.5] of the pair, and the touching box.
    EXPECT_EQ(serial.at("domains").size(), 2U);
    EXPECT_EQ(serial.at("domains")[0].at("entities").size(), 3U);
}

// A grid of 27 touching unit boxes and a box overlapping the grid's corner
// box by half: after the partition each group holds the pieces of its
// boxes, found among many pieces of the same volume.
TEST(PartitionTest, RefillsGroupsOfAGridOfBoxes)
{
    GeometryData model(freshDirectory("groups/PartitionGrid"));
    std::vector<std::string> bottom;
    std::vector<std::string> diagonal;
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) {
                const std::string name = "B" + std::to_string(i) + std::to_string(j) + std::to_string(k);
                model.addEntity(entity(boxAt(i, j, k), name));
                if (k == 0) {
                    bottom.push_back(name);
                }
                if (i == j && j == k) {
                    diagonal.push_back(name);
                }
            }
        }
    }
    // Overlaps B222 ([2,3]^3) in [2,3]x[2,3]x[2.5,3].
    model.addEntity(entity(boxAt(2, 2, 2.5), "Cap"));
    // The face z = 3 of box B112, the top of the middle column; its member must match exactly one
    // face after the partition.
    const TopoDS_Shape top = planarFace(boxAt(1, 1, 2), 2, 3.0);
    model.addEntity(entity(top, "TopMiddle"));
    model.addDomain(std::make_shared<DomainGroup>(groupEntry("Bottom", bottom), model.getEntities()));
    model.addDomain(std::make_shared<DomainGroup>(groupEntry("Corner", {"B222", "Cap"}), model.getEntities()));
    model.addBoundary(std::make_shared<BoundaryGroup>(groupEntry("Lid", {"TopMiddle"}), model.getEntities()));
    model.partition();
    model.finalize();

    // Bottom: the 9 boxes of the layer z in [0,1], centres at z = 0.5.
    const auto layer = model.getDomain("Bottom")->getEntities();
    ASSERT_EQ(layer.size(), 9U);
    for (const auto& e : layer) {
        // Many pieces have unit volume; a centre at z = 0.5 is what identifies the bottom layer.
        EXPECT_NEAR(centreOf(e->getShape()).Z(), 0.5, 1e-9);
        EXPECT_NEAR(volumeOf(e->getShape()), 1.0, 1e-9);
    }
    // Corner: B222 below the cap, their common half, the cap above: volumes 0.5 each.
    const auto corner = model.getDomain("Corner")->getEntities();
    ASSERT_EQ(corner.size(), 3U);
    double cornerVolume = 0.0;
    for (const auto& e : corner) {
        // B222 below the cap ([2,2.5] in z), the common part ([2.5,3]) and the cap above ([3,3.5])
        // are each half a unit box.
        EXPECT_NEAR(volumeOf(e->getShape()), 0.5, 1e-9);
        cornerVolume += volumeOf(e->getShape());
    }
    EXPECT_NEAR(cornerVolume, 1.5, 1e-9);
    // Lid: the top face of the middle column, z = 3, area 1.
    const auto lid = model.getBoundary("Lid")->getEntities();
    ASSERT_EQ(lid.size(), 1U);
    EXPECT_TRUE(liesInPlane(lid.front()->getShape(), 2, 3.0));
    EXPECT_NEAR(areaOf(lid.front()->getShape()), 1.0, 1e-9);
}

TEST(PartitionTest, GroupOfSplitShapeFindsNoEntity)
{
    struct Case {
        std::string what;
        int threads;
        std::function<void(GeometryData&)> build;
        std::string message;
    };
    const auto overlap = [](GeometryData& model) {
        model.addEntity(entity(box(0, 0, 0, 1, 1, 1), "Left"));
        model.addEntity(entity(box(0.5, 0, 0, 1.5, 1, 1), "Right"));
        model.addDomain(std::make_shared<DomainGroup>(groupEntry("First", {"Left"}), model.getEntities()));
        model.addDomain(std::make_shared<DomainGroup>(groupEntry("Second", {"Right"}), model.getEntities()));
    };
    // The larger box's face x=1 is split by the smaller box's contact face.
    const auto largerContact = [](GeometryData& model) {
        // The larger box's face x = 1 has area 4; Small's contact square of area 1 splits it into
        // pieces of area 1 and 3.
        const TopoDS_Shape larger = box(1, 0, 0, 3, 2, 2);
        model.addEntity(entity(box(0, 0, 0, 1, 1, 1), "Small"));
        model.addEntity(entity(larger, "Large"));
        model.addEntity(entity(planarFace(larger, 0, 1.0), "LargeContact"));
        model.addBoundary(
            std::make_shared<BoundaryGroup>(groupEntry("Split", {"LargeContact"}), model.getEntities()));
    };
    // Left [0,1] less Right [0.5,1.5] and their common part; the contact
    // square of Small and the rest of the face x = 1.
    const std::string leftSplit = "Domain First holds no entity after the operations: its entity Left was split into "
                                  "2 pieces where it overlaps Right. There are no entities assigned to group First.";
    const std::string faceSplit =
        "Boundary Split holds no entity after the operations: its entity LargeContact was split into 2 pieces where "
        "it meets Small. There are no entities assigned to group Split.";
    const std::vector<Case> cases = {
        {"overlap, one thread", 1, overlap, leftSplit},
        {"overlap, eight threads", 8, overlap, leftSplit},
        {"split contact face, one thread", 1, largerContact, faceSplit},
        {"split contact face, eight threads", 8, largerContact, faceSplit},
    };
    const int threads = omp_get_max_threads();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets its own thread count; the count saved above is restored after the loop.
        omp_set_num_threads(c.threads);
        GeometryData model(freshDirectory("groups/PartitionSplit"));
        c.build(model);
        model.partition();
        // The partition itself succeeds; the empty group is only found when finalize refills the
        // groups.
        expectMessage([&] { model.finalize(); }, c.message);
    }
    omp_set_num_threads(threads);
}

TEST(PartitionTest, FaceWithSplitEdgesKeepsItsBoundary)
{
    // The small box splits the edges of the larger box's face y=0, not its surface.
    GeometryData model(freshDirectory("groups/PartitionSplitEdges"));
    const TopoDS_Shape larger = box(1, 0, 0, 3, 2, 2);
    model.addEntity(entity(box(0, 0, 0, 1, 1, 1), "Small"));
    model.addEntity(entity(larger, "Large"));
    // The face y = 0 of the larger box spans x in [1,3] and z in [0,2]; Small touches it only
    // along the line x = 1, z in [0,1].
    model.addEntity(entity(planarFace(larger, 1, 0.0), "LargeFront"));
    model.addBoundary(std::make_shared<BoundaryGroup>(groupEntry("Front", {"LargeFront"}), model.getEntities()));
    model.partition();
    model.finalize();

    const auto front = model.getBoundary("Front");
    ASSERT_EQ(front->getEntities().size(), 1U);
    const TopoDS_Shape face = front->getEntities().front()->getShape();
    EXPECT_TRUE(liesInPlane(face, 1, 0.0));
    // The extent shows the face kept whole, from x = 1 to 3 and up to z = 2, not cut down to
    // Small's unit height.
    const Extent e = extentOf(face);
    EXPECT_NEAR(e.xmin, 1.0, 1e-6);
    EXPECT_NEAR(e.xmax, 3.0, 1e-6);
    EXPECT_NEAR(e.zmax, 2.0, 1e-6);
    // The contact edge x=1, y=0 is split at z=1: the face has five edges.
    EXPECT_EQ(countOf(face, TopAbs_EDGE), 5);
}

TEST(ScaleTest, ScalesAboutOriginAndRefusesBadFactors)
{
    const std::string directory = freshDirectory("groups/Scale");
    GeometryData model(directory);
    const TopoDS_Shape original = box(1, 1, 1, 2, 2, 2);
    model.addEntity(entity(original, "Cube"));
    model.addDomain(std::make_shared<DomainGroup>(groupEntry("Inside", {"Cube"}), model.getEntities()));
    ASSERT_EQ(model.getDimension(), 3);

    // Zero, negative, infinite and NaN factors are each refused.
    for (double factor : {0.0, -2.0, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(factor);
        EXPECT_THROW(model.scale(factor), vemra_exception);
        EXPECT_TRUE(model.getEntity("Cube")->getShape().IsEqual(original));
        // A refused factor writes nothing, so no geometry directory appears.
        EXPECT_FALSE(std::filesystem::exists(directory + "/geometry"));
    }

    // Scaling about the origin maps [1,2]^3 to [2,4]^3, so the volume goes from 1 to 2^3 = 8.
    model.scale(2.0);
    const TopoDS_Shape scaled = model.getEntity("Cube")->getShape();
    const Extent e = extentOf(scaled);
    for (double low : {e.xmin, e.ymin, e.zmin}) {
        EXPECT_NEAR(low, 2.0, 1e-6);
    }
    for (double high : {e.xmax, e.ymax, e.zmax}) {
        EXPECT_NEAR(high, 4.0, 1e-6);
    }
    EXPECT_NEAR(volumeOf(scaled), 8.0, 1e-9);
    EXPECT_NEAR(volumeOf(model.getDomain("Inside")->getShape()), 8.0, 1e-9);
    // The domain's shape and the partition shape follow the scaled entity.
    EXPECT_NEAR(volumeOf(model.getPartitionShape()), 8.0, 1e-9);
}

TEST(ScaleTest, InactiveEntitiesAndUnknownDimension)
{
    // The dimension is not known yet: everything is scaled and written before the partition shape fails.
    const std::string directory = freshDirectory("groups/ScaleNoDimension");
    GeometryData model(directory);
    model.addEntity(entity(box(0, 0, 0, 1, 1, 1), "Cube"));
    model.addEntity(entity(box(5, 5, 5, 6, 6, 6), "Idle"));
    model.getEntity("Idle")->setActive(false);
    model.addDomain(std::make_shared<DomainGroup>(groupEntry("Inside", {"Cube"}), model.getEntities()));
    // No dimension was ever computed for this model, so the partition shape at the end of scale
    // throws after the entities are already scaled and written.
    expectMessage([&] { model.scale(3.0); },
                  "Cannot calculate partition for geometryData with dimension other than 2 or 3.");
    EXPECT_NEAR(volumeOf(model.getEntity("Cube")->getShape()), 27.0, 1e-9);
    EXPECT_NEAR(volumeOf(model.getDomain("Inside")->getShape()), 27.0, 1e-9);
    // The inactive entity is not scaled: its xmin stays 5 rather than becoming 15.
    EXPECT_NEAR(extentOf(model.getEntity("Idle")->getShape()).xmin, 5.0, 1e-6);
    // Inactive entities are still written to the raw directory.
    EXPECT_TRUE(std::filesystem::exists(directory + "/geometry/raw/Cube.brep"));
    EXPECT_TRUE(std::filesystem::exists(directory + "/geometry/raw/Idle.brep"));
}
