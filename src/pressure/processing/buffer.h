#pragma once

#include "core/json.h"
#include "pressure/hardware/clock.h"
#include "pressure/processing/compression.h"
#include "pressure/processing/frame.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace twk {

// A rolling record of pressure frames that, when a shot comes in, keeps recording until the
// seconds after the shot are in and then hands over the window around it: the trace.
//
// Push, trigger and latest-frame reads may come from different threads (the pressure worker,
// a tare, the shot trigger) and never interleave. The completion callback runs on the thread
// whose push completed the capture, after the buffer's lock is released, so it may push or
// trigger again itself.
class ShotSynchronizedPressureBuffer {
public:
    // At about 83 frames a second, 720 frames still hold the 5 s before a shot once the 3.2 s
    // after it are in.
    static constexpr std::size_t DEFAULT_CAPACITY = 720;
    // A capture never finishes before this many frames have followed the trigger...
    static constexpr std::size_t POST_IMPACT_FRAMES = 180;
    // ...nor before a frame at least WINDOW_AFTER_S after the impact has arrived. Counting
    // frames alone ended the trace early whenever frames came faster than the worker's usual
    // pace, and then nothing was left of the finish.
    static constexpr double WINDOW_BEFORE_S = 5.0;
    static constexpr double WINDOW_AFTER_S = 3.2;

    // Receives the trace frames (a list, possibly empty).
    using Callback = std::function<void(const Json& frames)>;

    explicit ShotSynchronizedPressureBuffer(std::size_t capacity = DEFAULT_CAPACITY, BoardClock clock = {});

    // Builds the frame, keeps it, and advances a running capture. The compression result is
    // accepted for callers that have one and is not part of the frame.
    SynchronizedPressureFrame push(const CoPSample& sample,
                                   const std::optional<TorqueSample>& torque = std::nullopt,
                                   const std::optional<CompressionResult>& compression = std::nullopt,
                                   SwingPhase phase = SwingPhase::ADDRESS);

    // Starts a capture around impact_time, which must be on the frames' monotonic clock; by
    // default the newest frame's time, or now when there is none. A capture still running is
    // dropped without its callback.
    void trigger_shot_impact(std::optional<double> impact_time = std::nullopt, Callback callback = {});

    std::optional<SynchronizedPressureFrame> get_latest_frame() const;

    bool is_recording() const;
    std::size_t size() const;
    std::size_t capacity() const { return ring_.size(); }

private:
    struct WindowFrame {
        SynchronizedPressureFrame frame;
        double seconds_from_impact = 0.0;
    };

    // Caller holds the lock.
    const SynchronizedPressureFrame* newest_locked() const;
    std::vector<WindowFrame> cut_window_locked() const;
    void deliver(std::vector<WindowFrame> window, Callback callback) const;

    BoardClock clock_;
    mutable std::mutex mutex_;
    std::vector<SynchronizedPressureFrame> ring_;
    std::size_t next_ = 0;
    std::size_t count_ = 0;

    bool recording_ = false;
    double impact_time_ = 0.0;
    std::size_t post_impact_frames_ = 0;
    Callback callback_;
};

} // namespace twk
