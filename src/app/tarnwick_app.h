#pragma once

#include "app/qt_host.h"
#include "core/channels.h"
#include "core/user_data.h"
#include "overlay/obs_state.h"
#include "pressure/desktop/desktop_pressure.h"
#include "pressure/manager/pressure_manager.h"
#include "shots/aim_calibration.h"
#include "shots/club_statistics.h"
#include "shots/combine_session.h"
#include "shots/equipment.h"
#include "shots/equipment_manager.h"
#include "shots/intake.h"
#include "shots/player_index.h"
#include "shots/session_history.h"
#include "shots/session_list.h"
#include "shots/session_store.h"
#include "ui/ui_state.h"

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <vector>

namespace twk {

namespace ui {
class Canvas;
class CanvasWidget;
} // namespace ui

// Where this run keeps and finds its files.
struct AppPaths {
    std::filesystem::path data_dir;
    std::vector<std::filesystem::path> legacy_dirs;
    std::filesystem::path assets_dir;
    std::filesystem::path data_files_dir; // club_specs_db.json and the other tables
    std::filesystem::path aim_file;

    static AppPaths for_this_run();
    std::filesystem::path history() const { return data_dir / HISTORY_NAME; }
};

// The application on the main window: it owns the golfer's state and composes the components
// that change it; it draws through the canvas that fills the window.
class TarnwickApp {
public:
    // pressure: the process's balance-board manager, or nothing to run without boards.
    // overlay: the overlay server's state, which every accepted shot is pushed to (and through
    // which a shot's board capture is armed), or nothing to run without overlays.
    TarnwickApp(QWidget& root, Channels& channels, AppPaths paths, PressureManager* pressure = nullptr,
                overlay::OBSState* overlay = nullptr);
    virtual ~TarnwickApp();
    TarnwickApp(const TarnwickApp&) = delete;
    TarnwickApp& operator=(const TarnwickApp&) = delete;

    // Clears the canvas and draws everything from the current state.
    virtual void draw_screen(ui::Canvas& canvas);
    void redraw() { host_.redraw(); }

    // Timer body, every 100 ms: drains the queues and notices status changes, then tells the
    // overlay server which session a combine started from the range page belongs to.
    void poll_queue();

    SessionStore& store() { return store_; }
    SessionHistory& history() { return history_; }
    EquipmentManager& equipment_manager() { return equipment_manager_; }
    AimCalibration& aim() { return aim_; }
    ShotIntake& intake() { return intake_; }
    PlayerIndex& player_index() { return player_index_; }
    CombineSession& combine() { return combine_; }
    ClubStatistics& statistics() { return statistics_; }
    DesktopPressure& pressure() { return pressure_; }
    QtHost& host() { return host_; }
    EquipmentState& equipment() { return equipment_; }
    ui::UiState& ui_state() { return ui_; }
    const AppPaths& paths() const { return paths_; }
    QWidget& root() { return root_; }
    ui::CanvasWidget& canvas_widget() { return *canvas_; }

protected:
    QWidget& root_;
    Channels& channels_;
    AppPaths paths_;
    ui::UiState ui_;
    EquipmentState equipment_;
    SessionList sessions_;
    QWidget* canvas_handle_ = nullptr;
    QtHost host_;
    SessionHistory history_;
    SessionStore store_;
    EquipmentManager equipment_manager_;
    AimCalibration aim_;
    ShotIntake intake_;
    PlayerIndex player_index_;
    CombineSession combine_;
    ClubStatistics statistics_;
    DesktopPressure pressure_;
    ui::CanvasWidget* canvas_ = nullptr;
    QImage iron_overhead_;
    QImage iron_face_;
    QImage iron_side_;
    overlay::OBSState* overlay_ = nullptr;

private:
    void connect_overlay(overlay::OBSState& overlay);
    void create_canvas();
    void migrate_and_load();
};

} // namespace twk
