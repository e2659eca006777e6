#include "pressure/processing/shot_metrics.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace twk {
namespace {

Json frame(double rel, const char* phase, double pct_left, double torque = 0.0, double cop_x = 0.0) {
    return Json::object({{"timestamp", 1000.0 + rel},
                         {"total_kg", 80.0},
                         {"force_bw", 0.0},
                         {"pct_left", pct_left},
                         {"pct_right", 100.0 - pct_left},
                         {"cop_x", cop_x},
                         {"cop_y", 0.0},
                         {"torque_nm", torque},
                         {"phase", phase},
                         {"rel_time_s", rel}});
}

// A short swing with every phase, as the capture writes it.
Json swing_trace() {
    return Json::array({
        frame(-1.0, "Address", 50.0, 0.0, 0.0),
        frame(-0.8, "Backswing", 35.0, 5.0, 30.0),
        frame(-0.6, "Backswing", 28.0, 12.5, 60.0),
        frame(-0.4, "Backswing", 30.0, 8.0, 50.0),
        frame(-0.3, "Transition", 45.0, 2.0, 20.0),
        frame(-0.25, "Transition", 50.0, 0.0, 0.0),
        frame(-0.2, "Downswing", 60.0, -10.0, -40.0),
        frame(-0.1, "Downswing", 66.0, -20.0, -80.0),
        frame(0.0, "Downswing", 70.0, -25.5, -100.0),
        frame(0.05, "Impact", 75.0, -18.25, -110.0),
        frame(1.0, "Follow-through", 85.0, -3.0, -150.0),
        frame(2.5, "Address", 88.0, 0.0, -160.0),
        frame(3.0, "Address", 91.0, 0.0, -165.0),
    });
}

TEST(PressureMetrics, SummariseASwingWithEveryKeyInOrder) {
    const auto metrics = derive_pressure_metrics(swing_trace());
    ASSERT_TRUE(metrics);
    const Json expected = Json::parse(R"({
        "peak_pct_right_backswing": 72.0,
        "pct_left_at_impact": 75.0,
        "pct_left_at_finish": 89.5,
        "peak_force_bw": 0.0,
        "peak_torque_nm": 25.5,
        "torque_at_impact_nm": -18.25,
        "peak_cop_speed_mm_s": 800.0,
        "backswing_duration_s": 0.4,
        "transition_duration_s": 0.05,
        "downswing_duration_s": 0.2,
        "frame_count": 13})");
    std::vector<std::string> keys;
    for (const auto& [key, value] : metrics->items())
        keys.push_back(key);
    std::vector<std::string> expected_keys;
    for (const auto& [key, value] : expected.items())
        expected_keys.push_back(key);
    EXPECT_EQ(keys, expected_keys);
    for (const auto& [key, value] : expected.items())
        EXPECT_NEAR((*metrics)[key].get<double>(), value.get<double>(), 1e-9) << key;
}

TEST(PressureMetrics, FallBackToTheFramesAroundImpactWhenThePhasesAreMissing) {
    // No backswing and no impact frame: the load window is everything up to impact, and the
    // impact frame is the one nearest 0 s, the earlier one on a tie.
    Json frames = Json::array({
        frame(-0.3, "Address", 40.0, 1.0),
        frame(-0.02, " ADDRESS ", 45.0, 2.0),
        frame(0.02, "Follow-through", 55.0, 3.0),
        frame(0.5, "Follow-through", 10.0, 4.0),
    });
    const auto metrics = derive_pressure_metrics(frames);
    ASSERT_TRUE(metrics);
    EXPECT_EQ((*metrics)["peak_pct_right_backswing"], 60.0);
    EXPECT_EQ((*metrics)["pct_left_at_impact"], 45.0);
    EXPECT_EQ((*metrics)["torque_at_impact_nm"], 2.0);
    EXPECT_TRUE((*metrics)["pct_left_at_finish"].is_null());
    EXPECT_TRUE((*metrics)["backswing_duration_s"].is_null());

    // Phase texts are matched trimmed and without regard to case.
    frames[3]["phase"] = "  impact ";
    EXPECT_EQ((*derive_pressure_metrics(frames))["pct_left_at_impact"], 10.0);
}

TEST(PressureMetrics, EdgeCasesOfSpeedAndDuration) {
    const auto one_downswing = derive_pressure_metrics(Json::array({frame(0.0, "Downswing", 50.0)}));
    ASSERT_TRUE(one_downswing);
    EXPECT_TRUE((*one_downswing)["downswing_duration_s"].is_null());
    EXPECT_TRUE((*one_downswing)["peak_cop_speed_mm_s"].is_null());

    // Two frames at the same moment give no speed; the second still becomes the previous one.
    const auto same_time = derive_pressure_metrics(Json::array({
        frame(0.0, "Impact", 50.0, 0.0, 0.0),
        frame(0.0, "Impact", 50.0, 0.0, 50.0),
        frame(0.1, "Impact", 50.0, 0.0, 60.0),
    }));
    ASSERT_TRUE(same_time);
    EXPECT_EQ((*same_time)["peak_cop_speed_mm_s"], 100.0);

    // Rounded ties to even on the binary value: 2.675 is stored a little below.
    const auto rounding = derive_pressure_metrics(Json::array({frame(0.0, "Impact", 50.0, 2.675)}));
    EXPECT_EQ((*rounding)["torque_at_impact_nm"], 2.67);
}

TEST(PressureMetrics, NothingWithoutMeasuredValues) {
    EXPECT_FALSE(derive_pressure_metrics(Json::array()));
    EXPECT_FALSE(derive_pressure_metrics(Json()));
    EXPECT_FALSE(derive_pressure_metrics(Json::object()));
    EXPECT_FALSE(
        derive_pressure_metrics(Json::array({Json::object(), Json::object({{"phase", "Impact"}}), 7, "x"})));
}

TEST(PressureMetrics, ValuesThatAreNotFiniteNumbersAreLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Json frames = swing_trace();
    // Each spoiled value is one the clean trace above would otherwise have used.
    frames[2]["pct_right"] = "99.0";  // text
    frames[3]["pct_right"] = true;    // boolean
    frames[9]["torque_nm"] = nullptr; // the impact frame's torque
    frames[6]["torque_nm"] = inf;
    frames[8]["torque_nm"] = nan;
    frames[12]["pct_left"] = "91";
    frames[7]["cop_x"] = inf;
    frames[5].erase("rel_time_s");
    frames[0]["force_bw"] = -inf;
    frames.push_back(Json::object({{"rel_time_s", 2.6}, {"pct_left", nan}, {"phase", 5}}));

    const auto metrics = derive_pressure_metrics(frames);
    ASSERT_TRUE(metrics);
    EXPECT_EQ((*metrics)["peak_pct_right_backswing"], 65.0); // only the first backswing frame is left
    EXPECT_TRUE((*metrics)["torque_at_impact_nm"].is_null());
    EXPECT_EQ((*metrics)["pct_left_at_impact"], 75.0);
    EXPECT_EQ((*metrics)["peak_torque_nm"], 20.0); // the spoiled -25.5 and -18.25 drop out
    EXPECT_EQ((*metrics)["pct_left_at_finish"], 88.0);
    EXPECT_EQ((*metrics)["transition_duration_s"], nullptr);
    EXPECT_EQ((*metrics)["frame_count"], 14);
    for (const auto& [key, value] : metrics->items())
        if (value.is_number()) {
            EXPECT_TRUE(std::isfinite(value.get<double>())) << key;
        }

    // Absurd times far apart overflow a duration; it is reported as unknown, never infinite.
    const auto absurd = derive_pressure_metrics(
        Json::array({frame(-1.7e308, "Backswing", 50.0), frame(1.7e308, "Backswing", 50.0)}));
    ASSERT_TRUE(absurd);
    EXPECT_TRUE((*absurd)["backswing_duration_s"].is_null());
    EXPECT_TRUE((*absurd)["peak_cop_speed_mm_s"].is_null() ||
                std::isfinite((*absurd)["peak_cop_speed_mm_s"].get<double>()));
}

} // namespace
} // namespace twk
