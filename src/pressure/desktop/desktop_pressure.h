#pragma once

#include "core/channels.h"
#include "core/host.h"
#include "core/json.h"
#include "pressure/manager/pressure_manager.h"
#include "pressure/processing/trace_store.h"
#include "shots/intake.h"
#include "shots/session_history.h"
#include "shots/session_list.h"
#include "shots/session_store.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace twk {

// The frames a pressure view draws, oldest first, and whether they are a shot's stored trace
// (else the live stream). The pointers stay valid while the trail is kept.
struct PressureTrail {
    std::vector<const Json*> frames;
    bool stored = false;
    std::shared_ptr<const Json> trace; // keeps a stored trace alive
    std::vector<std::shared_ptr<const Json>> live; // keeps live frames alive
};

// The desktop's side of the balance boards, all on the interface thread: the live history the
// swing lab draws, finished captures attached to their shots, and stored traces for review.
// The boards themselves belong to the pressure manager; this only reads its latest frame.
class DesktopPressure {
public:
    static constexpr size_t HISTORY_MAX = 200;
    static constexpr size_t TRACE_CACHE_MAX = 12;
    static constexpr double STREAMING_MAX_AGE_S = 1.5;
    static constexpr const char* TRACE_NOT_SAVED =
        "Pressure trace was not saved; check storage permissions/free space";

    // manager may be null: a program without boards support still runs. now is the monotonic
    // clock frames are stamped with.
    DesktopPressure(PressureManager* manager, SessionList& sessions, SessionStore& store, SessionHistory& history,
                    const ShotIntake& intake, Host& host, FifoQueue<PressureTraceItem>& trace_queue,
                    const std::filesystem::path& data_dir, std::function<double()> now = monotonic_seconds);

    PressureManager* manager() const { return manager_; }

    // Every 33 ms: the manager's latest frame onto the history, then the setup flow's tick.
    void poll_pressure_stream();
    // Every 250 ms: finished captures onto their shots and into the trace store.
    void poll_pressure_traces();

    bool board_is_streaming(double max_age_s = STREAMING_MAX_AGE_S) const;
    // The shot's stored trace (an array of frames), or nothing.
    std::shared_ptr<const Json> get_pressure_trace(const Json* shot);
    PressureTrail pressure_display_trail();
    // The frame the swing lab shows in its strip and feet; nothing when not live.
    std::shared_ptr<const Json> page_frame();

    const std::deque<std::shared_ptr<const Json>>& swing_lab_history() const { return history_frames_; }
    void clear_swing_lab_history() { history_frames_.clear(); }

    // The guided setup flow's step, run by every live-stream poll.
    std::function<void()> tick_setup_flow;

private:
    void attach_trace(const PressureTraceItem& item);
    void remember_trace(const std::string& trace_id, std::shared_ptr<const Json> frames);

    PressureManager* manager_;
    SessionList& sessions_;
    SessionStore& store_;
    SessionHistory& history_;
    const ShotIntake& intake_;
    Host& host_;
    FifoQueue<PressureTraceItem>& trace_queue_;
    PressureTraceStore trace_store_;
    std::function<double()> now_;
    std::deque<std::shared_ptr<const Json>> history_frames_;
    // Least recently used first.
    std::list<std::pair<std::string, std::shared_ptr<const Json>>> trace_cache_;
};

} // namespace twk
