// The interface thread's work for one finished capture: finding its shot among the stored ones,
// the metrics, and the gzip trace file, with the history save left out (saving is blocked, so it
// returns at once). Measured over histories of 200 and 20,000 shots, the shot being the oldest.
#include "pressure/desktop/desktop_pressure.h"
#include "pressure/processing/frame.h"
#include "records/shot_record.h"
#include "support/bench_support.h"
#include "support/quiet_stdout.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A host without a window: nothing is shown and nothing is asked.
class QuietHost : public twk::Host, public twk::Prompts {
public:
    void redraw() override {}
    void call_later(int, std::function<void()>) override {}
    twk::Prompts& prompts() override { return *this; }
    void notify(const std::string&, int) override {}
    void storage_error(const std::optional<std::string>&) override {}
    std::optional<std::string> ask_string(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
    void show_error(const std::string&, const std::string&) override {}
    void show_info(const std::string&, const std::string&) override {}
    std::optional<fs::path> ask_save_file(const twk::SaveFileRequest&) override { return std::nullopt; }
    void edit_text(const std::string&, const std::string&, std::function<void(const std::string&)>) override {}
};

// A capture as the buffer cuts it: 8.2 s of frames at the worker's pace.
twk::Json capture_frames() {
    twk::Json frames = twk::Json::array();
    for (int i = 0; i < 680; ++i) {
        const double t = -5.0 + i * 0.012;
        twk::SynchronizedPressureFrame frame;
        frame.timestamp = 1000.0 + t;
        frame.total_kg = 80.0;
        frame.force_bw = 1.0 + 0.3 * std::exp(-t * t * 4);
        frame.pct_left = 50.0 + 15.0 * std::tanh(t);
        frame.pct_right = 100.0 - frame.pct_left;
        frame.cop_x = 30.0 * std::tanh(t);
        frame.torque_nm = 60.0 * std::sin(t * 2);
        frame.phase = t < -1.0 ? twk::SwingPhase::ADDRESS
                      : t < -0.2 ? twk::SwingPhase::BACKSWING
                      : t < 0.1  ? twk::SwingPhase::IMPACT
                                 : twk::SwingPhase::FOLLOW_THROUGH;
        frames.push_back(frame.to_trace_json(t));
    }
    return frames;
}

void BM_TracePollOneCapture(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path folder = fs::temp_directory_path() / ("twk-bench-trace-poll-" + std::to_string(count));
    fs::remove_all(folder);
    QuietHost host;
    twk::EquipmentState equipment;
    twk::SessionList sessions;
    twk::SessionHistory history(folder / "history.json", sessions, equipment, host);
    twk::SessionStore store(sessions, history, equipment, host);
    twk::Json shots = twk::Json::array();
    for (int i = 0; i < count; ++i)
        shots.push_back(twk::bench::generate_shot(i, twk::bench::club_for(i)));
    sessions.assign({twk::Json{{"id", "s"}, {"name", "Benchmark"}, {"shots", std::move(shots)}}});
    history.block_saving();
    twk::Channels channels;
    twk::AimCalibration aim(host, folder / "aim.json");
    twk::ShotIntake intake(channels, store, history, equipment, aim, host);
    twk::DesktopPressure desk(nullptr, sessions, store, history, intake, host, channels.pressure_trace_queue,
                              folder);
    const twk::Json frames = capture_frames();
    const std::optional<std::string> trace_id = twk::shot_trace_id(sessions[0]["shots"][0]);

    // The blocked save says so on the console every time; the figures are what is wanted here.
    const twk::bench::QuietStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        channels.pressure_trace_queue.put({trace_id, frames});
        state.ResumeTiming();
        desk.poll_pressure_traces();
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames.size()));
    fs::remove_all(folder);
}

BENCHMARK(BM_TracePollOneCapture)
    ->Arg(200)
    ->Arg(20000)
    ->ArgNames({"shots"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
