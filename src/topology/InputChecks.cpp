/*
 * Checks a shape before the kernel works on it: every vertex, edge, face and solid must carry only
 * finite numbers within the kernel's range, and their bounding boxes must be bounded and not
 * collapsed to a point. checkShapeSoundness maps the shape's vertices, edges and faces and checks
 * them in that order, keeping the faces' boxes so that each solid's box is their union. The first
 * bad value raises a vemra_exception through Fault, and any kernel failure met on the way is
 * turned into one. checkBooleanReach separately refuses arguments that reach too far from the
 * origin for the Boolean operations.
 */
#include "topology/InputChecks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_OffsetCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_ElementarySurface.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_SweptSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp.hxx>

#include "misc/Utilities.h"
#include "topology/KernelGuard.h"
#include "vemra_exception.h"

namespace {

// Raised with the first number that is not a kernel number.
class Fault {
public:
    // Only references are kept, so the source string must outlive the Fault; the callers' source
    // is a parameter that lives through the whole check.
    Fault(const std::string& source, const char* what) : source(source), what(what) {}

    // Raises on NaN, on an infinity and on any value the kernel itself counts as infinite; the
    // message names the source and what held it.
    void number(double value) const
    {
        if (!isKernelNumber(value)) {
            throw vemra_exception(source + ": " + what + " holds the number " + numberText(value) +
                                  ", not a finite number within the kernel's range");
        }
    }
    // The coordinates are checked in order, and the first bad one raises.
    void point(const gp_Pnt& p) const
    {
        number(p.X());
        number(p.Y());
        number(p.Z());
    }
    void point(const gp_Pnt2d& p) const
    {
        number(p.X());
        number(p.Y());
    }
    // A direction is checked through its coordinates, as a point would be.
    void direction(const gp_Dir& d) const { point(gp_Pnt(d.XYZ())); }
    // For one-dimensional pole arrays, walked through their own iterators whatever their bounds.
    template <typename Array> void points(const Array& array) const
    {
        for (auto it = array.cbegin(); it != array.cend(); ++it) {
            point(*it);
        }
    }
    // A null array is skipped, since the weights of a non-rational spline come as null.
    template <typename Array> void numbers(const Array* array) const
    {
        if (array != nullptr) {
            for (auto it = array->cbegin(); it != array->cend(); ++it) {
                number(*it);
            }
        }
    }
    // Pole grids of surfaces are walked over their own row and column bounds, not assumed to start
    // at 1.
    template <typename Item> void points(const NCollection_Array2<Item>& array) const
    {
        for (int row = array.LowerRow(); row <= array.UpperRow(); ++row) {
            for (int column = array.LowerCol(); column <= array.UpperCol(); ++column) {
                point(array(row, column));
            }
        }
    }
    void numbers(const NCollection_Array2<double>* array) const
    {
        if (array != nullptr) {
            for (int row = array->LowerRow(); row <= array->UpperRow(); ++row) {
                for (int column = array->LowerCol(); column <= array->UpperCol(); ++column) {
                    number((*array)(row, column));
                }
            }
        }
    }

private:
    const std::string& source;
    const char* what;
};

// The curve types of the kernel's 3D and 2D geometry.
template <typename Curve> struct CurveKinds;
// The specializations let one checkCurve serve both edge curves and curves on surfaces.
template <> struct CurveKinds<Geom_Curve> {
    using BSpline = Geom_BSplineCurve;
    using Bezier = Geom_BezierCurve;
    using Trimmed = Geom_TrimmedCurve;
    using Offset = Geom_OffsetCurve;
};
template <> struct CurveKinds<Geom2d_Curve> {
    using BSpline = Geom2d_BSplineCurve;
    using Bezier = Geom2d_BezierCurve;
    using Trimmed = Geom2d_TrimmedCurve;
    using Offset = Geom2d_OffsetCurve;
};

// Poles, weights, knots, offsets and positions first: evaluating a curve
// built on a non-finite number can spin. Then points on the used range.
template <typename Curve> void checkCurve(const opencascade::handle<Curve>& curve, const Fault& fault)
{
    using Kinds = CurveKinds<Curve>;
    // A missing curve has nothing to check.
    if (curve.IsNull()) {
        return;
    }
    // DownCast gives a null handle for another type, so the first matching kind is taken; lines,
    // circles and other curves match none and are only evaluated later by the callers.
    if (auto spline = opencascade::handle<typename Kinds::BSpline>::DownCast(curve)) {
        fault.points(spline->Poles());
        fault.numbers(spline->Weights());
        // The knots are passed by address to reuse the pointer overload.
        fault.numbers(&spline->Knots());
    } else if (auto bezier = opencascade::handle<typename Kinds::Bezier>::DownCast(curve)) {
        fault.points(bezier->Poles());
        fault.numbers(bezier->Weights());
    } else if (auto trimmed = opencascade::handle<typename Kinds::Trimmed>::DownCast(curve)) {
        // The trim range comes first, then the recursion into the basis curve, which ends at the
        // first curve that wraps no other.
        fault.number(trimmed->FirstParameter());
        fault.number(trimmed->LastParameter());
        checkCurve(trimmed->BasisCurve(), fault);
    } else if (auto offset = opencascade::handle<typename Kinds::Offset>::DownCast(curve)) {
        fault.number(offset->Offset());
        // A 2D offset lies in its plane: no direction of its own.
        if constexpr (std::is_same_v<Curve, Geom_Curve>) {
            fault.direction(offset->Direction());
        }
        checkCurve(offset->BasisCurve(), fault);
    }
}

void checkSurface(const Handle(Geom_Surface) & surface, const Fault& fault)
{
    if (surface.IsNull()) {
        return;
    }
    if (auto spline = Handle(Geom_BSplineSurface)::DownCast(surface)) {
        fault.points(spline->Poles());
        fault.numbers(spline->Weights());
        fault.numbers(&spline->UKnots());
        fault.numbers(&spline->VKnots());
    } else if (auto bezier = Handle(Geom_BezierSurface)::DownCast(surface)) {
        fault.points(bezier->Poles());
        fault.numbers(bezier->Weights());
    } else if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)) {
        // The rectangular trim's four bounds are checked before its basis surface.
        double u1 = 0.0, u2 = 0.0, v1 = 0.0, v2 = 0.0;
        trimmed->Bounds(u1, u2, v1, v2);
        for (double bound : {u1, u2, v1, v2}) {
            fault.number(bound);
        }
        checkSurface(trimmed->BasisSurface(), fault);
    } else if (auto offset = Handle(Geom_OffsetSurface)::DownCast(surface)) {
        fault.number(offset->Offset());
        checkSurface(offset->BasisSurface(), fault);
    } else if (auto swept = Handle(Geom_SweptSurface)::DownCast(surface)) {
        fault.direction(swept->Direction());
        if (auto revolution = Handle(Geom_SurfaceOfRevolution)::DownCast(surface)) {
            fault.point(revolution->Location());
        }
        checkCurve(swept->BasisCurve(), fault);
    } else if (auto elementary = Handle(Geom_ElementarySurface)::DownCast(surface)) {
        const gp_Ax3& position = elementary->Position();
        fault.point(position.Location());
        fault.direction(position.Direction());
        fault.direction(position.XDirection());
        // Radii and angles show in points away from the origin of the parameters.
        fault.point(surface->Value(0.0, 0.0));
        fault.point(surface->Value(1.0, 1.0));
    }
}

// Finite and neither void nor collapsed to a point (its box without the
// tolerance gap thinner than the kernel's precision in every direction).
void checkBox(const Bnd_Box& box, const std::string& source, const char* what)
{
    // These boxes are refused before Get, whose corners would carry no meaning for them.
    if (box.IsVoid() || box.IsOpen() || box.IsWhole()) {
        throw vemra_exception(source + ": " + what + " has a void or unbounded bounding box");
    }
    double xmin = 0.0, ymin = 0.0, zmin = 0.0, xmax = 0.0, ymax = 0.0, zmax = 0.0;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    for (double value : {xmin, ymin, zmin, xmax, ymax, zmax}) {
        Fault(source, what).number(value);
    }
    // The box must be thin in every direction to count as a point; a box thin in only one
    // direction, like a planar face's, passes.
    if (box.IsThin(Precision::Confusion())) {
        throw vemra_exception(source + ": " + what + " has a bounding box collapsed to a point");
    }
}

Bnd_Box boxOf(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    // From the geometry, not from a triangulation the file may carry.
    BRepBndLib::Add(shape, box, false);
    return box;
}

void checkVertices(const TopTools_IndexedMapOfShape& vertices, const std::string& source)
{
    const Fault fault(source, "a vertex");
    for (int i = 1; i <= vertices.Extent(); ++i) {
        const TopoDS_Vertex& vertex = TopoDS::Vertex(vertices(i));
        // The tolerance is checked before the point, as it is for edges and faces.
        fault.number(BRep_Tool::Tolerance(vertex));
        fault.point(BRep_Tool::Pnt(vertex));
    }
}

void checkEdges(const TopTools_IndexedMapOfShape& edges, const std::string& source)
{
    const Fault fault(source, "an edge");
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        fault.number(BRep_Tool::Tolerance(edge));
        double first = 0.0, last = 0.0;
        // A null curve means the edge has no 3D curve; its range is then not checked here.
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        if (!curve.IsNull()) {
            fault.number(first);
            fault.number(last);
            // The curve's data is checked before Value evaluates it, since evaluating non-finite
            // data can spin.
            checkCurve(curve, fault);
            fault.point(curve->Value(first));
            fault.point(curve->Value(last));
        }
        // A degenerated edge is a point by nature.
        if (BRep_Tool::Degenerated(edge)) {
            continue;
        }
        // Only an edge that is not degenerated must have a geometric representation.
        if (!BRep_Tool::IsGeometric(edge)) {
            throw vemra_exception(source + ": an edge has no curve");
        }
        checkBox(boxOf(edge), source, "an edge");
    }
}

// The faces' boxes, kept to make the solids' boxes from.
std::vector<Bnd_Box> checkFaces(const TopTools_IndexedMapOfShape& faces, const std::string& source)
{
    const Fault fault(source, "a face");
    std::vector<Bnd_Box> boxes;
    boxes.reserve(static_cast<std::size_t>(faces.Extent()));
    for (int i = 1; i <= faces.Extent(); ++i) {
        const TopoDS_Face& face = TopoDS::Face(faces(i));
        fault.number(BRep_Tool::Tolerance(face));
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        if (surface.IsNull()) {
            throw vemra_exception(source + ": a face has no surface");
        }
        checkSurface(surface, fault);
        // Each edge's curve on this face is checked, so an edge shared by two faces is checked
        // once per face.
        for (TopExp_Explorer explorer(face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
            double first = 0.0, last = 0.0;
            const Handle(Geom2d_Curve) curve =
                BRep_Tool::CurveOnSurface(TopoDS::Edge(explorer.Current()), face, first, last);
            if (!curve.IsNull()) {
                fault.number(first);
                fault.number(last);
                checkCurve(curve, fault);
            }
        }
        // Box i-1 belongs to face i of the map, and checkSolids relies on that pairing.
        boxes.push_back(boxOf(face));
        checkBox(boxes.back(), source, "a face");
    }
    return boxes;
}

void checkSolids(const TopoDS_Shape& shape, const TopTools_IndexedMapOfShape& faces,
                 const std::vector<Bnd_Box>& faceBoxes, const std::string& source)
{
    TopTools_IndexedMapOfShape solids;
    TopExp::MapShapes(shape, TopAbs_SOLID, solids);
    for (int i = 1; i <= solids.Extent(); ++i) {
        Bnd_Box box;
        bool hasFace = false;
        for (TopExp_Explorer explorer(solids(i), TopAbs_FACE); explorer.More(); explorer.Next()) {
            hasFace = true;
            // The faces map was built from the same shape, so every face of a solid is found;
            // FindIndex is 1-based, hence the -1.
            box.Add(faceBoxes[static_cast<std::size_t>(faces.FindIndex(explorer.Current()) - 1)]);
        }
        // A faceless solid has a void box and is left unchecked here.
        if (hasFace) {
            checkBox(box, source, "a solid");
        }
    }
}

} // namespace

bool isKernelNumber(double value)
{
    // Both tests are needed: the first rejects NaN and infinities, and the second rejects finite
    // values that the kernel treats as infinite.
    return std::isfinite(value) && !Precision::IsInfinite(value);
}

// The four checks run in order, vertices first, so that an edge's or face's curves are evaluated
// only once the points they end at are known to be sound.
void checkShapeSoundness(const TopoDS_Shape& shape, const std::string& source)
{
    requireShape(shape, "checkShapeSoundness");
    try {
        TopTools_IndexedMapOfShape vertices, edges, faces;
        TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
        TopExp::MapShapes(shape, TopAbs_EDGE, edges);
        TopExp::MapShapes(shape, TopAbs_FACE, faces);
        checkVertices(vertices, source);
        checkEdges(edges, source);
        const std::vector<Bnd_Box> faceBoxes = checkFaces(faces, source);
        checkSolids(shape, faces, faceBoxes, source);
    } catch (const Standard_Failure& failure) {
        // A kernel exception thrown while reading the geometry becomes a vemra_exception that
        // names the source.
        throw kernelFailure(source + ": the shape cannot be checked", failure);
    }
}

const std::string& beyondBooleanReach()
{
    // The text is built once, on the first call, and shared by every later message.
    static const std::string text = "beyond " + numberText(booleanReach) +
                                    ", the farthest from the origin at which the kernel's Boolean operations "
                                    "resolve a model; place the model nearer the origin or give it in a larger unit";
    return text;
}

// The largest absolute coordinate of the box's corners: a box from (-3,1,0) to (2,5,4) gives 5.
// The box must not be void.
double farthestCoordinate(const Bnd_Box& box)
{
    double xMin = 0.0, yMin = 0.0, zMin = 0.0, xMax = 0.0, yMax = 0.0, zMax = 0.0;
    box.Get(xMin, yMin, zMin, xMax, yMax, zMax);
    return std::max({std::abs(xMin), std::abs(yMin), std::abs(zMin), std::abs(xMax), std::abs(yMax), std::abs(zMax)});
}

void checkBooleanReach(const TopTools_ListOfShape& arguments, const std::string& operation,
                       const std::vector<std::string>& names)
{
    // The farthest starts at 0, so nothing is raised when every box is void.
    double farthest = 0.0;
    std::size_t at = 0;
    std::size_t index = 0;
    for (const TopoDS_Shape& argument : arguments) {
        Bnd_Box box;
        BRepBndLib::Add(argument, box, false);
        // A void box, such as an empty compound's, is skipped, but index still counts it so that
        // names stay aligned.
        if (!box.IsVoid()) {
            const double reach = farthestCoordinate(box);
            // The strict comparison keeps the first argument among equally far ones.
            if (reach > farthest) {
                farthest = reach;
                at = index;
            }
        }
        ++index;
    }
    if (farthest > booleanReach) {
        // An argument beyond the names is called by its 1-based position: with one name given and
        // the fault at index 2, it is "argument 3".
        const std::string name = at < names.size() ? names[at] : "argument " + std::to_string(at + 1);
        throw vemra_exception(operation + ": " + name + " reaches the coordinate " + numberText(farthest) + ", " +
                              beyondBooleanReach());
    }
}
