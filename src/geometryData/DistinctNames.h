#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class BoundaryGroup;
class DomainGroup;

// Names that must differ: they become file names and keys, and two of one
// name would write one file twice or make one key stand for two things.
// add() raises vemra_exception "<before><name><after>" for a name added
// before, so the first repeat in the order added is the one named.
class DistinctNames {
public:
    DistinctNames(std::string before, std::string after);

    void add(const std::string& name);

private:
    std::string before;
    std::string after;
    std::unordered_set<std::string> seen;
};

// The names of the domains and boundaries together, each used once: two
// previews of one name would overwrite each other's file. The first repeated
// name in alphabetical order is named, whatever the groups' order.
void requireDistinctGroupNames(const std::vector<std::shared_ptr<DomainGroup>>& domains,
                               const std::vector<std::shared_ptr<BoundaryGroup>>& boundaries);
