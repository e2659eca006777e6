// A shot's pressure capture in the real application, end to end: a balance board (the scripted
// board behind the real HID backend) under the real manager's worker, the application's shot
// intake handing the shot to the overlay state, which arms the capture, the finished trace
// coming back through the overlay's listener, the trace poll attaching it, the history and trace files on disk,
// and the swing lab drawing the stored trace once the board has gone quiet.
#include "app/desktop_app.h"
#include "helpers/fake_board.h"
#include "helpers/gzip_codec.h"
#include "pressure/processing/trace_store.h"
#include "records/shot_record.h"
#include "support/test_support.h"
#include "ui/recording_canvas.h"

#include <QApplication>
#include <QWidget>
#include <cmath>
#include <mutex>
#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::FakeBoard;
using testing::FakeHidTransport;

namespace fs = std::filesystem;

// Kilograms on one cell as the board counts them under its uniform calibration (0 kg at 2400,
// 17 kg at 2800).
std::uint16_t counts_for(double kg) {
    return static_cast<std::uint16_t>(std::lround(2400 + kg / 17.0 * 400.0));
}

struct BoardUnderTheApp {
    testing::TempDir dir;
    // Starts well in the past, so the board's last frame is old by the time the page is drawn.
    std::shared_ptr<double> now = std::make_shared<double>(monotonic_seconds() - 100.0);
    BoardClock clock{.now = [t = now] { return *t; },
                     .wait = [t = now](std::chrono::milliseconds ms) { *t += ms.count() / 1000.0; }};
    std::shared_ptr<FakeBoard> board = std::make_shared<FakeBoard>("/dev/hidraw4");
    std::shared_ptr<FakeHidTransport> transport = std::make_shared<FakeHidTransport>();
    std::unique_ptr<PressureManager> manager;
    std::unique_ptr<overlay::OBSState> overlay;
    std::mutex broadcast_lock;
    std::vector<Json> broadcasts;
    Channels channels;
    QWidget window;
    std::unique_ptr<TarnwickDesktopApp> app;
    double swing_t = 0.0;

    BoardUnderTheApp() {
        transport->add(board);
        PressureManagerOptions options;
        options.calibration_file = dir / "home/.tarnwick/wbb_calibration.json";
        options.platform = Platform::other;
        options.clock = clock;
        options.start_worker = false;
        // The program's own wiring, over a system with no input devices and one HID board.
        options.backends = pressure_backends_over(BoardAccess{.input_devices = nullptr,
                                                              .hid_transport = transport,
                                                              .clock = clock,
                                                              .platform = Platform::other});
        manager = std::make_unique<PressureManager>(std::move(options));
        overlay::OBSStateOptions overlay_options;
        overlay_options.layout_file = dir / "home/.config/tarnwick/overlay_layout.json";
        overlay_options.aim_file = dir / "aim.json";
        overlay_options.history_path = dir / "data" / HISTORY_NAME;
        overlay_options.legacy_history_path = dir / "program" / HISTORY_NAME;
        overlay_options.pressure_manager = manager.get();
        overlay = std::make_unique<overlay::OBSState>(std::move(overlay_options));
        overlay->set_broadcast_sink([this](const Json& message) {
            const std::lock_guard guard(broadcast_lock);
            broadcasts.push_back(message);
        });

        fs::create_directories(dir / "data");
        window.resize(1600, 900);
        app = std::make_unique<TarnwickDesktopApp>(
            window, channels, AppPaths{dir / "data", {}, dir / "assets", dir / "tables", dir / "aim.json"},
            manager.get(), overlay.get());
    }

    std::vector<std::string> broadcast_types() {
        const std::lock_guard guard(broadcast_lock);
        std::vector<std::string> types;
        for (const Json& message : broadcasts)
            if (message["type"] != "pressure") types.push_back(message["type"]);
        return types;
    }

    // One worker pass with a fresh report: 80 kg swaying between the feet.
    void pass() {
        swing_t += 0.012;
        const double left = 40.0 + 12.0 * std::sin(swing_t * 2.0);
        const double right = 80.0 - left;
        testing::RawCounts counts;
        counts.top_left = counts.bottom_left = counts_for(left / 2);
        counts.top_right = counts.bottom_right = counts_for(right / 2);
        board->queue(testing::data_report(counts));
        *now += 0.012;
        manager->worker_pass();
        if (std::lround(swing_t / 0.012) % 3 == 0) app->pressure().poll_pressure_stream();
    }
};

TEST(SwingLabCapture, AShotFromTheLaunchMonitorCarriesItsBoardTraceIntoTheFiles) {
    BoardUnderTheApp rig;
    ASSERT_TRUE(rig.manager->backend_open()) << "the board behind the HID backend did not open";
    for (int i = 0; i < 500; ++i)
        rig.pass();
    ASSERT_TRUE(rig.manager->latest_frame());

    const Json shot = testing::make_shot(3);
    const std::string trace_id = *shot_trace_id(shot);
    rig.channels.shot_queue.put(shot);
    rig.app->poll_queue();
    for (int i = 0; i < 600 && !rig.manager->last_shot_trace(); ++i)
        rig.pass();
    ASSERT_TRUE(rig.manager->last_shot_trace()) << "the capture never completed";
    // The overlays saw the shot and then its trace, and the trace was queued for the desktop
    // once, through the overlay's listener.
    EXPECT_EQ(rig.broadcast_types(), (std::vector<std::string>{"shot", "shot_pressure"}));
    EXPECT_EQ(rig.channels.pressure_trace_queue.size(), 1u);
    rig.app->pressure().poll_pressure_traces();

    const std::vector<Json> stored = testing::stored_shots(rig.dir / "data" / HISTORY_NAME);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["has_pressure_trace"], true);
    ASSERT_TRUE(stored[0].contains("pressure_metrics"));
    EXPECT_TRUE(stored[0]["pressure_metrics"]["pct_left_at_finish"].is_number());

    const fs::path trace_file = PressureTraceStore(rig.dir / "data").path_for(trace_id);
    const Json document = parse_json(testing::gunzip_bytes(testing::read_binary(trace_file.string())));
    EXPECT_EQ(document["frames"], *rig.manager->last_shot_trace());
    EXPECT_GT(document["frames"].size(), 300u);

    // The board has been quiet for long on the application's clock: the page draws the shot's
    // stored trace, not the live history.
    const PressureTrail trail = rig.app->pressure().pressure_display_trail();
    EXPECT_TRUE(trail.stored);
    EXPECT_EQ(trail.frames.size(), document["frames"].size());
    rig.app->ui_state().view_mode = ui::View::swing_lab;
    ui::RecordingCanvas canvas(1600, 900);
    rig.app->draw_screen(canvas);
    EXPECT_EQ(canvas.find_text("No swing captured yet"), nullptr);
    EXPECT_NE(canvas.find_text("Swing Lab"), nullptr);
}

} // namespace
} // namespace twk

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
