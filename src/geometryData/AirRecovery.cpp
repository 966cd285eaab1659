/*
 * Builds the air between a box and a model's solids when a general fuse of the two came out wrong.
 * airAroundModel takes every face that bounds a single solid once and reverses it. It passes these
 * with the box's faces to BOPAlgo_BuilderSolid and checks that solids plus air fill the box by
 * volume. Shells the builder drops because a solid is open are grafted back by addOpenShells as
 * holes of the box's area. airAroundWrongFuse first tries the solids as given; only on a refusal
 * does it ask the fuse's history for overlaps, retry on the fused pieces from fusedModelOf, and
 * append overlap and self-interference findings to the refusal.
 */
#include "geometryData/AirRecovery.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <set>

#include <BOPAlgo_BuilderSolid.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepBndLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BRepTools_History.hxx>
#include <Bnd_Box.hxx>
#include <TopAbs.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <NCollection_DataMap.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <easylogging++.h>

#include "geometryData/AirShapes.h"
#include "topology/GeneralFuse.h"
#include "misc/MessageText.h"
#include "misc/ParallelFor.h"
#include "misc/Utilities.h"
#include "topology/ShapeAlgorithms.h"

using airShapes::fuseOf;

namespace {

// The edges that the faces use an odd number of times, each face counted
// once however often the list holds it; degenerate edges bound nothing.
std::vector<TopoDS_Shape> oddEdgesOf(const TopTools_ListOfShape& faces)
{
    // The indexed map gives each distinct edge a 1-based index, and uses holds that edge's count
    // at index - 1.
    TopTools_IndexedMapOfShape edges;
    std::vector<int> uses;
    TopTools_MapOfShape seen;
    for (const TopoDS_Shape& face : faces) {
        // A face already seen is skipped, so a face listed twice does not double the counts of its
        // edges.
        if (!seen.Add(face)) {
            continue;
        }
        // The explorer visits a seam edge twice in its face, and the map merges both visits into
        // one edge, so a seam counts 2 and stays even.
        for (TopExp_Explorer explorer(face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
            if (BRep_Tool::Degenerated(edge)) {
                continue;
            }
            // Add returns the existing index for an edge already mapped, so uses grows only for a
            // new edge. For example, the first edge gets index 1 while uses is empty, so a 0 is
            // pushed and raised to 1; a second sighting returns 1 again and raises the count to 2.
            const int index = edges.Add(edge);
            if (index > static_cast<int>(uses.size())) {
                uses.push_back(0);
            }
            ++uses[static_cast<std::size_t>(index - 1)];
        }
    }
    std::vector<TopoDS_Shape> odd;
    // In a closed shell every edge is counted twice, so any odd count marks an edge where the
    // faces do not meet a partner.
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
        // INTERNAL and EXTERNAL faces do not bound the volume, so they are left out of the parity
        // count.
        if (orientation == TopAbs_FORWARD || orientation == TopAbs_REVERSED) {
            faces.Append(explorer.Current());
        }
    }
    return faces;
}

std::string pointText(const gp_Pnt& point)
{
    char text[96];
    // snprintf truncates to the buffer, and 96 characters hold three %.6g numbers with their
    // separators.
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
    // A void box is never within another, so a shell with no extent never counts as lying in a
    // cavity.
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
    // Each solid writes only its own slot, so the parallel loop shares no written state; the
    // serial loop after it keeps the clauses in solid order.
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
        // The open edges of all solids are pooled into one map, which addOpenShells later checks
        // its sets against.
        for (const TopoDS_Shape& edge : odd[i]) {
            open.edges.Add(edge);
        }
        // The location reported is the first vertex of the first odd edge. For example, two odd
        // edges give "A is open at 2 edges near (1, 0, 2)"; an edge without a first vertex drops
        // the "near" part.
        const TopoDS_Vertex first = TopExp::FirstVertex(TopoDS::Edge(odd[i].front()));
        const std::string where = first.IsNull() ? std::string() : " near " + pointText(BRep_Tool::Pnt(first));
        open.text += (open.text.empty() ? "" : "; ") + labels[i] + " is open at " + std::to_string(odd[i].size()) +
                     (odd[i].size() == 1 ? " edge" : " edges") + where;
    }
    return open;
}

std::string unclosedFacesText(const TopTools_ListOfShape& faces)
{
    // The faces are the ones the shell builder left out; any odd edge among them means they cannot
    // close into a shell.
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
    // Duplicates are dropped so that each face is one node of the union-find below.
    TopTools_MapOfShape seen;
    for (const TopoDS_Shape& face : leftOut) {
        if (seen.Add(face)) {
            faces.push_back(face);
        }
    }
    // Nothing was left out, so there is nothing to add and the areas stand as they are.
    if (faces.empty()) {
        return true;
    }
    // Union-find over face positions: root follows parents to the representative and halves the
    // path as it goes.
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
            // The first face to use an edge is bound to it, and each later face using the same
            // edge is joined to that face's set. For example, faces 0 and 1 sharing an edge and
            // face 2 alone end as sets {0, 1} and {2}.
            if (faceOfEdge.IsBound(explorer.Current())) {
                parent[root(i)] = root(faceOfEdge(explorer.Current()));
            } else {
                faceOfEdge.Bind(explorer.Current(), i);
            }
        }
    }
    // Sets are indexed by root, so most slots stay empty and are erased next.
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
    // Without an area bounded by the box there is nothing to widen, and the areas are left as they
    // were.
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
            // Every odd edge of the set must be one where a solid itself is open; otherwise the
            // set is a fragment of faces that never closed.
            if (!openEdges.Contains(edge)) {
                return false;
            }
        }
        TopoDS_Solid hole;
        builder.MakeSolid(hole);
        builder.Add(hole, shell);
        // The faces were reversed to face the air, so a shell around solids gives a negative
        // volume as a solid of its own. The negated test also refuses a NaN volume.
        if (!(preciseVolume(hole) < 0.0)) {
            return false;
        }
        const Bnd_Box extent = boxOfShape(shell);
        // Comparing bounding boxes only: a shell whose box lies inside a cavity's box would sit in
        // that cavity, not in the box's air.
        for (const Bnd_Box& cavity : cavityBoxes) {
            if (within(extent, cavity)) {
                return false;
            }
        }
        holes.push_back(shell);
    }
    // All checks finish before this point, so a false return never leaves the areas half changed.
    // The outer area's own shells are copied first, then each accepted set is added as a further
    // shell bounding a hole.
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
    // The set drops duplicate pairs and orders them, so each pair is computed once and reported in
    // a stable order.
    const std::set<std::pair<std::size_t, std::size_t>> distinct(pairs.begin(), pairs.end());
    const std::vector<std::pair<std::size_t, std::size_t>> ordered(distinct.begin(), distinct.end());
    std::vector<double> shared(ordered.size(), 0.0);
    std::vector<double> smaller(ordered.size(), 0.0);
    // Each pair writes only its own slots of shared and smaller, so the parallel Booleans share no
    // written state.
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
        // A failed common leaves shared at 0, so that pair is never reported as overlapping.
        if (!common.IsDone() || common.HasErrors()) {
            return;
        }
        double volume = 0.0;
        // The common can split into several solids, and their volumes are summed.
        for (TopExp_Explorer explorer(common.Shape(), TopAbs_SOLID); explorer.More(); explorer.Next()) {
            volume += preciseVolume(explorer.Current());
        }
        shared[index] = volume;
        smaller[index] = std::min(preciseVolume(a), preciseVolume(b));
    });
    std::string text;
    for (std::size_t k = 0; k < ordered.size(); ++k) {
        // The threshold is relative to the smaller solid. For example, with a smaller volume of
        // 1000, the shared volume must exceed fuseImageTolerance × 1000.
        if (shared[k] > fuseImageTolerance * smaller[k]) {
            text += (text.empty() ? "" : "; ") + labels[ordered[k].first] + " and " + labels[ordered[k].second] +
                    " overlap (sharing a volume of " + numberText(shared[k], 10) + ")";
        }
    }
    return text;
}

namespace {

// The model's solids that overlap one another by a fuse's history: a piece
// of the result made from two of them holds more than fuseImageTolerance of
// the smaller. Pieces within that (the slivers a fuse leaves where solids
// touch within their tolerances) and splits of one solid are no overlap. A
// fuse that went wrong can report overlaps that are none, so these pairs are
// only suspected.
std::vector<std::pair<std::size_t, std::size_t>> overlappingSolids(const TopTools_ListOfShape& model,
                                                                   const Handle(BRepTools_History) & history)
{
    std::vector<TopoDS_Shape> pieces(model.begin(), model.end());
    // Maps each image in the fuse's result to the positions of the model's solids it came from.
    NCollection_DataMap<TopoDS_Shape, std::vector<std::size_t>, TopTools_ShapeMapHasher> origins;
    std::vector<TopoDS_Shape> shared;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].ShapeType() != TopAbs_SOLID) {
            continue;
        }
        for (const TopoDS_Shape& image : imagesOf(history, pieces[i])) {
            if (!origins.IsBound(image)) {
                origins.Bind(image, {});
            }
            origins(image).push_back(i);
            // An image is listed the moment a second solid claims it, so it enters shared exactly
            // once however many solids share it.
            if (origins(image).size() == 2) {
                shared.push_back(image);
            }
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (const TopoDS_Shape& image : shared) {
        // The -1 marks "no volume yet", so the first origin's volume seeds the minimum.
        double smallest = -1.0;
        for (std::size_t i : origins(image)) {
            const double volume = preciseVolume(pieces[i]);
            smallest = smallest < 0.0 ? volume : std::min(smallest, volume);
        }
        if (preciseVolume(image) > fuseImageTolerance * smallest) {
            const std::vector<std::size_t>& from = origins(image);
            for (std::size_t a = 0; a < from.size(); ++a) {
                for (std::size_t b = a + 1; b < from.size(); ++b) {
                    // Pairs are stored as (smaller, larger) positions, so the same pair from
                    // different images merges when confirmedOverlaps makes a set. An image from
                    // three solids gives three pairs.
                    pairs.emplace_back(std::min(from[a], from[b]), std::max(from[a], from[b]));
                }
            }
        }
    }
    return pairs;
}

// What the suspected pairs are shown to be: the overlaps the kernel's common
// confirms, else only what the fuse's history shows.
std::string overlapText(const TopTools_ListOfShape& model, const std::vector<std::string>& labels,
                        const std::vector<std::pair<std::size_t, std::size_t>>& pairs)
{
    const std::vector<TopoDS_Shape> solids(model.begin(), model.end());
    // A confirmed overlap takes precedence; the history's word alone is reported only when the
    // kernel's common confirms none.
    const std::string confirmed = confirmedOverlaps(solids, labels, pairs);
    if (!confirmed.empty()) {
        return confirmed;
    }
    std::vector<std::string> named;
    for (const auto& [a, b] : pairs) {
        named.push_back(labels[a]);
        named.push_back(labels[b]);
    }
    // Sorting and then unique removes the names repeated across pairs, so each solid is named
    // once.
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    return "the fuse gives " + listText(named) + " a piece in common, which their common alone does not confirm";
}

// The model's solids that hold both sub-shapes of a pair the kernel found
// interfering within one argument, as "A and B are self-interfering".
std::string selfInterferingSolids(const TopTools_ListOfShape& model, const std::vector<std::string>& labels,
                                  const TopTools_ListOfShape& interferences)
{
    if (interferences.IsEmpty()) {
        return std::string();
    }
    std::vector<std::string> named;
    std::size_t position = 0;
    // position follows the model's order so that labels[position] names the current piece.
    for (const TopoDS_Shape& piece : model) {
        TopTools_IndexedMapOfShape parts;
        TopExp::MapShapes(piece, parts);
        for (const TopoDS_Shape& pair : interferences) {
            bool holdsAll = true;
            // Each interference shape's direct children are the sub-shapes found crossing. The
            // piece holds the pair only if its map contains every child, and the loop stops at the
            // first child it lacks.
            for (TopoDS_Iterator iterator(pair); iterator.More() && holdsAll; iterator.Next()) {
                holdsAll = parts.Contains(iterator.Value());
            }
            if (holdsAll) {
                named.push_back(labels[position]);
                // One matching pair is enough to name the piece, so no piece is named twice.
                break;
            }
        }
        ++position;
    }
    if (named.empty()) {
        return std::string();
    }
    return listText(named) + (named.size() == 1 ? " is" : " are") +
           " self-interfering (the kernel finds faces, edges or vertices of one solid crossing one another)";
}

} // namespace

FusedModel fusedModelOf(const TopTools_ListOfShape& model, const std::vector<std::string>& labels,
                        const Handle(BRepTools_History) & history)
{
    FusedModel fused;
    NCollection_DataMap<TopoDS_Shape, std::size_t, TopTools_ShapeMapHasher> index;
    std::vector<std::vector<std::string>> origins;
    std::size_t position = 0;
    for (const TopoDS_Shape& piece : model) {
        const std::string& label = labels[position++];
        // Each image is bound on first sight to the next position, so pieces keep the order of
        // first appearance and an image shared by several pieces appears once.
        for (const TopoDS_Shape& image : imagesOf(history, piece)) {
            if (!index.IsBound(image)) {
                index.Bind(image, origins.size());
                origins.emplace_back();
                fused.pieces.Append(image);
            }
            origins[index(image)].push_back(label);
        }
    }
    for (const auto& names : origins) {
        // An image with one origin keeps that label; one made from several gets a phrase listing
        // them all.
        fused.labels.push_back(names.size() == 1 ? names.front() : "the part that " + listText(names) + " share");
    }
    GeneralFuseOptions options;
    options.operation = "Adding air";
    options.argumentNames = labels;
    BRep_Builder builder;
    // The distinct images are gathered into one compound, so volumeFault can compare them with the
    // model.
    TopoDS_Compound pieces;
    builder.MakeCompound(pieces);
    for (const TopoDS_Shape& piece : fused.pieces) {
        builder.Add(pieces, piece);
    }
    // Told after the fault of the fuse that gave the history.
    const std::string fault = volumeFault(model, pieces, options, history);
    const std::string failed = options.operation + " failed: ";
    // compare returns 0 when the fault begins with "Adding air failed: ", and that prefix is
    // stripped so the text can be embedded in a refusal.
    fused.fault = fault.compare(0, failed.size(), failed) == 0 ? fault.substr(failed.size()) : fault;
    return fused;
}

AirAroundModel airAroundWrongFuse(const TopTools_ListOfShape& model, const std::vector<std::string>& labels,
                                  const TopoDS_Shape& box, const GeneralFuseResult& fuse)
{
    // The first try is always around the solids exactly as given.
    AirAroundModel around = airAroundModel(model, labels, box);
    // A fuse that went wrong can show overlaps that are none, so its history
    // is asked only when the model's solids as they are cannot be surrounded
    // (and without a result there is no history).
    const std::vector<std::pair<std::size_t, std::size_t>> suspected =
        fuse.failed() || around.refusal.empty() ? std::vector<std::pair<std::size_t, std::size_t>>()
                                                : overlappingSolids(model, fuse.history);
    if (!suspected.empty()) {
        const std::string overlapping = overlapText(model, labels, suspected);
        // Solids that overlap come out of the fuse split where they overlap,
        // even when the box's pieces went wrong.
        const FusedModel fused = fusedModelOf(model, labels, fuse.history);
        // A fault in the fused pieces replaces the first refusal, since the retry could not be
        // made.
        if (fused.fault.empty()) {
            around = airAroundModel(fused.pieces, fused.labels, box);
        } else {
            around.refusal = fused.fault;
        }
        // On success the overlap is only warned about; on a refusal it is appended as context.
        if (around.refusal.empty()) {
            LOG(WARNING) << "Adding air: " << overlapping
                         << "; the air is built around the pieces the fuse splits them into";
        } else {
            around.refusal += " (in the fuse, " + overlapping + ")";
        }
    }
    const std::string selfInterfering = selfInterferingSolids(model, labels, fuse.selfInterferences);
    // Self-interference is reported only to explain a refusal, never on success.
    if (!around.refusal.empty() && !selfInterfering.empty()) {
        around.refusal += "; " + selfInterfering;
    }
    return around;
}

AirAroundModel airAroundModel(const TopTools_ListOfShape& model, const std::vector<std::string>& labels,
                              const TopoDS_Shape& box)
{
    AirAroundModel made;
    // The lambda returns a copy of made with the refusal set, so every early exit reports through
    // the same object.
    const auto refuse = [&made](const std::string& why) {
        made.refusal = why;
        return made;
    };
    // The model's outer faces are those that bound one solid once; a face
    // two solids share lies inside. The model is taken as it is: its solids
    // already share the faces where they touch.
    TopTools_IndexedDataMapOfShapeListOfShape bounding;
    std::vector<TopoDS_Shape> solids;
    std::vector<std::string> solidLabels;
    std::size_t position = 0;
    for (const TopoDS_Shape& piece : model) {
        // Missing labels fall back to a generic name, so fewer labels than pieces do not fail.
        const std::string label = position < labels.size() ? labels[position] : "a solid";
        ++position;
        // A vertex inside a solid bounds nothing.
        if (piece.ShapeType() == TopAbs_VERTEX) {
            continue;
        }
        if (piece.ShapeType() != TopAbs_SOLID) {
            return refuse(std::string("the model holds a piece that is not a solid but a ") +
                          TopAbs::ShapeTypeToString(piece.ShapeType()));
        }
        solids.push_back(piece);
        solidLabels.push_back(label);
        // The data map is keyed by face irrespective of orientation, so a face two solids share
        // gathers two occurrences. A face with one occurrence is an outer face; a face used twice
        // within one solid also counts as inner.
        for (TopExp_Explorer explorer(piece, TopAbs_FACE); explorer.More(); explorer.Next()) {
            const TopoDS_Shape& face = explorer.Current();
            if (face.Orientation() != TopAbs_FORWARD && face.Orientation() != TopAbs_REVERSED) {
                continue;
            }
            const int index = bounding.FindIndex(face);
            if (index == 0) {
                TopTools_ListOfShape occurrences;
                occurrences.Append(face);
                bounding.Add(face, occurrences);
            } else {
                bounding(index).Append(face);
            }
        }
    }
    // The air's faces: the box's, and the model's outer faces turned to face the air.
    TopTools_ListOfShape faces;
    for (TopExp_Explorer explorer(box, TopAbs_FACE); explorer.More(); explorer.Next()) {
        faces.Append(explorer.Current());
    }
    for (int i = 1; i <= bounding.Extent(); ++i) {
        if (bounding(i).Extent() == 1) {
            // The outer face is reversed so that its orientation faces the air rather than the
            // solid it bounds; the box's faces are passed as they are.
            faces.Append(bounding(i).First().Reversed());
        }
    }
    BOPAlgo_BuilderSolid builder;
    builder.SetShapes(faces);
    // Internal shapes are not placed into the areas, so only shells bounding volumes form the air.
    builder.SetAvoidInternalShapes(true);
    builder.SetRunParallel(true);
    builder.Perform();
    // A warning is refused as well as an error, since shells the builder could not use would leave
    // the air incomplete.
    if (builder.HasErrors() || builder.HasWarnings()) {
        return refuse("neither does the air close around the model's outer faces");
    }
    std::vector<TopoDS_Shape> areas(builder.Areas().begin(), builder.Areas().end());
    // The builder leaves out, without a word, every shell that does not
    // close; a solid open at an edge opens the outer shell of all the solids
    // it touches, and the air would fill them too.
    TopTools_IndexedMapOfShape inAreas;
    // Every face that ended up in some area is mapped, so leftOut collects the ones the builder
    // silently dropped.
    for (const TopoDS_Shape& area : areas) {
        TopExp::MapShapes(area, TopAbs_FACE, inAreas);
    }
    TopTools_ListOfShape leftOut;
    for (const TopoDS_Shape& face : faces) {
        if (!inAreas.Contains(face)) {
            leftOut.Append(face);
        }
    }
    std::string open;
    if (!leftOut.IsEmpty()) {
        const OpenSolids openSolids = openSolidsOf(solids, solidLabels);
        open = openSolids.text;
        // If a solid is open and its dropped shells can be grafted in, the warning replaces the
        // refusal text. If no solid is open, the dropped faces are described instead; if grafting
        // failed, the solids' text remains for the volume check to report.
        if (!open.empty() && addOpenShells(areas, leftOut, openSolids.edges, box)) {
            LOG(WARNING) << "Adding air: " << open << " (the faces of the solid do not close there); the air is "
                         << "closed around the model's faces as they stand";
            open.clear();
        } else if (open.empty()) {
            open = unclosedFacesText(leftOut);
        }
    }
    // The air's areas follow the model's solids, and modelSolids marks where the model's part
    // ends.
    solids.insert(solids.end(), areas.begin(), areas.end());
    const std::size_t modelSolids = solidLabels.size();
    std::vector<double> volumes(solids.size());
    parallelFor(static_cast<int>(solids.size()), [&](int i) {
        const auto index = static_cast<std::size_t>(i);
        volumes[index] = preciseVolume(solids[index]);
    });
    double total = 0.0;
    for (std::size_t i = 0; i < solids.size(); ++i) {
        // A volume that is zero, negative or NaN refuses: a model solid is named as inverted,
        // while an air area means the air did not close.
        if (!(volumes[i] > 0.0)) {
            return refuse(i < modelSolids
                              ? solidLabels[i] + " is inverted (volume " +
                                    numberText(volumes[i], 10) + ")"
                              : "neither does the air close around the model's outer faces");
        }
        total += volumes[i];
    }
    const double boxVolume = preciseVolume(box);
    // The tolerance is relative to the box. For example, a box of 1000 and a total of 1003 pass
    // only if 3 ≤ fuseVolumeTolerance × 1000.
    if (std::fabs(total - boxVolume) > fuseVolumeTolerance * boxVolume) {
        // Solids that overlap are one cause of an excess, a shell the builder
        // left out another: only what was found is told.
        return refuse("neither do the model's solids and the air around their outer faces fill the box (" +
                      numberText(total, 10) + " of " + numberText(boxVolume, 10) + "): " +
                      (total > boxVolume ? "they hold more than the box" : "part of the box is left in neither") +
                      (open.empty() ? "" : "; " + open));
    }
    BRep_Builder compounds;
    TopoDS_Compound airSolids;
    compounds.MakeCompound(airSolids);
    TopoDS_Compound whole;
    compounds.MakeCompound(whole);
    // The model's solids go straight into whole, and the air's areas go into airSolids, which is
    // then added to whole as its last member.
    for (std::size_t i = 0; i < solids.size(); ++i) {
        compounds.Add(i < modelSolids ? whole : airSolids, solids[i]);
    }
    compounds.Add(whole, airSolids);
    TopTools_ListOfShape outer;
    // The box's faces reached the builder unchanged, so these same faces bound the air and sit in
    // the partition; they are fused into the infinity boundary.
    for (TopExp_Explorer explorer(box, TopAbs_FACE); explorer.More(); explorer.Next()) {
        outer.Append(explorer.Current());
    }
    made.infinity = fuseOf(outer);
    made.infinityFaces = outer;
    made.air = airSolids;
    made.partition = whole;
    return made;
}
