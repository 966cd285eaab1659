/*
 * Reads a group from a JSON entry by matching entity names against the model's entities, including
 * those of the groups it was merged from, which are built recursively first. The shape is built
 * lazily: a single member's shape is taken as it is, while several are held as a pending list
 * whose fuse runs on the first read through getShape, writePreview or getStatistics. The pending
 * list and shape are guarded by a mutex that copies of the group share through its pointer. A
 * partition can give its own fuse in place of the pending one by checking awaitsFuseOf and then
 * calling setShape.
 */
#include "geometryData/Group.h"

#include <algorithm>
#include <set>
#include <utility>

#include <Standard_Failure.hxx>

#include "geometryData/ShapeList.h"
#include "geometryData/TopoEntity.h"
#include "misc/JsonLimits.h"
#include "topology/KernelGuard.h"
#include "topology/ShapeAlgorithms.h"
#include "topology/ShapePreview.h"
#include "vemra_exception.h"

Group::Group() = default;

Group::Group(const nlohmann::json& entry, std::vector<std::shared_ptr<TopoEntity>> allEntities)
{
    name = entry.at("name").get<std::string>();
    // The name becomes the preview's file name.
    checkEntityName(name);
    label = entry.contains("label") ? entry.at("label").get<std::string>() : name;
    id = readId(entry, "group " + name);
    auto wanted = entry.at("entities").get<std::vector<std::string>>();

    // Each source is built from the same allEntities before this group matches its own, so the
    // entities it matched can be added to the wanted names below.
    if (entry.contains("mergedFrom") && !entry.at("mergedFrom").is_null()) {
        for (const auto& source : entry.at("mergedFrom")) {
            mergedFrom.push_back(std::make_shared<Group>(source, allEntities));
        }
    }
    // A source's entities belong to the merged group even when "entities" omits them.
    for (const auto& source : mergedFrom) {
        for (const auto& entity : source->entities) {
            const std::string entityName = entity->getName();
            if (std::find(wanted.begin(), wanted.end(), entityName) == wanted.end()) {
                wanted.push_back(entityName);
            }
        }
    }

    // Duplicate names in the entry collapse here, and matched entities are added in the model's
    // order, not the entry's, each at most once.
    const std::set<std::string> wantedNames(wanted.begin(), wanted.end());
    std::set<std::string> matchedNames;
    for (const auto& entity : allEntities) {
        const std::string entityName = entity->getName();
        if (wantedNames.count(entityName) != 0) {
            entities.push_back(entity);
            matchedNames.insert(entityName);
        }
    }
    // Unmatched names only warn; if none match, the group stays empty and buildShape below throws.
    for (const auto& wantedName : wantedNames) {
        if (matchedNames.count(wantedName) == 0) {
            LOG(WARNING) << "Group " << name << ": no entity named " << wantedName;
        }
    }

    buildShape();

    // An absent or null role leaves the role empty.
    role.clear();
    if (entry.contains("role") && !entry.at("role").is_null()) {
        role = entry.at("role").get<std::string>();
    }
    writePreviewFlag = true;
}

void Group::setName(std::string newName) { name = std::move(newName); }
void Group::setLabel(std::string newLabel) { label = std::move(newLabel); }
void Group::setRole(std::string newRole) { role = std::move(newRole); }
std::string Group::getName() const { return name; }
std::string Group::getLabel() const { return label; }
std::string Group::getRole() const { return role; }
void Group::setId(int newId) { id = newId; }
int Group::getId() const { return id; }
std::vector<std::shared_ptr<TopoEntity>> Group::getEntities() const { return entities; }
void Group::addEntity(std::shared_ptr<TopoEntity> entity) { entities.push_back(std::move(entity)); }
void Group::clearEntities() { entities.clear(); }
TopoDS_Shape Group::getShape() const
{
    // The read may run the pending fuse and so throw a kernel failure.
    resolveShape();
    return shape;
}
void Group::setShape(TopoDS_Shape newShape)
{
    const std::lock_guard<std::mutex> lock(*shapeLock);
    // Dropping the pending list keeps a later resolveShape from overwriting the shape given here.
    pendingFuse.reset();
    shape = std::move(newShape);
}
std::vector<std::shared_ptr<Group>> Group::getMergedFrom() const { return mergedFrom; }
void Group::setPreviewEnabled(bool enabled) { writePreviewFlag = enabled; }
void Group::setMembersFromHistory(bool fromHistory) { membersFromHistory = fromHistory; }
bool Group::hasMembersFromHistory() const { return membersFromHistory; }

void Group::buildShape()
{
    if (entities.empty()) {
        throw vemra_exception("There are no entities assigned to group " + name +
                              ". This is internal error. Please contact support!");
    }
    auto list = std::make_shared<ShapeList>();
    for (const auto& entity : entities) {
        list->add(*entity);
    }
    {
        const std::lock_guard<std::mutex> lock(*shapeLock);
        shape.Nullify();
        pendingFuse.reset();
        // With one member its shape is used directly and nothing is fused; with two or more the
        // list waits for the first read.
        if (list->getShapes().Extent() == 1) {
            shape = list->getShapes().First();
        } else {
            pendingFuse = list;
        }
    }
    // An id of 0 counts as unset and takes the first member's id.
    if (id == 0) {
        id = entities.front()->getId();
    }
}

bool Group::awaitsFuseOf(const TopTools_ListOfShape& shapes) const
{
    const std::lock_guard<std::mutex> lock(*shapeLock);
    // Shapes are compared pairwise in order with IsEqual, so the same shapes in another order do
    // not match.
    if (!pendingFuse || pendingFuse->getShapes().Extent() != shapes.Extent()) {
        return false;
    }
    auto other = shapes.cbegin();
    for (const TopoDS_Shape& shape : pendingFuse->getShapes()) {
        if (!shape.IsEqual(*other)) {
            return false;
        }
        ++other;
    }
    return true;
}

void Group::resolveShape() const
{
    // Sources are resolved before this group's own lock is taken.
    for (const auto& source : mergedFrom) {
        source->resolveShape();
    }
    const std::lock_guard<std::mutex> lock(*shapeLock);
    if (!pendingFuse) {
        return;
    }
    // Fused on a copy: the list is shared with copies of this group.
    ShapeList list = *pendingFuse;
    TopoDS_Shape fused;
    try {
        fused = list.fuse();
    } catch (const Standard_Failure& failure) {
        throw kernelFailure("Could not build shape for group " + name, failure);
    }
    // On a throw the pending list is kept, so the next read tries the fuse again.
    if (fused.IsNull()) {
        throw vemra_exception("Could not build shape for group " + name);
    }
    shape = fused;
    pendingFuse.reset();
}

void Group::writePreview(std::string workingDirectory)
{
    // With previews disabled nothing is resolved or written.
    if (!writePreviewFlag) {
        return;
    }
    resolveShape();
    if (shape.IsNull()) {
        throw vemra_exception("Could not build shape for group " + name);
    }
    // The preview meshes a deep copy: the group's shape shares its geometry with the entities.
    writeShapeVtk(shape, workingDirectory + "/vtk/" + name + ".vtk");
}

ShapeStatistics Group::getStatistics(const FaceBoxes* faceBoxes) const
{
    ShapeStatistics statistics;
    resolveShape();
    // A null shape gives default statistics rather than an error.
    if (!shape.IsNull()) {
        getShapeStatistics(shape, statistics, faceBoxes);
    }
    return statistics;
}

nlohmann::json Group::toJson() const
{
    nlohmann::json j = nlohmann::json::object();
    j["name"] = name;
    j["label"] = label;
    j["id"] = id;
    auto names = nlohmann::json::array();
    for (const auto& entity : entities) {
        names.push_back(entity->getName());
    }
    j["entities"] = names;
    j["role"] = role;
    // This relative path matches the file writePreview writes under the working directory.
    j["previewPath"] = "vtk/" + name + ".vtk";
    auto sources = nlohmann::json::array();
    for (const auto& source : mergedFrom) {
        // Sources are written recursively, so nested merges keep their whole tree.
        sources.push_back(source->toJson());
    }
    j["mergedFrom"] = sources;
    return j;
}
