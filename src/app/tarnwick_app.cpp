/*
 * Builds the application core behind the desktop subclass. It wires the history, store, equipment,
 * aim, intake, index, combine, statistics and pressure services to one host and one set of paths.
 * Each service takes references to ones initialised before it, and callbacks set in the
 * constructor body connect them further. The constructor then creates the canvas, loads saved data
 * and arms three polling timers on the interface thread. An optional overlay receives accepted
 * shots, and its listeners feed the channel queues that the polls drain.
 */
#include "app/tarnwick_app.h"

#include "analytics/aim.h"
#include "core/text.h"
#include "core/user_data.h"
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

TarnwickApp::TarnwickApp(QWidget& root, Channels& channels, AppPaths paths, PressureManager* pressure,
                         overlay::OBSState* overlay)
    : root_(root), channels_(channels), paths_(std::move(paths)), host_(root, canvas_handle_, ui_),
      history_(paths_.history(), sessions_, equipment_, host_),
      store_(sessions_, history_, equipment_, host_),
      equipment_manager_(equipment_, history_, host_, paths_.data_files_dir / "club_specs_db.json"),
      aim_(host_, paths_.aim_file), intake_(channels_, store_, history_, equipment_, aim_, host_),
      player_index_(sessions_, equipment_, paths_.data_dir / INDEX_HISTORY_NAME),
      combine_(store_, equipment_, host_, paths_.data_dir / COMBINE_HISTORY_NAME),
      statistics_(store_, equipment_, aim_),
      pressure_(pressure, sessions_, store_, history_, intake_, host_, channels_.pressure_trace_queue,
                paths_.data_dir),
      overlay_(overlay) {
    // When history finds a club missing from the bag, it passes the name back here to add it.
    history_.adopt_orphan_club = [this](const std::string& name) {
        equipment_manager_.add_club_to_bag(name);
    };
    // After every good save: the day's Index snapshot, then the combine run once complete.
    history_.add_after_save_hook([this] { player_index_.record_index_snapshot(); });
    history_.add_after_save_hook([this] { combine_.record_combine_run(); });
    // Intake reaches the combine only through these callbacks.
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
    // The pressure stream is polled every 33 ms; repaints follow only on the swing-lab and setup
    // views.
    arm_repeating(
        root_, 33,
        [this] {
            pressure_.poll_pressure_stream();
            if (ui_.view_mode == ui::View::swing_lab || ui_.view_mode == ui::View::setup) redraw();
        },
        "Pressure stream poll");
    // Loading finishes inside the constructor, before any timer can fire, since timers only run
    // once the event loop does.
    migrate_and_load();
    // Queued shots are drained every 100 ms and pressure traces every 250 ms.
    arm_repeating(
        root_, 100, [this] { poll_queue(); }, "Queue poll");
    arm_repeating(
        root_, 250, [this] { pressure_.poll_pressure_traces(); }, "Pressure trace poll");
    if (overlay_ != nullptr) connect_overlay(*overlay_);
}

TarnwickApp::~TarnwickApp() = default;

// Every accepted shot goes to the overlays, which also arm the board capture around its impact.
// What the server learns on its own threads (a finished capture, a range club pick, a combine
// start) comes back through the queues the interface thread drains.
void TarnwickApp::connect_overlay(overlay::OBSState& overlay) {
    // The overlay is held by reference, so it must outlive this application.
    intake_.push_shot_to_overlay = [&overlay](const Json& shot) { overlay.push_shot(shot); };
    aim_.invalidate_server_aim_cache = [&overlay] { overlay.invalidate_aim_cache(); };
    // A listener that fails to register is logged, and the remaining ones are still tried.
    const auto register_listener = [](const char* what, const std::function<void()>& add) {
        try {
            add();
        } catch (const std::exception& error) {
            console(std::string("[!] Could not register ") + what + ": " + error.what());
        }
    };
    register_listener("pressure trace listener", [&] {
        overlay.add_trace_listener([&queue = channels_.pressure_trace_queue](
                                       const std::optional<std::string>& trace_id, const Json& frames) {
            // This runs on the server's threads and only queues the trace for the interface
            // thread's poll.
            queue.put(PressureTraceItem{trace_id, frames});
        });
    });
    register_listener("range club listener", [&] {
        overlay.add_club_listener([&queue = channels_.club_select_queue](const std::string& club) { queue.put(club); });
    });
    register_listener("combine listener", [&] {
        overlay.add_combine_listener([&queue = channels_.combine_queue](const Json& run) { queue.put(run); });
    });
}

namespace {

std::optional<std::string> member_string(const Json& object, const char* key) {
    const Json* value = find_member(object, key);
    // A missing key or a value that is not a string gives nothing.
    return value != nullptr ? as_string(*value) : std::nullopt;
}

} // namespace

void TarnwickApp::poll_queue() {
    intake_.poll_queue();
    if (overlay_ == nullptr) return;
    const Json& session = store_.get_active_session();
    std::optional<std::string> key;
    // The session's id is preferred and its name is the fallback; empty strings count as missing,
    // and nothing is published when both are absent.
    for (const char* field : {"id", "name"}) {
        key = member_string(session, field);
        if (key && !key->empty()) break;
        key.reset();
    }
    overlay_->publish_active_session(std::move(key));
}

void TarnwickApp::create_canvas() {
    canvas_ = new ui::CanvasWidget(&root_);
    // This fills the slot host_ holds by reference, so host redraws reach the canvas from now on.
    canvas_handle_ = canvas_;
    auto* layout = new QVBoxLayout(&root_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(canvas_);
    // The virtual call happens at paint time, after construction, so a subclass's draw_screen is
    // the one used.
    canvas_->on_draw = [this](ui::Canvas& canvas) { draw_screen(canvas); };
    canvas_->setFocus();
}

void TarnwickApp::migrate_and_load() {
    try {
        prepare_data_dir(paths_.data_dir, paths_.legacy_dirs);
    } catch (const std::exception& error) {
        // A failed migration blocks saving, but loading still goes ahead.
        history_.block_saving();
        history_.report_persistence_error(
            std::string("Could not migrate saved history: ") + error.what() +
            ". Original files are unchanged. Restart after fixing the problem.");
    }
    history_.load_session_history();
    const Json& shots = store_.session_shots();
    // The last shot of the session is selected; an empty session selects nothing.
    if (!shots.empty()) store_.select_shot(static_cast<int>(shots.size()) - 1);
}

void TarnwickApp::draw_screen(ui::Canvas& canvas) {
    // The background fills the canvas first, then the toast and storage banner are drawn on top.
    canvas.rectangle(0, 0, canvas.width(), canvas.height(), ui::theme::color(ui::theme::Role::BG));
    ui::draw_toast(canvas, ui_);
    ui::draw_storage_banner(canvas, ui_);
}

} // namespace twk
