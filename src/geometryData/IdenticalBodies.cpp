#include "geometryData/IdenticalBodies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <ShapeAnalysis_ShapeTolerance.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "topology/GeneralFuse.h"
#include "topology/ShapeAlgorithms.h"

namespace {

// What is read of every solid: cheap, and equal for two copies of one body.
struct BodyKey {
    bool solid = false;
    std::array<int, 3> counts{}; // faces, edges, vertices
    std::array<double, 6> box{}; // the vertices' box: min x, y, z, max x, y, z
    double tolerance = 0.0;      // the largest tolerance of its vertices
};

BodyKey keyOf(const TopoDS_Shape& shape)
{
    BodyKey key;
    if (shape.IsNull() || shape.ShapeType() != TopAbs_SOLID) {
        return key;
    }
    const TopTools_IndexedMapOfShape vertices = subShapeMap(shape, TopAbs_VERTEX);
    if (vertices.IsEmpty()) {
        return key;
    }
    key.solid = true;
    key.counts = {subShapeMap(shape, TopAbs_FACE).Extent(), subShapeMap(shape, TopAbs_EDGE).Extent(),
                  vertices.Extent()};
    Bnd_Box box;
    for (int i = 1; i <= vertices.Extent(); ++i) {
        const TopoDS_Vertex& vertex = TopoDS::Vertex(vertices(i));
        box.Add(BRep_Tool::Pnt(vertex));
        key.tolerance = std::max(key.tolerance, BRep_Tool::Tolerance(vertex));
    }
    box.Get(key.box[0], key.box[1], key.box[2], key.box[3], key.box[4], key.box[5]);
    return key;
}

bool boxesAgree(const BodyKey& a, const BodyKey& b, double tolerance)
{
    for (std::size_t i = 0; i < a.box.size(); ++i) {
        if (!(std::fabs(a.box[i] - b.box[i]) <= tolerance)) {
            return false;
        }
    }
    return true;
}

// Points each within the tolerance of a point of the other list (of equal
// length), found by their x order.
bool samePoints(std::vector<gp_Pnt> a, std::vector<gp_Pnt> b, double tolerance)
{
    const auto byX = [](const gp_Pnt& p, const gp_Pnt& q) { return p.X() < q.X(); };
    std::sort(b.begin(), b.end(), byX);
    std::vector<bool> taken(b.size(), false);
    for (const gp_Pnt& point : a) {
        auto at = std::lower_bound(b.begin(), b.end(), gp_Pnt(point.X() - tolerance, 0, 0), byX);
        bool found = false;
        for (; at != b.end() && at->X() <= point.X() + tolerance; ++at) {
            const auto index = static_cast<std::size_t>(at - b.begin());
            if (!taken[index] && at->Distance(point) <= tolerance) {
                taken[index] = true;
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

std::vector<gp_Pnt> vertexPoints(const TopoDS_Shape& shape)
{
    std::vector<gp_Pnt> points;
    const TopTools_IndexedMapOfShape vertices = subShapeMap(shape, TopAbs_VERTEX);
    for (int i = 1; i <= vertices.Extent(); ++i) {
        points.push_back(BRep_Tool::Pnt(TopoDS::Vertex(vertices(i))));
    }
    return points;
}

// Each face's centre of area: two solids with the same vertices may still
// bound them by other surfaces, which moves these centres.
std::vector<gp_Pnt> faceCentres(const TopoDS_Shape& shape)
{
    std::vector<gp_Pnt> centres;
    const TopTools_IndexedMapOfShape faces = subShapeMap(shape, TopAbs_FACE);
    for (int i = 1; i <= faces.Extent(); ++i) {
        GProp_GProps properties;
        BRepGProp::SurfaceProperties(faces(i), properties);
        centres.push_back(properties.CentreOfMass());
    }
    return centres;
}

// The full test, run only on pairs whose keys agree.
bool sameBody(const TopoDS_Shape& a, const TopoDS_Shape& b, double tolerance)
{
    if (!samePoints(vertexPoints(a), vertexPoints(b), tolerance) ||
        !samePoints(faceCentres(a), faceCentres(b), tolerance)) {
        return false;
    }
    GProp_GProps propertiesA;
    GProp_GProps propertiesB;
    BRepGProp::VolumeProperties(a, propertiesA, fuseVolumePrecision);
    BRepGProp::VolumeProperties(b, propertiesB, fuseVolumePrecision);
    const double volume = propertiesA.Mass();
    return volume > 0.0 && std::fabs(propertiesB.Mass() - volume) <= fuseVolumeTolerance * volume &&
           propertiesA.CentreOfMass().Distance(propertiesB.CentreOfMass()) <= tolerance &&
           // On copies: the test meshes its shapes, and the bodies read go on unmeshed.
           isSameShape(BRepBuilderAPI_Copy(a).Shape(), BRepBuilderAPI_Copy(b).Shape());
}

} // namespace

std::vector<int> repeatedBodies(const std::vector<TopoDS_Shape>& shapes)
{
    std::vector<int> repeats(shapes.size(), -1);
    std::vector<BodyKey> keys;
    keys.reserve(shapes.size());
    for (const TopoDS_Shape& shape : shapes) {
        keys.push_back(keyOf(shape));
    }
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (keys[i].solid) {
            order.push_back(i);
        }
    }
    // Equal counts sit together, ordered by the box's lowest x; the list
    // order breaks ties, so the result never depends on the sort.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a].counts != keys[b].counts) {
            return keys[a].counts < keys[b].counts;
        }
        if (keys[a].box[0] != keys[b].box[0]) {
            return keys[a].box[0] < keys[b].box[0];
        }
        return a < b;
    });
    for (std::size_t at = 0; at < order.size(); ++at) {
        const std::size_t later = order[at];
        // Among the neighbours that agree, the earliest in the list is kept.
        for (std::size_t back = at; back-- > 0;) {
            const std::size_t earlier = order[back];
            const double tolerance = std::max({keys[earlier].tolerance, keys[later].tolerance, 1e-7});
            if (keys[earlier].counts != keys[later].counts || keys[later].box[0] - keys[earlier].box[0] > tolerance) {
                break;
            }
            const std::size_t first = std::min(earlier, later);
            const std::size_t second = std::max(earlier, later);
            if (repeats[second] >= 0 || !boxesAgree(keys[earlier], keys[later], tolerance)) {
                continue;
            }
            if (sameBody(shapes[first], shapes[second], tolerance)) {
                repeats[second] = static_cast<int>(first);
            }
        }
    }
    // Each copy names the body that stays (copies point to earlier shapes only).
    for (int& repeated : repeats) {
        while (repeated >= 0 && repeats[static_cast<std::size_t>(repeated)] >= 0) {
            repeated = repeats[static_cast<std::size_t>(repeated)];
        }
    }
    return repeats;
}
