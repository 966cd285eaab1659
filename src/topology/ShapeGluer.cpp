/*
 * Gathers the pieces of one shape (a compound's top-level members, else the shape itself),
 * dropping non-solids unless kept, and joins them with the general fuse in glue-shift mode,
 * falling back to the fuse without glue. Detect must run after the setters and before Perform,
 * which reads only the collected pieces; Shape returns the last result.
 */
#include "topology/ShapeGluer.h"

#include <TopoDS_Iterator.hxx>

#include <easylogging++.h>

#include "topology/GeneralFuse.h"
#include "vemra_exception.h"

void ShapeGluer::SetArgument(const TopoDS_Shape& shape)
{
    argument = shape;
}

void ShapeGluer::SetTolerance(double value)
{
    tolerance = value;
}

void ShapeGluer::SetKeepNonSolids(bool keep)
{
    keepNonSolids = keep;
}

void ShapeGluer::Detect()
{
    // Clearing first lets Detect run again; a null argument leaves no pieces, so Perform then
    // yields a null shape.
    pieces.Clear();
    if (argument.IsNull()) {
        return;
    }
    TopTools_ListOfShape candidates;
    if (argument.ShapeType() == TopAbs_COMPOUND) {
        for (TopoDS_Iterator it(argument); it.More(); it.Next()) {
            candidates.Append(it.Value());
        }
    } else {
        candidates.Append(argument);
    }
    for (const TopoDS_Shape& piece : candidates) {
        if (keepNonSolids || piece.ShapeType() == TopAbs_SOLID) {
            pieces.Append(piece);
        }
    }
}

void ShapeGluer::Perform()
{
    result.Nullify();
    if (pieces.IsEmpty()) {
        return;
    }
    // One piece is returned as it is, without running the fuse.
    if (pieces.Extent() == 1) {
        result = pieces.First();
        return;
    }
    GeneralFuseOptions options;
    options.glue = BOPAlgo_GlueShift;
    options.operation = "Gluing";
    options.tolerance = tolerance;
    GeneralFuseResult glued = runGeneralFuse(pieces, options);
    if (glued.failed()) {
        LOG(WARNING) << "Gluing failed (" << glued.errors << "), retrying without the glue option";
        // The retry keeps the same pieces and tolerance; only the glue mode changes.
        options.glue = BOPAlgo_GlueOff;
        GeneralFuseResult fused = runGeneralFuse(pieces, options);
        if (fused.failed()) {
            throw vemra_exception("Gluing failed: " + fused.errors);
        }
        result = fused.shape;
        return;
    }
    result = glued.shape;
}
