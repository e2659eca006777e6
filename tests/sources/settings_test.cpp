/*
 * Tests ShotSourceSettings end to end against a temporary directory. SettingsHome supplies the
 * environment, home, data and program directories as callbacks, so a test can change them between
 * calls. The tests cover where the settings file is chosen, how each stored value is validated and
 * trimmed, and how environment overrides lock a value without being stored. They also cover how
 * saving keeps unknown keys and falls back to other places when a write fails, and how the cached
 * settings are refreshed.
 */
#include "helpers/loopback.h"
#include "sources/settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ConsoleCapture;
using testing::list_names;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// The callbacks capture this, so later edits to env, home, data_dir or data_dir_fails are seen by
// the next call. The SettingsHome must outlive any settings object built from it.
struct SettingsHome {
    TempDir dir;
    std::map<std::string, std::string> env;
    // These initialisers read dir, which works only because dir is declared, and so constructed,
    // first.
    fs::path home = dir / "home";
    fs::path data_dir = dir / "data" / "tarnwick";
    bool data_dir_fails = false;

    SettingsPlaces places() {
        SettingsPlaces places;
        // An unset name yields nullopt, which differs from a name set to an empty or blank string.
        places.env = [this](const std::string& name) -> std::optional<std::string> {
            const auto found = env.find(name);
            if (found == env.end()) return std::nullopt;
            return found->second;
        };
        places.home = [this] { return home; };
        places.data_dir = [this] {
            // Lets a test simulate a data directory that cannot be determined.
            if (data_dir_fails) throw std::runtime_error("no data directory");
            return data_dir;
        };
        // The program directory is the last fallback, used when the data directory cannot be
        // determined.
        places.program_dir = [this] { return dir / "program"; };
        return places;
    }
    fs::path data_file() const { return data_dir / SETTINGS_FILENAME; }
    fs::path user_file() const { return home / ".tarnwick" / SETTINGS_FILENAME; }
};

// A folder that cannot be created, even by root: its parent is a regular file.
fs::path impossible_folder(const TempDir& dir) {
    write_file(dir / "plain-file", "x");
    return dir / "plain-file" / "sub";
}

// The location follows a fixed order: the data directory first, the program directory when that
// fails, and an existing per-user file over both. A non-blank TWK_SHOT_SOURCE_FILE beats
// everything, trimmed and resolved against the working directory.
TEST(ShotSourceSettings, SettingsFileLocationIsDecidedOnEveryCall) {
    SettingsHome place;
    ShotSourceSettings settings(place.places());
    EXPECT_EQ(settings.settings_path(), place.data_file());

    place.data_dir_fails = true;
    EXPECT_EQ(settings.settings_path(), place.dir / "program" / SETTINGS_FILENAME);

    // Once the per-user file exists it wins over the data directory.
    write_file(place.user_file(), "{}");
    EXPECT_EQ(settings.settings_path(), place.user_file());

    place.env["TWK_SHOT_SOURCE_FILE"] = "   ";
    EXPECT_EQ(settings.settings_path(), place.user_file());
    place.env["TWK_SHOT_SOURCE_FILE"] = " custom/choice.json ";
    EXPECT_EQ(settings.settings_path(), fs::current_path() / "custom" / "choice.json");
}

TEST(ShotSourceSettings, StoredValuesOfTheWrongShapeFallBackToDefaults) {
    struct Case {
        std::string file;
        EffectiveSettings expected;
    };
    EffectiveSettings chosen;
    chosen.source = "gspro";
    chosen.db_path = "/games/GSPro.db";
    chosen.onboarded = true;
    chosen.always_show_splash = true;
    chosen.nova_host_name = "range-nova.local";
    chosen.nova_fallback_host = "10.1.2.3";
    // An empty file string means no file is written at all. Non-objects, broken JSON, a bare
    // string, wrong types, a blank host name and an unknown source all give the defaults. Numbers
    // are not read as booleans. A valid source is trimmed and lower-cased, so " GSPro " becomes
    // "gspro", and host names are trimmed.
    const std::vector<Case> cases = {
        {"", {}},
        {R"({"source": " GSPro ", "db_path": "/games/GSPro.db", "onboarded": true, "always_show_splash": true,
            "nova_host_name": " range-nova.local ", "nova_fallback_host": "10.1.2.3"})",
         chosen},
        {"[1, 2, 3]", {}},
        {"{not json", {}},
        {"\"nova\"", {}},
        {R"({"source": 5, "db_path": 7, "onboarded": "yes", "always_show_splash": 1,
            "nova_host_name": "  ", "nova_fallback_host": false})",
         {}},
        {R"({"source": "tv"})", {}},
    };
    for (const Case& c : cases) {
        SettingsHome place;
        if (!c.file.empty()) write_file(place.data_file(), c.file);
        ShotSourceSettings settings(place.places());
        EXPECT_EQ(settings.load_settings(), c.expected) << c.file;
    }
}

TEST(ShotSourceSettings, EnvironmentOverridesAreLockedAndNeverStored) {
    SettingsHome place;
    write_file(place.data_file(),
               R"({"source": "both", "db_path": "/mine/GSPro.db", "keep": [1, {"a": 2}]})");
    ShotSourceSettings settings(place.places());

    // An invalid source and a blank database path in the environment are ignored and lock nothing.
    place.env["TWK_SHOT_SOURCE"] = "tv";
    place.env["TWK_GSPRO_DB"] = "   ";
    EffectiveSettings effective = settings.load_settings(true);
    EXPECT_EQ(effective.source, "both");
    EXPECT_FALSE(effective.source_locked);
    EXPECT_EQ(effective.db_path, "/mine/GSPro.db");
    EXPECT_FALSE(effective.db_path_locked);

    // Valid values are trimmed and locked. The source is lower-cased, and a relative database path
    // becomes absolute against the working directory.
    place.env["TWK_SHOT_SOURCE"] = " GSPro ";
    place.env["TWK_GSPRO_DB"] = " forced/GSPro.db ";
    effective = settings.load_settings(true);
    EXPECT_EQ(effective.source, "gspro");
    EXPECT_TRUE(effective.source_locked);
    EXPECT_EQ(effective.db_path, (fs::current_path() / "forced" / "GSPro.db").string());
    EXPECT_TRUE(effective.db_path_locked);
    EXPECT_TRUE(settings.gspro_enabled());
    EXPECT_FALSE(settings.nova_enabled());

    // The golfer's own choice is stored while the variable keeps forcing the source.
    effective = settings.save_settings(std::string("nova"), std::nullopt, true);
    EXPECT_EQ(effective.source, "gspro");
    EXPECT_TRUE(effective.onboarded);
    const Json stored = parse_json(read_file(place.data_file()));
    EXPECT_EQ(dump_json(stored, -1),
              R"({"source": "nova", "db_path": "/mine/GSPro.db", "keep": [1, {"a": 2}], "onboarded": true})");

    // Without the variables the stored choice is back.
    place.env.clear();
    effective = settings.load_settings(true);
    EXPECT_EQ(effective.source, "nova");
    EXPECT_FALSE(effective.source_locked);
    EXPECT_EQ(effective.db_path, "/mine/GSPro.db");
}

TEST(ShotSourceSettings, SavingKeepsUnknownKeysAndWritesTwoSpaceIndentedJson) {
    SettingsHome place;
    write_file(place.data_file(), R"({"future_key": {"x": 1}, "source": 17, "onboarded": false})");
    ShotSourceSettings settings(place.places());

    // The fourth argument is always_show_splash. The untouched source 17 and onboarded false stay
    // as stored, and the new keys are appended after them. A relative path is saved as an absolute
    // one.
    settings.save_settings(std::nullopt, std::string(" relative/GSPro.db "), std::nullopt, true);
    EXPECT_EQ(read_file(place.data_file()), "{\n"
                                            "  \"future_key\": {\n"
                                            "    \"x\": 1\n"
                                            "  },\n"
                                            "  \"source\": 17,\n"
                                            "  \"onboarded\": false,\n"
                                            "  \"db_path\": \"" +
                                                (fs::current_path() / "relative" / "GSPro.db").string() +
                                                "\",\n"
                                                "  \"always_show_splash\": true\n"
                                                "}");

    // A blank path means "find it automatically".
    const EffectiveSettings effective = settings.save_settings(std::nullopt, std::string("   "));
    EXPECT_EQ(effective.db_path, "");
    EXPECT_EQ(parse_json(read_file(place.data_file()))["db_path"], "");
    EXPECT_EQ(settings.effective_db_path(), (place.home / ".local/share/GSPro/GSPro.db").string());
    // Only the settings file remains, so saving leaves no temporary or backup files behind.
    EXPECT_EQ(list_names(place.data_dir), std::vector<std::string>{SETTINGS_FILENAME});
}

TEST(ShotSourceSettings, AnInvalidSourceIsRefusedAndNothingChanges) {
    SettingsHome place;
    const std::string before = R"({"source": "gspro", "extra": true})";
    write_file(place.data_file(), before);
    ShotSourceSettings settings(place.places());
    ASSERT_EQ(settings.effective_source(), "gspro");

    try {
        // A rejected source also blocks the database path given in the same call. The file stays
        // byte for byte the same and db_path still loads as empty.
        settings.save_settings(std::string("tv"), std::string("/elsewhere.db"), true);
        FAIL() << "an invalid source was accepted";
    } catch (const InvalidShotSource& error) {
        EXPECT_STREQ(error.what(), "invalid shot source 'tv'; expected one of ('nova', 'gspro', 'both')");
    }
    EXPECT_EQ(read_file(place.data_file()), before);
    EXPECT_EQ(settings.load_settings().db_path, "");
    ManualResetEvent reconfigure;
    // An empty source is refused too, and the reconfigure event stays unset.
    EXPECT_THROW(settings.apply_shot_source(reconfigure, std::string("")), InvalidShotSource);
    EXPECT_FALSE(reconfigure.is_set());
}

TEST(ShotSourceSettings, AFileThatIsNotAnObjectIsSetAsideNotOverwritten) {
    SettingsHome place;
    write_file(place.data_file(), "[\"my notes\"]");
    ShotSourceSettings settings(place.places());
    EXPECT_EQ(settings.load_settings(), EffectiveSettings{});

    ConsoleCapture console;
    // Saving over a non-object renames the old file with a ".corrupt-" suffix, writes a fresh
    // object with only the new value and logs where the old content went.
    settings.save_settings(std::string("both"));
    EXPECT_EQ(parse_json(read_file(place.data_file())), Json({{"source", "both"}}));
    const auto names = list_names(place.data_dir);
    ASSERT_EQ(names.size(), 2u);
    // The data folder holds exactly two names, so the aside file is whichever one is not the
    // settings file.
    const std::string aside = names[0] == SETTINGS_FILENAME ? names[1] : names[0];
    EXPECT_TRUE(aside.starts_with(std::string(SETTINGS_FILENAME) + ".corrupt-")) << aside;
    EXPECT_EQ(read_file(place.data_dir / aside), "[\"my notes\"]");
    EXPECT_TRUE(console.has_line("[gspro] shot-source settings in " + place.data_file().string() +
                                 " were not a JSON object; kept them as " +
                                 (place.data_dir / aside).string()));
}

TEST(ShotSourceSettings, AnUnwritableDataFolderFallsBackToTheUserFile) {
    SettingsHome place;
    place.data_dir = impossible_folder(place.dir);
    ShotSourceSettings settings(place.places());
    // The data folder cannot be created, so the save goes to home/.tarnwick instead.
    const EffectiveSettings effective = settings.save_settings(std::string("gspro"), std::nullopt, true);
    EXPECT_EQ(effective.source, "gspro");
    EXPECT_EQ(parse_json(read_file(place.user_file())), Json({{"source", "gspro"}, {"onboarded", true}}));

    // The next start reads it from there.
    ShotSourceSettings next_start(place.places());
    EXPECT_EQ(next_start.settings_path(), place.user_file());
    EXPECT_EQ(next_start.effective_source(), "gspro");
}

TEST(ShotSourceSettings, AnUnwritableForcedFileKeepsTheChoiceForThisRun) {
    SettingsHome place;
    write_file(place.dir / "plain-file", "not a folder");
    // The forced path sits under a regular file, so it cannot be written.
    place.env["TWK_SHOT_SOURCE_FILE"] = (place.dir / "plain-file" / "settings.json").string();
    ShotSourceSettings settings(place.places());
    const EffectiveSettings effective = settings.save_settings(std::string("gspro"));
    EXPECT_EQ(effective.source, "gspro");
    EXPECT_EQ(settings.effective_source(), "gspro");
    // The save falls back to the per-user file, and the choice also stays in memory for this run.
    EXPECT_EQ(parse_json(read_file(place.user_file()))["source"], "gspro");
}

TEST(ShotSourceSettings, WhenNothingCanBeWrittenTheChoiceLastsOnlyThisRun) {
    SettingsHome place;
    place.data_dir = impossible_folder(place.dir);
    place.home = place.dir / "plain-file" / "home";
    ShotSourceSettings settings(place.places());
    ConsoleCapture console;

    // With neither place writable, the choice lives only in the cache, and one console line names
    // both paths that failed.
    const EffectiveSettings effective = settings.save_settings(std::string("both"));
    EXPECT_EQ(effective.source, "both");
    EXPECT_EQ(settings.effective_source(), "both");
    EXPECT_TRUE(console.has_line("[gspro] could not persist shot-source settings to " +
                                 place.data_file().string() + " or " + place.user_file().string() +
                                 "; the choice will not survive a restart"));
    // A forced re-read finds no file and returns the default source, "nova".
    EXPECT_EQ(settings.load_settings(true).source, "nova");
}

TEST(ShotSourceSettings, TheCacheServesCopiesUntilARefreshOrASave) {
    SettingsHome place;
    write_file(place.data_file(), R"({"source": "gspro"})");
    ShotSourceSettings settings(place.places());
    ASSERT_EQ(settings.effective_source(), "gspro");

    write_file(place.data_file(), R"({"source": "both"})");
    // effective_source() serves the cached copy and does not see the file changed underneath it.
    EXPECT_EQ(settings.effective_source(), "gspro");
    // Passing true forces a re-read from disk.
    EXPECT_EQ(settings.load_settings(true).source, "both");

    ManualResetEvent reconfigure;
    // apply_shot_source lower-cases "NOVA", sets the reconfigure event and updates the cache.
    const EffectiveSettings effective = settings.apply_shot_source(reconfigure, std::string("NOVA"));
    EXPECT_TRUE(reconfigure.is_set());
    EXPECT_EQ(effective.source, "nova");
    EXPECT_EQ(settings.effective_source(), "nova");
}

TEST(ShotSourceSettings, EachSourceEnablesItsOwnShots) {
    struct Case {
        const char* source;
        bool nova;
        bool gspro;
    };
    // "both" enables both shot sources, and each of the other two enables only its own.
    for (const Case c : {Case{"nova", true, false}, Case{"gspro", false, true}, Case{"both", true, true}}) {
        SettingsHome place;
        ShotSourceSettings settings(place.places());
        settings.save_settings(std::string(c.source));
        EXPECT_EQ(settings.nova_enabled(), c.nova) << c.source;
        EXPECT_EQ(settings.gspro_enabled(), c.gspro) << c.source;
    }
}

} // namespace
} // namespace twk
