// The mistakes a user makes in a document's groups end in a message that
// names the group, the entity and what is wrong with it, never in the bare
// "no entities assigned" sentence.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <BRepTools.hxx>

#include "GroupFixtures.h"
#include "geometryData/GeometryData.h"
#include "support/Exceptions.h"
#include "support/ScratchDirectory.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace groupFixtures;

namespace {

// A raw document whose entities are BREP files written into a fresh working
// directory; the key each is listed under is the one its shape asks for.
class Document {
public:
    explicit Document(const std::string& name) : directory(freshDirectory("group-mistakes-" + name))
    {
        fs::create_directories(fs::path(directory) / "raw");
        raw = {{"solids", json::array()},
               {"faces", json::array()},
               {"edges", json::array()},
               {"hasMeshData", false},
               {"groupMode", "groupsFromPreprocessor"}};
    }
    ~Document()
    {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    Document& add(const char* key, const std::string& name, const TopoDS_Shape& shape)
    {
        const std::string path = "raw/" + name + ".brep";
        EXPECT_TRUE(BRepTools::Write(shape, (fs::path(directory) / path).c_str()));
        raw[key].push_back({{"name", name}, {"path", path}});
        return *this;
    }
    Document& group(const char* key, const std::string& name, const std::vector<std::string>& entities)
    {
        raw[key].push_back({{"name", name}, {"entities", entities}});
        return *this;
    }
    Document& partitioned()
    {
        raw["operate"] = json::array({{{"function", "partition"}}});
        return *this;
    }
    void build() const { GeometryData model(raw, directory); }

private:
    std::string directory;
    json raw;
};

} // namespace

TEST(GroupMistakes, EachEndsInAMessageNamingGroupEntityAndCause)
{
    // A [0,1]^3 and B [0.5,1.5]x[0,1]x[0,1] overlap in [0.5,1]: the partition
    // cuts A into 2 pieces, and B's face y = 0 (x from 0.5 to 1.5) into the
    // part A's face y = 0 shares and the rest. The pair's two unit boxes
    // overlap by half: 3 pieces. C stands apart from all of them.
    const TopoDS_Shape a = box(0, 0, 0, 1, 1, 1);
    const TopoDS_Shape b = box(0.5, 0, 0, 1.5, 1, 1);
    const TopoDS_Shape c = box(3, 0, 0, 4, 1, 1);
    const TopoDS_Shape pair = compoundOf({box(5, 0, 0, 6, 1, 1), box(5.5, 0, 0, 6.5, 1, 1)});
    const std::string none = " There are no entities assigned to group ";

    const struct {
        const char* name;
        std::function<void(Document&)> fill;
        std::string message;
    } cases[] = {
        {"a domain naming a face",
         [&](Document& d) {
             d.add("solids", "C", c).add("faces", "topC", planarFace(c, 2, 1.0)).group("domains", "core", {"topC"});
         },
         "Domain core names entity topC, a face: a domain of a 3D model holds solids."},
        {"a boundary naming an edge",
         [&](Document& d) {
             d.add("solids", "C", c).add("edges", "rim", segment(gp_Pnt(3, 0, 0), gp_Pnt(4, 0, 0)));
             d.group("boundaries", "wire", {"rim"});
         },
         "Boundary wire names entity rim, an edge: a boundary of a 3D model holds faces."},
        {"a boundary naming a solid", [&](Document& d) { d.add("solids", "C", c).group("boundaries", "outer", {"C"}); },
         "Boundary outer names entity C, a solid: a boundary of a 3D model holds faces."},
        {"a boundary of a 2D model naming a face",
         [&](Document& d) {
             d.add("faces", "left", squareAt(0, 0, 0)).add("faces", "right", squareAt(1, 0, 0));
             d.group("boundaries", "side", {"right"});
         },
         "Boundary side names entity right, a face: a boundary of a 2D model holds edges."},
        {"a group with no entities", [&](Document& d) { d.add("solids", "C", c).group("domains", "core", {}); },
         "Domain core lists no entities." + none + "core."},
        {"a group whose names match no entity",
         [&](Document& d) {
             d.add("solids", "C", c).group("boundaries", "lid", {"Ghost", "Phantom"});
         },
         "Boundary lid names no entity of the model (Ghost, Phantom)." + none + "lid."},
        {"a solid overlapping a grouped solid",
         [&](Document& d) {
             d.add("solids", "A", a)
                 .add("solids", "B", b)
                 .add("solids", "C", c)
                 .group("domains", "core", {"A"})
                 .partitioned();
         },
         "Domain core holds no entity after the operations: its entity A was split into 2 pieces where it overlaps "
         "B." +
             none + "core."},
        {"the overlap splitting a grouped face, no domains",
         [&](Document& d) {
             d.add("solids", "A", a).add("solids", "B", b).add("faces", "frontB", planarFace(b, 1, 0.0));
             d.group("boundaries", "contact", {"frontB"}).partitioned();
         },
         "Boundary contact holds no entity after the operations: its entity frontB was split into 2 pieces where it "
         "meets A." +
             none + "contact."},
        {"a compound of two overlapping solids in a domain",
         [&](Document& d) {
             d.add("solids", "pair", pair).add("solids", "C", c).group("domains", "core", {"pair"}).partitioned();
         },
         "Domain core holds no entity after the operations: its entity pair was split into 3 pieces where its own "
         "solids overlap each other." +
             none + "core."},
    };
    for (const auto& mistake : cases) {
        SCOPED_TRACE(mistake.name);
        Document document(std::to_string(&mistake - cases));
        mistake.fill(document);
        expectMessage([&] { document.build(); }, mistake.message);
    }
}

// The checks let through groups of the kinds the model holds.
TEST(GroupMistakes, GroupsOfTheRightKindsAreRead)
{
    const TopoDS_Shape c = box(3, 0, 0, 4, 1, 1);
    Document document("right-kinds");
    document.add("solids", "C", c).add("faces", "topC", planarFace(c, 2, 1.0));
    document.group("domains", "core", {"C"}).group("boundaries", "lid", {"topC"});
    EXPECT_EQ(thrownMessage([&] { document.build(); }), "<no exception>");
}
