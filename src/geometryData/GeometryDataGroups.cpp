/*
 * Checks group entries read from JSON against the model's entities and gives domains and
 * boundaries ids from one shared sequence. It also finds groups by name and resolves group shapes,
 * boundaries before domains. checkGroupEntry rejects entries that name no entity, no entity of the
 * model, or an entity of the wrong dimension. The other malformed forms are left for the group
 * constructors to report. resolveGroupShapes can skip the groups that wait for a given partition
 * fuse, and finalize passes that list while the geometry has changed.
 */
#include "geometryData/GeometryData.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geometryData/BoundaryGroup.h"
#include "geometryData/DomainGroup.h"
#include "geometryData/NamedLookup.h"
#include "geometryData/TopoEntity.h"
#include "misc/JsonLimits.h"
#include "vemra_exception.h"

namespace {

// The entity names of a group entry and of its "mergedFrom" sources; parts
// of the wrong form are left to the group's constructor, which names them.
void collectEntryNames(const nlohmann::json& entry, std::vector<std::string>& names)
{
    // An entry that is not an object adds no names, and so does a non-array "entities" or any
    // non-string name.
    if (!entry.is_object()) {
        return;
    }
    const auto listed = entry.find("entities");
    if (listed != entry.end() && listed->is_array()) {
        for (const auto& name : *listed) {
            if (name.is_string()) {
                names.push_back(name.get<std::string>());
            }
        }
    }
    // Sources are searched recursively. An entry with entities ["a"] and mergedFrom [{"entities":
    // ["b"]}] yields a, b.
    const auto sources = entry.find("mergedFrom");
    if (sources != entry.end() && sources->is_array()) {
        for (const auto& source : *sources) {
            collectEntryNames(source, names);
        }
    }
}

const char* kindOfDimension(int dimension)
{
    // Any dimension outside 1 to 3, including 0, falls through to the last phrase.
    return dimension == 3   ? "solid"
           : dimension == 2 ? "face"
           : dimension == 1 ? "edge"
                            : "shape without solids, faces or edges";
}

std::string withArticle(const std::string& kind)
{
    // Only "edge" takes "an", so the result is "an edge" but "a face", "a solid" or "a shape
    // without solids, faces or edges".
    return (kind == "edge" ? "an " : "a ") + kind;
}

} // namespace

int GeometryData::nextGroupId() const
{
    // Domains and boundaries draw their ids from one sequence.
    return idAfter(highestId(domains, highestId(boundaries)), "a new group");
}

std::shared_ptr<DomainGroup> GeometryData::getDomain(std::string name) const
{
    return findByName(domains, name, "domain");
}

std::shared_ptr<BoundaryGroup> GeometryData::getBoundary(std::string name) const
{
    return findByName(boundaries, name, "boundary");
}

// Unlike addBoundary, a domain's id is kept exactly as given, even 0.
void GeometryData::addDomain(std::shared_ptr<DomainGroup> domain) { domains.push_back(std::move(domain)); }

void GeometryData::addBoundary(std::shared_ptr<BoundaryGroup> boundary)
{
    // An id of 0 means unset. The new id follows the highest one among both domains and
    // boundaries.
    if (boundary->getId() == 0) {
        boundary->setId(nextGroupId());
    }
    boundaries.push_back(std::move(boundary));
}

void GeometryData::checkGroupEntry(const nlohmann::json& entry, bool isDomain) const
{
    // Entries without a string name or an entities array return silently.
    if (!entry.is_object() || !entry.contains("name") || !entry.at("name").is_string() ||
        !entry.contains("entities") || !entry.at("entities").is_array()) {
        return;
    }
    const std::string name = entry.at("name").get<std::string>();
    const std::string group = (isDomain ? "Domain " : "Boundary ") + name;
    // Callers match the old message's first sentence; it follows the cause.
    const std::string noEntities = " There are no entities assigned to group " + name + ".";
    std::vector<std::string> wanted;
    collectEntryNames(entry, wanted);
    // This is also reached when "entities" and every source hold no string names.
    if (wanted.empty()) {
        throw vemra_exception(group + " lists no entities." + noEntities);
    }
    const std::set<std::string> wantedNames(wanted.begin(), wanted.end());
    // A domain holds entities of the model's dimension, a boundary those one
    // below; a model of edges has no kind of boundary its lists could name.
    const int holds = isDomain ? dimension : dimension - 1;
    bool matched = false;
    // Duplicate names collapse in the set. Names that match no entity are ignored as long as at
    // least one other name matches.
    for (const auto& entity : entities) {
        if (wantedNames.count(entity->getName()) == 0) {
            continue;
        }
        matched = true;
        // In a 2D model a boundary holds 1. Naming a face there throws "... a face: a boundary of
        // a 2D model holds edges." In a 1D model a boundary holds 0, so no dimension is checked.
        if (holds >= 1 && entity->getDimension() != holds) {
            throw vemra_exception(group + " names entity " + entity->getName() + ", " +
                                  withArticle(kindOfDimension(entity->getDimension())) + ": a " +
                                  (isDomain ? "domain" : "boundary") + " of a " + std::to_string(dimension) +
                                  "D model holds " + kindOfDimension(holds) + "s.");
        }
    }
    if (!matched) {
        std::string listed;
        // The names come out in the set's sorted order, joined with commas.
        for (const auto& wantedName : wantedNames) {
            listed += (listed.empty() ? "" : ", ") + wantedName;
        }
        throw vemra_exception(group + " names no entity of the model (" + listed + ")." + noEntities);
    }
}

void GeometryData::resolveGroupShapes(const TopTools_ListOfShape* except) const
{
    // Key order read the boundaries first.
    const auto resolve = [except](const auto& groups) {
        for (const auto& group : groups) {
            // A null except resolves every group. Otherwise a group whose shape awaits the fuse of
            // that argument list is skipped.
            if (except == nullptr || !group->awaitsFuseOf(*except)) {
                group->resolveShape();
            }
        }
    };
    resolve(boundaries);
    resolve(domains);
}

