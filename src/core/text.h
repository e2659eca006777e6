#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace twk {

std::string trim(std::string_view text);
std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);
// Runs of white space become one blank, and the ends are trimmed.
std::string collapse_whitespace(std::string_view text);
bool is_blank(std::string_view text);

// One number through a printf conversion ("%.1f", "%+.2f", "%.4g"), however many digits it
// takes: a device can send 1e308, which a fixed buffer would cut short.
std::string format_number(const char* printf_format, double value);

// Local wall-clock time formatted with strftime; "%f" is replaced by six-digit microseconds.
std::string format_local_time(std::string_view format,
                              std::chrono::system_clock::time_point when = std::chrono::system_clock::now());
long long unix_seconds_now();

// What an exception says, for a console line; "unexpected error" for one that says nothing.
std::string error_text(std::exception_ptr error);

// The code point as UTF-8 bytes, one to four; surrogates take three bytes like any other.
void append_utf8(std::string& out, std::uint32_t code_point);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, one per maximal ill-formed
// subpart (a cut-short sequence is one replacement, a stray byte is one each), the way browsers
// and Python's decode(errors="replace") read bytes that are not quite UTF-8.
std::string replace_invalid_utf8(std::string_view bytes);

// Console lines go to standard output whole, so that lines from several threads never mix.
void console(std::string_view line);

} // namespace twk
