/*
 * Tests how the data folder is chosen and filled. data_dir_for picks the folder from the platform,
 * an environment lookup and a home path, and legacy_dirs_for lists older places to look.
 * prepare_data_dir creates the folder and copies history files and pressure traces from those
 * places without changing them. The migration tests compare snapshots of whole trees, so any
 * extra, missing or altered file fails.
 */
#include "core/user_data.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <map>

namespace twk {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// Builds an EnvLookup that answers from a fixed map and gives nullopt for any other name, so each
// case controls the whole environment.
EnvLookup env_of(std::map<std::string, std::string> values) {
    return [values](const std::string& name) -> std::optional<std::string> {
        auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

TEST(DataDir, FollowsEachPlatformsConvention) {
    struct Case {
        Platform platform;
        std::map<std::string, std::string> env;
        std::string expected;
    };
    // Elsewhere only an absolute, non-empty XDG_DATA_HOME is used; on Windows an empty or unset
    // LOCALAPPDATA falls back to home/AppData/Local; macOS ignores XDG_DATA_HOME.
    const std::vector<Case> cases = {
        {Platform::other, {}, "/home/g/.local/share/tarnwick"},
        {Platform::other, {{"XDG_DATA_HOME", "/data/xdg"}}, "/data/xdg/tarnwick"},
        {Platform::other, {{"XDG_DATA_HOME", "relative/xdg"}}, "/home/g/.local/share/tarnwick"},
        {Platform::other, {{"XDG_DATA_HOME", ""}}, "/home/g/.local/share/tarnwick"},
        {Platform::windows,
         {{"LOCALAPPDATA", "/c/Users/g/AppData/Local"}},
         "/c/Users/g/AppData/Local/tarnwick"},
        {Platform::windows, {{"LOCALAPPDATA", ""}}, "/home/g/AppData/Local/tarnwick"},
        {Platform::windows, {}, "/home/g/AppData/Local/tarnwick"},
        {Platform::macos, {{"XDG_DATA_HOME", "/data/xdg"}}, "/home/g/Library/Application Support/tarnwick"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(data_dir_for(c.platform, env_of(c.env), "/home/g").string(), c.expected);
    }
}

TEST(DataDir, LegacyPlacesDependOnHowTheProgramRuns) {
    // With true only the second argument comes back; with false the fourth argument's folder comes
    // before the third argument, and a nullopt fourth adds nothing.
    EXPECT_EQ(legacy_dirs_for(true, "/src", "/src/build/bin", "/apps/T.AppImage"),
              std::vector<fs::path>{"/src"});
    EXPECT_EQ(legacy_dirs_for(false, "/src", "/opt/t", "/apps/T.AppImage"),
              (std::vector<fs::path>{"/apps", "/opt/t"}));
    EXPECT_EQ(legacy_dirs_for(false, "/src", "/opt/t", std::nullopt), std::vector<fs::path>{"/opt/t"});
}

// Every file under a folder with its bytes, to prove nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Files are keyed by their path relative to root, so snapshots of equal trees compare equal; a
    // missing root gives an empty map.
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = read_file(entry.path());
    }
    return files;
}

TEST(Migration, WithNothingToMigrateOnlyTheFolderIsCreated) {
    TempDir home;
    const fs::path target = home / "data/tarnwick";
    fs::create_directories(home / "legacy");
    // The legacy folder is empty, yet the two-level target is still created.
    prepare_data_dir(target, {home / "legacy"});
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(fs::is_empty(target));
}

TEST(Migration, CopiesHistorySideFilesAndTracesWithoutTouchingOriginals) {
    TempDir home;
    const fs::path legacy = home / "legacy";
    const fs::path target = home / "data";
    write_file(legacy / HISTORY_NAME, R"({"sessions": []})");
    write_file(legacy / INDEX_HISTORY_NAME, "[1]");
    write_file(legacy / COMBINE_HISTORY_NAME, "[2]");
    write_file(legacy / "pressure_traces/123.json.gz", "gz");
    write_file(legacy / "pressure_traces/notes.txt", "not a trace");
    const auto before = snapshot(legacy);

    prepare_data_dir(target, {legacy});
    EXPECT_EQ(snapshot(legacy), before);
    EXPECT_EQ(read_file(target / HISTORY_NAME), R"({"sessions": []})");
    EXPECT_EQ(read_file(target / INDEX_HISTORY_NAME), "[1]");
    EXPECT_EQ(read_file(target / "pressure_traces/123.json.gz"), "gz");
    // The .json.gz trace is copied but notes.txt is not.
    EXPECT_FALSE(fs::exists(target / "pressure_traces/notes.txt"));
    // No name with the .migrate- prefix may remain in the target.
    for (const auto& name : testing::list_names(target))
        EXPECT_FALSE(name.starts_with(".migrate-")) << name;

    // Running again changes nothing.
    const auto migrated = snapshot(target);
    // A second run over the same sources must leave every target file byte for byte as it was.
    prepare_data_dir(target, {legacy});
    EXPECT_EQ(snapshot(target), migrated);
}

TEST(Migration, AnExistingHistoryIsKeptWhileMissingTracesStillArrive) {
    TempDir home;
    const fs::path first = home / "first";
    const fs::path second = home / "second";
    const fs::path target = home / "data";
    write_file(target / HISTORY_NAME, "[\"mine\"]");
    write_file(target / INDEX_HISTORY_NAME, "mine");
    write_file(first / HISTORY_NAME, "[\"first\"]");
    write_file(first / INDEX_HISTORY_NAME, "theirs");
    write_file(first / "pressure_traces/a.json.gz", "a");
    write_file(second / "pressure_traces/b.json.gz", "b");

    // The target's own history and index file win over the legacy ones, while traces from both
    // legacy folders are added.
    prepare_data_dir(target, {first, second});
    EXPECT_EQ(read_file(target / HISTORY_NAME), "[\"mine\"]");
    EXPECT_EQ(read_file(target / INDEX_HISTORY_NAME), "mine");
    EXPECT_EQ(read_file(target / "pressure_traces/a.json.gz"), "a");
    EXPECT_EQ(read_file(target / "pressure_traces/b.json.gz"), "b");
}

TEST(Migration, OnlyTheFirstLegacyHistoryIsImported) {
    TempDir home;
    write_file(home / "one" / HISTORY_NAME, "[\"one\"]");
    write_file(home / "two" / HISTORY_NAME, "[\"two\"]");
    // Both folders hold a history; the one earlier in the list is the one copied.
    prepare_data_dir(home / "data", {home / "one", home / "two"});
    EXPECT_EQ(read_file(home / "data" / HISTORY_NAME), "[\"one\"]");
}

TEST(Migration, AnInvalidLegacyHistoryFailsAndChangesNothing) {
    for (const std::string& content : {std::string("42"), std::string("{not json")}) {
        TempDir home;
        const fs::path legacy = home / "legacy";
        const fs::path target = home / "data";
        write_file(legacy / HISTORY_NAME, content);
        write_file(legacy / "pressure_traces/t.json.gz", "t");
        // The snapshot covers all of home, so no file may be added or changed anywhere, the trace
        // included.
        const auto before = snapshot(home.path());
        try {
            prepare_data_dir(target, {legacy});
            FAIL() << "migration of " << content << " should fail";
        } catch (const std::exception& error) {
            if (content == "42") {
                // 42 is valid JSON yet rejected as a history, with this exact message; the message
                // for the unparsable text is not checked.
                EXPECT_EQ(std::string(error.what()),
                          "Invalid legacy history: " + (legacy / HISTORY_NAME).string());
            }
        }
        // The history was checked before anything was copied.
        EXPECT_EQ(snapshot(home.path()), before);
    }
}

TEST(Migration, ALegacyFolderThatIsTheTargetIsSkipped) {
    TempDir home;
    write_file(home / "data" / HISTORY_NAME, "[]");
    // Both entries name the target, one through data/../data; each must be skipped without error
    // and nothing added.
    EXPECT_NO_THROW(prepare_data_dir(home / "data", {home / "data", home / "data/../data"}));
    EXPECT_EQ(testing::list_names(home / "data"), std::vector<std::string>{HISTORY_NAME});
}

} // namespace
} // namespace twk
