#include "analytics/pressure_result.h"
#include "analytics/shot_list.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

Json with_metrics(Json metrics) {
    return Json{{"club", "7 Iron"}, {"pressure_metrics", std::move(metrics)}};
}

TEST(PressureShotLine, LeadShareFollowsTheGolfersSide) {
    const Json shot = with_metrics(Json{{"pct_left_at_impact", 38.2}});
    EXPECT_DOUBLE_EQ(*lead_pct(shot, false), 38.2);
    EXPECT_DOUBLE_EQ(*lead_pct(shot, true), 61.8);
    EXPECT_EQ(*shot_line(shot, true), "62% lead foot");
}

TEST(PressureShotLine, PartsAndTheirAbsence) {
    struct Case {
        const char* name;
        Json shot;
        std::optional<std::string> line;
    };
    const std::vector<Case> cases = {
        {"both parts", with_metrics(Json{{"pct_left_at_impact", 64.5}, {"peak_torque_nm", 142.36}}),
         "65% lead foot \u00b7 142.4 N\u00b7m peak"},
        {"torque only", with_metrics(Json{{"peak_torque_nm", 142.36}}), "142.4 N\u00b7m peak"},
        {"a share given as text", with_metrics(Json{{"pct_left_at_impact", "57.2"}}), "57% lead foot"},
        {"booleans and null are no values",
         with_metrics(Json{{"pct_left_at_impact", true}, {"peak_torque_nm", nullptr}}), std::nullopt},
        {"metrics that are not a map", with_metrics(Json::array({1, 2})), std::nullopt},
        {"no metrics at all", Json{{"club", "7 Iron"}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shot_line(c.shot, false), c.line) << c.name;
}

TEST(PressureShotLine, WholePercentRoundsHalvesAwayFromZero) {
    EXPECT_EQ(whole_percent_text(64.5), "65");
    EXPECT_EQ(whole_percent_text(-64.5), "-65");
    EXPECT_EQ(whole_percent_text(59.75), "60");
    EXPECT_EQ(whole_percent_text(58.49), "58");
}

// A full swing of a club: steady ball speed and spin so the swing gate keeps it, the carry, and
// the lead-foot share when the swing was traced.
Json swing(double carry, std::optional<double> left_pct, const std::string& club = "7 Iron",
           std::optional<double> torque = std::nullopt) {
    Json shot = {{"club", club},
                 {"total_spin_rpm", 6500},
                 {"open_golf_coach",
                  {{"us_customary_units", {{"ball_speed_mph", 118.0}, {"carry_distance_yards", carry}}}}}};
    if (left_pct || torque) {
        Json metrics = Json::object();
        if (left_pct) metrics["pct_left_at_impact"] = *left_pct;
        if (torque) metrics["peak_torque_nm"] = *torque;
        shot["pressure_metrics"] = metrics;
    }
    return shot;
}

// n traced swings with carries 150, 151, ...; the lowest k lead with worst, the highest k with
// best, the middle ones with their mean.
std::vector<Json> traced_swings(size_t n, size_t k, double worst, double best) {
    std::vector<Json> shots;
    for (size_t i = 0; i < n; ++i) {
        const double lead = i < k ? worst : i >= n - k ? best : (best + worst) / 2;
        shots.push_back(swing(150.0 + static_cast<double>(i), lead));
    }
    return shots;
}

TEST(PressureComparison, TooFewTracedSwingsSayHowManyAreNeeded) {
    std::vector<Json> shots = traced_swings(5, 2, 60, 64);
    shots.push_back(swing(149, std::nullopt));   // a full swing without a trace
    shots.push_back(swing(155, 63.0, "Driver")); // another club
    Json no_carry = swing(0, 61.0);
    no_carry["open_golf_coach"]["us_customary_units"].erase("carry_distance_yards");
    shots.push_back(no_carry); // no carry: not a full swing here
    Json excluded = swing(150, 61.0);
    excluded["excluded"] = true;
    shots.push_back(excluded);
    const PressureComparison result = compare("7 Iron", shot_refs(shots), false);
    EXPECT_FALSE(result.available);
    EXPECT_EQ(result.traced, 5u);
    EXPECT_EQ(result.untraced, 1u);
    EXPECT_EQ(result.reason, "needs 6 traced full swings (have 5)");
    EXPECT_FALSE(result.best);
    EXPECT_FALSE(result.headline);
}

TEST(PressureComparison, GroupsAreTheBestAndWorstThirdsByCarry) {
    // Nine swings, stored out of carry order: the worst group is the three shortest.
    std::vector<Json> shots = traced_swings(9, 3, 57.2, 65.4);
    std::swap(shots[0], shots[8]);
    shots[4]["pressure_metrics"]["peak_torque_nm"] = 140.0;
    shots[0]["pressure_metrics"]["peak_torque_nm"] = "151.25"; // the longest, given as text
    const PressureComparison result = compare("7 Iron", shot_refs(shots), false);
    ASSERT_TRUE(result.available);
    EXPECT_EQ(result.worst->n, 3u);
    EXPECT_EQ(result.worst->carry, 151.0);
    EXPECT_EQ(result.best->carry, 157.0);
    EXPECT_EQ(result.worst->pct_lead_at_impact, 57.2);
    EXPECT_EQ(result.best->n_pct_lead, 3u);
    EXPECT_EQ(result.best->peak_torque_nm, 151.2) << "the one torque the group has, halves to even";
    EXPECT_FALSE(result.worst->peak_torque_nm);
}

TEST(PressureComparison, HeadlinesByTheGapBetweenTheGroups) {
    struct Case {
        const char* club;
        double worst, best;
        bool left_handed;
        std::optional<std::string> headline;
    };
    const std::vector<Case> cases = {
        {"7 Iron", 57.2, 65.4, false, "Best 7 irons: 65% lead foot at impact \u00b7 worst: 57%"},
        {"7 Iron", 58.5, 61.0, false, "Lead-foot at impact ~60% on best and worst 7 irons"},
        // A gap of exactly 4.0 on the shown means takes the best-versus-worst form.
        {"Driver", 60.1, 64.1, false, "Best driver: 64% lead foot at impact \u00b7 worst: 60%"},
        {"3 Wood", 50.0, 53.9, false, "Lead-foot at impact ~52% on best and worst 3 woods"},
        // Left-handed: the lead foot is the right plate.
        {"5 Hybrid", 38.2, 30.0, true, "Best 5 hybrids: 70% lead foot at impact \u00b7 worst: 62%"},
    };
    for (const Case& c : cases) {
        std::vector<Json> shots = traced_swings(6, 2, c.worst, c.best);
        for (Json& shot : shots)
            shot["club"] = c.club;
        EXPECT_EQ(compare(c.club, shot_refs(shots), c.left_handed).headline, c.headline) << c.club;
    }

    // Without a lead share in one group there is no sentence.
    std::vector<Json> shots = traced_swings(6, 2, 58.0, 64.0);
    for (size_t i = 4; i < 6; ++i)
        shots[i]["pressure_metrics"] = Json{{"peak_torque_nm", 150.0}};
    const PressureComparison result = compare("7 Iron", shot_refs(shots), false);
    EXPECT_TRUE(result.available);
    EXPECT_FALSE(result.best->pct_lead_at_impact);
    EXPECT_FALSE(result.headline);
}

} // namespace
} // namespace twk
