// Cost of one full redraw (what every state change pays) at 1920 x 1080, offscreen through the
// window's own painter, per view mode and for two history sizes (the Index page also at 10,000
// shots, and its first redraw after a new shot). The counters show the heap
// allocations of one redraw: they must not grow with the number of shots. After the first draw
// every generated surface and every corrected shot comes from its cache: the counters of
// surfaces built and shots copied during the timed redraws stay at 0.
#include "app/desktop_app.h"
#include "core/atomic_file.h"
#include "support/bench_support.h"
#include "ui/canvas_widget.h"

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

    explicit Scene(int shots) {
        folder = fs::temp_directory_path() / ("twk-bench-ui-" + std::to_string(shots));
        fs::remove_all(folder);
        twk::Json list = twk::Json::array();
        for (int i = 0; i < shots; ++i)
            list.push_back(twk::bench::generate_shot(i, twk::bench::club_for(i)));
        twk::Json session = {
            {"id", "s"}, {"name", "Benchmark"}, {"created_at", "2024-01-01 10:00"}, {"shots", list}};
        twk::atomic_write_json(folder / "data" / twk::HISTORY_NAME,
                               twk::Json{{"sessions", twk::Json::array({session})}});
        window.resize(1920, 1080);
        app = std::make_unique<twk::TarnwickDesktopApp>(
            window, channels,
            twk::AppPaths{
                folder / "data", {}, twk::ui::asset_dir(), twk::bundle_dir() / "data", folder / "aim.json"});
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

Scene& scene(int shots) {
    static std::map<int, std::unique_ptr<Scene>> scenes;
    auto& slot = scenes[shots];
    if (!slot) slot = std::make_unique<Scene>(shots);
    return *slot;
}

void BM_DrawScreen(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    Scene& s = scene(static_cast<int>(state.range(1)));
    s.app->ui_state().view_mode = static_cast<twk::ui::View>(mode);
    s.draw(); // caches for this size and mode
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
