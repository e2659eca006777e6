/*
 * Formats numbers and local times, trims, collapses and case-maps ASCII text, encodes and repairs
 * UTF-8, turns exceptions into messages and writes console lines. Whitespace everywhere means the
 * six C-locale space characters, tested by one private helper. Each function works only on its
 * arguments; console alone touches shared state, std::cout.
 */
#include "core/text.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>

namespace twk {

namespace {
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
} // namespace

std::string format_number(const char* printf_format, double value) {
    // The first call with a null buffer only measures the output; the second writes into a string
    // of that size, the +1 leaving room for the terminator snprintf adds. A negative length from a
    // bad format gives an empty string.
    const int length = std::snprintf(nullptr, 0, printf_format, value);
    std::string text(static_cast<size_t>(std::max(0, length)), '\0');
    std::snprintf(text.data(), text.size() + 1, printf_format, value);
    return text;
}

std::string trim(std::string_view text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && is_space(text[start]))
        ++start;
    while (end > start && is_space(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string to_upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string collapse_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (char c : text) {
        if (is_space(c)) {
            // A space is pending only once text has been written, so leading runs vanish, and
            // trailing runs are never flushed. Example: "  a \t b  " gives "a b".
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out.push_back(' ');
        pending_space = false;
        out.push_back(c);
    }
    return out;
}

bool is_blank(std::string_view text) {
    for (char c : text) {
        if (!is_space(c)) return false;
    }
    return true;
}

std::string format_local_time(std::string_view format, std::chrono::system_clock::time_point when) {
    const auto since_epoch = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch - seconds).count();
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&t, &local);

    std::string pattern(format);
    // Each %f becomes the six-digit microsecond part before strftime sees it (0.042 s past the
    // second gives 042000); searching on from at skips past nothing the digits could match.
    for (size_t at = pattern.find("%f"); at != std::string::npos; at = pattern.find("%f", at)) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(micros));
        pattern.replace(at, 2, digits);
    }
    char buffer[256];
    // strftime returns 0 when the result would not fit in 256 bytes, so an over-long format yields
    // an empty string.
    const size_t n = std::strftime(buffer, sizeof buffer, pattern.c_str(), &local);
    return std::string(buffer, n);
}

long long unix_seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Rethrowing is the only way to inspect an exception_ptr; anything not derived from std::exception
// gets a fixed message.
std::string error_text(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "unexpected error";
    }
}

void append_utf8(std::string& out, std::uint32_t code_point) {
    // Example: U+00E9 needs two bytes, 0xC0|3 = C3 and 0x80|0x29 = A9.
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto byte_at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = byte_at(i);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // The length of a well-formed sequence starting with lead, and the range its second
        // byte must lie in (narrower after E0, ED, F0 and F4: no overlong forms, no surrogates,
        // nothing past U+10FFFF).
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        // taken counts the lead plus each continuation byte that fits; a lead outside C2–F4 keeps
        // length 0, so only that byte is consumed.
        std::size_t taken = 1;
        while (length != 0 && taken < length && i + taken < bytes.size()) {
            const unsigned char next = byte_at(i + taken);
            const bool fits = taken == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
            if (!fits) break;
            ++taken;
        }
        // A truncated or broken sequence becomes one U+FFFD and resumes at the first byte that did
        // not fit, so that byte is read again as a possible lead. Example: E2 82 41 gives U+FFFD
        // then 'A'.
        if (length != 0 && taken == length) {
            out.append(bytes.substr(i, length));
        } else {
            append_utf8(out, 0xFFFD);
        }
        i += taken;
    }
    return out;
}

void console(std::string_view line) {
    std::string whole(line);
    // Line and newline go out in one write followed by a flush, so each line appears at once.
    whole.push_back('\n');
    // A console that failed once (a closed terminal) must not silence every later line.
    std::cout.clear();
    std::cout.write(whole.data(), static_cast<std::streamsize>(whole.size()));
    std::cout.flush();
}

} // namespace twk
