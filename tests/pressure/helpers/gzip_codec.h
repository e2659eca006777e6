#pragma once

#include <string>
#include <string_view>

namespace twk::testing {

// gzip straight through zlib, independent of the trace store's own reader and writer, so that
// a test reads a stored trace the way any other gzip tool would.
std::string gzip_bytes(std::string_view text);
std::string gunzip_bytes(std::string_view bytes);
std::string read_binary(const std::string& path);

} // namespace twk::testing
