#include "topology/StepFileChecks.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vemra_exception.h"

namespace {

// The instances "#<id> = ...;" of a STEP text and the instances each refers
// to, read in one pass: quotes enclose texts (in which '' stands for a quote),
// "/*" opens a comment. Enough of each instance is kept to check what the
// kernel's reader and transfer take for granted: references without a
// cycle (the reader and the transfer recurse along them without end) and
// points with as many coordinates as their model has dimensions.
class StepInstanceGraph {
public:
    StepInstanceGraph(const std::string& content, const std::string& source)
    {
        read(content, source);
        resolve();
    }

    // One depth-first search over all instances; a reference back to an
    // instance on the search's path closes a cycle.
    void checkCycles(const std::string& source) const
    {
        enum : std::uint8_t { unseen, onPath, done };
        std::vector<std::uint8_t> state(ids.size(), unseen);
        // The path: an instance and the position of its next reference.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> path;
        for (std::uint32_t root = 0; root < ids.size(); ++root) {
            if (state[root] != unseen) {
                continue;
            }
            state[root] = onPath;
            path.emplace_back(root, firstReference[root]);
            while (!path.empty()) {
                auto& [instance, next] = path.back();
                if (next == firstReference[instance + 1]) {
                    state[instance] = done;
                    path.pop_back();
                    continue;
                }
                const std::uint32_t target = references[next++];
                if (target == unresolved || state[target] == done) {
                    continue;
                }
                if (state[target] == onPath) {
                    throw vemra_exception(source + ": " + cycleText(path, target) + " (a damaged reference)");
                }
                state[target] = onPath;
                path.emplace_back(target, firstReference[target]);
            }
        }
    }

    // Points in a representation of a two-dimensional context (the curves of
    // faces in their surfaces' parameters) have two coordinates; every other
    // point has as many as the model has dimensions.
    void checkPointDimensions(const std::string& source) const
    {
        int modelDimension = 0;
        for (const std::uint8_t dimension : contextDimension) {
            modelDimension = std::max<int>(modelDimension, dimension);
        }
        if (points.empty() || modelDimension == 0) {
            return;
        }
        // The instances below a two-dimensional representation.
        std::vector<bool> planar(ids.size(), false);
        std::vector<std::uint32_t> pending;
        for (std::uint32_t instance = 0; instance < ids.size(); ++instance) {
            for (std::uint32_t at = firstReference[instance]; at < firstReference[instance + 1]; ++at) {
                const std::uint32_t target = references[at];
                if (target != unresolved && contextDimension[target] == 2 && !planar[instance]) {
                    planar[instance] = true;
                    pending.push_back(instance);
                }
            }
        }
        while (!pending.empty()) {
            const std::uint32_t instance = pending.back();
            pending.pop_back();
            for (std::uint32_t at = firstReference[instance]; at < firstReference[instance + 1]; ++at) {
                const std::uint32_t target = references[at];
                if (target != unresolved && !planar[target]) {
                    planar[target] = true;
                    pending.push_back(target);
                }
            }
        }
        for (const auto& [instance, coordinates] : points) {
            const int needed = planar[instance] ? 2 : modelDimension;
            if (coordinates < needed) {
                throw vemra_exception(source + ": point #" + std::to_string(ids[instance]) + " has " +
                                      std::to_string(coordinates) + " coordinates, fewer than the " +
                                      std::to_string(needed) + " dimensions of its model");
            }
        }
    }

private:
    static constexpr std::uint32_t unresolved = std::numeric_limits<std::uint32_t>::max();

    std::vector<std::uint32_t> ids;
    // The references of instance i: references[firstReference[i]] up to
    // references[firstReference[i + 1]], as identifiers until resolved into
    // instance positions.
    std::vector<std::uint32_t> firstReference{0};
    std::vector<std::uint32_t> references;
    // The dimension of an instance that is a geometric context, else 0.
    std::vector<std::uint8_t> contextDimension;
    // Simple CARTESIAN_POINT instances and their numbers of coordinates.
    std::vector<std::pair<std::uint32_t, int>> points;

    static bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
    static bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

    // The identifier of digits from the position on, moving past them; an
    // identifier beyond the kernel's integers is one no instance has.
    static std::uint32_t identifier(const std::string& content, std::size_t& at)
    {
        std::uint64_t value = 0;
        for (; at < content.size() && isDigit(content[at]); ++at) {
            value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(content[at] - '0'), unresolved);
        }
        return value > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? unresolved
                                                                                    : static_cast<std::uint32_t>(value);
    }

    void read(const std::string& content, const std::string& source)
    {
        const std::size_t size = content.size();
        bool inInstance = false;
        int depth = 0;
        // Of a simple CARTESIAN_POINT: the items of its coordinate list.
        bool isPoint = false;
        int items = 0;
        bool listEmpty = true;
        for (std::size_t at = 0; at < size; ++at) {
            const char c = content[at];
            if (c == '\'') {
                const std::size_t close = content.find('\'', at + 1);
                at = close == std::string::npos ? size : close;
                if (isPoint && depth == 2) {
                    listEmpty = false;
                }
                continue;
            }
            if (c == '/' && at + 1 < size && content[at + 1] == '*') {
                const std::size_t close = content.find("*/", at + 2);
                at = close == std::string::npos ? size : close + 1;
                continue;
            }
            if (c == '#' && !(inInstance && depth > 0)) {
                // At the top level: a new instance, or one whose ';' is missing.
                std::size_t next = at + 1;
                const std::uint32_t id = identifier(content, next);
                const std::size_t afterDigits = next;
                while (next < size && std::isspace(static_cast<unsigned char>(content[next]))) {
                    ++next;
                }
                if (afterDigits > at + 1 && next < size && content[next] == '=') {
                    if (inInstance) {
                        closeInstance(isPoint, items, listEmpty);
                    }
                    inInstance = true;
                    depth = 0;
                    ids.push_back(id);
                    contextDimension.push_back(0);
                    ++next;
                    while (next < size && std::isspace(static_cast<unsigned char>(content[next]))) {
                        ++next;
                    }
                    isPoint = content.compare(next, 15, "CARTESIAN_POINT") == 0 && next + 15 < size &&
                              !isWordCharacter(content[next + 15]);
                    items = 0;
                    listEmpty = true;
                    at = next - 1;
                    continue;
                }
                if (!inInstance) {
                    at = afterDigits - 1;
                    continue;
                }
            }
            if (!inInstance) {
                continue;
            }
            switch (c) {
            case ';':
                closeInstance(isPoint, items, listEmpty);
                inInstance = false;
                break;
            case '#': {
                std::size_t next = at + 1;
                if (next < size && isDigit(content[next])) {
                    references.push_back(identifier(content, next));
                    at = next - 1;
                }
                if (isPoint && depth == 2) {
                    listEmpty = false;
                }
                break;
            }
            case '(': ++depth; break;
            case ')': --depth; break;
            case ',':
                if (isPoint && depth == 2) {
                    ++items;
                }
                break;
            default:
                if (isPoint && depth == 2 && !std::isspace(static_cast<unsigned char>(c))) {
                    listEmpty = false;
                }
                if (std::isalpha(static_cast<unsigned char>(c)) && !isWordCharacter(content[at - 1])) {
                    readWord(content, at, source);
                }
                break;
            }
        }
        if (inInstance) {
            // An instance the text cuts short: kept, for the reader to report.
            closeInstance(isPoint, items, listEmpty);
        }
    }

    void closeInstance(bool& isPoint, int items, bool listEmpty)
    {
        if (isPoint) {
            points.emplace_back(static_cast<std::uint32_t>(ids.size() - 1), listEmpty ? 0 : items + 1);
            isPoint = false;
        }
        firstReference.push_back(static_cast<std::uint32_t>(references.size()));
    }

    // A word inside an instance: a type, of which a geometric context tells
    // its dimension, or a word that stands for a number which is not finite
    // (the reader takes it for a syntax error and reads 0 in its place).
    void readWord(const std::string& content, std::size_t& at, const std::string& source)
    {
        std::size_t end = at;
        while (end < content.size() && isWordCharacter(content[end])) {
            ++end;
        }
        static const char keyword[] = "GEOMETRIC_REPRESENTATION_CONTEXT";
        const std::size_t length = sizeof keyword - 1;
        if (end - at == length && content.compare(at, length, keyword) == 0) {
            readContextDimension(content, end);
        } else if (end - at <= 8 && content[at - 1] != '.' && (end == content.size() || content[end] != '(')) {
            std::string word = content.substr(at, end - at);
            for (char& letter : word) {
                letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
            }
            if (word == "nan" || word == "inf" || word == "infinity") {
                throw vemra_exception(source + ": entity #" + std::to_string(ids.back()) + " holds the number " +
                                      content.substr(at, end - at) + ", not a finite number");
            }
        }
        at = end - 1;
    }

    // "(<dimension>)" after GEOMETRIC_REPRESENTATION_CONTEXT, alone or in a
    // complex instance.
    void readContextDimension(const std::string& content, std::size_t at)
    {
        std::size_t next = at;
        while (next < content.size() && std::isspace(static_cast<unsigned char>(content[next]))) {
            ++next;
        }
        if (next >= content.size() || content[next] != '(') {
            return;
        }
        ++next;
        while (next < content.size() && std::isspace(static_cast<unsigned char>(content[next]))) {
            ++next;
        }
        const std::uint32_t dimension = identifier(content, next);
        contextDimension.back() = static_cast<std::uint8_t>(std::min<std::uint32_t>(dimension, 3));
    }

    // Identifiers into positions; the first instance of an identifier counts.
    void resolve()
    {
        std::uint32_t largest = 0;
        for (const std::uint32_t id : ids) {
            if (id != unresolved) {
                largest = std::max(largest, id);
            }
        }
        const auto count = static_cast<std::uint32_t>(ids.size());
        if (largest <= 4 * static_cast<std::uint64_t>(count) + 1024) {
            std::vector<std::uint32_t> position(static_cast<std::size_t>(largest) + 1, unresolved);
            for (std::uint32_t i = count; i-- > 0;) {
                if (ids[i] != unresolved) {
                    position[ids[i]] = i;
                }
            }
            for (std::uint32_t& reference : references) {
                reference = reference <= largest ? position[reference] : unresolved;
            }
            return;
        }
        std::unordered_map<std::uint32_t, std::uint32_t> position;
        position.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            position.emplace(ids[i], i);
        }
        for (std::uint32_t& reference : references) {
            const auto found = position.find(reference);
            reference = found == position.end() ? unresolved : found->second;
        }
    }

    // The cycle from the target on the path back to it, begun at the instance
    // that comes first in the file, so that it reads the same whichever
    // instance the search entered it by.
    std::string cycleText(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& path, std::uint32_t target) const
    {
        std::vector<std::uint32_t> cycle;
        bool onCycle = false;
        for (const auto& step : path) {
            onCycle = onCycle || step.first == target;
            if (onCycle) {
                cycle.push_back(step.first);
            }
        }
        if (cycle.size() == 1) {
            return "entity #" + std::to_string(ids[target]) + " refers to itself";
        }
        std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
        std::string text = "entities";
        for (std::size_t i = 0; i < cycle.size(); ++i) {
            text += (i == 0 ? " #" : ", #") + std::to_string(ids[cycle[i]]);
        }
        return text + " refer to one another in a cycle";
    }
};

} // namespace

void checkStepText(const std::string& content, const std::string& source)
{
    const StepInstanceGraph graph(content, source);
    graph.checkCycles(source);
    graph.checkPointDimensions(source);
}
