/*
 * Checks the shot gate, club naming and carry banding against hand-built shot records. The two
 * helpers at the top turn lists of speeds into 7 Iron shots and read the gated speeds back, so
 * each gate test states its input and its expected survivors as plain numbers. The gate is tested
 * first on a whole list and then club by club. The carry tests build on it, since the anchor test
 * counts gated carries per club.
 */
#include "analytics/carry_coverage.h"
#include "analytics/club_category.h"
#include "analytics/shot_gate.h"
#include "support/analytics_fixtures.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ShotSpec;
using testing::spec_shot;

// The second argument passed to spec_shot is the shot's position in the list, so each record gets
// a distinct value counting up from 0.
std::vector<Json> shots_at_speeds(const std::vector<double>& speeds, const std::string& club = "7 Iron") {
    std::vector<Json> shots;
    for (double speed : speeds)
        shots.push_back(spec_shot({.club = club, .ball_mph = speed}, static_cast<int>(shots.size())));
    return shots;
}

// Dereferences each gated speed without a check, so it relies on every shot that passes
// valid_shots having a readable ball speed.
std::vector<double> speeds_of(const ShotRefs& shots) {
    std::vector<double> speeds;
    for (const Json* shot : shots)
        speeds.push_back(*gate_ball_speed(*shot));
    return speeds;
}

// Nine shots are fewer than the ten the gate needs before it judges swings, so even the 20, 25 and
// 30 mph ones survive.
TEST(ValidShots, FewerThanTenValidShotsAllPassHoweverSlow) {
    const auto shots = shots_at_speeds({150, 20, 30, 140, 145, 25, 150, 151, 149});
    EXPECT_EQ(valid_shots(shot_refs(shots)).size(), 9u);
}

// The 60 mph swing is the only one under the 90 mph floor, so nine of the ten remain.
TEST(ValidShots, PartialSwingsFallBelowThreeQuartersOfTheEightyPercentSpeed) {
    const auto shots = shots_at_speeds({60, 100, 100, 100, 100, 100, 100, 100, 120, 150});
    EXPECT_EQ(speeds_of(valid_shots(shot_refs(shots))),
              (std::vector<double>{100, 100, 100, 100, 100, 100, 100, 120, 150}));
    // The bound itself passes: with the anchor at 120 the floor is exactly 90.
    const auto at_floor = shots_at_speeds({90, 100, 100, 100, 100, 100, 100, 100, 120, 150});
    EXPECT_EQ(valid_shots(shot_refs(at_floor)).size(), 10u);
}

// Ten good 100 mph shots are followed by 300 mph records that each break one field, then a bare
// array and a null. Any record wrongly admitted would show up in the result and would also raise
// the speed anchor.
TEST(ValidShots, UnmeasurableShotsNeverCountAndNeverMoveTheAnchor) {
    std::vector<Json> shots = shots_at_speeds({100, 100, 100, 100, 100, 100, 100, 100, 100, 100});
    const size_t good = shots.size();
    const auto add = [&](auto change) {
        // Numbering from 900 plus the current size keeps these records' second argument clear of
        // the 0 to 9 used by the good shots.
        Json shot = spec_shot({.ball_mph = 300}, 900 + static_cast<int>(shots.size()));
        change(shot);
        shots.push_back(shot);
    };
    // Zero spin is treated as unmeasurable, just like negative, textual, null, boolean, NaN or
    // missing spin.
    add([](Json& s) { s["total_spin_rpm"] = 0; });
    add([](Json& s) { s["total_spin_rpm"] = -300.0; });
    add([](Json& s) { s["total_spin_rpm"] = "fast"; });
    add([](Json& s) { s["total_spin_rpm"] = nullptr; });
    add([](Json& s) { s["total_spin_rpm"] = true; });
    add([](Json& s) { s["total_spin_rpm"] = std::numeric_limits<double>::quiet_NaN(); });
    add([](Json& s) { s.erase("total_spin_rpm"); });
    // A putter record is refused even though its speed and spin are good, and so is one marked
    // excluded.
    add([](Json& s) { s["club"] = "Putter"; });
    add([](Json& s) { s["excluded"] = true; });
    // Speed is broken at each depth: an infinite or textual speed, a units entry that is an array,
    // and a device section that is a string.
    add([](Json& s) {
        s["open_golf_coach"]["us_customary_units"]["ball_speed_mph"] =
            std::numeric_limits<double>::infinity();
    });
    add([](Json& s) { s["open_golf_coach"]["us_customary_units"]["ball_speed_mph"] = "n/a"; });
    add([](Json& s) { s["open_golf_coach"]["us_customary_units"] = Json::array({1, 2}); });
    add([](Json& s) { s["open_golf_coach"] = "broken"; });
    shots.push_back(Json::array({1, 2, 3}));
    shots.push_back(nullptr);
    const ShotRefs valid = valid_shots(shot_refs(shots));
    // None of the 300 mph records got in, so none pushed the anchor up to cut the real swings.
    EXPECT_EQ(speeds_of(valid), std::vector<double>(good, 100.0));
}

// Spin given as text with surrounding spaces is parsed as a number, and an explicit excluded of
// false keeps the shot.
TEST(ValidShots, NumericTextsParseAndExcludedFalseStays) {
    std::vector<Json> shots = shots_at_speeds({100, 101});
    shots[0]["total_spin_rpm"] = " 6500 ";
    shots[1]["excluded"] = false;
    EXPECT_EQ(valid_shots(shot_refs(shots)).size(), 2u);
}

// Ten driver swings near 150 mph, eleven lob-wedge swings near 72 mph with one 30 mph chip among
// them, and one shot with an empty club name.
TEST(ValidShotsByClub, EachClubIsJudgedAgainstItsOwnFullSwings) {
    std::vector<Json> shots = shots_at_speeds({150, 152, 155, 149, 151, 153, 150, 156, 154, 150}, "Driver");
    const auto wedges = shots_at_speeds({72, 70, 74, 71, 73, 72, 70, 75, 71, 30, 72}, "LW");
    shots.insert(shots.end(), wedges.begin(), wedges.end());
    // The third group's expected name shows that an empty club name is grouped under Unknown.
    shots.push_back(spec_shot({.club = "", .ball_mph = 100}, 77));

    // Over the whole bag every wedge swing looks like a partial swing of the driver...
    EXPECT_EQ(valid_shots(shot_refs(shots)).size(), 10u);
    // ...over its own shots only the 30 mph chip goes.
    const ShotsByClub gated = valid_shots_by_club(shot_refs(shots));
    // LW has eleven shots, so the gate applies to that club on its own, and only the chip falls
    // under its floor, leaving ten.
    ASSERT_EQ(gated.size(), 3u);
    EXPECT_EQ(gated[0].club, "Driver");
    EXPECT_EQ(gated[0].shots.size(), 10u);
    EXPECT_EQ(gated[1].club, "LW");
    EXPECT_EQ(gated[1].shots.size(), 10u);
    EXPECT_EQ(gated[2].club, "Unknown");
}

// Below 15 gated shots a club is unrated, 15 to 29 is provisional, and 30 or more is established.
TEST(ClubConfidence, TiersFollowGatedCounts) {
    EXPECT_EQ(club_confidence(0), ConfidenceTier::UNRATED);
    EXPECT_EQ(club_confidence(14), ConfidenceTier::UNRATED);
    EXPECT_EQ(club_confidence(15), ConfidenceTier::PROVISIONAL);
    EXPECT_EQ(club_confidence(29), ConfidenceTier::PROVISIONAL);
    EXPECT_EQ(club_confidence(30), ConfidenceTier::ESTABLISHED);
    // std::min picks PROVISIONAL, so the tiers are ordered with the less certain tier lower, and
    // the minimum of two tiers is the weaker one.
    EXPECT_EQ(std::min(ConfidenceTier::ESTABLISHED, ConfidenceTier::PROVISIONAL),
              ConfidenceTier::PROVISIONAL);
}

// Hybrids and the 3 and 4 irons fall into long_clubs while the 7 iron lands in irons. Matching is
// case-sensitive, so a lowercase driver has no category, and neither do putter, chipper or an
// empty name.
TEST(ClubCategories, FirstMatchingRuleWins) {
    const std::pair<const char*, std::optional<ClubCategory>> cases[] = {
        {"Driver", ClubCategory::woods},
        {"5 Wood", ClubCategory::woods},
        {"3 Hybrid", ClubCategory::long_clubs},
        {"Rescue Hybrid", ClubCategory::long_clubs},
        {"3 Iron", ClubCategory::long_clubs},
        {"4 Iron", ClubCategory::long_clubs},
        {"7 Iron", ClubCategory::irons},
        {"GW", ClubCategory::wedges},
        {"PW", ClubCategory::wedges},
        {"58 Wedge", ClubCategory::wedges},
        {"Putter", std::nullopt},
        {"Chipper", std::nullopt},
        {"driver", std::nullopt},
        {"", std::nullopt},
    };
    // Streaming the name into the failure message reports which case broke.
    for (const auto& [name, category] : cases)
        EXPECT_EQ(index_club_category(name), category) << name;
}

// The imperial carry under the device section is read first. When it is null, a top-level
// carry_distance_yards outranks a bare carry.
TEST(CarryReading, FallsBackOnlyWhenTheImperialCarryIsMissing) {
    Json shot = spec_shot({.carry = 160});
    EXPECT_EQ(gate_carry(shot), 160.0);
    shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = nullptr;
    shot["carry"] = 150;
    EXPECT_EQ(gate_carry(shot), 150.0);
    shot["carry_distance_yards"] = 155.5;
    EXPECT_EQ(gate_carry(shot), 155.5);
    // Once the imperial carry is present but textual, the fallbacks set above are ignored and no
    // carry is returned. Zero is refused the same way.
    shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = "far";
    EXPECT_EQ(gate_carry(shot), std::nullopt);
    shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = 0;
    EXPECT_EQ(gate_carry(shot), std::nullopt);
}

// Fifteen or more gated shots of each club at the given carries.
std::vector<Json> club_carries(const std::vector<std::pair<std::string, std::vector<double>>>& clubs) {
    std::vector<Json> shots;
    for (const auto& [club, carries] : clubs) {
        for (double carry : carries)
            shots.push_back(spec_shot({.club = club, .carry = carry}, static_cast<int>(shots.size())));
    }
    return shots;
}

// The driver's fourteen carries are one short of fifteen, so the anchor is the 3 wood's 230 rather
// than the driver's 280.
TEST(CarryAnchor, NeedsFifteenGatedCarriesFromOneClub) {
    auto shots = club_carries({{"Driver", std::vector<double>(14, 280.0)},
                               {"3 Wood", std::vector<double>(15, 230.0)},
                               {"7 Iron", std::vector<double>(20, 160.0)}});
    EXPECT_EQ(bag_carry_anchor(shot_refs(shots)), 230.0);
    // Trimming to the first fourteen records leaves only drivers, so no club qualifies, there is
    // no anchor and no club gets a band.
    shots.resize(14);
    EXPECT_EQ(bag_carry_anchor(shot_refs(shots)), std::nullopt);
    EXPECT_TRUE(carry_bands_by_club(shot_refs(shots)).empty());
}

// The band follows carry divided by anchor. 250/250 = 1.0 and 212.5/250 = 0.85 are A, 175/250 =
// 0.70 is B, 160/250 = 0.64 is C and 130/250 = 0.52 is D. A zero anchor still yields D.
TEST(CarryBands, ClassifyAgainstTheAnchor) {
    EXPECT_EQ(classify_carry_band(250, 250), "A");
    EXPECT_EQ(classify_carry_band(212.5, 250), "A");
    EXPECT_EQ(classify_carry_band(175, 250), "B");
    EXPECT_EQ(classify_carry_band(160, 250), "C");
    EXPECT_EQ(classify_carry_band(130, 250), "D");
    EXPECT_EQ(classify_carry_band(130, 0), "D");

    // The pitching wedge has only three shots yet still gets a band, because the fifteen-shot
    // minimum applies to the anchor club and not to the clubs being banded. Its ratio is 120/250 =
    // 0.48, which is band D, labelled Short.
    const auto shots =
        club_carries({{"Driver", std::vector<double>(15, 250.0)}, {"PW", std::vector<double>(3, 120.0)}});
    const auto bands = carry_bands_by_club(shot_refs(shots));
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands.at("PW").band, "D");
    EXPECT_EQ(bands.at("PW").band_label, "Short");
    EXPECT_EQ(bands.at("PW").count, 3u);
    EXPECT_DOUBLE_EQ(bands.at("PW").ratio_to_anchor, 120.0 / 250.0);
}

} // namespace
} // namespace twk
