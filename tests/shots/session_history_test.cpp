/*
 * Exercises loading and saving of the session history file through StoreFixture, each test in its
 * own temporary folder. The tests cover the file's key order and byte-exact round trips, and
 * recovery from legacy, bare-list, unreadable and half-written files. They also check that save
 * failures keep the previous file and reach the user. Each test drives store and history calls,
 * then inspects the result on disk through read_file, saved() or list_names, and through the
 * notices and scripted dialogs recorded by the manual host. Console output is captured with
 * console_of so the exact [!], [*] and [+] lines can be asserted. Dialogs queued by a failure show
 * up in host.scripted.errors only after host.advance lets the host run its pending work.
 */
#include "core/atomic_file.h"
#include "core/user_data.h"
#include "store_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::console_of;
using testing::FileSizeLimit;
using testing::list_names;
using testing::make_shot;
using testing::ManualHost;
using testing::read_file;
using testing::StoreFixture;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// Folder of on-disk sample files, given to the build through TWK_TEST_FIXTURES.
const std::string FIXTURES = TWK_TEST_FIXTURES;

TEST(HistoryFile, SavedFileHasTheSixKeysInOrderAndKeepsUnknownKeys) {
    StoreFixture f;
    Json shot = make_shot(1);
    // An unknown nested key on a shot must survive the save untouched.
    shot["device_secret_sauce"] = {{"nested", Json::array({1, 2, 3})}};
    f.store.append_shot(shot);
    f.equipment.clubs.push_back("Mini Driver");
    f.equipment.balls = {"Pro V1", "Chrome Soft"};
    f.equipment.current_ball = "Chrome Soft";
    f.equipment.is_left_handed = true;
    f.equipment.bag = default_bag();
    ASSERT_TRUE(f.history.save_session_to_file());

    const Json saved = f.saved();
    std::vector<std::string> keys;
    for (const auto& [key, value] : saved.items())
        keys.push_back(key);
    // Key order is part of the format: items() is read in stored order and must give exactly these
    // six keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"sessions", "custom_clubs", "bag", "is_left_handed", "balls",
                                              "current_ball"}));
    EXPECT_EQ(saved["custom_clubs"], Json::array({"Mini Driver"}));
    // Balls are written as objects with a name, even though EquipmentState holds them as plain
    // strings.
    EXPECT_EQ(saved["balls"], parse_json(R"([{"name": "Pro V1"}, {"name": "Chrome Soft"}])"));
    EXPECT_EQ(saved["sessions"][0]["shots"][0], shot);
    // The bytes on disk must equal dump_json of the parsed file, which pins the exact formatting.
    EXPECT_EQ(read_file(f.path), dump_json(saved));

    // A second application reading the file gets everything back.
    EquipmentState equipment;
    ManualHost host;
    // A separate EquipmentState, host and SessionParts read the same path, so nothing but the file
    // is shared with the writer.
    testing::SessionParts reloaded(f.path, equipment, host);
    reloaded.history.load_session_history();
    EXPECT_EQ(reloaded.store.session_shots()[0], shot);
    EXPECT_TRUE(equipment.is_left_handed);
    EXPECT_EQ(equipment.current_ball, "Chrome Soft");
    EXPECT_TRUE(equipment.has_club("Mini Driver"));
}

TEST(HistoryFile, AFileFromTheOlderProgramSavesBackUnchanged) {
    StoreFixture f;
    const std::string original = read_file(FIXTURES + "/legacy_history.json");
    write_file(f.path, original);
    f.history.load_session_history();
    EXPECT_EQ(f.store.sessions().size(), 2u);
    EXPECT_FALSE(f.host.notices.copy_feedback);
    ASSERT_TRUE(f.history.save_session_to_file());
    // Byte-for-byte equality: loading and then saving an older file must not reformat, reorder or
    // drop anything.
    EXPECT_EQ(read_file(f.path), original);
}

TEST(HistoryFile, ChangesToOneSessionReachTheFileWhileOthersAreReused) {
    StoreFixture f;
    f.add_shots(3);
    f.store.create_new_session("B");
    f.add_shots(2);
    ASSERT_TRUE(f.history.save_session_to_file());
    f.store.switch_session(0);
    // edit_shot hands back a writable record; marking it excluded and appending a shot change only
    // session 0.
    f.store.edit_shot(1)["excluded"] = true;
    f.store.append_shot(make_shot(77));
    ASSERT_TRUE(f.history.save_session_to_file());
    const Json saved = f.saved();
    EXPECT_EQ(saved["sessions"][0]["shots"][1]["excluded"], true);
    // Session 0 now holds 3 + 1 = 4 shots while session 1 keeps its 2.
    EXPECT_EQ(saved["sessions"][0]["shots"].size(), 4u);
    EXPECT_EQ(saved["sessions"][1]["shots"].size(), 2u);
    EXPECT_EQ(read_file(f.path), dump_json(saved));
}

TEST(Loading, ABareListOfSessionsLoadsWithTheDefaultBag) {
    StoreFixture f;
    // A top-level array instead of an object is taken as the session list; with no bag or
    // handedness keys, the defaults apply.
    write_file(f.path,
               R"([{"id": "s1", "name": "One", "created_at": "2024-01-01 10:00", "shots": [{"type": "shot"}]},
                           {"id": "s2", "name": "Two", "created_at": "2024-01-02 10:00", "shots": []}])");
    f.history.load_session_history();
    EXPECT_EQ(f.store.sessions().size(), 2u);
    EXPECT_EQ(f.session_name(0), "One");
    EXPECT_EQ(f.equipment.bag, default_bag());
    EXPECT_FALSE(f.equipment.is_left_handed);
}

TEST(Loading, CopiesLeftByAKilledSaveAreRemovedOnceTheyAreAnHourOld) {
    StoreFixture f;
    write_file(f.path, R"({"sessions": []})");
    // Leftover copies are named dot, history name, dash, suffix, .tmp; only those with a suffix
    // like the writer's own and older than an hour may be removed.
    const std::string prefix = "." + std::string(HISTORY_NAME) + "-";
    const auto age = [](const fs::path& path, std::chrono::minutes minutes) {
        write_file(path, "{\"sessions\": [");
        // Back-dates the modification time by the given minutes, so age is tested without waiting.
        fs::last_write_time(path, fs::file_time_type::clock::now() - minutes);
    };
    age(f.dir / (prefix + "ab_d1234.tmp"), std::chrono::minutes(61)); // left by a killed save
    age(f.dir / (prefix + "zyxw9876.tmp"), std::chrono::minutes(5));  // maybe another copy's save
    age(f.dir / (prefix + "short.tmp"), std::chrono::minutes(600));   // not a name our writes use
    age(f.dir / ".aim.json-abcdefgh.tmp", std::chrono::minutes(600)); // another file's
    age(f.dir / "notes.tmp", std::chrono::minutes(600));

    const std::string out = console_of([&] { f.history.load_session_history(); });
    EXPECT_NE(out.find("[*] Removed 1 unfinished history copy left by an interrupted save"),
              std::string::npos)
        << out;
    // The expected names are sorted to match the sorted order list_names returns.
    std::vector<std::string> kept = {prefix + "short.tmp", prefix + "zyxw9876.tmp", ".aim.json-abcdefgh.tmp",
                                     HISTORY_NAME, "notes.tmp"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(list_names(f.dir.path()), kept);
    // The history itself has an empty session list, so the single start session remains.
    EXPECT_EQ(f.store.sessions().size(), 1u);
}

TEST(Loading, AnEmptySessionListKeepsTheStartSession) {
    StoreFixture f;
    // An empty session list still lets the other keys, such as is_left_handed, apply.
    write_file(f.path, R"({"sessions": [], "is_left_handed": true})");
    f.history.load_session_history();
    ASSERT_EQ(f.store.sessions().size(), 1u);
    EXPECT_EQ(f.session_name(0), "Session 1 - 7 Iron");
    EXPECT_TRUE(f.equipment.is_left_handed);
}

TEST(Loading, EquipmentIsCompletedFromDefaultsAndCustomClubs) {
    StoreFixture f;
    // Mixed input: a blank custom club, a custom club that is already a default, a bag record for
    // an unknown club, and balls that are not objects with a usable name.
    write_file(f.path, R"({"sessions": [], "custom_clubs": ["Mini Driver", "", "7 Iron", "56°"],
        "bag": [{"name": "7 Iron", "loft_deg": 30.0}, {"name": "Mystery", "lie_deg": 61.0}, {"name": "Mini Driver", "lie_deg": 55.0}],
        "balls": [{"name": "Pro V1"}, {"name": ""}, "loose", {"name": 7}, {"other": 1}],
        "current_ball": "pro v1"})");
    const std::string out = console_of([&] { f.history.load_session_history(); });
    // bag[0] is the 7 Iron record; its lie_deg of 62.5 was not in the file and is filled from the
    // defaults.
    EXPECT_EQ(f.equipment.bag[0]["lie_deg"], 62.5);
    EXPECT_EQ(f.equipment.bag[1]["lie_deg"], 61.0);
    EXPECT_TRUE(f.equipment.has_club("Mystery"));
    // Only "Pro V1" and the number 7 survive, the number turned into text; the blank name, the
    // bare string and the object without a name are dropped.
    EXPECT_EQ(f.equipment.balls, (std::vector<std::string>{"Pro V1", "7"}));
    EXPECT_FALSE(f.equipment.current_ball) << "the ball in play must match a stored name exactly";

    // "56°" was a custom club without a bag record: it is adopted into the bag.
    const Json* adopted = f.equipment.get_bag_club("56°");
    ASSERT_NE(adopted, nullptr);
    // Mini Driver already has a bag record, so only 56° is adopted, with category Wedges and a
    // loft of 0.
    EXPECT_EQ((*adopted)["category"], "Wedges");
    EXPECT_EQ((*adopted)["loft_deg"], 0.0);
    EXPECT_EQ(f.equipment.current_club, "56°");
    EXPECT_NE(out.find("[+] Adopted 1 custom club(s) into My Bag: 56°\n"), std::string::npos);
    // Adoption writes the file during load, so the new bag entry is already on disk.
    EXPECT_TRUE(fs::exists(f.path));
    EXPECT_NE(f.saved()["bag"].dump().find("56"), std::string::npos);
}

TEST(Loading, AnUnreadableFileIsMovedAsideAndTheFirstSaveStartsAfresh) {
    for (const std::string content :
         {"{not json", "42", R"({"sessions": "many"})", R"({"sessions": [1, 2]})"}) {
        StoreFixture f;
        write_file(f.path, content);
        const std::string out = console_of([&] { f.history.load_session_history(); });
        const auto names = list_names(f.dir.path());
        ASSERT_EQ(names.size(), 1u) << content;
        EXPECT_TRUE(names[0].starts_with(std::string(HISTORY_NAME) + ".corrupt-")) << names[0];
        // Only the backup name's length is compared, against a sample suffix of the same shape, so
        // the suffix's exact value is not pinned.
        EXPECT_EQ(names[0].size(),
                  std::string(HISTORY_NAME).size() + std::string(".corrupt-20261215-130501-123456").size());
        // The backup keeps the original bytes unchanged.
        EXPECT_EQ(read_file(f.dir / names[0]), content);
        EXPECT_TRUE(out.starts_with("[!] Error loading session history: ")) << out;
        EXPECT_NE(out.find("[!] Unreadable history preserved at: " + (f.dir / names[0]).string()),
                  std::string::npos);
        EXPECT_EQ(f.host.notices.copy_feedback, "\u26a0 History file unreadable \u2014 backup saved");
        EXPECT_EQ(f.equipment.bag, default_bag());

        f.add_shots(1);
        // A failed load does not block saving: the first save writes a new file and leaves the
        // backup untouched.
        ASSERT_TRUE(f.history.save_session_to_file());
        EXPECT_EQ(f.saved()["sessions"][0]["shots"].size(), 1u);
        EXPECT_EQ(read_file(f.dir / names[0]), content);
    }
}

TEST(Loading, AHistoryThatCannotBeMovedAsideBlocksSavingAndShowsTheDialogOnce) {
    // A readable file that is not a history and cannot be renamed: saving must never touch it.
    EquipmentState equipment;
    ManualHost host;
    // Parts are built directly on a system file, so the load both rejects it and fails to move it
    // aside.
    testing::SessionParts parts("/proc/version", equipment, host);
    SessionHistory& history = parts.history;
    const std::string out = console_of([&] { history.load_session_history(); });
    EXPECT_TRUE(history.saving_blocked());
    EXPECT_NE(out.find("[!] Unreadable history could not be backed up: "), std::string::npos);
    ASSERT_TRUE(host.notices.persistence_error);
    EXPECT_TRUE(
        host.notices.persistence_error->ends_with(". Saving is blocked to protect the original file."));

    std::string saves;
    saves = console_of([&] {
        EXPECT_FALSE(history.save_session_to_file());
        EXPECT_FALSE(history.save_session_to_file());
    });
    const std::string blocked =
        "[!] History was not saved: " + std::string(BLOCKED_SAVE_TEXT) + ". Destination: /proc/version\n";
    // Each blocked save prints the same line naming the destination, and returns false without
    // writing.
    EXPECT_EQ(saves, blocked + blocked);
    EXPECT_EQ(host.notices.copy_feedback, DATA_NOT_SAVED_NOTICE);
    // advance(0) lets the host run its queued work, which is when the dialogs are shown.
    host.advance(0);
    // One dialog for the load failure and one for the blocked save, which is a different message.
    ASSERT_EQ(host.scripted.errors.size(), 2u);
    EXPECT_TRUE(host.scripted.errors[0].starts_with(
        "Saved data needs attention|Unreadable history could not be backed up"));
    EXPECT_TRUE(host.scripted.errors[1].starts_with(
        "Saved data needs attention|History was not saved: History saving is blocked"));
}

TEST(Saving, AFullDiskKeepsThePreviousFileAndTellsTheUserOnce) {
    StoreFixture f;
    f.add_shots(1);
    ASSERT_TRUE(f.history.save_session_to_file());
    const std::string good = read_file(f.path);
    f.add_shots(20);
    std::string out;
    {
        out = console_of([&] {
            // The size cap sits just above the one-shot file, so the 21-shot file cannot be
            // written; the limit ends with this block.
            FileSizeLimit limit(good.size() + 100);
            EXPECT_FALSE(f.history.save_session_to_file());
            EXPECT_FALSE(f.history.save_session_to_file());
        });
    }
    // The failed writes leave the previous file intact and no temporary copy behind.
    EXPECT_EQ(read_file(f.path), good);
    EXPECT_EQ(list_names(f.dir.path()), std::vector<std::string>{HISTORY_NAME});
    ASSERT_TRUE(f.host.notices.persistence_error);
    EXPECT_EQ(*f.host.notices.persistence_error, "History was not saved: [Errno 27] File too large: '" +
                                                     f.path.string() + "'. Destination: " + f.path.string());
    EXPECT_EQ(out, "[!] " + *f.host.notices.persistence_error + "\n[!] " + *f.host.notices.persistence_error +
                       "\n");
    f.host.advance(0);
    // Both failures printed, but the repeated message produced a single dialog.
    EXPECT_EQ(f.host.scripted.errors.size(), 1u);

    // The next good save writes everything still in memory and clears the warnings.
    ASSERT_TRUE(f.history.save_session_to_file());
    // All 1 + 20 = 21 shots stayed in memory through the failures.
    EXPECT_EQ(f.saved()["sessions"][0]["shots"].size(), 21u);
    EXPECT_FALSE(f.host.notices.persistence_error);
    EXPECT_FALSE(f.host.notices.copy_feedback);

    // After a good save the same failure shows its dialog again.
    {
        // A cap of 10 bytes fails the next save; because a good save came between, the dialog
        // appears again and the count reaches 2.
        FileSizeLimit limit(10);
        EXPECT_FALSE(f.history.save_session_to_file());
    }
    f.host.advance(0);
    EXPECT_EQ(f.host.scripted.errors.size(), 2u);
}

TEST(Saving, AReadOnlyFolderKeepsThePreviousFileAndTellsTheUser) {
    StoreFixture f;
    f.add_shots(1);
    ASSERT_TRUE(f.history.save_session_to_file());
    const std::string good = read_file(f.path);
    f.add_shots(3);
    const std::string out = console_of([&] {
        // The folder is read-only only for the lambda's scope, so only this save meets the
        // permission error.
        testing::ReadOnlyFolder read_only(f.dir.path());
        EXPECT_FALSE(f.history.save_session_to_file());
    });
    EXPECT_EQ(read_file(f.path), good);
    EXPECT_EQ(list_names(f.dir.path()), std::vector<std::string>{HISTORY_NAME});
    ASSERT_TRUE(f.host.notices.persistence_error);
    EXPECT_TRUE(
        f.host.notices.persistence_error->starts_with("History was not saved: [Errno 13] Permission denied"))
        << *f.host.notices.persistence_error;
    EXPECT_EQ(out, "[!] " + *f.host.notices.persistence_error + "\n");
    EXPECT_EQ(f.host.notices.copy_feedback, DATA_NOT_SAVED_NOTICE);
    f.host.advance(0);
    EXPECT_EQ(f.host.scripted.errors.size(), 1u);
    // Once the folder is writable again, a save writes all 4 shots.
    ASSERT_TRUE(f.history.save_session_to_file());
    EXPECT_EQ(f.saved()["sessions"][0]["shots"].size(), 4u);
}

TEST(Saving, HooksRunAfterAGoodSaveAndCannotFailIt) {
    StoreFixture f;
    int ran = 0;
    f.history.add_after_save_hook([&] { ++ran; });
    // The second hook throws; the save still returns true, the first hook ran once and the error
    // text is printed.
    f.history.add_after_save_hook([] { throw std::runtime_error("index history unavailable"); });
    bool saved = false;
    const std::string out = console_of([&] { saved = f.history.save_session_to_file(); });
    EXPECT_TRUE(saved);
    EXPECT_EQ(ran, 1);
    EXPECT_NE(out.find("index history unavailable"), std::string::npos);
}

TEST(SplashBag, ReadsTheBagFromTheHistoryOrTheFirstLegacyFolder) {
    TempDir dir;
    const fs::path history = dir / "data" / HISTORY_NAME;
    write_file(dir / "legacy" / HISTORY_NAME,
               R"({"bag": [{"name": "Driver", "loft_deg": 9.0}, {"name": ""}, {"loft_deg": 1}, 5]})");
    // The data folder has no history yet, so the bag comes from the first listed legacy folder
    // that has one; "none" has no file. Records without a name, with an empty name or that are not
    // objects are dropped.
    auto bag = load_bag_specs_for_splash(history, {dir / "none", dir / "legacy"});
    ASSERT_EQ(bag.size(), 1u);
    EXPECT_EQ(bag[0].first, "Driver");
    EXPECT_EQ(bag[0].second["loft_deg"], 9.0);

    write_file(history, R"({"bag": [{"name": "PW"}, {"name": "GW"}]})");
    // Once the data folder holds a history, its bag is used and the legacy folder is ignored.
    bag = load_bag_specs_for_splash(history, {dir / "legacy"});
    ASSERT_EQ(bag.size(), 2u);
    EXPECT_EQ(bag[1].first, "GW");

    // A history that exists but is unparsable, not an object or has a non-list bag gives an empty
    // bag, with no fall back to the legacy folder that still holds one.
    for (const char* bad : {"not json", "[1, 2]", R"({"bag": 3})"}) {
        write_file(history, bad);
        EXPECT_TRUE(load_bag_specs_for_splash(history, {dir / "legacy"}).empty()) << bad;
    }
}

} // namespace
} // namespace twk
