#include "geometryData/AirRecovery.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <set>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepBndLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <NCollection_DataMap.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include "topology/GeneralFuse.h"
#include "misc/ParallelFor.h"
#include "misc/Utilities.h"
#include "topology/ShapeAlgorithms.h"

namespace {

// The edges that the faces use an odd number of times, each face counted
// once however often the list holds it; degenerate edges bound nothing.
std::vector<TopoDS_Shape> oddEdgesOf(const TopTools_ListOfShape& faces)
{
    TopTools_IndexedMapOfShape edges;
    std::vector<int> uses;
    TopTools_MapOfShape seen;
    for (const TopoDS_Shape& face : faces) {
        if (!seen.Add(face)) {
            continue;
        }
        for (TopExp_Explorer explorer(face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
            if (BRep_Tool::Degenerated(edge)) {
                continue;
            }
            const int index = edges.Add(edge);
            if (index > static_cast<int>(uses.size())) {
                uses.push_back(0);
            }
            ++uses[static_cast<std::size_t>(index - 1)];
        }
    }
    std::vector<TopoDS_Shape> odd;
    for (int i = 1; i <= edges.Extent(); ++i) {
        if (uses[static_cast<std::size_t>(i - 1)] % 2 != 0) {
            odd.push_back(edges(i));
        }
    }
    return odd;
}

TopTools_ListOfShape boundingFacesOf(const TopoDS_Shape& solid)
{
    TopTools_ListOfShape faces;
    for (TopExp_Explorer explorer(solid, TopAbs_FACE); explorer.More(); explorer.Next()) {
        const TopAbs_Orientation orientation = explorer.Current().Orientation();
        if (orientation == TopAbs_FORWARD || orientation == TopAbs_REVERSED) {
            faces.Append(explorer.Current());
        }
    }
    return faces;
}

std::string pointText(const gp_Pnt& point)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.6g, %.6g, %.6g)", point.X(), point.Y(), point.Z());
    return text;
}

Bnd_Box boxOfShape(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    return box;
}

// Whether the box a lies within the box b.
bool within(const Bnd_Box& a, const Bnd_Box& b)
{
    if (a.IsVoid() || b.IsVoid()) {
        return false;
    }
    double ax0, ay0, az0, ax1, ay1, az1, bx0, by0, bz0, bx1, by1, bz1;
    a.Get(ax0, ay0, az0, ax1, ay1, az1);
    b.Get(bx0, by0, bz0, bx1, by1, bz1);
    return ax0 >= bx0 && ay0 >= by0 && az0 >= bz0 && ax1 <= bx1 && ay1 <= by1 && az1 <= bz1;
}

} // namespace

OpenSolids openSolidsOf(const std::vector<TopoDS_Shape>& solids, const std::vector<std::string>& labels)
{
    std::vector<std::vector<TopoDS_Shape>> odd(solids.size());
    parallelFor(static_cast<int>(solids.size()), [&](int i) {
        const auto index = static_cast<std::size_t>(i);
        odd[index] = oddEdgesOf(boundingFacesOf(solids[index]));
    });
    OpenSolids open;
    for (std::size_t i = 0; i < solids.size(); ++i) {
        if (odd[i].empty()) {
            continue;
        }
        for (const TopoDS_Shape& edge : odd[i]) {
            open.edges.Add(edge);
        }
        const TopoDS_Vertex first = TopExp::FirstVertex(TopoDS::Edge(odd[i].front()));
        const std::string where = first.IsNull() ? std::string() : " near " + pointText(BRep_Tool::Pnt(first));
        open.text += (open.text.empty() ? "" : "; ") + labels[i] + " is open at " + std::to_string(odd[i].size()) +
                     (odd[i].size() == 1 ? " edge" : " edges") + where;
    }
    return open;
}

std::string unclosedFacesText(const TopTools_ListOfShape& faces)
{
    const std::vector<TopoDS_Shape> odd = oddEdgesOf(faces);
    if (odd.empty()) {
        return std::string();
    }
    const TopoDS_Vertex first = TopExp::FirstVertex(TopoDS::Edge(odd.front()));
    return "the model's outer faces do not close at " + std::to_string(odd.size()) +
           (odd.size() == 1 ? " edge" : " edges") +
           (first.IsNull() ? std::string() : " near " + pointText(BRep_Tool::Pnt(first)));
}

bool addOpenShells(std::vector<TopoDS_Shape>& areas, const TopTools_ListOfShape& leftOut,
                   const TopTools_MapOfShape& openEdges, const TopoDS_Shape& box)
{
    // The faces left out, in connected sets by their shared edges.
    std::vector<TopoDS_Shape> faces;
    TopTools_MapOfShape seen;
    for (const TopoDS_Shape& face : leftOut) {
        if (seen.Add(face)) {
            faces.push_back(face);
        }
    }
    if (faces.empty()) {
        return true;
    }
    std::vector<std::size_t> parent(faces.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const auto root = [&parent](std::size_t i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };
    NCollection_DataMap<TopoDS_Shape, std::size_t, TopTools_ShapeMapHasher> faceOfEdge;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        for (TopExp_Explorer explorer(faces[i], TopAbs_EDGE); explorer.More(); explorer.Next()) {
            if (faceOfEdge.IsBound(explorer.Current())) {
                parent[root(i)] = root(faceOfEdge(explorer.Current()));
            } else {
                faceOfEdge.Bind(explorer.Current(), i);
            }
        }
    }
    std::vector<std::vector<std::size_t>> sets(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        sets[root(i)].push_back(i);
    }
    sets.erase(std::remove_if(sets.begin(), sets.end(), [](const auto& set) { return set.empty(); }), sets.end());

    // The area bounded by the box, and the cavities, which no left-out shell may lie in.
    const TopoDS_Shape boxFace = TopExp_Explorer(box, TopAbs_FACE).Current();
    std::size_t outer = areas.size();
    std::vector<Bnd_Box> cavityBoxes;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (subShapeMap(areas[i], TopAbs_FACE).Contains(boxFace)) {
            outer = i;
        } else {
            cavityBoxes.push_back(boxOfShape(areas[i]));
        }
    }
    if (outer == areas.size()) {
        return false;
    }

    BRep_Builder builder;
    std::vector<TopoDS_Shell> holes;
    for (const auto& set : sets) {
        TopoDS_Shell shell;
        builder.MakeShell(shell);
        TopTools_ListOfShape setFaces;
        for (std::size_t i : set) {
            builder.Add(shell, faces[i]);
            setFaces.Append(faces[i]);
        }
        // Open only where the model's solids are: the shell is the model's
        // outer boundary, not a fragment of faces that never closed.
        for (const TopoDS_Shape& edge : oddEdgesOf(setFaces)) {
            if (!openEdges.Contains(edge)) {
                return false;
            }
        }
        TopoDS_Solid hole;
        builder.MakeSolid(hole);
        builder.Add(hole, shell);
        if (!(preciseVolume(hole) < 0.0)) {
            return false;
        }
        const Bnd_Box extent = boxOfShape(shell);
        for (const Bnd_Box& cavity : cavityBoxes) {
            if (within(extent, cavity)) {
                return false;
            }
        }
        holes.push_back(shell);
    }
    TopoDS_Solid widened;
    builder.MakeSolid(widened);
    for (TopoDS_Iterator iterator(areas[outer]); iterator.More(); iterator.Next()) {
        builder.Add(widened, iterator.Value());
    }
    for (const TopoDS_Shell& hole : holes) {
        builder.Add(widened, hole);
    }
    areas[outer] = widened;
    return true;
}

std::string confirmedOverlaps(const std::vector<TopoDS_Shape>& solids, const std::vector<std::string>& labels,
                              const std::vector<std::pair<std::size_t, std::size_t>>& pairs)
{
    const std::set<std::pair<std::size_t, std::size_t>> distinct(pairs.begin(), pairs.end());
    const std::vector<std::pair<std::size_t, std::size_t>> ordered(distinct.begin(), distinct.end());
    std::vector<double> shared(ordered.size(), 0.0);
    std::vector<double> smaller(ordered.size(), 0.0);
    parallelFor(static_cast<int>(ordered.size()), [&](int k) {
        const auto index = static_cast<std::size_t>(k);
        const TopoDS_Shape& a = solids[ordered[index].first];
        const TopoDS_Shape& b = solids[ordered[index].second];
        BRepAlgoAPI_Common common;
        TopTools_ListOfShape argument;
        argument.Append(a);
        TopTools_ListOfShape tool;
        tool.Append(b);
        common.SetArguments(argument);
        common.SetTools(tool);
        // The model's own solids: their tolerances stay as they are.
        common.SetNonDestructive(true);
        common.Build();
        if (!common.IsDone() || common.HasErrors()) {
            return;
        }
        double volume = 0.0;
        for (TopExp_Explorer explorer(common.Shape(), TopAbs_SOLID); explorer.More(); explorer.Next()) {
            volume += preciseVolume(explorer.Current());
        }
        shared[index] = volume;
        smaller[index] = std::min(preciseVolume(a), preciseVolume(b));
    });
    std::string text;
    for (std::size_t k = 0; k < ordered.size(); ++k) {
        if (shared[k] > fuseImageTolerance * smaller[k]) {
            text += (text.empty() ? "" : "; ") + labels[ordered[k].first] + " and " + labels[ordered[k].second] +
                    " overlap (sharing a volume of " + numberText(shared[k], 10) + ")";
        }
    }
    return text;
}
