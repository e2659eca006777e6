#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace twk {

inline constexpr const char* APP_VERSION = "v1.6.2";
inline constexpr const char* HISTORY_NAME = "tarnwick_session_history.json";
inline constexpr const char* INDEX_HISTORY_NAME = "tarnwick_index_history.json";
inline constexpr const char* COMBINE_HISTORY_NAME = "tarnwick_combine_history.json";
inline constexpr const char* PRESSURE_TRACES_DIR = "pressure_traces";

enum class Platform { windows, macos, other };

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The environment variable's value, or nothing when it is unset.
std::optional<std::string> getenv_value(const std::string& name);

// The user's home directory: $HOME, else the password database.
std::filesystem::path home_dir();

// The per-user data directory for a platform, from its environment and home directory.
std::filesystem::path data_dir_for(Platform platform, const EnvLookup& env,
                                   const std::filesystem::path& home);

// The data directory of this run, fixed the first time it is asked for.
std::filesystem::path get_data_dir();

// The session-history path in the data directory of this run.
std::filesystem::path history_path();

// Where this run's read-only files live: the source tree when the program runs from a build
// inside it, else the executable's directory.
std::filesystem::path bundle_dir();
bool running_from_source();

// Older places where the data files may still be, in the order they are merged.
std::vector<std::filesystem::path> legacy_data_dirs();
std::vector<std::filesystem::path> legacy_dirs_for(bool from_source, const std::filesystem::path& source_root,
                                                   const std::filesystem::path& executable_dir,
                                                   const std::optional<std::string>& appimage);

// Creates the data directory and copies older files into it, never changing, deleting or
// replacing a file. Throws on any failure; a failed run can simply be repeated.
void prepare_data_dir(const std::filesystem::path& target,
                      const std::vector<std::filesystem::path>& legacy_dirs);

} // namespace twk
