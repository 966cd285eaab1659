#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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
