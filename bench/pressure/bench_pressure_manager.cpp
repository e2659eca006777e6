// The pressure worker runs one pass about every 12 ms for as long as the program runs, on a
// core shared with the interface and the launch-monitor link. Figure:
//   worker_pass_two_boards - one pass of the manager's worker over two balance boards used as
//                            foot plates (two HID backends over fake boards, merged by the
//                            dual-board backend), each board streaming 100 reports a second:
//                            read, tare, balance factors, centre of pressure, torque, swing
//                            phase, capture buffer, latest frame and the 30-a-second broadcast.
// cpu_us_a_pass is the CPU time of one pass; core_at_83Hz_pct the share of one core at 83
// passes a second (goal: under 1 %). Each figure includes queuing the reports into the fakes.
#include "helpers/fake_board.h"
#include "pressure/manager/pressure_manager.h"

#include "support/quiet_stdout.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using twk::testing::all_cells;
using twk::testing::data_report;
using twk::testing::FakeBoard;
using twk::testing::FakeHidTransport;

constexpr double PASSES_PER_SECOND = 83.0;
constexpr double REPORTS_PER_SECOND = 100.0;
constexpr const char* LEFT_PATH = "\\\\?\\hid#vid_057e&pid_0306#left";
constexpr const char* RIGHT_PATH = "\\\\?\\hid#vid_057e&pid_0306#right";

// A clock the benchmark moves by hand, with waits that take no time.
struct SteppedClock {
    double now = 0.0;
    twk::BoardClock board_clock() {
        return {.now = [this] { return now; },
                .wait =
                    [this](std::chrono::milliseconds delay) {
                        now += std::chrono::duration<double>(delay).count();
                    }};
    }
};

double thread_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A home of its own for the calibration file that binds the two boards to the feet.
class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = (fs::temp_directory_path() / "twk-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchHome() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    fs::path calibration_file() const { return path_ / "wbb_calibration.json"; }

private:
    fs::path path_;
};

double cpu_us_a_pass = 0.0;

void worker_pass_two_boards(benchmark::State& state) {
    ScratchHome home;
    {
        twk::Json file = {
            {"board_mode", "dual"}, {"assigned_left", LEFT_PATH}, {"assigned_right", RIGHT_PATH}};
        std::ofstream(home.calibration_file()) << file.dump();
    }
    SteppedClock clock;
    auto transport = std::make_shared<FakeHidTransport>();
    auto left = std::make_shared<FakeBoard>(LEFT_PATH);
    auto right = std::make_shared<FakeBoard>(RIGHT_PATH);
    transport->add(left);
    transport->add(right);

    std::unique_ptr<twk::PressureManager> manager;
    {
        twk::bench::QuietStdout quiet;
        manager = std::make_unique<twk::PressureManager>(twk::PressureManagerOptions{
            .calibration_file = home.calibration_file(),
            .platform = twk::Platform::windows,
            .backends = twk::pressure_backends_over({.input_devices = nullptr,
                                                     .hid_transport = transport,
                                                     .clock = clock.board_clock(),
                                                     .platform = twk::Platform::windows}),
            .clock = clock.board_clock(),
            .start_worker = false,
        });
    }
    if (!manager->get_status()["dual_ready"].get<bool>()) {
        state.SkipWithError("the two boards did not open as one plate");
        return;
    }
    long long broadcasts = 0;
    manager->set_broadcast([&](const twk::Json& message) { broadcasts += message.size() > 0 ? 1 : 0; });

    // A golfer mid-swing: the load moves between the feet from one report to the next.
    const twk::testing::Bytes reports[] = {
        data_report(all_cells(2900)), data_report(all_cells(3050)), data_report(all_cells(3200)),
        data_report(all_cells(3100)), data_report(all_cells(2950)),
    };
    double owed = 0.0;
    size_t next = 0;
    const double cpu_start = thread_cpu_seconds();
    for (auto _ : state) {
        clock.now += 1.0 / PASSES_PER_SECOND - 0.012;
        owed += REPORTS_PER_SECOND / PASSES_PER_SECOND;
        for (; owed >= 1.0; owed -= 1.0) {
            left->queue(reports[next % 5]);
            right->queue(reports[(next + 2) % 5]);
            ++next;
        }
        clock.now += 0.012;
        manager->worker_pass();
    }
    const double per_pass = (thread_cpu_seconds() - cpu_start) / static_cast<double>(state.iterations());
    cpu_us_a_pass = per_pass * 1e6;
    state.counters["cpu_us_a_pass"] = per_pass * 1e6;
    state.counters["core_at_83Hz_pct"] = per_pass * PASSES_PER_SECOND * 100.0;
    state.counters["frames"] = static_cast<double>(manager->buffer()->size());
    state.counters["broadcasts"] = static_cast<double>(broadcasts);
    twk::bench::QuietStdout quiet;
    manager.reset();
}
BENCHMARK(worker_pass_two_boards)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-24s %14s %22s\n", "pass", "CPU us a pass", "% of one core at 83/s");
    std::printf("%-24s %14.3f %22.4f\n", "worker_pass_two_boards", cpu_us_a_pass,
                cpu_us_a_pass * 1e-6 * PASSES_PER_SECOND * 100.0);
    return 0;
}
