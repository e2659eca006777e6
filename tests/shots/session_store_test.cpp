/*
 * Drives SessionStore through StoreFixture: the start session, new and deleted sessions, removal
 * of empty sessions, shot deletion and selection, club filtering, renaming and session notes.
 * Confirmations and text prompts are answered from queues set in host.scripted before each call,
 * and each prompt's title and text are logged in scripted.asked. Tests therefore check both the
 * wording shown and what follows a yes, a no, a blank answer or a dialog that fails. Writes are
 * checked through f.saved(), which shows that these store operations reach the file without an
 * explicit save call.
 */
#include "store_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::console_of;
using testing::read_file;
using testing::StoreFixture;

TEST(Sessions, StartSessionHasTheFixedNameAndATimeStampedId) {
    StoreFixture f;
    ASSERT_EQ(f.store.sessions().size(), 1u);
    const Json& session = f.store.sessions()[0];
    EXPECT_EQ(session["name"], "Session 1 - 7 Iron");
    EXPECT_TRUE(session["id"].get<std::string>().starts_with("sess_"));
    // Only the id's prefix and the timestamp's length are checked; no shot is selected, so the
    // index is -1 and current_shot is null.
    EXPECT_EQ(session["created_at"].get<std::string>().size(), 16u);
    EXPECT_EQ(f.store.selected_shot_index(), -1);
    EXPECT_EQ(f.store.current_shot(), nullptr);
}

TEST(Sessions, NewSessionIsNumberedNamedAfterTheClubAndSaved) {
    StoreFixture f;
    f.store.create_new_session("Two");
    f.store.create_new_session("Three");
    f.equipment.current_club = "PW";
    // With no name given, the session is named from its position, 4, and the current club.
    f.store.create_new_session();
    EXPECT_EQ(f.store.sessions().size(), 4u);
    EXPECT_EQ(f.session_name(3), "Session 4 - PW");
    // The id ends with the session's number.
    EXPECT_TRUE(f.store.sessions()[3]["id"].get<std::string>().ends_with("_4"));
    EXPECT_EQ(f.store.active_session_index(), 3u);
    // Created sessions are already in the saved file.
    EXPECT_EQ(f.saved()["sessions"].size(), 4u);
}

TEST(Sessions, DeletingTheOnlySessionAsksWithThePluralAndEmptiesIt) {
    StoreFixture f;
    f.add_shots(3);
    const std::string id = f.store.sessions()[0]["id"];
    // One queued yes answers the confirmation.
    f.host.scripted.yes_no_answers = {true};
    EXPECT_TRUE(f.store.delete_session(0));
    ASSERT_EQ(f.host.scripted.asked.size(), 1u);
    EXPECT_EQ(f.host.scripted.asked[0],
              "Delete session|Delete 'Session 1 - 7 Iron' and its 3 shots?\n\nThis cannot be undone.");
    ASSERT_EQ(f.store.sessions().size(), 1u);
    // Deleting the only session keeps it, with the same id, and clears its shots instead of
    // removing it.
    EXPECT_EQ(f.store.sessions()[0]["id"], id);
    EXPECT_TRUE(f.store.session_shots().empty());
    EXPECT_EQ(f.host.notices.copy_feedback, "Cleared 'Session 1 - 7 Iron'");
    // Advancing the host by 2000 clears the notice.
    f.host.advance(2000);
    EXPECT_FALSE(f.host.notices.copy_feedback);
}

TEST(Sessions, DeleteAsksOnlyForSessionsWithShotsAndHonoursNo) {
    StoreFixture f;
    f.add_shots(1);
    f.store.create_new_session("Empty");
    f.store.switch_session(0);
    f.host.scripted.yes_no_answers = {false};
    // A no answer returns false and leaves both sessions; the prompt uses "shot" for a single
    // shot.
    EXPECT_FALSE(f.store.delete_session(0));
    EXPECT_EQ(f.host.scripted.asked.back(),
              "Delete session|Delete 'Session 1 - 7 Iron' and its 1 shot?\n\nThis cannot be undone.");
    EXPECT_EQ(f.store.sessions().size(), 2u);

    const size_t asked = f.host.scripted.asked.size();
    // The empty session goes without a prompt: the asked count does not change.
    EXPECT_TRUE(f.store.delete_session(1));
    EXPECT_EQ(f.host.scripted.asked.size(), asked);
    EXPECT_EQ(f.host.notices.copy_feedback, "Deleted 'Empty'");
    // An index past the end returns false.
    EXPECT_FALSE(f.store.delete_session(5));

    f.host.scripted.fail_dialogs = true;
    // A dialog that throws is printed and treated as a no, so the shot remains.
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
    // Deleting the active last session makes index 1 active and selects its last shot, index 3 of
    // its 4.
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
    // A is empty but active, so only C is removed and 1 is returned.
    EXPECT_EQ(f.store.delete_empty_sessions(), 1);
    ASSERT_EQ(f.store.sessions().size(), 2u);
    EXPECT_EQ(f.session_name(0), "A");
    EXPECT_EQ(f.session_name(1), "B");
    EXPECT_EQ(f.store.active_session_index(), 0u);
    EXPECT_EQ(f.host.notices.copy_feedback, "Removed 1 empty session");
    // A second pass finds nothing to remove.
    EXPECT_EQ(f.store.delete_empty_sessions(), 0);
    EXPECT_EQ(f.saved()["sessions"].size(), 2u);
}

TEST(Sessions, ActiveSessionMovesWithItsPositionWhenOthersAreRemoved) {
    StoreFixture f;
    f.store.create_new_session("B");
    f.store.create_new_session("C");
    f.store.create_new_session("D");
    f.add_shots(1);
    // A, B and C are empty while D is active with a shot; all three go and D, now at index 0,
    // stays active.
    EXPECT_EQ(f.store.delete_empty_sessions(), 3);
    EXPECT_EQ(f.store.active_session_index(), 0u);
    EXPECT_EQ(f.session_name(0), "D");
    EXPECT_EQ(f.host.notices.copy_feedback, "Removed 3 empty sessions");
}

TEST(Shots, DeletingAShotKeepsTheSameRecordSelected) {
    StoreFixture f;
    f.add_shots(5);
    f.store.select_shot(3);
    const Json fourth = f.store.session_shots()[3];
    f.host.scripted.yes_no_answers = {true};
    EXPECT_TRUE(f.store.delete_shot(1));
    EXPECT_EQ(f.host.scripted.asked.back(), "Delete shot|Delete shot #2? This cannot be undone.");
    // Shot 3 was selected; deleting index 1 shifts it to 2, still the same record.
    EXPECT_EQ(f.store.selected_shot_index(), 2);
    EXPECT_EQ(*f.store.current_shot(), fourth);
    EXPECT_EQ(f.host.notices.copy_feedback, "\u2713 Deleted shot #2");

    f.store.select_shot(0);
    // false skips the prompt; when the selected shot itself is deleted, the selection moves to 2,
    // the last of the three left.
    EXPECT_TRUE(f.store.delete_shot(0, false));
    EXPECT_EQ(f.store.selected_shot_index(), 2);
    EXPECT_EQ(f.saved()["sessions"][0]["shots"].size(), 3u);

    // Index 3 is past the end of three shots.
    EXPECT_FALSE(f.store.delete_shot(3, false));
    f.host.scripted.yes_no_answers = {false};
    EXPECT_FALSE(f.store.delete_shot(0));
    EXPECT_EQ(f.store.session_shots().size(), 3u);
}

TEST(Shots, SwitchingSelectsTheLastShotAndSavesNothing) {
    StoreFixture f;
    f.add_shots(3);
    f.store.create_new_session("B");
    ASSERT_TRUE(f.history.save_session_to_file());
    const std::string before = read_file(f.path);
    f.store.switch_session(0);
    // Switching selects the last shot, 2 of 3, and leaves the file byte-identical.
    EXPECT_EQ(f.store.selected_shot_index(), 2);
    EXPECT_EQ(read_file(f.path), before);
    // An out-of-range switch is ignored.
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
    // Each filtered pair keeps the shot's index in the whole session: the Driver shot stays at 2.
    EXPECT_EQ(filtered[0].first, 2u);
    f.store.set_club_filter("ALL");
    EXPECT_EQ(f.store.get_filtered_shots().size(), 4u);
}

TEST(Rename, AsksTrimsAndIgnoresBlankAnswers) {
    StoreFixture f;
    // Three queued answers: a blank one, a cancelled one, then a padded name.
    f.host.scripted.string_answers = {std::string("   "), std::nullopt, std::string("  Range day  ")};
    f.store.rename_active_session();
    f.store.rename_active_session();
    EXPECT_EQ(f.session_name(0), "Session 1 - 7 Iron");
    f.store.rename_active_session();
    // Blank and cancelled answers change nothing; the padded name is trimmed before use.
    EXPECT_EQ(f.session_name(0), "Range day");
    EXPECT_EQ(f.host.scripted.asked[0],
              "Rename Session|Enter new name for active session:|Session 1 - 7 Iron");
    EXPECT_EQ(f.host.notices.copy_feedback, "Renamed to 'Range day'");
    EXPECT_EQ(f.saved()["sessions"][0]["name"], "Range day");

    f.host.scripted.fail_dialogs = true;
    const std::string out = console_of([&] { f.store.rename_active_session(); });
    EXPECT_NE(out.find("[!] "), std::string::npos);
    // A failing dialog prints a [!] line and keeps the name.
    EXPECT_EQ(f.session_name(0), "Range day");
}

TEST(Notes, SavedNotesGoToTheSessionTheEditorWasOpenedFor) {
    StoreFixture f;
    f.store.edit_session_notes();
    // Opening the editor only stores a save callback; the target session is fixed when it opens.
    ASSERT_TRUE(f.host.scripted.pending_text_save);
    f.store.create_new_session("Later");
    // The callback runs after "Later" became active, yet still writes to session 0 and leaves
    // session 1 without notes.
    f.host.scripted.pending_text_save("Wind from the left\nSoft turf");
    EXPECT_EQ(f.store.sessions()[0]["notes"], "Wind from the left\nSoft turf");
    EXPECT_EQ(f.store.sessions()[1].contains("notes"), false);
    EXPECT_EQ(f.host.notices.copy_feedback, "\u2713 Session notes saved");
    EXPECT_EQ(f.saved()["sessions"][0]["notes"], "Wind from the left\nSoft turf");

    f.host.scripted.fail_dialogs = true;
    const std::string out = console_of([&] { f.store.edit_session_notes(); });
    EXPECT_EQ(out, "[!] Session notes editor failed: no display\n");
}

} // namespace
} // namespace twk
