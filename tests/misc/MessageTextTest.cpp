/*
 * Checks `listText`: names are joined with commas and a final "and", an empty list gives empty
 * text, and from the seventh name on, only the first six are shown and the rest are counted as
 * "and N more".
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "misc/MessageText.h"

TEST(MessageTextTest, ListsNamesAsASentence)
{
    struct Case {
        std::vector<std::string> names;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"A"}, "A"},
        {{"A", "B"}, "A and B"},
        {{"A", "B", "C"}, "A, B and C"},
        {{"A", "B", "C", "D", "E", "F"}, "A, B, C, D, E and F"},
        {{"A", "B", "C", "D", "E", "F", "G"}, "A, B, C, D, E, F and 1 more"},
        {{"A", "B", "C", "D", "E", "F", "G", "H", "I"}, "A, B, C, D, E, F and 3 more"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listText(c.names), c.text) << c.names.size() << " names";
    }
}
