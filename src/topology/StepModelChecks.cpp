/*
 * Checks a STEP model after the reader has parsed it and before the transfer, throwing
 * vemra_exception for faults the transfer would not report itself. checkStepModel first sorts the
 * model's global check into three kinds: recovered syntax errors, header slips in FILE_NAME or
 * FILE_DESCRIPTION, and other faults. It then gives each entity the check that lookedAtTypes holds
 * for its type, passing an EntityFault that builds the message. When syntax errors were recovered,
 * transferReach limits these checks to the entities the transfer can reach, and items lost from
 * lists become warnings. Zero-length directions fail only when reached, and the recovered faults
 * are finally logged as warnings.
 */
#include "topology/StepModelChecks.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Interface_Check.hxx>
#include <Interface_EntityIterator.hxx>
#include <Interface_Graph.hxx>
#include <StepBasic_ConversionBasedUnit.hxx>
#include <StepData_StepModel.hxx>
#include <StepBasic_MeasureWithUnit.hxx>
#include <StepGeom_BSplineCurve.hxx>
#include <StepGeom_BSplineSurface.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepGeom_HArray1OfCartesianPoint.hxx>
#include <StepGeom_HArray2OfCartesianPoint.hxx>
#include <StepGeom_Axis2Placement.hxx>
#include <StepGeom_Conic.hxx>
#include <StepGeom_Direction.hxx>
#include <StepGeom_ElementarySurface.hxx>
#include <StepGeom_Line.hxx>
#include <StepGeom_OffsetCurve3d.hxx>
#include <StepGeom_Placement.hxx>
#include <StepGeom_Vector.hxx>
#include <StepShape_ClosedShell.hxx>
#include <StepShape_FaceBound.hxx>
#include <StepShape_FaceSurface.hxx>
#include <StepShape_HArray1OfFace.hxx>
#include <StepShape_HArray1OfFaceBound.hxx>
#include <StepShape_ManifoldSolidBrep.hxx>
#include <StepShape_OpenShell.hxx>
#include <StepShape_OrientedFace.hxx>
#include <StepGeom_OffsetSurface.hxx>
#include <StepGeom_Pcurve.hxx>
#include <StepGeom_RectangularTrimmedSurface.hxx>
#include <StepGeom_SweptSurface.hxx>
#include <StepGeom_TrimmedCurve.hxx>
#include <StepGeom_Polyline.hxx>
#include <StepGeom_SurfaceCurve.hxx>
#include <StepRepr_DefinitionalRepresentation.hxx>
#include <StepShape_EdgeCurve.hxx>
#include <StepShape_EdgeLoop.hxx>
#include <StepShape_HArray1OfOrientedEdge.hxx>
#include <StepShape_OrientedEdge.hxx>
#include <StepShape_VertexPoint.hxx>
#include <StepBasic_ConversionBasedUnitAndLengthUnit.hxx>
#include <StepBasic_LengthUnit.hxx>
#include <StepBasic_SiUnitAndLengthUnit.hxx>
#include <StepGeom_CurveReplica.hxx>
#include <StepGeom_SurfaceReplica.hxx>
#include <StepRepr_MappedItem.hxx>
#include <StepRepr_RepresentationMap.hxx>
#include <StepRepr_RepresentationRelationship.hxx>
#include <StepShape_ContextDependentShapeRepresentation.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <XSControl_WorkSession.hxx>
#include <TCollection_HAsciiString.hxx>
#include <gp.hxx>

#include <easylogging++.h>

#include "misc/Utilities.h"
#include "topology/InputChecks.h"
#include "vemra_exception.h"

namespace {

// True when the array handle is null or any element handle is null. An empty array holds no null
// and passes. It is used for one-dimensional lists (points, edges, faces, bounds, items) whose
// elements the checks require.
template <typename Array> bool holdsNull(const Handle(Array) & array)
{
    if (array.IsNull()) {
        return true;
    }
    for (auto it = array->cbegin(); it != array->cend(); ++it) {
        if (it->IsNull()) {
            return true;
        }
    }
    return false;
}

// The two-dimensional overload for the control net of a B-spline surface. It walks every row and
// column between the array's own lower and upper bounds, inclusive at both ends.
bool holdsNull(const Handle(StepGeom_HArray2OfCartesianPoint) & array)
{
    if (array.IsNull()) {
        return true;
    }
    for (int row = array->LowerRow(); row <= array->UpperRow(); ++row) {
        for (int column = array->LowerCol(); column <= array->UpperCol(); ++column) {
            if (array->Value(row, column).IsNull()) {
                return true;
            }
        }
    }
    return false;
}

// A fault of a STEP entity, raised naming it by its label (looked up only for
// a fault: the search by entity is not free).
class EntityFault {
public:
    // Holds references, not copies, of the model handle, the entity handle, the source text and
    // the file name. Each must therefore outlive the EntityFault. In checkStepModel all of them
    // are locals of that function or handles obtained from the model.
    EntityFault(const Handle(StepData_StepModel) & model, const Handle(Standard_Transient) & entity,
                const std::string& source, const std::string* recovered)
        : model(model), entity(entity), source(source), recovered(recovered)
    {
    }

    // Looks up the entity's number in the file through the model's IdentLabel search, so it is
    // called only while a message is being built. An entity numbered 42 gives "#42".
    std::string label() const { return "#" + std::to_string(model->IdentLabel(entity)); }
    // Every thrown message has the form "<source>: <what>", where source already reads "Could not
    // read STEP file <name>".
    [[noreturn]] void fail(const std::string& what) const { throw vemra_exception(source + ": " + what); }
    // A part that the transfer follows without a test, left empty by a damaged
    // reference (to nothing or to an entity of another type).
    void require(bool present, const char* part) const
    {
        // An absent part is never downgraded to a warning, unlike the list items handled by
        // requireItems.
        if (!present) {
            fail("entity " + label() + " lacks its " + part + " (a damaged reference)");
        }
    }

    // Items of a list (the faces of a shell, the edges of a loop) lost to the
    // syntax errors the reader recovered from: the transfer leaves them out,
    // as it does any item it cannot find, and reads the rest.
    void requireItems(bool present, const char* items) const
    {
        // Downgrades to a warning only when recovered is set. checkStepModel sets it only when the
        // global check holds syntax faults; in a file without them the same gap throws through
        // require.
        if (!present && recovered != nullptr) {
            LOG(WARNING) << *recovered << ": entity " << label() << " lacks " << items
                         << " that the reader could not read";
        } else {
            require(present, items);
        }
    }

private:
    const Handle(StepData_StepModel) & model;
    const Handle(Standard_Transient) & entity;
    const std::string& source;
    // The file's name for warnings, when the reader recovered from syntax errors.
    const std::string* recovered;
};

// Unchecked downcast. It is valid only because lookedAtEntry chose the check by matching the
// entity's dynamic type to the row's type or a subtype of it. The direction cast in checkStepModel
// follows an exact type comparison.
template <typename Entity> const Entity& as(const Standard_Transient& entity)
{
    return static_cast<const Entity&>(entity);
}

// Whether the base unit of a conversion-based length unit is itself a length: an SI length unit,
// another conversion-based length unit, or a plain length unit.
bool isLengthUnit(const Handle(StepBasic_NamedUnit) & unit)
{
    return unit->IsKind(STANDARD_TYPE(StepBasic_SiUnitAndLengthUnit)) ||
           unit->IsKind(STANDARD_TYPE(StepBasic_ConversionBasedUnitAndLengthUnit)) ||
           unit->IsKind(STANDARD_TYPE(StepBasic_LengthUnit));
}

// The STEP entity types that are looked at, each with its check; any other
// type (directions, contexts, names, products) is not.
struct LookedAtType {
    Handle(Standard_Type) type;
    // Only the type itself, not its subtypes.
    bool exactly;
    // Throws through the EntityFault when the entity fails and returns normally when it passes.
    void (*check)(const Standard_Transient& entity, const EntityFault& fault);
};

const std::vector<LookedAtType>& lookedAtTypes()
{
    using Fault = EntityFault;
    using Entity = Standard_Transient;
    // Built once on first use and returned by reference, so the row pointers that checkStepModel
    // caches stay valid. lookedAtEntry takes the first row whose type matches. A type that falls
    // under two rows therefore gets only the earlier check: a ConversionBasedUnitAndLengthUnit
    // meets the ConversionBasedUnit row, which also checks its base.
    static const std::vector<LookedAtType> table = {
        {STANDARD_TYPE(StepGeom_CartesianPoint), false,
         [](const Entity& entity, const Fault& fault) {
             const auto& point = as<StepGeom_CartesianPoint>(entity);
             // Each coordinate from 1 to NbCoordinates is tested. The first one that
             // isKernelNumber rejects ends the check, with its value printed in the message.
             for (int k = 1; k <= point.NbCoordinates(); ++k) {
                 const double value = point.CoordinatesValue(k);
                 if (!isKernelNumber(value)) {
                     fault.fail("point " + fault.label() + " has the coordinate " + numberText(value) +
                                ", not a finite number within the kernel's range");
                 }
             }
         }},
        {STANDARD_TYPE(StepBasic_ConversionBasedUnit), false,
         [](const Entity& entity, const Fault& fault) {
             // A factor of 0 makes the transfer scale every length to nothing and spin.
             const auto& unit = as<StepBasic_ConversionBasedUnit>(entity);
             // A missing factor is read as 0, so it fails the positivity test below. That throw
             // comes before factor is dereferenced for its unit. For example, a factor of 25.4
             // passes, while 0, a negative value or NaN fails.
             const Handle(StepBasic_MeasureWithUnit) factor = unit.ConversionFactor();
             const double value = factor.IsNull() ? 0.0 : factor->ValueComponent();
             // An unnamed unit gives empty parentheses in the message.
             const std::string name = unit.Name().IsNull() ? "" : unit.Name()->ToCString();
             if (!isKernelNumber(value) || value <= 0.0) {
                 fault.fail("unit " + fault.label() + " (" + name + ") has the conversion factor " + numberText(value) +
                            ", not a positive finite number");
             }
             // A length unit is a multiple of a length, whose own factor is checked in turn.
             const Handle(StepBasic_NamedUnit) base = factor->UnitComponent().NamedUnit();
             // Only length units need a length as their base. A conversion-based unit of any other
             // quantity is checked for its factor alone.
             if (entity.IsKind(STANDARD_TYPE(StepBasic_ConversionBasedUnitAndLengthUnit)) &&
                 (base.IsNull() || !isLengthUnit(base))) {
                 fault.fail("length unit " + fault.label() + " (" + name +
                            ") is defined by a unit that is not a length");
             }
         }},
        {STANDARD_TYPE(StepBasic_SiUnitAndLengthUnit), false,
         [](const Entity& entity, const Fault& fault) {
             // Matches SiUnitAndLengthUnit and its subtypes. Its unit name must be the metre; any
             // other SI name, read as a length, fails.
             if (as<StepBasic_SiUnitAndLengthUnit>(entity).Name() != StepBasic_sunMetre) {
                 fault.fail("length unit " + fault.label() + " is not a length (an SI unit other than the metre)");
             }
         }},
        {STANDARD_TYPE(StepGeom_BSplineCurve), false,
         [](const Entity& entity, const Fault& fault) {
             // A null list, or a list holding a null point, fails. require does not return on
             // failure, so each lambda states one requirement.
             fault.require(!holdsNull(as<StepGeom_BSplineCurve>(entity).ControlPointsList()), "control points");
         }},
        {STANDARD_TYPE(StepGeom_BSplineSurface), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!holdsNull(as<StepGeom_BSplineSurface>(entity).ControlPointsList()), "control points");
         }},
        {STANDARD_TYPE(StepGeom_Polyline), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!holdsNull(as<StepGeom_Polyline>(entity).Points()), "points");
         }},
        {STANDARD_TYPE(StepShape_OrientedEdge), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepShape_OrientedEdge>(entity).EdgeElement().IsNull(), "edge element");
         }},
        {STANDARD_TYPE(StepShape_EdgeLoop), false,
         [](const Entity& entity, const Fault& fault) {
             // Edges of a loop that were lost to recovered syntax errors only warn. A null edge in
             // a file without syntax faults throws.
             fault.requireItems(!holdsNull(as<StepShape_EdgeLoop>(entity).EdgeList()), "edges");
         }},
        {STANDARD_TYPE(StepShape_EdgeCurve), false,
         [](const Entity& entity, const Fault& fault) {
             const auto& edge = as<StepShape_EdgeCurve>(entity);
             // One message covers all three parts: the start vertex, the end vertex and the curve.
             fault.require(!edge.EdgeStart().IsNull() && !edge.EdgeEnd().IsNull() && !edge.EdgeGeometry().IsNull(),
                           "vertices or curve");
         }},
        {STANDARD_TYPE(StepShape_VertexPoint), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepShape_VertexPoint>(entity).VertexGeometry().IsNull(), "point");
         }},
        {STANDARD_TYPE(StepGeom_Pcurve), false,
         [](const Entity& entity, const Fault& fault) {
             const auto& pcurve = as<StepGeom_Pcurve>(entity);
             const Handle(StepRepr_DefinitionalRepresentation) definition = pcurve.ReferenceToCurve();
             // The pcurve's 2D curve is the first item of its definitional representation. The
             // list must be non-null, hold no null and have at least one item, and that first item
             // must downcast to StepGeom_Curve. The && chain reads ItemsValue(1) only after
             // NbItems() >= 1 holds; later items are not looked at.
             fault.require(!pcurve.BasisSurface().IsNull() && !definition.IsNull() &&
                               !holdsNull(definition->Items()) && definition->NbItems() >= 1 &&
                               !Handle(StepGeom_Curve)::DownCast(definition->ItemsValue(1)).IsNull(),
                           "surface or curve");
         }},
        {STANDARD_TYPE(StepGeom_SurfaceCurve), false,
         [](const Entity& entity, const Fault& fault) {
             const auto& curve = as<StepGeom_SurfaceCurve>(entity);
             // The 3D curve and the associated-geometry list itself are required outright. Only
             // null members of that list can be downgraded to a warning below.
             fault.require(!curve.Curve3d().IsNull() && !curve.AssociatedGeometry().IsNull(), "curve or geometry");
             bool present = true;
             // Stops at the first member whose selected value is null, leaving present false.
             for (int i = 1; present && i <= curve.NbAssociatedGeometry(); ++i) {
                 present = !curve.AssociatedGeometryValue(i).Value().IsNull();
             }
             fault.requireItems(present, "curve or geometry");
         }},
        {STANDARD_TYPE(StepGeom_Line), false,
         [](const Entity& entity, const Fault& fault) {
             const auto& line = as<StepGeom_Line>(entity);
             fault.require(!line.Pnt().IsNull() && !line.Dir().IsNull(), "point or direction");
         }},
        {STANDARD_TYPE(StepGeom_Vector), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepGeom_Vector>(entity).Orientation().IsNull(), "direction");
         }},
        {STANDARD_TYPE(StepGeom_Placement), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepGeom_Placement>(entity).Location().IsNull(), "location");
         }},
        {STANDARD_TYPE(StepGeom_Conic), false,
         [](const Entity& entity, const Fault& fault) {
             // Position is a select type, so the handle tested is the value it holds.
             fault.require(!as<StepGeom_Conic>(entity).Position().Value().IsNull(), "placement");
         }},
        {STANDARD_TYPE(StepGeom_ElementarySurface), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepGeom_ElementarySurface>(entity).Position().IsNull(), "placement");
         }},
        {STANDARD_TYPE(StepGeom_TrimmedCurve), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepGeom_TrimmedCurve>(entity).BasisCurve().IsNull(), "basis curve");
         }},
        {STANDARD_TYPE(StepGeom_OffsetCurve3d), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepGeom_OffsetCurve3d>(entity).BasisCurve().IsNull(), "basis curve");
         }},
        {STANDARD_TYPE(StepGeom_CurveReplica), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepGeom_CurveReplica>(entity).ParentCurve().IsNull(), "parent curve");
         }},
        {STANDARD_TYPE(StepGeom_OffsetSurface), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepGeom_OffsetSurface>(entity).BasisSurface().IsNull(), "basis surface");
         }},
        {STANDARD_TYPE(StepGeom_RectangularTrimmedSurface), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepGeom_RectangularTrimmedSurface>(entity).BasisSurface().IsNull(), "basis surface");
         }},
        {STANDARD_TYPE(StepGeom_SweptSurface), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepGeom_SweptSurface>(entity).SweptCurve().IsNull(), "swept curve");
         }},
        {STANDARD_TYPE(StepGeom_SurfaceReplica), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepGeom_SurfaceReplica>(entity).ParentSurface().IsNull(), "parent surface");
         }},
        {STANDARD_TYPE(StepRepr_MappedItem), false,
         [](const Entity& entity, const Fault& fault) {
             const auto& item = as<StepRepr_MappedItem>(entity);
             const Handle(StepRepr_RepresentationMap) source = item.MappingSource();
             // A mapped item needs three parts: its mapping source, that source's mapped
             // representation, and its target. The source is tested for null before it is
             // dereferenced.
             fault.require(!source.IsNull() && !source->MappedRepresentation().IsNull() &&
                               !item.MappingTarget().IsNull(),
                           "mapped representation or target");
         }},
        {STANDARD_TYPE(StepShape_FaceBound), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepShape_FaceBound>(entity).Bound().IsNull(), "loop");
         }},
        {STANDARD_TYPE(StepShape_OrientedFace), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepShape_OrientedFace>(entity).FaceElement().IsNull(), "face element");
         }},
        {STANDARD_TYPE(StepShape_FaceSurface), false,
         [](const Entity& entity, const Fault& fault) {
             const auto& face = as<StepShape_FaceSurface>(entity);
             // A face needs its surface and a bound list with no null member. An empty bound list
             // passes.
             fault.require(!face.FaceGeometry().IsNull() && !holdsNull(face.Bounds()), "surface or bounds");
         }},
        // Oriented shells answer for the shell they orient: only plain ones here.
        {STANDARD_TYPE(StepShape_ClosedShell), true,
         [](const Entity& entity, const Fault& fault) {
             // Both shell rows cast to the common base ConnectedFaceSet and test its face list. A
             // face lost to recovered syntax errors only warns.
             fault.requireItems(!holdsNull(as<StepShape_ConnectedFaceSet>(entity).CfsFaces()), "faces");
         }},
        {STANDARD_TYPE(StepShape_OpenShell), true,
         [](const Entity& entity, const Fault& fault) {
             fault.requireItems(!holdsNull(as<StepShape_ConnectedFaceSet>(entity).CfsFaces()), "faces");
         }},
        {STANDARD_TYPE(StepShape_ManifoldSolidBrep), false,
         [](const Entity& entity, const Fault& fault) {
             fault.require(!as<StepShape_ManifoldSolidBrep>(entity).Outer().IsNull(), "shell");
         }},
    };
    return table;
}

// Whether the direction's ratios make no direction at all (the kernel's
// directions need a norm above its resolution).
bool hasZeroLength(const StepGeom_Direction& direction)
{
    // Sums the squares of all the ratios, however many there are. A direction with no ratios has
    // norm 0 and counts as zero length.
    double square = 0.0;
    for (int k = 1; k <= direction.NbDirectionRatios(); ++k) {
        square += direction.DirectionRatiosValue(k) * direction.DirectionRatiosValue(k);
    }
    // Written as "not greater than" so that a NaN norm also counts as zero length. Ratios (0, 0,
    // 0), for example, give 0, which is not above gp::Resolution().
    return !(std::sqrt(square) > gp::Resolution());
}

// The check of an entity type, nullptr when the type is not looked at.
const LookedAtType* lookedAtEntry(const Handle(Standard_Type) & type)
{
    // A linear scan in table order, where the first match wins; checkStepModel caches the result
    // so the scan runs once per dynamic type. An exact row compares type identity, so an oriented
    // closed or open shell, being a subtype, does not match the shell rows.
    for (const LookedAtType& entry : lookedAtTypes()) {
        if (entry.exactly ? type == entry.type : type->SubType(entry.type)) {
            return &entry;
        }
    }
    return nullptr;
}

// The entities a transfer of the reader's roots can reach: from the roots,
// the shapes' definitions and the relations between representations down
// through every reference.
std::vector<bool> transferReach(STEPControl_Reader& reader)
{
    const Handle(StepData_StepModel) model = reader.StepModel();
    const Interface_Graph& graph = reader.WS()->Graph();
    // Indexed by entity number, which runs from 1 to NbEntities; slot 0 is unused.
    std::vector<bool> reached(static_cast<std::size_t>(model->NbEntities()) + 1, false);
    std::vector<int> pending;
    // Marks an entity and queues it once. An entity the model does not number (Number returns 0)
    // is ignored. Because a reached entity is never queued again, cycles of references end.
    const auto reach = [&](const Handle(Standard_Transient) & entity) {
        const int number = model->Number(entity);
        if (number > 0 && !reached[static_cast<std::size_t>(number)]) {
            reached[static_cast<std::size_t>(number)] = true;
            pending.push_back(number);
        }
    };
    // Seeds the walk with the reader's transfer roots. Then every shape definition representation,
    // context-dependent shape representation and representation relationship in the model is
    // added, whether or not a root references it.
    for (int i = 1; i <= reader.NbRootsForTransfer(); ++i) {
        reach(reader.RootForTransfer(i));
    }
    for (int i = 1; i <= model->NbEntities(); ++i) {
        const Handle(Standard_Transient) & entity = model->Value(i);
        if (entity->IsKind(STANDARD_TYPE(StepShape_ShapeDefinitionRepresentation)) ||
            entity->IsKind(STANDARD_TYPE(StepShape_ContextDependentShapeRepresentation)) ||
            entity->IsKind(STANDARD_TYPE(StepRepr_RepresentationRelationship))) {
            reach(entity);
        }
    }
    // A depth-first walk with an explicit stack. The Shareds of each popped entity (the entities
    // it references) are reached in turn, so the result holds everything below the seeds.
    while (!pending.empty()) {
        const int number = pending.back();
        pending.pop_back();
        for (Interface_EntityIterator shared = graph.Shareds(model->Value(number)); shared.More(); shared.Next()) {
            reach(shared.Value());
        }
    }
    return reached;
}

bool isSyntaxFault(const char* fault)
{
    // A fault starting with "Undefined Parsing" is taken as a recovered syntax error; only that
    // prefix is compared.
    return std::strncmp(fault, "Undefined Parsing", std::strlen("Undefined Parsing")) == 0;
}

// The header entity whose parameter the fault names ("Parameter n0.7
// (authorisation) not a quoted String"), when it is FILE_NAME or
// FILE_DESCRIPTION: they carry no geometry, and the reader reads past a `$` or
// an unquoted value there. Nullptr for any other fault (FILE_SCHEMA names the
// protocol the file is read by).
const char* headerSlipEntity(const char* fault)
{
    // The parameter names of FILE_NAME and FILE_DESCRIPTION as a fault quotes them in parentheses.
    // FILE_SCHEMA's parameters are absent, so its faults are never slips.
    static const std::pair<const char*, const char*> parameters[] = {
        {"name", "FILE_NAME"},
        {"time_stamp", "FILE_NAME"},
        {"author", "FILE_NAME"},
        {"organization", "FILE_NAME"},
        {"preprocessor_version", "FILE_NAME"},
        {"originating_system", "FILE_NAME"},
        {"authorisation", "FILE_NAME"},
        {"description", "FILE_DESCRIPTION"},
        {"implementation_level", "FILE_DESCRIPTION"},
    };
    // Only faults that begin with "Parameter " can be header slips.
    if (std::strncmp(fault, "Parameter ", std::strlen("Parameter ")) != 0) {
        return nullptr;
    }
    // The name is the text between the first '(' and the first ')' after it. For example,
    // "Parameter n0.7 (authorisation) not a quoted String" gives "authorisation", which maps to
    // FILE_NAME. A fault without such a pair is not a slip.
    const char* open = std::strchr(fault, '(');
    const char* close = open == nullptr ? nullptr : std::strchr(open, ')');
    if (close == nullptr) {
        return nullptr;
    }
    const std::string parameter(open + 1, close);
    for (const auto& [name, entity] : parameters) {
        if (parameter == name) {
            return entity;
        }
    }
    return nullptr;
}

} // namespace

bool checkStepModel(STEPControl_Reader& reader, const std::string& name)
{
    // file names the file in warnings, and source prefixes every thrown message.
    const std::string file = "STEP file " + name;
    const std::string source = "Could not read " + file;
    const Handle(StepData_StepModel) model = reader.StepModel();
    const Handle(Interface_Check) & global = model->GlobalCheck();
    int syntaxFaults = 0;
    int headerSlips = 0;
    const char* firstOther = nullptr;
    // First pass. It counts syntax faults and header slips, and keeps the first fault of neither
    // kind for the message below.
    for (int i = 1; i <= global->NbFails(); ++i) {
        if (isSyntaxFault(global->CFail(i))) {
            ++syntaxFaults;
        } else if (headerSlipEntity(global->CFail(i)) != nullptr) {
            ++headerSlips;
        } else if (firstOther == nullptr) {
            firstOther = global->CFail(i);
        }
    }
    // Without a syntax fault every other fault (an unresolved reference) is a
    // damaged file; slips in the header, which the transfer never reaches, are not.
    const int others = global->NbFails() - syntaxFaults - headerSlips;
    // Take a file with no syntax fault, 1 header slip and 3 other faults: others is 3, and the
    // message is the first other fault followed by " (and 2 more faults)". When any syntax fault
    // exists, the other faults are only counted as warnings below.
    if (others > 0 && syntaxFaults == 0) {
        std::string message = source + ": " + firstOther;
        if (others > 1) {
            message += " (and " + std::to_string(others - 1) + " more faults)";
        }
        throw vemra_exception(message);
    }
    // The reader skips an instance it cannot parse, and the references to it
    // stay unresolved. That is harmless where the transfer does not go: the
    // entities it reaches are checked as in a sound file, and the faults are
    // warnings.
    std::vector<bool> reached;
    // Reach is needed here only when the reader recovered from syntax errors. Leaving the vector
    // empty means every entity is checked.
    if (syntaxFaults > 0) {
        reached = transferReach(reader);
    }
    // The check of each entity type, looked up once per type: most entities
    // (directions, contexts, names) are not looked at.
    std::unordered_map<const Standard_Type*, const LookedAtType*> entries;
    std::vector<int> zeroDirections;
    // Entities are visited in file order, so the first failing entity in that order supplies the
    // message.
    for (int i = 1; i <= model->NbEntities(); ++i) {
        if (!reached.empty() && !reached[static_cast<std::size_t>(i)]) {
            continue;
        }
        const Handle(Standard_Transient) & entity = model->Value(i);
        // emplace inserts only for a type not seen before; known.second tells whether the table
        // lookup must be done now. A null cached entry means the type is not looked at.
        const auto known = entries.emplace(entity->DynamicType().get(), nullptr);
        if (known.second) {
            known.first->second = lookedAtEntry(entity->DynamicType());
        }
        if (known.first->second != nullptr) {
            // The file name is passed only when syntax faults exist, which is what lets
            // requireItems warn instead of throw. The EntityFault is a temporary that lives for
            // this one call.
            known.first->second->check(*entity, EntityFault(model, entity, source, syntaxFaults > 0 ? &file : nullptr));
        } else if (entity->DynamicType() == STANDARD_TYPE(StepGeom_Direction) &&
                   hasZeroLength(as<StepGeom_Direction>(*entity))) {
            // Zero-length directions are only collected here. Whether they fail depends on reach,
            // which a file without syntax faults has not computed yet.
            zeroDirections.push_back(i);
        }
    }
    // A direction of zero length makes the transfer or the repair raise a
    // construction error that names nothing; one that a presentation or an
    // unused entity holds is harmless.
    if (!zeroDirections.empty()) {
        // Reach is computed late, and only when a zero-length direction exists in a file that had
        // no syntax faults.
        if (reached.empty()) {
            reached = transferReach(reader);
        }
        // The first reached direction in file order throws. Unreached ones pass without a message.
        for (const int i : zeroDirections) {
            if (reached[static_cast<std::size_t>(i)]) {
                // No file name is passed, so a zero-length direction is never downgraded to a
                // warning.
                const EntityFault fault(model, model->Value(i), source, nullptr);
                fault.fail("direction " + fault.label() + " has zero length");
            }
        }
    }
    // The syntax faults name their lines; the references they left
    // unresolved are counted.
    int unresolved = 0;
    const char* firstUnresolved = nullptr;
    // Second pass over the same faults, now only to report them. By this point any other fault
    // implies that syntax faults exist, since otherwise the function would already have thrown.
    for (int i = 1; i <= global->NbFails(); ++i) {
        if (isSyntaxFault(global->CFail(i))) {
            LOG(WARNING) << file << ": the reader recovered from a syntax error: " << global->CFail(i);
        } else if (const char* entity = headerSlipEntity(global->CFail(i))) {
            LOG(WARNING) << file << ": the reader read past a slip in the header entity " << entity
                         << ", which carries no geometry: " << global->CFail(i);
        } else if (unresolved++ == 0) {
            firstUnresolved = global->CFail(i);
        }
    }
    if (unresolved > 0) {
        LOG(WARNING) << file << ": " << unresolved << " references to instances the reader could not read are "
                     << "left out (the first: " << firstUnresolved << ")";
    }
    // Tells the caller whether the reader recovered from syntax errors, and so whether instances
    // may have been left out.
    return syntaxFaults > 0;
}
