// The processing chain runs for every board reading on the pressure worker; a finished trace
// is saved on the interface thread between two live polls. Figures:
//   chain_frame         - one reading through centre of pressure, torque, swing detector,
//                         frame building and push (goal: under 20 us; core_at_83Hz under 0.2 %)
//   finalise_and_metrics - a full 720-frame ring cut into a trace and its metrics derived
//                         (goal: under 2 ms)
//   save_trace_680      - compressing and writing a 680-frame trace (goal: under 25 ms, less
//                         than one 33 ms live poll; file under 50 KB)
//   load_trace_680      - reading it back (goal: under 15 ms)
#include "pressure/hardware/simulator.h"
#include "pressure/processing/buffer.h"
#include "pressure/processing/cop.h"
#include "pressure/processing/shot_metrics.h"
#include "pressure/processing/swing.h"
#include "pressure/processing/torque.h"
#include "pressure/processing/trace_store.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace twk;
namespace fs = std::filesystem;

constexpr double FRAME_INTERVAL = 1.0 / 83.0;

// Wall-clock and CPU microseconds per operation. On a machine shared with builds the wall
// figure includes time spent waiting for a core; the CPU figure is what the work itself costs.
std::map<std::string, double> figure_us;
std::map<std::string, double> cpu_us;
double trace_file_kb = 0.0;

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Chain {
    CoPCalculator cop;
    TorqueCalculator torque;
    SwingDetector swing;
    ShotSynchronizedPressureBuffer buffer;
    double t = 1000.0;

    void step() {
        t += FRAME_INTERVAL;
        const auto sample = cop.compute(simulated_reading(t, 1000.0));
        if (!sample) return;
        const TorqueSample twist = torque.update(*sample);
        const SwingPhase phase = swing.update(*sample);
        benchmark::DoNotOptimize(buffer.push(*sample, twist, std::nullopt, phase));
    }
};

void record(benchmark::State& state, const std::string& name, std::chrono::steady_clock::time_point start,
            double cpu_start) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figure_us[name] = seconds / static_cast<double>(state.iterations()) * 1e6;
    cpu_us[name] = (thread_cpu_seconds() - cpu_start) / static_cast<double>(state.iterations()) * 1e6;
}

void chain_frame(benchmark::State& state) {
    Chain chain;
    for (int i = 0; i < 800; ++i)
        chain.step(); // a full ring, as on a running worker
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    for (auto _ : state)
        chain.step();
    record(state, "chain_frame", start, cpu_start);
    state.counters["core_at_83Hz_pct"] = figure_us["chain_frame"] * 1e-6 * 83.0 * 100.0;
}
BENCHMARK(chain_frame);

// Timed by hand: Google Benchmark's pause and resume cost more than the push itself.
void finalise_push_and_metrics(benchmark::State& state) {
    Chain chain;
    for (int i = 0; i < 800; ++i)
        chain.step();
    Json trace;
    double timed = 0.0;
    double timed_cpu = 0.0;
    std::size_t window = 0;
    for (auto _ : state) {
        chain.buffer.trigger_shot_impact(std::nullopt, [&](const Json& frames) { trace = frames; });
        // 3.2 s at 83 frames a second, less the finishing frame.
        for (int i = 0; i < 265; ++i)
            chain.step();
        while (true) {
            const auto start = std::chrono::steady_clock::now();
            const double cpu_start = thread_cpu_seconds();
            chain.step();
            if (chain.buffer.is_recording()) continue;
            const auto metrics = derive_pressure_metrics(trace);
            benchmark::DoNotOptimize(metrics);
            timed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            timed_cpu += thread_cpu_seconds() - cpu_start;
            break;
        }
        window = trace.size();
    }
    figure_us["finalise_and_metrics"] = timed / static_cast<double>(state.iterations()) * 1e6;
    cpu_us["finalise_and_metrics"] = timed_cpu / static_cast<double>(state.iterations()) * 1e6;
    state.counters["window_frames"] = static_cast<double>(window);
}
BENCHMARK(finalise_push_and_metrics)->Iterations(200);

Json trace_of(std::size_t frames) {
    Chain chain;
    for (int i = 0; i < 800; ++i)
        chain.step();
    Json trace;
    chain.buffer.trigger_shot_impact(std::nullopt, [&](const Json& window) { trace = window; });
    while (chain.buffer.is_recording())
        chain.step();
    trace.erase(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(trace.size() - frames));
    return trace;
}

fs::path scratch_dir() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "twk-bench-trace-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

void save_trace_680(benchmark::State& state) {
    const Json trace = trace_of(680);
    const PressureTraceStore store(scratch_dir());
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.save("bench-shot", trace));
    record(state, "save_trace_680", start, cpu_start);
    trace_file_kb = static_cast<double>(fs::file_size(store.path_for("bench-shot"))) / 1024.0;
    state.counters["file_kb"] = trace_file_kb;
}
BENCHMARK(save_trace_680)->Unit(benchmark::kMillisecond);

void load_trace_680(benchmark::State& state) {
    const PressureTraceStore store(scratch_dir());
    if (!store.save("bench-load", trace_of(680))) std::abort();
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.load("bench-load"));
    record(state, "load_trace_680", start, cpu_start);
}
BENCHMARK(load_trace_680)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto line = [](const char* name, double wall, double cpu, const char* unit, double goal) {
        std::printf("  %-22s wall %9.3f %s  cpu %9.3f %s  (goal under %g %s) %s\n", name, wall, unit, cpu,
                    unit, goal, unit,
                    wall < goal ? "ok" : (cpu < goal ? "ok on cpu, wall waited for a core" : "OVER"));
    };
    std::printf("\nPressure processing figures:\n");
    line("chain_frame", figure_us["chain_frame"], cpu_us["chain_frame"], "us", 20.0);
    line("core_at_83Hz", figure_us["chain_frame"] * 1e-6 * 83.0 * 100.0,
         cpu_us["chain_frame"] * 1e-6 * 83.0 * 100.0, "%", 0.2);
    line("finalise_and_metrics", figure_us["finalise_and_metrics"] / 1000.0,
         cpu_us["finalise_and_metrics"] / 1000.0, "ms", 2.0);
    line("save_trace_680", figure_us["save_trace_680"] / 1000.0, cpu_us["save_trace_680"] / 1000.0, "ms",
         25.0);
    std::printf("  %-22s %10.3f KB (goal under 50 KB) %s\n", "trace_file", trace_file_kb,
                trace_file_kb < 50.0 ? "ok" : "OVER");
    line("load_trace_680", figure_us["load_trace_680"] / 1000.0, cpu_us["load_trace_680"] / 1000.0, "ms",
         15.0);

    std::error_code ignored;
    fs::remove_all(scratch_dir(), ignored);
    return 0;
}
