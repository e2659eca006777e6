/*
 * Holds the shot-source settings: which source feeds shots, where the GSPro database is, a few
 * flags and the Nova host names. ShotSourceSettings picks a settings file, reads it with
 * read_stored, overlays environment overrides in _effective_from and caches the result under
 * lock_. save_settings merges changes into the file's own contents and writes through _write.
 * _write refuses to overwrite an unreadable file and moves aside one that is not a JSON object.
 * When writing fails, save_settings falls back to the per-user path. One shared instance comes
 * from shot_source_settings.
 */
#include "sources/settings.h"

#include "core/atomic_file.h"
#include "core/text.h"
#include "sources/gspro/locate.h"

#include <fstream>
#include <sstream>

namespace twk {

namespace fs = std::filesystem;

namespace {

// missing and usable may be overwritten, not_an_object is moved aside first, and unreadable is
// never written.
enum class FileState { missing, usable, not_an_object, unreadable };

struct StoredFile {
    Json map = Json::object();
    FileState state = FileState::missing;
};

StoredFile read_stored(const fs::path& path) {
    StoredFile file;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing file is not an error and yields an empty object; from here on, any early return
    // reports unreadable.
    if (status.type() == fs::file_type::not_found) return file;
    file.state = FileState::unreadable;
    if (error || status.type() != fs::file_type::regular) return file;
    std::ifstream in(path, std::ios::binary);
    if (!in) return file;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A read that fails part-way counts as unreadable, not as a file with bad JSON.
    if (in.bad()) return file;
    try {
        Json document = parse_json(bytes.str());
        if (!document.is_object()) {
            file.state = FileState::not_an_object;
            return file;
        }
        file.map = std::move(document);
        file.state = FileState::usable;
    } catch (const std::exception&) {
        file.state = FileState::not_an_object;
    }
    return file;
}

// A value that is not a string, or is blank, gives the fallback; a usable one is trimmed, so " x "
// is used as "x".
std::string text_or(const Json& stored, const char* key, const char* fallback) {
    if (const Json* value = find_member(stored, key)) {
        if (auto text = as_string(*value); text && !is_blank(*text)) return trim(*text);
    }
    return fallback;
}

// Only a value that as_bool reads as true counts; an absent value or any other value reads as
// false.
bool flag(const Json& stored, const char* key) {
    const Json* value = find_member(stored, key);
    return value != nullptr && as_bool(*value).value_or(false);
}

// Builds the list for error messages; with valid sources a and b it gives "('a', 'b')".
std::string sources_list() {
    std::string list = "(";
    for (size_t i = 0; i < VALID_SOURCES.size(); ++i) {
        if (i > 0) list += ", ";
        list += "'" + std::string(VALID_SOURCES[i]) + "'";
    }
    return list + ")";
}

// A file we could not make sense of is set aside rather than replaced, so whatever it held
// can still be recovered by hand.
bool move_aside(const fs::path& path) {
    fs::path aside = path;
    aside += ".corrupt-" + format_local_time("%Y%m%d-%H%M%S");
    std::error_code error;
    // Two set-asides in the same second would collide on the timestamped name, so a random suffix
    // is added.
    if (fs::exists(aside, error)) aside += "-" + random_token(6);
    fs::rename(path, aside, error);
    // A failed rename makes _write give up rather than overwrite.
    if (error) return false;
    console("[gspro] shot-source settings in " + path.string() + " were not a JSON object; kept them as " +
            aside.string());
    return true;
}

} // namespace

// Trims and lowercases before matching, so " GSPro " matches whenever "gspro" is listed; anything
// else yields nothing.
std::optional<std::string> normalise_source(std::string_view value) {
    const std::string name = to_lower_ascii(trim(value));
    for (const char* valid : VALID_SOURCES) {
        if (name == valid) return name;
    }
    return std::nullopt;
}

ShotSourceSettings::ShotSourceSettings(SettingsPlaces places) : places_(std::move(places)) {}

fs::path ShotSourceSettings::user_fallback_path() const {
    return places_.home() / ".tarnwick" / SETTINGS_FILENAME;
}

fs::path ShotSourceSettings::settings_path() const {
    // A blank TWK_SHOT_SOURCE_FILE is ignored, and a relative one is made absolute against the
    // current directory.
    if (const auto forced = places_.env("TWK_SHOT_SOURCE_FILE")) {
        const std::string value = trim(*forced);
        if (!value.empty()) return make_absolute_for(Platform::other, value, fs::current_path().string());
    }
    const fs::path user = user_fallback_path();
    std::error_code error;
    // An existing per-user file wins over the data directory; it is also where save_settings
    // writes when the chosen path fails.
    if (fs::exists(user, error)) return user;
    try {
        return places_.data_dir() / SETTINGS_FILENAME;
    } catch (const std::exception&) {
        return places_.program_dir() / SETTINGS_FILENAME;
    }
}

EffectiveSettings ShotSourceSettings::_effective_from(const Json& stored) const {
    EffectiveSettings effective;
    // An unknown source string falls back to DEFAULT_SOURCE, while a non-string source leaves
    // effective.source as constructed.
    if (const Json* source = find_member(stored, "source")) {
        if (const auto text = as_string(*source))
            effective.source = normalise_source(*text).value_or(DEFAULT_SOURCE);
    }
    if (const Json* db_path = find_member(stored, "db_path"))
        effective.db_path = as_string(*db_path).value_or("");
    effective.onboarded = flag(stored, "onboarded");
    effective.always_show_splash = flag(stored, "always_show_splash");
    effective.nova_host_name = text_or(stored, NOVA_HOST_NAME_KEY, DEFAULT_NOVA_HOST_NAME);
    effective.nova_fallback_host = text_or(stored, NOVA_FALLBACK_HOST_KEY, DEFAULT_FALLBACK_NOVA_HOST);

    // Environment overrides are applied after the file and mark the value locked; an unrecognised
    // TWK_SHOT_SOURCE is ignored, and the file's choice stands.
    if (const auto forced = places_.env("TWK_SHOT_SOURCE")) {
        if (const auto source = normalise_source(*forced)) {
            effective.source = *source;
            effective.source_locked = true;
        }
    }
    if (const auto forced = places_.env("TWK_GSPRO_DB")) {
        const std::string value = trim(*forced);
        if (!value.empty()) {
            effective.db_path = make_absolute_for(Platform::other, value, fs::current_path().string());
            effective.db_path_locked = true;
        }
    }
    return effective;
}

EffectiveSettings ShotSourceSettings::load_settings(bool refresh) {
    std::lock_guard guard(lock_);
    // Callers get a copy of the cached value; refresh forces a reread of both the file and the
    // environment.
    if (cache_ && !refresh) return *cache_;
    cache_ = _effective_from(read_stored(settings_path()).map);
    return *cache_;
}

bool ShotSourceSettings::_write(const fs::path& path, const Json& stored) const {
    // Never replace a file with less than it held: one we cannot read is left alone, and one
    // that is not a JSON object is moved aside first.
    switch (read_stored(path).state) {
    case FileState::unreadable:
        return false;
    case FileState::not_an_object:
        if (!move_aside(path)) return false;
        break;
    case FileState::missing:
    case FileState::usable:
        break;
    }
    try {
        atomic_write_json(path, stored);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

EffectiveSettings ShotSourceSettings::save_settings(const std::optional<std::string>& source,
                                                    const std::optional<std::string>& db_path,
                                                    std::optional<bool> onboarded,
                                                    std::optional<bool> always_show_splash) {
    const fs::path path = settings_path();
    // The file, not the cache: environment overrides must never be written into it.
    Json stored = read_stored(path).map;
    // An invalid source throws before anything is written.
    if (source) {
        const auto valid = normalise_source(*source);
        if (!valid)
            throw InvalidShotSource("invalid shot source '" + *source + "'; expected one of " +
                                    sources_list());
        stored["source"] = *valid;
    }
    if (db_path) {
        const std::string value = trim(*db_path);
        // A blank path is stored as an empty string, which effective_db_path treats as a request
        // to locate the database automatically.
        stored["db_path"] = value.empty()
                                ? std::string()
                                : make_absolute_for(Platform::other, value, fs::current_path().string());
    }
    if (onboarded) stored["onboarded"] = *onboarded;
    if (always_show_splash) stored["always_show_splash"] = *always_show_splash;

    bool written = _write(path, stored);
    bool readable_again = written;
    if (!written) {
        const fs::path fallback = user_fallback_path();
        // The per-user path is tried only when it differs from the one that just failed, so the
        // same file is not written twice.
        if (fallback != path) written = _write(fallback, stored);
        if (!written)
            console("[gspro] could not persist shot-source settings to " + path.string() + " or " +
                    fallback.string() + "; the choice will not survive a restart");
        // A file named by TWK_SHOT_SOURCE_FILE still wins over the per-user copy, so reading
        // it back would undo the choice just made.
        readable_again = written && settings_path() == fallback;
    }
    // The inner braces release lock_ before load_settings, which takes the same non-recursive
    // mutex.
    if (readable_again) {
        {
            std::lock_guard guard(lock_);
            cache_.reset();
        }
        return load_settings(true);
    }
    // The choice still holds for this run, until a refreshing load reads the file again.
    const EffectiveSettings effective = _effective_from(stored);
    std::lock_guard guard(lock_);
    cache_ = effective;
    return effective;
}

EffectiveSettings ShotSourceSettings::apply_shot_source(ManualResetEvent& gspro_reconfigure,
                                                        const std::optional<std::string>& source,
                                                        const std::optional<std::string>& db_path,
                                                        std::optional<bool> onboarded) {
    // Saves first and only then sets the event, so whoever wakes on gspro_reconfigure reads the
    // new settings; always_show_splash is left as stored.
    EffectiveSettings effective = save_settings(source, db_path, onboarded, std::nullopt);
    gspro_reconfigure.set();
    return effective;
}

std::string ShotSourceSettings::effective_source() {
    return load_settings().source;
}

std::string ShotSourceSettings::locate_gspro_database_path() {
    return locate_gspro_database_path_for(places_.platform, places_.env, places_.home().string(),
                                          fs::current_path().string());
}

std::string ShotSourceSettings::effective_db_path() {
    const std::string chosen = load_settings().db_path;
    // Empty means no choice was made, and the database is located afresh on every call.
    return chosen.empty() ? locate_gspro_database_path() : chosen;
}

bool ShotSourceSettings::gspro_enabled() {
    const std::string source = effective_source();
    return source == "gspro" || source == "both";
}

bool ShotSourceSettings::nova_enabled() {
    const std::string source = effective_source();
    return source == "nova" || source == "both";
}

ShotSourceSettings& shot_source_settings() {
    // A function-local static is constructed once, on first use, even when several threads call
    // this at the same time.
    static ShotSourceSettings settings;
    return settings;
}

} // namespace twk
