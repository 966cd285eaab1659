/*
 * Checks a BREP text before the kernel's reader sees it. checkBrepSections reads it line by line
 * and, for each known section header, compares the announced item count with the bytes left after
 * that line. For the Curve2ds, Curves and Surfaces sections it then walks the announced items with
 * BrepGeometryGrammar, a second token reader over the same text that starts just past the header.
 * The first token that is missing, not a number or out of range raises vemra_exception naming
 * `source`. Type codes that are followed by another curve or surface recurse, so a damaged nested
 * item is caught before the kernel builds on it.
 */
#include "topology/BrepFileChecks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "misc/StringViewStream.h"
#include "vemra_exception.h"

namespace {

// The geometry sections of a BREP text, read token by token as the kernel's
// reader does: the reader builds a composite curve or surface on a basis it
// could not read (a damaged type code or count) and crashes on the null.
class BrepGeometryGrammar {
public:
    BrepGeometryGrammar(const std::string& content, std::size_t start, const std::string& source)
        : tokens(content), source(source)
    {
        // Reading starts at the first item after the header line, not at the start of the text.
        tokens.seekg(static_cast<std::streamoff>(start));
    }

    // `dimension` is 3 for Curves and 2 for Curve2ds; it sets how many reals a point or axis
    // takes.
    void curves(long count, int dimension)
    {
        for (long i = 0; i < count; ++i) {
            curve(dimension);
        }
    }
    void surfaces(long count)
    {
        for (long i = 0; i < count; ++i) {
            surface();
        }
    }

private:
    StringViewStream tokens;
    const std::string& source;

    // [[noreturn]] lets callers use a value only after the check that calls this has passed.
    [[noreturn]] void damaged(const std::string& what) const
    {
        throw vemra_exception(source + ": damaged geometry section (" + what + ")");
    }
    // Tokens are split on whitespace, so a line break between numbers is not significant.
    std::string token()
    {
        std::string text;
        if (!(tokens >> text)) {
            damaged("the section ends early");
        }
        return text;
    }
    // A token must parse as a number in full: "1.5" passes, while "1.5x" stops with *end == 'x'
    // and "" never moves end.
    void reals(long count)
    {
        for (long i = 0; i < count; ++i) {
            const std::string text = token();
            char* end = nullptr;
            std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0') {
                damaged("\"" + text + "\" is not a number");
            }
        }
    }
    // strtol clamps an overflowing token to LONG_MAX or LONG_MIN, which lies outside every range
    // asked here, so overflow is rejected too.
    long integer(long lowest, long highest, const char* what)
    {
        const std::string text = token();
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (end == text.c_str() || *end != '\0' || value < lowest || value > highest) {
            damaged(std::string(what) + " \"" + text + "\"");
        }
        return value;
    }
    // Counts of poles and knots are bounded by the tokens that hold them.
    long count(const char* what) { return integer(1, 1L << 24, what); }
    long degree() { return integer(1, 25, "degree"); }

    // Each knot is one real followed by its multiplicity in 1..26.
    void knots(long number)
    {
        for (long i = 0; i < number; ++i) {
            reals(1);
            integer(1, 26, "knot multiplicity");
        }
    }
    // For example, a 3D type 2 reads axes + 1 = 13 reals, and a 3D type 6 with rational 1 and
    // degree 3 reads 4 poles × 4 = 16 reals.
    void curve(int dimension)
    {
        const long axes = dimension == 3 ? 12 : 6;
        switch (integer(1, 9, "curve type")) {
        case 1: reals(2L * dimension); break;
        case 2: case 4: reals(axes + 1); break;
        case 3: case 5: reals(axes + 2); break;
        case 6: {
            const long rational = integer(0, 1, "rational flag");
            const long poles = degree() + 1;
            reals(poles * (dimension + rational));
            break;
        }
        case 7: {
            const long rational = integer(0, 1, "rational flag");
            integer(0, 1, "periodic flag");
            degree();
            const long poles = count("pole count");
            const long knotCount = count("knot count");
            reals(poles * (dimension + rational));
            knots(knotCount);
            break;
        }
        // Codes 8 and 9 read their own reals, then one more whole curve of the same dimension.
        case 8: reals(2); curve(dimension); break;
        default: reals(dimension == 3 ? 4 : 1); curve(dimension); break;
        }
    }
    void surface()
    {
        switch (integer(1, 11, "surface type")) {
        case 1: reals(12); break;
        case 2: case 4: reals(13); break;
        case 3: case 5: reals(14); break;
        case 6: reals(3); curve(3); break;
        case 7: reals(6); curve(3); break;
        case 8: {
            // Both flags are always read; the item counts as rational when either is 1. The order
            // in which the operands are evaluated does not matter because both tokens have the
            // same range.
            const long rational = integer(0, 1, "rational flag") | integer(0, 1, "rational flag");
            // The two degree tokens share a range and the product is symmetric, so which one is
            // read first does not change the count.
            const long poles = (degree() + 1) * (degree() + 1);
            reals(poles * (3 + rational));
            break;
        }
        case 9: {
            const long rational = integer(0, 1, "rational flag") | integer(0, 1, "rational flag");
            integer(0, 1, "periodic flag");
            integer(0, 1, "periodic flag");
            degree();
            degree();
            const long uPoles = count("pole count");
            const long vPoles = count("pole count");
            const long uKnots = count("knot count");
            const long vKnots = count("knot count");
            reals(uPoles * vPoles * (3 + rational));
            knots(uKnots);
            knots(vKnots);
            break;
        }
        case 10: reals(4); surface(); break;
        default: reals(1); surface(); break;
        }
    }
};

} // namespace

// Headers are matched on every line, including item lines, because the outer reader does not skip
// what the grammar has read.
void checkBrepSections(const std::string& content, const std::string& source)
{
    static const char* const sections[] = {"Locations",      "Curve2ds",  "Curves",         "Polygon3D",
                                           "Polygon2D",      "Surfaces",  "Triangulations", "PolygonOnTriangulations",
                                           "TShapes"};
    StringViewStream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        for (const char* section : sections) {
            // The section's name and a blank open its header line.
            const std::size_t length = std::strlen(section);
            // The header needs the name, a blank and more text: "Curves 12" matches, while a bare
            // "Curves" or "CurvesX 3" does not.
            if (line.size() <= length || line.compare(0, length, section) != 0 || line[length] != ' ') {
                continue;
            }
            const std::string countText = line.substr(length + 1);
            std::size_t parsed = 0;
            long long count = -1;
            try {
                count = std::stoll(countText, &parsed);
            } catch (const std::exception&) {
                count = -1;
            }
            // After getline reaches the end of the text, tellg is -1. rest then becomes 0, so only
            // a count of 0 passes.
            const std::streamoff position = lines.tellg();
            const std::uint64_t rest = position < 0 ? 0 : content.size() - static_cast<std::size_t>(position);
            // Every item takes at least two bytes. For example, "Curves 12" with 20 bytes after it
            // passes, while "Curves 11" with 21 bytes fails because 11 > 10.
            if (count < 0 || static_cast<std::uint64_t>(count) > rest / 2) {
                throw vemra_exception(source + ": the section \"" + line + "\" announces more items than the " +
                                      std::to_string(rest) + " bytes after it can hold");
            }
            const std::string name = section;
            if (name == "Curve2ds" || name == "Curves" || name == "Surfaces") {
                BrepGeometryGrammar grammar(content, static_cast<std::size_t>(position), source);
                if (name == "Surfaces") {
                    grammar.surfaces(static_cast<long>(count));
                } else {
                    grammar.curves(static_cast<long>(count), name == "Curves" ? 3 : 2);
                }
            }
        }
    }
}
