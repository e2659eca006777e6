/*
 * Drives ShotIntake through the queues in Channels, and checks what lands in SessionStore and in
 * the saved history file. poll_queue drains the shot, club-pick and combine queues and watches the
 * connection status channels, while process_queued_shot handles a single record directly. Each
 * stored shot is stamped with the current club or a matched simulator club, the ball in play, a
 * colour and a time. When values are impossible it also gets a data-quality note, and the device's
 * own keys are otherwise kept as sent. Failures go to the console, which console_of captures so
 * the tests can read it.
 */
#include "core/channels.h"
#include "shots/intake.h"
#include "support/test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <regex>

namespace twk {
namespace {

using testing::console_of;

using testing::make_shot;
using testing::ManualHost;
using testing::TempDir;

// Members are constructed in declaration order, and later ones take references to earlier ones.
// Reordering these fields would hand a component an object that has not been built yet.
struct IntakeFixture {
    TempDir dir;
    Channels channels;
    EquipmentState equipment;
    ManualHost host;
    SessionList sessions;
    SessionHistory history{dir / "history.json", sessions, equipment, host};
    SessionStore store{sessions, history, equipment, host};
    AimCalibration aim{host, dir / "aim.json"};
    ShotIntake intake{channels, store, history, equipment, aim, host};

    IntakeFixture() { equipment.bag = default_bag(); }
    const Json& shots() { return store.session_shots(); }
    // Reads the first saved session's shots back from the history file, to check that stored shots
    // were also written out.
    Json saved_shots() const {
        return parse_json(testing::read_file(dir / "history.json"))["sessions"][0]["shots"];
    }
};

// Builds a simulator shot in metric units, with the raw club name under _gspro, where the club
// matching reads it.
Json gspro_shot(const std::string& raw_club) {
    Json shot = parse_json(R"({"type": "shot", "_source": "gspro", "ball_speed_meters_per_second": 49.2,
                               "open_golf_coach": {"carry_distance_meters": 139.3}})");
    shot["_gspro"] = Json{{"row_id", 12}, {"club", raw_club}};
    return shot;
}

// Two shots taken in one poll are stored in arrival order, and the newest, at index 1, is
// selected. The first is stamped with the current club, the ball and a 12-hour time of day. With
// no combine run and valid values, it gets neither a station nor a quality note.
TEST(Intake, ShotsAreStampedStoredSelectedAndSavedInArrivalOrder) {
    IntakeFixture f;
    f.equipment.current_club = "PW";
    f.equipment.balls = {"Pro V1"};
    f.equipment.current_ball = "Pro V1";
    Json first = make_shot(1);
    first["device_extra"] = Json{{"firmware", "2.4"}};
    f.channels.shot_queue.put(first);
    f.channels.shot_queue.put(make_shot(2));
    f.intake.poll_queue();

    ASSERT_EQ(f.shots().size(), 2u);
    EXPECT_EQ(f.shots()[0]["shotId"], 1);
    EXPECT_EQ(f.store.selected_shot_index(), 1);
    const Json& stored = f.shots()[0];
    EXPECT_EQ(stored["club"], "PW");
    EXPECT_EQ(stored["club_color"], "#E4B788");
    EXPECT_EQ(stored["ball"], "Pro V1");
    EXPECT_FALSE(stored.contains("combine_station"));
    EXPECT_TRUE(std::regex_match(stored["timestamp"].get<std::string>(),
                                 std::regex("(0[1-9]|1[0-2]):[0-5][0-9] (AM|PM)")));
    EXPECT_FALSE(stored.contains("_data_quality"));
    // Every key the device sent is kept, unchanged.
    for (const auto& [key, value] : first.items()) {
        if (key != "club") {
            EXPECT_EQ(stored[key], value) << key;
        }
    }
    // Saving happens during the poll, so the file already equals the in-memory list.
    EXPECT_EQ(f.saved_shots(), f.shots());
}

// The pick was queued before the shot, yet the shot still carries 7 Iron. Only after the shot is
// stored does Driver become current and the notice appear.
TEST(Intake, AClubPickInTheSameWindowAppliesAfterTheShot) {
    IntakeFixture f;
    f.equipment.current_club = "7 Iron";
    f.channels.club_select_queue.put("Driver");
    f.channels.shot_queue.put(make_shot(1));
    f.intake.poll_queue();
    EXPECT_EQ(f.shots()[0]["club"], "7 Iron");
    EXPECT_EQ(f.equipment.current_club, "Driver");
    EXPECT_EQ(f.host.notices.copy_feedback, "\u2713 Selected Driver");
}

// Picks that are the current club, an unknown name, blank text, a number or null are each ignored,
// with no notice. A bag club is selected after its name is trimmed.
TEST(Intake, RangePicksOfUnknownBlankOrCurrentClubsChangeNothing) {
    IntakeFixture f;
    f.equipment.current_club = "7 Iron";
    for (const Json& pick : {Json("7 Iron"), Json("Old Club"), Json("   "), Json(7), Json(nullptr)}) {
        f.intake.apply_range_club(pick);
        EXPECT_EQ(f.equipment.current_club, "7 Iron");
        EXPECT_FALSE(f.host.notices.copy_feedback) << pick.dump();
    }
    f.equipment.bag.push_back(Json{{"name", "Chipper"}});
    f.intake.apply_range_club(Json("  Chipper "));
    EXPECT_EQ(f.equipment.current_club, "Chipper");
}

// A matched simulator club is written only onto the shot. Unmatched or empty names fall back to
// the current club, which stays Driver throughout.
TEST(Intake, SimulatorShotsTakeTheMatchedBagClubWithoutChangingTheCurrentOne) {
    IntakeFixture f;
    f.equipment.current_club = "Driver";
    f.channels.shot_queue.put(gspro_shot("7i"));
    f.channels.shot_queue.put(gspro_shot("Rescue"));
    f.channels.shot_queue.put(gspro_shot(""));
    f.intake.poll_queue();
    EXPECT_EQ(f.shots()[0]["club"], "7 Iron");
    EXPECT_EQ(f.shots()[0]["club_color"], "#C9D78D");
    EXPECT_EQ(f.shots()[1]["club"], "Driver");
    EXPECT_EQ(f.shots()[2]["club"], "Driver");
    EXPECT_EQ(f.equipment.current_club, "Driver");

    // Both bag clubs key to the same 52 loft, so the match is ambiguous and the shot falls back to
    // Driver.
    f.equipment.bag = parse_json(R"([{"name": "Vokey 52"}, {"name": "Cleveland 52W"}])");
    f.channels.shot_queue.put(gspro_shot("52w"));
    f.intake.poll_queue();
    EXPECT_EQ(f.shots()[3]["club"], "Driver");
}

// A ball or station sent with the shot is dropped when none is in play, so stale values never
// survive.
TEST(Intake, EquipmentStampsFollowTheBallInPlayAndTheCombineStation) {
    IntakeFixture f;
    Json shot = make_shot(1);
    shot["ball"] = "Sent by someone else";
    shot["combine_station"] = "stale";
    f.channels.shot_queue.put(shot);
    f.intake.poll_queue();
    EXPECT_FALSE(f.shots()[0].contains("ball"));
    EXPECT_FALSE(f.shots()[0].contains("combine_station"));

    const Json run = parse_json(R"({"session_id": "s", "stations": [{"club": "PW", "role": "scoring"},
                                                                    {"club": "7 Iron", "role": "approach"}]})");
    f.intake.active_combine_run = [&run] { return &run; };
    f.equipment.current_club = "7 Iron";
    // Shot 2 is queued while 7 Iron is current but stored later, under Driver. Shot 3 goes
    // straight in at index 1 with Driver, which has no station, and shot 4 at index 3 gets 7
    // Iron's approach role.
    f.channels.shot_queue.put(make_shot(2));
    f.equipment.current_club = "Driver";
    f.intake.process_queued_shot(make_shot(3));
    f.intake.poll_queue();
    EXPECT_EQ(f.shots()[1]["club"], "Driver");
    EXPECT_FALSE(f.shots()[1].contains("combine_station"));
    f.equipment.current_club = "7 Iron";
    f.intake.process_queued_shot(make_shot(4));
    EXPECT_EQ(f.shots()[3]["combine_station"], "approach");
}

// Each case runs in a fresh fixture, and issues are listed in the order the checks produce them.
// Reported values are whole numbers (-4.6 shows as -5), while -1e80 is printed in full. Handed
// angles that differ only in sign raise no issue.
TEST(Intake, ImpossibleValuesAreFlaggedAndStoredUnchanged) {
    struct Case {
        const char* shot;
        std::vector<std::string> issues; // empty: stored without a quality note
    };
    const std::vector<Case> cases = {
        {R"({"total_spin_rpm": -471, "ball_speed_meters_per_second": 40})",
         {"negative total_spin_rpm (-471)"}},
        {R"({"total_spin_rpm": null, "open_golf_coach": {"total_spin_rpm": -5}})", {}},
        // A value far wider than a small text buffer is written out whole, not cut short.
        {R"({"total_spin_rpm": -1e80, "ball_speed_meters_per_second": 40})",
         {"negative total_spin_rpm "
          "(-100000000000000000026609864708367276537402401181200809098131977453489758916313088)"}},
        {R"({"open_golf_coach": {"total_spin_rpm": -5, "backspin_rpm": -4.6}})",
         {"negative total_spin_rpm (-5)", "negative backspin_rpm (-5)"}},
        {R"({"ball_speed_meters_per_second": 0})", {"non-positive ball_speed"}},
        {R"({"ball_speed_meters_per_second": "fast"})", {"ball_speed is not a number"}},
        {R"({"ball_speed_meters_per_second": -12.5, "total_spin_rpm": "lots"})",
         {"total_spin_rpm is not a number", "non-positive ball_speed"}},
        {R"({"ball_speed_meters_per_second": NaN})", {"non-finite ball_speed"}},
        {R"({"ball_speed_meters_per_second": 1e308})", {"implausible ball_speed (1e+308 m/s)"}},
        {R"({"total_spin_rpm": Infinity})", {"non-finite total_spin_rpm"}},
        {R"({"open_golf_coach": null})", {"open_golf_coach is not an object"}},
        {R"({"open_golf_coach": {"us_customary_units": [1]}, "ball_speed_meters_per_second": 61.0})",
         {"us_customary_units is not an object"}},
        {R"({"ball_speed_meters_per_second": 61.0, "total_spin_rpm": 2400})", {}},
        // Every other measured value: text, flags and non-finite numbers, handed values side by side.
        {R"({"open_golf_coach": {"carry_distance_meters": "far", "club_speed_meters_per_second": -30,
             "us_customary_units": {"offline_distance_yards": -Infinity}}})",
         {"negative club_speed_meters_per_second", "carry_distance_meters is not a number",
          "non-finite offline_distance_yards"}},
        {R"({"vertical_launch_angle_degrees": true, "open_golf_coach":
             {"club_path_degrees": {"right_handed": NaN, "left_handed": NaN}}})",
         {"vertical_launch_angle_degrees is not a number", "non-finite club_path_degrees"}},
        {R"({"horizontal_launch_angle_degrees": -3.5, "open_golf_coach":
             {"club_path_degrees": {"right_handed": -2.0, "left_handed": 2.0}, "angle_of_attack_degrees": null}})",
         {}},
    };
    for (const Case& c : cases) {
        IntakeFixture f;
        const Json original = parse_json(c.shot);
        f.channels.shot_queue.put(original);
        // The console output is captured so the warning line can be checked against the expected
        // issues.
        const std::string out = console_of([&] { f.intake.poll_queue(); });
        ASSERT_EQ(f.shots().size(), 1u) << c.shot;
        const Json& stored = f.shots()[0];
        for (const auto& [key, value] : original.items()) {
            // NaN never equals itself; compare its text.
            EXPECT_EQ(dump_json(stored[key]), dump_json(value)) << c.shot;
        }
        if (c.issues.empty()) {
            EXPECT_FALSE(stored.contains("_data_quality")) << c.shot;
            continue;
        }
        ASSERT_TRUE(stored.contains("_data_quality")) << c.shot;
        EXPECT_EQ(stored["_data_quality"]["suspect"], true);
        EXPECT_EQ(stored["_data_quality"]["issues"].get<std::vector<std::string>>(), c.issues) << c.shot;
        // The console line joins the issues with "; ", in the same order as the stored list.
        std::string joined;
        for (const auto& issue : c.issues)
            joined += (joined.empty() ? "" : "; ") + issue;
        EXPECT_NE(out.find("[!] Shot data quality: " + joined + "\n"), std::string::npos) << out;
    }
}

// The four items that are not objects are each refused with the same line. The shot carrying a 3
// << 20 byte blob (3,145,728 bytes) is refused as too large, and the last shot is still stored and
// saved.
TEST(Intake, ItemsThatAreNotShotsAreReportedAndDroppedWhileTheRestGoesOn) {
    IntakeFixture f;
    Json huge = make_shot(9);
    huge["blob"] = std::string(3 << 20, 'x');
    const std::vector<Json> items = {Json::array({1, 2}), Json("shot"), Json(3.5),
                                     Json(nullptr),       huge,         make_shot(10)};
    for (const Json& item : items)
        f.channels.shot_queue.put(item);
    const std::string out = console_of([&] { f.intake.poll_queue(); });
    ASSERT_EQ(f.shots().size(), 1u);
    EXPECT_EQ(f.shots()[0]["shotId"], 10);
    const std::string refused = "[!] Queued event could not be processed: shot payload must be an object\n";
    size_t count = 0;
    for (size_t at = out.find(refused); at != std::string::npos; at = out.find(refused, at + 1))
        ++count;
    EXPECT_EQ(count, 4u);
    EXPECT_NE(out.find("[!] Queued event could not be processed: shot payload too large ("),
              std::string::npos);
    EXPECT_EQ(f.saved_shots().size(), 1u);
}

// The overlay handler receives the already stamped shot and throws. The error is only printed, and
// the shot is still stored and saved.
TEST(Intake, AFailedOverlayPushLeavesTheShotStored) {
    IntakeFixture f;
    std::vector<Json> pushed;
    f.intake.push_shot_to_overlay = [&](const Json& shot) {
        pushed.push_back(shot);
        throw std::runtime_error("server not ready");
    };
    const std::string out = console_of([&] { f.intake.process_queued_shot(make_shot(1)); });
    EXPECT_EQ(out, "[!] OBS push note: server not ready\n");
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]["club"], "7 Iron");
    EXPECT_EQ(f.saved_shots().size(), 1u);
}

// Ten shots, five at 2.0 and five at 2.5 degrees, average 2.25, and the tenth shot ends
// calibration. The offset is shown with one decimal as +2.2 and written to aim.json with one-space
// indentation.
TEST(Intake, CalibratingCollectsShotsAndFinishesAtTen) {
    IntakeFixture f;
    f.aim.toggle_calibration();
    EXPECT_EQ(f.host.notices.copy_feedback, "Pick one target and hit at it");
    for (int i = 0; i < 10; ++i) {
        Json shot = make_shot(i);
        shot["horizontal_launch_angle_degrees"] = i < 5 ? 2.0 : 2.5;
        f.channels.shot_queue.put(shot);
    }
    f.intake.poll_queue();
    EXPECT_FALSE(f.aim.calibrating());
    EXPECT_DOUBLE_EQ(f.aim.aim_offset_deg(), 2.25);
    EXPECT_EQ(f.host.notices.copy_feedback, "\u2713 Aim set to +2.2\u00b0");
    EXPECT_EQ(testing::read_file(f.dir / "aim.json"), "{\n \"aim_offset_deg\": 2.25\n}");
    // Stored records stay as the device sent them.
    EXPECT_EQ(f.shots()[0]["horizontal_launch_angle_degrees"], 2.0);
}

// The first poll may redraw for the starting state, so the count is taken after it. Each later
// status change redraws once, and a poll with no change does not redraw.
TEST(Intake, ConnectionChangesRedrawOnlyWhenSomethingChanged) {
    IntakeFixture f;
    f.intake.poll_queue();
    const int before = f.host.redraws;
    f.intake.poll_queue();
    EXPECT_EQ(f.host.redraws, before);
    f.channels.nova_status.update([](NovaStatus& s) {
        s.connected = true;
        s.host = "127.0.0.1";
    });
    f.intake.poll_queue();
    EXPECT_EQ(f.host.redraws, before + 1);
    f.intake.poll_queue();
    EXPECT_EQ(f.host.redraws, before + 1);
    f.channels.gspro_status.update([](GsproStatus& s) { s.db_found = true; });
    f.intake.poll_queue();
    EXPECT_EQ(f.host.redraws, before + 2);
}

// Lookup reaches into an earlier session. Slash and colon in a stored id are matched as
// underscores, and a null shotId falls back to the digits of timestamp_ns. An absent or unknown id
// finds nothing.
TEST(Intake, ShotsAreFoundByTraceIdNewestFirst) {
    IntakeFixture f;
    Json a = make_shot(1);
    a["shotId"] = "A/B:7";
    f.intake.process_queued_shot(a);
    f.store.create_new_session("Later");
    Json b = make_shot(2);
    b["shotId"] = nullptr;
    b["timestamp_ns"] = 1712345678901234567LL;
    f.intake.process_queued_shot(b);
    f.intake.process_queued_shot(gspro_shot("7i"));

    const Json* found = f.intake.find_shot_by_id("A_B_7");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)["shotId"], "A/B:7");
    EXPECT_NE(f.intake.find_shot_by_id("1712345678901234567"), nullptr);
    EXPECT_EQ(f.intake.find_shot_by_id(std::nullopt), nullptr);
    EXPECT_EQ(f.intake.find_shot_by_id("missing"), nullptr);
}

// Reviewing means a shot older than the last one is selected. A new shot moves the selection to
// itself.
TEST(Intake, ReviewingMeansAnOlderShotIsSelected) {
    IntakeFixture f;
    EXPECT_FALSE(f.intake.is_reviewing_past_shot());
    f.intake.process_queued_shot(make_shot(1));
    f.intake.process_queued_shot(make_shot(2));
    EXPECT_FALSE(f.intake.is_reviewing_past_shot());
    f.store.select_shot(0);
    EXPECT_TRUE(f.intake.is_reviewing_past_shot());
    f.intake.process_queued_shot(make_shot(3));
    EXPECT_FALSE(f.intake.is_reviewing_past_shot()) << "a new shot is selected even while reviewing";
}

// Without an apply_range_combine handler, a queued run is reported and dropped. Once the handler
// is set, it receives the run.
TEST(Intake, CombineRunsWithoutTheCombineFeatureAreReported) {
    IntakeFixture f;
    f.channels.combine_queue.put(Json(nullptr));
    const std::string out = console_of([&] { f.intake.poll_queue(); });
    EXPECT_EQ(out, "[!] Queued event could not be processed: the combine test is not available\n");
    std::vector<Json> runs;
    f.intake.apply_range_combine = [&](const Json& run) { runs.push_back(run); };
    f.channels.combine_queue.put(Json{{"stations", Json::array()}});
    f.intake.poll_queue();
    EXPECT_EQ(runs.size(), 1u);
}

} // namespace
} // namespace twk
