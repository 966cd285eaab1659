/*
 * Joins names for a message: at most six are shown, " and " comes before the last one, and any
 * beyond six are counted.
 */
#include "misc/MessageText.h"

#include <algorithm>

std::string listText(const std::vector<std::string>& names)
{
    constexpr std::size_t shown = 6;
    std::string text;
    const std::size_t count = std::min(names.size(), shown);
    for (std::size_t i = 0; i < count; ++i) {
        // " and " goes before the last shown name only when nothing is cut off; eight names give
        // six joined by commas, then " and 2 more".
        text += (i == 0 ? "" : (i + 1 == count && names.size() <= shown ? " and " : ", ")) + names[i];
    }
    if (names.size() > shown) {
        text += " and " + std::to_string(names.size() - shown) + " more";
    }
    return text;
}
