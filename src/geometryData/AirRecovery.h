#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <BRepTools_History.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS_Shape.hxx>

// Where the model's solids are open: the edges that the faces of one solid
// use an odd number of times (a closed shell uses each edge twice, a seam
// twice in its one face). A fuse can leave a solid so when another lies on it
// almost flush; the solid's volume still adds up, but no shell builder can
// close the air around it.
struct OpenSolids {
    TopTools_MapOfShape edges;
    // "A is open at 1 edge near (x, y, z)", one clause per open solid; empty
    // when every solid is closed.
    std::string text;
};
OpenSolids openSolidsOf(const std::vector<TopoDS_Shape>& solids, const std::vector<std::string>& labels);

// "the model's outer faces do not close at N edges near (x, y, z)" for the
// faces given (each counted once), where some edge bounds an odd number of
// them; empty where they close.
std::string unclosedFacesText(const TopTools_ListOfShape& faces);

// The air's areas with the model's outer shells added that the kernel's
// shell builder left out because they do not close (the faces given, turned
// to face the air). Each connected set of them must be a hole in the air
// (negative volume), open only at the solids' open edges and outside every
// cavity of the model; it then becomes a hole of the area bounded by the
// box. Returns false, leaving the areas as they were, when any is not.
bool addOpenShells(std::vector<TopoDS_Shape>& areas, const TopTools_ListOfShape& leftOut,
                   const TopTools_MapOfShape& openEdges, const TopoDS_Shape& box);

// "A and B overlap (sharing a volume of V)" for the pairs of solids whose
// common, by the kernel's own Boolean, holds more than fuseImageTolerance of
// the smaller; empty when none does. The pairs are those a fuse's history
// suggests, given as positions in the solids.
std::string confirmedOverlaps(const std::vector<TopoDS_Shape>& solids, const std::vector<std::string>& labels,
                              const std::vector<std::pair<std::size_t, std::size_t>>& pairs);

// The air made of a box's faces and the model's outer faces (those bounding
// one solid once), the model's solids left as they are: the road for a model
// whose fuse with the box comes out wrong. The solids must share the faces
// where they touch, as the pieces of a fuse do (the caller makes sure of it),
// and lie inside the box. A solid that a fuse left open at an edge is closed
// around as its faces stand, with a warning naming it.
struct AirAroundModel {
    // Why the air cannot be made so; empty when it was.
    std::string refusal;
    TopoDS_Shape air;
    TopoDS_Shape infinity;
    // The faces of the infinity boundary, each a face of the partition.
    TopTools_ListOfShape infinityFaces;
    // The model's solids, then the air's, in one compound.
    TopoDS_Shape partition;
};
// The labels name the model's solids in the refusal.
AirAroundModel airAroundModel(const TopTools_ListOfShape& model, const std::vector<std::string>& labels,
                              const TopoDS_Shape& box);

struct GeneralFuseResult;
// The air for a fuse of the model and the box that came out wrong: around
// the model's solids as they are, or, when that air cannot be made and the
// fuse's history shows solids of the model overlapping, around the pieces the
// fuse split them into. A refusal names the solids that overlap and those the
// kernel found self-interfering.
AirAroundModel airAroundWrongFuse(const TopTools_ListOfShape& model, const std::vector<std::string>& labels,
                                  const TopoDS_Shape& box, const GeneralFuseResult& fuse);

// The model as a fuse's history gives it: the images of its pieces, each
// once, labelled by the pieces they are made from ("the part that A and B
// share" where pieces overlap). The fault, empty when the images hold each
// piece's volume as checkVolumeKept measures it (told without the operation),
// tells whether the air may be built around them.
struct FusedModel {
    TopTools_ListOfShape pieces;
    std::vector<std::string> labels;
    std::string fault;
};
FusedModel fusedModelOf(const TopTools_ListOfShape& model, const std::vector<std::string>& labels,
                        const Handle(BRepTools_History) & history);
