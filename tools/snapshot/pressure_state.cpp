/*
 * Runs the pressure manager on the simulator backend alone, with a clock that only this code moves
 * forward, so board frames appear without real time passing. DemoBoards builds the manager, and
 * each run_until call steps the clock and runs worker passes, with an optional poll on the way.
 * store_demo_traces shares one DemoBoards across the chosen shots of the first session. For each
 * shot it runs about ten seconds of the demo, captures the shot's frames and saves them in the
 * trace store under the shot's trace id. It then marks the shot in the history JSON, which it
 * changes in place, so the caller must write the history back.
 */
#include "pressure_state.h"

#include "pressure/desktop/shot_capture.h"
#include "pressure/hardware/simulator.h"
#include "pressure/processing/shot_metrics.h"
#include "pressure/processing/trace_store.h"
#include "records/shot_record.h"

#include <stdexcept>

namespace twk::snapshot {

namespace {

// The clock moves forward by this many seconds on each worker pass.
constexpr double PASS_S = 0.012;
// The poll callback runs about once per this many seconds of clock time.
constexpr double POLL_S = 0.033;

} // namespace

// The clock starts `seconds` before end_at, so running until end_at plays exactly that much demo;
// with end_at 1000 and seconds 0 it starts at 1000.
DemoBoards::DemoBoards(const std::filesystem::path& scratch, double end_at, double seconds)
    : now_(std::make_shared<double>(end_at - seconds)) {
    // The lambda holds its own copy of the shared pointer, so it reads whatever run_until writes;
    // wait returns at once, so no pass blocks.
    BoardClock clock{.now = [now = now_] { return *now; }, .wait = [](std::chrono::milliseconds) {}};
    PressureManagerOptions options;
    options.calibration_file = scratch / "wbb_calibration.json";
    options.clock = clock;
    // No background worker runs; passes happen only inside run_until.
    options.start_worker = false;
    // Only the simulator: a snapshot never looks for real boards.
    options.backends.simulator = [clock] { return std::make_unique<SimulatorBackend>(clock); };
    // Enumeration finds nothing, and the evdev and hid factories throw, so only the simulator can
    // supply frames.
    options.backends.enumerate = [] { return std::vector<BoardId>{}; };
    options.backends.evdev = [](const std::optional<std::string>&) -> std::unique_ptr<BoardBackend> {
        throw BoardError("no boards in a snapshot");
    };
    options.backends.hid = options.backends.evdev;
    manager_ = std::make_unique<PressureManager>(std::move(options));
    // Selecting the simulator makes the manager use the one backend that works here.
    manager_->set_simulator(true);
}

void DemoBoards::run_until(double t, const std::function<void()>& each_poll) {
    // The first poll comes one interval after the current time, not at once.
    double next_poll = *now_ + POLL_S;
    // Nothing runs when t is at or before now, and the clock can overshoot t by up to one pass.
    // From 0 to 0.03 it steps 0.012, 0.024 and 0.036, polling once at 0.036.
    while (*now_ < t) {
        *now_ += PASS_S;
        manager_->worker_pass();
        // A pass is shorter than a poll interval, so each pass triggers at most one poll.
        if (*now_ >= next_poll) {
            next_poll += POLL_S;
            if (each_poll) each_poll();
        }
    }
}

void store_demo_traces(Json& history, const std::vector<int>& shots, const std::filesystem::path& data_dir,
                       const std::filesystem::path& scratch) {
    // The history must have at least one session; its first session holds the shots.
    if (!history.is_object() || !history.contains("sessions") || history["sessions"].empty())
        throw std::invalid_argument("a stored trace needs a history with a session");
    Json& session_shots = history["sessions"][0]["shots"];
    // A single clock serves all shots, so each shot's demo continues from where the previous one
    // ended.
    DemoBoards boards(scratch, 1000.0, 0.0);
    const PressureTraceStore store(data_dir);
    // Every index is checked against the session's shot count before use, and the first bad index
    // throws.
    for (const int index : shots) {
        if (index < 0 || static_cast<size_t>(index) >= session_shots.size())
            throw std::invalid_argument("no shot " + std::to_string(index) + " to give a trace");
        Json& shot = session_shots[static_cast<size_t>(index)];
        const std::optional<std::string> id = shot_trace_id(shot);
        if (!id) throw std::invalid_argument("shot " + std::to_string(index) + " has no id for its trace");
        // Some seconds of swinging first, so the trace reaches back before the shot.
        boards.run_until(boards.now() + 6.0);
        std::optional<Json> trace;
        // The callback only copies the frames into trace. If it never runs, trace stays empty and
        // the check below throws.
        capture_shot_pressure(boards.manager(), shot,
                              [&](const std::optional<std::string>&, const Json& frames) { trace = frames; });
        // Four more seconds of passes let frames after the shot arrive before the trace is
        // checked.
        boards.run_until(boards.now() + 4.0);
        if (!trace || !store.save(*id, *trace)) throw std::runtime_error("the demo trace could not be stored");
        // Metrics are added only when they can be derived, but the trace flag is set either way.
        if (std::optional<Json> metrics = derive_pressure_metrics(*trace)) shot["pressure_metrics"] = *metrics;
        shot["has_pressure_trace"] = true;
    }
}

} // namespace twk::snapshot
