/*
 * Keeps a fixed ring of pressure frames and, once a shot is triggered, goes on recording until
 * enough frames and enough time have followed the impact, then cuts out the frames around the
 * impact and hands them to the listener. push stores each frame and advances a running capture;
 * trigger_shot_impact arms one. The ring, its counters and the capture state all sit behind one
 * mutex. The finished window is turned into JSON and passed to the callback only after that lock
 * is released.
 */
#include "pressure/processing/buffer.h"

#include "core/text.h"

#include <exception>
#include <utility>

namespace twk {

// A capacity of zero becomes one, so the modulo on ring_.size() in every index calculation never
// divides by zero.
ShotSynchronizedPressureBuffer::ShotSynchronizedPressureBuffer(std::size_t capacity, BoardClock clock)
    : clock_(std::move(clock)), ring_(capacity == 0 ? 1 : capacity) {}

const SynchronizedPressureFrame* ShotSynchronizedPressureBuffer::newest_locked() const {
    if (count_ == 0) return nullptr;
    // next_ is the slot the next push will write, so the newest frame is one behind it. Adding the
    // size before subtracting keeps the unsigned index from wrapping: with size 720 and next_ 0
    // this gives slot 719.
    return &ring_[(next_ + ring_.size() - 1) % ring_.size()];
}

SynchronizedPressureFrame ShotSynchronizedPressureBuffer::push(const CoPSample& sample,
                                                               const std::optional<TorqueSample>& torque,
                                                               const std::optional<CompressionResult>&,
                                                               SwingPhase phase) {
    const SynchronizedPressureFrame frame = make_pressure_frame(sample, torque, phase);
    std::vector<WindowFrame> window;
    Callback callback;
    {
        std::lock_guard lock(mutex_);
        ring_[next_] = frame;
        next_ = (next_ + 1) % ring_.size();
        // count_ stops at the capacity; from then on each push overwrites the oldest frame.
        if (count_ < ring_.size()) ++count_;

        if (!recording_) return frame;
        ++post_impact_frames_;
        // Both conditions must hold before the capture ends. At 50 frames a second, 180 frames
        // arrive after 3.6 s and that ends it. At 100 a second they arrive after 1.8 s, so the
        // capture waits for a frame 3.2 s or more past the impact.
        if (post_impact_frames_ < POST_IMPACT_FRAMES || frame.timestamp - impact_time_ < WINDOW_AFTER_S)
            return frame;
        recording_ = false;
        window = cut_window_locked();
        // The callback is taken out under the lock, so it runs exactly once, and a trigger made
        // from inside it installs its own.
        callback = std::exchange(callback_, nullptr);
    }
    deliver(std::move(window), std::move(callback));
    return frame;
}

void ShotSynchronizedPressureBuffer::trigger_shot_impact(std::optional<double> impact_time,
                                                         Callback callback) {
    std::lock_guard lock(mutex_);
    if (!impact_time) {
        const SynchronizedPressureFrame* newest = newest_locked();
        // The wall clock is never a fallback: its seconds would put every frame outside the window.
        impact_time = newest != nullptr ? newest->timestamp : clock_.now();
    }
    impact_time_ = *impact_time;
    recording_ = true;
    // Re-arming resets the frame count and replaces any pending callback, so the earlier capture
    // never delivers.
    post_impact_frames_ = 0;
    callback_ = std::move(callback);
}

std::optional<SynchronizedPressureFrame> ShotSynchronizedPressureBuffer::get_latest_frame() const {
    std::lock_guard lock(mutex_);
    const SynchronizedPressureFrame* newest = newest_locked();
    if (newest == nullptr) return std::nullopt;
    return *newest;
}

bool ShotSynchronizedPressureBuffer::is_recording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

std::size_t ShotSynchronizedPressureBuffer::size() const {
    std::lock_guard lock(mutex_);
    return count_;
}

std::vector<ShotSynchronizedPressureBuffer::WindowFrame>
ShotSynchronizedPressureBuffer::cut_window_locked() const {
    std::vector<WindowFrame> window;
    window.reserve(count_);
    // With size 720, next_ 5 and count_ 720 the oldest frame is slot 5. With count_ 3 and next_ 3
    // it is slot 0.
    const std::size_t oldest = (next_ + ring_.size() - count_) % ring_.size();
    for (std::size_t i = 0; i < count_; ++i) {
        const SynchronizedPressureFrame& frame = ring_[(oldest + i) % ring_.size()];
        const double dt = frame.timestamp - impact_time_;
        // Keeps frames from 5 s before to 3.2 s after the impact, each with its offset in seconds
        // for the trace.
        if (dt >= -WINDOW_BEFORE_S && dt <= WINDOW_AFTER_S) window.push_back({frame, dt});
    }
    return window;
}

void ShotSynchronizedPressureBuffer::deliver(std::vector<WindowFrame> window, Callback callback) const {
    if (!callback) return;
    try {
        // The frames become JSON outside the lock, so the worker and a tare never wait on it.
        Json frames = Json::array();
        auto& items = frames.get_ref<Json::array_t&>();
        items.reserve(window.size());
        for (const WindowFrame& entry : window)
            items.push_back(entry.frame.to_trace_json(entry.seconds_from_impact));
        callback(frames);
    } catch (...) {
        // A listener's failure must not end the pressure worker's pass, nor lose later frames.
        console("[!] Error in pressure shot callback: " + error_text(std::current_exception()));
    }
}

} // namespace twk
