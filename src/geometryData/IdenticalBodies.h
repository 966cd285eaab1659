#pragma once

#include <vector>

#include <TopoDS_Shape.hxx>

// Finds the solids that repeat an earlier one: the same body twice at the
// same place. The kernel's fuse of such a pair gives the one region they
// share, but may take minutes over it and warn; dropping the copy first gives
// that region at once. Solids are sorted by their counts of faces, edges and
// vertices and by their vertices' box, so only neighbours in that order are
// compared; a pair counts as repeated only when, within the solids'
// tolerances, its vertices' boxes agree, its vertices and its faces' centres
// of area match one to one and its centres of mass agree, its volumes agree
// within fuseVolumeTolerance, and the same-shape test agrees.
//
// For each shape, the index of the earlier shape it repeats, or -1 (also for
// every shape that is no solid).
std::vector<int> repeatedBodies(const std::vector<TopoDS_Shape>& shapes);
