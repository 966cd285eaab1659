#include "misc/JsonLimits.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

#include "misc/Utilities.h"
#include "vemra_exception.h"

namespace {

// Thrown out of the parser's callback; carries nothing, the caller words the error.
struct TooDeep {
};

// Thrown at the second occurrence of a key in one object: the library would
// keep the last value and drop the first without a word.
struct RepeatedKey {
    std::string key;
    std::string pointer;
};

// One token of a JSON pointer ("~" and "/" escaped).
std::string pointerToken(const std::string& text)
{
    std::string token;
    for (const char c : text) {
        token += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
    }
    return token;
}

std::string intRangeText()
{
    return std::to_string(std::numeric_limits<int>::min()) + " to " + std::to_string(std::numeric_limits<int>::max());
}

[[noreturn]] void refuseId(const nlohmann::json& value, const std::string& owner)
{
    throw vemra_exception("Invalid id " + value.dump() + " of " + owner + ": an id must be an integer from " +
                          intRangeText() + ".");
}

// A NUL shown as an escape: the raw byte would cut the message short in every log.
std::string shownWithNul(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    }
    return shown;
}

// The library's own document builder, refusing a container that would open
// level maxJsonDepth + 1 and an object that repeats a key. (The parser's
// callback form would do as well, but it scans the enclosing container after
// every value it ends: quadratic in the length of an array, 30 s on a
// document of 60 MB.) Only the open containers are remembered: their keys
// seen so far and where each stands, for the pointer of a repeated key.
class LimitedBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;
    using Number = nlohmann::json::number_integer_t;
    using Unsigned = nlohmann::json::number_unsigned_t;
    using Float = nlohmann::json::number_float_t;
    using Binary = nlohmann::json::binary_t;
    explicit LimitedBuilder(nlohmann::json& result) : Base(result, true) {}

    bool null()
    {
        valueStarts();
        return Base::null();
    }
    bool boolean(bool value)
    {
        valueStarts();
        return Base::boolean(value);
    }
    bool number_integer(Number value)
    {
        valueStarts();
        return Base::number_integer(value);
    }
    bool number_unsigned(Unsigned value)
    {
        valueStarts();
        return Base::number_unsigned(value);
    }
    bool number_float(Float value, const std::string& text)
    {
        valueStarts();
        return Base::number_float(value, text);
    }
    bool string(std::string& value)
    {
        valueStarts();
        return Base::string(value);
    }
    bool binary(Binary& value)
    {
        valueStarts();
        return Base::binary(value);
    }
    bool key(std::string& name)
    {
        Container& object = open[static_cast<std::size_t>(depth - 1)];
        if (!object.add(name)) {
            std::string pointer;
            for (int level = 0; level + 1 < depth; ++level) {
                pointer += "/" + open[static_cast<std::size_t>(level)].token();
            }
            throw RepeatedKey {name, pointer + "/" + pointerToken(name)};
        }
        return Base::key(name);
    }
    bool start_object(std::size_t elements)
    {
        opened(true);
        return Base::start_object(elements);
    }
    bool end_object()
    {
        closed();
        return Base::end_object();
    }
    bool start_array(std::size_t elements)
    {
        opened(false);
        return Base::start_array(elements);
    }
    bool end_array()
    {
        closed();
        return Base::end_array();
    }

private:
    // An open array or object. The containers of each level are kept and
    // reused, so that a document of many small objects allocates little.
    class Container {
    public:
        void reset(bool object)
        {
            isObject = object;
            count = 0;
            next = 0;
            many.clear();
        }
        // False when the object holds the key already.
        bool add(const std::string& name)
        {
            if (count < few) {
                for (std::size_t i = 0; i < count; ++i) {
                    if (keys[i] == name) {
                        return false;
                    }
                }
            } else {
                if (many.empty()) {
                    many.insert(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count));
                }
                if (!many.insert(name).second) {
                    return false;
                }
            }
            if (count < keys.size()) {
                keys[count] = name;
            } else {
                keys.push_back(name);
            }
            ++count;
            return true;
        }
        void valueStarts() { ++next; }
        bool holdsKeys() const { return isObject; }
        // Where the container's current value stands in it.
        std::string token() const
        {
            return isObject ? pointerToken(keys[count - 1]) : std::to_string(next - 1);
        }

    private:
        // Objects of up to this many keys are searched in order; larger ones
        // through a hash set.
        static constexpr std::size_t few = 16;
        bool isObject = false;
        std::vector<std::string> keys; // an object's keys, in order; the last is the current one
        std::size_t count = 0;
        std::unordered_set<std::string> many;
        std::size_t next = 0; // an array's count of values begun
    };

    void valueStarts()
    {
        if (depth > 0 && !open[static_cast<std::size_t>(depth - 1)].holdsKeys()) {
            open[static_cast<std::size_t>(depth - 1)].valueStarts();
        }
    }
    void opened(bool isObject)
    {
        valueStarts();
        if (depth + 1 > maxJsonDepth) {
            throw TooDeep();
        }
        if (static_cast<std::size_t>(depth) == open.size()) {
            open.emplace_back();
        }
        open[static_cast<std::size_t>(depth)].reset(isObject);
        ++depth;
    }
    void closed() { --depth; }
    int depth = 0;
    std::vector<Container> open; // the first `depth` are open
};

// The parse, refused at maxJsonDepth, of any input the library reads.
template <typename Input> nlohmann::json parseLimited(Input&& input, const std::string& source)
{
    nlohmann::json result;
    try {
        LimitedBuilder builder(result);
        nlohmann::json::sax_parse(std::forward<Input>(input), &builder);
        return result;
    } catch (const TooDeep&) {
        // The part already built is freed without recursing.
    } catch (const RepeatedKey& repeated) {
        throw vemra_exception("The JSON document " + source + " repeats the key \"" + repeated.key +
                              "\" in one object (at " + repeated.pointer + ").");
    }
    throw vemra_exception("The JSON document " + source + " is nested deeper than " + std::to_string(maxJsonDepth) +
                          " levels.");
}

// The library's parse error again, with the file before its description.
nlohmann::json::parse_error namingFile(const nlohmann::json::parse_error& error, const std::string& path)
{
    const std::string text = error.what();
    const std::string head = "parse error";
    const auto start = text.find(head);
    const auto colon = start == std::string::npos ? std::string::npos : text.find(": ", start);
    const std::string description = colon == std::string::npos ? text : text.substr(colon + 2);
    std::size_t line = 0;
    std::size_t column = 0;
    if (colon != std::string::npos &&
        std::sscanf(text.c_str() + start + head.size(), " at line %zu, column %zu:", &line, &column) == 2 &&
        line > 0) {
        const nlohmann::detail::position_t position {error.byte, column, line - 1};
        return nlohmann::json::parse_error::create(error.id, position, path + ": " + description, nullptr);
    }
    return nlohmann::json::parse_error::create(error.id, error.byte, path + ": " + description, nullptr);
}

} // namespace

nlohmann::json parseJsonLimited(std::istream& stream, const std::string& source)
{
    return parseLimited(stream, source);
}

nlohmann::json parseJsonFile(const std::string& path)
{
    const std::string content = readInputFile(path, "JSON");
    try {
        return parseLimited(content, path);
    } catch (const nlohmann::json::parse_error& error) {
        throw namingFile(error, path);
    }
}

int readId(const nlohmann::json& entry, const std::string& owner)
{
    if (!entry.contains("id")) {
        return 0;
    }
    const nlohmann::json& value = entry.at("id");
    constexpr auto lowest = static_cast<double>(std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<double>(std::numeric_limits<int>::max());
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
            refuseId(value, owner);
        }
        return static_cast<int>(number);
    }
    case nlohmann::json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            refuseId(value, owner);
        }
        return static_cast<int>(number);
    }
    case nlohmann::json::value_t::number_float: {
        // 3.0 is the integer 3; -0.5 and 1e300 are no ids.
        const double number = value.get<double>();
        if (!std::isfinite(number) || number != std::trunc(number) || number < lowest || number > highest) {
            refuseId(value, owner);
        }
        return static_cast<int>(number);
    }
    default:
        // The library would turn a boolean into 0 or 1 without complaint.
        throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(),
                                                 &value);
    }
}

int idAfter(int id, const std::string& owner)
{
    if (id == std::numeric_limits<int>::max()) {
        throw vemra_exception("No id is left for " + owner + ": the ids in use reach " + std::to_string(id) +
                              ", the largest id there is.");
    }
    return id + 1;
}

void checkNoNul(const std::string& text, const std::string& kind, const std::string& owner)
{
    if (text.find('\0') == std::string::npos) {
        return;
    }
    throw vemra_exception("Invalid " + kind + " \"" + shownWithNul(text) + "\"" + (owner.empty() ? "" : " of " + owner) +
                          ": a " + kind + " must not contain NUL");
}
