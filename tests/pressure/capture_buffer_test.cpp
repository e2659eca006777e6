#include "helpers/scratch.h"
#include "pressure/processing/buffer.h"
#include "pressure/processing/shot_metrics.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace twk {
namespace {

using testing::console_of;
using testing::ManualClock;

CoPSample sample_at(double t, double pct_left = 50.0, double total_kg = 80.0) {
    return {.cop_x = 216.5 * (100.0 - 2.0 * pct_left) / 100.0,
            .cop_y = 10.0,
            .total_kg = total_kg,
            .pct_left = pct_left,
            .pct_right = 100.0 - pct_left,
            .timestamp = t};
}

// Collects every trace the buffer hands over.
struct Traces {
    std::vector<Json> received;
    ShotSynchronizedPressureBuffer::Callback callback() {
        return [this](const Json& frames) { received.push_back(frames); };
    }
};

TEST(PressureFrame, CarriesTheKeysInOrderRoundedTiesToEvenOnTheBinaryValue) {
    CoPSample sample{.cop_x = -12.345,
                     .cop_y = 0.05,
                     .total_kg = 80.125,
                     .pct_left = 33.35,
                     .pct_right = 66.65,
                     .timestamp = 1234.56789012,
                     .left_pct_front = 12.25,
                     .left_pct_back = 87.75,
                     .right_pct_front = 0.05,
                     .right_pct_back = 99.95,
                     .force_bw = 1.0005};
    sample.raw = {
        .top_left = 2.675, .top_right = 1.005, .bottom_left = 0.125, .bottom_right = 40.0, .timestamp = 0};
    const Json json = make_pressure_frame(sample, TorqueSample{.torque_nm = 2.675, .timestamp = 0},
                                          SwingPhase::FOLLOW_THROUGH)
                          .to_trace_json(-0.0125);

    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "total_kg", "force_bw", "pct_left", "pct_right",
                                              "left_pct_front", "left_pct_back", "right_pct_front",
                                              "right_pct_back", "cop_x", "cop_y", "torque_nm", "phase",
                                              "raw_cells", "rel_time_s"}));
    EXPECT_EQ(json["timestamp"], 1234.56789012);
    EXPECT_EQ(json["total_kg"], 80.12); // 80.125 is exactly halfway: ties to even
    EXPECT_EQ(json["force_bw"], 1.0);   // 1.0005 is stored a little below
    EXPECT_EQ(json["pct_left"], 33.4);  // 33.35 is stored a little above
    EXPECT_EQ(json["left_pct_front"], 12.2);
    EXPECT_EQ(json["cop_x"], -12.3);
    EXPECT_EQ(json["torque_nm"], 2.67);
    EXPECT_EQ(json["phase"], "Follow-through");
    EXPECT_EQ(json["raw_cells"], Json::parse("[2.67, 1.0, 0.12, 40.0]"));
    EXPECT_EQ(json["rel_time_s"], -0.013); // -0.0125 is stored a little above its magnitude

    const Json live = make_pressure_frame(sample, std::nullopt).to_json();
    EXPECT_FALSE(live.contains("rel_time_s"));
    EXPECT_EQ(live["torque_nm"], 0.0);
    EXPECT_EQ(live["phase"], "Address");
}

// Frames at a steady rate; the capture anchors at the newest frame when the shot arrives.
class CaptureAtRate : public ::testing::TestWithParam<double> {};

TEST_P(CaptureAtRate, WaitsForTheFinishAndKeepsTheFiveSecondsBefore) {
    const double rate = GetParam();
    ShotSynchronizedPressureBuffer buffer;
    Traces traces;
    int pushed = 0;
    const auto push_next = [&] {
        const double t = 1000.0 + pushed / rate;
        // The golfer leans onto the lead foot for the finish.
        buffer.push(sample_at(t, t > 1010.0 + 2.0 ? 80.0 : 50.0));
        ++pushed;
    };
    while (pushed <= static_cast<int>(10.0 * rate))
        push_next(); // newest frame at 1010.0
    buffer.trigger_shot_impact(std::nullopt, traces.callback());

    int after = 0;
    while (traces.received.empty() && after < 2000) {
        push_next();
        ++after;
    }
    ASSERT_EQ(traces.received.size(), 1u);
    // Finished on the first push that had both 180 frames and a frame 3.2 s after the shot.
    const int frames_for_finish = static_cast<int>(std::ceil(3.2 * rate - 1e-9));
    EXPECT_GE(after, 180);
    EXPECT_GE(after, frames_for_finish);
    EXPECT_LE(after, std::max(180, frames_for_finish + 1));
    EXPECT_FALSE(buffer.is_recording());

    const Json& window = traces.received.front();
    ASSERT_FALSE(window.empty());
    const double first = window.front()["rel_time_s"].get<double>();
    const double last = window.back()["rel_time_s"].get<double>();
    EXPECT_GE(first, -5.0);
    EXPECT_LT(first, -5.0 + 1.5 / rate);
    EXPECT_LE(last, 3.2);
    EXPECT_GT(last, 3.2 - 1.5 / rate);

    const auto metrics = derive_pressure_metrics(window);
    ASSERT_TRUE(metrics);
    EXPECT_EQ((*metrics)["pct_left_at_finish"], 80.0);

    // Nothing more is called for this shot.
    for (int i = 0; i < 400; ++i)
        push_next();
    EXPECT_EQ(traces.received.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(FramesPerSecond, CaptureAtRate, ::testing::Values(50.0, 80.0, 83.0),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param)) + "fps";
                         });

TEST(Capture, ANewShotReplacesTheRunningCapture) {
    ShotSynchronizedPressureBuffer buffer;
    Traces first, second;
    double t = 0.0;
    for (int i = 0; i < 400; ++i)
        buffer.push(sample_at(t += 0.0125));
    buffer.trigger_shot_impact(std::nullopt, first.callback());
    for (int i = 0; i < 80; ++i)
        buffer.push(sample_at(t += 0.0125)); // 1 s later
    const double second_impact = t;
    buffer.trigger_shot_impact(std::nullopt, second.callback());
    for (int i = 0; i < 600; ++i)
        buffer.push(sample_at(t += 0.0125));

    EXPECT_TRUE(first.received.empty());
    ASSERT_EQ(second.received.size(), 1u);
    // Cut around the second shot: the first one's window would start a second earlier.
    const Json& window = second.received.front();
    EXPECT_NEAR(window.front()["timestamp"].get<double>(), second_impact - 5.0, 0.013);
    EXPECT_GE(window.front()["timestamp"].get<double>(), second_impact - 5.0);
}

TEST(Capture, AnExplicitImpactTimeAndAnEmptyRingUseTheMonotonicClock) {
    ManualClock clock; // reads 1000.0
    ShotSynchronizedPressureBuffer buffer(720, clock.board_clock());
    Traces traces;
    buffer.trigger_shot_impact(std::nullopt, traces.callback());
    EXPECT_TRUE(buffer.is_recording());
    EXPECT_FALSE(buffer.get_latest_frame());
    for (int i = 1; i <= 300; ++i)
        buffer.push(sample_at(1000.0 + i * 0.0125));
    ASSERT_EQ(traces.received.size(), 1u);
    EXPECT_EQ(traces.received.front().front()["rel_time_s"], 0.013);

    // An impact time given by the caller is taken as it is.
    Traces explicit_impact;
    buffer.trigger_shot_impact(1002.0, explicit_impact.callback());
    for (int i = 301; i <= 800; ++i)
        buffer.push(sample_at(1000.0 + i * 0.0125));
    ASSERT_EQ(explicit_impact.received.size(), 1u);
    // The oldest frame in the ring is 1000.0125, 1.9875 s before the given impact.
    EXPECT_NEAR(explicit_impact.received.front().front()["rel_time_s"].get<double>(), -1.9875, 0.001);
}

TEST(Capture, ATraceOutsideEveryFrameIsStillDelivered) {
    ShotSynchronizedPressureBuffer buffer(50);
    Traces traces;
    buffer.push(sample_at(1.0));
    buffer.trigger_shot_impact(500.0, traces.callback());
    // Frames far before the impact: never 3.2 s past it, so the capture waits on.
    for (int i = 0; i < 300; ++i)
        buffer.push(sample_at(2.0 + i * 0.01));
    EXPECT_TRUE(traces.received.empty());
    buffer.push(sample_at(503.5));
    ASSERT_EQ(traces.received.size(), 1u);
    EXPECT_TRUE(traces.received.front().empty());
    EXPECT_EQ(buffer.size(), 50u);
}

TEST(Capture, ACallbackThatThrowsIsLoggedAndContained) {
    ShotSynchronizedPressureBuffer buffer;
    double t = 0.0;
    buffer.push(sample_at(t));
    buffer.trigger_shot_impact(std::nullopt, [](const Json&) { throw std::runtime_error("listener gone"); });
    const std::string output = console_of([&] {
        for (int i = 0; i < 300; ++i)
            buffer.push(sample_at(t += 0.0125));
    });
    EXPECT_NE(output.find("[!] Error in pressure shot callback: listener gone"), std::string::npos) << output;

    // The buffer carries on: the newest frame is there and the next shot is captured.
    ASSERT_TRUE(buffer.get_latest_frame());
    EXPECT_DOUBLE_EQ(buffer.get_latest_frame()->timestamp, t);
    Traces next;
    buffer.trigger_shot_impact(std::nullopt, next.callback());
    for (int i = 0; i < 300; ++i)
        buffer.push(sample_at(t += 0.0125));
    EXPECT_EQ(next.received.size(), 1u);
}

TEST(Capture, TheCallbackRunsOnThePushingThreadWithTheLockReleased) {
    ShotSynchronizedPressureBuffer buffer;
    std::atomic<int> calls{0};
    std::thread::id callback_thread;
    Json window;
    double t = 100.0;
    for (int i = 0; i < 500; ++i)
        buffer.push(sample_at(t += 0.0125));
    buffer.trigger_shot_impact(std::nullopt, [&](const Json& frames) {
        callback_thread = std::this_thread::get_id();
        window = frames;
        // Reading, pushing and triggering from inside the callback would deadlock under the lock.
        EXPECT_TRUE(buffer.get_latest_frame());
        buffer.trigger_shot_impact(std::nullopt, {});
        ++calls;
    });

    // The worker streams swing frames while another thread pushes tare frames (stamped with
    // its own clock reading) and the interface thread reads the latest frame.
    std::atomic<bool> stop{false};
    std::atomic<bool> tare_done{false};
    std::thread worker([&] {
        for (int i = 0; i < 400; ++i) {
            // The frame 3.2 s after the shot completes the capture; the tare frames are all in by then.
            if (i == 255)
                while (!tare_done)
                    std::this_thread::yield();
            buffer.push(sample_at(t + (i + 1) * 0.0125, 60.0));
        }
    });
    std::thread tare([&] {
        for (int i = 0; i < 40; ++i)
            buffer.push(sample_at(t + 1.0 + i * 0.01, 50.0, 0.0));
        tare_done = true;
    });
    std::thread reader([&] {
        while (!stop) {
            const auto frame = buffer.get_latest_frame();
            ASSERT_TRUE(frame);
            ASSERT_TRUE(frame->total_kg == 0.0 || frame->total_kg == 80.0);
        }
    });
    const std::thread::id worker_id = worker.get_id();
    worker.join();
    tare.join();
    stop = true;
    reader.join();

    ASSERT_EQ(calls.load(), 1);
    EXPECT_EQ(callback_thread, worker_id);
    int tare_frames = 0;
    for (const Json& frame : window) {
        const double rel = frame["rel_time_s"].get<double>();
        EXPECT_GE(rel, -5.0);
        EXPECT_LE(rel, 3.2);
        if (frame["total_kg"] == 0.0) ++tare_frames;
    }
    EXPECT_EQ(tare_frames, 40);
    // The trigger from inside the callback started a capture of its own.
    EXPECT_TRUE(buffer.is_recording());
}

} // namespace
} // namespace twk
