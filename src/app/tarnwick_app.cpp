#include "app/tarnwick_app.h"

#include "analytics/aim.h"
#include "core/text.h"
#include "core/user_data.h"
#include "pressure/desktop/shot_capture.h"
#include "ui/assets.h"
#include "ui/canvas_widget.h"
#include "ui/notices_view.h"
#include "ui/theme.h"

#include <QPalette>
#include <QVBoxLayout>

namespace twk {

AppPaths AppPaths::for_this_run() {
    return AppPaths{get_data_dir(), legacy_data_dirs(), ui::asset_dir(), bundle_dir() / "data",
                    default_aim_file()};
}

TarnwickApp::TarnwickApp(QWidget& root, Channels& channels, AppPaths paths, PressureManager* pressure)
    : root_(root), channels_(channels), paths_(std::move(paths)), host_(root, canvas_handle_, ui_),
      history_(paths_.history(), sessions_, equipment_, host_),
      store_(sessions_, history_, equipment_, host_),
      equipment_manager_(equipment_, history_, host_, paths_.data_files_dir / "club_specs_db.json"),
      aim_(host_, paths_.aim_file), intake_(channels_, store_, history_, equipment_, aim_, host_),
      player_index_(sessions_, equipment_, paths_.data_dir / INDEX_HISTORY_NAME),
      combine_(store_, equipment_, host_, paths_.data_dir / COMBINE_HISTORY_NAME),
      statistics_(store_, equipment_, aim_),
      pressure_(pressure, sessions_, store_, history_, intake_, host_, channels_.pressure_trace_queue,
                paths_.data_dir) {
    history_.adopt_orphan_club = [this](const std::string& name) {
        equipment_manager_.add_club_to_bag(name);
    };
    // After every good save: the day's Index snapshot, then the combine run once complete.
    history_.add_after_save_hook([this] { player_index_.record_index_snapshot(); });
    history_.add_after_save_hook([this] { combine_.record_combine_run(); });
    intake_.active_combine_run = [this] { return combine_.combine_run(); };
    intake_.apply_range_combine = [this](const Json& run) { combine_.apply_range_combine(run); };
    root_.setWindowTitle(QString("Tarnwick Dozizazerid Azuvud %1 - Launch Monitor Suite").arg(APP_VERSION));
    ui_.sidebar_width = 270;
    QPalette palette = root_.palette();
    palette.setColor(QPalette::Window, QColor(QString::fromStdString(ui::theme::color(ui::theme::Role::BG))));
    root_.setPalette(palette);
    root_.setAutoFillBackground(true);

    // A missing picture is no error: the pages draw without it.
    iron_overhead_.load(QString::fromStdString((paths_.assets_dir / "iron_overhead.png").string()));
    iron_face_.load(QString::fromStdString((paths_.assets_dir / "iron_face.png").string()));
    iron_side_.load(QString::fromStdString((paths_.assets_dir / "iron_side.png").string()));

    create_canvas();
    arm_repeating(
        root_, 33,
        [this] {
            pressure_.poll_pressure_stream();
            if (ui_.view_mode == ui::View::swing_lab || ui_.view_mode == ui::View::setup) redraw();
        },
        "Pressure stream poll");
    migrate_and_load();
    arm_repeating(
        root_, 100, [this] { poll_queue(); }, "Queue poll");
    arm_repeating(
        root_, 250, [this] { pressure_.poll_pressure_traces(); }, "Pressure trace poll");
    // Every accepted shot arms the capture around its impact; the finished trace comes back
    // through the queue, since it completes on the pressure worker.
    if (pressure != nullptr) {
        intake_.push_shot_to_overlay = [pressure, &queue = channels_.pressure_trace_queue](const Json& shot) {
            capture_shot_pressure(*pressure, shot, [&queue](const std::optional<std::string>& trace_id, const Json& frames) {
                queue.put(PressureTraceItem{trace_id, frames});
            });
        };
    }
}

TarnwickApp::~TarnwickApp() = default;

void TarnwickApp::create_canvas() {
    canvas_ = new ui::CanvasWidget(&root_);
    canvas_handle_ = canvas_;
    auto* layout = new QVBoxLayout(&root_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(canvas_);
    canvas_->on_draw = [this](ui::Canvas& canvas) { draw_screen(canvas); };
    canvas_->setFocus();
}

void TarnwickApp::migrate_and_load() {
    try {
        prepare_data_dir(paths_.data_dir, paths_.legacy_dirs);
    } catch (const std::exception& error) {
        history_.block_saving();
        history_.report_persistence_error(
            std::string("Could not migrate saved history: ") + error.what() +
            ". Original files are unchanged. Restart after fixing the problem.");
    }
    history_.load_session_history();
    const Json& shots = store_.session_shots();
    if (!shots.empty()) store_.select_shot(static_cast<int>(shots.size()) - 1);
}

void TarnwickApp::draw_screen(ui::Canvas& canvas) {
    canvas.rectangle(0, 0, canvas.width(), canvas.height(), ui::theme::color(ui::theme::Role::BG));
    ui::draw_toast(canvas, ui_);
    ui::draw_storage_banner(canvas, ui_);
}

} // namespace twk
