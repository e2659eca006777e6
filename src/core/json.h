#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace twk {

// Every document the program stores or forwards keeps its keys in the order they arrived.
using Json = nlohmann::ordered_json;

class JsonParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one JSON document. Besides strict JSON it accepts the bare tokens NaN, Infinity and
// -Infinity that older history files hold where a value was not finite. Integers that fit
// 64 bits stay integers; object keys keep their order (a repeated key keeps its first position
// and takes the last value). Strings must be valid UTF-8; \u escapes of lone surrogates are
// kept so that they are written back unchanged.
Json parse_json(std::string_view text);

// Writes a document the way the history files have always been written: ASCII only, keys in
// insertion order, floats in their shortest round-trip form ("100.0", "1e-05", "1e+16"), and
// non-finite floats as the bare tokens NaN, Infinity and -Infinity. With indent < 0 the output
// is compact (", " and ": " separators, as the older writer's default).
std::string dump_json(const Json& value, int indent = 2);

// Appends the text of value to out as it would appear at the given nesting depth of an
// indented document (the first line carries no indentation of its own).
void append_json(std::string& out, const Json& value, int indent, int depth);

// Shortest round-trip text of a double, laid out like the older writer ("1.5", "1e-05").
void append_float(std::string& out, double value);

// The compact form with nothing after the separators ("," and ":"), otherwise written like
// dump_json: ASCII only, keys in insertion order, non-finite floats as bare tokens.
std::string dump_json_no_spaces(const Json& value);
void append_json_no_spaces(std::string& out, const Json& value);

// Strict JSON for peers that do not accept NaN (browsers): non-finite numbers become null.
std::string dump_json_strict(const Json& value);

// Reads a file into a string; throws std::system_error with the path in the message.
std::string read_text_file(const std::string& path);

// Defensive readers: each returns nothing unless the value has the expected type.
std::optional<double> as_number(const Json& value);
std::optional<std::string> as_string(const Json& value);
std::optional<bool> as_bool(const Json& value);

// A number that may be missing, as the files write it: the number, or null.
inline Json number_or_null(const std::optional<double>& value) {
    return value ? Json(*value) : Json();
}

// The member of an object, or nullptr when value is not an object or has no such key.
const Json* find_member(const Json& object, std::string_view key);

} // namespace twk
