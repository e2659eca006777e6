/*
 * Checks the club statistics built from stored shot records: reading one shot's metrics, per-club
 * bag statistics, gapping ladders across a bag, session averages, offline dispersion and its
 * grouping, and club-fitting statistics. Each test builds JSON shot records inline or from the
 * shared fixtures and wraps them with shot_refs. It then compares the results with hand-worked
 * numbers, or with what aim_corrected_view gives for the same record and offset. Excluded shots,
 * loosely spelled club names and fields that are missing, zero, text, null or non-finite appear
 * throughout, so each expected fallback is pinned down. The last tests feed records of the wrong
 * shape to every entry point at once.
 */
#include "analytics/aim.h"
#include "analytics/club_stats.h"
#include "analytics/plausibility.h"
#include "records/shot_record.h"
#include "support/analytics_fixtures.h"
#include "support/test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace twk {
namespace {

using testing::make_shot;
using testing::realistic_bag_history;

// Aim offsets in degrees that the correction tests sweep. Zero leaves the landing point alone, and
// the others include a negative and a non-integer value. As DirectionalValuesAreAimCorrected
// shows, an offset of 2 turns the shot by -2 degrees.
constexpr double OFFSETS[] = {0.0, 2.0, -3.7, 5.0};

// A record with exactly the imperial values given; nothing else measured.
Json imperial_shot(const std::string& club, double carry, double offline = 0.0) {
    // Only the us_customary_units section is filled, so any other metric a reader reports must
    // come from its fallbacks or defaults. Later tests rely on this to see totals fall back to
    // carry times 1.05 and spreads take their defaults.
    return Json{
        {"club", club},
        {"open_golf_coach",
         {{"us_customary_units", {{"carry_distance_yards", carry}, {"offline_distance_yards", offline}}}}}};
}

// Returns a reference into the record, so an edit made through it changes the shot itself, as the
// changes to seeds 8 to 10 below do.
Json& us_of(Json& shot) {
    return shot["open_golf_coach"]["us_customary_units"];
}

// Shorthand for shot_refs. The refs point at the records in the given vector (the dispersion
// grouping test checks the address), so that vector must outlive every use of the result.
ShotRefs refs(const std::vector<Json>& shots) {
    return shot_refs(shots);
}

// EXPECT_DOUBLE_EQ allows only a few units in the last place, so the two reading paths must agree
// up to rounding, not merely come close. The context string names the record and offset in any
// failure.
void expect_same_metrics(const ShotNumbers& got, const ShotNumbers& want, const std::string& context) {
    EXPECT_DOUBLE_EQ(got.carry, want.carry) << context;
    EXPECT_DOUBLE_EQ(got.total, want.total) << context;
    EXPECT_DOUBLE_EQ(got.ball_speed, want.ball_speed) << context;
    EXPECT_DOUBLE_EQ(got.club_speed, want.club_speed) << context;
    EXPECT_DOUBLE_EQ(got.smash, want.smash) << context;
    EXPECT_DOUBLE_EQ(got.launch_angle, want.launch_angle) << context;
    EXPECT_DOUBLE_EQ(got.total_spin, want.total_spin) << context;
    EXPECT_DOUBLE_EQ(got.offline, want.offline) << context;
}

// The readers pick single members out of the stored record instead of copying it; whatever they
// read must be what the full corrected copy holds, including the odd records the fallbacks exist
// for.
TEST(ClubStatsMetrics, ReadWhatTheFullCorrectedViewHolds) {
    // Each entry pairs a label with a record; the label travels into the failure message, so a
    // mismatch names the odd shape that broke it.
    std::vector<std::pair<std::string, Json>> records;
    for (int seed = 1; seed <= 6; ++seed)
        records.emplace_back("device shot " + std::to_string(seed), make_shot(seed));
    // With the imperial section erased, carry and offline must come from whatever else make_shot
    // wrote, and the direct reader must pick the same fields as the full view.
    Json imperial_missing = make_shot(7);
    imperial_missing["open_golf_coach"].erase("us_customary_units");
    records.emplace_back("no imperial section", imperial_missing);
    Json null_offline = make_shot(8);
    // A null offline beside a real carry; the label says the shot is still turned, so nonzero
    // offsets check that both paths treat the null alike.
    us_of(null_offline)["offline_distance_yards"] = nullptr;
    records.emplace_back("null offline is still turned", null_offline);
    Json text_carry = make_shot(9);
    // Carry given as text, with the numeric offline left in place beside it.
    us_of(text_carry)["carry_distance_yards"] = "150";
    records.emplace_back("text carry beside an offline", text_carry);
    Json flags = make_shot(10);
    // Booleans, a text launch angle and a zero ball speed where numbers belong. Whichever of these
    // the readers skip or accept, both paths must make the same choice.
    us_of(flags)["carry_distance_yards"] = true;
    flags["open_golf_coach"]["smash_factor"] = false;
    flags["vertical_launch_angle_degrees"] = "12";
    us_of(flags)["ball_speed_mph"] = 0;
    records.emplace_back("flags and texts where numbers belong", flags);
    // Only metric distances are present, so carry, offline and total all have to be converted.
    records.emplace_back("metres only", parse_json(R"({"open_golf_coach": {"carry_distance_meters": 140.0,
                                        "offline_distance_meters": -6.0, "total_distance_meters": 150.0}})"));
    // Flat top-level keys where zeros sit beside nonzero alternatives, such as carry 0 beside
    // carry_distance_yards 140. Only agreement between the two paths is asserted, not which value
    // wins.
    records.emplace_back("flat keys", parse_json(R"({"carry": 0, "carry_distance_yards": 140,
        "total": 0, "ball_speed": 0, "ball_speed_mph": 0, "ball_speed_meters_per_second": 44.7,
        "club_speed_mph": 90, "smash": 0, "launch_angle": 0, "launch_angle_degrees": 0,
        "open_golf_coach": {"vertical_launch_angle_degrees": 14}, "total_spin": 2500, "offline_yards": -4})"));
    // Per its label, a zero carry_distance is meant to stop the search before the metric 100 is
    // taken. The spin pairs a zero in the section with 2500 at the top level.
    records.emplace_back("zero carry stops the fallbacks",
                         parse_json(R"({"carry_distance": 0, "open_golf_coach": {"carry_distance_meters": 100,
                                        "total_spin_rpm": 0}, "total_spin_rpm": 2500})"));
    // open_golf_coach is an array here, so a reader that assumes the section is an object would go
    // wrong.
    records.emplace_back("sections of the wrong kind",
                         parse_json(R"({"open_golf_coach": [1, 2], "carry": "150", "offline": -3})"));
    // The imperial section is a string while its metric siblings are numbers.
    records.emplace_back("imperial section of the wrong kind",
                         parse_json(R"({"open_golf_coach": {"us_customary_units": "150",
                                        "carry_distance_meters": 120, "offline_distance_meters": 2}})"));
    // An empty object must read the same through both paths.
    records.emplace_back("empty", Json::object());

    // Every record is read at every offset in two ways: once by picking members directly, once
    // through the full corrected copy. The two ShotNumbers must match field by field.
    for (const auto& [name, shot] : records) {
        for (double offset : OFFSETS) {
            expect_same_metrics(extract_shot_metrics(shot, offset),
                                extract_metrics_from_view(aim_corrected_view(shot, offset)),
                                name + " at " + std::to_string(offset));
        }
    }
}

TEST(ClubStatsMetrics, NonFiniteValuesAreMissingAndNonRecordsReadZero) {
    // The JSON text holds NaN and Infinity tokens, which parse_json is expected to accept. The
    // readers must then treat the resulting non-finite numbers as missing.
    Json shot = parse_json(R"({"ball_speed_meters_per_second": 44.7,
        "open_golf_coach": {"carry_distance_meters": 140.0, "total_spin_rpm": NaN,
        "us_customary_units": {"carry_distance_yards": NaN, "ball_speed_mph": Infinity}},
        "total_spin": 2600})");
    const ShotNumbers m = extract_shot_metrics(shot, 0.0);
    // Worked: the NaN yard carry is skipped, so 140 metres times 1.09361 gives about 153.1 yards.
    EXPECT_NEAR(m.carry, 140.0 * 1.09361, 1e-9) << "the metric carry stands in for an unreadable one";
    // The infinite mph speed is skipped the same way, so 44.7 m/s times 2.236936 gives about 99.99
    // mph.
    EXPECT_NEAR(m.ball_speed, 44.7 * 2.236936, 1e-9);
    // The NaN section spin gives way to the top-level total_spin of 2600.
    EXPECT_EQ(m.total_spin, 2600.0);

    // Null, a number, a string and an array are not records. Every metric must read 0.0 even at a
    // nonzero offset, so the aim correction has nothing to turn.
    for (const Json& not_a_shot : {Json(), Json(3.5), Json("shot"), Json::array({1, 2})}) {
        const ShotNumbers zero = extract_shot_metrics(not_a_shot, 2.0);
        for (double value : {zero.carry, zero.total, zero.ball_speed, zero.club_speed, zero.smash,
                             zero.launch_angle, zero.total_spin, zero.offline})
            EXPECT_EQ(value, 0.0);
    }
}

TEST(ClubStatsBag, MatchesTheClubLooselyAndSkipsExcludedShots) {
    // Three spellings of 7 Iron that differ in case and surrounding whitespace, one other club,
    // one outlier excluded below and one bare excluded record.
    std::vector<Json> shots = {
        imperial_shot("7 Iron", 150.0, -4.0),  imperial_shot("7 iron ", 160.0, 2.0),
        imperial_shot("\t7 IRON", 170.0, 5.0), imperial_shot("8 Iron", 140.0),
        imperial_shot("7 Iron", 300.0, 40.0),  Json{{"club", "7 Iron"}, {"excluded", true}}};
    // The 300-yard outlier with 40 offline is excluded; if it counted, the mean carry would be 195
    // instead of 160.
    shots[4]["excluded"] = true;
    // Every shot gets a metric ball speed, so avg_ball_speed has to come from the m/s conversion.
    for (Json& shot : shots)
        shot["ball_speed_meters_per_second"] = 49.0;

    // The queried name is itself padded and lower case, so trimming and case folding must apply to
    // both sides of the match.
    const ClubStats stats = get_bag_club_stats(refs(shots), "  7 iron ", 0.0);
    EXPECT_EQ(stats.shot_count, 3u);
    EXPECT_DOUBLE_EQ(stats.avg_carry, 160.0);
    EXPECT_EQ(stats.min_carry, 150.0);
    EXPECT_EQ(stats.max_carry, 170.0);
    // Population spread: deviations of -10, 0 and 10 give squares summing to 200, divided by 3
    // shots, not 2.
    EXPECT_NEAR(stats.std_carry, std::sqrt(200.0 / 3.0), 1e-12);
    // imperial_shot writes no total, so each shot's total is its carry times 1.05, and the mean is
    // 168.
    EXPECT_DOUBLE_EQ(stats.avg_total, 160.0 * 1.05) << "the total falls back to carry times 1.05";
    // Offlines -4, 2 and 5 average to 1; the excluded 40 would pull the mean to 10.75.
    EXPECT_DOUBLE_EQ(stats.avg_offline, 1.0);
    EXPECT_NEAR(stats.avg_ball_speed, 49.0 * 2.236936, 1e-9);

    const ClubStats single = get_bag_club_stats(refs(shots), "8 Iron", 0.0);
    EXPECT_EQ(single.shot_count, 1u);
    // A single shot has no spread, so std_carry is 0 here, unlike the fitting statistics, which
    // give a default deviation for one shot.
    EXPECT_EQ(single.std_carry, 0.0);

    // An unknown club, an empty name and a blank name each match nothing, not every shot.
    for (const char* nobody : {"9 Iron", "", "   "}) {
        const ClubStats none = get_bag_club_stats(refs(shots), nobody, 0.0);
        EXPECT_EQ(none.shot_count, 0u) << nobody;
        EXPECT_EQ(none.avg_carry, 0.0);
        EXPECT_EQ(none.max_carry, 0.0);
        EXPECT_TRUE(none.smash_clamped) << "a club without shots shows no smash to trust";
    }
}

TEST(ClubStatsBag, SmashIsClampedOnlyWhenEveryShotIs) {
    // One record that smash_confidence_of reports as clamped, and a copy that differs only in
    // launch and spin and is reported as not clamped. The asserts stop the test early if those
    // premises change.
    Json clamped = imperial_shot("Driver", 120.0);
    clamped["ball_speed_meters_per_second"] = 35.0;
    clamped["vertical_launch_angle_degrees"] = 60.0;
    clamped["total_spin_rpm"] = 500.0;
    Json measured = clamped;
    measured["vertical_launch_angle_degrees"] = 28.0;
    measured["total_spin_rpm"] = 9000.0;
    ASSERT_TRUE(smash_confidence_of(clamped).clamped);
    ASSERT_FALSE(smash_confidence_of(measured).clamped);

    // The club's flag is true only when all its shots are clamped; one measured shot in the mix
    // clears it.
    const std::vector<Json> both_clamped = {clamped, clamped};
    const std::vector<Json> mixed = {clamped, measured};
    EXPECT_TRUE(get_bag_club_stats(refs(both_clamped), "Driver", 0.0).smash_clamped);
    EXPECT_FALSE(get_bag_club_stats(refs(mixed), "Driver", 0.0).smash_clamped);
}

TEST(ClubStatsBag, DirectionalValuesAreAimCorrected) {
    const std::vector<Json> shots = {imperial_shot("7 Iron", 150.0, 0.0)};
    const ClubStats stats = get_bag_club_stats(refs(shots), "7 Iron", 2.0);
    // The expected rotation is minus the offset, in radians. Worked: offline 150·sin(-2°) ≈ -5.23
    // and carry 150·cos(-2°) ≈ 149.91, so even a straight shot moves left and shortens slightly.
    const double a = -2.0 * std::numbers::pi / 180.0;
    EXPECT_NEAR(stats.avg_offline, 150.0 * std::sin(a), 1e-12);
    EXPECT_NEAR(stats.avg_carry, 150.0 * std::cos(a), 1e-12);
}

// One gapping scenario: the carries hit per club, the club order the ladder should show, each
// step's expected status and text, and the mean gap, grade and tone of the whole ladder.
struct Ladder {
    const char* name;
    // Each pair becomes one imperial_shot, and the bag lists the clubs in this same order.
    std::vector<std::pair<const char*, double>> carries; // in bag order
    // Expected rung names, longest carry first.
    std::vector<std::string> order;
    // One status per adjacent pair of rungs, so this list is one shorter than order.
    std::vector<GapStatus> statuses;
    std::vector<std::string> texts;
    double mean_gap;
    std::string grade;
    Tone tone;
};

// Each ladder becomes a bag with one record per club plus a Driver never hit. The result is then
// checked rung by rung and as a whole.
TEST(ClubStatsGapping, StepsAndGradesOfTheLadder) {
    using enum GapStatus;
    // Reference ladder: sorted carries 172, 160, 158 and 135 give gaps of 12, 2 and 23, so 2 is a
    // collision, 23 a wide gap and the mean is 37/3. The other ladders put steps of 7 and 18 on
    // the healthy side and 5, 6 and 30 outside it. They also show that fewer than three clubs
    // grade as Insufficient Data, even with one healthy step.
    const Ladder ladders[] = {
        {"the reference ladder, bag out of carry order",
         {{"7 Iron", 160.0}, {"5 Iron", 172.0}, {"PW", 135.0}, {"8 Iron", 158.0}},
         {"5 Iron", "7 Iron", "8 Iron", "PW"},
         {healthy, collision, wide},
         {"+12.0y gap", "Collision (2.0y)", "Wide Gap (+23.0y)"},
         37.0 / 3.0,
         "C (Variable Gapping)",
         Tone::warning},
        {"even steps",
         {{"4", 200.0}, {"5", 188.0}, {"6", 176.0}, {"7", 164.0}},
         {"4", "5", "6", "7"},
         {healthy, healthy, healthy},
         {"+12.0y gap", "+12.0y gap", "+12.0y gap"},
         12.0,
         "A (Optimal Gapping)",
         Tone::accent_text},
        {"steps on both thresholds",
         {{"a", 200.0}, {"b", 182.0}, {"c", 175.0}, {"d", 165.0}},
         {"a", "b", "c", "d"},
         {healthy, healthy, healthy},
         {"+18.0y gap", "+7.0y gap", "+10.0y gap"},
         35.0 / 3.0,
         "B (Good Gapping)",
         Tone::accent_line},
        {"irregular",
         {{"a", 200.0}, {"b", 195.0}, {"c", 165.0}, {"d", 159.0}},
         {"a", "b", "c", "d"},
         {collision, wide, collision},
         {"Collision (5.0y)", "Wide Gap (+30.0y)", "Collision (6.0y)"},
         41.0 / 3.0,
         "D (Irregular Steps)",
         Tone::danger},
        {"two clubs",
         {{"7 Iron", 150.0}, {"8 Iron", 140.0}},
         {"7 Iron", "8 Iron"},
         {healthy},
         {"+10.0y gap"},
         10.0,
         "Insufficient Data",
         Tone::text_3},
        {"one club", {{"7 Iron", 150.0}}, {"7 Iron"}, {}, {}, 0.0, "Insufficient Data", Tone::text_3},
        {"no shots", {}, {}, {}, {}, 0.0, "Insufficient Data", Tone::text_3},
    };
    for (const Ladder& ladder : ladders) {
        // Every rung gets the same category and loft, so only carry decides the order.
        Json bag = Json::array();
        std::vector<Json> shots;
        for (const auto& [club, carry] : ladder.carries) {
            bag.push_back(Json{{"name", club}, {"category", "Irons"}, {"loft_deg", 30.0}});
            shots.push_back(imperial_shot(club, carry));
        }
        // A bag club with no shots must not appear as a rung or a step.
        bag.push_back(Json{{"name", "Driver"}, {"category", "Woods & Drivers"}}); // never hit
        const BagGapping gapping = calculate_bag_gapping(refs(shots), bag, 0.0);

        std::vector<std::string> order;
        for (const GappingClub& club : gapping.clubs)
            order.push_back(club.name);
        EXPECT_EQ(order, ladder.order) << ladder.name;
        ASSERT_EQ(gapping.steps.size(), ladder.statuses.size()) << ladder.name;
        // Step i joins rung i to rung i+1, so the from and to names are read from the expected
        // order.
        for (size_t i = 0; i < gapping.steps.size(); ++i) {
            const GappingStep& step = gapping.steps[i];
            EXPECT_EQ(step.from_club, ladder.order[i]) << ladder.name;
            EXPECT_EQ(step.to_club, ladder.order[i + 1]) << ladder.name;
            EXPECT_EQ(step.status, ladder.statuses[i]) << ladder.name << " step " << i;
            EXPECT_EQ(step.status_text, ladder.texts[i]) << ladder.name << " step " << i;
            // A step's tone follows from its status alone: collision gives danger, wide gives
            // warning, healthy gives accent_text.
            const Tone tone = step.status == collision ? Tone::danger
                              : step.status == wide    ? Tone::warning
                                                       : Tone::accent_text;
            EXPECT_EQ(step.tone, tone) << ladder.name << " step " << i;
        }
        // The ladder-wide grade is compared as the full text, label included.
        EXPECT_NEAR(gapping.mean_gap, ladder.mean_gap, 1e-12) << ladder.name;
        EXPECT_EQ(gapping.consistency_grade, ladder.grade) << ladder.name;
        EXPECT_EQ(gapping.consistency_tone, ladder.tone) << ladder.name;
    }
}

TEST(ClubStatsGapping, BagRecordsNameTheRungs) {
    // A missing category becomes Irons, while a numeric category and a text loft are ignored.
    // Entries that are not records or lack a string name sit among the others to show they disturb
    // nothing.
    const Json bag = parse_json(R"([
        {"name": "Driver", "category": "Woods & Drivers", "loft_deg": 10.5},
        {"name": "Hybrid"},
        {"name": "7 iron", "category": 7, "loft_deg": "31"},
        "not a record", {"name": 5}, {"category": "Irons"}, {"name": "  "}, null,
        {"name": "Chipper", "category": "Wedges"}
    ])");
    // Driver, HYBRID and 7 Iron match bag entries loosely. Chipper is excluded below, Mystery has
    // no bag entry, and the string is not a record.
    std::vector<Json> shots = {imperial_shot("Driver", 250.0),  imperial_shot("HYBRID", 200.0),
                               imperial_shot("7 Iron", 160.0),  imperial_shot("Chipper", 400.0),
                               imperial_shot("Mystery", 320.0), Json("not a shot")};
    shots[3]["excluded"] = true;
    const BagGapping gapping = calculate_bag_gapping(refs(shots), bag, 0.0);
    ASSERT_EQ(gapping.clubs.size(), 3u) << "excluded and unknown clubs stay off the ladder";
    // The rungs sort by carry: 250, 200 and then 160.
    EXPECT_EQ(gapping.clubs[0].name, "Driver");
    EXPECT_EQ(gapping.clubs[0].category, "Woods & Drivers");
    EXPECT_EQ(gapping.clubs[0].loft_deg, 10.5);
    EXPECT_EQ(gapping.clubs[1].name, "Hybrid");
    EXPECT_EQ(gapping.clubs[1].category, "Irons");
    EXPECT_EQ(gapping.clubs[1].loft_deg, 0.0);
    EXPECT_EQ(gapping.clubs[2].name, "7 iron") << "the bag's spelling, the shots' swings";
    EXPECT_EQ(gapping.clubs[2].category, "Irons");
    EXPECT_EQ(gapping.clubs[2].loft_deg, 0.0);
    // The rung's statistics come from the shot spelled 7 Iron, so its carry is 160.
    EXPECT_EQ(gapping.clubs[2].stats.avg_carry, 160.0);

    // Two clubs with equal carries, given to the shots in the reverse of bag order. The sort must
    // keep bag order for ties, so A stays first.
    const std::vector<Json> level = {imperial_shot("B", 150.0), imperial_shot("A", 150.0)};
    const BagGapping tie =
        calculate_bag_gapping(refs(level), parse_json(R"([{"name": "A"}, {"name": "B"}])"), 0.0);
    ASSERT_EQ(tie.clubs.size(), 2u);
    EXPECT_EQ(tie.clubs[0].name, "A") << "equal carries keep bag order";

    // A bag that is an object rather than an array yields no rungs at all.
    EXPECT_TRUE(calculate_bag_gapping(refs(shots), Json::object(), 0.0).clubs.empty());
}

TEST(ClubStatsGapping, AgreesWithTheStatisticsOfEachClub) {
    // Fixture history in which one shot is excluded and another's club gets a leading space and
    // lower case. This shows that the ladder and get_bag_club_stats use the same matching and
    // exclusion.
    std::vector<Json> shots = realistic_bag_history(12);
    shots[3]["excluded"] = true;
    shots[20]["club"] = " 3 wood";
    Json bag = Json::array();
    for (const auto& club : testing::realistic_bag())
        bag.push_back(Json{{"name", club.name}});
    // The same offset of 2.5 goes to the ladder and to each per-club call, so the aim-corrected
    // carries and offlines have to agree as well.
    const BagGapping gapping = calculate_bag_gapping(refs(shots), bag, 2.5);
    ASSERT_EQ(gapping.clubs.size(), testing::realistic_bag().size());
    for (size_t i = 0; i < gapping.clubs.size(); ++i) {
        const GappingClub& rung = gapping.clubs[i];
        EXPECT_EQ(rung.name, testing::realistic_bag()[i].name) << "a realistic bag climbs in bag order";
        const ClubStats own = get_bag_club_stats(refs(shots), rung.name, 2.5);
        EXPECT_EQ(rung.stats.shot_count, own.shot_count) << rung.name;
        EXPECT_DOUBLE_EQ(rung.stats.avg_carry, own.avg_carry) << rung.name;
        EXPECT_DOUBLE_EQ(rung.stats.std_carry, own.std_carry) << rung.name;
        EXPECT_DOUBLE_EQ(rung.stats.avg_offline, own.avg_offline) << rung.name;
    }
    EXPECT_EQ(gapping.clubs[0].stats.shot_count, 11u) << "one Driver swing is excluded";
    EXPECT_EQ(gapping.clubs[1].stats.shot_count, 12u) << "3 Wood keeps the swing stamped ' 3 wood'";
}

TEST(ClubStatsSessionAverages, MeansWithTheirDefaults) {
    // A fully measured shot. Each average below is half its value, because the sparse shot reads 0
    // or a default and the excluded copy is dropped.
    Json full = parse_json(R"({"club": "7 Iron", "vertical_launch_angle_degrees": 18.0,
        "horizontal_launch_angle_degrees": 2.0,
        "open_golf_coach": {"smash_factor": 1.4, "total_spin_rpm": 7000, "sidespin_rpm": -300,
          "spin_axis_degrees": -4.0, "descent_angle_degrees": 48.0,
          "club_path_degrees": {"right_handed": 3.0, "left_handed": -1.0},
          "club_face_to_path_degrees": 2.0,
          "us_customary_units": {"ball_speed_mph": 110, "club_speed_mph": 80, "carry_distance_yards": 160,
            "total_distance_yards": 170, "peak_height_yards": 30, "offline_distance_yards": -6}}})");
    // Sparse shot: a null smash factor, and a club path pair with only the left-handed side.
    Json sparse = parse_json(R"({"club": "8 Iron", "open_golf_coach": {"smash_factor": null,
        "club_path_degrees": {"left_handed": 5.0}}})");
    Json excluded = full;
    excluded["excluded"] = true;
    // The excluded copy carries a 999 carry, so any leak into the averages would show.
    us_of(excluded)["carry_distance_yards"] = 999;
    const std::vector<Json> shots = {full, sparse, excluded};

    // Worked: ball speed (110 + 0) / 2 = 55 and smash (1.4 + 1.0) / 2 = 1.2. The right-handed
    // paths 3 and 0 give 1.5, and apexes of 30 and 0 yards give 15.
    const auto right = calculate_session_averages(refs(shots), std::nullopt, false, 0.0);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->count, 2u);
    EXPECT_DOUBLE_EQ(right->ball_speed, 55.0);
    EXPECT_DOUBLE_EQ(right->club_speed, 40.0);
    EXPECT_DOUBLE_EQ(right->smash, 1.2) << "a missing smash factor counts as 1.0";
    EXPECT_DOUBLE_EQ(right->launch_angle, 9.0);
    EXPECT_DOUBLE_EQ(right->total_spin, 3500.0);
    EXPECT_DOUBLE_EQ(right->carry, 80.0);
    EXPECT_DOUBLE_EQ(right->total, 85.0);
    EXPECT_DOUBLE_EQ(right->push_pull, 1.0);
    EXPECT_DOUBLE_EQ(right->sidespin, -150.0);
    EXPECT_DOUBLE_EQ(right->spin_axis, -2.0);
    EXPECT_DOUBLE_EQ(right->club_path, 1.5) << "a pair without the right-handed entry reads 0";
    EXPECT_DOUBLE_EQ(right->face_to_path, 1.0);
    EXPECT_DOUBLE_EQ(right->descent, 24.0);
    EXPECT_DOUBLE_EQ(right->apex, 15.0);
    EXPECT_DOUBLE_EQ(right->offline, -3.0);

    // Left-handed: paths -1 and 5 average to 2. The plain face-to-path of 2 is read as -2 for this
    // hand and averaged with 0, giving -1.
    const auto left = calculate_session_averages(refs(shots), std::nullopt, true, 0.0);
    ASSERT_TRUE(left);
    EXPECT_DOUBLE_EQ(left->club_path, 2.0) << "(-1 + 5) / 2";
    EXPECT_DOUBLE_EQ(left->face_to_path, -1.0) << "a plain number is right-handed";

    // Both the text ALL and no filter mean every club.
    for (std::optional<std::string_view> filter :
         {std::optional<std::string_view>("ALL"), std::optional<std::string_view>(std::nullopt)})
        EXPECT_EQ(calculate_session_averages(refs(shots), filter, false, 0.0)->count, 2u);
    // A club filter leaves only the full shot, so the averages are its own values. A club with no
    // shots gives no result rather than zeros.
    const auto seven = calculate_session_averages(refs(shots), "7 Iron", false, 0.0);
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->count, 1u);
    EXPECT_DOUBLE_EQ(seven->carry, 160.0);
    EXPECT_FALSE(calculate_session_averages(refs(shots), "Driver", false, 0.0));
}

// With every shot excluded there is nothing to average, so the result is empty, not a set of
// zeros.
TEST(ClubStatsSessionAverages, NothingWhenEveryShotIsExcluded) {
    std::vector<Json> shots = {make_shot(1), make_shot(2)};
    for (Json& shot : shots)
        shot["excluded"] = true;
    EXPECT_FALSE(calculate_session_averages(refs(shots), std::nullopt, false, 0.0));
    // An empty ref list behaves like an all-excluded one.
    EXPECT_FALSE(calculate_session_averages({}, std::nullopt, false, 0.0));
}

TEST(ClubStatsSessionAverages, DirectionalValuesAreThoseOfTheCorrectedView) {
    // With one shot the averages equal that shot's values, so each must match the corrected view
    // exactly, for every seed and offset.
    for (double offset : OFFSETS) {
        for (int seed = 1; seed <= 3; ++seed) {
            const std::vector<Json> one = {make_shot(seed)};
            const Json view = aim_corrected_view(one[0], offset);
            const auto averages = calculate_session_averages(refs(one), std::nullopt, false, offset);
            ASSERT_TRUE(averages);
            EXPECT_DOUBLE_EQ(averages->push_pull, *shot_value(view, "horizontal_launch_angle_degrees"));
            EXPECT_DOUBLE_EQ(averages->offline, *us_value(view, "offline_distance_yards"));
            EXPECT_DOUBLE_EQ(averages->carry, *us_value(view, "carry_distance_yards"));
        }
    }
}

TEST(ClubStatsDispersion, SpreadOfTheSessionsOfflines) {
    // Offlines -3, 1 and 5 count; the excluded 60, the record without an offline and the text
    // offline do not. Worked: mean 1, squares 16 + 0 + 16 = 32, population spread sqrt(32/3) ≈
    // 3.27.
    std::vector<Json> shots = {imperial_shot("7 Iron", 150.0, -3.0),
                               imperial_shot("8 Iron", 140.0, 1.0),
                               imperial_shot("PW", 120.0, 5.0),
                               imperial_shot("7 Iron", 150.0, 60.0),
                               Json{{"club", "7 Iron"}},
                               parse_json(R"({"open_golf_coach": {
                                   "us_customary_units": {"offline_distance_yards": "left"}}})")};
    shots[3]["excluded"] = true;
    const auto spread = session_dispersion_yds(refs(shots), 0.0);
    ASSERT_TRUE(spread);
    EXPECT_NEAR(*spread, std::sqrt(32.0 / 3.0), 1e-12);

    const std::vector<Json> lonely = {imperial_shot("7 Iron", 150.0, 4.0), Json{{"club", "7 Iron"}}};
    // Only one shot has an offline, and a single value gives no dispersion.
    EXPECT_FALSE(session_dispersion_yds(refs(lonely), 0.0));

    // The expected spread is built by hand from the offlines corrected at -4 degrees, so the
    // function must rotate each shot before it measures.
    std::vector<double> corrected;
    for (size_t i = 0; i < 3; ++i)
        corrected.push_back(*us_value(aim_corrected_view(shots[i], -4.0), "offline_distance_yards"));
    const double centre = (corrected[0] + corrected[1] + corrected[2]) / 3.0;
    double squares = 0.0;
    for (double value : corrected)
        squares += (value - centre) * (value - centre);
    // Only the three usable shots are passed, so the hand-made mean over three matches.
    EXPECT_NEAR(*session_dispersion_yds(refs({shots[0], shots[1], shots[2]}), -4.0), std::sqrt(squares / 3.0),
                1e-12);
}

TEST(ClubStatsDispersion, GroupsBySeriesInOrderOfAppearance) {
    // Positions 2 and 5 have no club string, and these expectations put them with 7 Iron. An empty
    // ball becomes no ball. The excluded record and the string are skipped without shifting the
    // positions of later records.
    std::vector<Json> shots = parse_json(R"([
        {"club": "7 Iron", "ball": "Pro V1"},
        {"club": "Driver"},
        {"ball": "Pro V1"},
        {"club": "7 Iron", "ball": "Pro V1", "excluded": true},
        {"club": "7 Iron", "ball": ""},
        {"club": null, "ball": "Tour B"},
        "not a shot",
        {"club": "Driver", "ball": "Tour B"}
    ])")
                                  .get<std::vector<Json>>();
    // Reduces each group to its key and the input indices of its shots, which is all the
    // expectations compare.
    const auto keys_and_positions = [](const std::vector<DispersionGroup>& groups) {
        std::vector<std::pair<std::string, std::vector<size_t>>> out;
        for (const DispersionGroup& group : groups) {
            out.push_back({group.key, {}});
            for (const PlacedShot& placed : group.shots)
                out.back().second.push_back(placed.position);
        }
        return out;
    };
    using Series = std::vector<std::pair<std::string, std::vector<size_t>>>;
    // Without ball splitting, groups are keyed by club alone and listed in order of first
    // appearance.
    EXPECT_EQ(keys_and_positions(dispersion_groups(refs(shots), std::nullopt, false)),
              (Series{{"7 Iron", {0, 2, 4, 5}}, {"Driver", {1, 7}}}));
    // With ball splitting, the key joins club and ball with a middle dot; ALL behaves like no
    // filter.
    EXPECT_EQ(keys_and_positions(dispersion_groups(refs(shots), "ALL", true)),
              (Series{{"7 Iron \u00b7 Pro V1", {0, 2}},
                      {"Driver \u00b7 no ball", {1}},
                      {"7 Iron \u00b7 no ball", {4}},
                      {"7 Iron \u00b7 Tour B", {5}},
                      {"Driver \u00b7 Tour B", {7}}}));
    // A club filter keeps only that club's series, still split by ball.
    EXPECT_EQ(keys_and_positions(dispersion_groups(refs(shots), "Driver", true)),
              (Series{{"Driver \u00b7 no ball", {1}}, {"Driver \u00b7 Tour B", {7}}}));

    const auto groups = dispersion_groups(refs(shots), "Driver", false);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].shots[1].shot, &shots[7]) << "the stored record, not a copy";
}

TEST(ClubStatsFitting, ClubsOfferedForFitting) {
    struct Case {
        const char* name;
        std::vector<const char*> session_clubs;
        std::string current;
        std::vector<std::string> want;
    };
    // The numeric bag name is skipped, and Putter is never reached in these cases.
    const Json bag = parse_json(R"([{"name": "Driver"}, {"name": "7 Iron"}, {"name": 3}, {"name": "PW"},
                                    {"name": "SW"}, {"name": "LW"}, {"name": "Putter"}])");
    // Worked: session clubs come first without repeats, then the current club if not already
    // listed, then bag clubs not yet listed until five are offered. A session of six already
    // exceeds five, so only the current club is appended.
    const Case cases[] = {
        {"empty session", {}, "7 Iron", {"7 Iron", "Driver", "PW", "SW", "LW"}},
        {"session clubs first", {"PW", "PW", "6 Iron"}, "7 Iron", {"PW", "6 Iron", "7 Iron", "Driver", "SW"}},
        {"current club already hit", {"7 Iron", "Driver"}, "Driver", {"7 Iron", "Driver", "PW", "SW", "LW"}},
        {"a full session takes nothing from the bag",
         {"A", "B", "C", "D", "E", "F"},
         "G",
         {"A", "B", "C", "D", "E", "F", "G"}},
    };
    for (const Case& c : cases) {
        std::vector<Json> shots;
        for (const char* club : c.session_clubs)
            shots.push_back(Json{{"club", club}});
        // A record with no club is appended to every session and must add no entry.
        shots.push_back(Json{{"ball", "no club at all"}});
        EXPECT_EQ(get_fitting_clubs(refs(shots), c.current, bag), c.want) << c.name;
    }
}

TEST(ClubStatsFitting, OneShotTakesTheDefaultDeviations) {
    // One shot with only carry, offline and launch, so every spread takes its default.
    Json shot = imperial_shot("7 Iron", 150.0, 3.0);
    shot["vertical_launch_angle_degrees"] = 20.0;
    const std::vector<Json> shots = {shot};
    const auto stats = calculate_club_fitting_stats(refs(shots), "7 Iron", false, 0.0);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->count, 1u);
    EXPECT_EQ(stats->avg_carry, 150.0);
    // With one shot the carry spread is the default 3.0, not 0, and the offline spread is 2.0.
    EXPECT_EQ(stats->std_carry, 3.0);
    EXPECT_EQ(stats->min_carry, 150.0);
    EXPECT_EQ(stats->max_carry, 150.0);
    EXPECT_EQ(stats->std_offline, 2.0);
    // Worked: the area is pi times twice the offline spread (4) times twice the carry spread (6),
    // about 75.4 square yards.
    EXPECT_NEAR(stats->ellipse_area, std::numbers::pi * 4.0 * 6.0, 1e-12);
    EXPECT_NEAR(stats->ellipse_area, 75.4, 0.01);
    EXPECT_NEAR(stats->avg_attack, 1.5, 1e-12) << "launch 20 stands in for the attack angle";
    // Launch 20 gives dynamic loft 17; AttackAndLoftSources shows launch 10 giving 8.5.
    EXPECT_NEAR(stats->avg_dyn_loft, 17.0, 1e-12);
    EXPECT_EQ(stats->std_attack, 0.5);
    EXPECT_EQ(stats->std_dyn_loft, 0.6);
    // Metrics nobody measured read 0.0 with the usual spread of the metric.
    EXPECT_EQ(stats->avg_spin, 0.0);
    EXPECT_EQ(stats->std_spin, 150.0);
    EXPECT_EQ(stats->avg_closure_rate, 0.0);
    EXPECT_EQ(stats->std_closure_rate, 80.0);
    EXPECT_EQ(stats->std_total, 3.5);
    EXPECT_EQ(stats->std_ball_speed, 1.0);
    EXPECT_EQ(stats->std_club_speed, 1.0);
    EXPECT_EQ(stats->std_smash, 0.02);
    EXPECT_EQ(stats->std_launch, 0.8);
    EXPECT_EQ(stats->std_spin_axis, 1.2);
    EXPECT_EQ(stats->std_apex_ft, 4.0);
    // No peak height was measured, so the apex list stays empty.
    EXPECT_TRUE(stats->apexes.empty());

    EXPECT_FALSE(calculate_club_fitting_stats(refs(shots), "7 iron", false, 0.0))
        << "fitting names are exact";
    // Once its only shot is excluded, the club has no statistics at all.
    Json excluded = shot;
    excluded["excluded"] = true;
    EXPECT_FALSE(calculate_club_fitting_stats(refs({excluded}), "7 Iron", false, 0.0));
}

TEST(ClubStatsFitting, MeansAndSpreadsOfWhatWasMeasured) {
    // Two 6 Iron shots in which each fallback rule shows once. The second shot's zero total, null
    // spin and zero club speed are skipped, while the first shot's attack angle of 0 counts.
    Json first = parse_json(R"({"club": "6 Iron", "vertical_launch_angle_degrees": 16.0,
        "open_golf_coach": {"smash_factor": 1.36, "total_spin_rpm": 6000, "spin_axis_degrees": -2.0,
          "angle_of_attack_degrees": 0, "dynamic_loft_degrees": {"right_handed": 20.0, "left_handed": 99.0},
          "us_customary_units": {"carry_distance_yards": 170, "total_distance_yards": 180,
            "ball_speed_mph": 118, "club_speed_mph": 86, "peak_height_yards": 28,
            "offline_distance_yards": -4}}})");
    Json second = parse_json(R"({"club": "6 Iron", "vertical_launch_angle_degrees": 14.0,
        "open_golf_coach": {"smash_factor": 1.40, "total_spin_rpm": null, "spin_axis_degrees": 2.0,
          "angle_of_attack_degrees": -4.0, "dynamic_loft_degrees": 18.0,
          "us_customary_units": {"carry_distance_yards": 160, "total_distance_yards": 0,
            "ball_speed_mph": 112, "club_speed_mph": 0, "peak_height_yards": 24,
            "offline_distance_yards": 6}}})");
    // A fixture 7 Iron shot that the 6 Iron filter must leave out.
    const std::vector<Json> shots = {first, second, make_shot(4, "7 Iron")};
    const auto stats = calculate_club_fitting_stats(refs(shots), "6 Iron", true, 0.0);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->count, 2u);
    // Carries and offlines are kept per shot, in input order.
    EXPECT_EQ(stats->carries, (std::vector<double>{170.0, 160.0}));
    EXPECT_EQ(stats->offlines, (std::vector<double>{-4.0, 6.0}));
    // Peak heights are turned into feet: 28 and 24 yards times 3.
    EXPECT_EQ(stats->apexes, (std::vector<double>{84.0, 72.0}));
    EXPECT_DOUBLE_EQ(stats->avg_carry, 165.0);
    EXPECT_DOUBLE_EQ(stats->std_carry, 5.0);
    EXPECT_EQ(stats->avg_total, 180.0) << "a total of 0 is not a total";
    // Only one valid total remains, so the total spread keeps its default of 3.5.
    EXPECT_EQ(stats->std_total, 3.5);
    EXPECT_EQ(stats->avg_club_speed, 86.0);
    EXPECT_DOUBLE_EQ(stats->avg_ball_speed, 115.0);
    EXPECT_DOUBLE_EQ(stats->std_ball_speed, 3.0);
    EXPECT_DOUBLE_EQ(stats->avg_smash, 1.38);
    EXPECT_EQ(stats->avg_spin, 6000.0) << "a missing spin is left out, not read as 0";
    EXPECT_DOUBLE_EQ(stats->avg_spin_axis, 0.0);
    EXPECT_DOUBLE_EQ(stats->std_spin_axis, 2.0);
    EXPECT_DOUBLE_EQ(stats->avg_launch, 15.0);
    EXPECT_DOUBLE_EQ(stats->avg_apex_ft, 78.0);
    EXPECT_DOUBLE_EQ(stats->avg_offline, 1.0);
    EXPECT_DOUBLE_EQ(stats->std_offline, 5.0);
    EXPECT_DOUBLE_EQ(stats->avg_attack, -2.0) << "a reported 0 is an attack angle";
    EXPECT_DOUBLE_EQ(stats->avg_dyn_loft, 19.0) << "a pair gives its right-handed value for either hand";
    EXPECT_DOUBLE_EQ(stats->std_dyn_loft, 1.0);
    // A carry spread of 5 and an offline spread of 5 (offlines -4 and 6) give pi times 10 times
    // 10.
    EXPECT_NEAR(stats->ellipse_area, std::numbers::pi * 10.0 * 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(stats->avg_closure_rate, 1800.0 + 86.0 * 12.5)
        << "only the first shot has a club speed to estimate from";
}

TEST(ClubStatsFitting, ClosureRateSources) {
    struct Case {
        const char* name;
        const char* shot;
        bool left_handed;
        std::optional<double> rate;
    };
    // Cases in order of preference: the device section's rate, the right-handed side of a device
    // pair (even for a left-handed golfer), the top-level rate, closure_rate, then an estimate.
    // Worked: face-to-path 3 for the left-handed -3 and club speed 80 give 1800 + 960 + 1000 =
    // 3760. The estimate needs both a smash factor and a club speed. A recorded zero rate gives
    // neither a rate nor an estimate.
    const Case cases[] = {
        {"device section", R"({"open_golf_coach": {"face_closure_rate_dps": 2100,
            "us_customary_units": {"club_speed_mph": 90}}, "face_closure_rate_dps": 1})",
         false, 2100.0},
        {"device pair", R"({"open_golf_coach": {"face_closure_rate_dps": {"right_handed": 2050,
            "left_handed": 9}}})",
         true, 2050.0},
        {"top level", R"({"face_closure_rate_dps": 1900, "closure_rate": 1})", false, 1900.0},
        {"older name", R"({"closure_rate": 1700})", false, 1700.0},
        {"estimated from speed and face to path",
         R"({"open_golf_coach": {"smash_factor": 1.3, "club_face_to_path_degrees": {"right_handed": 2.0,
            "left_handed": -3.0}, "us_customary_units": {"club_speed_mph": 80}}})",
         true, 1800.0 + 3.0 * 320.0 + 80.0 * 12.5},
        {"no estimate before a smash factor", R"({"open_golf_coach": {"us_customary_units":
            {"club_speed_mph": 80}}})",
         false, std::nullopt},
        {"no estimate without club speed", R"({"open_golf_coach": {"smash_factor": 1.3}})", false,
         std::nullopt},
        {"a zero rate is not a rate", R"({"open_golf_coach": {"face_closure_rate_dps": 0, "smash_factor": 1.3,
            "us_customary_units": {"club_speed_mph": 80}}})",
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        Json shot = parse_json(c.shot);
        // Every case is made a Driver shot, so the filter keeps it.
        shot["club"] = "Driver";
        const std::vector<Json> shots = {shot};
        const auto stats = calculate_club_fitting_stats(refs(shots), "Driver", c.left_handed, 0.0);
        ASSERT_TRUE(stats) << c.name;
        // A missing rate averages to 0, while its spread stays at the default of 80.
        EXPECT_DOUBLE_EQ(stats->avg_closure_rate, c.rate.value_or(0.0)) << c.name;
        EXPECT_EQ(stats->std_closure_rate, 80.0) << c.name;
    }
}

TEST(ClubStatsFitting, AttackAndLoftSources) {
    struct Case {
        const char* name;
        const char* shot;
        std::optional<double> attack, loft;
    };
    const Case cases[] = {
        {"device pairs for a left-handed golfer",
         R"({"open_golf_coach": {"angle_of_attack_degrees": {"right_handed": -2.0, "left_handed": 2.0},
             "dynamic_loft_degrees": {"right_handed": 21.0, "left_handed": 5.0}}})",
         -2.0, 21.0},
        {"top level", R"({"angle_of_attack_degrees": 1.0, "dynamic_loft_degrees": 15.0,
             "vertical_launch_angle_degrees": 20.0})",
         1.0, 15.0},
        {"a pair without its right-handed side gives way",
         R"({"open_golf_coach": {"angle_of_attack_degrees": {"left_handed": 3.0}},
             "angle_of_attack_degrees": 2.0, "vertical_launch_angle_degrees": 10.0})",
         2.0, 8.5},
        {"nothing to stand in without a launch", R"({"vertical_launch_angle_degrees": 0.0})", std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        Json shot = parse_json(c.shot);
        shot["club"] = "PW";
        const std::vector<Json> shots = {shot};
        // left_handed is true in every case, so the pair cases show that the golfer's hand does
        // not pick the side.
        const auto stats = calculate_club_fitting_stats(refs(shots), "PW", true, 0.0);
        ASSERT_TRUE(stats) << c.name;
        EXPECT_DOUBLE_EQ(stats->avg_attack, c.attack.value_or(0.0)) << c.name;
        EXPECT_DOUBLE_EQ(stats->avg_dyn_loft, c.loft.value_or(0.0)) << c.name;
    }
}

TEST(ClubStatsFitting, DirectionalValuesAreThoseOfTheCorrectedView) {
    std::vector<Json> shots;
    for (int seed = 1; seed <= 5; ++seed)
        shots.push_back(make_shot(seed, "7 Iron"));
    // At every offset, the per-shot carries and offlines must equal the corrected view's values.
    for (double offset : OFFSETS) {
        const auto stats = calculate_club_fitting_stats(refs(shots), "7 Iron", false, offset);
        ASSERT_TRUE(stats);
        ASSERT_EQ(stats->offlines.size(), shots.size());
        for (size_t i = 0; i < shots.size(); ++i) {
            const Json view = aim_corrected_view(shots[i], offset);
            EXPECT_DOUBLE_EQ(stats->offlines[i], *us_value(view, "offline_distance_yards")) << offset;
            EXPECT_DOUBLE_EQ(stats->carries[i], *us_value(view, "carry_distance_yards")) << offset;
        }
    }
}

// Records the program never writes itself but may find in an old or hand-edited history.
TEST(ClubStatsHostile, OddRecordsNeverCrashAndNeverCountAsMeasurements) {
    // Non-object entries, null sections, text and boolean numbers, non-finite values, a numeric
    // club and a map given as a ball. The text yes is the excluded value on one record and the
    // number 1 on another.
    const std::vector<Json> shots = parse_json(R"([
        null, true, 3, "shot", [],
        {"club": "7 Iron"},
        {"club": "7 Iron", "open_golf_coach": null},
        {"club": "7 Iron", "open_golf_coach": {"us_customary_units": null, "smash_factor": "1.3"}},
        {"club": "7 Iron", "excluded": "yes", "vertical_launch_angle_degrees": NaN,
         "horizontal_launch_angle_degrees": "left",
         "open_golf_coach": {"total_spin_rpm": true, "club_path_degrees": {"left_handed": 4.0},
           "club_face_to_path_degrees": "open", "spin_axis_degrees": -Infinity,
           "angle_of_attack_degrees": {"left_handed": 3.0},
           "us_customary_units": {"carry_distance_yards": "nan", "offline_distance_yards": {},
             "ball_speed_mph": Infinity, "peak_height_yards": [30]}}},
        {"club": 7, "ball": {"name": "Pro V1"}},
        {"club": "7 Iron", "excluded": 1, "open_golf_coach": {"us_customary_units": {"carry_distance_yards": 500}}}
    ])")
                                        .get<std::vector<Json>>();
    const ShotRefs all = refs(shots);

    for (double offset : OFFSETS) {
        // Four 7 Iron records count: the three plain ones and the one marked yes. The record
        // excluded by 1, with its 500 carry, does not.
        const ClubStats stats = get_bag_club_stats(all, "7 Iron", offset);
        EXPECT_EQ(stats.shot_count, 4u) << "the text 'yes' is not an exclusion, the number 1 is";
        for (double value :
             {stats.avg_carry, stats.std_carry, stats.avg_total, stats.avg_ball_speed, stats.avg_club_speed,
              stats.avg_smash, stats.avg_launch, stats.avg_spin, stats.avg_offline})
            EXPECT_TRUE(std::isfinite(value)) << offset;

        // Session averages also count the numeric club 7, which gives five.
        const auto averages = calculate_session_averages(all, std::nullopt, false, offset);
        ASSERT_TRUE(averages);
        EXPECT_EQ(averages->count, 5u);
        EXPECT_DOUBLE_EQ(averages->smash, 1.0) << "a text smash factor reads as missing";
        EXPECT_EQ(averages->launch_angle, 0.0);
        EXPECT_EQ(averages->club_path, 0.0) << "no right-handed entry";
        EXPECT_EQ(averages->ball_speed, 0.0);
        EXPECT_EQ(averages->spin_axis, 0.0);
        EXPECT_EQ(averages->push_pull, 0.0) << "a start line that is not a number is not moved by the offset";

        // Fitting matches the exact name, so the numeric club is left out and four records remain.
        const auto fitting = calculate_club_fitting_stats(all, "7 Iron", false, offset);
        ASSERT_TRUE(fitting);
        EXPECT_EQ(fitting->count, 4u);
        EXPECT_TRUE(fitting->apexes.empty());
        EXPECT_EQ(fitting->avg_spin, 0.0);
        EXPECT_EQ(fitting->avg_launch, 0.0);
        EXPECT_EQ(fitting->avg_attack, 0.0) << "a pair without a right-handed entry is not an attack angle";
        EXPECT_TRUE(std::isfinite(fitting->ellipse_area));

        // No record holds a usable offline at zero offset, so there is no dispersion.
        EXPECT_FALSE(session_dispersion_yds(all, 0.0));
        EXPECT_TRUE(calculate_bag_gapping(all, parse_json(R"([{"name": "7 Iron"}])"), offset).clubs.size() ==
                    1);
    }
    // Without an offset nothing turns the landing point, so nothing invents a carry or offline.
    const auto untouched = calculate_club_fitting_stats(all, "7 Iron", false, 0.0);
    EXPECT_TRUE(untouched->carries.empty());
    EXPECT_TRUE(untouched->offlines.empty());

    // Records without a club string fall in with 7 Iron, and the number 7 becomes the club key 7.
    const auto groups = dispersion_groups(all, std::nullopt, true);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].key, "7 Iron \u00b7 no ball");
    EXPECT_EQ(groups[1].key, "7 \u00b7 no ball") << "a numbered club keeps its number, a map is not a ball";
    // With a null bag only the current club is offered; the numeric club 7 is not a session club.
    EXPECT_EQ(get_fitting_clubs(all, "7 Iron", Json()), (std::vector<std::string>{"7 Iron"}));
}

TEST(ClubStatsHostile, ExclusionFlags) {
    // Only boolean true and the number 1 exclude a shot; false, 0, null, the text true, a missing
    // key and a non-record do not.
    const std::pair<Json, bool> cases[] = {
        {Json{{"excluded", true}}, true},
        {Json{{"excluded", 1}}, true},
        {Json{{"excluded", false}}, false},
        {Json{{"excluded", 0}}, false},
        {Json{{"excluded", nullptr}}, false},
        {Json{{"excluded", "true"}}, false},
        {Json::object(), false},
        {Json(true), false},
    };
    for (const auto& [shot, excluded] : cases)
        EXPECT_EQ(is_excluded(shot), excluded) << dump_json(shot, -1);
}

} // namespace
} // namespace twk
