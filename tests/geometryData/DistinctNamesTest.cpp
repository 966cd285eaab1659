// Names that become file names and keys: the first repeat is named, and which
// one that is does not depend on anything but the names.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometryData/BoundaryGroup.h"
#include "geometryData/DistinctNames.h"
#include "geometryData/DomainGroup.h"
#include "support/Exceptions.h"

namespace {

using Names = std::vector<std::string>;

// The message of the first refusal while adding the names in order.
std::string addAll(const Names& names)
{
    return thrownMessage([&] {
        DistinctNames distinct("<", ">");
        for (const std::string& name : names) {
            distinct.add(name);
        }
    });
}

template <typename Group> std::vector<std::shared_ptr<Group>> groupsNamed(const Names& names)
{
    std::vector<std::shared_ptr<Group>> groups;
    for (const std::string& name : names) {
        groups.push_back(std::make_shared<Group>());
        groups.back()->setName(name);
    }
    return groups;
}

} // namespace

TEST(DistinctNames, TheFirstRepeatInOrderIsNamed)
{
    const struct {
        Names names;
        std::string message;
    } cases[] = {
        {{}, "<no exception>"},
        {{"a", "b", "A", "a b"}, "<no exception>"},
        {{"b", "a", "b"}, "<b>"},
        // "a" repeats only after "z" has: the order added decides.
        {{"z", "a", "z", "a"}, "<z>"},
        {{"", ""}, "<>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(addAll(c.names), c.message) << testing::PrintToString(c.names);
    }
}

TEST(DistinctNames, GroupNamesRepeatedAcrossDomainsAndBoundariesAreNamedAlphabetically)
{
    const std::string before = "Names of boundaries and domains are not unique! Please rename boundaries or domains! "
                               "The name ";
    const struct {
        Names domains;
        Names boundaries;
        std::string message;
    } cases[] = {
        {{"core", "coil"}, {"air", "outer"}, "<no exception>"},
        {{"core", "coil"}, {"core"}, before + "core is used twice."},
        {{"zone", "core", "zone"}, {}, before + "zone is used twice."},
        // Both repeat: the first in alphabetical order is named, whichever
        // list or position holds it.
        {{"zone", "core"}, {"zone", "core"}, before + "core is used twice."},
        {{"core", "zone"}, {"core", "zone"}, before + "core is used twice."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.domains) + " " + testing::PrintToString(c.boundaries));
        EXPECT_EQ(thrownMessage([&] {
                      requireDistinctGroupNames(groupsNamed<DomainGroup>(c.domains),
                                                groupsNamed<BoundaryGroup>(c.boundaries));
                  }),
                  c.message);
    }
}
