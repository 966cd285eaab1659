/*
 * Checks what a TopoEntity derives from its shape and how it moves to and from disk and JSON.
 * Dimensions come from the shape kind, and for compounds from what they hold. Entities are written
 * as BREP files below geometry/raw and read back from JSON entries whose path is joined to a
 * directory. Bad names, paths, files and JSON fields each end in a fixed message or library error.
 * Copies, and the part and contact queries between entities, are checked against shapes whose
 * relations are known by construction.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <TopoDS.hxx>
#include <TopoDS_CompSolid.hxx>

#include "geometryData/TopoEntity.h"
#include "support/Exceptions.h"
#include "support/ScratchDirectory.h"
#include "support/ShapeBuilders.h"
#include "support/ShapeMeasures.h"
#include "topology/ShapeAlgorithms.h"

namespace {

// Puts two solids into one compsolid with BRep_Builder, only adding them, so two unit boxes side
// by side stay two solids; it gives the dimension table a kind expected to count as 0.
TopoDS_Shape compSolidOf(const TopoDS_Shape& a, const TopoDS_Shape& b)
{
    BRep_Builder builder;
    TopoDS_CompSolid compSolid;
    builder.MakeCompSolid(compSolid);
    builder.Add(compSolid, a);
    builder.Add(compSolid, b);
    return compSolid;
}

} // namespace

TEST(TopoEntity, DimensionOfEveryKindOfShape)
{
    const TopoDS_Shape box = boxAt(0, 0, 0);
    // A two-edge L-shaped wire from (0,0,0) to (1,0,0) to (1,1,0), to show a wire counts as 1 like
    // a bare edge.
    const TopoDS_Shape wire = BRepBuilderAPI_MakeWire(TopoDS::Edge(segment(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0))),
                                                      TopoDS::Edge(segment(gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0))))
                                  .Shape();
    struct Case {
        const char* kind;
        TopoDS_Shape shape;
        int dimension;
    };
    // Shells, compsolids and vertices are expected as 0 while solids, faces and edges give 3, 2
    // and 1; compounds take the highest dimension found inside at any depth: a square plus a
    // twice-nested box gives 3, edges plus a vertex give 1, an empty compound 0.
    const Case cases[] = {
        {"solid", box, 3},
        {"face", squareAt(0, 0, 0), 2},
        {"edge", segment(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)), 1},
        {"wire", wire, 1},
        {"shell", firstOf(box, TopAbs_SHELL), 0},
        {"compsolid", compSolidOf(boxAt(0, 0, 0), boxAt(1, 0, 0)), 0},
        {"vertex", BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0)).Shape(), 0},
        {"compound of faces", compoundOf(squareAt(0, 0, 0), squareAt(2, 0, 0)), 2},
        {"compound of edges and a vertex",
         compoundOf(segment(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)), BRepBuilderAPI_MakeVertex(gp_Pnt(5, 0, 0)).Shape()), 1},
        {"solid deep in a compound", compoundOf(squareAt(0, 0, 5), compoundOf(compoundOf(box))), 3},
        {"empty compound", compoundOf(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(shapeDimension(c.shape), c.dimension);
        // Each entity here gets id 4 and must start active and unmarked, whatever its kind.
        const TopoEntity entity(c.shape, "E", 4);
        EXPECT_EQ(entity.getDimension(), c.dimension);
        // The dimension type read as an int must agree with the plain dimension.
        EXPECT_EQ(static_cast<int>(entity.getDimensionType()), c.dimension);
        EXPECT_TRUE(entity.isActive());
        EXPECT_FALSE(entity.isMarked());
        EXPECT_EQ(entity.getId(), 4);
    }
    // The free function answers 0 for a null shape, while the constructor refuses one, as the next
    // test shows.
    EXPECT_EQ(shapeDimension(TopoDS_Shape()), 0);

    // setShape must re-derive the dimension type: the box entity becomes an edge entity once given
    // one of its edges.
    TopoEntity changing(box, "C");
    changing.setShape(firstOf(box, TopAbs_EDGE));
    EXPECT_EQ(changing.getDimensionType(), edgeDimension);
}

TEST(TopoEntity, NullShapeIsRefused)
{
    // The constructor's message, also expected from isPartOf when it is handed a null shape.
    const std::string message = "TopoEntity::TopoEntity - empty shape passed as argument";
    EXPECT_EQ(thrownMessage([] { TopoEntity(TopoDS_Shape(), "Null"); }), message);
    const TopoEntity face(squareAt(0, 0, 0), "Face_1");
    EXPECT_EQ(thrownMessage([&] { face.isPartOf(TopoDS_Shape()); }), message);
    TopoEntity replaced(squareAt(0, 0, 0), "Face_2");
    EXPECT_EQ(thrownMessage([&] { replaced.setShape(TopoDS_Shape()); }),
              "TopoEntity::setShape - empty shape passed as argument");
    // A refused setShape leaves the entity as it was: still the square, dimension 2.
    EXPECT_EQ(replaced.getDimension(), 2);
}

TEST(TopoEntity, WrittenAndReadBackIsTheSameShape)
{
    const std::string directory = freshDirectory("geometryData/roundTrip");
    // writeBrep needs geometry/raw to exist below the directory; without it the write fails, as
    // FailedWriteIsReportedAndKeepsThePath shows.
    std::filesystem::create_directories(directory + "/geometry/raw");
    TopoEntity box(boxAt(1, 2, 3, 1, 2, 3), "Box_1", 9);
    box.writeBrep(directory);

    EXPECT_TRUE(std::filesystem::is_regular_file(directory + "/geometry/raw/Box_1.brep"));
    const nlohmann::json object = box.toJson();
    // After writing, toJson holds the id, the name and the path relative to the directory, with a
    // leading slash.
    EXPECT_EQ(object, (nlohmann::json{{"id", 9}, {"name", "Box_1"}, {"path", "/geometry/raw/Box_1.brep"}}));

    // No "id": the entity reads as id 0; the path is stored as given and joined to the directory.
    const TopoEntity read(nlohmann::json{{"name", "Box_1"}, {"path", "/geometry/raw/Box_1.brep"}}, directory);
    EXPECT_EQ(read.getId(), 0);
    EXPECT_EQ(read.getDimension(), 3);
    EXPECT_EQ(read.toJson().at("path"), "/geometry/raw/Box_1.brep");
    // The box has sides 1, 2 and 3, so 1 x 2 x 3 gives volume 6.
    EXPECT_NEAR(volumeOf(read.getShape()), 6.0, 1e-9);
    // Beyond the volume, the shape read back must pass the geometric sameness test against the one
    // written.
    EXPECT_TRUE(isSameShape(read.getShape(), box.getShape()));
    EXPECT_EQ(countOf(read.getShape(), TopAbs_FACE), 6);

    // A path without the leading slash resolves to the same file, and a numeric id in the entry is
    // taken.
    const TopoEntity withId(nlohmann::json{{"name", "B"}, {"id", 12}, {"path", "geometry/raw/Box_1.brep"}}, directory);
    EXPECT_EQ(withId.getId(), 12);
}

// A file holding a compound of exactly one face is read as that face, nested
// or not; a compound of two faces stays a compound.
TEST(TopoEntity, CompoundOfOneFaceIsReadAsTheFace)
{
    const std::string directory = freshDirectory("geometryData/oneFace");
    std::filesystem::create_directories(directory + "/geometry/raw");
    const TopoDS_Shape top = squareAt(0, 0, 1);
    const struct {
        const char* name;
        TopoDS_Shape shape;
        TopAbs_ShapeEnum type;
        double area;
    } cases[] = {
        {"one", compoundOf({top}), TopAbs_FACE, 1.0},
        {"nested", compoundOf({compoundOf({top})}), TopAbs_FACE, 1.0},
        {"two", compoundOf({top, squareAt(2, 0, 1)}), TopAbs_COMPOUND, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written with id 1 under its case name, so the file is /geometry/raw/<name>.brep, the
        // path read back next.
        TopoEntity(c.shape, c.name, 1).writeBrep(directory);
        const TopoEntity read(nlohmann::json{{"name", c.name}, {"path", std::string("/geometry/raw/") + c.name + ".brep"}},
                              directory);
        EXPECT_EQ(read.getShape().ShapeType(), c.type);
        // All three read as dimension 2, whether unwrapped to the face or kept as a compound.
        EXPECT_EQ(read.getDimension(), 2);
        // Unit squares: 1 for the single face, 2 for the compound of two.
        EXPECT_NEAR(areaOf(read.getShape()), c.area, 1e-9);
    }
}

TEST(TopoEntity, UnsafeNamesAreRefused)
{
    const std::string directory = freshDirectory("geometryData/names");
    // Shared end of every refusal message; the name appears quoted before it.
    const std::string tail = "\": a name must not be empty, \".\" or \"..\" nor contain \"/\", \"\\\" or NUL";
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"", ""},
        {".", "."},
        {"..", ".."},
        {"../../outside", "../../outside"},
        {"dir/file", "dir/file"},
        {"dir\\file", "dir\\file"},
        {std::string("Solid\0_1", 8), "Solid\\0_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string message = "Invalid entity name \"" + c.shown + tail;
        EXPECT_EQ(thrownMessage([&] { checkEntityName(c.name); }), message);
        // The name is refused before the path is looked at.
        EXPECT_EQ(thrownMessage([&] { TopoEntity(nlohmann::json{{"name", c.name}, {"path", ""}}, directory); }),
                  message);
    }
    // Only the exact names "." and ".." are refused, so "..." and "a.b" pass, as do blanks.
    for (const std::string good : {"Solid_1", "a.b", "...", "name with blanks"}) {
        EXPECT_NO_THROW(checkEntityName(good)) << good;
    }
}

TEST(TopoEntity, BadBrepEntriesRaiseClearMessages)
{
    const std::string directory = freshDirectory("geometryData/badBrep");
    std::filesystem::create_directories(directory + "/aDirectory");
    // Text that is no BREP gives the plain read failure; the zero-byte file below gets a message
    // of its own.
    std::ofstream(directory + "/garbage.brep") << "this is not a BREP file\n1 2 3\n";
    std::ofstream(directory + "/empty.brep").close();
    struct Case {
        std::string path;
        std::string message;
    };
    // Each path is joined to the directory; an empty path is refused by name before any file is
    // looked at.
    const Case cases[] = {
        {"", "No shape path specified for entity Solid_1"},
        {"missing.brep", "Brep file." + directory + "/missing.brepdoes not exist"},
        {"aDirectory", "Could not read BREP file " + directory + "/aDirectory: it is a directory, not a regular file"},
        {"garbage.brep", "Could not read BREP file " + directory + "/garbage.brep"},
        {"empty.brep", "BREP file " + directory + "/empty.brep is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(thrownMessage([&] { TopoEntity(nlohmann::json{{"name", "Solid_1"}, {"path", c.path}}, directory); }),
                  c.message);
    }
}

TEST(TopoEntity, MalformedEntriesRaiseTheJsonLibrarysErrors)
{
    const std::string directory = freshDirectory("geometryData/malformed");
    // A missing "name" surfaces as the JSON library's out_of_range with id 403, its key-not-found
    // error.
    try {
        TopoEntity(nlohmann::json{{"path", "x.brep"}}, directory);
        FAIL() << "missing name accepted";
    } catch (const nlohmann::json::out_of_range& error) {
        EXPECT_EQ(error.id, 403);
    }
    try {
        // A string id surfaces as type_error with id 302, the library's wrong-type conversion
        // error.
        TopoEntity(nlohmann::json{{"name", "A"}, {"id", "seven"}, {"path", "x.brep"}}, directory);
        FAIL() << "string id accepted";
    } catch (const nlohmann::json::type_error& error) {
        EXPECT_EQ(error.id, 302);
    }
}

TEST(TopoEntity, FailedWriteIsReportedAndKeepsThePath)
{
    const std::string directory = freshDirectory("geometryData/failedWrite");
    TopoEntity box(boxAt(0, 0, 0), "Box");
    // No geometry/raw directory below it: the writer cannot open the file.
    EXPECT_EQ(thrownMessage([&] { box.writeBrep(directory); }),
              "Could not write file " + directory + "/geometry/raw/Box.brep: No such file or directory");
    // The path in toJson stays empty after the failed write, so an entity that was never written
    // never names a file.
    EXPECT_EQ(box.toJson().at("path"), "");
}

TEST(TopoEntity, CopiesKeepIdentityButNotRelationsOrMark)
{
    auto original = std::make_shared<TopoEntity>(squareAt(0, 0, 0), "Face_3", 3);
    original->setActive(false);
    original->setMarked();
    original->addRelatedEntity(std::make_shared<TopoEntity>(boxAt(0, 0, 0), "Solid_1", 1));
    ASSERT_EQ(original->getRelatedEntities().size(), 1u);

    // Both copy forms are checked: from the entity itself and from a shared pointer to it.
    const TopoEntity byReference(*original);
    const TopoEntity byPointer(original);
    for (const TopoEntity* copy : {&byReference, &byPointer}) {
        EXPECT_EQ(copy->getName(), "Face_3");
        EXPECT_EQ(copy->getId(), 3);
        EXPECT_EQ(copy->getDimension(), 2);
        // The inactive flag set on the original is copied along with name, id and dimension.
        EXPECT_FALSE(copy->isActive());
        // IsSame holds, so the copy holds the same topological shape, not a rebuilt one.
        EXPECT_TRUE(copy->getShape().IsSame(original->getShape()));
        // The related entity and the mark set on the original are not carried over to either copy.
        EXPECT_TRUE(copy->getRelatedEntities().empty());
        EXPECT_FALSE(copy->isMarked());
    }
    // The mark can be cleared again on the original, which the copies never had.
    original->clearMarked();
    EXPECT_FALSE(original->isMarked());
}

TEST(TopoEntity, PartAndContactTests)
{
    const TopoDS_Shape box = boxAt(0, 0, 0);
    auto boxEntity = std::make_shared<TopoEntity>(box, "Box");
    auto faceOfBox = std::make_shared<TopoEntity>(firstOf(box, TopAbs_FACE), "Face");
    auto edgeOfBox = std::make_shared<TopoEntity>(firstOf(box, TopAbs_EDGE), "Edge");
    // An equal face built independently: geometric, not topological, sameness.
    auto equalFace = std::make_shared<TopoEntity>(squareAt(0, 0, 0), "Bottom");
    auto separateBox = std::make_shared<TopoEntity>(boxAt(5, 0, 0), "Far");
    // Placed at x = 1, this box meets the first along the face x = 1 and its edges.
    auto touchingBox = std::make_shared<TopoEntity>(boxAt(1, 0, 0), "Neighbour");
    auto farFace = std::make_shared<TopoEntity>(squareAt(7, 7, 7), "FarFace");

    struct Case {
        const char* what;
        bool result;
        bool expected;
    };
    // Every query runs while the table is built; the loop only compares, naming the case on
    // failure.
    const Case cases[] = {
        {"face of a box is part of it", faceOfBox->isPartOf(boxEntity), true},
        {"equal face is part of the box", equalFace->isPartOf(boxEntity), true},
        {"edge of a box is part of it", edgeOfBox->isPartOf(boxEntity), true},
        {"edge is part of a face holding it", edgeOfBox->isPartOf(faceOfBox), true},
        {"shape form", faceOfBox->isPartOf(box), true},
        {"box is not part of a separate box", boxEntity->isPartOf(separateBox), false},
        {"box is not part of itself", boxEntity->isPartOf(boxEntity), false},
        {"face is not part of a face", faceOfBox->isPartOf(equalFace), false},
        {"face is not part of a far box", faceOfBox->isPartOf(separateBox), false},
        {"touching boxes share a face", boxEntity->sharesFace(touchingBox), true},
        {"touching boxes share an edge", boxEntity->sharesEdge(touchingBox), true},
        {"separate boxes share no face", boxEntity->sharesFace(separateBox), false},
        {"separate boxes share no edge", boxEntity->sharesEdge(separateBox), false},
        {"a box shares its own face", boxEntity->sharesFace(equalFace), true},
        {"a far face shares nothing", farFace->sharesEdge(boxEntity), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
}
