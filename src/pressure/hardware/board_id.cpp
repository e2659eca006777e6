#include "pressure/hardware/board_id.h"

#include "core/text.h"

#include <cstdint>
#include <string_view>

namespace twk {

namespace {

// The next code point of UTF-8 text, or nothing for a byte that starts no valid sequence (the
// position then moves past that one byte).
std::optional<std::uint32_t> next_code_point(std::string_view text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t smallest = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        smallest = 0x10000;
    } else {
        ++at;
        return std::nullopt;
    }
    if (at + length > text.size()) {
        ++at;
        return std::nullopt;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return std::nullopt;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF) {
        ++at;
        return std::nullopt;
    }
    at += length;
    return code;
}

std::string latin1_encode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const std::optional<std::uint32_t> code = next_code_point(text, at);
        bytes.push_back(code && *code <= 0xFF ? static_cast<char>(*code) : '?');
    }
    return bytes;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_octal(char c) {
    return c >= '0' && c <= '7';
}

// The bytes a printed byte string stands for: b'...' or b"..." with the escapes such a print
// uses. Nothing when the text is not one: an unescaped closing quote inside, a bare line break,
// a character outside ASCII, or a broken \x escape. The text is only read, never run.
std::optional<std::string> parse_bytes_literal(std::string_view text) {
    if (text.size() < 3 || text[0] != 'b') return std::nullopt;
    const char quote = text[1];
    if ((quote != '\'' && quote != '"') || text.back() != quote) return std::nullopt;
    const std::string_view body = text.substr(2, text.size() - 3);

    std::string bytes;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\n' || c == '\r' || c == quote)
            return std::nullopt;
        if (c != '\\') {
            bytes.push_back(c);
            continue;
        }
        // A backslash just before the closing quote would escape it: the literal never ends.
        if (++i == body.size()) return std::nullopt;
        const char escaped = body[i];
        switch (escaped) {
        case '\\':
            bytes.push_back('\\');
            break;
        case '\'':
            bytes.push_back('\'');
            break;
        case '"':
            bytes.push_back('"');
            break;
        case 'n':
            bytes.push_back('\n');
            break;
        case 'r':
            bytes.push_back('\r');
            break;
        case 't':
            bytes.push_back('\t');
            break;
        case 'a':
            bytes.push_back('\a');
            break;
        case 'b':
            bytes.push_back('\b');
            break;
        case 'f':
            bytes.push_back('\f');
            break;
        case 'v':
            bytes.push_back('\v');
            break;
        case '\n':
            break; // a continued line
        case 'x': {
            const int high = i + 1 < body.size() ? hex_value(body[i + 1]) : -1;
            const int low = i + 2 < body.size() ? hex_value(body[i + 2]) : -1;
            if (high < 0 || low < 0) return std::nullopt;
            bytes.push_back(static_cast<char>(high * 16 + low));
            i += 2;
            break;
        }
        default:
            if (is_octal(escaped)) {
                int value = escaped - '0';
                for (int digits = 1; digits < 3 && i + 1 < body.size() && is_octal(body[i + 1]); ++digits)
                    value = value * 8 + (body[++i] - '0');
                // Above \377 there is no byte to stand for.
                if (value > 0xFF) return std::nullopt;
                bytes.push_back(static_cast<char>(value));
            } else {
                // An escape the printed form never makes keeps its backslash, as the reader of
                // such literals always has.
                bytes.push_back('\\');
                bytes.push_back(escaped);
            }
        }
    }
    return bytes;
}

} // namespace

bool is_placeholder_board(const std::optional<BoardId>& id) {
    return !id || id->value.empty() || id->value == "Board A" || id->value == "Board B";
}

std::string board_id_to_text(const std::optional<BoardId>& id) {
    if (!id) return {};
    if (!id->bytes) return id->value;
    std::string text;
    text.reserve(id->value.size());
    for (const char c : id->value)
        append_utf8(text, static_cast<unsigned char>(c));
    return text;
}

std::optional<std::string> board_id_to_bytes(const std::optional<BoardId>& id) {
    if (!id) return std::nullopt;
    if (id->bytes) return id->value;
    if (std::optional<std::string> repaired = parse_bytes_literal(id->value)) return repaired;
    return latin1_encode(id->value);
}

} // namespace twk
