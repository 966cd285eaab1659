// Reading the raw geometry document and writing the geometry-data document.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Pln.hxx>
#include <omp.h>

#include "geometryData/BoundaryGroup.h"
#include "geometryData/DomainGroup.h"
#include "geometryData/GeometryData.h"
#include "geometryData/TopoEntity.h"
#include "support/Exceptions.h"
#include "support/ScratchDirectory.h"
#include "support/ShapeBuilders.h"
#include "topology/ShapeAlgorithms.h"
#include "vemra_exception.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A scratch working directory holding the four BREP files of the stored
// contact case (boxes [0,1]^3 and [1,3]x[0,2]x[0,2], the square where they
// touch and large's y = 0 face).
class WorkingDirectory {
public:
    // Builds a fresh directory and copies the four BREP fixtures into geometry/raw, the relative
    // paths that baseDocument names, so every document resolves its files inside this directory.
    // fs::copy_file with default options throws if a target already exists, so the directory must
    // not already hold these files.
    explicit WorkingDirectory(const std::string& name)
    {
        path = freshDirectory("geometry-json-" + name);
        fs::create_directories(path / "geometry" / "raw");
        const fs::path source = fs::path(VEMRA_SOURCE_DIR) / "src/tests/geometryData/tests/test02/geometry/raw";
        for (const char* file : {"small.brep", "large.brep", "contactFace.brep", "sideFace.brep"}) {
            fs::copy_file(source / file, path / "geometry" / "raw" / file);
        }
    }
    // Removal uses the error_code overload so that a failure to delete never throws from the
    // destructor; a throw there while a test assertion is unwinding would end the process.
    ~WorkingDirectory()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // The working directory in the text form that GeometryData takes and that the file test puts
    // in place of "<wd>".
    std::string str() const { return path.string(); }

    // Public so that the setup lambdas of the file cases can create fixtures under it before the
    // document is read.
    fs::path path;
};

// The document every non-whole case starts from: two solids, two faces, no edges and no mesh data.
// Because merge_patch replaces arrays whole, a patch naming "solids" or "faces" drops both base
// entries of that list. For example, the "face under solids" patch lists small again next to flat.
json baseDocument()
{
    return json::parse(R"({
        "solids": [{"name": "small", "path": "geometry/raw/small.brep"},
                   {"name": "large", "path": "geometry/raw/large.brep"}],
        "faces": [{"name": "contactFace", "path": "geometry/raw/contactFace.brep"},
                  {"name": "sideFace", "path": "geometry/raw/sideFace.brep"}],
        "edges": [],
        "hasMeshData": false
    })");
}

// Keeps the order of getEntities, so the comparisons below check the numbering order as well as
// the pairs, e.g. contactFace 1, sideFace 2, small 3, large 4.
std::vector<std::pair<std::string, int>> namesAndIds(const GeometryData& model)
{
    std::vector<std::pair<std::string, int>> result;
    for (const auto& entity : model.getEntities()) {
        result.emplace_back(entity->getName(), entity->getId());
    }
    return result;
}

// Picks which branch of the loop in DocumentsAndTheirOutcome runs a case and which RawCase fields
// it reads.
enum class Outcome {
    reads,         // the document is read; `check` looks at the model and its output
    raises,        // vemra_exception with exactly `message`
    raisesPrefix,  // vemra_exception whose message starts with `message`
    libraryError,  // the JSON library's exception with id `libraryId`
};

// One table row: a document or patch, the expected outcome, and either a message, a library error
// id or a check on the model that was read.
struct RawCase {
    std::string name;
    // Applied to the base document as a merge patch; with `whole` it is the
    // document itself (a merge patch cannot set a key to null).
    std::string text;
    // True when `text` is the whole document. This is needed for cases that must set a key to null
    // or leave out a key the base document holds.
    bool whole;
    Outcome outcome;
    std::string message;
    // The nlohmann exception id compared in the libraryError branch. The rows use 302 (type_error,
    // wrong value type), 304 (at() on a non-object) and 403 (out_of_range, key not found).
    int libraryId;
    // Called only for Outcome::reads, with the model and its toJson output. The other factories
    // leave it null, and the loop never calls it for them.
    std::function<void(GeometryData&, const json&)> check;
};

// Factory for a case that must read. `patch` is merged into the base document, and `check` then
// inspects the result.
RawCase reads(std::string name, std::string patch, std::function<void(GeometryData&, const json&)> check)
{
    return {std::move(name), std::move(patch), false, Outcome::reads, "", 0, std::move(check)};
}
// Factory for a case that must raise vemra_exception with exactly `message`. Pass `whole` to use
// `patch` as the entire document.
RawCase raises(std::string name, std::string patch, std::string message, bool whole = false)
{
    return {std::move(name), std::move(patch), whole, Outcome::raises, std::move(message), 0, nullptr};
}
// Factory for a case whose vemra_exception message need only begin with `message`. It suits
// messages whose tail depends on the number printed, as with 5e-324.
RawCase raisesPrefix(std::string name, std::string patch, std::string message)
{
    return {std::move(name), std::move(patch), false, Outcome::raisesPrefix, std::move(message), 0, nullptr};
}
// Factory that checks only the library's exception id. Its message stays empty, so the loop skips
// the text comparison.
RawCase libraryError(std::string name, std::string patch, int id, bool whole = false)
{
    return {std::move(name), std::move(patch), whole, Outcome::libraryError, "", id, nullptr};
}
// The library's error with its exact message, which names the value's place.
RawCase libraryErrorSaying(std::string name, std::string patch, int id, std::string message)
{
    // Same as libraryError, but the non-empty message makes the loop compare the full what() text,
    // which includes the JSON pointer such as (/faces/0/name).
    return {std::move(name), std::move(patch), false, Outcome::libraryError, std::move(message), id, nullptr};
}

// Prefix of the errors for the entity lists; each row appends the key and " in geometryData json".
const std::string missingKey = "Error while reading geometry data: Could not find key ";

// Builds the range error for "dimensions". The value appears as the reader prints it, so 1e308 is
// expected as "1e+308".
std::string dimensionsRange(const std::string& value)
{
    return "Invalid \"dimensions\" " + value + ": it must be a whole number from 1 to 3.";
}

} // namespace

TEST(RawGeometryJson, DocumentsAndTheirOutcome)
{
    using Ids = std::vector<std::pair<std::string, int>>;
    // Each row is read in its own fresh working directory; the rows share no state.
    const std::vector<RawCase> cases = {
        // The document itself and the entity lists.
        raises("null document", "null", "Empty json object passed to GeometryData.", true),
        raises("empty object", "{}", missingKey + "solids in geometryData json", true),
        raises("not an object", "[1, 2]", missingKey + "solids in geometryData json", true),
        raises("faces missing", R"({"solids": []})", missingKey + "faces in geometryData json", true),
        raises("edges missing", R"({"solids": [], "faces": []})", missingKey + "edges in geometryData json", true),
        // Values that may be null: absent is a type error, not a missing key.
        libraryError("hasMeshData absent", R"({"hasMeshData": null})", 302),
        libraryError("hasMeshData not a boolean", R"({"hasMeshData": "yes"})", 302),
        libraryError("meshFile absent while hasMeshData", R"({"hasMeshData": true})", 302),
        libraryError("groupMode not a string", R"({"groupMode": 1})", 302),
        libraryError("geometryUnit not a string", R"({"geometryUnit": 1})", 302),
        libraryError("editorFile not a string", R"({"editorFile": false})", 302),
        libraryError("dimensions not a number", R"({"dimensions": "3"})", 302),
        libraryError("dimensions a boolean", R"({"dimensions": true})", 302),
        libraryError("relation not a list", R"({"relations": {"small": "contactFace"}})", 302),
        libraryError("relations not an object", R"({"relations": [["small"]]})", 302),
        // "dimensions": a whole number from 1 to 3, the highest kind listed (solids here).
        raises("dimensions above 3", R"({"dimensions": 5})", dimensionsRange("5")),
        raises("dimensions 4", R"({"dimensions": 4})", dimensionsRange("4")),
        raises("dimensions below 0", R"({"dimensions": -1})", dimensionsRange("-1")),
        raises("dimensions 0", R"({"dimensions": 0})", dimensionsRange("0")),
        raises("dimensions 1.5", R"({"dimensions": 1.5})", dimensionsRange("1.5")),
        raises("dimensions 1e308", R"({"dimensions": 1e308})", dimensionsRange("1e+308")),
        raises("dimensions 2 over solids", R"({"dimensions": 2})",
               "Invalid \"dimensions\" 2: the highest kind of entity listed is solids (entity small under "
               "\"solids\", dimension 3)."),
        reads("dimensions 3.0 is 3", R"({"dimensions": 3.0})",
              [](GeometryData& model, const json&) { EXPECT_EQ(model.getDimension(), 3); }),
        {"dimensions 3 over faces only",
         R"({"solids": [], "faces": [{"name": "sideFace", "path": "geometry/raw/sideFace.brep"}], "edges": [],
             "hasMeshData": false, "dimensions": 3})",
         true, Outcome::raises,
         "Invalid \"dimensions\" 3: the highest kind of entity listed is faces (entity sideFace under \"faces\", "
         "dimension 2).", 0, nullptr},
        // Each list holds its own kind.
        raises("face under solids",
               R"({"solids": [{"name": "small", "path": "geometry/raw/small.brep"},
                              {"name": "flat", "path": "geometry/raw/sideFace.brep"}]})",
               "Entity flat listed under \"solids\" is not a solid: its file holds a face."),
        raises("solid under faces", R"({"faces": [{"name": "box", "path": "geometry/raw/small.brep"}]})",
               "Entity box listed under \"faces\" is not a face: its file holds a solid."),
        raises("face under edges", R"({"edges": [{"name": "side", "path": "geometry/raw/sideFace.brep"}]})",
               "Entity side listed under \"edges\" is not an edge: its file holds a face."),
        // The library's errors carry the JSON pointer of the value at fault.
        libraryErrorSaying("padding a string, at its place", R"({"operate": [{"function": "addAir", "padding": "x"}]})",
                     302, "[json.exception.type_error.302] (/operate/0/padding) type must be number, but is string"),
        libraryErrorSaying("entity name a number, at its place", R"({"faces": [{"name": 7, "path": "geometry/raw/sideFace.brep"}]})",
                     302, "[json.exception.type_error.302] (/faces/0/name) type must be string, but is number"),
        libraryErrorSaying("group entities not a list, at its place",
                     R"({"domains": [{"name": "d", "entities": ["small"], "mergedFrom": [{"name": "m", "entities": 1}]}]})",
                     302, "[json.exception.type_error.302] (/domains/0/mergedFrom/0/entities) type must be array, but is number"),
        libraryErrorSaying("relation list of numbers, at its place", R"({"relations": {"small": [1]}})", 302,
                     "[json.exception.type_error.302] (/relations/small/0) type must be string, but is number"),
        // Values the kernel cannot hold, judged on the model's box [0,3]x[0,2]x[0,2]
        // (grown by the shapes' tolerance of 1e-7) and the factors so far.
        raises("scale 1e300", R"({"operate": [{"function": "scale", "scale": 1e300}]})",
               "Invalid \"scale\" 1e+300: it would put the model's coordinates at 3e+300, beyond the kernel's range "
               "(1e+100)."),
        // Beyond the reach of the Boolean operations (1e9), judged on the product of the factors.
        raises("scale 1e5 then 1e5", R"({"operate": [{"function": "scale", "scale": 1e5}, {"function": "scale", "scale": 1e5}]})",
               "Invalid \"scale\" 100000: it would put the model's coordinates at 3e+10, beyond 1e+09, the farthest "
               "from the origin at which the kernel's Boolean operations resolve a model; place the model nearer the "
               "origin or give it in a larger unit"),
        raises("padding 2e9", R"({"operate": [{"function": "addAir", "padding": 2e9}]})",
               "Invalid \"padding\" 2e+09 for addAir: the air would reach 2e+09, beyond 1e+09, the farthest from "
               "the origin at which the kernel's Boolean operations resolve a model; place the model nearer the "
               "origin or give it in a larger unit"),
        raises("scale 1e-9", R"({"operate": [{"function": "scale", "scale": 1e-9}]})",
               "Invalid \"scale\" 1e-09: it would shrink the model to 3e-09, below the kernel's confusion distance "
               "(1e-07)."),
        raisesPrefix("scale 5e-324", R"({"operate": [{"function": "scale", "scale": 5e-324}]})",
                     "Invalid \"scale\" 4.94066e-324: it would shrink the model to "),
        reads("scale 1e6 then 1e-6", R"({"operate": [{"function": "scale", "scale": 1e6}, {"function": "scale", "scale": 1e-6}]})",
              [](GeometryData& model, const json&) {
                  // Scaling by 1e6 and then 1e-6 must give back large's box [1,3]x[0,2]x[0,2], of
                  // volume 2*2*2 = 8, within 1e-6. This shows that intermediate coordinates up to
                  // 3e6 pass the range checks.
                  EXPECT_NEAR(getShapeVolume(model.getEntity("large")->getShape()), 8.0, 1e-6);
              }),
        raises("padding 1e200", R"({"operate": [{"function": "addAir", "padding": 1e200}]})",
               "Invalid \"padding\" 1e+200 for addAir: the air would reach 1e+200, beyond the kernel's range (1e+100)."),
        // Values the kernel's Boolean operations cannot resolve: the shapes'
        // tolerance is the confusion distance 1e-7, so a padding needs 5e-7
        // and the longest side 3 may shrink to 200 times 1e-7.
        raises("padding just below what the kernel resolves",
               R"({"operate": [{"function": "addAir", "padding": 4.9e-7}]})",
               "Invalid \"padding\" 4.9e-07 for addAir: it is below the 5e-07 (5 times the tolerance 1e-07 of the "
               "model) that the kernel's Boolean operations need to set the air apart from the model."),
        reads("padding just above what the kernel resolves", R"({"operate": [{"function": "addAir", "padding": 5.1e-7}]})",
              [](GeometryData& model, const json&) {
                  // The smallest padding tried that is accepted, just above the 5e-7 limit that
                  // the preceding row is refused at.
                  const double p = 5.1e-7;
                  // The air is the model's box [0,3]x[0,2]x[0,2] grown by p on every side, minus
                  // the model's 9 (small 1 plus large 8). With p = 5.1e-7 that is about 1e-6 of
                  // air volume.
                  const double expected = (3 + 2 * p) * (2 + 2 * p) * (2 + 2 * p) - 9.0;
                  // The absolute tolerance of 1e-9 is about a thousandth of the roughly 1e-6 of
                  // air expected, so a missing padding on one side would show.
                  EXPECT_NEAR(getShapeVolume(model.getDomain("air")->getShape()), expected, 1e-9);
                  // The six sides of the air's box, none of the model's faces.
                  EXPECT_EQ(model.getBoundary("air_infinity")->getEntities().size(), 6u);
              }),
        raises("scale just below what the kernel resolves", R"({"operate": [{"function": "scale", "scale": 6.6e-6}]})",
               "Invalid \"scale\" 6.6e-06: it would make the model's longest side 1.98e-05, below the 2e-05 (200 times "
               "the kernel's confusion distance 1e-07) that the kernel's Boolean operations need to resolve it."),
        reads("scale just above what the kernel resolves", R"({"operate": [{"function": "scale", "scale": 6.8e-6}]})",
              [](GeometryData& model, const json&) {
                  // 6.8e-6 makes the longest side 3 * 6.8e-6 = 2.04e-5, just above the 2e-5 that
                  // the preceding row falls short of with 1.98e-5.
                  const double f = 6.8e-6;
                  // Volume scales with the cube: 8 * f^3 is about 2.5e-15. The tolerance is
                  // relative (1e-6 of that), since any absolute one would swallow the value.
                  EXPECT_NEAR(getShapeVolume(model.getEntity("large")->getShape()), 8 * f * f * f, 1e-6 * 8 * f * f * f);
              }),
        // Judged on the model as the first factor left it: its box 3e-3 long,
        // grown by the tolerance 1e-7 that stays, by 5e-3.
        raises("a product of scales below what the kernel resolves",
               R"({"operate": [{"function": "scale", "scale": 1e-3}, {"function": "scale", "scale": 5e-3}]})",
               "Invalid \"scale\" 0.005: it would make the model's longest side 1.5001e-05, below the 2e-05 (200 times "
               "the kernel's confusion distance 1e-07) that the kernel's Boolean operations need to resolve it."),
        raises("addAir twice", R"({"operate": [{"function": "addAir"}, {"function": "scale", "scale": 2},
                                               {"function": "addAir", "padding": 1}]})",
               "\"operate\" asks for addAir twice: the model already holds its air after the first."),
        // Two groups of one name.
        raises("a domain and a boundary of one name",
               R"({"domains": [{"name": "twice", "entities": ["small"]}],
                   "boundaries": [{"name": "twice", "entities": ["contactFace"]}]})",
               "Names of boundaries and domains are not unique! Please rename boundaries or domains! The name twice "
               "is used twice."),
        // Operation items.
        libraryError("item without function", R"({"operate": [{"scale": 2}]})", 403),
        libraryError("item not an object", R"({"operate": [5]})", 304),
        libraryError("scale without factor", R"({"operate": [{"function": "scale"}]})", 403),
        libraryError("scale factor a string", R"({"operate": [{"function": "scale", "scale": "2"}]})", 302),
        libraryError("scale factor a boolean", R"({"operate": [{"function": "scale", "scale": true}]})", 302),
        raises("scale factor zero", R"({"operate": [{"function": "scale", "scale": 0}]})",
               "Invalid scale factor 0: it must be a finite number above 0."),
        raises("scale factor negative", R"({"operate": [{"function": "scale", "scale": -2.5}]})",
               "Invalid scale factor -2.5: it must be a finite number above 0."),
        libraryError("readCADfiles without files", R"({"operate": [{"function": "readCADfiles"}]})", 403),
        libraryError("readCADfiles files not a list", R"({"operate": [{"function": "readCADfiles", "fileNames": "a.step"}]})", 302),
        libraryError("padding a string", R"({"operate": [{"function": "addAir", "padding": "x"}]})", 302),
        raises("padding negative", R"({"operate": [{"function": "addAir", "padding": -1}]})",
               "Invalid padding -1 for addAir: it must be a finite number not below 0."),
        libraryError("terminal without name", R"({"operate": [{"function": "addAir", "terminals": [{}]}]})", 403),
        libraryError("terminal not an object", R"({"operate": [{"function": "addAir", "terminals": [3]}]})", 304),
        libraryError("terminal name a number", R"({"operate": [{"function": "addAir", "terminals": [{"name": 3}]}]})", 302),
        // The air around small [0,1]^3 and large [1,3]x[0,2]x[0,2] (volume 9).
        reads("addAir queued with defaults", R"({"operate": [{"function": "addAir"}]})",
              [](GeometryData& model, const json&) {
                  // Automatic padding: half the diagonal of [0,3]x[0,2]x[0,2].
                  const double p = 0.5 * std::sqrt(17.0);
                  // Half the diagonal of the 3 x 2 x 2 box is 0.5 * sqrt(9 + 4 + 4) = 0.5 *
                  // sqrt(17), about 2.06. The air box is then about 7.12 x 6.12 x 6.12, less the
                  // model's 9.
                  const double expected = (3 + 2 * p) * (2 + 2 * p) * (2 + 2 * p) - 9.0;
                  // Relative tolerance, because the expected air volume is in the hundreds.
                  EXPECT_NEAR(getShapeVolume(model.getDomain("air")->getShape()), expected, 1e-6 * expected);
              }),
        // Padding 1 and the terminal sideFace (large's face y = 0): the box
        // [-1,4]x[-1,3]x[-1,3] ends at y = 0; names that match nothing are ignored.
        reads("addAir queued with padding and terminals",
              R"({"operate": [{"function": "addAir", "padding": 1,
                               "terminals": [{"name": "none"}, {"name": "sideFace"}]}]})",
              [](GeometryData& model, const json&) {
                  // The padded box [-1,4]x[-1,3]x[-1,3], cut at the terminal's plane y = 0, keeps
                  // [-1,4]x[0,3]x[-1,3] = 5 * 3 * 4 = 60. Less the model's 9 this leaves 51, and
                  // the terminal named "none" changes nothing.
                  EXPECT_NEAR(getShapeVolume(model.getDomain("air")->getShape()), 51.0, 51e-6);
              }),
        // Object form in key order: the air around the model, then the scale
        // (5^3 - 1) * 8, or the scale, then the air (6^3 - 8).
        reads("object form runs in key order: addAir, then scale",
              R"({"solids": [{"name": "small", "path": "geometry/raw/small.brep"}], "faces": [], "edges": [],
                  "operate": {"b": {"function": "scale", "scale": 2}, "a": {"function": "addAir", "padding": 2}}})",
              [](GeometryData& model, const json&) {
                  // Key "a" (addAir) runs before "b" (scale). Small [0,1]^3 padded by 2 is
                  // [-2,3]^3, so the air is 125 - 1 = 124, and scaling by 2 multiplies the volume
                  // by 8 to give 992.
                  EXPECT_NEAR(getShapeVolume(model.getDomain("air")->getShape()), 992.0, 992e-6);
              }),
        reads("object form runs in key order: scale, then addAir",
              R"({"solids": [{"name": "small", "path": "geometry/raw/small.brep"}], "faces": [], "edges": [],
                  "operate": {"a": {"function": "scale", "scale": 2}, "b": {"function": "addAir", "padding": 2}}})",
              [](GeometryData& model, const json&) {
                  // Here the scale runs first: small becomes [0,2]^3, padding 2 gives [-2,4]^3,
                  // and the air is 216 - 8 = 208. So the result differs from the row above only
                  // through key order.
                  EXPECT_NEAR(getShapeVolume(model.getDomain("air")->getShape()), 208.0, 208e-6);
              }),
        // Names and ids.
        raisesPrefix("unsafe entity name", R"({"faces": [{"name": "../up", "path": "geometry/raw/sideFace.brep"}]})",
                     "Invalid entity name"),
        raises("reserved entity name", R"({"faces": [{"name": "partitionShape", "path": "geometry/raw/sideFace.brep"}]})",
               "Invalid entity name \"partitionShape\": the name is reserved for the partition shape."),
        raisesPrefix("unsafe group name", R"({"domains": [{"name": "a/b", "entities": ["small"]}]})", "Invalid entity name"),
        raises("duplicate entity names",
               R"({"faces": [{"name": "small", "path": "geometry/raw/contactFace.brep"}]})",
               "Two entities are named small. Check your geometry input!"),
        raises("stated id equal to an assigned one",
               R"({"solids": [{"name": "small", "id": 1, "path": "geometry/raw/small.brep"}]})",
               "Entities contactFace and small have the same id 1. Check your geometry input!"),
        raises("two stated ids alike",
               R"({"faces": [{"name": "contactFace", "id": 4, "path": "geometry/raw/contactFace.brep"},
                             {"name": "sideFace", "id": 4, "path": "geometry/raw/sideFace.brep"}]})",
               "Entities contactFace and sideFace have the same id 4. Check your geometry input!"),
        reads("ids numbered edges, faces, solids", "{}",
              [](GeometryData& model, const json&) {
                  // No edges are listed, so the faces take 1 and 2 in list order and the solids
                  // continue with 3 and 4.
                  EXPECT_EQ(namesAndIds(model), (Ids{{"contactFace", 1}, {"sideFace", 2}, {"small", 3}, {"large", 4}}));
              }),
        reads("assigned ids continue after the largest",
              R"({"faces": [{"name": "contactFace", "id": 5, "path": "geometry/raw/contactFace.brep"},
                            {"name": "sideFace", "path": "geometry/raw/sideFace.brep"}],
                  "solids": [{"name": "small", "path": "geometry/raw/small.brep"},
                             {"name": "large", "id": 10, "path": "geometry/raw/large.brep"}]})",
              [](GeometryData& model, const json&) {
                  // sideFace follows contactFace's stated 5 with 6, and small takes 7, while large
                  // keeps its stated 10. The assigned ids thus follow the ids already given in
                  // reading order, not the largest id stated anywhere in the document.
                  EXPECT_EQ(namesAndIds(model), (Ids{{"contactFace", 5}, {"sideFace", 6}, {"small", 7}, {"large", 10}}));
              }),
        // Settings.
        reads("group mode from the preprocessor", R"({"groupMode": "groupsFromPreprocessor"})",
              [](GeometryData& model, const json& out) {
                  // The setting is read into the model and written back under the same text.
                  EXPECT_EQ(model.getGroupMode(), groupsFromPreprocessor);
                  EXPECT_EQ(out.at("groupMode"), "groupsFromPreprocessor");
                  // In this mode the first boundary of the output carries the role "indefinite",
                  // where groupsFromAllEntities writes "" (see the row with an unrecognised mode).
                  EXPECT_EQ(out.at("boundaries").at(0).at("role"), "indefinite");
              }),
        reads("group mode from all entities", R"({"groupMode": "groupsFromAllEntities"})",
              [](GeometryData& model, const json&) { EXPECT_EQ(model.getGroupMode(), groupsFromAllEntities); }),
        reads("group mode of another text", R"({"groupMode": "fromPreprocessor"})",
              [](GeometryData& model, const json& out) {
                  // A text that names no known mode is not an error; the model falls back to
                  // groupsFromAllEntities.
                  EXPECT_EQ(model.getGroupMode(), groupsFromAllEntities);
                  EXPECT_EQ(out.at("boundaries").at(0).at("role"), "");
              }),
        reads("defaults of the optional keys", "{}",
              [](GeometryData& model, const json& out) {
                  // A document without the optional keys gives these defaults. The unit is
                  // unknownUnit, written as "", which differs from the "m" that a model built in
                  // code writes.
                  EXPECT_EQ(model.getGroupMode(), groupsFromAllEntities);
                  EXPECT_EQ(model.getGeometryUnit(), unknownUnit);
                  EXPECT_EQ(out.at("geometryUnit"), "");
                  EXPECT_EQ(out.at("editorFile"), "");
                  EXPECT_TRUE(out.at("variables").is_null());
                  // meshFile is null because the base document sets hasMeshData to false.
                  EXPECT_TRUE(out.at("meshFile").is_null());
                  EXPECT_EQ(out.at("hasMeshData"), false);
                  // With no "dimensions" key, the highest kind listed (solids) gives 3.
                  EXPECT_EQ(out.at("dimensions"), 3);
              }),
        // A unit the system does not know would leave the output without one.
        raises("unknown unit", R"({"geometryUnit": "km"})",
               "Invalid \"geometryUnit\" \"km\": the units known are \"m\", \"mm\", \"cm\" and \"inch\"."),
        raises("unit of another case", R"({"geometryUnit": "M"})",
               "Invalid \"geometryUnit\" \"M\": the units known are \"m\", \"mm\", \"cm\" and \"inch\"."),
        reads("empty unit, as the output writes no unit", R"({"geometryUnit": ""})",
              [](GeometryData& model, const json& out) {
                  // An empty unit is accepted and maps to unknownUnit, the same as an absent key,
                  // so reading the output back is possible.
                  EXPECT_EQ(model.getGeometryUnit(), unknownUnit);
                  EXPECT_EQ(out.at("geometryUnit"), "");
              }),
        reads("unit and editor file", R"({"geometryUnit": "mm", "editorFile": "model.edt"})",
              [](GeometryData& model, const json& out) {
                  // "mm" is one of the four texts accepted, and it is written back unchanged.
                  EXPECT_EQ(model.getGeometryUnit(), millimetre);
                  EXPECT_EQ(out.at("geometryUnit"), "mm");
                  EXPECT_EQ(out.at("editorFile"), "model.edt");
              }),
        reads("mesh file ignored without mesh data", R"({"hasMeshData": false, "meshFile": "case.msh"})",
              [](GeometryData&, const json& out) {
                  // A mesh file given while hasMeshData is false is dropped from the output.
                  EXPECT_TRUE(out.at("meshFile").is_null());
                  EXPECT_EQ(out.at("hasMeshData"), false);
              }),
        reads("mesh file with mesh data", R"({"hasMeshData": true, "meshFile": "case.msh"})",
              [](GeometryData&, const json& out) {
                  // With hasMeshData true both values are written as given.
                  EXPECT_EQ(out.at("meshFile"), "case.msh");
                  EXPECT_EQ(out.at("hasMeshData"), true);
              }),
        reads("empty mesh file counts as none", R"({"hasMeshData": true, "meshFile": ""})",
              [](GeometryData&, const json& out) {
                  // An empty mesh file name turns hasMeshData off in the output, not just
                  // meshFile.
                  EXPECT_TRUE(out.at("meshFile").is_null());
                  EXPECT_EQ(out.at("hasMeshData"), false);
              }),
        reads("variables object", R"({"variables": {"f": 50, "tags": ["a"]}})",
              [](GeometryData&, const json& out) { EXPECT_EQ(out.at("variables"), json::parse(R"({"f": 50, "tags": ["a"]})")); }),
        reads("variables array", R"({"variables": [1, "two", null]})",
              [](GeometryData&, const json& out) { EXPECT_EQ(out.at("variables"), json::parse(R"([1, "two", null])")); }),
        reads("variables number", R"({"variables": 2.5})",
              [](GeometryData&, const json& out) { EXPECT_EQ(out.at("variables"), 2.5); }),
        reads("stated dimension", R"({"dimensions": 3})",
              [](GeometryData& model, const json&) { EXPECT_EQ(model.getDimension(), 3); }),
        // Relations.
        reads("stated relations are used as they stand", R"({"relations": {"small": ["contactFace"]}})",
              [](GeometryData& model, const json&) {
                  // Stated relations are taken as they are, with no symmetric entry added:
                  // contactFace does not list small. Every entity still appears as a key, with an
                  // empty list when nothing is stated for it.
                  const std::map<std::string, std::vector<std::string>> expected = {
                      {"contactFace", {}}, {"large", {}}, {"sideFace", {}}, {"small", {"contactFace"}}};
                  // std::map equality also compares each vector in order, so the order of the
                  // neighbours counts.
                  EXPECT_EQ(model.getRelations(), expected);
              }),
        reads("empty relations are computed from contacts", R"({"relations": {}})",
              [](GeometryData& model, const json&) {
                  // When relations are empty, they come from the contacts of the shapes. Each list
                  // keeps the order of the entities (small before large, contactFace before
                  // sideFace), which the vector comparison enforces.
                  const std::map<std::string, std::vector<std::string>> expected = {
                      {"contactFace", {"small", "large"}}, {"large", {"contactFace", "sideFace"}},
                      {"sideFace", {"large"}}, {"small", {"contactFace"}}};
                  EXPECT_EQ(model.getRelations(), expected);
              }),
        {"null relations are computed from contacts",
         R"({"solids": [{"name": "small", "path": "geometry/raw/small.brep"},
                        {"name": "large", "path": "geometry/raw/large.brep"}],
             "faces": [{"name": "contactFace", "path": "geometry/raw/contactFace.brep"}], "edges": [],
             "hasMeshData": false, "relations": null})",
         true, Outcome::reads, "", 0,
         [](GeometryData& model, const json&) {
             // With relations null and sideFace left out, contactFace still gets both solids, in
             // the order they are listed.
             EXPECT_EQ(model.getRelations().at("contactFace"), (std::vector<std::string>{"small", "large"}));
         }},
        // Partition shape.
        reads("empty partition entry is built later", R"({"partitionShape": {}})",
              [](GeometryData& model, const json&) { EXPECT_NEAR(getShapeVolume(model.getPartitionShape()), 9.0, 1e-9); }),
        {"null partition entry is built later",
         R"({"solids": [{"name": "small", "path": "geometry/raw/small.brep"}], "faces": [], "edges": [],
             "hasMeshData": false, "partitionShape": null})",
         true, Outcome::reads, "", 0,
         [](GeometryData& model, const json&) { EXPECT_NEAR(getShapeVolume(model.getPartitionShape()), 1.0, 1e-9); }},
        reads("stated partition shape", R"({"partitionShape": {"name": "p", "path": "geometry/raw/large.brep"}})",
              [](GeometryData& model, const json&) { EXPECT_NEAR(getShapeVolume(model.getPartitionShape()), 8.0, 1e-9); }),
        {"no entities: zero statistics",
         R"({"solids": [], "faces": [], "edges": [], "hasMeshData": false,
             "partitionShape": {"name": "p", "path": "geometry/raw/large.brep"}})",
         true, Outcome::reads, "", 0,
         [](GeometryData&, const json& out) {
             // With no entities the statistics equal a default ShapeStatistics and the dimension
             // is 0. The partition shape is stated here because toJson refuses a null partition
             // shape.
             EXPECT_EQ(out.at("statistics"), ShapeStatistics().toJson());
             EXPECT_EQ(out.at("dimensions"), 0);
             EXPECT_TRUE(out.at("domains").is_null());
             EXPECT_EQ(out.at("boundaries"), json::array());
         }},
        // Queued operations.
        reads("unknown functions are skipped",
              R"({"operate": [{"function": "smooth"}, {"function": 5}]})",
              [](GeometryData& model, const json&) { EXPECT_EQ(model.getEntities().size(), 4u); }),
        reads("partition queued from the array form", R"({"operate": [{"function": "partition"}]})",
              [](GeometryData&, const json& out) {
                  // After the partition the output lists the partition's own edges, faces and
                  // solids, not the two faces and zero edges of the base document.
                  EXPECT_EQ(out.at("edges").size(), 24u);
                  EXPECT_EQ(out.at("faces").size(), 12u);
                  EXPECT_EQ(out.at("solids").size(), 2u);
                  // Partition solids take generated names, the second being Solid_2.
                  EXPECT_EQ(out.at("solids").at(1).at("name"), "Solid_2");
              }),
        reads("partition queued from the object form", R"({"operate": {"p": {"function": "partition"}}})",
              [](GeometryData&, const json& out) { EXPECT_EQ(out.at("solids").at(0).at("id"), 37); }),
        reads("two scale items run in list order",
              R"({"operate": [{"function": "scale", "scale": 2}, {"function": "scale", "scale": 3}]})",
              [](GeometryData& model, const json& out) {
                  // The two factors multiply to 6, so small [0,1]^3 becomes [0,6]^3 with volume
                  // 216.
                  EXPECT_NEAR(getShapeVolume(model.getEntity("small")->getShape()), 216.0, 1e-6);
                  // The model's maxX of 3 times 6 gives 18, which shows that the output statistics
                  // are taken after both scale items.
                  EXPECT_NEAR(out.at("statistics").at("maxX").get<double>(), 18.0, 1e-6);
              }),
    };

    // Each case gets its own working directory, removed again when `directory` leaves scope at the
    // end of the iteration.
    for (const auto& rawCase : cases) {
        SCOPED_TRACE(rawCase.name);
        WorkingDirectory directory("raw");
        // A whole case is parsed as it stands. Otherwise its text is an RFC 7386 merge patch: a
        // key with a value overrides, an object merges and an array replaces.
        json document = rawCase.whole ? json::parse(rawCase.text) : baseDocument();
        if (!rawCase.whole) {
            document.merge_patch(json::parse(rawCase.text));
        }
        switch (rawCase.outcome) {
        case Outcome::reads: {
            // Constructing the model reads the document and runs its queued operations; toJson
            // then gives the output that the check inspects.
            GeometryData model(document, directory.str());
            const json produced = model.toJson();
            rawCase.check(model, produced);
            break;
        }
        case Outcome::raises:
        case Outcome::raisesPrefix:
            // ADD_FAILURE records a missing exception without stopping the loop. An exception of
            // another type is not caught here and fails the whole test.
            try {
                GeometryData model(document, directory.str());
                ADD_FAILURE() << "no exception";
            } catch (const vemra_exception& error) {
                const std::string message = error.what();
                if (rawCase.outcome == Outcome::raises) {
                    EXPECT_EQ(message, rawCase.message);
                } else {
                    // rfind(prefix, 0) searches only at position 0, so it returns 0 exactly when
                    // the message starts with the prefix.
                    EXPECT_EQ(message.rfind(rawCase.message, 0), 0u) << message;
                }
            }
            break;
        case Outcome::libraryError:
            // json::exception is the base of the library's type_error and out_of_range, so one
            // handler catches ids 302, 304 and 403 alike.
            try {
                GeometryData model(document, directory.str());
                ADD_FAILURE() << "no exception";
            } catch (const json::exception& error) {
                EXPECT_EQ(error.id, rawCase.libraryId) << error.what();
                // Rows made by libraryError leave the message empty, so only the id is compared
                // for them.
                if (!rawCase.message.empty()) {
                    EXPECT_EQ(std::string(error.what()), rawCase.message);
                }
            }
            break;
        }
    }
}

// Files the document names: only regular files inside the working directory,
// each holding the kind its list promises. The fixtures are made here.
TEST(RawGeometryJson, NamedFilesAreRegularFilesInsideTheWorkingDirectory)
{
    // One file fixture: `setup` creates files under the working directory before the document is
    // read.
    struct Case {
        std::string name;
        // Runs after the base BREP files are copied and before the patch is merged.
        std::function<void(const fs::path& wd)> setup;
        std::string patch; // merged into the base document
        // Besides <wd>, a message may hold <real>, the canonical form of the working directory.
        std::string message; // <wd> is the working directory
    };
    // Builds a patch that replaces the solids list with small plus one entity of the given name
    // and path. Both values go into the JSON text unescaped, so a backslash must already be
    // doubled, as in the "..\\" row.
    const auto entity = [](const std::string& name, const std::string& path) {
        return R"({"solids": [{"name": "small", "path": "geometry/raw/small.brep"},
                              {"name": ")" + name + R"(", "path": ")" + path + R"("}]})";
    };
    // Setup for cases that rely only on the path in the document.
    const auto nothing = [](const fs::path&) {};
    const std::vector<Case> cases = {
        {"entity path with ../", nothing, entity("up", "geometry/../../small.brep"),
         "Invalid path \"geometry/../../small.brep\" of entity up: the path must not contain \"..\""},
        {"entity path with ..\\", nothing, entity("up", "..\\\\small.brep"),
         "Invalid path \"..\\small.brep\" of entity up: the path must not contain \"..\""},
        {"absolute entity path", nothing, entity("abs", "<wd>/geometry/raw/large.brep"),
         "Invalid path \"<wd>/geometry/raw/large.brep\" of entity abs: the path is absolute; name the file "
         "relative to the working directory"},
        {"symbolic link out of the case",
         [](const fs::path& wd) {
             // The copy lands beside the working directory, at "<wd>-outside.brep", so the link
             // inside leads out of it. The end of the loop deletes this copy.
             fs::copy_file(wd / "geometry/raw/large.brep", wd.string() + "-outside.brep");
             fs::create_symlink(wd.string() + "-outside.brep", wd / "geometry/raw/link.brep");
         },
         entity("linked", "geometry/raw/link.brep"),
         "Invalid path \"geometry/raw/link.brep\" of entity linked: it leads to <real>-outside.brep, outside the "
         "working directory <real>"},
        {"FIFO as an entity file",
         [](const fs::path& wd) { ASSERT_EQ(::mkfifo((wd / "geometry/raw/pipe.brep").c_str(), 0600), 0); },
         entity("piped", "geometry/raw/pipe.brep"),
         "Could not read BREP file <wd>/geometry/raw/pipe.brep: it is a FIFO, not a regular file"},
        {"directory as an entity file", [](const fs::path& wd) { fs::create_directory(wd / "geometry/raw/dir.brep"); },
         entity("folder", "geometry/raw/dir.brep"),
         "Could not read BREP file <wd>/geometry/raw/dir.brep: it is a directory, not a regular file"},
        {"empty BREP file", [](const fs::path& wd) { std::ofstream(wd / "geometry/raw/empty.brep").flush(); },
         entity("hollow", "geometry/raw/empty.brep"), "BREP file <wd>/geometry/raw/empty.brep is empty"},
        {"shell under solids",
         [](const fs::path& wd) {
             // Writes a box's first shell alone, so the file holds a shell and not the solid its
             // list asks for.
             writeBrepFile(firstOf(box(5, 0, 0, 6, 1, 1), TopAbs_SHELL), (wd / "geometry/raw/shell.brep").string());
         },
         entity("hull", "geometry/raw/shell.brep"),
         "Entity hull listed under \"solids\" is not a solid: its file holds a shell."},
        {"vertex under solids",
         [](const fs::path& wd) { writeBrepFile(vertexAt(5, 0, 0), (wd / "geometry/raw/point.brep").string()); },
         entity("point", "geometry/raw/point.brep"),
         "Entity point listed under \"solids\" is not a solid: its file holds a vertex."},
        {"compound of faces under solids",
         [](const fs::path& wd) {
             // Two squares in one compound: the error names the compound together with the kind of
             // its members.
             writeBrepFile(compoundOf(squareAt(5, 0, 0), squareAt(7, 0, 0)), (wd / "geometry/raw/two.brep").string());
         },
         entity("pair", "geometry/raw/two.brep"),
         "Entity pair listed under \"solids\" is not a solid: its file holds a compound of faces."},
        {"partition shape path with ../", nothing,
         R"({"partitionShape": {"name": "p", "path": "../large.brep"}})",
         "Invalid path \"../large.brep\" of \"partitionShape\": the path must not contain \"..\""},
        {"CAD file name with ../", nothing,
         R"({"operate": [{"function": "readCADfiles", "fileNames": ["model.step", "../model.step"]}]})",
         "Invalid CAD file name \"../model.step\" in \"fileNames\": the path must not contain \"..\""},
        {"absolute CAD file name", nothing,
         R"({"operate": [{"function": "readCADfiles", "fileNames": ["/etc/model.step"]}]})",
         "Invalid CAD file name \"/etc/model.step\" in \"fileNames\": the path is absolute; name the file "
         "relative to the working directory"},
        {"empty STEP file", [](const fs::path& wd) { std::ofstream(wd / "model.step").flush(); },
         R"({"operate": [{"function": "readCADfiles", "fileNames": ["model.step"]}]})",
         "STEP file model.step is empty"},
        {"empty IGES file", [](const fs::path& wd) { std::ofstream(wd / "model.IGS").flush(); },
         R"({"operate": [{"function": "readCADfiles", "fileNames": ["model.IGS"]}]})",
         "IGES file model.IGS is empty"},
        {"FIFO as a STEP file", [](const fs::path& wd) { ASSERT_EQ(::mkfifo((wd / "pipe.stp").c_str(), 0600), 0); },
         R"({"operate": [{"function": "readCADfiles", "fileNames": ["pipe.stp"]}]})",
         "Could not read STEP file pipe.stp: it is a FIFO, not a regular file"},
        {"FIFO as an IGES file", [](const fs::path& wd) { ASSERT_EQ(::mkfifo((wd / "pipe.iges").c_str(), 0600), 0); },
         R"({"operate": [{"function": "readCADfiles", "fileNames": ["pipe.iges"]}]})",
         "Could not read IGES file pipe.iges: it is a FIFO, not a regular file"},
    };
    // Replaces every occurrence of `placeholder` with `value`. The search resumes after the
    // inserted text, so a value that contains the placeholder is not replaced again and the loop
    // ends. For example, "<wd>/a <wd>" with "/t" gives "/t/a /t".
    const auto substituted = [](std::string text, const std::string& placeholder, const std::string& value) {
        for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
            text.replace(at, placeholder.size(), value);
        }
        return text;
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        WorkingDirectory directory("files");
        // Fixtures must exist before the document is read, since the checks look at the files it
        // names.
        testCase.setup(directory.path);
        json document = baseDocument();
        // <wd> is replaced before parsing, so the absolute-path row names a real absolute path
        // inside the directory.
        document.merge_patch(json::parse(substituted(testCase.patch, "<wd>", directory.str())));
        // canonical resolves any symbolic link in the directory's own path. The reader reports
        // where the link leads in this resolved form, which can differ from directory.str().
        const std::string real = fs::canonical(directory.path).string();
        expectMessage([&] { GeometryData model(document, directory.str()); },
                      substituted(substituted(testCase.message, "<wd>", directory.str()), "<real>", real));
        // The outside copy lies beyond the working directory, so its destructor does not remove
        // it; the error_code overload makes the removal a no-op for cases without that file.
        std::error_code ignored;
        fs::remove(directory.str() + "-outside.brep", ignored);
    }
}

TEST(RawGeometryJson, CallersDocumentIsNotChanged)
{
    // The model is built from a const document, and the check compares it with a copy taken
    // beforehand.
    WorkingDirectory directory("unchanged");
    const json document = baseDocument();
    const json before = document;
    GeometryData model(document, directory.str());
    EXPECT_EQ(document, before);
}

namespace {

// A unit box whose shell also holds the square z = 0.5 as an internal face.
TopoDS_Shape boxWithInternalFace()
{
    // Builds the shell by hand so that it can hold a face a plain box never has.
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    // The six faces of the unit box, taken as they are, make the closed outer skin.
    for (TopExp_Explorer explorer(box(0, 0, 0, 1, 1, 1), TopAbs_FACE); explorer.More(); explorer.Next()) {
        builder.Add(shell, explorer.Current());
    }
    // The square [0,1]x[0,1] in the plane z = 0.5, which cuts the box in half.
    const TopoDS_Face inner = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0.5), gp_Dir(0, 0, 1)), 0, 1, 0, 1).Face();
    // The INTERNAL orientation marks the face as lying inside the solid rather than bounding it;
    // this is what the warning test looks for.
    builder.Add(shell, inner.Oriented(TopAbs_INTERNAL));
    TopoDS_Solid solid;
    // The shell goes into a new solid, so the entity counts as a solid that holds an internal
    // face.
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    return solid;
}

// Adds the unit block and the square of its bottom as entities "block" and "bottom".
std::pair<std::shared_ptr<TopoEntity>, std::shared_ptr<TopoEntity>> addBlockAndBottom(GeometryData& model)
{
    // The unit box and the square at z = 0 over [0,1]x[0,1], its bottom face.
    auto block = std::make_shared<TopoEntity>(box(0, 0, 0, 1, 1, 1), "block");
    auto face = std::make_shared<TopoEntity>(
        BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0, 1, 0, 1).Face(), "bottom");
    // Both are added to the model before being returned, so groups built from them refer to
    // entities the model holds.
    model.addEntity(block);
    model.addEntity(face);
    return {block, face};
}

// A group of one entity, named and labelled alike, its shape built.
template <typename GroupKind>
std::shared_ptr<GroupKind> groupOf(const std::string& name, const std::shared_ptr<TopoEntity>& entity)
{
    // The group gets the same name and label, takes the one entity, and builds its shape before it
    // reaches the model.
    auto group = std::make_shared<GroupKind>();
    group->setName(name);
    group->setLabel(name);
    group->addEntity(entity);
    group->buildShape();
    return group;
}

} // namespace

TEST(GeometryDataJson, ModelWithoutGroupsAndItsSettings)
{
    WorkingDirectory directory("no-groups");
    GeometryData model(directory.str());
    // box(1, 2, 3, 4, 6, 8) spans [1,4]x[2,6]x[3,8], hence the lengths 3, 4 and 5 expected below.
    model.addEntity(std::make_shared<TopoEntity>(box(1, 2, 3, 4, 6, 8), "block"));
    // getDimension and getPartitionShape are called before toJson. Without a partition shape
    // toJson refuses to run, as NullPartitionShapeIsRefused shows.
    model.getDimension();
    model.getPartitionShape();
    const json produced = model.toJson();

    EXPECT_TRUE(produced.at("domains").is_null());
    EXPECT_EQ(produced.at("boundaries"), json::array());
    // An entity made in code has no file, so its path is written empty.
    EXPECT_EQ(produced.at("solids"), json::parse(R"([{"id": 1, "name": "block", "path": ""}])"));
    EXPECT_EQ(produced.at("relations"), json::object());
    EXPECT_EQ(produced.at("statistics"), json::parse(R"({"lengthX": 3.0, "lengthY": 4.0, "lengthZ": 5.0,
        "maxX": 4.0, "maxY": 6.0, "maxZ": 8.0, "minX": 1.0, "minY": 2.0, "minZ": 3.0})"));
    EXPECT_EQ(produced.at("groupMode"), "groupsFromAllEntities");
    // A model made without a document writes "m", unlike the "" of a document that leaves out the
    // unit.
    EXPECT_EQ(produced.at("geometryUnit"), "m");
    EXPECT_EQ(produced.at("meshStatistics"), json::parse(R"({"elements": 0, "nodes": 0})"));
    // The partition shape is written with id 0 and a path that begins with "/" before
    // geometry/raw.
    EXPECT_EQ(produced.at("partitionShape"),
              json::parse(R"({"id": 0, "name": "partitionShape", "path": "/geometry/raw/partitionShape.brep"})"));
    // toJson also writes the partition shape's BREP file into the working directory.
    EXPECT_TRUE(fs::exists(directory.path / "geometry/raw/partitionShape.brep"));

    // A GroupMode outside the named values is not written at all; the key is left out.
    model.setGroupMode(static_cast<GroupMode>(7));
    EXPECT_FALSE(model.toJson().contains("groupMode"));
}

TEST(GeometryDataJson, PartitionShapeFileIsWrittenWhereNoDirectoryWasYet)
{
    const char* temp = std::getenv("TEMP");
    // TEMP, when set, gives the parent directory; otherwise a folder in the build tree is used.
    const fs::path path = fs::path(temp != nullptr ? temp : VEMRA_BINARY_DIR "/test-temp") / "geometry-json-bare";
    // Cleared first so that geometry/raw surely does not exist and toJson has to create it.
    fs::remove_all(path);
    fs::create_directories(path);
    GeometryData model(path.string());
    model.addEntity(std::make_shared<TopoEntity>(box(0, 0, 0, 1, 1, 1), "block"));
    model.getDimension();
    model.getPartitionShape();
    model.toJson();
    EXPECT_TRUE(fs::exists(path / "geometry/raw/partitionShape.brep"));
    fs::remove_all(path);
}

TEST(GeometryDataJson, NullPartitionShapeIsRefused)
{
    WorkingDirectory directory("null-partition");
    GeometryData model(directory.str());
    // The refusal comes from TopoEntity's constructor, reached when toJson wraps the partition
    // shape that was never built.
    expectMessage([&] { model.toJson(); }, "TopoEntity::TopoEntity - empty shape passed as argument");
}

// A wire has no bounding box record; it must not pull the model's box to the origin.
TEST(GeometryDataJson, StatisticsUniteOnlyRecordsWithABox)
{
    WorkingDirectory directory("wire-first");
    GeometryData model(directory.str());
    // A wire from (1,1,1) over (1.5,1,1) to (1.5,1.5,1), added first so that it would seed the box
    // if it had a record.
    BRepBuilderAPI_MakePolygon polygon(gp_Pnt(1, 1, 1), gp_Pnt(1.5, 1, 1), gp_Pnt(1.5, 1.5, 1));
    model.addEntity(std::make_shared<TopoEntity>(polygon.Wire(), "wire"));
    // The block spans [1,2]x[1,3]x[1,4] and holds the wire. The expected box is exactly the
    // block's, with min 1 on every axis and not 0.
    model.addEntity(std::make_shared<TopoEntity>(box(1, 1, 1, 2, 3, 4), "block"));
    model.getDimension();
    model.getPartitionShape();
    const json statistics = model.toJson().at("statistics");
    EXPECT_EQ(statistics, json::parse(R"({"lengthX": 1.0, "lengthY": 2.0, "lengthZ": 3.0,
        "maxX": 2.0, "maxY": 3.0, "maxZ": 4.0, "minX": 1.0, "minY": 1.0, "minZ": 1.0})"));
}

// The first entity seeds the box whatever its dimension.
TEST(GeometryDataJson, FirstEntitySeedsTheStatistics)
{
    WorkingDirectory directory("face-first");
    GeometryData model(directory.str());
    // The square at z = 9 over [0,1]x[0,1] is added first, so it seeds the box although it is only
    // a face.
    const TopoDS_Face farFace = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 9), gp_Dir(0, 0, 1)), 0, 1, 0, 1).Face();
    model.addEntity(std::make_shared<TopoEntity>(farFace, "far"));
    model.addEntity(std::make_shared<TopoEntity>(box(0, 0, 0, 1, 1, 1), "block"));
    model.getDimension();
    model.getPartitionShape();
    const json statistics = model.toJson().at("statistics");
    // The block [0,1]^3 widens the box down to z = 0, so maxZ stays 9 and lengthZ is 9 - 0 = 9.
    EXPECT_DOUBLE_EQ(statistics.at("maxZ").get<double>(), 9.0);
    EXPECT_DOUBLE_EQ(statistics.at("lengthZ").get<double>(), 9.0);
}

TEST(GeometryDataJson, InternalFaceWarningNamesTheLastDomain)
{
    WorkingDirectory directory("internal");
    GeometryData model(directory.str());
    // Both of the first two domains hold this solid with its internal face, and "other" holds a
    // plain box without one.
    auto solid = std::make_shared<TopoEntity>(boxWithInternalFace(), "cell");
    auto plain = std::make_shared<TopoEntity>(box(2, 0, 0, 3, 1, 1), "plain");
    model.addEntity(solid);
    model.addEntity(plain);
    model.addDomain(groupOf<DomainGroup>("first", solid));
    model.addDomain(groupOf<DomainGroup>("second", solid));
    model.addDomain(groupOf<DomainGroup>("other", plain));
    model.getDimension();
    model.getPartitionShape();

    // The warning goes to stderr, which gtest captures here to compare the whole text.
    testing::internal::CaptureStderr();
    model.toJson();
    // Only one line is expected, and it names "second", the last domain that holds the face;
    // "first" is not reported.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: Currently Vemra MeshGenerator does not support internal faces. Internal face found in domain "
              "second\n");

    // Once the model has a mesh file, toJson writes no internal-face warning.
    model.setMeshFile("case.msh");
    testing::internal::CaptureStderr();
    const json produced = model.toJson();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Setting a mesh file also makes hasMeshData true in the output.
    EXPECT_EQ(produced.at("meshFile"), "case.msh");
    EXPECT_EQ(produced.at("hasMeshData"), true);
}

TEST(GeometryDataJson, GroupObjectsCarryMeshStatisticsAndPreviews)
{
    WorkingDirectory directory("mesh-stats");
    GeometryData model(directory.str());
    const auto [block, face] = addBlockAndBottom(model);
    auto domain = groupOf<DomainGroup>("core", block);
    auto quiet = groupOf<BoundaryGroup>("quiet", face);
    quiet->setPreviewEnabled(false);
    model.addDomain(domain);
    model.addBoundary(quiet);
    MeshStatistics meshStatistics;
    // Model totals, written as the top-level meshStatistics.
    meshStatistics.totals.elements = 12;
    meshStatistics.totals.nodes = 9;
    // Counts for the entity "block", which the domain "core" holds, so they appear on that domain.
    meshStatistics.byEntity["block"].elements = 10;
    meshStatistics.byEntity["block"].nodes = 8;
    meshStatistics.byEntity["block"].elementsByType[static_cast<ElementTypes>(4)] = 10;
    model.setMeshStatistics(meshStatistics);
    model.getDimension();
    model.getPartitionShape();
    const json produced = model.toJson();

    EXPECT_EQ(produced.at("meshStatistics"), json::parse(R"({"elements": 12, "nodes": 9})"));
    // The domain's object takes block's element and node counts plus a count for the element type
    // set above.
    EXPECT_EQ(produced.at("domains").at(0).at("meshStatistics"),
              json::parse(R"({"elements": 10, "nodes": 8, "tetrahedrons": 10})"));
    // The boundary's entity has no entry in byEntity, so its counts are written as zeros.
    EXPECT_EQ(produced.at("boundaries").at(0).at("meshStatistics"), json::parse(R"({"elements": 0, "nodes": 0})"));
    // previewPath is written even though the preview is disabled; only the file is skipped.
    EXPECT_EQ(produced.at("boundaries").at(0).at("previewPath"), "vtk/quiet.vtk");
    EXPECT_TRUE(fs::exists(directory.path / "vtk/core.vtk"));
    EXPECT_FALSE(fs::exists(directory.path / "vtk/quiet.vtk"));
}

// A preview that cannot be written ends the conversion, after both loops ran.
TEST(GeometryDataJson, PreviewWriteFailureIsRaisedAfterTheLoops)
{
    WorkingDirectory directory("preview-fails");
    GeometryData model(directory.str());
    const auto [block, face] = addBlockAndBottom(model);
    model.addDomain(groupOf<DomainGroup>("core", block));
    model.addBoundary(groupOf<BoundaryGroup>("floor", face));
    model.getDimension();
    model.getPartitionShape();
    // A directory in the preview's place cannot be opened as a file.
    fs::create_directories(directory.path / "vtk/core.vtk");
    // The error text joins the path with the system's reason ("Is a directory").
    expectMessage([&] { model.toJson(); }, "Could not write file " + directory.str() + "/vtk/core.vtk: Is a directory");
    // The boundary's preview exists although the domain's failed before it, so the error is raised
    // only after both groups were written.
    EXPECT_TRUE(fs::exists(directory.path / "vtk/floor.vtk"));
}

// Groups are written in model order, whatever the threads do.
TEST(GeometryDataJson, GroupArraysAreDeterministic)
{
    WorkingDirectory directory("determinism");
    GeometryData model(directory.str());
    std::vector<std::string> domainNames;
    std::vector<std::string> boundaryNames;
    for (int i = 0; i < 20; ++i) {
        const double x = 2.0 * i;
        // Each solid is 1 + 0.1 * i high in y, so its domain's maxY identifies which solid it
        // holds.
        auto solid = std::make_shared<TopoEntity>(box(x, 0, 0, x + 1, 1 + 0.1 * i, 1), "solid" + std::to_string(i));
        auto face = std::make_shared<TopoEntity>(
            BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(x, 0, 0), gp_Dir(0, 0, 1)), 0, 1, 0, 1).Face(),
            "face" + std::to_string(i));
        model.addEntity(solid);
        model.addEntity(face);
        // Names out of alphabetical order, so sorting cannot pass for model order.
        domainNames.push_back("d" + std::to_string((i * 7) % 20));
        boundaryNames.push_back("b" + std::to_string((i * 13) % 20));
        model.addDomain(groupOf<DomainGroup>(domainNames.back(), solid));
        model.addBoundary(groupOf<BoundaryGroup>(boundaryNames.back(), face));
    }
    model.getDimension();
    model.getPartitionShape();

    // The OpenMP thread count is set for the run and restored afterwards, so later tests see the
    // count they started with.
    const int threadsBefore = omp_get_max_threads();
    omp_set_num_threads(1);
    // The single-thread output is the reference that the eight-thread runs must match byte for
    // byte.
    const std::string serial = model.toJson().dump();
    omp_set_num_threads(8);
    std::vector<std::string> dumps;
    // Ten runs give the threads several chances to finish in a different order.
    for (int run = 0; run < 10; ++run) {
        dumps.push_back(model.toJson().dump());
    }
    omp_set_num_threads(threadsBefore);

    for (const auto& text : dumps) {
        EXPECT_EQ(text, serial);
    }
    const json produced = json::parse(serial);
    std::vector<std::string> writtenDomains;
    std::vector<std::string> writtenBoundaries;
    for (const auto& domain : produced.at("domains")) {
        writtenDomains.push_back(domain.at("name"));
    }
    for (const auto& boundary : produced.at("boundaries")) {
        writtenBoundaries.push_back(boundary.at("name"));
    }
    // Domains and boundaries must come out in the order they were added, not in name order.
    EXPECT_EQ(writtenDomains, domainNames);
    EXPECT_EQ(writtenBoundaries, boundaryNames);
    // The twentieth domain holds solid19, whose maxY is 1 + 0.1 * 19 = 2.9.
    EXPECT_DOUBLE_EQ(produced.at("domains").at(19).at("statistics").at("maxY").get<double>(), 1.0 + 0.1 * 19);
}

// A domain of one solid shares that solid's record with the model's box; a
// domain of two solids has its own. Each box is known from the blocks.
TEST(GeometryDataJson, DomainAndModelStatisticsOfSharedSolids)
{
    WorkingDirectory directory("shared-records");
    GeometryData model(directory.str());
    // near spans [0,1]^3 and far spans [3,4]x[0,2]x[0,1].
    auto near = std::make_shared<TopoEntity>(box(0, 0, 0, 1, 1, 1), "near");
    auto far = std::make_shared<TopoEntity>(box(3, 0, 0, 4, 2, 1), "far");
    model.addEntity(near);
    model.addEntity(far);
    // A domain of both solids, built by hand, whose box must span both.
    auto both = std::make_shared<DomainGroup>();
    both->setName("both");
    both->addEntity(near);
    both->addEntity(far);
    both->buildShape();
    // The domains are added as far, both, near, and the output is expected in that order.
    model.addDomain(groupOf<DomainGroup>("onlyFar", far));
    model.addDomain(both);
    model.addDomain(groupOf<DomainGroup>("onlyNear", near));
    model.getDimension();
    model.getPartitionShape();
    const json produced = model.toJson();

    // The keys are listed alphabetically. nlohmann::json keeps object keys sorted, so the
    // comparison holds either way.
    const auto boxJson = [](double x0, double y0, double z0, double x1, double y1, double z1) {
        return json{{"lengthX", x1 - x0}, {"lengthY", y1 - y0}, {"lengthZ", z1 - z0}, {"maxX", x1}, {"maxY", y1},
                    {"maxZ", z1}, {"minX", x0}, {"minY", y0}, {"minZ", z0}};
    };
    const std::vector<std::pair<std::string, json>> expected = {
        {"onlyFar", boxJson(3, 0, 0, 4, 2, 1)},
        {"both", boxJson(0, 0, 0, 4, 2, 1)},
        {"onlyNear", boxJson(0, 0, 0, 1, 1, 1)},
    };
    ASSERT_EQ(produced.at("domains").size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(produced.at("domains").at(i).at("name"), expected[i].first);
        EXPECT_EQ(produced.at("domains").at(i).at("statistics"), expected[i].second);
    }
    // The model's box unites both blocks: [0,4]x[0,2]x[0,1], the same as the domain "both".
    EXPECT_EQ(produced.at("statistics"), boxJson(0, 0, 0, 4, 2, 1));
}
