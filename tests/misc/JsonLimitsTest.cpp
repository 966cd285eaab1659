/*
 * Tests the guards on JSON input and on the values read from it. Documents nested past 256 levels,
 * or repeating a key in one object, are refused whether they come from a stream or a file, and
 * each refusal names the document. Syntax errors stay the library's own `parse_error`. `readId`
 * keeps ids within `int`, `idAfter` refuses to step past the largest `int`, and `checkNoNul`
 * rejects text holding NUL. Refusals are compared as whole messages through `expectMessage`, and
 * each test gets a scratch TEMP from the fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "misc/JsonLimits.h"
#include "support/Environment.h"
#include "support/Exceptions.h"
#include "support/Files.h"
#include "support/ScratchDirectory.h"

using nlohmann::json;

namespace {

// `levels` arrays, or objects under the key "k", one inside the other.
std::string nested(int levels, bool objects)
{
    // Builds the brackets by text, so depth costs no recursion: nested(2, true) gives
    // {"k":{"k":1}} and nested(2, false) gives [[1]], 2 * levels + 1 characters in all.
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += objects ? "{\"k\":" : "[";
    }
    text += "1";
    for (int i = 0; i < levels; ++i) {
        text += objects ? "}" : "]";
    }
    return text;
}

// Dumps go to a scratch TEMP of their own.
class JsonLimits : public ::testing::Test {
protected:
    // Declared before `tempVariable`, so the directory exists when the guard reads its path, and
    // TEMP is restored before the directory goes away.
    ScratchDirectory temp;
    EnvironmentGuard tempVariable{"TEMP", temp.path()};
};

// Depth counts containers only: "7" has none, and the scalar 1 inside 256 brackets does not add a
// level; in the wide case the outer object is level 1, so the 256 objects below it reach 257.
TEST_F(JsonLimits, DocumentsDeeperThan256LevelsAreRefused)
{
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"scalar", "7", true},
        {"256 arrays", nested(256, false), true},
        {"256 objects", nested(256, true), true},
        {"257 arrays", nested(257, false), false},
        {"257 objects", nested(257, true), false},
        {"deep inside a wide document", "{\"a\":[1,2,3],\"b\":" + nested(256, true) + "}", false},
        // 200 KB of brackets: refused at level 257, never built.
        {"100,000 arrays", nested(100000, false), false},
        {"100,000 arrays, not closed", std::string(100000, '['), false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh stream per case, since a refused parse leaves its stream part-read.
        std::istringstream stream(testCase.text);
        if (testCase.accepted) {
            json document;
            // ASSERT ends the whole test on the first accepted case that throws, so later cases
            // are not run on a broken parser.
            ASSERT_NO_THROW(document = parseJsonLimited(stream, "doc.json"));
            // What the depth limit protects: copying, comparing and writing recurse.
            const json copy = document;
            // The limited parse must build the same value as the library's unrestricted parse.
            EXPECT_EQ(copy, json::parse(testCase.text));
            // The texts have no whitespace, so the compact dump reproduces them exactly.
            EXPECT_EQ(copy.dump(), testCase.text);
        } else {
            // The message names the document as the caller passed it, here a path that need not
            // exist.
            expectMessage([&] { parseJsonLimited(stream, "/case/doc.json"); },
                          "The JSON document /case/doc.json is nested deeper than 256 levels.");
        }
    }
}

// The library keeps the last of two equal keys and drops the first: such an
// object is refused, naming the key at its place, at any depth and in the
// files the stage reads as in a stream.
TEST_F(JsonLimits, ObjectsRepeatingAKeyAreRefused)
{
    struct Case {
        const char* text;
        const char* key;
        const char* pointer; // null when accepted
    };
    // The first case repeats "a" only across different objects, which is allowed: a repeat counts
    // only within one object.
    const std::vector<Case> cases = {
        {R"({"a": 1, "b": {"a": 2}, "c": [{"a": 3}, {"a": 4}]})", nullptr, nullptr},
        {R"({"a": 1, "a": 1})", "a", "/a"},
        {R"({"operate": [{"function": "addAir", "padding": 1, "function": "scale"}]})", "function",
         "/operate/0/function"},
        {R"({"operate": {"air": {"function": "addAir"}, "air": {"function": "partition"}}})", "air", "/operate/air"},
        // Indices count every kind of value; pointer tokens escape "~" and "/".
        {R"([null, true, 1, -1, 1.5, "s", [], {}, {"x": [0, {"k": 1, "k": 2}]}])", "k", "/8/x/1/k"},
        {R"({"a/b": {"m~n": {}, "m~n": {}}})", "m~n", "/a~1b/m~0n"},
        {R"({"": {"": 1, "": 2}})", "", "//"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        std::istringstream stream(testCase.text);
        if (testCase.pointer == nullptr) {
            // Accepted documents must equal the library's own parse, so the key check changes no
            // value.
            EXPECT_EQ(parseJsonLimited(stream, "doc.json"), json::parse(testCase.text));
            continue;
        }
        expectMessage([&] { parseJsonLimited(stream, "doc.json"); },
                      std::string("The JSON document doc.json repeats the key \"") + testCase.key +
                          "\" in one object (at " + testCase.pointer + ").");
    }
    // Wide objects: a key repeated among the first ones or the last ones.
    std::string wide = "{";
    // Each member ends in ", ", so the text still needs a closing member, here "k40" or a repeat.
    for (int i = 0; i < 40; ++i) {
        wide += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    }
    // Forty-one distinct keys, k0 to k40, are kept, as `size` shows.
    std::istringstream distinct(wide + "\"k40\": 40}");
    EXPECT_EQ(parseJsonLimited(distinct, "doc.json").size(), 41u);
    // The repeat comes last in the object, so "k3" is found far from its first use and "k39" right
    // after it; either way the pointer is the key itself.
    for (const char* key : {"k3", "k39"}) {
        SCOPED_TRACE(key);
        std::istringstream repeated(wide + "\"" + key + "\": 0}");
        expectMessage([&] { parseJsonLimited(repeated, "doc.json"); },
                      std::string("The JSON document doc.json repeats the key \"") + key + "\" in one object (at /" +
                          key + ").");
    }
    // `parseJsonFile` applies the same key check to files as the stream parse, and names the file
    // by the full path it was given.
    const std::string path = temp.path() + "/RawGeometryData.json";
    writeText(path, R"({"solids": [], "solids": []})");
    expectMessage([&] { parseJsonFile(path); },
                  "The JSON document " + path + " repeats the key \"solids\" in one object (at /solids).");
}

TEST_F(JsonLimits, SyntaxErrorsStayTheLibrarysOwn)
{
    // An empty text, an unclosed object, a trailing comma, and a stray "]" after 10 levels; the
    // last stays well inside the depth limit, so it fails on syntax and not on depth.
    for (const std::string& text : std::vector<std::string>{"", "{", "[1,]", nested(10, false) + "]"}) {
        SCOPED_TRACE(text);
        std::istringstream stream(text);
        EXPECT_THROW(parseJsonLimited(stream, "doc.json"), json::parse_error);
    }
}

// Accepts any number with a whole value inside `int`, floating ones such as 3.0 and -2e3 included;
// an entry without "id" reads as 0.
TEST_F(JsonLimits, IdsMustBeIntegersWithinTheRangeOfInt)
{
    struct Case {
        const char* entry;
        int id;                 // when accepted
        const char* refused;    // the message, or null
    };
    // Suffix shared by every range refusal below; the cases hold only the part that names the
    // value and its owner.
    const std::string range = ": an id must be an integer from -2147483648 to 2147483647.";
    const std::vector<Case> cases = {
        {R"({})", 0, nullptr},
        {R"({"id":7})", 7, nullptr},
        {R"({"id":0})", 0, nullptr},
        {R"({"id":2147483647})", 2147483647, nullptr},
        {R"({"id":-2147483648})", std::numeric_limits<int>::min(), nullptr},
        {R"({"id":3.0})", 3, nullptr},
        {R"({"id":-2e3})", -2000, nullptr},
        {R"({"id":2147483648})", 0, "Invalid id 2147483648 of entity Solid_1"},
        {R"({"id":4294967296})", 0, "Invalid id 4294967296 of entity Solid_1"},
        {R"({"id":-2147483649})", 0, "Invalid id -2147483649 of entity Solid_1"},
        {R"({"id":18446744073709551615})", 0, "Invalid id 18446744073709551615 of entity Solid_1"},
        {R"({"id":-0.5})", 0, "Invalid id -0.5 of entity Solid_1"},
        {R"({"id":2147483647.5})", 0, "Invalid id 2147483647.5 of entity Solid_1"},
        {R"({"id":1e300})", 0, "Invalid id 1e+300 of entity Solid_1"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.entry);
        const json entry = json::parse(testCase.entry);
        if (testCase.refused == nullptr) {
            // The owner text is passed by the caller and only appears in refusals.
            EXPECT_EQ(readId(entry, "entity Solid_1"), testCase.id);
            continue;
        }
        // The refused value is shown in the library's number format, so 1e300 appears as 1e+300.
        expectMessage([&] { readId(entry, "entity Solid_1"); }, std::string(testCase.refused) + range);
    }
    // Not a number at all: the library's type error, a boolean included.
    for (const char* entry : {R"({"id":true})", R"({"id":"5"})", R"({"id":null})", R"({"id":[1]})"}) {
        SCOPED_TRACE(entry);
        EXPECT_THROW(readId(json::parse(entry), "group g"), json::type_error);
    }
}

TEST_F(JsonLimits, TheNextIdNeverOverflows)
{
    // Each result is the given id plus one: 2147483646 gives 2147483647; only the largest `int` is
    // refused, with the owner named.
    EXPECT_EQ(idAfter(0, "a new entity"), 1);
    EXPECT_EQ(idAfter(-1, "a new entity"), 0);
    EXPECT_EQ(idAfter(2147483646, "a new entity"), 2147483647);
    expectMessage([] { idAfter(2147483647, "group sideFace"); },
                  "No id is left for group sideFace: the ids in use reach 2147483647, the largest id there is.");
}

TEST_F(JsonLimits, PathsHoldingNulAreRefused)
{
    // The empty text holds no NUL and passes.
    EXPECT_NO_THROW(checkNoNul("geometry/raw/a b.brep", "path", "entity a"));
    EXPECT_NO_THROW(checkNoNul("", "path", "entity a"));
    struct Case {
        std::string text;
        const char* owner;
        const char* message;
    };
    // Lengths are given explicitly so the embedded NULs survive: 23 characters of path, the NUL,
    // then ".txt", makes 28. The message shows each NUL as \0; an empty owner drops the " of …"
    // part.
    const std::vector<Case> cases = {
        {std::string("geometry/raw/large.brep\0.txt", 28), "entity large",
         "Invalid path \"geometry/raw/large.brep\\0.txt\" of entity large: a path must not contain NUL"},
        {std::string("\0", 1), "entity e", "Invalid path \"\\0\" of entity e: a path must not contain NUL"},
        {std::string("a\0b\0", 4), "", "Invalid path \"a\\0b\\0\": a path must not contain NUL"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.message);
        expectMessage([&] { checkNoNul(testCase.text, "path", testCase.owner); }, testCase.message);
    }
}

} // namespace

// A document file that cannot be read or parsed is named in the refusal; a
// syntax error stays the library's parse error with its position.
TEST_F(JsonLimits, DocumentFilesAreNamedInEveryRefusal)
{
    // Each file covers one way to fail: readable, empty, a syntax error, too deep, and a directory
    // with a .json name.
    const std::string dir = temp.path();
    writeText(dir + "/good.json", "{\"a\": [1, 2]}");
    writeText(dir + "/empty.json", "");
    writeText(dir + "/bad.json", "[1,\n2,]");
    writeText(dir + "/deep.json", nested(300, false));
    std::filesystem::create_directory(dir + "/folder.json");

    EXPECT_EQ(parseJsonFile(dir + "/good.json"), json::parse("{\"a\": [1, 2]}"));
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"missing.json", "Could not read JSON file " + dir + "/missing.json: No such file or directory"},
        {"empty.json", "JSON file " + dir + "/empty.json is empty"},
        {"folder.json", "Could not read JSON file " + dir + "/folder.json: it is a directory, not a regular file"},
        {"deep.json", "The JSON document " + dir + "/deep.json is nested deeper than 256 levels."},
    };
    for (const auto& [file, message] : refusals) {
        SCOPED_TRACE(file);
        expectMessage([&] { parseJsonFile(dir + "/" + file); }, message);
    }
    try {
        parseJsonFile(dir + "/bad.json");
        ADD_FAILURE() << "no exception";
    } catch (const json::parse_error& error) {
        EXPECT_EQ(error.id, 101);
        EXPECT_EQ(error.byte, 7u);
        EXPECT_EQ(std::string(error.what()), "[json.exception.parse_error.101] parse error at line 2, column 3: " + dir +
                                                 "/bad.json: syntax error while parsing value - unexpected ']'; "
                                                 "expected '[', '{', or a literal");
    }
}
