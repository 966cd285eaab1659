/*
 * DistinctNames remembers each name added and throws on a repeat, with the name set between its
 * two text parts; requireDistinctGroupNames feeds it the domain and boundary names together.
 */
#include "geometryData/DistinctNames.h"

#include <algorithm>
#include <utility>

#include "geometryData/BoundaryGroup.h"
#include "geometryData/DomainGroup.h"
#include "vemra_exception.h"

DistinctNames::DistinctNames(std::string before, std::string after)
    : before(std::move(before)), after(std::move(after))
{
}

void DistinctNames::add(const std::string& name)
{
    // insert reports false as its second member when the name is already present, so adding "a"
    // twice throws on the second call.
    if (!seen.insert(name).second) {
        throw vemra_exception(before + name + after);
    }
}

void requireDistinctGroupNames(const std::vector<std::shared_ptr<DomainGroup>>& domains,
                               const std::vector<std::shared_ptr<BoundaryGroup>>& boundaries)
{
    std::vector<std::string> names;
    names.reserve(domains.size() + boundaries.size());
    for (const auto& domain : domains) {
        names.push_back(domain->getName());
    }
    for (const auto& boundary : boundaries) {
        names.push_back(boundary->getName());
    }
    // Sorting puts equal names side by side, so the repeat reported is the alphabetically first.
    std::sort(names.begin(), names.end());
    DistinctNames distinct("Names of boundaries and domains are not unique! Please rename boundaries or domains! "
                           "The name ",
                           " is used twice.");
    for (const std::string& name : names) {
        distinct.add(name);
    }
}
