// Cost of the ball-flight model: one carry, a batch of straight flights, and the whole
// optimum table (76 ball speeds x 71 launch angles x 21 spins).
#include "analytics/flight_model.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<twk::Launch> realistic_launches(size_t count) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> speed(70.0, 165.0), angle(9.0, 32.0), spin(2200.0, 10500.0);
    std::vector<twk::Launch> launches(count);
    for (auto& launch : launches)
        launch = {speed(random), angle(random), spin(random)};
    return launches;
}

void bench_carry_yards(benchmark::State& state) {
    const auto launches = realistic_launches(1024);
    size_t i = 0;
    for (auto _ : state) {
        const auto& l = launches[i++ % launches.size()];
        benchmark::DoNotOptimize(twk::carry_yards(l.ball_speed_mph, l.vla_deg, l.spin_rpm));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(bench_carry_yards)->Unit(benchmark::kMicrosecond);

void bench_carry_yards_straight_batch(benchmark::State& state) {
    const auto launches = realistic_launches(static_cast<size_t>(state.range(0)));
    std::vector<double> carries(launches.size());
    for (auto _ : state) {
        twk::carry_yards_straight(launches, carries);
        benchmark::DoNotOptimize(carries.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(bench_carry_yards_straight_batch)->Arg(1024)->Unit(benchmark::kMicrosecond);

// End to end, as the tool runs it: every sweep, the text and the atomic write of the file.
void bench_generate_table(benchmark::State& state) {
    const auto path =
        std::filesystem::temp_directory_path() / ("twk_bench_table_" + std::to_string(getpid()) + ".csv");
    for (auto _ : state)
        twk::generate_table(path);
    std::filesystem::remove(path);
}
BENCHMARK(bench_generate_table)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
