#pragma once

#include <functional>
#include <string>

#include <TopoDS_Shape.hxx>

// Soundness of a shape that enters the model, whatever road it comes by (a
// CAD file with its repair, an entity's BREP file), checked in one call:
// - first its numbers and extent (checkShapeSoundness, named by `source`),
//   before anything else touches it: a repair or a fuse spins or crashes on
//   damaged geometry;
// - then `repair`, when given; it returns the repaired shape and sets
//   kernelCheckPassed: whether the kernel's full check (geometric checks on)
//   already accepted that very shape, so its wires and faces need no second
//   analysis (false without a repair);
// - then what the shape holds decides: its solids, else its faces, else its
//   edges, as the model takes them, named by `solidSource`.
//
// Refused, with vemra_exception "<solidSource>: solid <n>: <fault>" (or face,
// edge; numbered in the kernel's map order from 1):
// - a solid whose shell is open or whose faces are not oriented alike;
// - a face whose hole lies outside it, or, for a loose face, whose area is
//   zero (a wire crossing itself gives a face without area, a solid without
//   volume);
// - a solid, face or edge whose tolerance is comparable to its own size: the
//   kernel widens tolerances until contradicting geometry checks valid;
// - a solid that encloses no volume, or that is inside out and cannot be
//   turned: its faces cross one another, or the kernel's classifier does not
//   find the point at infinity inside it;
// - a stored triangulation or polygon that disagrees with its geometry (a
//   node that is not finite or lies outside the box of its face or edge
//   widened by the mesh's deflection and the tolerance, an index out of
//   range): "<solidSource>: face <n>: damaged stored triangulation: <fault>".
//
// Returns the shape, where an inside-out solid (its shell closed, its faces
// oriented alike, its volume negative) is replaced by the same solid turned
// the right way out, with a warning "<solidSource>: solid <n>: it is inside out
// (volume <v>); it is turned the right way out".
using SoundnessRepair = std::function<TopoDS_Shape(const TopoDS_Shape& shape, bool& kernelCheckPassed)>;
[[nodiscard]] TopoDS_Shape checkSoundness(const TopoDS_Shape& shape, const std::string& source,
                                          const std::string& solidSource, const SoundnessRepair& repair = {});
