/*
 * Checks how the database path is found on each platform. A non-blank TWK_GSPRO_DB value wins: it
 * is trimmed, resolved against the working directory and normalised. Otherwise Windows uses the
 * LocalLow sibling of LOCALAPPDATA, or home\AppData when that variable is missing or empty, and
 * every other platform uses home/.local/share. A second test pins down the Windows path normaliser
 * on its own.
 */
#include "helpers/loopback.h"
#include "sources/gspro/locate.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::env_of;

TEST(LocateGsproDatabase, FollowsEachPlatformsRules) {
    // One table row: the platform, its environment, home and working directories, and the exact
    // path expected.
    struct Case {
        Platform platform;
        std::map<std::string, std::string> env;
        std::string home;
        std::string cwd;
        std::string expected;
    };
    // Forward slashes and a trailing slash in LOCALAPPDATA come back as backslashes with no
    // trailing separator, and macOS ignores LOCALAPPDATA entirely.
    const std::vector<Case> cases = {
        {Platform::windows,
         {{"LOCALAPPDATA", "C:\\Users\\Ann\\AppData\\Local"}},
         "C:\\Users\\Ann",
         "C:\\",
         "C:\\Users\\Ann\\AppData\\LocalLow\\GSPro\\GSPro\\GSPro.db"},
        {Platform::windows,
         {{"LOCALAPPDATA", "D:/Profiles/Bo/AppData/Local/"}},
         "C:\\Users\\Bo",
         "C:\\",
         "D:\\Profiles\\Bo\\AppData\\LocalLow\\GSPro\\GSPro\\GSPro.db"},
        {Platform::windows,
         {},
         "C:\\Users\\Cy",
         "C:\\",
         "C:\\Users\\Cy\\AppData\\LocalLow\\GSPro\\GSPro\\GSPro.db"},
        {Platform::windows,
         {{"LOCALAPPDATA", ""}},
         "C:\\Users\\Cy",
         "C:\\",
         "C:\\Users\\Cy\\AppData\\LocalLow\\GSPro\\GSPro\\GSPro.db"},
        {Platform::windows,
         {{"TWK_GSPRO_DB", "  sync\\.\\GSPro.db "}},
         "C:\\Users\\Cy",
         "E:\\golf",
         "E:\\golf\\sync\\GSPro.db"},
        {Platform::windows,
         {{"TWK_GSPRO_DB", "\\\\nas\\share\\..\\GSPro.db"}},
         "C:\\Users\\Cy",
         "E:\\golf",
         "\\\\nas\\share\\GSPro.db"},
        {Platform::macos,
         {{"LOCALAPPDATA", "C:\\ignored"}},
         "/Users/dee",
         "/",
         "/Users/dee/.local/share/GSPro/GSPro.db"},
        {Platform::other, {}, "/home/eve", "/", "/home/eve/.local/share/GSPro/GSPro.db"},
        {Platform::other,
         {{"TWK_GSPRO_DB", "   "}},
         "/home/eve",
         "/",
         "/home/eve/.local/share/GSPro/GSPro.db"},
        {Platform::other,
         {{"TWK_GSPRO_DB", " db/../copy/GSPro.db "}},
         "/home/eve",
         "/srv/range",
         "/srv/range/copy/GSPro.db"},
    };
    for (const Case& c : cases) {
        // Streaming the expected path names the failing row, because the rows have no other label.
        EXPECT_EQ(locate_gspro_database_path_for(c.platform, env_of(c.env), c.home, c.cwd), c.expected)
            << c.expected;
    }
}

TEST(LocateGsproDatabase, WindowsPathsNormaliseLikeTheSystemDoes) {
    // A ".." at a drive root or just under a UNC share is dropped, so "C:\..\..\x" gives "C:\x".
    // Leading ".." in a relative path are kept and stack up, so "..\x\..\..\y" gives "..\..\y". A
    // lone "." stays ".".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\a\\b\\..\\c\\.\\d", "C:\\a\\c\\d"},
        {"C:/a//b/", "C:\\a\\b"},
        {"C:\\..\\..\\x", "C:\\x"},
        {"..\\x\\..\\..\\y", "..\\..\\y"},
        {"\\\\server\\share\\..\\..\\f", "\\\\server\\share\\f"},
        {".", "."},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(normalise_windows_path(path), expected) << path;
}

} // namespace
} // namespace twk
