#pragma once

#include <string>
#include <vector>

// Names as a message lists them: "A", "A and B", "A, B and C"; a long list
// ends in how many more there are.
std::string listText(const std::vector<std::string>& names);
