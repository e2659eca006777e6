// The pressure worker reads the boards about every 12 ms, on one core shared with everything
// else, so a read has to be cheap whatever the board has queued. Figures:
//   hid_read/1         - one HidBackend read finding one new report (the board keeps pace)
//   hid_read/64        - one read draining a backlog of 64 reports, the most it takes at once
//   dual_read_100hz    - one pass over two boards streaming 100 reports a second each, read at
//                        the worker's 83 passes a second (goal: under 20 us a pass)
// core_at_83Hz is the share of one core the read takes at 83 passes a second (goal: under
// 0.2 %). Each figure includes queuing the reports into the fake board.
#include "helpers/fake_board.h"
#include "pressure/hardware/dual_wbb_backend.h"
#include "pressure/hardware/hid_backend.h"

#include "support/quiet_stdout.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using twk::testing::all_cells;
using twk::testing::data_report;
using twk::testing::FakeBoard;
using twk::testing::FakeHidTransport;

constexpr double PASSES_PER_SECOND = 83.0;
constexpr double REPORTS_PER_SECOND = 100.0;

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

using Clock = std::chrono::steady_clock;

// The microseconds of one pass of each benchmark's last run, for the summary.
std::map<std::string, double> pass_us;

// Seconds per pass x passes per second x 100: the per-cent of one core.
void report_core_share(benchmark::State& state, Clock::time_point start, const std::string& name) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double per_pass = seconds / static_cast<double>(state.iterations());
    state.counters["core_at_83Hz_pct"] = per_pass * PASSES_PER_SECOND * 100.0;
    pass_us[name] = per_pass * 1e6;
}

struct OpenBoard {
    explicit OpenBoard(const std::string& path, SteppedClock& clock)
        : board(std::make_shared<FakeBoard>(path)) {
        transport->add(board);
        backend = std::make_unique<twk::HidBackend>(
            path, twk::HidBackendOptions{.transport = transport, .clock = clock.board_clock()});
        twk::bench::QuietStdout quiet;
        backend->open();
    }
    std::shared_ptr<FakeBoard> board;
    std::shared_ptr<FakeHidTransport> transport = std::make_shared<FakeHidTransport>();
    std::unique_ptr<twk::HidBackend> backend;
};

void hid_read(benchmark::State& state) {
    SteppedClock clock;
    OpenBoard open("/dev/hidraw1", clock);
    const auto queued = static_cast<int>(state.range(0));
    const twk::testing::Bytes report = data_report(all_cells(3000));
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        for (int i = 0; i < queued; ++i)
            open.board->queue(report);
        benchmark::DoNotOptimize(open.backend->read());
    }
    report_core_share(state, start, "hid_read/" + std::to_string(queued));
}
BENCHMARK(hid_read)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);

void dual_read_100hz(benchmark::State& state) {
    SteppedClock clock;
    auto left = std::make_unique<OpenBoard>("/dev/hidraw1", clock);
    auto right = std::make_unique<OpenBoard>("/dev/hidraw2", clock);
    std::shared_ptr<FakeBoard> left_board = left->board;
    std::shared_ptr<FakeBoard> right_board = right->board;
    twk::DualWbbBackend dual(std::move(left->backend), std::move(right->backend), clock.board_clock());
    const twk::testing::Bytes report = data_report(all_cells(3000));
    double owed = 0.0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        clock.now += 1.0 / PASSES_PER_SECOND;
        owed += REPORTS_PER_SECOND / PASSES_PER_SECOND;
        for (; owed >= 1.0; owed -= 1.0) {
            left_board->queue(report);
            right_board->queue(report);
        }
        benchmark::DoNotOptimize(dual.read());
    }
    report_core_share(state, start, "dual_read_100hz");
}
BENCHMARK(dual_read_100hz)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-18s %12s %22s\n", "read", "us a pass", "% of one core at 83/s");
    for (const auto& [name, us] : pass_us)
        std::printf("%-18s %12.3f %22.5f\n", name.c_str(), us, us * 1e-6 * PASSES_PER_SECOND * 100.0);
    return 0;
}
