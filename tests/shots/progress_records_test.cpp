// The Index snapshot and the combine record that follow every good save of the history.
#include "analytics/combine.h"
#include "analytics/index_history.h"
#include "shots/combine_session.h"
#include "shots/player_index.h"
#include "store_fixture.h"
#include "support/analytics_fixtures.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::console_of;
using testing::local_time;
using testing::ShotSpec;
using testing::spec_shot;

// Fixture that wires a PlayerIndex and a CombineSession onto the store's history, each writing its
// own history file in the fixture folder, and pins both clocks to one fixed local time that tests
// move by assigning now.
struct ProgressFixture : testing::StoreFixture {
    std::chrono::system_clock::time_point now = local_time(2026, 3, 14, 9);
    PlayerIndex index{sessions, equipment, dir / INDEX_HISTORY_NAME};
    CombineSession combine{store, equipment, host, dir / COMBINE_HISTORY_NAME};

    ProgressFixture() {
        // The clocks capture this and read now on every call, so a test changes the recorded time
        // simply by assigning f.now before the next save.
        index.clock = [this] { return now; };
        combine.clock = [this] { return now; };
        // Snapshots and combine runs are produced only from these hooks, so nothing is recorded
        // unless a save of the history succeeds, and each test triggers them by saving.
        history.add_after_save_hook([this] { index.record_index_snapshot(); });
        history.add_after_save_hook([this] { combine.record_combine_run(); });
    }
    // Both helpers read the files back from disk, so assertions see what was persisted rather than
    // in-memory state.
    std::vector<Json> snapshots() const { return index_history::load(dir / INDEX_HISTORY_NAME); }
    std::vector<Json> runs() const { return combine::load(dir / COMBINE_HISTORY_NAME); }
};

TEST(IndexSnapshots, OneADayAndOnlyWhenTheShotCountChanges) {
    ProgressFixture f;
    // Five shots are too few for an Index, so the first good save must still write no snapshot.
    f.add_shots(5);
    ASSERT_TRUE(f.history.save_session_to_file());
    EXPECT_TRUE(f.snapshots().empty()) << "five shots give no Index";

    for (const Json& shot : testing::realistic_bag_history(40))
        f.store.append_shot(shot);
    // The count is read after all appends, so it includes the five earlier shots as well as the
    // realistic ones.
    const size_t count = f.store.session_shots().size();
    ASSERT_TRUE(f.history.save_session_to_file());
    ASSERT_EQ(f.snapshots().size(), 1u);
    EXPECT_EQ(f.snapshots()[0]["shot_count"], count);
    EXPECT_EQ(f.snapshots()[0]["at"], "2026-03-14T09:00:00");

    // A save that changes no shot (a renamed session) adds nothing; a deleted shot does, and on
    // the same day it takes the place of the morning's snapshot.
    f.store.rename_active_session("Sunday");
    f.now = local_time(2026, 3, 14, 18);
    // No explicit save follows: the deletion itself saves, and because it is still the same day
    // and the shot count changed, its snapshot replaces the morning one.
    f.store.delete_shot(0, false);
    ASSERT_EQ(f.snapshots().size(), 1u);
    EXPECT_EQ(f.snapshots()[0]["shot_count"], count - 1);
    EXPECT_EQ(f.snapshots()[0]["at"], "2026-03-14T18:00:00");

    // On the next calendar day a changed shot count appends a second snapshot instead of replacing
    // the first.
    f.now = local_time(2026, 3, 15, 8);
    f.store.append_shot(testing::realistic_bag_history(1, 7)[0]);
    ASSERT_TRUE(f.history.save_session_to_file());
    EXPECT_EQ(f.snapshots().size(), 2u);
}

TEST(IndexSnapshots, AFailureIsReportedAndTheSaveStands) {
    ProgressFixture f;
    // A second PlayerIndex sharing the same history file but pointed at a table file that does not
    // exist, so its snapshot hook fails during the save.
    PlayerIndex without_table{f.sessions, f.equipment, f.dir / INDEX_HISTORY_NAME, f.dir / "missing.csv"};
    f.history.add_after_save_hook([&] { without_table.record_index_snapshot(); });
    f.add_shots(3);
    bool saved = false;
    const std::string out = console_of([&] { saved = f.history.save_session_to_file(); });
    EXPECT_TRUE(saved);
    EXPECT_NE(out.find("[!] Index history not recorded: "), std::string::npos) << out;
    // The history still holds all three shots, so the failing hook did not undo the save.
    EXPECT_EQ(f.saved()["sessions"][0]["shots"].size(), 3u);
}

// Builds a two-station run payload, short with PW and mid with 7 Iron, tied to the given session
// id.
Json run_of(const std::string& session_id) {
    return Json{{"stations", Json::array({Json{{"role", "short"}, {"club", "PW"}},
                                          Json{{"role", "mid"}, {"club", "7 Iron"}}})},
                {"session_id", session_id}};
}

// Ten steady full swings of a club, tagged for a station as intake tags them.
void hit_station(testing::StoreFixture& f, const char* role, const ShotSpec& spec, int seed) {
    // Speeds cycle through +0, +0.4 and +0.8 mph and the axis through 0, -1, 2, -3, so the swings
    // vary a little; each shot gets its own seed, seed + i.
    for (int i = 0; i < combine::SHOTS_PER_STATION; ++i) {
        ShotSpec swing = spec;
        swing.ball_mph += 0.4 * (i % 3);
        swing.axis = (i % 2 == 0 ? 1.0 : -1.0) * (i % 4);
        Json shot = spec_shot(swing, seed + i);
        shot["combine_station"] = role;
        f.store.append_shot(std::move(shot));
    }
}

TEST(CombineRuns, StartEndAndIgnoreWhatIsNotARun) {
    ProgressFixture f;
    // None of these carries a non-empty stations array, so none may start a run or post feedback.
    for (const Json& bad :
         {Json::object(), Json{{"stations", Json::array()}}, Json{{"stations", "PW"}}, Json(5)}) {
        f.combine.apply_range_combine(bad);
        EXPECT_EQ(f.combine.combine_run(), nullptr) << bad.dump();
        EXPECT_FALSE(f.host.notices.copy_feedback) << bad.dump();
    }
    f.combine.apply_range_combine(run_of("s1"));
    ASSERT_NE(f.combine.combine_run(), nullptr);
    EXPECT_EQ(f.host.notices.copy_feedback, "Combine started \u2014 PW first, 10 swings per station");
    // Advancing the host by 2000 clears the started notice.
    f.host.advance(2000);
    EXPECT_FALSE(f.host.notices.copy_feedback);
    // A null payload ends the active run, posts its own notice and leaves no result.
    f.combine.apply_range_combine(Json(nullptr));
    EXPECT_EQ(f.combine.combine_run(), nullptr);
    EXPECT_EQ(f.host.notices.copy_feedback, "Combine ended");
    EXPECT_FALSE(f.combine.combine_result());
}

TEST(CombineRuns, ACompleteRunIsRecordedOncePerSession) {
    ProgressFixture f;
    const std::string id = f.store.get_active_session()["id"];
    // The run is tied to the active session's id, so the shots appended below count toward it.
    f.combine.apply_range_combine(run_of(id));
    hit_station(f, "short", ShotSpec{"PW", 92, 24.5, 9000, 118, 0}, 100);
    ASSERT_TRUE(f.history.save_session_to_file());
    // With only the short station hit, the result is in progress and the save records nothing.
    EXPECT_EQ(f.combine.combine_result()->status, combine::Status::in_progress);
    EXPECT_TRUE(f.runs().empty());

    hit_station(f, "mid", ShotSpec{"7 Iron", 112, 16.5, 6600, 158, 0}, 200);
    ASSERT_TRUE(f.history.save_session_to_file());
    ASSERT_EQ(f.runs().size(), 1u);
    EXPECT_EQ(f.runs()[0]["session_id"], id);
    EXPECT_EQ(f.runs()[0]["date"], "2026-03-14T09:00:00");
    // The stored score equals the live result's score at save time.
    EXPECT_EQ(f.runs()[0]["score"], *f.combine.combine_result()->score);

    // The run stays active: a later save records it again in place of the first entry.
    f.now = local_time(2026, 3, 14, 10);
    // Same session and same run, one hour later: the entry is rewritten with the new date, not
    // appended.
    ASSERT_TRUE(f.history.save_session_to_file());
    ASSERT_EQ(f.runs().size(), 1u);
    EXPECT_EQ(f.runs()[0]["date"], "2026-03-14T10:00:00");
}

TEST(CombineRuns, AFailureIsReportedAndTheSaveStands) {
    ProgressFixture f;
    // A plain file named blocked sits where a folder is needed, so writing the combine history
    // beneath it fails.
    testing::write_file(f.dir / "blocked", "a file where a folder must be");
    CombineSession blocked{f.store, f.equipment, f.host, f.dir / "blocked" / COMBINE_HISTORY_NAME};
    f.history.add_after_save_hook([&] { blocked.record_combine_run(); });
    blocked.apply_range_combine(run_of("s1"));
    hit_station(f, "short", ShotSpec{"PW", 92, 24.5, 9000, 118, 0}, 100);
    hit_station(f, "mid", ShotSpec{"7 Iron", 112, 16.5, 6600, 158, 0}, 200);
    bool saved = false;
    const std::string out = console_of([&] { saved = f.history.save_session_to_file(); });
    // The save still returns true; only the combine record is reported as not written.
    EXPECT_TRUE(saved);
    EXPECT_NE(out.find("[!] Combine not recorded: "), std::string::npos) << out;
}

} // namespace
} // namespace twk
