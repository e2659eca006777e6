#pragma once

#include "core/json.h"
#include "core/sync.h"
#include "core/user_data.h"

#include <array>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace twk {

inline constexpr const char* SETTINGS_FILENAME = "tarnwick_shot_source.json";
inline constexpr const char* DEFAULT_SOURCE = "nova";
inline constexpr std::array<const char*, 3> VALID_SOURCES = {"nova", "gspro", "both"};

// Where a launch monitor that cannot be found over mDNS is looked for on a golfer's network.
// Both are plain keys of the settings file so that each home network can set its own.
inline constexpr const char* NOVA_HOST_NAME_KEY = "nova_host_name";
inline constexpr const char* NOVA_FALLBACK_HOST_KEY = "nova_fallback_host";
inline constexpr const char* DEFAULT_NOVA_HOST_NAME = "openlaunch-nova.local";
inline constexpr const char* DEFAULT_FALLBACK_NOVA_HOST = "192.168.4.1";

// The settings in effect: the environment, then the file, then the defaults.
struct EffectiveSettings {
    std::string source = DEFAULT_SOURCE;
    std::string db_path;
    bool source_locked = false;
    bool db_path_locked = false;
    bool onboarded = false;
    bool always_show_splash = false;
    std::string nova_host_name = DEFAULT_NOVA_HOST_NAME;
    std::string nova_fallback_host = DEFAULT_FALLBACK_NOVA_HOST;

    bool operator==(const EffectiveSettings&) const = default;
};

class InvalidShotSource : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// "nova", "gspro" or "both" when the text, trimmed and lower-cased, names one of them.
std::optional<std::string> normalise_source(std::string_view value);

// What the settings depend on outside the file. Each is asked again on every read and write,
// so a test (or a user who moves their home) is honoured without a restart.
struct SettingsPlaces {
    EnvLookup env = getenv_value;
    std::function<std::filesystem::path()> home = home_dir;
    // May throw when the data directory cannot be obtained; the program's folder is used then.
    std::function<std::filesystem::path()> data_dir = get_data_dir;
    std::function<std::filesystem::path()> program_dir = bundle_dir;
    Platform platform = Platform::other;
};

// The golfer's choice of shot source and GSPro database, kept in a small JSON file and cached
// behind one lock: the Nova link asks for every shot message, the GSPro supervisor on every
// pass and the interface when it draws. Environment variables win without touching the file,
// so removing them brings the golfer's own choice back.
class ShotSourceSettings {
public:
    explicit ShotSourceSettings(SettingsPlaces places = {});

    EffectiveSettings load_settings(bool refresh = false);

    // Arguments left empty keep what the file holds. Throws InvalidShotSource (and writes
    // nothing) for a source that is not one of VALID_SOURCES.
    EffectiveSettings save_settings(const std::optional<std::string>& source = std::nullopt,
                                    const std::optional<std::string>& db_path = std::nullopt,
                                    std::optional<bool> onboarded = std::nullopt,
                                    std::optional<bool> always_show_splash = std::nullopt);

    // save_settings, then wakes the GSPro supervisor so the change applies at once.
    EffectiveSettings apply_shot_source(ManualResetEvent& gspro_reconfigure,
                                        const std::optional<std::string>& source = std::nullopt,
                                        const std::optional<std::string>& db_path = std::nullopt,
                                        std::optional<bool> onboarded = std::nullopt);

    std::string effective_source();
    // The chosen or forced database path, else the located default.
    std::string effective_db_path();
    bool gspro_enabled();
    bool nova_enabled();
    std::string locate_gspro_database_path();

    // The file the settings are read from and written to right now.
    std::filesystem::path settings_path() const;
    // ~/.tarnwick/tarnwick_shot_source.json: the place of last resort for writing, which wins
    // over the data directory once it exists.
    std::filesystem::path user_fallback_path() const;

private:
    EffectiveSettings _effective_from(const Json& stored) const;
    bool _write(const std::filesystem::path& path, const Json& stored) const;

    SettingsPlaces places_;
    std::mutex lock_;
    std::optional<EffectiveSettings> cache_;
};

// The one instance this process uses.
ShotSourceSettings& shot_source_settings();

} // namespace twk
