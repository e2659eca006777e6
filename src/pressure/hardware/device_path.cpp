#include "pressure/hardware/device_path.h"

#include <cstdio>

namespace twk {

bool is_placeholder_board_id(std::string_view path) {
    return path == "Board A" || path == "Board B";
}

std::string quoted_device_path(std::string_view path, bool as_bytes) {
    const bool has_single = path.find('\'') != std::string_view::npos;
    const bool has_double = path.find('"') != std::string_view::npos;
    // Double quotes are used only when the path holds a single quote and no double one; otherwise
    // single quotes, escaping any inside. Example: it's prints as "it's" with nothing escaped.
    const char quote = has_single && !has_double ? '"' : '\'';
    std::string text = as_bytes ? "b" : "";
    text.push_back(quote);
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == quote) {
            text.push_back('\\');
            text.push_back(c);
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\t') {
            text += "\\t";
        } else if (byte < 0x20 || byte == 0x7f || (as_bytes && byte >= 0x80)) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        } else {
            text.push_back(c);
        }
    }
    text.push_back(quote);
    return text;
}

std::optional<std::string> explicit_device_path(const std::optional<std::string>& path) {
    // An empty path and either placeholder both mean no explicit board, so the caller falls back
    // to the first board found.
    if (!path || path->empty() || is_placeholder_board_id(*path)) return std::nullopt;
    return path;
}

} // namespace twk
