// The bag page recomputes its gapping ladder over the chosen scope on every draw (all sessions
// for "All-Time History"), and the shot table and overview recompute the session averages on
// every draw, so both grow with the golfer's data. Figures:
//   gapping           - the ladder of the default bag over the whole history (goal: 50 ms at 50,000)
//   gapping_by_copy   - the same numbers read through a full corrected copy of every record,
//                       the cost the member-picking readers avoid
//   club_stats        - one bag card's statistics over the whole history
//   session_averages  - one session's summary line (goal: 2 ms at 2,000)
//   fitting_stats     - one club's fitting statistics over a long session
//   dispersion        - the session's lateral spread
#include "analytics/aim.h"
#include "analytics/club_stats.h"
#include "shots/equipment.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr double AIM_OFFSET_DEG = 1.5;

std::vector<twk::Json> history_of(int count) {
    std::vector<twk::Json> shots;
    shots.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        shots.push_back(twk::bench::generate_shot(i, twk::bench::club_for(i)));
    // A golfer takes the odd mishit out of the statistics.
    for (size_t i = 0; i < shots.size(); i += 40)
        shots[i]["excluded"] = true;
    return shots;
}

void bench_gapping(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<twk::Json> shots = history_of(count);
    const twk::ShotRefs refs = twk::shot_refs(shots);
    const twk::Json bag = twk::default_bag();
    for (auto _ : state)
        benchmark::DoNotOptimize(twk::calculate_bag_gapping(refs, bag, AIM_OFFSET_DEG));
    state.counters["shots"] = count;
}
BENCHMARK(bench_gapping)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void bench_club_stats(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<twk::Json> shots = history_of(count);
    const twk::ShotRefs refs = twk::shot_refs(shots);
    for (auto _ : state)
        benchmark::DoNotOptimize(twk::get_bag_club_stats(refs, "7 Iron", AIM_OFFSET_DEG));
    state.counters["shots"] = count;
}
BENCHMARK(bench_club_stats)->Arg(50'000)->Unit(benchmark::kMillisecond);

void bench_gapping_by_copy(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<twk::Json> shots = history_of(count);
    for (auto _ : state) {
        double carry = 0.0;
        for (const twk::Json& shot : shots) {
            if (twk::is_excluded(shot)) continue;
            carry += twk::extract_metrics_from_view(twk::aim_corrected_view(shot, AIM_OFFSET_DEG)).carry;
        }
        benchmark::DoNotOptimize(carry);
    }
    state.counters["shots"] = count;
}
BENCHMARK(bench_gapping_by_copy)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void bench_session_averages(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<twk::Json> shots = history_of(count);
    const twk::ShotRefs refs = twk::shot_refs(shots);
    for (auto _ : state)
        benchmark::DoNotOptimize(twk::calculate_session_averages(refs, std::nullopt, false, AIM_OFFSET_DEG));
    state.counters["shots"] = count;
}
BENCHMARK(bench_session_averages)->Arg(200)->Arg(2'000)->Unit(benchmark::kMicrosecond);

void bench_fitting_stats(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<twk::Json> shots = history_of(count);
    const twk::ShotRefs refs = twk::shot_refs(shots);
    for (auto _ : state)
        benchmark::DoNotOptimize(twk::calculate_club_fitting_stats(refs, "7 Iron", false, AIM_OFFSET_DEG));
    state.counters["shots"] = count;
}
BENCHMARK(bench_fitting_stats)->Arg(2'000)->Unit(benchmark::kMicrosecond);

void bench_dispersion(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<twk::Json> shots = history_of(count);
    const twk::ShotRefs refs = twk::shot_refs(shots);
    for (auto _ : state)
        benchmark::DoNotOptimize(twk::session_dispersion_yds(refs, AIM_OFFSET_DEG));
    state.counters["shots"] = count;
}
BENCHMARK(bench_dispersion)->Arg(2'000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
