/*
 * Works out where the program keeps per-user data and where its read-only files are, then fills
 * the data directory from older locations. get_data_dir and running_from_source each work out
 * their answer once per process and keep it, so later changes to the environment or working
 * directory do not move them. prepare_data_dir takes a target and the list legacy_data_dirs gives.
 * It never overwrites a file, so the first legacy directory that holds a file is the one whose
 * copy lands.
 */
#include "core/user_data.h"

#include "core/atomic_file.h"
#include "core/json.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace twk {

namespace fs = std::filesystem;

std::optional<std::string> getenv_value(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

fs::path home_dir() {
    // An empty HOME counts as unset. The password-database entry for the real user id is tried
    // next, and the current directory is the last resort.
    if (auto home = getenv_value("HOME"); home && !home->empty()) return fs::path(*home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return fs::path(entry->pw_dir);
    return fs::current_path();
}

fs::path data_dir_for(Platform platform, const EnvLookup& env, const fs::path& home) {
    switch (platform) {
    case Platform::windows: {
        const auto local = env("LOCALAPPDATA");
        // A set, non-empty LOCALAPPDATA wins over the default under the home directory.
        if (local && !local->empty()) return fs::path(*local) / "tarnwick";
        return home / "AppData" / "Local" / "tarnwick";
    }
    case Platform::macos:
        return home / "Library" / "Application Support" / "tarnwick";
    case Platform::other:
        break;
    }
    const auto xdg = env("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an unset one. With XDG_DATA_HOME=data and home
    // /home/u, the result falls back to /home/u/.local/share plus the program's folder.
    if (xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) return fs::path(*xdg) / "tarnwick";
    return home / ".local" / "share" / "tarnwick";
}

fs::path get_data_dir() {
    // Platform::other selects the XDG rule with the real environment. The static fixes the result
    // on the first call.
    static const fs::path dir = data_dir_for(Platform::other, getenv_value, home_dir());
    return dir;
}

fs::path history_path() {
    return get_data_dir() / HISTORY_NAME;
}

namespace {

fs::path executable_dir() {
    std::error_code error;
    // /proc/self/exe links to the running binary on Linux. Where it cannot be read, the current
    // directory stands in.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return fs::current_path();
    return exe.parent_path();
}

bool is_inside(const fs::path& path, const fs::path& root) {
    const fs::path p = path.lexically_normal();
    const fs::path r = root.lexically_normal();
    auto pi = p.begin();
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
        // Paths are compared component by component after lexical normalisation only, with no
        // links resolved, and an empty component (as from a trailing slash on the root) is
        // skipped. Example: root /src/app/ contains /src/app/build but not /src/apple.
        if (ri->empty()) continue;
        if (pi == p.end() || *pi != *ri) return false;
    }
    return true;
}

} // namespace

bool running_from_source() {
    static const bool from_source = [] {
        const fs::path root = TWK_SOURCE_ROOT;
        std::error_code error;
        // Both tests must pass: the root must exist as a directory at run time, and the executable
        // must sit inside it.
        return fs::is_directory(root, error) && is_inside(executable_dir(), root);
    }();
    return from_source;
}

fs::path bundle_dir() {
    return running_from_source() ? fs::path(TWK_SOURCE_ROOT) : executable_dir();
}

std::vector<fs::path> legacy_dirs_for(bool from_source, const fs::path& source_root,
                                      const fs::path& executable_dir,
                                      const std::optional<std::string>& appimage) {
    // A source run looks only at the source root. Otherwise, with APPIMAGE=/opt/x/a.AppImage, the
    // list is /opt/x and then the executable's directory.
    if (from_source) return {source_root};
    std::vector<fs::path> dirs;
    if (appimage && !appimage->empty()) dirs.push_back(fs::path(*appimage).parent_path());
    dirs.push_back(executable_dir);
    return dirs;
}

std::vector<fs::path> legacy_data_dirs() {
    return legacy_dirs_for(running_from_source(), TWK_SOURCE_ROOT, executable_dir(),
                           getenv_value("APPIMAGE"));
}

namespace {

bool same_directory(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // equivalent reports an error when either path is missing, so the fallback compares the
    // resolved spellings instead.
    if (fs::equivalent(a, b, error)) return true;
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

bool is_regular(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

void check_legacy_history(const fs::path& path) {
    // Reads and parses the whole file. Text that does not parse, or parses to something other than
    // an object or array, throws and stops the import.
    const Json document = parse_json(read_text_file(path.string()));
    if (!document.is_object() && !document.is_array())
        throw std::runtime_error("Invalid legacy history: " + path.string());
}

} // namespace

void prepare_data_dir(const fs::path& target, const std::vector<fs::path>& legacy_dirs) {
    std::error_code error;
    // A directory that already exists is not an error. Any other failure becomes OsError naming
    // the target.
    fs::create_directories(target, error);
    if (error) throw OsError(error.value(), target);

    for (const fs::path& legacy : legacy_dirs) {
        if (same_directory(legacy, target)) continue;

        const fs::path legacy_history = legacy / HISTORY_NAME;
        // The decision is made, and the legacy history is checked, before anything is copied from
        // this directory. A corrupt history therefore throws before any file from this directory
        // is copied.
        const bool import_history = !fs::exists(target / HISTORY_NAME, error) && is_regular(legacy_history);
        if (import_history) check_legacy_history(legacy_history);

        for (const char* name : {INDEX_HISTORY_NAME, COMBINE_HISTORY_NAME}) {
            // A side file is copied only when the target lacks it. An error from the exists check
            // counts as absent.
            if (is_regular(legacy / name) && !fs::exists(target / name, error))
                copy_without_overwrite(legacy / name, target / name);
        }

        const fs::path legacy_traces = legacy / PRESSURE_TRACES_DIR;
        if (fs::is_directory(legacy_traces, error)) {
            const fs::path target_traces = target / PRESSURE_TRACES_DIR;
            for (const auto& entry : fs::directory_iterator(legacy_traces)) {
                const std::string name = entry.path().filename().string();
                // Only regular files ending in .json.gz are taken; subdirectories and other names
                // are skipped.
                if (!entry.is_regular_file() || !name.ends_with(".json.gz")) continue;
                if (!fs::exists(target_traces / name, error))
                    copy_without_overwrite(entry.path(), target_traces / name);
            }
        }

        // The history goes last, so the traces and side files it refers to are already there.
        if (import_history) copy_without_overwrite(legacy_history, target / HISTORY_NAME);
    }
}

} // namespace twk
