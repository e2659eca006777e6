#pragma once

#include "core/user_data.h"

#include <optional>
#include <string>
#include <string_view>

namespace twk {

// The system this program was built for. Behaviour that differs by system follows a Platform
// value handed in, so every variant runs in the tests here.
#if defined(_WIN32)
inline constexpr Platform HOST_PLATFORM = Platform::windows;
#elif defined(__APPLE__)
inline constexpr Platform HOST_PLATFORM = Platform::macos;
#else
inline constexpr Platform HOST_PLATFORM = Platform::other;
#endif

// "Board A" and "Board B" stand in for boards the Setup page shows before two are detected;
// they name no device.
bool is_placeholder_board_id(std::string_view path);

// The path as the board's messages show it: in quotes, with back-slashes, quotes and control
// characters escaped. Byte paths (Windows) read b'...' and escape every byte outside ASCII.
std::string quoted_device_path(std::string_view path, bool as_bytes = false);

// The path a backend was given, or nothing for "the first board found".
std::optional<std::string> explicit_device_path(const std::optional<std::string>& path);

} // namespace twk
