/*
 * Reads and writes JSON for the Json type. Parser is a recursive-descent reader over a string view
 * that accepts standard JSON plus NaN, Infinity and -Infinity, limits nesting to MAX_DEPTH, and
 * reports errors with line, column and character offset; a repeated key keeps its first position
 * with the last value. append_value writes any Json under WriteOptions, from indented text to one
 * compact line, escaping every string to ASCII, and append_float renders doubles. The small
 * accessors return nothing rather than throw when a value has the wrong type.
 */
#include "core/json.h"

#include "core/text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <unordered_map>

namespace twk {

namespace {

// Deep enough for any document this program meets, shallow enough that hostile input cannot
// exhaust the stack.
constexpr int MAX_DEPTH = 512;

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Whitespace may surround the single top-level value; any other trailing character raises
    // "Extra data".
    Json parse_document() {
        skip_whitespace();
        Json value = parse_value(0);
        skip_whitespace();
        if (pos_ != text_.size()) fail("Extra data");
        return value;
    }

private:
    using Member = std::pair<std::string, Json>;

    std::string_view text_;
    size_t pos_ = 0;
    // Members and items are gathered per nesting level and then moved into containers of
    // exactly the right size, so a loaded history carries no spare capacity.
    std::vector<std::vector<Member>> member_scratch_;
    std::vector<std::vector<Json>> item_scratch_;

    [[noreturn]] void fail(std::string_view what) const { fail_at(what, pos_); }

    [[noreturn]] void fail_at(std::string_view what, size_t at) const {
        size_t line = 1;
        size_t line_start = 0;
        for (size_t i = 0; i < at && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        }
        std::ostringstream message;
        message << what << ": line " << line << " column " << (at - line_start + 1) << " (char " << at << ")";
        throw JsonParseError(message.str());
    }

    void skip_whitespace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            // Only the four JSON whitespace characters are skipped; a form feed or any other space
            // is an error.
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    bool consume_literal(std::string_view word) {
        // substr clamps at the end of the text, so a truncated word such as "tru" simply fails to
        // match and ends as "Expecting value".
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    Json parse_value(int depth) {
        if (pos_ >= text_.size()) fail("Expecting value");
        switch (text_[pos_]) {
        case '{':
            return parse_object(depth);
        case '[':
            return parse_array(depth);
        case '"':
            return Json(parse_string());
        case 't':
            if (consume_literal("true")) return Json(true);
            break;
        case 'f':
            if (consume_literal("false")) return Json(false);
            break;
        case 'n':
            if (consume_literal("null")) return Json(nullptr);
            break;
        case 'N':
            if (consume_literal("NaN")) return Json(std::numeric_limits<double>::quiet_NaN());
            break;
        case 'I':
            if (consume_literal("Infinity")) return Json(std::numeric_limits<double>::infinity());
            break;
        case '-':
            // A minus sign starts either -Infinity or a negative number; the literal is tried
            // first.
            if (consume_literal("-Infinity")) return Json(-std::numeric_limits<double>::infinity());
            return parse_number();
        default:
            if (text_[pos_] >= '0' && text_[pos_] <= '9') return parse_number();
            break;
        }
        fail("Expecting value");
    }

    Json parse_object(int depth) {
        if (depth >= MAX_DEPTH) fail("Document nested too deeply");
        ++pos_;
        // Each depth has its own scratch vector: it is moved out here, cleared, and moved back on
        // every return, so sibling containers at one depth reuse one allocation while nested ones
        // use the next slot.
        if (member_scratch_.size() <= static_cast<size_t>(depth)) member_scratch_.resize(depth + 1);
        std::vector<Member> members = std::move(member_scratch_[depth]);
        members.clear();
        std::unordered_map<std::string_view, size_t> index; // only for unusually large objects

        skip_whitespace();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            member_scratch_[depth] = std::move(members);
            return Json::object();
        }
        while (true) {
            skip_whitespace();
            if (pos_ >= text_.size() || text_[pos_] != '"')
                fail("Expecting property name enclosed in double quotes");
            std::string key = parse_string();
            skip_whitespace();
            if (pos_ >= text_.size() || text_[pos_] != ':') fail("Expecting ':' delimiter");
            ++pos_;
            skip_whitespace();
            Json value = parse_value(depth + 1);
            // A repeated key replaces the earlier value in place, so {"a":1,"b":2,"a":3} yields a
            // = 3 followed by b = 2.
            place_member(members, index, std::move(key), std::move(value));
            skip_whitespace();
            // Running out of text after a value is reported as a missing comma.
            if (pos_ >= text_.size()) fail("Expecting ',' delimiter");
            if (text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (text_[pos_] == '}') {
                ++pos_;
                break;
            }
            fail("Expecting ',' delimiter");
        }

        Json result = Json::object();
        auto& object = result.get_ref<Json::object_t&>();
        // Sized once from the gathered members so the stored object has no spare capacity; the
        // object type is a sequence of key/value pairs kept in source order.
        object.reserve(members.size());
        for (auto& [key, value] : members)
            object.emplace_back(std::move(key), std::move(value));
        members.clear();
        member_scratch_[depth] = std::move(members);
        return result;
    }

    static void place_member(std::vector<Member>& members,
                             std::unordered_map<std::string_view, size_t>& index, std::string key,
                             Json value) {
        // Below 32 members a linear scan finds duplicates; from there a hash index of views into
        // the member keys takes over.
        constexpr size_t LINEAR_LIMIT = 32;
        if (members.size() < LINEAR_LIMIT) {
            for (auto& member : members) {
                if (member.first == key) {
                    member.second = std::move(value);
                    return;
                }
            }
            members.emplace_back(std::move(key), std::move(value));
            return;
        }
        if (index.empty()) {
            // Reserving four times the size before the index is built keeps later appends from
            // reallocating, which would move the key strings the views point into: at 32 members
            // room is made for 128.
            members.reserve(members.size() * 4);
            for (size_t i = 0; i < members.size(); ++i)
                index.emplace(members[i].first, i);
        }
        if (auto found = index.find(key); found != index.end()) {
            members[found->second].second = std::move(value);
            return;
        }
        if (members.size() == members.capacity()) {
            // Growing would move the keys the index points into; rebuild it afterwards.
            members.emplace_back(std::move(key), std::move(value));
            index.clear();
            for (size_t i = 0; i < members.size(); ++i)
                index.emplace(members[i].first, i);
            return;
        }
        members.emplace_back(std::move(key), std::move(value));
        index.emplace(members.back().first, members.size() - 1);
    }

    Json parse_array(int depth) {
        if (depth >= MAX_DEPTH) fail("Document nested too deeply");
        ++pos_;
        if (item_scratch_.size() <= static_cast<size_t>(depth)) item_scratch_.resize(depth + 1);
        // The same per-depth scratch reuse as for objects.
        std::vector<Json> items = std::move(item_scratch_[depth]);
        items.clear();

        skip_whitespace();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            item_scratch_[depth] = std::move(items);
            return Json::array();
        }
        while (true) {
            skip_whitespace();
            // No trailing comma is accepted: after a comma parse_value must find a value, so
            // "[1,]" fails with "Expecting value".
            items.push_back(parse_value(depth + 1));
            skip_whitespace();
            if (pos_ >= text_.size()) fail("Expecting ',' delimiter");
            if (text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (text_[pos_] == ']') {
                ++pos_;
                break;
            }
            fail("Expecting ',' delimiter");
        }
        Json result = Json::array();
        auto& array = result.get_ref<Json::array_t&>();
        array.reserve(items.size());
        for (auto& item : items)
            array.push_back(std::move(item));
        items.clear();
        item_scratch_[depth] = std::move(items);
        return result;
    }

    Json parse_number() {
        const size_t start = pos_;
        bool is_float = false;
        // The grammar is an optional minus, then 0 or a digit run not starting with 0, then an
        // optional fraction and an optional exponent.
        if (text_[pos_] == '-') ++pos_;
        if (pos_ >= text_.size()) fail_at("Expecting value", start);
        // A leading zero ends the integer part, so "01" reads 0 and leaves "1" to fail in the
        // caller as a missing delimiter or extra data.
        if (text_[pos_] == '0') {
            ++pos_;
        } else if (text_[pos_] >= '1' && text_[pos_] <= '9') {
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
        } else {
            fail_at("Expecting value", start);
        }
        // The dot counts only when a digit follows it; in "1." it stays unread and fails
        // afterwards.
        if (pos_ < text_.size() && text_[pos_] == '.' && pos_ + 1 < text_.size() &&
            std::isdigit(static_cast<unsigned char>(text_[pos_ + 1]))) {
            is_float = true;
            ++pos_;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            size_t exponent = pos_ + 1;
            if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) ++exponent;
            // An exponent likewise needs at least one digit; otherwise the e stays unread.
            if (exponent < text_.size() && std::isdigit(static_cast<unsigned char>(text_[exponent]))) {
                is_float = true;
                pos_ = exponent;
                while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                    ++pos_;
            }
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        // Integers try int64 first, then uint64 for positive values: 18446744073709551615 is
        // stored unsigned, and one more becomes a double.
        if (!is_float) {
            std::int64_t signed_value = 0;
            if (auto [end, ec] = std::from_chars(first, last, signed_value); ec == std::errc() && end == last)
                return Json(signed_value);
            if (*first != '-') {
                std::uint64_t unsigned_value = 0;
                if (auto [end, ec] = std::from_chars(first, last, unsigned_value);
                    ec == std::errc() && end == last)
                    return Json(unsigned_value);
            }
            // Beyond 64 bits the value is kept as the nearest double.
        }
        double value = 0.0;
        auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::result_out_of_range) {
            // Overflow becomes an infinity and underflow zero, as the older reader did.
            value = std::strtod(std::string(first, last).c_str(), nullptr);
        } else if (ec != std::errc() || end != last) {
            // Anything from_chars cannot consume in full is an error reported at the number's
            // start.
            fail_at("Invalid number", start);
        }
        return Json(value);
    }

    // Takes four hex digits in either case and advances only once all four are valid: "00e9" gives
    // 0xE9.
    unsigned read_hex4() {
        if (pos_ + 4 > text_.size()) fail("Invalid \\uXXXX escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_ + i];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                fail("Invalid \\uXXXX escape");
        }
        pos_ += 4;
        return value;
    }

    // Length of the valid UTF-8 sequence starting at p, or 0.
    static size_t utf8_sequence_length(const unsigned char* p, size_t available) {
        // Accepts only shortest-form sequences: leads C0 and C1 are refused, three-byte values
        // below 0x800 or in the surrogate range D800 to DFFF fail, and four-byte values must lie
        // between 0x10000 and 0x10FFFF. Example: E2 82 AC gives 2, then 0x82, then 0x20AC, length
        // 3.
        const unsigned char lead = p[0];
        size_t length = 0;
        unsigned cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return 0;
        }
        // A sequence cut off by the end of the text is invalid.
        if (available < length) return 0;
        for (size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return 0;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return 0;
        return length;
    }

    std::string parse_string() {
        const size_t start = pos_;
        ++pos_;
        std::string out;
        while (true) {
            size_t run = pos_;
            while (run < text_.size()) {
                const auto c = static_cast<unsigned char>(text_[run]);
                // Plain printable ASCII is copied in bulk; the scan stops at quotes, backslashes,
                // control characters and non-ASCII bytes, each of which is handled below.
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++run;
            }
            out.append(text_.data() + pos_, run - pos_);
            pos_ = run;
            if (pos_ >= text_.size()) fail_at("Unterminated string starting at", start);
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return out;
            }
            // Raw control characters, a literal newline included, must be escaped inside strings.
            if (c < 0x20) fail("Invalid control character at");
            if (c >= 0x80) {
                const size_t length = utf8_sequence_length(
                    reinterpret_cast<const unsigned char*>(text_.data()) + pos_, text_.size() - pos_);
                if (length == 0) fail("Invalid UTF-8 in string at");
                // Valid UTF-8 is copied unchanged.
                out.append(text_.data() + pos_, length);
                pos_ += length;
                continue;
            }
            ++pos_;
            if (pos_ >= text_.size()) fail_at("Unterminated string starting at", start);
            const char escape = text_[pos_++];
            switch (escape) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                unsigned cp = read_hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF && pos_ + 6 <= text_.size() && text_[pos_] == '\\' &&
                    text_[pos_ + 1] == 'u') {
                    const size_t saved = pos_;
                    pos_ += 2;
                    const unsigned low = read_hex4();
                    // If the second escape is not a low surrogate, pos_ goes back so that escape
                    // is parsed on its own, and the high surrogate is appended unpaired.
                    if (low >= 0xDC00 && low <= 0xDFFF)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    else
                        pos_ = saved;
                }
                append_utf8(out, cp);
                break;
            }
            default:
                // The error points at the backslash, two characters before pos_.
                fail_at("Invalid \\escape", pos_ - 2);
            }
        }
    }
};

struct WriteOptions {
    // A negative indent writes everything on one line; zero or more puts each member on its own
    // line, indented by indent times depth spaces.
    int indent = 2;
    // When set, NaN and the infinities are written as null; otherwise as NaN, Infinity and
    // -Infinity.
    bool non_finite_as_null = false;
    // "," and ":" with nothing after them, for files where every byte counts.
    bool no_spaces = false;
};

void append_indent(std::string& out, int indent, int depth) {
    out.push_back('\n');
    out.append(static_cast<size_t>(indent) * static_cast<size_t>(depth), ' ');
}

void append_hex4(std::string& out, unsigned value) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u";
    out.push_back(digits[(value >> 12) & 0xF]);
    out.push_back(digits[(value >> 8) & 0xF]);
    out.push_back(digits[(value >> 4) & 0xF]);
    out.push_back(digits[value & 0xF]);
}

void append_string(std::string& out, const std::string& text) {
    out.push_back('"');
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const size_t run_start = i;
        // Printable ASCII other than quote and backslash passes through; DEL (0x7F) and the other
        // control bytes are escaped below.
        while (i < n && p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\')
            ++i;
        out.append(text.data() + run_start, i - run_start);
        if (i >= n) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                append_hex4(out, c);
            }
            ++i;
            continue;
        }
        // Decode one UTF-8 sequence (surrogates included, as the reader stores them).
        unsigned cp = 0xFFFD;
        size_t length = 1;
        // Each branch also needs enough bytes left; a lead too close to the end keeps 0xFFFD with
        // length 1.
        if (c >= 0xC0 && c <= 0xDF && i + 1 < n) {
            length = 2;
            cp = ((c & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
        } else if (c >= 0xE0 && c <= 0xEF && i + 2 < n) {
            length = 3;
            cp = ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
        } else if (c >= 0xF0 && c <= 0xF4 && i + 3 < n) {
            length = 4;
            cp = ((c & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) | ((p[i + 2] & 0x3Fu) << 6) |
                 (p[i + 3] & 0x3Fu);
        }
        // A continuation byte without the 10xxxxxx pattern also falls back to one replacement
        // character, and the next byte is then read as a fresh start.
        for (size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                cp = 0xFFFD;
                length = 1;
                break;
            }
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            append_hex4(out, 0xD800 + (cp >> 10));
            append_hex4(out, 0xDC00 + (cp & 0x3FF));
        } else {
            append_hex4(out, cp);
        }
        i += length;
    }
    out.push_back('"');
}

void append_value(std::string& out, const Json& value, const WriteOptions& options, int depth) {
    switch (value.type()) {
    case Json::value_t::null:
        out += "null";
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer: {
        // 24 bytes hold any 64-bit integer: at most 20 digits plus a sign.
        char buffer[24];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.get<std::int64_t>());
        out.append(buffer, end);
        return;
    }
    case Json::value_t::number_unsigned: {
        char buffer[24];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.get<std::uint64_t>());
        out.append(buffer, end);
        return;
    }
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        if (!std::isfinite(number) && options.non_finite_as_null)
            out += "null";
        else
            append_float(out, number);
        return;
    }
    case Json::value_t::string:
        append_string(out, value.get_ref<const std::string&>());
        return;
    case Json::value_t::array: {
        const auto& array = value.get_ref<const Json::array_t&>();
        // Empty containers are written as [] or {} with no line break, even when indenting.
        if (array.empty()) {
            out += "[]";
            return;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& item : array) {
            // In indented output the newline follows the comma; single-line output uses ", "
            // unless no_spaces asks for ",".
            if (!first) out += options.indent >= 0 || options.no_spaces ? "," : ", ";
            first = false;
            if (options.indent >= 0) append_indent(out, options.indent, depth + 1);
            append_value(out, item, options, depth + 1);
        }
        if (options.indent >= 0) append_indent(out, options.indent, depth);
        out.push_back(']');
        return;
    }
    case Json::value_t::object: {
        const auto& object = value.get_ref<const Json::object_t&>();
        if (object.empty()) {
            out += "{}";
            return;
        }
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : object) {
            if (!first) out += options.indent >= 0 || options.no_spaces ? "," : ", ";
            first = false;
            if (options.indent >= 0) append_indent(out, options.indent, depth + 1);
            append_string(out, key);
            out += options.no_spaces ? ":" : ": ";
            append_value(out, member, options, depth + 1);
        }
        if (options.indent >= 0) append_indent(out, options.indent, depth);
        out.push_back('}');
        return;
    }
    // Binary and discarded values have no JSON form here and are written as null.
    case Json::value_t::binary:
    case Json::value_t::discarded:
        out += "null";
        return;
    }
}

} // namespace

Json parse_json(std::string_view text) {
    return Parser(text).parse_document();
}

void append_float(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "Infinity" : "-Infinity";
        return;
    }
    char buffer[64];
    // With no precision given, to_chars writes the shortest digits that read back as the same
    // double, in scientific form such as 1.225e+01.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    // buffer holds [-]d[.ddd]e(+|-)xx: split it into sign, digits and exponent.
    const char* p = buffer;
    if (*p == '-') {
        out.push_back('-');
        ++p;
    }
    char digits[32];
    size_t digit_count = 0;
    while (p < end && *p != 'e') {
        if (*p != '.') digits[digit_count++] = *p;
        ++p;
    }
    int exponent = 0;
    // p is at the 'e'; a '+' is skipped, while a '-' is parsed along with the number.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    const int point = exponent + 1; // digits are 0.d1d2... times 10^point

    // Positional notation is used when the decimal point falls between 10^-4 and 10^16: 12.25 is
    // 1.225e+01 with point 2, written "12.25"; 0.0015 is 1.5e-03 with point -2, written "0.0015";
    // 100.0 is 1e+02 with point 3, padded to "100.0"; zero becomes "0.0".
    if (point > -4 && point <= 16) {
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-point), '0');
            out.append(digits, digit_count);
        } else if (static_cast<size_t>(point) >= digit_count) {
            out.append(digits, digit_count);
            out.append(static_cast<size_t>(point) - digit_count, '0');
            out += ".0";
        } else {
            out.append(digits, static_cast<size_t>(point));
            out.push_back('.');
            out.append(digits + point, digit_count - static_cast<size_t>(point));
        }
        return;
    }
    // Outside that range the form is d.ddd followed by e and a sign with at least two exponent
    // digits: 1e20 becomes "1e+20" and 0.00001 becomes "1e-05".
    out.push_back(digits[0]);
    if (digit_count > 1) {
        out.push_back('.');
        out.append(digits + 1, digit_count - 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out.push_back('0');
    out += std::to_string(magnitude);
}

void append_json(std::string& out, const Json& value, int indent, int depth) {
    // Non-finite numbers keep their NaN and Infinity spellings here.
    append_value(out, value, WriteOptions{indent, false}, depth);
}

std::string dump_json(const Json& value, int indent) {
    std::string out;
    append_value(out, value, WriteOptions{indent, false}, 0);
    return out;
}

void append_json_no_spaces(std::string& out, const Json& value) {
    // The compact form: one line, separators without spaces, non-finite values spelled out.
    append_value(out, value, WriteOptions{.indent = -1, .non_finite_as_null = false, .no_spaces = true}, 0);
}

std::string dump_json_no_spaces(const Json& value) {
    std::string out;
    append_json_no_spaces(out, value);
    return out;
}

std::string dump_json_strict(const Json& value) {
    std::string out;
    // Single line with ", " and ": " separators, and non-finite numbers as null, so the output
    // holds only standard JSON literals.
    append_value(out, value, WriteOptions{-1, true}, 0);
    return out;
}

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::system_error(errno, std::generic_category(), path);
    std::string text;
    // The size comes from seeking to the end; a size of zero or less leaves the text empty.
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size > 0) {
        text.resize(static_cast<size_t>(size));
        in.seekg(0, std::ios::beg);
        in.read(text.data(), size);
    }
    if (in.bad()) throw std::system_error(errno, std::generic_category(), path);
    return text;
}

std::optional<double> as_number(const Json& value) {
    // Every numeric kind converts to double, so integers beyond 2^53 may round: 9007199254740993
    // comes back as 9007199254740992.
    if (value.is_number()) return value.get<double>();
    return std::nullopt;
}

std::optional<std::string> as_string(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    return std::nullopt;
}

std::optional<bool> as_bool(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    return std::nullopt;
}

const Json* find_member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto& members = object.get_ref<const Json::object_t&>();
    // A linear scan that returns the first match; objects from parse_json hold each key only once.
    for (const auto& member : members) {
        if (member.first == key) return &member.second;
    }
    return nullptr;
}

} // namespace twk
