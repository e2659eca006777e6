#include "analytics/pressure_result.h"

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

} // namespace
} // namespace twk
