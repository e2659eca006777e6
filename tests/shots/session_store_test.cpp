#include "core/atomic_file.h"
#include "core/user_data.h"
#include "shots/session_store.h"
#include "support/test_support.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace twk {
namespace {

using testing::FileSizeLimit;

using testing::console_of;

using testing::list_names;
using testing::make_shot;
using testing::ManualHost;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

const std::string FIXTURES = TWK_TEST_FIXTURES;

struct StoreFixture {
    TempDir dir;
    EquipmentState equipment;
    UiState ui;
    ManualHost host;
    fs::path path = dir / HISTORY_NAME;
    SessionStore store{path, equipment, ui, host};

    void add_shots(int count, const std::string& club = "7 Iron") {
        for (int i = 0; i < count; ++i)
            store.append_shot(make_shot(static_cast<int>(store.session_shots().size()) + i * 100, club));
    }
    Json saved() const { return parse_json(read_file(path)); }
    std::string session_name(size_t i) const { return store.sessions()[i]["name"].get<std::string>(); }
};

TEST(Sessions, StartSessionHasTheFixedNameAndATimeStampedId) {
    StoreFixture f;
    ASSERT_EQ(f.store.sessions().size(), 1u);
    const Json& session = f.store.sessions()[0];
    EXPECT_EQ(session["name"], "Session 1 - 7 Iron");
    EXPECT_TRUE(session["id"].get<std::string>().starts_with("sess_"));
    EXPECT_EQ(session["created_at"].get<std::string>().size(), 16u);
    EXPECT_EQ(f.store.selected_shot_index(), -1);
    EXPECT_EQ(f.store.current_shot(), nullptr);
}

TEST(Sessions, NewSessionIsNumberedNamedAfterTheClubAndSaved) {
    StoreFixture f;
    f.store.create_new_session("Two");
    f.store.create_new_session("Three");
    f.equipment.current_club = "PW";
    f.ui.show_session_dropdown = true;
    f.store.create_new_session();
    EXPECT_EQ(f.store.sessions().size(), 4u);
    EXPECT_EQ(f.session_name(3), "Session 4 - PW");
    EXPECT_TRUE(f.store.sessions()[3]["id"].get<std::string>().ends_with("_4"));
    EXPECT_EQ(f.store.active_session_index(), 3u);
    EXPECT_FALSE(f.ui.show_session_dropdown);
    EXPECT_EQ(f.saved()["sessions"].size(), 4u);
}

TEST(Sessions, DeletingTheOnlySessionAsksWithThePluralAndEmptiesIt) {
    StoreFixture f;
    f.add_shots(3);
    const std::string id = f.store.sessions()[0]["id"];
    f.host.scripted.yes_no_answers = {true};
    EXPECT_TRUE(f.store.delete_session(0));
    ASSERT_EQ(f.host.scripted.asked.size(), 1u);
    EXPECT_EQ(f.host.scripted.asked[0],
              "Delete session|Delete 'Session 1 - 7 Iron' and its 3 shots?\n\nThis cannot be undone.");
    ASSERT_EQ(f.store.sessions().size(), 1u);
    EXPECT_EQ(f.store.sessions()[0]["id"], id);
    EXPECT_TRUE(f.store.session_shots().empty());
    EXPECT_EQ(f.ui.copy_feedback, "Cleared 'Session 1 - 7 Iron'");
    f.host.advance(2000);
    EXPECT_FALSE(f.ui.copy_feedback);
}

TEST(Sessions, DeleteAsksOnlyForSessionsWithShotsAndHonoursNo) {
    StoreFixture f;
    f.add_shots(1);
    f.store.create_new_session("Empty");
    f.store.switch_session(0);
    f.host.scripted.yes_no_answers = {false};
    EXPECT_FALSE(f.store.delete_session(0));
    EXPECT_EQ(f.host.scripted.asked.back(),
              "Delete session|Delete 'Session 1 - 7 Iron' and its 1 shot?\n\nThis cannot be undone.");
    EXPECT_EQ(f.store.sessions().size(), 2u);

    const size_t asked = f.host.scripted.asked.size();
    EXPECT_TRUE(f.store.delete_session(1));
    EXPECT_EQ(f.host.scripted.asked.size(), asked);
    EXPECT_EQ(f.ui.copy_feedback, "Deleted 'Empty'");
    EXPECT_FALSE(f.store.delete_session(5));

    f.host.scripted.fail_dialogs = true;
    const std::string out = console_of([&] { EXPECT_FALSE(f.store.delete_session(0)); });
    EXPECT_EQ(out, "[!] Delete confirmation failed: no display\n");
    EXPECT_EQ(f.store.session_shots().size(), 1u);
}

TEST(Sessions, DeletingTheActiveLastSessionActivatesTheNewLastOne) {
    StoreFixture f;
    f.add_shots(2);
    f.store.create_new_session("B");
    f.add_shots(4);
    f.store.create_new_session("C");
    f.add_shots(1);
    f.host.scripted.yes_no_answers = {true};
    EXPECT_TRUE(f.store.delete_session(2));
    EXPECT_EQ(f.store.active_session_index(), 1u);
    EXPECT_EQ(f.session_name(1), "B");
    EXPECT_EQ(f.store.selected_shot_index(), 3);

    // Deleting a session before the active one keeps the same session active.
    f.host.scripted.yes_no_answers = {true};
    EXPECT_TRUE(f.store.delete_session(0));
    EXPECT_EQ(f.store.active_session_index(), 0u);
    EXPECT_EQ(f.session_name(0), "B");
}

TEST(Sessions, EmptySessionsGoExceptTheActiveOne) {
    StoreFixture f;
    f.store.rename_active_session("A");
    f.store.create_new_session("B");
    f.add_shots(2);
    f.store.create_new_session("C");
    f.store.switch_session(0);
    EXPECT_EQ(f.store.delete_empty_sessions(), 1);
    ASSERT_EQ(f.store.sessions().size(), 2u);
    EXPECT_EQ(f.session_name(0), "A");
    EXPECT_EQ(f.session_name(1), "B");
    EXPECT_EQ(f.store.active_session_index(), 0u);
    EXPECT_EQ(f.ui.copy_feedback, "Removed 1 empty session");
    EXPECT_EQ(f.store.delete_empty_sessions(), 0);
    EXPECT_EQ(f.saved()["sessions"].size(), 2u);
}

TEST(Sessions, ActiveSessionMovesWithItsPositionWhenOthersAreRemoved) {
    StoreFixture f;
    f.store.create_new_session("B");
    f.store.create_new_session("C");
    f.store.create_new_session("D");
    f.add_shots(1);
    EXPECT_EQ(f.store.delete_empty_sessions(), 3);
    EXPECT_EQ(f.store.active_session_index(), 0u);
    EXPECT_EQ(f.session_name(0), "D");
    EXPECT_EQ(f.ui.copy_feedback, "Removed 3 empty sessions");
}

TEST(Shots, DeletingAShotKeepsTheSameRecordSelected) {
    StoreFixture f;
    f.add_shots(5);
    f.store.select_shot(3);
    const Json fourth = f.store.session_shots()[3];
    f.host.scripted.yes_no_answers = {true};
    EXPECT_TRUE(f.store.delete_shot(1));
    EXPECT_EQ(f.host.scripted.asked.back(), "Delete shot|Delete shot #2? This cannot be undone.");
    EXPECT_EQ(f.store.selected_shot_index(), 2);
    EXPECT_EQ(*f.store.current_shot(), fourth);
    EXPECT_EQ(f.ui.copy_feedback, "\u2713 Deleted shot #2");

    f.store.select_shot(0);
    EXPECT_TRUE(f.store.delete_shot(0, false));
    EXPECT_EQ(f.store.selected_shot_index(), 2);
    EXPECT_EQ(f.saved()["sessions"][0]["shots"].size(), 3u);

    EXPECT_FALSE(f.store.delete_shot(3, false));
    f.host.scripted.yes_no_answers = {false};
    EXPECT_FALSE(f.store.delete_shot(0));
    EXPECT_EQ(f.store.session_shots().size(), 3u);
}

TEST(Shots, SwitchingSelectsTheLastShotAndSavesNothing) {
    StoreFixture f;
    f.add_shots(3);
    f.store.create_new_session("B");
    ASSERT_TRUE(f.store.save_session_to_file());
    const std::string before = read_file(f.path);
    f.store.switch_session(0);
    EXPECT_EQ(f.store.selected_shot_index(), 2);
    EXPECT_EQ(read_file(f.path), before);
    f.store.switch_session(9);
    EXPECT_EQ(f.store.active_session_index(), 0u);
}

TEST(Shots, ClubFilterKeepsSessionIndexes) {
    StoreFixture f;
    f.add_shots(2, "7 Iron");
    f.add_shots(1, "Driver");
    f.add_shots(1, "7 Iron");
    f.store.set_club_filter("Driver");
    auto filtered = f.store.get_filtered_shots();
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered[0].first, 2u);
    f.store.set_club_filter("ALL");
    EXPECT_EQ(f.store.get_filtered_shots().size(), 4u);
}

TEST(Rename, AsksTrimsAndIgnoresBlankAnswers) {
    StoreFixture f;
    f.host.scripted.string_answers = {std::string("   "), std::nullopt, std::string("  Range day  ")};
    f.store.rename_active_session();
    f.store.rename_active_session();
    EXPECT_EQ(f.session_name(0), "Session 1 - 7 Iron");
    f.store.rename_active_session();
    EXPECT_EQ(f.session_name(0), "Range day");
    EXPECT_EQ(f.host.scripted.asked[0],
              "Rename Session|Enter new name for active session:|Session 1 - 7 Iron");
    EXPECT_EQ(f.ui.copy_feedback, "Renamed to 'Range day'");
    EXPECT_EQ(f.saved()["sessions"][0]["name"], "Range day");

    f.host.scripted.fail_dialogs = true;
    const std::string out = console_of([&] { f.store.rename_active_session(); });
    EXPECT_NE(out.find("[!] "), std::string::npos);
    EXPECT_EQ(f.session_name(0), "Range day");
}

TEST(Notes, SavedNotesGoToTheSessionTheEditorWasOpenedFor) {
    StoreFixture f;
    f.store.edit_session_notes();
    ASSERT_TRUE(f.host.scripted.pending_text_save);
    f.store.create_new_session("Later");
    f.host.scripted.pending_text_save("Wind from the left\nSoft turf");
    EXPECT_EQ(f.store.sessions()[0]["notes"], "Wind from the left\nSoft turf");
    EXPECT_EQ(f.store.sessions()[1].contains("notes"), false);
    EXPECT_EQ(f.ui.copy_feedback, "\u2713 Session notes saved");
    EXPECT_EQ(f.saved()["sessions"][0]["notes"], "Wind from the left\nSoft turf");

    f.host.scripted.fail_dialogs = true;
    const std::string out = console_of([&] { f.store.edit_session_notes(); });
    EXPECT_EQ(out, "[!] Session notes editor failed: no display\n");
}

TEST(HistoryFile, SavedFileHasTheSixKeysInOrderAndKeepsUnknownKeys) {
    StoreFixture f;
    Json shot = make_shot(1);
    shot["device_secret_sauce"] = {{"nested", Json::array({1, 2, 3})}};
    f.store.append_shot(shot);
    f.equipment.clubs.push_back("Mini Driver");
    f.equipment.balls = {"Pro V1", "Chrome Soft"};
    f.equipment.current_ball = "Chrome Soft";
    f.equipment.is_left_handed = true;
    f.equipment.bag = default_bag();
    ASSERT_TRUE(f.store.save_session_to_file());

    const Json saved = f.saved();
    std::vector<std::string> keys;
    for (const auto& [key, value] : saved.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sessions", "custom_clubs", "bag", "is_left_handed", "balls",
                                              "current_ball"}));
    EXPECT_EQ(saved["custom_clubs"], Json::array({"Mini Driver"}));
    EXPECT_EQ(saved["balls"], parse_json(R"([{"name": "Pro V1"}, {"name": "Chrome Soft"}])"));
    EXPECT_EQ(saved["sessions"][0]["shots"][0], shot);
    EXPECT_EQ(read_file(f.path), dump_json(saved));

    // A second application reading the file gets everything back.
    EquipmentState equipment;
    UiState ui;
    ManualHost host;
    SessionStore reloaded(f.path, equipment, ui, host);
    reloaded.load_session_history();
    EXPECT_EQ(reloaded.session_shots()[0], shot);
    EXPECT_TRUE(equipment.is_left_handed);
    EXPECT_EQ(equipment.current_ball, "Chrome Soft");
    EXPECT_TRUE(equipment.has_club("Mini Driver"));
}

TEST(HistoryFile, AFileFromTheOlderProgramSavesBackUnchanged) {
    StoreFixture f;
    const std::string original = read_file(FIXTURES + "/legacy_history.json");
    write_file(f.path, original);
    f.store.load_session_history();
    EXPECT_EQ(f.store.sessions().size(), 2u);
    EXPECT_FALSE(f.ui.copy_feedback);
    ASSERT_TRUE(f.store.save_session_to_file());
    EXPECT_EQ(read_file(f.path), original);
}

TEST(HistoryFile, ChangesToOneSessionReachTheFileWhileOthersAreReused) {
    StoreFixture f;
    f.add_shots(3);
    f.store.create_new_session("B");
    f.add_shots(2);
    ASSERT_TRUE(f.store.save_session_to_file());
    f.store.switch_session(0);
    f.store.edit_shot(1)["excluded"] = true;
    f.store.append_shot(make_shot(77));
    ASSERT_TRUE(f.store.save_session_to_file());
    const Json saved = f.saved();
    EXPECT_EQ(saved["sessions"][0]["shots"][1]["excluded"], true);
    EXPECT_EQ(saved["sessions"][0]["shots"].size(), 4u);
    EXPECT_EQ(saved["sessions"][1]["shots"].size(), 2u);
    EXPECT_EQ(read_file(f.path), dump_json(saved));
}

TEST(Loading, ABareListOfSessionsLoadsWithTheDefaultBag) {
    StoreFixture f;
    write_file(f.path,
               R"([{"id": "s1", "name": "One", "created_at": "2024-01-01 10:00", "shots": [{"type": "shot"}]},
                           {"id": "s2", "name": "Two", "created_at": "2024-01-02 10:00", "shots": []}])");
    f.store.load_session_history();
    EXPECT_EQ(f.store.sessions().size(), 2u);
    EXPECT_EQ(f.session_name(0), "One");
    EXPECT_EQ(f.equipment.bag, default_bag());
    EXPECT_FALSE(f.equipment.is_left_handed);
}

TEST(Loading, CopiesLeftByAKilledSaveAreRemovedOnceTheyAreAnHourOld) {
    StoreFixture f;
    write_file(f.path, R"({"sessions": []})");
    const std::string prefix = "." + std::string(HISTORY_NAME) + "-";
    const auto age = [](const fs::path& path, std::chrono::minutes minutes) {
        write_file(path, "{\"sessions\": [");
        fs::last_write_time(path, fs::file_time_type::clock::now() - minutes);
    };
    age(f.dir / (prefix + "ab_d1234.tmp"), std::chrono::minutes(61)); // left by a killed save
    age(f.dir / (prefix + "zyxw9876.tmp"), std::chrono::minutes(5));  // maybe another copy's save
    age(f.dir / (prefix + "short.tmp"), std::chrono::minutes(600));   // not a name our writes use
    age(f.dir / ".aim.json-abcdefgh.tmp", std::chrono::minutes(600)); // another file's
    age(f.dir / "notes.tmp", std::chrono::minutes(600));

    const std::string out = console_of([&] { f.store.load_session_history(); });
    EXPECT_NE(out.find("[*] Removed 1 unfinished history copy left by an interrupted save"),
              std::string::npos)
        << out;
    std::vector<std::string> kept = {prefix + "short.tmp", prefix + "zyxw9876.tmp", ".aim.json-abcdefgh.tmp",
                                     HISTORY_NAME, "notes.tmp"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(list_names(f.dir.path()), kept);
    EXPECT_EQ(f.store.sessions().size(), 1u);
}

TEST(Loading, AnEmptySessionListKeepsTheStartSession) {
    StoreFixture f;
    write_file(f.path, R"({"sessions": [], "is_left_handed": true})");
    f.store.load_session_history();
    ASSERT_EQ(f.store.sessions().size(), 1u);
    EXPECT_EQ(f.session_name(0), "Session 1 - 7 Iron");
    EXPECT_TRUE(f.equipment.is_left_handed);
}

TEST(Loading, EquipmentIsCompletedFromDefaultsAndCustomClubs) {
    StoreFixture f;
    write_file(f.path, R"({"sessions": [], "custom_clubs": ["Mini Driver", "", "7 Iron", "56°"],
        "bag": [{"name": "7 Iron", "loft_deg": 30.0}, {"name": "Mystery", "lie_deg": 61.0}, {"name": "Mini Driver", "lie_deg": 55.0}],
        "balls": [{"name": "Pro V1"}, {"name": ""}, "loose", {"name": 7}, {"other": 1}],
        "current_ball": "pro v1"})");
    const std::string out = console_of([&] { f.store.load_session_history(); });
    EXPECT_EQ(f.equipment.bag[0]["lie_deg"], 62.5);
    EXPECT_EQ(f.equipment.bag[1]["lie_deg"], 61.0);
    EXPECT_TRUE(f.equipment.has_club("Mystery"));
    EXPECT_EQ(f.equipment.balls, (std::vector<std::string>{"Pro V1", "7"}));
    EXPECT_FALSE(f.equipment.current_ball) << "the ball in play must match a stored name exactly";

    // "56°" was a custom club without a bag record: it is adopted into the bag.
    const Json* adopted = f.equipment.get_bag_club("56°");
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ((*adopted)["category"], "Wedges");
    EXPECT_EQ((*adopted)["loft_deg"], 0.0);
    EXPECT_EQ(f.equipment.current_club, "56°");
    EXPECT_NE(out.find("[+] Adopted 1 custom club(s) into My Bag: 56°\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(f.path));
    EXPECT_NE(f.saved()["bag"].dump().find("56"), std::string::npos);
}

TEST(Loading, AnUnreadableFileIsMovedAsideAndTheFirstSaveStartsAfresh) {
    for (const std::string content :
         {"{not json", "42", R"({"sessions": "many"})", R"({"sessions": [1, 2]})"}) {
        StoreFixture f;
        write_file(f.path, content);
        const std::string out = console_of([&] { f.store.load_session_history(); });
        const auto names = list_names(f.dir.path());
        ASSERT_EQ(names.size(), 1u) << content;
        EXPECT_TRUE(names[0].starts_with(std::string(HISTORY_NAME) + ".corrupt-")) << names[0];
        EXPECT_EQ(names[0].size(),
                  std::string(HISTORY_NAME).size() + std::string(".corrupt-20261215-130501-123456").size());
        EXPECT_EQ(read_file(f.dir / names[0]), content);
        EXPECT_TRUE(out.starts_with("[!] Error loading session history: ")) << out;
        EXPECT_NE(out.find("[!] Unreadable history preserved at: " + (f.dir / names[0]).string()),
                  std::string::npos);
        EXPECT_EQ(f.ui.copy_feedback, "\u26a0 History file unreadable \u2014 backup saved");
        EXPECT_EQ(f.equipment.bag, default_bag());

        f.add_shots(1);
        ASSERT_TRUE(f.store.save_session_to_file());
        EXPECT_EQ(f.saved()["sessions"][0]["shots"].size(), 1u);
        EXPECT_EQ(read_file(f.dir / names[0]), content);
    }
}

TEST(Loading, AHistoryThatCannotBeMovedAsideBlocksSavingAndShowsTheDialogOnce) {
    // A readable file that is not a history and cannot be renamed: saving must never touch it.
    EquipmentState equipment;
    UiState ui;
    ManualHost host;
    SessionStore store("/proc/version", equipment, ui, host);
    const std::string out = console_of([&] { store.load_session_history(); });
    EXPECT_TRUE(store.saving_blocked());
    EXPECT_NE(out.find("[!] Unreadable history could not be backed up: "), std::string::npos);
    ASSERT_TRUE(ui.persistence_error);
    EXPECT_TRUE(ui.persistence_error->ends_with(". Saving is blocked to protect the original file."));

    std::string saves;
    saves = console_of([&] {
        EXPECT_FALSE(store.save_session_to_file());
        EXPECT_FALSE(store.save_session_to_file());
    });
    const std::string blocked =
        "[!] History was not saved: " + std::string(BLOCKED_SAVE_TEXT) + ". Destination: /proc/version\n";
    EXPECT_EQ(saves, blocked + blocked);
    EXPECT_EQ(ui.copy_feedback, DATA_NOT_SAVED_NOTICE);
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
    ASSERT_TRUE(f.store.save_session_to_file());
    const std::string good = read_file(f.path);
    f.add_shots(20);
    std::string out;
    {
        out = console_of([&] {
            FileSizeLimit limit(good.size() + 100);
            EXPECT_FALSE(f.store.save_session_to_file());
            EXPECT_FALSE(f.store.save_session_to_file());
        });
    }
    EXPECT_EQ(read_file(f.path), good);
    EXPECT_EQ(list_names(f.dir.path()), std::vector<std::string>{HISTORY_NAME});
    ASSERT_TRUE(f.ui.persistence_error);
    EXPECT_EQ(*f.ui.persistence_error, "History was not saved: [Errno 27] File too large: '" +
                                           f.path.string() + "'. Destination: " + f.path.string());
    EXPECT_EQ(out, "[!] " + *f.ui.persistence_error + "\n[!] " + *f.ui.persistence_error + "\n");
    f.host.advance(0);
    EXPECT_EQ(f.host.scripted.errors.size(), 1u);

    // The next good save writes everything still in memory and clears the warnings.
    ASSERT_TRUE(f.store.save_session_to_file());
    EXPECT_EQ(f.saved()["sessions"][0]["shots"].size(), 21u);
    EXPECT_FALSE(f.ui.persistence_error);
    EXPECT_FALSE(f.ui.copy_feedback);

    // After a good save the same failure shows its dialog again.
    {
        FileSizeLimit limit(10);
        EXPECT_FALSE(f.store.save_session_to_file());
    }
    f.host.advance(0);
    EXPECT_EQ(f.host.scripted.errors.size(), 2u);
}

TEST(Saving, AReadOnlyFolderKeepsThePreviousFileAndTellsTheUser) {
    StoreFixture f;
    f.add_shots(1);
    ASSERT_TRUE(f.store.save_session_to_file());
    const std::string good = read_file(f.path);
    f.add_shots(3);
    const std::string out = console_of([&] {
        testing::ReadOnlyFolder read_only(f.dir.path());
        EXPECT_FALSE(f.store.save_session_to_file());
    });
    EXPECT_EQ(read_file(f.path), good);
    EXPECT_EQ(list_names(f.dir.path()), std::vector<std::string>{HISTORY_NAME});
    ASSERT_TRUE(f.ui.persistence_error);
    EXPECT_TRUE(f.ui.persistence_error->starts_with("History was not saved: [Errno 13] Permission denied"))
        << *f.ui.persistence_error;
    EXPECT_EQ(out, "[!] " + *f.ui.persistence_error + "\n");
    EXPECT_EQ(f.ui.copy_feedback, DATA_NOT_SAVED_NOTICE);
    f.host.advance(0);
    EXPECT_EQ(f.host.scripted.errors.size(), 1u);
    ASSERT_TRUE(f.store.save_session_to_file());
    EXPECT_EQ(f.saved()["sessions"][0]["shots"].size(), 4u);
}

TEST(Saving, HooksRunAfterAGoodSaveAndCannotFailIt) {
    StoreFixture f;
    int ran = 0;
    f.store.add_after_save_hook([&] { ++ran; });
    f.store.add_after_save_hook([] { throw std::runtime_error("index history unavailable"); });
    bool saved = false;
    const std::string out = console_of([&] { saved = f.store.save_session_to_file(); });
    EXPECT_TRUE(saved);
    EXPECT_EQ(ran, 1);
    EXPECT_NE(out.find("index history unavailable"), std::string::npos);
}

TEST(SplashBag, ReadsTheBagFromTheHistoryOrTheFirstLegacyFolder) {
    TempDir dir;
    const fs::path history = dir / "data" / HISTORY_NAME;
    write_file(dir / "legacy" / HISTORY_NAME,
               R"({"bag": [{"name": "Driver", "loft_deg": 9.0}, {"name": ""}, {"loft_deg": 1}, 5]})");
    auto bag = load_bag_specs_for_splash(history, {dir / "none", dir / "legacy"});
    ASSERT_EQ(bag.size(), 1u);
    EXPECT_EQ(bag[0].first, "Driver");
    EXPECT_EQ(bag[0].second["loft_deg"], 9.0);

    write_file(history, R"({"bag": [{"name": "PW"}, {"name": "GW"}]})");
    bag = load_bag_specs_for_splash(history, {dir / "legacy"});
    ASSERT_EQ(bag.size(), 2u);
    EXPECT_EQ(bag[1].first, "GW");

    for (const char* bad : {"not json", "[1, 2]", R"({"bag": 3})"}) {
        write_file(history, bad);
        EXPECT_TRUE(load_bag_specs_for_splash(history, {dir / "legacy"}).empty()) << bad;
    }
}

} // namespace
} // namespace twk
