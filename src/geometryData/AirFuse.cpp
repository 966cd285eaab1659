#include "geometryData/AirBuilder.h"

#include <cstddef>
#include <string>
#include <vector>

#include <BRepTools_History.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <easylogging++.h>

#include "geometryData/AirRecovery.h"
#include "geometryData/AirShapes.h"
#include "geometryData/ShapeList.h"
#include "misc/Utilities.h"
#include "topology/GeneralFuse.h"
#include "vemra_exception.h"

using namespace airShapes;

void AirBuilder::fuseWithBox(const ShapeList& model, ShapeStatistics bounds)
{
    // The box is sized from the model's shapes as given; the fused model can
    // be larger or smaller (a triangulation bounds a face that the fuse
    // splits by its exact geometry instead), and then the box is sized again
    // from the fused model and the fuse run once more.
    for (int run = 1;; ++run) {
        const TopoDS_Shape box = paddedBox(bounds, padding);
        ShapeList withBox = model;
        withBox.add(box, "the air's box");
        // As the shape list fuses: the same pieces in the same order, so the
        // partition is numbered as the fuse of the model and the air would be.
        withBox.sortByType();
        const TopTools_ListOfShape& pieces = withBox.getShapes();
        GeneralFuseOptions options;
        options.operation = "Adding air";
        options.argumentNames = withBox.getLabels();
        options.raiseOnVolumeFault = false;
        for (const TopoDS_Shape& piece : pieces) {
            if (piece.IsSame(box)) {
                break;
            }
            ++options.exactArgument;
        }
        ++options.exactArgument;
        options.exactArgumentHoldsAll = true;
        const GeneralFuseResult fuse = runGeneralFuse(pieces, options);
        std::string fault = fuse.failed() ? "Adding air failed: the fuse of the model and the box failed: " + fuse.errors
                                          : fuse.volumeFault;
        if (!fault.empty()) {
            LOG(WARNING) << fault << "; the air is built around the model's outer faces instead";
            TopTools_ListOfShape modelPieces;
            std::vector<std::string> modelLabels;
            std::size_t index = 0;
            for (const TopoDS_Shape& piece : pieces) {
                if (!piece.IsSame(box)) {
                    modelPieces.Append(piece);
                    modelLabels.push_back(withBox.getLabels()[index]);
                }
                ++index;
            }
            const AirAroundModel around = airAroundWrongFuse(modelPieces, modelLabels, box, fuse);
            if (!around.refusal.empty()) {
                throw vemra_exception(fault + "; " + around.refusal + "; the air was not added");
            }
            infinityBoundary = around.infinity;
            infinityFaces = around.infinityFaces;
            air = around.air;
            partition = around.partition;
            return;
        }

        // The pieces of the box are the air, but for those that are the model's.
        const Handle(BRepTools_History)& history = fuse.history;
        BRep_Builder builder;
        TopoDS_Compound fusedModel;
        builder.MakeCompound(fusedModel);
        TopTools_MapOfShape modelImages;
        for (const TopoDS_Shape& piece : pieces) {
            if (piece.IsSame(box)) {
                continue;
            }
            for (const TopoDS_Shape& image : imagesOf(history, piece)) {
                if (modelImages.Add(image)) {
                    builder.Add(fusedModel, image);
                }
            }
        }
        const ShapeStatistics fusedBounds = boxOf(fusedModel);
        if (run == 1 && !sameBox(bounds, fusedBounds)) {
            bounds = fusedBounds;
            continue;
        }
        TopTools_MapOfShape boxPieces;
        for (const TopoDS_Shape& image : imagesOf(history, box)) {
            boxPieces.Add(image);
        }
        TopoDS_Compound airSolids;
        builder.MakeCompound(airSolids);
        bool holdsAir = false;
        for (TopExp_Explorer explorer(fuse.shape, TopAbs_SOLID); explorer.More(); explorer.Next()) {
            if (boxPieces.Contains(explorer.Current()) && !modelImages.Contains(explorer.Current())) {
                builder.Add(airSolids, explorer.Current());
                holdsAir = true;
            }
        }
        TopTools_ListOfShape outer;
        for (TopExp_Explorer explorer(box, TopAbs_FACE); explorer.More(); explorer.Next()) {
            TopTools_ListOfShape faces = imagesOf(history, explorer.Current());
            outer.Append(faces);
        }
        if (!holdsAir || outer.IsEmpty()) {
            LOG(ERROR) << "Adding air: the fuse of the model and the box left no air";
            throw vemra_exception(addingAirFailed);
        }
        const TopoDS_Shape infinity = fuseOf(outer);
        infinityBoundary = infinity;
        infinityFaces = outer;
        air = airSolids;
        partition = fuse.shape;
        return;
    }
}
