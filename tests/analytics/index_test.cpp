/*
 * Tests coverage and the player Index. evaluate_coverage decides, from shots and a bag summary,
 * whether the established clubs span enough carry bands and spread. index_from_summary turns the
 * gated clubs and a summary into scores per game area and an overall Index, and
 * player_tarnwick_index runs the whole chain from raw shot records. established builds a summary
 * with chosen composites and carries builds fixed-carry shots per club, so coverage and scoring
 * can be tested apart from the attribute maths. The later tests feed realistic, half-swing,
 * hostile and absurd records and a missing table to the full chain.
 */
#include "analytics/index.h"
#include "core/atomic_file.h"
#include "support/analytics_fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::realistic_bag;
using testing::realistic_bag_history;
using testing::ShotSpec;
using testing::spec_shot;

// A bag summary with established composites, for testing coverage and the Index over chosen
// composite scores.
BagSummary established(const std::vector<std::pair<std::string, double>>& composites) {
    // Every club gets the same ESTABLISHED efficiency and shape at 30 shots; only the composite
    // score differs.
    BagSummary summary;
    for (const auto& [club, score] : composites) {
        ClubCard card;
        card.efficiency = AttributeEntry{0.9, 30, ConfidenceTier::ESTABLISHED};
        card.shape = AttributeEntry{0.9, 30, ConfidenceTier::ESTABLISHED};
        card.composite = Composite{score, ConfidenceTier::ESTABLISHED};
        summary[club] = card;
    }
    return summary;
}

// Every shot of a club carries exactly the same distance, so the club's mean carry is that value;
// the default is 30 shots per club.
std::vector<Json> carries(const std::vector<std::pair<std::string, double>>& clubs, int per_club = 30) {
    std::vector<Json> shots;
    for (const auto& [club, carry] : clubs) {
        for (int i = 0; i < per_club; ++i)
            shots.push_back(spec_shot({.club = club, .carry = carry}, static_cast<int>(shots.size())));
    }
    return shots;
}

TEST(Coverage, BandsSpreadAndTiers) {
    struct Case {
        std::vector<std::pair<std::string, double>> clubs;
        bool eligible;
        std::string reason;
        std::vector<std::string> bands;
        std::optional<double> spread;
    };
    // Bands depend on carry relative to the longest club: 150 yards is band A when the Driver
    // carries 150, but band C when it carries 250.
    const Case cases[] = {
        {{{"Driver", 250}, {"7 Iron", 160}, {"8 Iron", 150}}, true, "", {"A", "C"}, 250.0 / 150.0},
        {{{"Driver", 150}, {"3 Wood", 140}, {"5 Wood", 130}},
         false,
         "Need established clubs across at least 2 carry bands (have 1)",
         {"A"},
         std::nullopt},
        {{{"Driver", 250}, {"PW", 120}},
         false,
         "Need at least 3 established clubs (have 2)",
         {"A", "D"},
         std::nullopt},
        {{{"Driver", 150}, {"3 Wood", 140}, {"7 Iron", 125}},
         false,
         "Need carry spread ratio >= 1.25 across established clubs (have 1.20)",
         {"A", "B"},
         1.2},
    };
    for (const Case& c : cases) {
        const auto shots = carries(c.clubs);
        std::vector<std::pair<std::string, double>> scores;
        for (const auto& [club, carry] : c.clubs)
            scores.push_back({club, 70.0});
        const BagSummary summary = established(scores);
        const CoverageRecord record = evaluate_coverage(shot_refs(shots), &summary, false);
        EXPECT_EQ(record.eligible, c.eligible) << c.reason;
        EXPECT_EQ(record.reason.value_or(""), c.reason);
        EXPECT_EQ(record.bands_present, c.bands) << c.reason;
        ASSERT_EQ(record.spread_ratio.has_value(), c.spread.has_value()) << c.reason;
        if (c.spread) {
            EXPECT_NEAR(*record.spread_ratio, *c.spread, 1e-12);
        }
        // In each case the longest-carrying club heads the established list.
        EXPECT_EQ(record.established_clubs.front(), c.clubs.front().first);
        EXPECT_EQ(record.tier, c.eligible ? std::optional(IndexTier::INDEX) : std::nullopt);
    }
}

TEST(Coverage, NoAnchorStillListsEstablishedClubs) {
    // Each club has 14 shots, one short of the 15 an anchor needs.
    const auto shots = carries({{"Driver", 250}, {"7 Iron", 160}}, 14);
    const BagSummary summary = established({{"Driver", 80}, {"7 Iron", 70}});
    const CoverageRecord record = evaluate_coverage(shot_refs(shots), &summary, false);
    EXPECT_EQ(record.reason, "No club has enough shots (>= 15) to set a distance anchor");
    EXPECT_EQ(record.established_clubs, (std::vector<std::string>{"Driver", "7 Iron"}));
    EXPECT_TRUE(record.bands_present.empty());
    // Mean carries are still reported even though no anchor, tier or bands exist.
    const Json json = to_json(record);
    EXPECT_TRUE(json["anchor_carry"].is_null());
    EXPECT_TRUE(json["tier"].is_null());
    EXPECT_EQ(json["club_bands"], Json::object());
    EXPECT_EQ(json["club_mean_carries"]["Driver"], 250.0);
}

TEST(PlayerIndex, ThreeClubExampleGivesSeventy) {
    const auto shots = carries({{"Driver", 250}, {"7 Iron", 150}, {"PW", 120}});
    // gated_index_clubs filters the shots and index_from_summary combines them with the hand-built
    // summary; the Index is 70.0, the mean of 80, 70 and 60.
    const IndexResult result = index_from_summary(
        gated_index_clubs(shot_refs(shots)), established({{"Driver", 80.0}, {"7 Iron", 70.0}, {"PW", 60.0}}));
    EXPECT_EQ(result.status, "available");
    EXPECT_EQ(result.score, 70.0);
    EXPECT_EQ(result.tier, IndexTier::INDEX);
    // Driver falls in A, 7 Iron in C and PW in D; no club lands in B.
    EXPECT_EQ(result.bands_present, (std::vector<std::string>{"A", "C", "D"}));
    EXPECT_NEAR(*result.spread_ratio, 250.0 / 120.0, 1e-12);

    const Json json = to_json(result);
    EXPECT_EQ(json["tier"], "Index");
    EXPECT_TRUE(json["reason"].is_null());
    EXPECT_EQ(json["anchor_carry"], 250.0);
    // The JSON object must keep the game areas in the order A, B, C, D, so the key order is
    // checked and not just the contents.
    std::vector<std::string> keys;
    for (const auto& [key, area] : json["game_areas"].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(json["game_areas"]["A"], (Json{{"name", "Longest"}, {"score", 80.0}, {"clubs", {"Driver"}}}));
    // An area without a club has a null score and an empty club list.
    EXPECT_EQ(json["game_areas"]["B"],
              (Json{{"name", "Long"}, {"score", nullptr}, {"clubs", Json::array()}}));
    EXPECT_EQ(json["game_areas"]["C"]["score"], 70.0);
    EXPECT_EQ(json["game_areas"]["D"]["score"], 60.0);
}

TEST(PlayerIndex, ScoresRoundHalfToEvenOnTheExactValue) {
    const auto shots = carries({{"Driver", 250}, {"7 Iron", 150}, {"PW", 120}});
    // The mean 70.25 is exact in binary and rounds to even; 80.35 is stored a hair below.
    const IndexResult result =
        index_from_summary(gated_index_clubs(shot_refs(shots)),
                           established({{"Driver", 80.35}, {"7 Iron", 70.2}, {"PW", 60.2}}));
    // (80.35 + 70.2 + 60.2) / 3 = 70.25, which sits exactly halfway and rounds to the even 70.2
    // rather than 70.3.
    EXPECT_EQ(result.score, 70.2);
    EXPECT_EQ(result.game_areas[0].score, 80.3);
}

TEST(PlayerIndex, InsufficientCoverageKeepsTheGameAreasOfEstablishedClubs) {
    const auto shots = carries({{"Driver", 250}, {"PW", 120}});
    const IndexResult result = index_from_summary(gated_index_clubs(shot_refs(shots)),
                                                  established({{"Driver", 80.0}, {"PW", 60.0}}));
    // Two clubs fail the count check, yet the areas of the established clubs keep their scores.
    EXPECT_EQ(result.status, "insufficient_coverage");
    EXPECT_EQ(result.score, std::nullopt);
    EXPECT_EQ(result.reason, "Need at least 3 established clubs (have 2)");
    EXPECT_EQ(result.game_areas[0].score, 80.0);
    EXPECT_EQ(result.game_areas[3].clubs, std::vector<std::string>{"PW"});
    const Json json = to_json(result);
    EXPECT_TRUE(json["score"].is_null());
    EXPECT_TRUE(json["tier"].is_null());
    EXPECT_EQ(json["status"], "insufficient_coverage");
}

TEST(PlayerIndex, EmptyHistoryHasNoAnchor) {
    // With no shots at all, no club reaches the anchor count and no club card is built.
    const IndexResult result = player_tarnwick_index({}, false);
    EXPECT_EQ(result.status, "insufficient_coverage");
    EXPECT_EQ(result.reason, "No club has enough shots (>= 15) to set a distance anchor");
    EXPECT_TRUE(result.clubs.empty());
}

TEST(PlayerIndex, FullBagIncludingWedgesIsRatedFullSpread) {
    const std::vector<Json> history = realistic_bag_history(40);
    const IndexResult result = player_tarnwick_index(shot_refs(history), false);
    ASSERT_EQ(result.status, "available") << result.reason.value_or("");
    // Covering all four bands gives the FULL_SPREAD tier instead of INDEX.
    EXPECT_EQ(result.tier, IndexTier::FULL_SPREAD);
    EXPECT_EQ(result.established_clubs.size(), realistic_bag().size());
    EXPECT_EQ(result.established_clubs.front(), "Driver");
    EXPECT_EQ(result.established_clubs.back(), "LW");
    EXPECT_EQ(result.bands_present, (std::vector<std::string>{"A", "B", "C", "D"}));
    // Full wedge swings count in full: every one of the 40 swings is rated.
    for (const char* wedge : {"PW", "GW", "SW", "LW"}) {
        const ClubCard& card = result.clubs.at(wedge);
        ASSERT_TRUE(card.efficiency && card.composite) << wedge;
        EXPECT_EQ(card.efficiency->count, 40u) << wedge;
        EXPECT_EQ(card.composite->confidence, ConfidenceTier::ESTABLISHED) << wedge;
    }
    const GameArea& short_game = result.game_areas[3];
    EXPECT_EQ(short_game.name, "Short");
    EXPECT_FALSE(short_game.clubs.empty());
    ASSERT_TRUE(result.score.has_value());
    EXPECT_GT(*result.score, 0.0);
    EXPECT_LE(*result.score, 99.0);

    // Over the whole bag at once the gate would have thrown the short game away.
    size_t wedge_swings_kept = 0;
    // valid_shots over the mixed bag keeps no LW swing, while the Index rated all 40, so the Index
    // cannot be filtering the bag as one set.
    for (const Json* shot : valid_shots(shot_refs(history)))
        wedge_swings_kept += club_key(*shot) == "LW";
    EXPECT_EQ(wedge_swings_kept, 0u);
}

TEST(PlayerIndex, HalfSwingsAmongAClubsFullSwingsAreStillRemoved) {
    std::vector<Json> history = realistic_bag_history(40);
    // Ten half sand-wedge swings (about 45 mph against 79) hit between the full ones.
    for (int i = 0; i < 10; ++i) {
        history.push_back(spec_shot(
            {.club = "SW", .ball_mph = 44.0 + i * 0.3, .launch = 36, .spin = 8000, .carry = 45}, 5000 + i));
    }
    const IndexResult result = player_tarnwick_index(shot_refs(history), false);
    const ClubCard& sw = result.clubs.at("SW");
    // The ten half swings are dropped before Efficiency and Shape, and the composite equals the
    // one computed without them.
    EXPECT_EQ(sw.efficiency->count, 40u);
    EXPECT_EQ(sw.shape->count, 40u);
    const IndexResult without = player_tarnwick_index(shot_refs(realistic_bag_history(40)), false);
    EXPECT_DOUBLE_EQ(sw.composite->score, without.clubs.at("SW").composite->score);
}

TEST(PlayerIndex, HostileRecordsAreSkippedNeverCountedAsZero) {
    std::vector<Json> history = realistic_bag_history(32, 9);
    const IndexResult clean = player_tarnwick_index(shot_refs(history), false);

    // Ball speed and carry live under open_golf_coach.us_customary_units, so those keys are
    // replaced there; any other key is set at the top level.
    const auto hostile = [](const char* key, Json value, int seed) {
        Json shot = spec_shot({.club = "7 Iron"}, 7000 + seed);
        if (std::string(key) == "ball_speed_mph") {
            shot["open_golf_coach"]["us_customary_units"]["ball_speed_mph"] = value;
        } else if (std::string(key) == "carry_distance_yards") {
            shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = value;
        } else {
            shot[key] = value;
        }
        return shot;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    int seed = 0;
    // 2 keys × 10 bad values gives 20 shots with no usable speed or spin, and none of them may
    // count anywhere.
    for (const char* key : {"ball_speed_mph", "total_spin_rpm"}) {
        for (const Json& value : {Json(nullptr), Json("abc"), Json(nan), Json(inf), Json(-inf), Json(true),
                                  Json::object(), Json::array(), Json(0), Json(-5.0)}) {
            history.push_back(hostile(key, value, seed++));
        }
    }
    // These pass the gate but lack one attribute's input, which leaves them out of that one only.
    for (const char* key : {"vertical_launch_angle_degrees", "spin_axis_degrees", "carry_distance_yards"}) {
        // 3 keys × 6 values gives 18 shots.
        for (const Json& value :
             {Json(nullptr), Json("abc"), Json(nan), Json(inf), Json(false), Json::array()}) {
            history.push_back(hostile(key, value, seed++));
        }
    }
    history.push_back(Json("not a shot"));
    history.push_back(Json::array());
    // These are a non-string club and a null open_golf_coach object.
    history.push_back(Json{{"club", 7}, {"open_golf_coach", nullptr}});

    const IndexResult result = player_tarnwick_index(shot_refs(history), false);
    const ClubCard& iron = result.clubs.at("7 Iron");
    const ClubCard& before = clean.clubs.at("7 Iron");
    // Efficiency skips the 6 bad-launch shots and keeps the 12 with a bad axis or carry. Shape
    // skips the bad-axis shots and keeps the 12 with a bad launch or carry. Consistency needs
    // launch and carry, so only the 6 bad-axis shots join it.
    EXPECT_EQ(iron.efficiency->count, before.efficiency->count + 12);
    EXPECT_EQ(iron.shape->count, before.shape->count + 12);
    EXPECT_EQ(iron.consistency->count, before.consistency->count + 6);
    EXPECT_TRUE(std::isfinite(iron.efficiency->score));
    EXPECT_TRUE(std::isfinite(iron.shape->score));
    EXPECT_TRUE(std::isfinite(iron.consistency->cv));
    // No record is filed under a made-up "Unknown" club, and the coverage status does not change.
    EXPECT_FALSE(result.clubs.contains("Unknown"));
    EXPECT_EQ(result.status, clean.status);
}

TEST(PlayerIndex, AnAbsurdButFiniteSpeedLeavesTheClubRated) {
    std::vector<Json> history = realistic_bag_history(32, 9);
    const IndexResult clean = player_tarnwick_index(shot_refs(history), false);
    // Speeds no ball can fly: the model gives no carry for them, and the club keeps its score.
    history.push_back(spec_shot({.club = "7 Iron", .ball_mph = 1e6}, 9100));
    history.push_back(spec_shot({.club = "7 Iron", .ball_mph = 1e300}, 9101));
    const IndexResult result = player_tarnwick_index(shot_refs(history), false);
    const ClubCard& iron = result.clubs.at("7 Iron");
    const ClubCard& before = clean.clubs.at("7 Iron");
    ASSERT_TRUE(iron.efficiency && iron.composite);
    // Neither shot joins Efficiency, so its count and score are unchanged.
    EXPECT_EQ(iron.efficiency->count, before.efficiency->count);
    EXPECT_DOUBLE_EQ(iron.efficiency->score, before.efficiency->score);
    EXPECT_GT(iron.composite->score, 0.0);
    EXPECT_TRUE(std::isfinite(result.score.value_or(0.0)));
}

TEST(PlayerIndex, MissingTableFailsWithTheFileError) {
    testing::TempDir dir;
    const std::vector<Json> history = realistic_bag_history(2);
    // The third argument names a table file, and a missing one raises OsError.
    EXPECT_THROW(player_tarnwick_index(shot_refs(history), false, dir / "missing.csv"), OsError);
    // Without a shot to fly the table is still needed: the failure does not depend on the data.
    EXPECT_THROW(player_tarnwick_index({}, false, dir / "missing.csv"), OsError);
}

TEST(PlayerIndex, NeverChangesTheShots) {
    const std::vector<Json> history = realistic_bag_history(3);
    const std::vector<Json> copy = history;
    // Even with the flag set to true, the shots must compare equal to the copy taken before the
    // call.
    player_tarnwick_index(shot_refs(history), true);
    EXPECT_EQ(history, copy);
}

} // namespace
} // namespace twk
