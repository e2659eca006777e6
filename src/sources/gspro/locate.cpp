/*
 * Works out where GSPro's database should be, and makes paths absolute and normalised in either
 * Windows or POSIX form. Windows paths are handled purely as text, so their rules hold on any
 * host. A Windows path is first split into a drive or share prefix, a root flag and the rest. "."
 * and ".." are resolved over the rest only. A relative path is joined to cwd according to which of
 * prefix and root it has.
 */
#include "sources/gspro/locate.h"

#include "core/text.h"

#include <filesystem>
#include <vector>

namespace twk {

namespace fs = std::filesystem;

namespace {

struct WindowsParts {
    std::string prefix; // "C:" or "\\server\share"
    bool rooted = false;
    std::string rest;
};

WindowsParts split_windows(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    WindowsParts parts;
    // Three leading backslashes do not make a share; such a path falls through to the plain,
    // rooted case.
    if (path.starts_with("\\\\") && path.size() > 2 && path[2] != '\\') {
        // \\server\share is one prefix: ".." never climbs above the share.
        const size_t server_end = path.find('\\', 2);
        const size_t share_end =
            server_end == std::string::npos ? std::string::npos : path.find('\\', server_end + 1);
        // \\srv\share\a\b gives prefix \\srv\share and rest \a\b; \\srv alone becomes the whole
        // prefix.
        parts.prefix = path.substr(0, share_end);
        parts.rooted = true;
        parts.rest = share_end == std::string::npos ? "" : path.substr(share_end);
    } else if (path.size() >= 2 && path[1] == ':') {
        // C:foo keeps prefix C: and rest foo, and is not rooted.
        parts.prefix = path.substr(0, 2);
        parts.rest = path.substr(2);
    } else {
        parts.rest = path;
    }
    if (parts.rest.starts_with('\\')) parts.rooted = true;
    return parts;
}

std::string posix_absolute(const std::string& path) {
    fs::path absolute = fs::absolute(fs::path(path)).lexically_normal();
    std::string text = absolute.string();
    // Drops trailing slashes such as the one lexically_normal leaves after /a/b/, but keeps a lone
    // "/".
    while (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return text;
}

} // namespace

std::string normalise_windows_path(const std::string& path) {
    const WindowsParts parts = split_windows(path);
    std::vector<std::string> kept;
    size_t start = 0;
    // The <= also reads the piece after the final backslash, or the whole rest when there is none.
    while (start <= parts.rest.size()) {
        size_t end = parts.rest.find('\\', start);
        if (end == std::string::npos) end = parts.rest.size();
        const std::string piece = parts.rest.substr(start, end - start);
        start = end + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            // An unrooted path keeps a ".." it cannot climb, so a\..\..\b becomes ..\b.
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
                continue;
            }
            if (parts.rooted) continue; // nothing lies above a root
        }
        kept.push_back(piece);
    }
    // An unrooted path that resolves to nothing, like a\.., becomes "."; a bare C: stays "C:".
    if (parts.prefix.empty() && !parts.rooted && kept.empty()) return ".";
    std::string out = parts.prefix;
    if (parts.rooted) out += '\\';
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += '\\';
        out += kept[i];
    }
    return out;
}

std::string make_absolute_for(Platform platform, const std::string& path, const std::string& cwd) {
    if (platform != Platform::windows) {
        if (!path.empty() && path.front() == '/') return posix_absolute(path);
        return posix_absolute((fs::path(cwd) / path).string());
    }
    const WindowsParts parts = split_windows(path);
    // A drive or share with a root is already absolute.
    if (!parts.prefix.empty() && parts.rooted) return normalise_windows_path(path);
    const WindowsParts base = split_windows(cwd);
    if (parts.rooted) return normalise_windows_path(base.prefix + parts.rest); // "\x" is on cwd's drive
    if (!parts.prefix.empty()) return normalise_windows_path(parts.prefix + "\\" + parts.rest);
    // With cwd C:\a\b, ..\x becomes C:\a\x.
    return normalise_windows_path(cwd + "\\" + path);
}

std::string locate_gspro_database_path_for(Platform platform, const EnvLookup& env, const std::string& home,
                                           const std::string& cwd) {
    // A non-blank override wins and may be relative to cwd.
    if (const auto forced = env("TWK_GSPRO_DB")) {
        const std::string value = trim(*forced);
        if (!value.empty()) return make_absolute_for(platform, value, cwd);
    }
    if (platform == Platform::windows) {
        // GSPro lives in LocalLow, the sibling of the Local folder that LOCALAPPDATA names.
        const auto local = env("LOCALAPPDATA");
        if (local && !local->empty())
            return normalise_windows_path(*local + "\\..\\LocalLow\\GSPro\\GSPro\\GSPro.db");
        return normalise_windows_path(home + "\\AppData\\LocalLow\\GSPro\\GSPro\\GSPro.db");
    }
    // GSPro runs only on Windows; elsewhere we read a copy synchronised into the user's data.
    return (fs::path(home) / ".local" / "share" / "GSPro" / "GSPro.db").string();
}

std::string locate_gspro_database_path() {
    return locate_gspro_database_path_for(Platform::other, getenv_value, home_dir().string(),
                                          fs::current_path().string());
}

} // namespace twk
