// The Index is recomputed from the whole stored history on every read (each draw of the Index
// page, every save, every overlay request). Three figures per history size:
//   first_read  - a process that has flown none of the swings yet (the first read after start);
//   after_shot  - one new swing since the last read, the case of every save;
//   no_flights  - everything but the flight model, to show what the rest costs.
#include "analytics/index.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

std::vector<twk::Json> history_of(int count, int offset = 0) {
    std::vector<twk::Json> shots;
    shots.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        shots.push_back(twk::bench::generate_shot(offset + i, twk::bench::club_for(offset + i)));
    return shots;
}

// Each iteration sees a history none of whose swings were flown before.
void bench_index_first_read(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<twk::Json> shots = history_of(count, 1'000'000 * ++round);
        const twk::ShotRefs refs = twk::shot_refs(shots);
        state.ResumeTiming();
        benchmark::DoNotOptimize(twk::player_tarnwick_index(refs, false));
    }
    state.counters["shots"] = count;
}
BENCHMARK(bench_index_first_read)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(2);

void bench_index_after_shot(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<twk::Json> shots = history_of(count);
    shots.reserve(shots.size() + 100'000);
    benchmark::DoNotOptimize(twk::player_tarnwick_index(twk::shot_refs(shots), false));
    int next = count;
    for (auto _ : state) {
        state.PauseTiming();
        shots.push_back(twk::bench::generate_shot(next, twk::bench::club_for(next)));
        ++next;
        const twk::ShotRefs refs = twk::shot_refs(shots);
        state.ResumeTiming();
        benchmark::DoNotOptimize(twk::player_tarnwick_index(refs, false));
    }
    state.counters["shots"] = count;
}
BENCHMARK(bench_index_after_shot)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void bench_index_gate_and_scores(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<twk::Json> shots = history_of(count);
    const twk::ShotRefs refs = twk::shot_refs(shots);
    benchmark::DoNotOptimize(twk::player_tarnwick_index(refs, false));
    for (auto _ : state) {
        const twk::IndexClubs gated = twk::gated_index_clubs(refs);
        benchmark::DoNotOptimize(twk::shape_by_club(gated, false));
        benchmark::DoNotOptimize(twk::spin_control_by_club(gated));
        benchmark::DoNotOptimize(twk::consistency_by_club(gated));
    }
    state.counters["shots"] = count;
}
BENCHMARK(bench_index_gate_and_scores)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
