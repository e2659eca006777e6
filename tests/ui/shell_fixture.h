#pragma once

#include "core/user_data.h"
#include "support/test_support.h"
#include "ui/recording_canvas.h"
#include "ui/shell.h"

#include <string>
#include <vector>

namespace twk::testing {

// A shell over real state (session store, equipment, aim calibration) with a host whose
// dialogs are scripted, whose notices show in the interface state, and whose window actions
// are recorded.
struct ShellFixture {
    ShellFixture() = default;
    // A shell that draws with the artwork of that folder.
    explicit ShellFixture(std::filesystem::path artwork) : assets(std::move(artwork)) {}

    TempDir dir;
    std::filesystem::path assets = dir / "assets";
    ui::UiState ui;
    EquipmentState equipment;
    ManualHost host{&ui};
    SessionList sessions;
    SessionHistory history{dir / "history.json", sessions, equipment, host};
    SessionStore store{sessions, history, equipment, host};
    EquipmentManager equipment_manager{equipment, history, host, dir / "club_specs_db.json"};
    AimCalibration aim{host, dir / "aim.json"};
    PlayerIndex player_index{sessions, equipment, dir / INDEX_HISTORY_NAME};
    CombineSession combine{store, equipment, host, dir / COMBINE_HISTORY_NAME};
    ClubStatistics statistics{store, equipment, aim};
    Channels channels;
    std::vector<std::string> actions;
    ui::Shell shell{model(), recorded_actions(), assets};

    ui::ShellModel model() {
        return ui::ShellModel{ui,      store,      history,  equipment, equipment_manager, aim, player_index,
                              combine, statistics, channels, host};
    }

    ui::WindowActions recorded_actions() {
        ui::WindowActions result;
        result.set_fullscreen = [this](bool on) {
            actions.push_back(on ? "fullscreen on" : "fullscreen off");
        };
        result.close_window = [this] { actions.push_back("close"); };
        result.open_url = [this](const std::string& url) { actions.push_back("open " + url); };
        result.set_clipboard = [this](const std::string& text) { actions.push_back("clipboard " + text); };
        return result;
    }

    // Adds shots to the active session; the last one becomes current.
    void add_shots(int count, const std::vector<std::string>& clubs = {"7 Iron"}) {
        for (int i = 0; i < count; ++i)
            store.append_shot(make_shot(i + 1, clubs[static_cast<size_t>(i) % clubs.size()]));
    }

    // Writes the history file, loads it and makes the active session's last shot current.
    void load(const Json& document) {
        write_file(dir / "history.json", dump_json(document));
        history.load_session_history();
        const Json& shots = store.session_shots();
        if (shots.is_array() && !shots.empty()) store.select_shot(static_cast<int>(shots.size()) - 1);
    }

    ui::RecordingCanvas draw(int w = 1600, int h = 900) {
        ui::RecordingCanvas canvas(w, h);
        shell.draw_screen(canvas);
        return canvas;
    }

    // A click where the last frame put things; the frame is drawn first like the window does.
    void click(double x, double y, int w = 1600, int h = 900) {
        draw(w, h);
        shell.handle_mouse_press(x, y);
    }

    // A key by the window system's name for it ("Escape", "F2"), or by what it types.
    void key(const std::string& name, const std::string& character = "") {
        draw();
        shell.handle_key_press(ui::key_named(name, character));
    }
};

} // namespace twk::testing
