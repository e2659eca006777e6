/*
 * Checks that the snapshot renderer draws every page mode without logging a drawing error, for no
 * history, one shot, two thousand shots and a table of malformed records. It also checks that the
 * review histories on disk equal what snapshot::review_history generates and carry the traits
 * their pictures depend on. history_with writes a one-session history into a temporary directory,
 * and render turns options into an image. render_without_errors captures the console around render
 * and fails on every drawing-error line, since a guarded part that fails still leaves a picture.
 * turning_share scores how jittery a series is, so generated shots can be shown to scatter rather
 * than follow a smooth curve.
 */
#include "analytics/combine.h"
#include "analytics/index.h"
#include "analytics/plausibility.h"
#include "analytics/pressure_result.h"
#include "snapshot.h"
#include "support/test_support.h"
#include "ui/canvas.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace twk {
namespace {

using testing::TempDir;

// The twelve mode values the render tests loop over, 0 through 11 each once, always drawn in this
// listed order.
const std::vector<int> ALL_MODES = {9, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 0};

// Records a device, a damaged file or a hand edit could leave behind. Each must draw.
const std::vector<std::pair<const char*, const char*>>& hostile_records() {
    // A function-local static, built on the first call and shared by reference afterwards. Each
    // entry pairs a name, used only in failure messages, with raw JSON text. The texts include NaN
    // and Infinity tokens and bare top-level strings and numbers. The test parses each record
    // outside its no-throw check, so parse_json must accept all of them before any drawing is
    // tried.
    static const std::vector<std::pair<const char*, const char*>> records = {
        {"empty object", R"({})"},
        {"nulls everywhere", R"({"club": null, "timestamp": null, "open_golf_coach": {"shot_name": null,
            "club_path_degrees": null, "smash_factor": null, "us_customary_units": {"carry_distance_yards": null}}})"},
        {"strings for numbers",
         R"({"club": "7 Iron", "vertical_launch_angle_degrees": "16", "open_golf_coach": {
            "smash_factor": "1.3", "club_path_degrees": "2", "us_customary_units": {"carry_distance_yards": "150",
            "ball_speed_mph": "abc"}}})"},
        {"sections of the wrong type", R"({"club": 7, "timestamp": {"h": 1}, "open_golf_coach": [1, 2, 3]})"},
        {"units not an object",
         R"({"club": ["7 Iron"], "open_golf_coach": {"us_customary_units": "yards"}})"},
        {"absurd numbers", R"({"club": "Driver", "horizontal_launch_angle_degrees": 1e308,
            "vertical_launch_angle_degrees": -1e308, "ball_speed_meters_per_second": 1e300, "open_golf_coach": {
            "offline_distance_meters": 1e308, "carry_distance_meters": -1e308, "smash_factor": 99999,
            "us_customary_units": {"carry_distance_yards": 1e308, "ball_speed_mph": -1e308,
            "offline_distance_yards": 1e308}}})"},
        {"not-a-number tokens",
         R"({"club": "PW", "horizontal_launch_angle_degrees": NaN, "total_spin_rpm": Infinity,
            "open_golf_coach": {"smash_factor": NaN, "club_path_degrees": -Infinity, "us_customary_units": {
            "carry_distance_yards": NaN, "ball_speed_mph": Infinity}}})"},
        {"handed values of every shape", R"({"open_golf_coach": {"club_path_degrees": {"left_handed": "x"},
            "club_face_to_path_degrees": {}, "club_face_to_target_degrees": "", "shot_name": {"right_handed": 5},
            "shot_rank": {"left_handed": null}, "distance_potential_yards": {"right_handed": [1]}}})"},
        {"huge texts",
         R"({"club": "A club name far too long for any card in the drawer of this window at all",
            "timestamp": "01:02 PM 01:02 PM 01:02 PM 01:02 PM 01:02 PM 01:02 PM 01:02 PM",
            "open_golf_coach": {"shot_name": "Straight Fade Straight Fade Straight Fade Straight Fade Straight"}})"},
        {"a shot that is not an object", R"("just a text")"},
        {"a number for a shot", R"(42)"},
        {"booleans", R"({"club": true, "open_golf_coach": {"smash_factor": true, "us_customary_units": {
            "carry_distance_yards": false}}})"},
        {"flight numbers of every kind", R"({"club": "7 Iron", "open_golf_coach": {"apex_height_meters": "high",
            "us_customary_units": {"carry_distance_yards": NaN, "offline_distance_yards": "left",
            "apex_height_yards": 1e308, "peak_height_yards": -Infinity, "apex_height_feet": NaN}}})"},
        {"text carry and absurd apex", R"({"club": "7 Iron", "open_golf_coach": {"us_customary_units": {
            "carry_distance_yards": "150", "offline_distance_yards": 1e308, "apex_height_yards": NaN,
            "peak_height_yards": 1e308}}})"},
        {"huge carry", R"({"club": "7 Iron", "open_golf_coach": {"us_customary_units": {
            "carry_distance_yards": 1e308, "offline_distance_yards": -1e308, "apex_height_feet": 1e308}}})"},
        {"flags and ball of the wrong type", R"({"club": "7 Iron", "excluded": "yes", "ball": {"name": "Pro V1"},
            "open_golf_coach": {"us_customary_units": {"carry_distance_yards": 150}}})"},
        {"numbers for flags and ball", R"({"club": "7 Iron", "excluded": 1, "ball": 3,
            "open_golf_coach": {"us_customary_units": {"carry_distance_yards": 150}}})"},
        {"200-character club and ball names", R"({"club": "Tour Edition Forged Blade Seven Iron Extra Stiff Tour Edition Forged Blade Seven Iron Extra Stiff Tour Edition Forged Blade Seven Iron Extra Stiff Tour Edition Forged Blade Seven Iron Extra Stiff Tour",
            "ball": "Premium Urethane Four Piece Tour Ball Yellow Matte Premium Urethane Four Piece Tour Ball Yellow Matte Premium Urethane Four Piece Tour Ball Yellow Matte Premium Urethane Four Piece Tour Ball Yellow Ma", "open_golf_coach": {"us_customary_units": {"carry_distance_yards": 150}}})"},
        {"zero and negative carries", R"({"club": "7 Iron", "open_golf_coach": {"us_customary_units": {
            "carry_distance_yards": -40, "total_distance_yards": 0, "apex_height_yards": -3}}})"},
    };
    return records;
}

// Writes dir/history.json holding one session with the given shots and the top-level
// is_left_handed flag, and returns its path. The file name is fixed, so a second call on the same
// directory replaces the first history; a test needing a second history writes it under another
// name.
std::filesystem::path history_with(const TempDir& dir, const Json& shots, bool left_handed) {
    const auto path = dir / "history.json";
    // The session id, name and creation text are fixed; only the shots differ between tests.
    Json session = {{"id", "s"}, {"name", "Hostile"}, {"created_at", "2024-01-01 10:00"}, {"shots", shots}};
    testing::write_file(
        path, dump_json(Json{{"sessions", Json::array({session})}, {"is_left_handed", left_handed}}));
    return path;
}

// Fills snapshot::Options from its arguments and renders once. An empty optional renders with no
// history file at all; the default 1100 by 720 is the size the hostile-record test checks its
// widths against.
QImage render(const std::optional<std::filesystem::path>& history, int mode, bool left_handed = false,
              int width = 1100, int height = 720) {
    snapshot::Options options;
    options.history = history;
    options.mode = mode;
    options.width = width;
    options.height = height;
    options.left_handed = left_handed;
    return snapshot::render(options);
}

// Every part of the screen draws inside a guard that logs its failure and lets the rest draw,
// so a picture alone cannot show that a part failed: the console can.
QImage render_without_errors(const std::string& what, const std::optional<std::filesystem::path>& history,
                             int mode, bool left_handed = false, int width = 1100, int height = 720) {
    // Assigned inside the lambda so the render happens while console_of is capturing, and the
    // image still leaves the capture.
    QImage image;
    const std::string console =
        testing::console_of([&] { image = render(history, mode, left_handed, width, height); });
    std::istringstream lines(console);
    // Every captured line holding the drawing-error marker becomes its own non-fatal failure
    // naming the record, mode and hand. One render can therefore report several failed parts, and
    // the image is still returned for the caller's checks.
    for (std::string line; std::getline(lines, line);) {
        if (line.find(ui::DRAWING_ERROR) != std::string::npos)
            ADD_FAILURE() << what << ", mode " << mode << (left_handed ? ", left-handed" : "") << ": "
                          << line;
    }
    return image;
}

// Nineteen records, each drawn for both hands in all twelve modes: 456 renders. Each history holds
// one well-formed shot from make_shot(1) ahead of the hostile one, so pages that draw from real
// data still have something to draw beside the damage.
TEST(Snapshot, HostileRecordsDrawOnEveryPageForBothHands) {
    for (const auto& [name, text] : hostile_records()) {
        // A fresh temporary directory per record keeps each history file apart.
        TempDir dir;
        Json shots = Json::array();
        shots.push_back(testing::make_shot(1));
        shots.push_back(parse_json(text));
        const auto history = history_with(dir, shots, false);
        for (bool left : {false, true}) {
            for (int mode : ALL_MODES) {
                QImage image;
                // A throw stops the whole test at the first failing record, mode and hand; logged
                // drawing errors are reported without stopping it.
                ASSERT_NO_THROW(image = render_without_errors(name, history, mode, left))
                    << name << " mode " << mode;
                // The width confirms an image of the requested size came back; x 1099 below is its
                // last column.
                ASSERT_EQ(image.width(), 1100) << name;
                // The header's background is drawn: the top-right corner is not the fill colour.
                EXPECT_NE(image.pixelColor(1099, 2), QColor(Qt::black)) << name << " mode " << mode;
            }
        }
    }
}

// Draws every mode with no history, a one-shot history and a 2000-shot demo. The demo is drawn
// left-handed at 1920 by 1080, and each height check confirms the requested size was honoured.
TEST(Snapshot, EveryPageDrawsForTheUsualHistories) {
    TempDir dir;
    const auto one = history_with(dir, Json::array({testing::make_shot(1)}), false);
    const Json demo = snapshot::demo_history(2000, true);
    // Stored as many.json beside history.json in the same directory, so the two files do not
    // overwrite each other.
    testing::write_file(dir / "many.json", dump_json(demo));
    for (int mode : ALL_MODES) {
        EXPECT_EQ(render_without_errors("no history", std::nullopt, mode).height(), 720);
        EXPECT_EQ(render_without_errors("one shot", one, mode).height(), 720);
        EXPECT_EQ(render_without_errors("2000 shots", dir / "many.json", mode, true, 1920, 1080).height(),
                  1080);
    }
}

// How often a run of numbers turns (rises then falls, or falls then rises), as a share of the
// places where it could: about two thirds for unrelated values, a handful for a smooth curve.
double turning_share(const std::vector<double>& values) {
    // Fewer than three values have no interior point; returning 0 here also avoids dividing by
    // zero below.
    if (values.size() < 3) return 0;
    size_t turns = 0;
    // An interior value turns when the step into it and the step out of it have opposite signs, so
    // their product is negative; a flat step gives 0 and is not counted. Example: 1, 3, 2, 4 has
    // steps +2, -1, +2, so both interior places turn and the share is 2 / 2 = 1.0; 1, 2, 3, 4
    // gives 0.
    for (size_t i = 1; i + 1 < values.size(); ++i)
        turns += (values[i] - values[i - 1]) * (values[i + 1] - values[i]) < 0;
    return static_cast<double>(turns) / static_cast<double>(values.size() - 2);
}

// Runs for every review history, on both the committed file and a fresh generation. The first
// session must hold 12 to 20 shots, and carry, offline and ball speed must each turn at least 40%
// of the time. A clamped smash may appear only on the final shot of suspect-smash, club delivery
// keys must be absent exactly in missing-delivery, and strike-marks must hold the shots its
// pictures select.
TEST(ReviewHistories, EachShowsItsStateAndScattersLikeASession) {
    for (const std::string& name : snapshot::review_history_names()) {
        const Json committed =
            parse_json(testing::read_file(std::filesystem::path(TWK_REVIEW_HISTORIES) / (name + ".json")));
        // The committed and generated copies go through identical checks, labelled in each message
        // by the source text.
        for (const auto& [source, history] :
             {std::pair{"committed", committed}, std::pair{"generated", snapshot::review_history(name)}}) {
            const std::string where = name + " (" + source + ")";
            // Only the first session is checked; the size bounds are fatal, so an empty list never
            // reaches the loops.
            const Json& shots = history["sessions"][0]["shots"];
            ASSERT_GE(shots.size(), 12u) << where;
            ASSERT_LE(shots.size(), 20u) << where;
            // The ball flight of every shot but a final topped one scatters shot to shot.
            const size_t steady = name == "suspect-smash" ? shots.size() - 1 : shots.size();
            for (const char* key : {"carry_distance_yards", "offline_distance_yards", "ball_speed_mph"}) {
                std::vector<double> values;
                for (size_t i = 0; i < steady; ++i)
                    values.push_back(shots[i]["open_golf_coach"]["us_customary_units"][key].get<double>());
                // 0.4 sits between the roughly two thirds expected from unrelated values and the
                // near zero of a smooth curve.
                EXPECT_GE(turning_share(values), 0.4) << where << ": " << key << " follows a smooth curve";
            }
            for (size_t i = 0; i < shots.size(); ++i) {
                const bool topped = name == "suspect-smash" && i + 1 == shots.size();
                // clamped must be true for that one topped shot and false for every other shot of
                // every history.
                EXPECT_EQ(smash_confidence_of(shots[i]).clamped, topped) << where << " shot " << i + 1;
                const Json& ogc = shots[i]["open_golf_coach"];
                EXPECT_EQ(ogc.contains("club_path_degrees"), name != "missing-delivery") << where;
                EXPECT_EQ(ogc.contains("club_face_to_path_degrees"), name != "missing-delivery") << where;
            }
            // Indices 3 and 12 are the zero-based positions of shots 4 and 13.
            if (name == "strike-marks") {
                // The pictures select shot 4 (marked) and shot 13 (reported); the last one is
                // neither, so the face shows the estimate.
                EXPECT_TRUE(shots[3].contains("marked_contact")) << where;
                EXPECT_FALSE(shots[12].contains("marked_contact")) << where;
                EXPECT_TRUE(shots[12]["open_golf_coach"].contains("face_impact")) << where;
                EXPECT_FALSE(shots.back().contains("marked_contact")) << where;
                EXPECT_FALSE(shots.back()["open_golf_coach"].contains("face_impact")) << where;
            }
        }
    }
    // The demo history the other pictures draw scatters too.
    const Json demo = snapshot::demo_history(60, false);
    std::vector<double> start_lines;
    for (const Json& shot : demo["sessions"][0]["shots"])
        start_lines.push_back(shot["horizontal_launch_angle_degrees"].get<double>());
    EXPECT_GE(turning_share(start_lines), 0.4);
}

// The index review histories must equal their generated versions exactly. index-bag must yield an
// available player index over at least four established clubs and a 7 Iron comparison with a
// headline. combine-run, scored against index-bag's shots, must yield three stations, the first
// complete and the second counting six shots.
TEST(ReviewHistories, TheIndexInputsAreWhatTheToolWritesAndShowAnAvailableIndex) {
    for (const std::string& name : snapshot::index_review_names()) {
        const Json committed =
            parse_json(testing::read_file(std::filesystem::path(TWK_REVIEW_HISTORIES) / (name + ".json")));
        // Whole-document equality: any change to the generator fails here until the committed
        // files are written again, as the message says.
        EXPECT_EQ(committed, snapshot::review_history(name)) << name << ": run review_histories again";
    }
    const Json bag = snapshot::review_history("index-bag");
    // The same false flag goes to player_tarnwick_index, compare and combine::score, so all three
    // read the shots the same way.
    const ShotRefs shots = shot_refs(bag["sessions"][0]["shots"]);
    const IndexResult index = player_tarnwick_index(shots, false);
    // On failure the index's reason is printed, or nothing when it has none.
    EXPECT_EQ(index.status, "available") << index.reason.value_or("");
    EXPECT_GE(index.established_clubs.size(), 4u);
    EXPECT_TRUE(compare("7 Iron", shots, false).headline);
    const auto run =
        combine::score(combine::stations_of(snapshot::review_history("combine-run")), shots, false);
    // Fatal, so the station indexing below stays in range.
    ASSERT_EQ(run.stations.size(), 3u);
    EXPECT_TRUE(run.stations[0].complete);
    EXPECT_EQ(run.stations[1].counted, 6);
}

// Each page review history must equal its generated version. full-bag-balls must then have
// fourteen clubs hit with two named balls and without one. The simulator history must lack club
// path on every shot, and divot-layout must carry a calibration offset of 120.
TEST(ReviewHistories, ThePageInputsAreWhatTheToolWritesAndShowBallsAndACalibration) {
    for (const std::string& name : snapshot::page_review_names()) {
        const Json committed =
            parse_json(testing::read_file(std::filesystem::path(TWK_REVIEW_HISTORIES) / (name + ".json")));
        EXPECT_EQ(committed, snapshot::review_history(name)) << name << ": run review_histories again";
    }
    // Fourteen clubs, each hit with both balls and without one.
    const Json bag = snapshot::review_history("full-bag-balls");
    std::set<std::string> clubs, balls;
    for (const Json& shot : bag["sessions"][0]["shots"]) {
        clubs.insert(shot["club"].get<std::string>());
        // A shot without a ball key adds the empty string, so the expected set holding "" proves
        // some shots were hit without a ball.
        balls.insert(shot.contains("ball") ? shot["ball"].get<std::string>() : "");
    }
    EXPECT_EQ(clubs.size(), 14u);
    EXPECT_EQ(balls, (std::set<std::string>{"", "Pro V1", "Tour B X"}));
    // The history's own top-level list of balls, separate from the names on shots.
    EXPECT_EQ(bag["balls"].size(), 2u);
    // The simulator reports no club delivery; the layout moves the divot.
    const Json simulator = snapshot::review_history("simulator");
    for (const Json& shot : simulator["sessions"][0]["shots"])
        EXPECT_FALSE(shot["open_golf_coach"].contains("club_path_degrees"));
    EXPECT_EQ(snapshot::review_history("divot-layout")["divot_calibration"]["offset_x"], 120);
}

// Renders mode 3 at 1280 by 800 with no history and compares single pixels against fixed colours.
// It then renders again with the asset directory pointed at a fresh temporary directory and checks
// that the rail still draws.
TEST(Snapshot, DrawsLikeTheWindow) {
    TempDir dir;
    snapshot::Options options;
    options.width = 1280;
    options.height = 800;
    options.mode = 3;
    const QImage image = snapshot::render(options);
    // Reads one pixel as an upper-case #RRGGBB string, so each expectation is a plain text
    // comparison.
    auto at = [&](int x, int y) { return image.pixelColor(x, y).name().toUpper().toStdString(); };
    EXPECT_EQ(at(2, 300), "#081923");   // rail
    EXPECT_EQ(at(63, 300), "#21414A");  // its edge line
    EXPECT_EQ(at(8, 460), "#D4A24F");   // the gold strip of the active item (Dispersion, y 447)
    EXPECT_EQ(at(800, 700), "#0A2029"); // the page frame in the page palette

    // Without artwork the header still draws, with the subtitle where the wordmark would end.
    options.assets = dir.path();
    // Only the asset directory changes between the two renders, so any difference comes from the
    // artwork lookup.
    const QImage bare = snapshot::render(options);
    // The rail pixel from the first render must be unchanged.
    EXPECT_EQ(bare.pixelColor(2, 300).name().toUpper().toStdString(), "#081923");
}

} // namespace
} // namespace twk
