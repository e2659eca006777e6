// A simulated golfer swings on the simulator board; the real processing chain turns every
// reading into a frame; a shot mid-stream is captured, stored and read back from the file
// with nothing of the store's own reader.
#include "helpers/gzip_codec.h"
#include "helpers/scratch.h"
#include "pressure/hardware/simulator.h"
#include "pressure/processing/buffer.h"
#include "pressure/processing/cop.h"
#include "pressure/processing/shot_metrics.h"
#include "pressure/processing/swing.h"
#include "pressure/processing/torque.h"
#include "pressure/processing/trace_store.h"
#include "records/shot_record.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>

namespace twk {
namespace {

using testing::gunzip_bytes;
using testing::ManualClock;
using testing::read_binary;
using testing::ScratchDir;

// One shared manual clock drives the simulator and the buffer. Each step advances the clock by one
// frame, reads the board, applies the tare, computes the CoP sample, torque and swing phase, and
// pushes them together. After 8 s a shot starts the capture. The delivered trace is saved, then
// gunzipped and parsed independently of the store.
TEST(PressureCaptureEndToEnd, SimulatedSwingAtEightyFramesASecondIsCapturedStoredAndReadBack) {
    constexpr double FRAME_INTERVAL = 1.0 / 80.0;
    // Board and buffer read the same clock, so sample timestamps and the buffer's notion of now
    // share one time base.
    ManualClock clock;
    SimulatorBackend board(clock.board_clock());
    board.open();

    CoPCalculator cop;
    TorqueCalculator torque;
    SwingDetector swing;
    ShotSynchronizedPressureBuffer buffer(ShotSynchronizedPressureBuffer::DEFAULT_CAPACITY,
                                          clock.board_clock());
    const TareOffsets tare{};

    std::optional<Json> trace;
    int callbacks = 0;
    const auto step = [&] {
        clock.advance(FRAME_INTERVAL);
        const auto reading = board.read();
        ASSERT_TRUE(reading);
        const auto sample = cop.compute(tare.apply(*reading));
        ASSERT_TRUE(sample);
        const TorqueSample twist = torque.update(*sample);
        const SwingPhase phase = swing.update(*sample);
        buffer.push(*sample, twist, std::nullopt, phase);
    };

    // 8 s at 80 frames a second is 640 frames, more than the 400 needed for the 5 s before the
    // shot, so the window starts full.
    for (int i = 0; i < 8 * 80; ++i)
        step(); // 8 s of swinging
    const Json shot = Json::object({{"shotId", "nova/42"}, {"ball_speed_meters_per_second", 61.2}});
    // The slash in "nova/42" becomes an underscore, and the result is used as the file name below.
    const auto trace_id = shot_trace_id(shot);
    ASSERT_EQ(trace_id, "nova_42");
    // The impact is the newest frame, which is what a trigger without a time anchors on.
    const double impact = buffer.get_latest_frame()->timestamp;
    buffer.trigger_shot_impact(std::nullopt, [&](const Json& frames) {
        trace = frames;
        ++callbacks;
    });
    // The 3.2 s after the shot needs 256 frames at 80 a second, well within the 480 allowed here.
    for (int i = 0; i < 6 * 80 && !trace; ++i)
        step();
    ASSERT_TRUE(trace);
    // Further frames check that the callback is not called a second time.
    for (int i = 0; i < 200; ++i)
        step();
    EXPECT_EQ(callbacks, 1);

    ScratchDir data;
    const PressureTraceStore store(data.path());
    const auto path = store.save(*trace_id, *trace);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, data.path() / "pressure_traces" / "nova_42.json.gz");

    // Decoded and parsed without the store.
    const std::string text = gunzip_bytes(read_binary(path->string()));
    // No spaces at all means the JSON was written compactly.
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.find(", "), std::string::npos);
    // Every rel_time_s carries at most 3 decimals.
    const std::regex rel_time("\"rel_time_s\":(-?[0-9.e+-]+)");
    int rel_count = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), rel_time); it != std::sregex_iterator();
         ++it) {
        const std::string number = (*it)[1];
        const auto point = number.find('.');
        ASSERT_NE(point, std::string::npos) << number;
        EXPECT_LE(number.size() - point - 1, 3u) << number;
        ++rel_count;
    }
    const Json document = parse_json(text);
    std::vector<std::string> top_keys;
    for (const auto& [key, value] : document.items())
        top_keys.push_back(key);
    EXPECT_EQ(top_keys, (std::vector<std::string>{"shot_id", "frame_count", "frames"}));
    EXPECT_EQ(document["shot_id"], "nova_42");
    const Json& frames = document["frames"];
    EXPECT_EQ(document["frame_count"], frames.size());
    // Every frame carries exactly one rel_time_s.
    EXPECT_EQ(rel_count, static_cast<int>(frames.size()));

    const double first = frames.front()["rel_time_s"].get<double>();
    const double last = frames.back()["rel_time_s"].get<double>();
    EXPECT_GE(first, -5.0);
    // Frames are 0.0125 s apart, so the first frame inside the window lies between -5.0 and
    // -4.9875.
    EXPECT_LE(first, -4.98);
    EXPECT_GE(last, 3.1);
    EXPECT_LE(last, 3.2);
    // The tolerance covers the 0.0005 that rounding rel_time_s to 3 decimals can cost, plus
    // floating-point error.
    EXPECT_NEAR(frames.front()["timestamp"].get<double>() - impact, first, 0.0006);
    // A complete window at 80 frames a second: 8.2 s of frames.
    EXPECT_GE(frames.size(), 650u);

    std::set<std::string> phases;
    for (const Json& frame : frames) {
        phases.insert(frame["phase"].get<std::string>());
        // Each frame has the 15 keys of a trace frame.
        EXPECT_EQ(frame.size(), 15u);
        EXPECT_NEAR(frame["total_kg"].get<double>(), 80.0, 0.01);
    }
    // The window spans every phase from address to follow-through.
    EXPECT_EQ(phases, (std::set<std::string>{"Address", "Backswing", "Transition", "Downswing", "Impact",
                                             "Follow-through"}));

    const auto metrics = derive_pressure_metrics(frames);
    ASSERT_TRUE(metrics);
    EXPECT_FALSE((*metrics)["pct_left_at_finish"].is_null());
    EXPECT_FALSE((*metrics)["backswing_duration_s"].is_null());
    EXPECT_FALSE((*metrics)["downswing_duration_s"].is_null());
    // The simulated backswing loads the right side beyond 56 percent.
    EXPECT_GT((*metrics)["peak_pct_right_backswing"].get<double>(), 56.0);
    EXPECT_EQ((*metrics)["frame_count"], frames.size());
    // The store reads back what was written.
    EXPECT_EQ(store.load(*trace_id), frames);
}

} // namespace
} // namespace twk
