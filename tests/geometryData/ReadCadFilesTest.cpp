// CAD reading: STEP and IGES files written here with the CAD kernel are read
// into a model, alone and through the whole pipeline of a raw document.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pnt.hxx>
#include <nlohmann/json.hpp>

#include "geometryData/GeometryData.h"
#include "geometryData/ShapeList.h"
#include "geometryData/TopoEntity.h"
#include "support/CadFiles.h"
#include "support/Exceptions.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/ScratchDirectory.h"
#include "support/ShapeBuilders.h"
#include "support/ShapeMeasures.h"
#include "vemra_exception.h"

namespace fs = std::filesystem;
using nlohmann::json;
using Relations = std::map<std::string, std::vector<std::string>>;

namespace {

// The ASSERT_ macros return from this void helper only, so a failed transfer or write stops here
// without stopping the calling test; the later read then reports the missing or partial file.
void writeStep(const TopoDS_Shape& shape, const fs::path& file)
{
    STEPControl_Writer writer;
    // STEPControl_AsIs writes each shape as the kind it is, so a face, shell, wire or loose edges
    // stay lower-dimensional in the file, which the lower-dimensional read cases depend on.
    ASSERT_EQ(writer.Transfer(shape, STEPControl_AsIs), IFSelect_RetDone);
    ASSERT_EQ(writer.Write(file.string().c_str()), IFSelect_RetDone);
}

// The name is relative to the test's directory and may hold subfolders and any extension spelling;
// its extension picks the writer in writeCadFile.
struct CadFile {
    std::string name;
    TopoDS_Shape shape;
};

// A real as STEP writes it: always with a decimal point.
std::string stepReal(double value)
{
    // Seventeen significant digits give back the same double when read, and upper case gives the
    // exponent letter 'E' that the search below looks for.
    std::ostringstream stream;
    stream << std::setprecision(17) << std::uppercase << value;
    std::string text = stream.str();
    // A dot goes in before the exponent, or at the end when there is none: 1 becomes "1.", 130
    // becomes "130.", and "1E-07" becomes "1.E-07".
    if (text.find('.') == std::string::npos) {
        const auto exponent = text.find('E');
        text.insert(exponent == std::string::npos ? text.size() : exponent, ".");
    }
    return text;
}

// The STEP text of the box [low, high] in the file's own length unit
// ("$,.METRE." or ".MILLI.,.METRE."), written out entity by entity so that
// the coordinates in the file are the numbers given here.
std::string stepBoxText(const double (&low)[3], const double (&high)[3], const std::string& siUnit)
{
    std::vector<std::string> data;
    const auto add = [&data](const std::string& entity) {
        data.push_back(entity);
        return "#" + std::to_string(data.size());
    };
    const auto triple = [](double x, double y, double z) {
        return "(" + stepReal(x) + "," + stepReal(y) + "," + stepReal(z) + ")";
    };
    // Each call adds a new DIRECTION entity; repeated directions are simply written more than
    // once.
    const auto axisDirection = [&](int axis, double sign) {
        double d[3] = {0.0, 0.0, 0.0};
        d[axis] = sign;
        return add("DIRECTION(''," + triple(d[0], d[1], d[2]) + ")");
    };
    // Corner c has bit a set where it lies at high[a].
    const auto at = [&](int corner, int axis) { return (corner >> axis & 1) != 0 ? high[axis] : low[axis]; };
    std::string points[8];
    std::string vertices[8];
    // Each corner adds its point and then its vertex: corner 0 becomes #1 and #2, corner 1 becomes
    // #3 and #4, and so on. For example, corner 5 (bits 101) lies at high x, low y and high z.
    for (int c = 0; c < 8; ++c) {
        points[c] = add("CARTESIAN_POINT(''," + triple(at(c, 0), at(c, 1), at(c, 2)) + ")");
        vertices[c] = add("VERTEX_POINT(''," + points[c] + ")");
    }
    // Each edge runs from its corner with the bit clear to the one with it set.
    std::map<std::pair<int, int>, std::string> edges;
    // A corner with the axis bit clear starts one edge along that axis. Each of the 8 corners has
    // 3 axes, and each edge has its bit clear at only one end, so this makes 12 edges.
    for (int c = 0; c < 8; ++c) {
        for (int axis = 0; axis < 3; ++axis) {
            if ((c >> axis & 1) == 0) {
                // end differs from c in this axis bit only, so the key is always (smaller, larger)
                // corner index; the face loop below looks edges up by that rule.
                const int end = c | 1 << axis;
                const std::string vector =
                    add("VECTOR(''," + axisDirection(axis, 1.0) + "," + stepReal(high[axis] - low[axis]) + ")");
                const std::string line = add("LINE(''," + points[c] + "," + vector + ")");
                edges[{c, end}] = add("EDGE_CURVE(''," + vertices[c] + "," + vertices[end] + "," + line + ",.T.)");
            }
        }
    }
    std::string faces;
    for (int axis = 0; axis < 3; ++axis) {
        // u and v are the next two axes in cyclic order, so (axis, u, v) is right-handed: axis 0
        // gives u = 1 and v = 2, axis 2 gives u = 0 and v = 1.
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            // Counter-clockwise seen from outside: u, then v for the side at
            // high[axis], the reverse for the one at low[axis].
            int cycle[4];
            const int steps[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int i = 0; i < 4; ++i) {
                // For the low side the steps are taken in reverse. Example: axis 2, side 1, u = 0,
                // v = 1 gives the cycle 4, 5, 7, 6. Side 0 gives 2, 3, 1, 0.
                const int k = side == 1 ? i : 3 - i;
                cycle[i] = side << axis | steps[k][0] << u | steps[k][1] << v;
            }
            std::string oriented;
            for (int i = 0; i < 4; ++i) {
                const int from = cycle[i];
                const int to = cycle[(i + 1) % 4];
                // Neighbouring corners in a cycle differ in one bit, and the smaller index has
                // that bit clear. The stored edge therefore runs from the smaller corner, so the
                // edge is used forward (.T.) exactly when from < to. For example, 7 to 6 uses edge
                // (6,7) reversed.
                const bool forward = from < to;
                const std::string& edge = edges.at(forward ? std::make_pair(from, to) : std::make_pair(to, from));
                oriented += (i == 0 ? "" : ",") +
                            add("ORIENTED_EDGE('',*,*," + edge + (forward ? ",.T.)" : ",.F.)"));
            }
            const std::string loop = add("EDGE_LOOP('',(" + oriented + "))");
            const std::string bound = add("FACE_OUTER_BOUND(''," + loop + ",.T.)");
            // The plane is placed at the cycle's first corner. Its normal is +axis on the high
            // side and -axis on the low side, which points outward, so ADVANCED_FACE can keep
            // same_sense .T. for all six faces. Its reference direction is +u, perpendicular to
            // the normal.
            const std::string placement = add("AXIS2_PLACEMENT_3D(''," + points[cycle[0]] + "," +
                                              axisDirection(axis, side == 1 ? 1.0 : -1.0) + "," +
                                              axisDirection(u, 1.0) + ")");
            const std::string plane = add("PLANE(''," + placement + ")");
            faces += (faces.empty() ? "" : ",") + add("ADVANCED_FACE('',(" + bound + ")," + plane + ",.T.)");
        }
    }
    const std::string shell = add("CLOSED_SHELL('',(" + faces + "))");
    const std::string solid = add("MANIFOLD_SOLID_BREP('box'," + shell + ")");
    // siUnit fills SI_UNIT's prefix and name. "$,.METRE." means metres with no prefix, and
    // ".MILLI.,.METRE." means millimetres. The same length unit is used by the uncertainty and by
    // the global unit context below, so it sets the unit of every coordinate in the file.
    const std::string length = add("( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(" + siUnit + ") )");
    const std::string angle = add("( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) )");
    const std::string solidAngle = add("( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() )");
    const std::string uncertainty = add("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07)," + length +
                                        ",'distance_accuracy_value','confusion accuracy')");
    const std::string context = add("( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((" +
                                    uncertainty + ")) GLOBAL_UNIT_ASSIGNED_CONTEXT((" + length + "," + angle + "," +
                                    solidAngle + ")) REPRESENTATION_CONTEXT('','3D') )");
    // The representation's own placement sits at the origin with identity axes, so the points
    // above are not moved when read.
    const std::string origin = add("AXIS2_PLACEMENT_3D(''," + add("CARTESIAN_POINT('',(0.,0.,0.))") + "," +
                                   axisDirection(2, 1.0) + "," + axisDirection(0, 1.0) + ")");
    const std::string representation =
        add("ADVANCED_BREP_SHAPE_REPRESENTATION('',(" + origin + "," + solid + ")," + context + ")");
    // The product chain below ties the shape representation to a product definition through
    // SHAPE_DEFINITION_REPRESENTATION. The schema named in the header matches the
    // 'automotive_design' protocol entity.
    const std::string application = add("APPLICATION_CONTEXT('automotive design')");
    add("APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000," + application + ")");
    const std::string productContext = add("PRODUCT_CONTEXT(''," + application + ",'mechanical')");
    const std::string product = add("PRODUCT('box','box','',(" + productContext + "))");
    const std::string formation = add("PRODUCT_DEFINITION_FORMATION('',''," + product + ")");
    const std::string definitionContext = add("PRODUCT_DEFINITION_CONTEXT('part definition'," + application +
                                              ",'design')");
    const std::string definition = add("PRODUCT_DEFINITION('design',''," + formation + "," + definitionContext + ")");
    const std::string shape = add("PRODUCT_DEFINITION_SHAPE(''," + std::string("''") + "," + definition + ")");
    add("SHAPE_DEFINITION_REPRESENTATION(" + shape + "," + representation + ")");

    // The header is constant, so the same arguments always give the same text.
    std::string text = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('box'),'2;1');\n"
                       "FILE_NAME('box.step','2026-01-01T00:00:00',(''),(''),'','','');\n"
                       "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n";
    // i + 1 reproduces the numbers that add handed out, so every "#n" reference matches its line.
    for (std::size_t i = 0; i < data.size(); ++i) {
        text += "#" + std::to_string(i + 1) + "=" + data[i] + ";\n";
    }
    return text + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// The exact box of a shape, tolerances left out.
std::array<double, 6> exactBox(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    // Without triangulation and without shape tolerances, the box is not widened by tolerance,
    // which lets the test compare corners to 1e-9.
    BRepBndLib::AddOptimal(shape, box, false, false);
    std::array<double, 6> corners {};
    // Bnd_Box::Get fills xmin, ymin, zmin, xmax, ymax, zmax, in that order.
    box.Get(corners[0], corners[1], corners[2], corners[3], corners[4], corners[5]);
    return corners;
}

void writeCadFile(const CadFile& file, const fs::path& directory)
{
    const fs::path path = directory / file.name;
    // The parent folders are created first, so names like "sub/cube.step" or "parts/mixed.step"
    // can be written.
    fs::create_directories(path.parent_path());
    std::string upper = path.extension().string();
    // The extension is compared in upper case, so ".igs", ".IGES" and similar spellings all go to
    // the IGES writer. Any other extension, ".Stp" and ".STEP" included, is written as STEP.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    if (upper == ".IGS" || upper == ".IGES") {
        writeIges(file.shape, path);
    } else {
        writeStep(file.shape, path);
    }
}

class ReadCadFiles : public ::testing::Test {
protected:
    // Case 0's directory serves tests without a table; table tests switch with
    // useFreshDirectory(index) for each case.
    void SetUp() override { useFreshDirectory(0); }

    // Each case of a table works in a directory of its own.
    void useFreshDirectory(std::size_t caseIndex)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The path joins the test name and the case index, so two cases of one table, or two
        // tests, never share a directory path.
        directory = freshDirectory("readCadFiles/" + std::string(info->name()) + "_" + std::to_string(caseIndex));
    }

    void write(const std::vector<CadFile>& files)
    {
        for (const auto& file : files) {
            writeCadFile(file, directory);
        }
    }

    // How many entries of the folder have the extension.
    static std::size_t countWithExtension(const fs::path& folder, const std::string& extension)
    {
        // The extension comparison is exact and case-sensitive, so ".BREP" would not count as
        // ".brep".
        const auto names = filesIn(folder);
        return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), [&](const std::string& name) {
            return fs::path(name).extension() == extension;
        }));
    }

    fs::path directory;
};

// What relations must be, worked out by the plain definition: every occurrence
// of a lower shape in each upper entity, matched against all lower entities.
Relations relationsByScan(const std::vector<std::shared_ptr<TopoEntity>>& entities, int upperDimension)
{
    // Solids relate to faces; for dimension 2, faces relate to edges. Callers pass only 2 or 3.
    const TopAbs_ShapeEnum lowerType = upperDimension == 3 ? TopAbs_FACE : TopAbs_EDGE;
    Relations expected;
    // operator[] creates an empty list for every entity of the two related dimensions, so an
    // entity with no partner still appears as a key. Entities of other dimensions are never keys;
    // in a 3D model, edges have none.
    for (const auto& entity : entities) {
        if (entity->getDimension() == upperDimension || entity->getDimension() == upperDimension - 1) {
            expected[entity->getName()];
        }
    }
    for (const auto& upper : entities) {
        if (upper->getDimension() != upperDimension) {
            continue;
        }
        // The explorer visits the faces or edges in the upper shape's order, and IsSame ignores
        // orientation. Each upper entity's list therefore follows explorer order, and each lower
        // entity's list follows the order of the upper entities. The model's relations must match
        // both orders to compare equal.
        for (TopExp_Explorer explorer(upper->getShape(), lowerType); explorer.More(); explorer.Next()) {
            for (const auto& lower : entities) {
                if (lower->getDimension() == upperDimension - 1 && lower->getShape().IsSame(explorer.Current())) {
                    expected[upper->getName()].push_back(lower->getName());
                    expected[lower->getName()].push_back(upper->getName());
                }
            }
        }
    }
    return expected;
}

std::vector<std::string> namesOf(const json& entities)
{
    std::vector<std::string> names;
    for (const auto& entity : entities) {
        // at throws if an entity has no "name", which ends the test with an exception rather than
        // a quiet mismatch.
        names.push_back(entity.at("name").get<std::string>());
    }
    return names;
}

// "Prefix_1" .. "Prefix_n" with ids first .. first + n - 1.
void expectNumbered(const json& entities, const std::string& prefix, int count, int firstId)
{
    // ASSERT_EQ returns from this helper before the loop, so a wrong count never indexes past the
    // end. Example: prefix "Face_", count 6, firstId 13 expects Face_1 with id 13 through Face_6
    // with id 18, each with path "/geometry/raw/Face_n.brep".
    ASSERT_EQ(entities.size(), static_cast<std::size_t>(count)) << prefix;
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i + 1);
        EXPECT_EQ(entities[i].at("name"), name);
        EXPECT_EQ(entities[i].at("id"), firstId + i) << name;
        EXPECT_EQ(entities[i].at("path"), "/geometry/raw/" + name + ".brep");
    }
}

TopoDS_Shape readBrep(const fs::path& directory, const json& entity)
{
    TopoDS_Shape shape;
    BRep_Builder builder;
    // The entity's path already begins with "/", so the joined path has a double slash, which the
    // filesystem reads as one.
    const std::string file = directory.string() + "/" + entity.at("path").get<std::string>();
    // EXPECT rather than ASSERT: a failed read returns a null shape, and the volume or area checks
    // that use it fail in turn.
    EXPECT_TRUE(BRepTools::Read(shape, file.c_str(), builder)) << file;
    return shape;
}

} // namespace

// The whole pipeline from a raw document holding only a "readCADfiles" item.
TEST_F(ReadCadFiles, RawDocumentBuildsEntitiesGroupsAndRelations)
{
    // edges, faces and solids are the expected entity counts; volumes and facesPerSolid are
    // multisets, so the order of solids does not matter.
    struct Case {
        std::string name;
        std::vector<CadFile> files;
        int edges, faces, solids;
        std::multiset<double> volumes;
        std::multiset<int> facesPerSolid;
        int sharedFaces; // faces bounding two solids, each of area 1 here
    };
    // A = [0,1]^3, B = [1,3]x[0,2]x[0,2], C = [0,1]x[1,2]x[0,1]: B's face at x = 1
    // splits into A's square, C's square and a 2 x 1 rest, so B has 8 faces;
    // 6 + 6 - 1 (A|C) + 8 - 2 = 17 faces; V = 18, so E = V + F - S - 1 = 31.
    const TopoDS_Shape a = boxAt(0, 0, 0);
    const TopoDS_Shape b = boxAt(1, 0, 0, 2, 2, 2);
    const TopoDS_Shape c = boxAt(0, 1, 0, 1, 1, 1);
    // Two touching cubes share 4 of their 16 vertices, giving V = 12 and F = 6 + 6 - 1 = 11, so E
    // = 12 + 11 - 2 - 1 = 20. In the three-box case, the shared faces are A|B, C|B and A|C.
    const std::vector<Case> cases = {
        {"one box", {{"box.step", unitCube()}}, 12, 6, 1, {1.0}, {6}, 0},
        {"two touching cubes, STEP and IGES",
         {{"left.Stp", unitCube()}, {"right.iges", boxAt(1, 0, 0)}},
         20, 11, 2, {1.0, 1.0}, {6, 6}, 1},
        {"three boxes in one file", {{"abc.STEP", compoundOf({a, b, c})}}, 31, 17, 3, {1.0, 1.0, 8.0}, {6, 6, 8}, 3},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& test = cases[index];
        SCOPED_TRACE(test.name);
        // Every case writes into and reads from its own directory, so output counts are not mixed
        // across cases.
        useFreshDirectory(index);
        write(test.files);
        json names = json::array();
        for (const auto& file : test.files) {
            names.push_back(file.name);
        }
        // The raw document holds only the operate list, with one readCADfiles item whose fileNames
        // are the names as written.
        const json raw = {{"operate", json::array({{{"function", "readCADfiles"}, {"fileNames", names}}})}};
        GeometryData model(raw, directory.string());
        const json result = model.toJson();

        // Ids run on through the kinds without a break: edges from 1, faces after the edges,
        // solids after the faces. In the two-cube case, edges are 1 to 20, faces 21 to 31 and
        // solids 32 to 33.
        const int e = test.edges, f = test.faces, s = test.solids;
        expectNumbered(result.at("edges"), "Edge_", e, 1);
        expectNumbered(result.at("faces"), "Face_", f, e + 1);
        expectNumbered(result.at("solids"), "Solid_", s, e + f + 1);
        EXPECT_EQ(result.at("dimensions"), 3);
        EXPECT_EQ(result.at("groupMode"), "groupsFromAllEntities");
        EXPECT_EQ(result.at("geometryUnit"), "mm");

        // Every face a boundary of its own, then every solid a domain.
        const json& boundaries = result.at("boundaries");
        // Group ids are numbered apart from entity ids: boundaries take 1 to f and domains f + 1
        // to f + s. In the one-box case, the boundaries are 1 to 6 and the domain is 7.
        const json& domains = result.at("domains");
        ASSERT_EQ(boundaries.size(), static_cast<std::size_t>(f));
        ASSERT_EQ(domains.size(), static_cast<std::size_t>(s));
        std::set<std::string> boundaryNames, domainNames;
        std::set<int> boundaryIds, domainIds;
        for (const auto& group : boundaries) {
            boundaryNames.insert(group.at("name").get<std::string>());
            boundaryIds.insert(group.at("id").get<int>());
            // Each boundary group holds exactly one entity, the face it is named after.
            EXPECT_EQ(group.at("entities"), json::array({group.at("name")}));
        }
        for (const auto& group : domains) {
            domainNames.insert(group.at("name").get<std::string>());
            domainIds.insert(group.at("id").get<int>());
        }
        const std::vector<std::string> faceNames = namesOf(result.at("faces"));
        const std::vector<std::string> solidNames = namesOf(result.at("solids"));
        EXPECT_EQ(boundaryNames, std::set<std::string>(faceNames.begin(), faceNames.end()));
        EXPECT_EQ(domainNames, std::set<std::string>(solidNames.begin(), solidNames.end()));
        EXPECT_EQ(*boundaryIds.begin(), 1);
        EXPECT_EQ(*boundaryIds.rbegin(), f);
        EXPECT_EQ(*domainIds.begin(), f + 1);
        EXPECT_EQ(*domainIds.rbegin(), f + s);

        // Geometry read back from the written BREP files.
        std::map<std::string, TopoDS_Shape> shapes;
        // Every edge, face and solid is read back from the BREP file its path names.
        for (const char* kind : {"edges", "faces", "solids"}) {
            for (const auto& entity : result.at(kind)) {
                shapes[entity.at("name")] = readBrep(directory, entity);
            }
        }
        std::multiset<double> volumes;
        for (const auto& name : solidNames) {
            // Rounding to six decimals lets the multiset compare exactly with 1.0 and 8.0 despite
            // floating-point error in the volume.
            volumes.insert(std::round(volumeOf(shapes[name]) * 1e6) / 1e6);
        }
        EXPECT_EQ(volumes, test.volumes);
        // One BREP per entity plus one more, which the thread-count test counts as the partition
        // shape. The one-box case expects 12 + 6 + 1 + 1 = 20 files.
        EXPECT_EQ(countWithExtension(directory / "geometry" / "raw", ".brep"), static_cast<std::size_t>(e + f + s + 1));
        // Previews are written for faces and solids only, so edges add no .vtk file.
        EXPECT_EQ(countWithExtension(directory / "vtk", ".vtk"), static_cast<std::size_t>(f + s));

        // Relations: solids list their faces, faces their solids, edges nothing.
        const json& relations = result.at("relations");
        std::multiset<int> facesPerSolid;
        for (const auto& name : solidNames) {
            // A solid's relation list holds its faces, so its length is the solid's face count; B
            // in the three-box case has 8.
            facesPerSolid.insert(static_cast<int>(relations.at(name).size()));
        }
        EXPECT_EQ(facesPerSolid, test.facesPerSolid);
        int shared = 0;
        for (const auto& name : faceNames) {
            const json& solids = relations.at(name);
            // Each face bounds at least one and at most two solids. The bounds are asserted, so a
            // wrong face stops the case before it is counted.
            ASSERT_GE(solids.size(), 1u) << name;
            ASSERT_LE(solids.size(), 2u) << name;
            if (solids.size() == 2) {
                ++shared;
                EXPECT_NE(solids[0], solids[1]);
                // In these cases every shared face is a unit square: A|C, A|B, C|B, or the two
                // cubes' common face.
                EXPECT_NEAR(areaOf(shapes[name]), 1.0, 1e-9) << name;
            }
        }
        EXPECT_EQ(shared, test.sharedFaces);
        // Edges have no relation entry in a 3D model.
        EXPECT_FALSE(relations.contains("Edge_1"));
    }
}

// With a "readCADfiles" item the document's own input is not read at all:
// its entity lists name files that do not exist, its groups name those
// entities, and its settings would show in the output. Only "variables",
// which the operation parser stores, passes through.
TEST_F(ReadCadFiles, CadPathIgnoresTheDocumentsOwnInput)
{
    // Only box.step is written; the BREP files named in the document do not exist, so reading any
    // of them would fail.
    write({{"box.step", unitCube()}});
    const json raw = json::parse(R"({
        "operate": [{"function": "readCADfiles", "fileNames": ["box.step"]}],
        "solids": [{"name": "small", "path": "geometry/raw/missing-small.brep"}],
        "faces": [{"name": "contactFace", "path": "geometry/raw/missing-face.brep"}],
        "edges": [],
        "relations": {"small": ["contactFace"], "contactFace": ["small"]},
        "domains": [{"name": "core", "entities": ["small"]}],
        "boundaries": [{"name": "contact", "entities": ["contactFace"]}],
        "groupMode": "groupsFromPreprocessor",
        "geometryUnit": "cm",
        "dimensions": 2,
        "hasMeshData": true, "meshFile": "mesh/model.msh",
        "partitionShape": {"name": "partitionShape", "path": "geometry/raw/missing-partition.brep"},
        "editorFile": "editor/model.edt",
        "variables": {"frequency": 50}
    })");
    // The capture is made before the constructor, so warnings issued while the document is taken
    // in are recorded.
    const LogCapture log(el::Level::Warning);
    GeometryData model(raw, directory.string());
    const json result = model.toJson();

    // Each part left unread is named, the unit with the one the output carries.
    EXPECT_EQ(log.containing("readCADfiles: the model comes from the CAD files alone"),
              std::vector<std::string>{"readCADfiles: the model comes from the CAD files alone; the document's "
                                       "\"solids\", \"faces\", \"relations\", \"domains\", \"boundaries\", "
                                       "\"dimensions\", \"partitionShape\", \"groupMode\", \"meshFile\", "
                                       "\"editorFile\" are not read."});
    EXPECT_EQ(log.containing("geometryUnit"),
              std::vector<std::string>{"readCADfiles: the document's \"geometryUnit\" \"cm\" is not read; the output "
                                       "carries \"mm\", the unit of the coordinates the CAD readers give."});

    // A unit cube: 12 edges, 6 faces, 1 solid, and nothing of the lists.
    expectNumbered(result.at("edges"), "Edge_", 12, 1);
    expectNumbered(result.at("faces"), "Face_", 6, 13);
    expectNumbered(result.at("solids"), "Solid_", 1, 19);
    std::set<std::string> groups;
    for (const char* kind : {"domains", "boundaries"}) {
        for (const auto& group : result.at(kind)) {
            groups.insert(group.at("name").get<std::string>());
            // Group mode 1: default boundaries get no role.
            EXPECT_EQ(group.at("role"), "") << group.at("name");
        }
    }
    // The groups are the default ones, one per face and one for the solid; "core" and "contact"
    // from the document are gone.
    EXPECT_EQ(groups, (std::set<std::string>{"Face_1", "Face_2", "Face_3", "Face_4", "Face_5", "Face_6", "Solid_1"}));
    // get<Relations> converts the JSON object of string arrays into the map type that
    // relationsByScan returns.
    Relations relations = result.at("relations").get<Relations>();
    EXPECT_EQ(relations.count("small"), 0u);
    EXPECT_EQ(relations.at("Solid_1").size(), 6u);
    EXPECT_EQ(result.at("groupMode"), "groupsFromAllEntities");
    EXPECT_EQ(model.getGeometryUnit(), millimetre);
    EXPECT_EQ(result.at("geometryUnit"), "mm");
    EXPECT_EQ(result.at("dimensions"), 3);
    EXPECT_TRUE(result.at("meshFile").is_null());
    EXPECT_EQ(result.at("hasMeshData"), false);
    EXPECT_EQ(result.at("editorFile"), "");
    EXPECT_EQ(result.at("variables"), json({{"frequency", 50}}));
    // The partition shape is the fuse of the read file: the cube.
    EXPECT_NEAR(volumeOf(model.getPartitionShape()), 1.0, 1e-9);
}

// The kernel's readers give millimetres whatever the file's unit: a box
// written in metres and one written in millimetres, read together, keep the
// coordinates of their files in millimetres, and the model says so.
TEST_F(ReadCadFiles, CoordinatesAndUnitAreMillimetresWhateverTheFilesUnit)
{
    // The metre box spans 0.0025 to 0.0125, 0.005 to 0.015 and 0.01 to 0.02 metres, which is 2.5
    // to 12.5, 5 to 15 and 10 to 20 mm: a 10 mm cube.
    writeText(directory / "metre.step", stepBoxText({0.0025, 0.005, 0.01}, {0.0125, 0.015, 0.02}, "$,.METRE."));
    writeText(directory / "millimetre.step", stepBoxText({100, 0, 0}, {130, 10, 5}, ".MILLI.,.METRE."));
    const json raw = {{"operate", json::array({{{"function", "readCADfiles"},
                                                {"fileNames", {"metre.step", "millimetre.step"}}}})}};
    GeometryData model(raw, directory.string());
    const json result = model.toJson();

    EXPECT_EQ(model.getGeometryUnit(), millimetre);
    EXPECT_EQ(result.at("geometryUnit"), "mm");
    // Solids are keyed by their rounded volume in cubic millimetres (1000 and 1500), so matching
    // does not depend on entity order.
    std::map<long, std::array<double, 6>> boxesByVolume;
    for (const auto& entity : model.getEntities()) {
        if (entity->getDimension() == 3) {
            boxesByVolume[std::lround(volumeOf(entity->getShape()))] = exactBox(entity->getShape());
        }
    }
    // A 10 mm cube and a 30 x 10 x 5 mm box.
    const std::map<long, std::array<double, 6>> expected = {{1000, {2.5, 5, 10, 12.5, 15, 20}},
                                                            {1500, {100, 0, 0, 130, 10, 5}}};
    // Exactly two solids must be found; a third, or two volumes that round alike, would change the
    // size.
    ASSERT_EQ(boxesByVolume.size(), expected.size());
    for (const auto& [volume, corners] : expected) {
        SCOPED_TRACE(volume);
        ASSERT_EQ(boxesByVolume.count(volume), 1u);
        for (std::size_t i = 0; i < corners.size(); ++i) {
            EXPECT_NEAR(boxesByVolume.at(volume)[i], corners[i], 1e-9) << i;
        }
    }
}

// Models read without the pipeline: lower-dimensional roots, path spellings.
TEST_F(ReadCadFiles, FilesContributeTheirHighestKindOfPiece)
{
    // firstOf takes the first face or shell of the cube, so the square and the shell share the
    // cube's geometry.
    const TopoDS_Shape cube = boxAt(0, 0, 0);
    const TopoDS_Shape square = firstOf(cube, TopAbs_FACE);
    const TopoDS_Shape shell = firstOf(cube, TopAbs_SHELL);
    const TopoDS_Shape wire = BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0), true).Wire();
    // The two edges cross at (1, 0, 0), so splitting each there gives 4 edges.
    const TopoDS_Shape crossingEdges = compoundOf({BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(2, 0, 0)).Edge(),
                                                   BRepBuilderAPI_MakeEdge(gp_Pnt(1, -1, 0), gp_Pnt(1, 1, 0)).Edge()});
    struct Case {
        std::string name;
        std::vector<CadFile> files;
        std::vector<std::string> fileNames;
        int edges, faces, solids, dimension;
    };
    const std::vector<Case> cases = {
        {"square face", {{"square.step", square}}, {"square.step"}, 4, 1, 0, 2},
        {"closed shell root gives its faces", {{"shell.stp", shell}}, {"shell.stp"}, 12, 6, 0, 2},
        {"wire gives its edges", {{"wire.STEP", wire}}, {"wire.STEP"}, 3, 0, 0, 1},
        // The fuse splits both edges where they cross.
        {"crossing edges", {{"edges.step", crossingEdges}}, {"edges.step"}, 4, 0, 0, 1},
        {"solid beside loose faces keeps the solid", {{"mixed.step", compoundOf({cube, boxAt(3, 0, 0, 1, 1, 1), firstOf(boxAt(5, 0, 0, 1, 1, 1), TopAbs_FACE)})}},
         {"mixed.step"}, 24, 12, 2, 3},
        {"backslash separates folders", {{"sub/cube.step", cube}}, {"sub\\cube.step"}, 12, 6, 1, 3},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& test = cases[index];
        SCOPED_TRACE(test.name);
        useFreshDirectory(index);
        write(test.files);
        // Built from the directory alone, with no document; readCADfiles is then called directly.
        GeometryData model(directory.string());
        model.readCADfiles(test.fileNames);

        const auto entities = model.getEntities();
        // Counts are indexed by dimension 0 to 3, and ids must be 1, 2, 3 and so on in entity
        // order.
        int counts[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < entities.size(); ++i) {
            counts[entities[i]->getDimension()] += 1;
            EXPECT_EQ(entities[i]->getId(), static_cast<int>(i) + 1);
        }
        EXPECT_EQ(counts[1], test.edges);
        EXPECT_EQ(counts[2], test.faces);
        EXPECT_EQ(counts[3], test.solids);
        EXPECT_EQ(model.getDimension(), test.dimension);
        // A model of dimension 1 must have no relations at all; dimensions 2 and 3 must match the
        // scan.
        const Relations expected = test.dimension >= 2 ? relationsByScan(entities, test.dimension) : Relations();
        EXPECT_EQ(model.getRelations(), expected);
        // Here the count is one BREP per entity, with no extra file, unlike the pipeline test's
        // count.
        EXPECT_EQ(countWithExtension(directory / "geometry" / "raw", ".brep"), entities.size());
    }
}

// A file that holds solids contributes its solids only; the surfaces beside
// them are counted in a warning naming the file, as the document names it.
TEST_F(ReadCadFiles, SurfacesBesideSolidsAreLeftOutWithAWarning)
{
    // The shared end of each expected warning; each case supplies the count and kind of the
    // dropped pieces.
    const std::string leftOut = " beside its solids, which are left out: a file that holds solids contributes its "
                                "solids only";
    struct Case {
        std::string name;
        CadFile file;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"two solids and a loose face",
         {"parts/mixed.step", compoundOf({boxAt(0, 0, 0), boxAt(3, 0, 0), squareAt(6, 0, 0)})},
         {"readCADfiles: CAD file parts/mixed.step holds 1 shell (1 face)" + leftOut}},
        {"two solids and a loose face, in IGES",
         {"mixed.igs", compoundOf({boxAt(0, 0, 0), boxAt(3, 0, 0), squareAt(6, 0, 0)})},
         {"readCADfiles: CAD file mixed.igs holds 1 loose face" + leftOut}},
        {"two solids and the shells of two boxes",
         {"board.step", compoundOf({boxAt(0, 0, 0), boxAt(3, 0, 0), firstOf(boxAt(6, 0, 0), TopAbs_SHELL),
                                    firstOf(boxAt(9, 0, 0), TopAbs_SHELL)})},
         {"readCADfiles: CAD file board.step holds 2 shells (12 faces)" + leftOut}},
        {"two solids alone", {"pair.step", compoundOf({boxAt(0, 0, 0), boxAt(3, 0, 0)})}, {}},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& test = cases[index];
        SCOPED_TRACE(test.name);
        useFreshDirectory(index);
        write({test.file});
        GeometryData model(directory.string());
        // The capture starts after construction, so only warnings from the read are compared,
        // exactly and in order. A file of solids alone must give none.
        LogCapture log(el::Level::Warning);
        model.readCADfiles({test.file.name});
        EXPECT_EQ(log.messages(el::Level::Warning), test.warnings);
        int solids = 0;
        for (const auto& entity : model.getEntities()) {
            solids += entity->getDimension() == 3 ? 1 : 0;
        }
        // Every case keeps both solids and reports dimension 3, whatever was left out.
        EXPECT_EQ(solids, 2);
        EXPECT_EQ(model.getDimension(), 3);
    }
}

TEST_F(ReadCadFiles, SquareFaceListsItsFourEdges)
{
    // The first face of a unit cube: 4 edges with ids 1 to 4, then the face with id 5.
    write({{"square.step", firstOf(unitCube(), TopAbs_FACE)}});
    GeometryData model(directory.string());
    model.readCADfiles({"square.step"});
    const Relations relations = model.getRelations();
    EXPECT_EQ(model.getEntity("Face_1")->getId(), 5);
    const std::vector<std::string> edges = relations.at("Face_1");
    EXPECT_EQ(std::set<std::string>(edges.begin(), edges.end()),
              (std::set<std::string>{"Edge_1", "Edge_2", "Edge_3", "Edge_4"}));
    // Checking the size as well as the set rules out an edge listed twice.
    EXPECT_EQ(edges.size(), 4u);
    for (const auto& edge : edges) {
        // Each edge borders only this face, so its list is exactly {"Face_1"}.
        EXPECT_EQ(relations.at(edge), std::vector<std::string>{"Face_1"});
    }
    EXPECT_NEAR(areaOf(model.getPartitionShape()), 1.0, 1e-9);
}

// A second call goes on after the entities of the first; the partition shape
// becomes the second call's fuse.
TEST_F(ReadCadFiles, SecondCallContinuesNamesAndIds)
{
    // The second box is 2 x 1 x 1, volume 2, placed well apart from the cube.
    write({{"first.step", unitCube()}, {"second.step", boxAt(5, 0, 0, 2, 1, 1)}});
    GeometryData model(directory.string());
    model.readCADfiles({"first.step"});
    model.readCADfiles({"second.step"});

    const auto entities = model.getEntities();
    // Each call adds 12 edges, 6 faces and 1 solid, so 19 + 19 = 38.
    ASSERT_EQ(entities.size(), 38u);
    std::vector<std::string> expectedNames;
    for (int i = 1; i <= 12; ++i) expectedNames.push_back("Edge_" + std::to_string(i));
    for (int i = 1; i <= 6; ++i) expectedNames.push_back("Face_" + std::to_string(i));
    expectedNames.push_back("Solid_1");
    // The second call's names go on from the first: Edge_13 to Edge_24, Face_7 to Face_12,
    // Solid_2. Its ids run from 20 to 38.
    for (int i = 13; i <= 24; ++i) expectedNames.push_back("Edge_" + std::to_string(i));
    for (int i = 7; i <= 12; ++i) expectedNames.push_back("Face_" + std::to_string(i));
    expectedNames.push_back("Solid_2");
    for (std::size_t i = 0; i < entities.size(); ++i) {
        EXPECT_EQ(entities[i]->getName(), expectedNames[i]);
        EXPECT_EQ(entities[i]->getId(), static_cast<int>(i) + 1);
    }
    EXPECT_NEAR(volumeOf(model.getPartitionShape()), 2.0, 1e-9);
    // The second fuse holds one solid, so the partition shape is that very solid and not the first
    // call's cube.
    EXPECT_TRUE(model.getPartitionShape().IsSame(model.getEntity("Solid_2")->getShape()));
    // The relations cover the entities of both calls, in the order the scan gives.
    EXPECT_EQ(model.getRelations(), relationsByScan(entities, 3));
    EXPECT_EQ(model.getRelations().at("Solid_2").size(), 6u);
    EXPECT_EQ(model.getRelations().at("Face_7"), std::vector<std::string>{"Solid_2"});
    EXPECT_EQ(countWithExtension(directory / "geometry" / "raw", ".brep"), 38u);
}

// Each solid read remembers the part of the file it was made from, and the
// fuse's messages name it beside the entity: a piece that two overlapping
// solids share came from both. A partition passes the origins on.
TEST_F(ReadCadFiles, SolidsKeepThePartOfTheFileTheyCameFrom)
{
    // The pair overlaps on x from 0.5 to 1, so the fuse splits it into three pieces; far.step's
    // cube lies apart at x from 5 to 6.
    write({{"pair.step", compoundOf({boxAt(0, 0, 0), boxAt(0.5, 0, 0)})}, {"far.step", boxAt(5, 0, 0)}});
    GeometryData model(directory.string());
    model.readCADfiles({"pair.step", "far.step"});

    // By the centre of each piece along x, worked out from the boxes.
    const std::map<int, std::string> expected = {
        {25, "solid 1 of CAD file pair.step"},
        {75, "solid 1 of CAD file pair.step and solid 2 of CAD file pair.step"},
        {125, "solid 2 of CAD file pair.step"},
        {550, "solid 1 of CAD file far.step"},
    };
    const auto originsByCentre = [](const std::vector<std::shared_ptr<TopoEntity>>& entities) {
        std::map<int, std::string> found;
        for (const auto& entity : entities) {
            if (entity->getDimension() == 3) {
                // Rounding the scaled centre to an integer makes each key exact. Faces and edges
                // must carry an empty origin.
                found[static_cast<int>(std::lround(centreOf(entity->getShape()).X() * 100.0))] = entity->getOrigin();
            } else {
                EXPECT_EQ(entity->getOrigin(), "") << entity->getName();
            }
        }
        return found;
    };
    EXPECT_EQ(originsByCentre(model.getEntities()), expected);

    // The list labels only the solids, in entity order, each as "name (from origin)".
    const ShapeList list(model.getEntities());
    std::vector<std::string> expectedLabels;
    for (const auto& entity : model.getEntities()) {
        if (entity->getDimension() == 3) {
            expectedLabels.push_back(entity->getName() + " (from " + entity->getOrigin() + ")");
        }
    }
    EXPECT_EQ(list.getLabels(), expectedLabels);

    // After the partition, the pieces and their origins must be the same as before.
    model.partition();
    EXPECT_EQ(originsByCentre(model.getEntities()), expected);
}

// Every failure names the file and leaves the model as it was, even when an
// earlier file of the list was read.
TEST_F(ReadCadFiles, BadInputRaisesAndLeavesTheModelUnchanged)
{
    struct Case {
        std::vector<std::string> fileNames;
        std::string message;
    };
    // The message is compared whole, with its spaces and line breaks as they stand.
    const std::string igesBrepMessage =
        "IGES file faces.igs is not of B-Rep format. \n Please make sure your IGES file contains Manifold Solids! \n "
        "Usually in CAD editors there is an option to save IGES with Manifold Solids (B-Rep)";
    const std::vector<Case> cases = {
        {{"box.step", "part.stl", "box.step"}, "File format .STL is not supported. Please choose other CAD file!"},
        {{"box.step", "noext"}, "File format  is not supported. Please choose other CAD file!"},
        {{"box.st\xc3\xa9p"}, "File format .ST\xc3\xa9P is not supported. Please choose other CAD file!"},
        {{"box.step", "missing.step"}, "CAD file missing.step does not exist"},
        {{"points.step"}, "CAD file points.step contains no solid, face or edge"},
        {{"box.step", "empty.step"}, "Could not read CAD file empty.step"},
        {{"box.step", "faces.igs"}, igesBrepMessage},
        {{}, "readCADfiles: the list of CAD file names is empty"},
        // Two touching boxes of side 1e89 placed at 1e90, as a file in a tiny unit gives them.
        {{"box.step", "far.step"},
         "General fuse: solid 2 of CAD file far.step reaches the coordinate 1.2e+90, beyond 1e+09, the farthest from "
         "the origin at which the kernel's Boolean operations resolve a model; place the model nearer the origin or "
         "give it in a larger unit"},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& test = cases[index];
        SCOPED_TRACE(test.message);
        useFreshDirectory(index);
        // Every case writes all the input files again, so any case's list can name any of them.
        write({{"box.step", unitCube()},
               {"points.step", compoundOf({BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0)).Vertex()})},
               {"empty.step", compoundOf({})},
               {"far.step", compoundOf({boxAt(1e90, 1e90, 1e90, 1e89, 1e89, 1e89),
                                        boxAt(1.1e90, 1e90, 1e90, 1e89, 1e89, 1e89)})}});
        // faces.igs is written by the three-argument writeIges; the expected outcome for it is the
        // non-B-Rep message.
        writeIges(unitCube(), directory / "faces.igs", 0);
        GeometryData model(directory.string());
        expectMessage([&] { model.readCADfiles(test.fileNames); }, test.message);
        // After any failure, the model must have no entities, no relations, a null partition shape
        // and no raw geometry folder.
        EXPECT_TRUE(model.getEntities().empty());
        EXPECT_TRUE(model.getRelations().empty());
        EXPECT_TRUE(model.getPartitionShape().IsNull());
        EXPECT_FALSE(fs::exists(directory / "geometry" / "raw"));
    }
}

// The parallel fuse, export and group loops must not change a byte.
TEST_F(ReadCadFiles, SameDocumentAndFilesWhateverTheThreadCount)
{
    // A 2 x 2 x 2 grid of unit cubes, touching face to face, so the fuse must find the shared
    // faces.
    std::vector<TopoDS_Shape> cubes;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 2; ++k) {
                cubes.push_back(boxAt(i, j, k, 1, 1, 1));
            }
        }
    }
    write({{"grid.step", compoundOf(cubes)}});
    const json raw = {{"operate", json::array({{{"function", "readCADfiles"}, {"fileNames", {"grid.step"}}}})}};
    // Each run removes the previous outputs before it builds, so the collected files are this
    // run's alone, keyed by relative path. Only the input grid.step is left out.
    const auto runWith = [&](int threads) {
        omp_set_num_threads(threads);
        fs::remove_all(directory / "geometry");
        fs::remove_all(directory / "vtk");
        GeometryData model(raw, directory.string());
        std::map<std::string, std::string> files;
        const std::string document = model.toJson().dump();
        for (const auto& item : fs::recursive_directory_iterator(directory)) {
            if (item.is_regular_file() && item.path().filename() != "grid.step") {
                files[fs::relative(item.path(), directory).string()] = contentOf(item.path());
            }
        }
        return std::make_pair(document, files);
    };
    // The default thread count is restored after both runs, so later tests run as before.
    const int defaultThreads = omp_get_max_threads();
    const auto serial = runWith(1);
    const auto parallel = runWith(8);
    omp_set_num_threads(defaultThreads);
    EXPECT_EQ(serial.first, parallel.first);
    // 54 edges, 36 faces, 8 solids and the partition shape; 44 previews.
    EXPECT_EQ(serial.second.size(), 99u + 44u);
    // The maps are compared as a bool, so a mismatch reports only that they differ, without the
    // file contents.
    EXPECT_TRUE(serial.second == parallel.second);
}
