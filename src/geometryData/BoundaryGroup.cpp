/*
 * Extends Group with domains linked by name plus an indefinite and an in-domain flag; toJson adds
 * the linked domains' names and the in-domain flag to the group's own entry, while the indefinite
 * flag is not written.
 */
#include "geometryData/BoundaryGroup.h"

#include <algorithm>
#include <utility>

#include "geometryData/TopoEntity.h"

BoundaryGroup::BoundaryGroup() = default;

BoundaryGroup::BoundaryGroup(const nlohmann::json& entry, std::vector<std::shared_ptr<TopoEntity>> allEntities)
    : Group(entry, std::move(allEntities))
{
}

void BoundaryGroup::addDomain(std::shared_ptr<Group> domain)
{
    const std::string domainName = domain->getName();
    // Links are compared by name, not by pointer, so a second domain object of an already linked
    // name is skipped and the first one stays.
    const bool linked = std::any_of(domains.begin(), domains.end(),
                                    [&](const auto& known) { return known->getName() == domainName; });
    if (!linked) {
        domains.push_back(std::move(domain));
    }
}

void BoundaryGroup::clearDomains() { domains.clear(); }
std::vector<std::shared_ptr<Group>> BoundaryGroup::getDomains() const { return domains; }
void BoundaryGroup::setIndefinite(bool value) { indefinite = value; }
bool BoundaryGroup::isIndefinite() const { return indefinite; }
void BoundaryGroup::setInDomain() { inDomain = true; }
void BoundaryGroup::clearInDomain() { inDomain = false; }
bool BoundaryGroup::isInDomain() const { return inDomain; }

bool BoundaryGroup::isPartOf(Group other) const
{
    // The group's shape is wrapped in a temporary entity with a placeholder name and id 0, so the
    // entity's own part-of test can judge it against the other group's shape.
    const TopoEntity boundary(getShape(), "dummyboundary", 0);
    return boundary.isPartOf(other.getShape());
}

nlohmann::json BoundaryGroup::toJson() const
{
    nlohmann::json j = Group::toJson();
    auto names = nlohmann::json::array();
    for (const auto& domain : domains) {
        names.push_back(domain->getName());
    }
    j["domains"] = names;
    j["isInDomain"] = inDomain;
    return j;
}
