// Cost of one full redraw (what every state change pays) at 1920 x 1080, offscreen through the
// window's own painter, per view mode and for two history sizes (the Index page also at 10,000
// shots, and its first redraw after a new shot; My Bag over every stored shot, and with each of
// its editors open; the swing lab with a full live history). The counters show the heap
// allocations of one redraw: they must not grow with the number of shots. After the first draw
// every generated surface and every corrected shot comes from its cache: the counters of
// surfaces built and shots copied during the timed redraws stay at 0.
#include "app/desktop_app.h"
#include "core/atomic_file.h"
#include "pressure_state.h"
#include "support/bench_support.h"
#include "ui/autofill_dialog.h"
#include "ui/canvas_widget.h"
#include "ui/custom_club_dialog.h"
#include "ui/spec_editor.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>

namespace {

std::atomic<long long> allocations{0};

} // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

struct Scene {
    fs::path folder;
    twk::Channels channels;
    QWidget window;
    std::unique_ptr<twk::TarnwickDesktopApp> app;
    QImage image{1920, 1080, QImage::Format_ARGB32_Premultiplied};

    // The shots spread over that many sessions, the active one first.
    explicit Scene(int shots, int sessions = 1, twk::PressureManager* pressure = nullptr) {
        folder = fs::temp_directory_path() /
                 ("twk-bench-ui-" + std::to_string(shots) + "-" + std::to_string(sessions) +
                  (pressure != nullptr ? "-boards" : ""));
        fs::remove_all(folder);
        twk::Json list = twk::Json::array();
        for (int n = 0; n < sessions; ++n) {
            twk::Json session_shots = twk::Json::array();
            for (int i = n * shots / sessions; i < (n + 1) * shots / sessions; ++i)
                session_shots.push_back(twk::bench::generate_shot(i, twk::bench::club_for(i)));
            list.push_back(twk::Json{{"id", "s" + std::to_string(n)},
                                     {"name", "Benchmark " + std::to_string(n)},
                                     {"created_at", "2024-01-01 10:00"},
                                     {"shots", std::move(session_shots)}});
        }
        twk::atomic_write_json(folder / "data" / twk::HISTORY_NAME, twk::Json{{"sessions", list}});
        window.resize(1920, 1080);
        app = std::make_unique<twk::TarnwickDesktopApp>(
            window, channels,
            twk::AppPaths{
                folder / "data", {}, twk::ui::asset_dir(), twk::bundle_dir() / "data", folder / "aim.json"},
            pressure);
        app->aim().set_aim_offset(1.2); // every directional reading goes through a corrected copy
    }
    ~Scene() {
        app.reset();
        fs::remove_all(folder);
    }

    void draw() {
        QPainter painter(&image);
        twk::ui::paint_frame(painter, 1920, 1080,
                             [this](twk::ui::Canvas& canvas) { app->draw_screen(canvas); });
    }
};

Scene& scene(int shots, int sessions = 1) {
    static std::map<std::pair<int, int>, std::unique_ptr<Scene>> scenes;
    auto& slot = scenes[{shots, sessions}];
    if (!slot) slot = std::make_unique<Scene>(shots, sessions);
    return *slot;
}

// Redraws counting their allocations, with the first, caching redraw done before.
void time_redraws(benchmark::State& state, Scene& s) {
    s.draw();
    twk::ui::Shell& shell = s.app->shell();
    const unsigned long long builds = shell.surfaces().builds();
    const unsigned long long copies = shell.shots().copies_made();
    long long allocated = 0;
    for (auto _ : state) {
        const long long before = allocations.load(std::memory_order_relaxed);
        s.draw();
        allocated += allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocated) / state.iterations());
    state.counters["surfaces_built"] = static_cast<double>(shell.surfaces().builds() - builds);
    state.counters["shots_copied"] = static_cast<double>(shell.shots().copies_made() - copies);
}

void BM_DrawScreen(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    Scene& s = scene(static_cast<int>(state.range(1)));
    s.app->ui_state().view_mode = static_cast<twk::ui::View>(mode);
    time_redraws(state, s);
}

void modes(benchmark::internal::Benchmark* b) {
    for (int shots : {200, 2000}) {
        for (int mode : {9, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 0})
            b->Args({mode, shots});
    }
    b->Args({11, 10000}); // the Index page reads every stored shot
}

// The Index page's first redraw after a new shot: the Index, the pressure comparisons and the
// live combine run are worked out again.
void BM_IndexPageAfterANewShot(benchmark::State& state) {
    Scene& s = scene(static_cast<int>(state.range(0)));
    s.app->ui_state().view_mode = twk::ui::View::index;
    s.draw();
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.app->store().append_shot(twk::bench::generate_shot(1000000 + next++, "7 Iron"));
        state.ResumeTiming();
        s.draw();
    }
}

// My Bag over every stored shot (50 sessions): its redraw, and its first redraw after a new
// shot, when the averages and the ladder are worked out again.
void BM_BagAllTime(benchmark::State& state) {
    Scene& s = scene(static_cast<int>(state.range(0)), 50);
    s.app->ui_state().view_mode = twk::ui::View::my_bag;
    s.app->equipment().bag_scope = "all_time";
    time_redraws(state, s);
}

void BM_BagAllTimeAfterANewShot(benchmark::State& state) {
    Scene& s = scene(static_cast<int>(state.range(0)), 50);
    s.app->ui_state().view_mode = twk::ui::View::my_bag;
    s.app->equipment().bag_scope = "all_time";
    s.draw();
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.app->store().append_shot(twk::bench::generate_shot(2000000 + next++, "7 Iron"));
        state.ResumeTiming();
        s.draw();
    }
}

// My Bag at 2,000 shots with one of its editors open over it: 0 the club-spec editor, 1 the
// auto-fill dialog, 2 the custom-club dialog.
void BM_BagEditorOpen(benchmark::State& state) {
    Scene& s = scene(2000);
    twk::ui::Shell& shell = s.app->shell();
    s.app->ui_state().view_mode = twk::ui::View::my_bag;
    switch (state.range(0)) {
    case 0:
        twk::ui::open_club_spec_editor(shell, "7 Iron");
        break;
    case 1:
        twk::ui::open_autofill_modal(shell);
        break;
    default:
        twk::ui::open_custom_club_modal(shell);
        break;
    }
    time_redraws(state, s);
    twk::ui::close_menus_and_modals(s.app->ui_state());
}

// The swing lab redraws at every live poll (33 ms): its redraw with the 200 frames of a live
// history from ten seconds of the demo swing, at 2,000 shots.
void BM_SwingLabLive(benchmark::State& state) {
    static twk::snapshot::DemoBoards boards(fs::temp_directory_path(), twk::monotonic_seconds(), 10.0);
    static Scene s(2000, 1, &boards.manager());
    boards.run_until(twk::monotonic_seconds(), [] { s.app->pressure().poll_pressure_stream(); });
    s.app->ui_state().view_mode = twk::ui::View::swing_lab;
    state.counters["history_frames"] =
        benchmark::Counter(static_cast<double>(s.app->pressure().swing_lab_history().size()));
    time_redraws(state, s);
}

BENCHMARK(BM_DrawScreen)
    ->Apply(modes)
    ->ArgNames({"mode", "shots"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->MinTime(0.2);

BENCHMARK(BM_IndexPageAfterANewShot)
    ->Arg(10000)
    ->ArgNames({"shots"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_BagAllTime)
    ->Arg(50000)
    ->ArgNames({"shots"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->MinTime(0.2);

BENCHMARK(BM_BagAllTimeAfterANewShot)
    ->Arg(50000)
    ->ArgNames({"shots"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_SwingLabLive)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->MinTime(0.2);

BENCHMARK(BM_BagEditorOpen)
    ->DenseRange(0, 2)
    ->ArgNames({"editor"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->MinTime(0.2);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
