/*
 * Tests the combine: choosing up to three stations (short, mid, long) from a bag, deciding which
 * tagged swings count toward each station, scoring each station with the Index's efficiency and
 * shape composite, and keeping a JSON history of completed runs. The helpers build synthetic
 * swings from launch specs and tag each with the station role it was hit at. swings_scoring
 * inverts the Index formula so that a station lands on an exact, known score. protocol_for_bag
 * feeds stations to score, whose complete runs go to record, which writes the history file that
 * load and summary read back. History tests write to a temporary directory at fixed local times.
 */
#include "analytics/club_category.h"
#include "analytics/combine.h"
#include "analytics/index_attributes.h"
#include "analytics/index_summary.h"
#include "core/atomic_file.h"
#include "support/analytics_fixtures.h"
#include "support/test_support.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>

namespace twk {
namespace {

namespace fs = std::filesystem;
using combine::Role;
using combine::Station;
using combine::Status;
using testing::local_time;
using testing::read_file;
using testing::ShotSpec;
using testing::spec_shot;
using testing::TempDir;
using testing::write_file;

// Builds a shot from the spec and seed, then marks it with the station role string ("short", "mid"
// or "long", the names role_name gives), which is how station_shots tells combine swings from
// other swings.
Json tagged(const char* role, const ShotSpec& spec, int seed) {
    Json shot = spec_shot(spec, seed);
    shot["combine_station"] = role;
    return shot;
}

// Full 7-iron swings of similar ball speed with a little curve.
Json mid_swing(int i) {
    // Each launch value cycles with its own period (speed 5, launch 3, spin 4, axis 6), so swings
    // differ slightly but stay close; for example i = 5 gives 109.0 mph, 17.7 degrees, 6750 rpm
    // and axis 3.5.
    return tagged("mid",
                  {.club = "7 Iron",
                   .ball_mph = 109.0 + (i % 5) * 0.7,
                   .launch = 16.5 + (i % 3) * 0.6,
                   .spin = 6600.0 + (i % 4) * 150.0,
                   .carry = 160.0,
                   .axis = -2.0 + (i % 6) * 1.1},
                  i);
}

// Seeds run from first_seed to first_seed + n - 1; passing a separate first_seed keeps a second
// batch of swings distinct from the first.
std::vector<Json> mid_swings(int n, int first_seed = 0) {
    std::vector<Json> shots;
    for (int i = 0; i < n; ++i)
        shots.push_back(mid_swing(first_seed + i));
    return shots;
}

// Ten swings of one launch for a station, their spin axes spread (around 0) just enough that the
// Index's own formula gives the club the target score.
std::vector<Json> swings_scoring(const char* role, const std::string& club, ShotSpec launch, double target,
                                 int first_seed) {
    // All ten swings share one launch, so the station's efficiency is this single ratio and only
    // the shape ratio is left to tune.
    const double efficiency = efficiency_ratio(launch.ball_mph, launch.launch, launch.spin);
    const CompositeWeights w = composite_weights(*index_club_category(club));
    // Solves score = (efficiency * we + shape * ws) / (we + ws) * 99 for shape, the same composite
    // the ScoredWithTheIndexsOwnFormula test checks.
    const double shape = (target / 99.0 * (w.efficiency + w.shape) - efficiency * w.efficiency) / w.shape;
    // These bounds keep the needed shape inside the range where the linear spread-to-shape
    // relation inverted below holds.
    EXPECT_GT(shape, SHAPE_SPREAD_FLOOR / 100.0);
    EXPECT_LT(shape, 1.0);
    // Inverts the shape curve: the percentage falls linearly at SHAPE_SPREAD_RATE per degree of
    // spread above SHAPE_SPREAD_PLATEAU.
    const double spread = SHAPE_SPREAD_PLATEAU + (100.0 - 100.0 * shape) / SHAPE_SPREAD_RATE;
    // Ten axes of +a and -a have mean 0 and a sample deviation of a * sqrt(10 / 9).
    const double a = spread / std::sqrt(10.0 / 9.0);
    std::vector<Json> shots;
    // Alternating +a and -a keeps the mean axis at 0, so mirroring the axes for a left-handed
    // golfer leaves the spread unchanged.
    for (int i = 0; i < combine::SHOTS_PER_STATION; ++i) {
        launch.club = club;
        launch.axis = i % 2 == 0 ? a : -a;
        shots.push_back(tagged(role, launch, first_seed + i));
    }
    return shots;
}

// Fixed wedge and iron launches; swings_scoring overwrites club and axis on its copy.
const ShotSpec WEDGE_LAUNCH{.ball_mph = 91.0, .launch = 24.0, .spin = 9100.0, .carry = 126.0};
const ShotSpec IRON_LAUNCH{.ball_mph = 109.0, .launch = 17.5, .spin = 6900.0, .carry = 164.0};

// Plain names become Iron records with zero loft; anything else passes through unchanged so the
// tests can feed malformed records.
Json bag_of(const std::vector<Json>& names) {
    Json bag = Json::array();
    for (const Json& name : names)
        bag.push_back(name.is_string() ? Json{{"name", name}, {"category", "Iron"}, {"loft_deg", 0.0}}
                                       : name);
    return bag;
}

// Each case pairs a bag with the stations expected from it, in role order.
TEST(CombineProtocol, StationsFromTheBag) {
    struct Case {
        std::vector<Json> bag;
        std::vector<std::pair<Role, std::string>> stations;
    };
    const Case cases[] = {
        {{"PW", "52 Wedge", "7 Iron", "9 Iron", "Driver"},
         {{Role::short_game, "PW"}, {Role::mid, "7 Iron"}, {Role::long_game, "Driver"}}},
        {{"9 Iron", "5 Hybrid"}, {{Role::mid, "9 Iron"}, {Role::long_game, "5 Hybrid"}}},
        // No preferred wedge: the first in bag order. "4 Iron" is a long club, preferred to the 3 wood.
        {{"Putter", "60 Wedge", "LW", "5 Iron", "3 Wood", "4 Iron"},
         {{Role::short_game, "60 Wedge"}, {Role::mid, "5 Iron"}, {Role::long_game, "4 Iron"}}},
        // Records without a usable name are passed over.
        {{Json{{"name", ""}}, Json{{"name", 7}}, Json("GW"), Json::object(), Json(nullptr), Json("Driver")},
         {{Role::short_game, "GW"}, {Role::long_game, "Driver"}}},
    };
    // Every bag here fills at least two roles, so no reason may be given.
    for (const Case& c : cases) {
        const combine::Protocol protocol = combine::protocol_for_bag(bag_of(c.bag));
        std::vector<std::pair<Role, std::string>> got;
        for (const Station& station : protocol.stations)
            got.emplace_back(station.role, station.club);
        EXPECT_EQ(got, c.stations) << Json(c.bag).dump();
        EXPECT_FALSE(protocol.reason) << Json(c.bag).dump();
    }

    // One role only, no clubs, or a bag that is not an array: no stations and the fixed reason.
    for (const Json& bag :
         {bag_of({"7 Iron"}), bag_of({"PW", "SW", "Putter"}), Json::array(), Json("7 Iron")}) {
        const combine::Protocol protocol = combine::protocol_for_bag(bag);
        EXPECT_TRUE(protocol.stations.empty()) << bag.dump();
        EXPECT_EQ(protocol.reason, "Need at least two of: a wedge, a mid iron, a long club in the bag");
    }
}

// The reason is null in JSON when stations exist and is NO_PROTOCOL_REASON when they do not.
TEST(CombineProtocol, AtTheEdge) {
    EXPECT_EQ(
        combine::to_json(combine::protocol_for_bag(bag_of({"9 Iron", "5 Hybrid"}))),
        Json::parse(R"({"stations": [{"role": "mid", "club": "9 Iron"}, {"role": "long", "club": "5 Hybrid"}],
                              "shots_per_station": 10, "reason": null})"));
    EXPECT_EQ(combine::to_json(combine::protocol_for_bag(bag_of({"7 Iron"})))["reason"],
              combine::NO_PROTOCOL_REASON);

    // stations_of keeps only entries with a known role name and a non-empty string club; "middle",
    // an empty or missing club, a missing role, a bare string, a numeric role and a numeric club
    // are all dropped, leaving short PW and long Driver.
    const Json run = Json::parse(R"({"session_id": "s1", "stations": [
        {"role": "short", "club": "PW"}, {"role": "middle", "club": "7 Iron"}, {"role": "mid", "club": ""},
        {"role": "mid"}, {"club": "7 Iron"}, "long", {"role": 2, "club": "Driver"}, {"role": "long", "club": 5},
        {"role": "long", "club": "Driver"}]})");
    const auto stations = combine::stations_of(run);
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(combine::to_json(stations[0]), (Json{{"role", "short"}, {"club", "PW"}}));
    EXPECT_EQ(combine::to_json(stations[1]), (Json{{"role", "long"}, {"club", "Driver"}}));
    // A run that is not an object, or whose stations are not an array, gives no stations.
    for (const Json& bad :
         {Json(nullptr), Json::array(), Json{{"stations", "PW"}}, Json{{"stations", nullptr}}})
        EXPECT_TRUE(combine::stations_of(bad).empty()) << bad.dump();

    // Lookup is by club among the parsed stations; 7 Iron was only in rejected entries.
    EXPECT_EQ(combine::station_role(stations, "Driver"), Role::long_game);
    EXPECT_EQ(combine::station_role(stations, "7 Iron"), std::nullopt);
    // role_name and role_named round-trip for every role, and role_named is case-sensitive.
    for (Role role : combine::ROLES)
        EXPECT_EQ(combine::role_named(combine::role_name(role)), role);
    EXPECT_EQ(combine::role_named("Short"), std::nullopt);
}

// Builds twelve mid swings, excludes the third, and slips four non-counting swings in among them.
TEST(CombineStation, TheFirstTenValidTaggedSwingsCount) {
    std::vector<Json> shots = mid_swings(12);
    shots[2]["excluded"] = true;
    // Warm-up swings, another club's station, the same club under another role and a half swing
    // hit between the combine swings never count.
    Json warm_up = mid_swing(40);
    warm_up.erase("combine_station");
    Json half = mid_swing(41);
    half["open_golf_coach"]["us_customary_units"]["ball_speed_mph"] = 55.0;
    Json other_club = mid_swing(42);
    other_club["club"] = "8 Iron";
    Json other_role = mid_swing(43);
    other_role["combine_station"] = "long";
    // Each extra is inserted at position 4, so they end up in reverse order and the original
    // swings 4 to 11 move to positions 8 to 15.
    for (const Json& extra : {warm_up, half, other_club, other_role})
        shots.insert(shots.begin() + 4, extra);

    const ShotRefs all = shot_refs(shots);
    const ShotRefs counted = combine::station_shots(Role::mid, "7 Iron", all);
    // The extras sit at 4 to 7; mid swings 4 to 10 follow. The twelfth is the eleventh valid one.
    ShotRefs expected = {all[0], all[1], all[3]};
    for (size_t i = 8; i < 15; ++i)
        expected.push_back(all[i]);
    EXPECT_EQ(counted, expected);

    // The third argument is the left-handed flag.
    const auto run = combine::score({{Role::mid, "7 Iron"}}, all, false);
    ASSERT_EQ(run.stations.size(), 1u);
    EXPECT_EQ(run.stations[0].counted, 10);
    EXPECT_TRUE(run.stations[0].complete);
    EXPECT_EQ(run.status, Status::complete);
}

TEST(CombineStation, ScoredWithTheIndexsOwnFormula) {
    const std::vector<Json> shots = mid_swings(10);
    const auto run = combine::score({{Role::mid, "7 Iron"}}, shot_refs(shots), false);
    const combine::StationResult& station = run.stations.at(0);

    // Recomputes the station's mean efficiency by hand, summing each ratio divided by ten.
    double efficiency = 0.0;
    std::vector<double> axes;
    for (const Json& shot : shots) {
        efficiency += efficiency_ratio(shot["open_golf_coach"]["us_customary_units"]["ball_speed_mph"],
                                       shot["vertical_launch_angle_degrees"], shot["total_spin_rpm"]) /
                      10.0;
        axes.push_back(shot["spin_axis_degrees"]);
    }
    ASSERT_TRUE(station.efficiency && station.shape && station.score);
    EXPECT_NEAR(*station.efficiency, efficiency, 1e-12);
    EXPECT_DOUBLE_EQ(*station.shape, *shape_ratio(axes, false));
    // For a 7 iron the composite weights are 20 for efficiency and 10 for shape, scaled to 99; the
    // 0.05 tolerance allows the stored score to be rounded to one decimal.
    const double composite = ((*station.efficiency) * 20.0 + (*station.shape) * 10.0) / 30.0 * 99.0;
    EXPECT_NEAR(*station.score, composite, 0.05);
    // Pinned, so that a change to the flight model or the weights shows here.
    EXPECT_EQ(*station.score, 86.5);
    // With a single station the run score equals that station's score.
    EXPECT_EQ(run.score, 86.5);

    const Json json = combine::to_json(run);
    EXPECT_EQ(json["status"], "complete");
    EXPECT_EQ(json["shots_per_station"], 10);
    EXPECT_EQ(json["stations"][0]["role"], "mid");
    EXPECT_EQ(json["stations"][0]["counted"], 10);
    EXPECT_EQ(json["stations"][0]["needed"], 10);
    EXPECT_EQ(json["stations"][0]["complete"], true);
    EXPECT_EQ(json["stations"][0]["score"], 86.5);
}

// Covers null, text, NaN, a boolean and an object.
TEST(CombineStation, ValuesThatAreNotNumbersLeaveTheSwingOutNeverCountAsZero) {
    const std::vector<Json> clean = mid_swings(10);
    const auto clean_run = combine::score({{Role::mid, "7 Iron"}}, shot_refs(clean), false);
    const combine::StationResult& before = clean_run.stations.at(0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Json not_numbers[] = {Json(nullptr), Json("abc"), Json(nan), Json(true), Json::object()};

    // Without a ball speed or a spin the swing does not count at all.
    for (const Json& value : not_numbers) {
        std::vector<Json> shots = clean;
        Json no_speed = mid_swing(50);
        no_speed["open_golf_coach"]["us_customary_units"]["ball_speed_mph"] = value;
        Json no_spin = mid_swing(51);
        no_spin["total_spin_rpm"] = value;
        // The two broken swings sit among the clean ones; if either counted, the tenth clean swing
        // would be pushed out and the score would change.
        shots.insert(shots.begin() + 3, no_speed);
        shots.insert(shots.begin() + 6, no_spin);
        const auto run = combine::score({{Role::mid, "7 Iron"}}, shot_refs(shots), false);
        EXPECT_EQ(run.stations[0].counted, 10) << value.dump();
        EXPECT_EQ(run.stations[0].score, before.score) << value.dump();
    }

    // Without a launch angle or a spin axis it counts, and stays out of that number only.
    std::vector<double> ratios, axes;
    for (size_t i = 1; i < clean.size(); ++i) {
        const Json& shot = clean[i];
        ratios.push_back(efficiency_ratio(shot["open_golf_coach"]["us_customary_units"]["ball_speed_mph"],
                                          shot["vertical_launch_angle_degrees"], shot["total_spin_rpm"]));
        axes.push_back(shot["spin_axis_degrees"]);
    }
    double mean = 0.0;
    for (double ratio : ratios)
        mean += ratio / static_cast<double>(ratios.size());
    // Swing 0 still counts toward the ten but adds nothing to efficiency or shape, so each becomes
    // the figure from the other nine.
    for (const Json& value : not_numbers) {
        std::vector<Json> shots = clean;
        shots[0]["vertical_launch_angle_degrees"] = value;
        shots[0]["spin_axis_degrees"] = value;
        const auto run = combine::score({{Role::mid, "7 Iron"}}, shot_refs(shots), false);
        const combine::StationResult& station = run.stations[0];
        EXPECT_EQ(station.counted, 10) << value.dump();
        EXPECT_TRUE(station.complete);
        EXPECT_NEAR(station.efficiency.value_or(0.0), mean, 1e-12) << value.dump();
        EXPECT_DOUBLE_EQ(station.shape.value_or(0.0), *shape_ratio(axes, false)) << value.dump();
    }
}

TEST(CombineRun, ScoreIsTheMeanOfCompleteStations) {
    std::vector<Json> shots = swings_scoring("short", "PW", WEDGE_LAUNCH, 64.0, 0);
    for (Json& shot : swings_scoring("mid", "7 Iron", IRON_LAUNCH, 71.2, 100))
        shots.push_back(std::move(shot));
    const std::vector<Station> stations = {{Role::short_game, "PW"}, {Role::mid, "7 Iron"}};
    const auto run = combine::score(stations, shot_refs(shots), false);
    ASSERT_EQ(run.stations.size(), 2u);
    // Station scores come back exactly at the targets swings_scoring aimed for; the run score is
    // their mean, (64.0 + 71.2) / 2 = 67.6.
    EXPECT_EQ(run.stations[0].score, 64.0);
    EXPECT_EQ(run.stations[1].score, 71.2);
    EXPECT_EQ(run.score, 67.6);
    EXPECT_EQ(run.status, Status::complete);
    // A left-handed golfer's axes are mirrored, and a spread centred on 0 scores the same.
    EXPECT_EQ(combine::score(stations, shot_refs(shots), true).score, 67.6);
}

// A nine-swing station reports efficiency and shape but no score, and the run then has no score
// and stays in progress.
TEST(CombineRun, AnIncompleteStationShowsItsNumbersButNoScore) {
    std::vector<Json> shots = swings_scoring("short", "PW", WEDGE_LAUNCH, 64.0, 0);
    for (Json& shot : mid_swings(9, 100))
        shots.push_back(std::move(shot));
    const auto run =
        combine::score({{Role::short_game, "PW"}, {Role::mid, "7 Iron"}}, shot_refs(shots), false);
    const combine::StationResult& iron = run.stations.at(1);
    EXPECT_EQ(iron.counted, 9);
    EXPECT_FALSE(iron.complete);
    EXPECT_TRUE(iron.efficiency && iron.shape);
    EXPECT_EQ(iron.score, std::nullopt);
    EXPECT_EQ(run.stations.at(0).score, 64.0);
    EXPECT_EQ(run.score, std::nullopt);
    EXPECT_EQ(run.status, Status::in_progress);
    const Json json = combine::to_json(run);
    EXPECT_EQ(json["status"], "in_progress");
    EXPECT_TRUE(json["score"].is_null());
    EXPECT_TRUE(json["stations"][1]["score"].is_null());
    EXPECT_TRUE(json["stations"][1]["efficiency"].is_number());

    // A station nobody has swung at yet, and a club outside the Index's families, which can
    // never be scored however many swings it has.
    std::vector<Json> chipper = mid_swings(10);
    for (Json& shot : chipper)
        shot["club"] = "Chipper";
    const auto uncategorised =
        combine::score({{Role::mid, "Chipper"}, {Role::long_game, "Driver"}}, shot_refs(chipper), false);
    EXPECT_TRUE(uncategorised.stations[0].complete);
    EXPECT_EQ(uncategorised.stations[0].score, std::nullopt);
    EXPECT_EQ(uncategorised.stations[1].counted, 0);
    EXPECT_EQ(uncategorised.stations[1].efficiency, std::nullopt);
    EXPECT_EQ(uncategorised.stations[1].shape, std::nullopt);
    EXPECT_EQ(uncategorised.status, Status::in_progress);

    // An empty station list gives the no_protocol status.
    const auto none = combine::score({}, shot_refs(chipper), false);
    EXPECT_EQ(none.status, Status::no_protocol);
    EXPECT_EQ(
        combine::to_json(none),
        Json::parse(R"({"status": "no_protocol", "score": null, "stations": [], "shots_per_station": 10})"));
}

// The fourth argument is the carry table path; a missing file raises OsError rather than giving a
// score.
TEST(CombineRun, AMissingCarryTableFailsWithTheFileError) {
    TempDir dir;
    const std::vector<Json> shots = mid_swings(10);
    EXPECT_THROW(combine::score({{Role::mid, "7 Iron"}}, shot_refs(shots), false, dir / "missing.csv"),
                 OsError);
}

// Builds a finished run with two complete stations whose scores are the given values.
combine::RunResult complete_run(double score, double short_score = 60.0, double mid_score = 70.0) {
    combine::RunResult run;
    run.status = Status::complete;
    run.score = score;
    run.stations = {{Role::short_game, "PW", 10, 10, true, 0.9, 0.8, short_score},
                    {Role::mid, "7 Iron", 10, 10, true, 0.95, 0.7, mid_score}};
    return run;
}

// Each test gets its own temporary history file, named as default_path names it.
struct History {
    TempDir dir;
    fs::path path = dir / "tarnwick_combine_history.json";
};

// An in-progress run is not recorded, and no file is created.
TEST(CombineHistory, RecordsACompleteRun) {
    History h;
    combine::RunResult in_progress = complete_run(65.0);
    in_progress.status = Status::in_progress;
    in_progress.score.reset();
    EXPECT_FALSE(combine::record(in_progress, "s1", h.path, local_time(2025, 3, 14, 9)));
    EXPECT_FALSE(fs::exists(h.path));

    // A recorded entry holds the local date in ISO form, the session id, the run score and each
    // station's role, club and score; the file is a JSON array indented by two spaces.
    const auto entry = combine::record(complete_run(65.0), "s1", h.path, local_time(2025, 3, 14, 9, 5));
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, Json::parse(R"({"date": "2025-03-14T09:05:00", "session_id": "s1", "score": 65.0,
        "stations": [{"role": "short", "club": "PW", "score": 60.0}, {"role": "mid", "club": "7 Iron", "score": 70.0}]})"));
    EXPECT_EQ(read_file(h.path), dump_json(Json::array({*entry}), 2));
    EXPECT_TRUE(read_file(h.path).starts_with("[\n  {\n    \"date\": "));
    EXPECT_EQ(combine::load(h.path), std::vector<Json>{*entry});
    EXPECT_EQ(combine::default_path().filename(), "tarnwick_combine_history.json");
}

// Start: b on the 12th and a on the 10th. Recording a on the 15th and c twice (last on the 16th)
// leaves one entry per session, sorted by date: b, then a, then c.
TEST(CombineHistory, OneEntryPerSessionInDateOrder) {
    History h;
    // A hand-edited file out of order is put in order by the next record.
    write_file(h.path, R"([
        {"date": "2025-03-12T10:00:00", "session_id": "b", "score": 50.0, "stations": []},
        {"date": "2025-03-10T10:00:00", "session_id": "a", "score": 55.0, "stations": []}])");
    combine::record(complete_run(60.0), "c", h.path, local_time(2025, 3, 14, 9));
    combine::record(complete_run(61.0), "a", h.path, local_time(2025, 3, 15, 9));
    // The same run recorded again after a later save: one entry, the new date and score.
    combine::record(complete_run(62.5), "c", h.path, local_time(2025, 3, 16, 9));

    std::vector<std::pair<std::string, double>> got;
    for (const Json& entry : combine::load(h.path))
        got.emplace_back(entry["session_id"], entry["score"]);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, double>>{{"b", 50.0}, {"a", 61.0}, {"c", 62.5}}));
    EXPECT_EQ(combine::load(h.path).back()["date"], "2025-03-16T09:00:00");
}

// load keeps objects with a string date and a finite numeric score; session_id and stations may be
// absent but, when present, must be a string and an array. An integer score such as 63 is
// accepted.
TEST(CombineHistory, LoadDropsEntriesOfTheWrongShape) {
    History h;
    write_file(h.path, R"([
        {"date": "2025-03-01T10:00:00", "session_id": "ok", "score": 61.0, "stations": []},
        7, "run", null, [],
        {"session_id": "no date", "score": 61.0},
        {"date": 20250302, "session_id": "numeric date", "score": 61.0},
        {"date": "2025-03-03T10:00:00", "session_id": "no score"},
        {"date": "2025-03-04T10:00:00", "session_id": "text score", "score": "61.0"},
        {"date": "2025-03-05T10:00:00", "session_id": "nan score", "score": NaN},
        {"date": "2025-03-06T10:00:00", "session_id": "stations not a list", "score": 61.0, "stations": {}},
        {"date": "2025-03-07T10:00:00", "session_id": 12, "score": 61.0},
        {"date": "2025-03-08T10:00:00", "score": 63}
    ])");
    const auto history = combine::load(h.path);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0]["session_id"], "ok");
    EXPECT_EQ(history[1]["score"], 63);
}

// The summary counts runs, takes the latest by date and the best by score; ties on score go to the
// earlier date, so 70.0 from the 5th beats 70.0 from the 10th. Empty history gives none.
TEST(CombineHistory, Summary) {
    const auto entry = [](const char* date, double score) { return Json{{"date", date}, {"score", score}}; };
    // File order is not date order: the latest is found by its date; the best tie goes to the earlier date.
    const std::vector<Json> history = {entry("2025-03-10T10:00:00", 70.0), entry("2025-03-20T10:00:00", 64.0),
                                       entry("2025-03-05T10:00:00", 70.0),
                                       entry("2025-03-15T10:00:00", 66.0)};
    const auto summary = combine::summary(history);
    ASSERT_TRUE(summary);
    EXPECT_EQ(combine::to_json(*summary),
              Json::parse(R"({"runs": 4, "latest": 64.0, "latest_date": "2025-03-20T10:00:00",
        "best": 70.0, "best_date": "2025-03-05T10:00:00"})"));
    EXPECT_FALSE(combine::summary({}));
}

// An unreadable history loads as empty; record first moves it aside to a .corrupt name, and if
// that name is taken by a directory, record throws and leaves the file untouched.
TEST(CombineHistory, AnUnparsableFileIsKeptNeverWrittenOver) {
    History h;
    const fs::path aside = h.dir / "tarnwick_combine_history.json.corrupt";
    fs::create_directory(aside);
    write_file(h.path, "[{\"date\": ");
    EXPECT_TRUE(combine::load(h.path).empty());
    EXPECT_THROW(combine::record(complete_run(65.0), "s1", h.path, local_time(2025, 3, 14, 9)),
                 std::runtime_error);
    EXPECT_EQ(read_file(h.path), "[{\"date\": ");

    // With .corrupt now taken by a file, the unreadable history goes to .corrupt-2, the earlier
    // copy is kept, and a fresh history holding only the new entry is written.
    fs::remove(aside);
    write_file(aside, "an earlier copy");
    ASSERT_TRUE(combine::record(complete_run(65.0), "s1", h.path, local_time(2025, 3, 14, 9)));
    EXPECT_EQ(read_file(aside), "an earlier copy");
    EXPECT_EQ(read_file(h.dir / "tarnwick_combine_history.json.corrupt-2"), "[{\"date\": ");
    EXPECT_EQ(combine::load(h.path).size(), 1u);
}

} // namespace
} // namespace twk
