#pragma once

#include "core/channels.h"
#include "core/host.h"
#include "overlay/layout.h"
#include "pressure/desktop/desktop_pressure.h"
#include "shots/aim_calibration.h"
#include "shots/club_statistics.h"
#include "shots/combine_session.h"
#include "shots/equipment.h"
#include "shots/equipment_manager.h"
#include "shots/player_index.h"
#include "shots/session_history.h"
#include "shots/session_store.h"
#include "ui/assets.h"
#include "ui/canvas.h"
#include "ui/display_shots.h"
#include "ui/hit_rects.h"
#include "ui/key.h"
#include "ui/layers.h"
#include "ui/materials.h"
#include "ui/pages.h"
#include "ui/shot_values.h"
#include "ui/state_by_type.h"
#include "ui/surfaces.h"
#include "ui/text_measure.h"
#include "ui/ui_state.h"

#include <functional>
#include <string>
#include <vector>

namespace twk::ui {

// The application state the shell draws and changes.
struct ShellModel {
    UiState& ui;
    SessionStore& store;
    SessionHistory& history;
    EquipmentState& equipment;
    EquipmentManager& equipment_manager;
    AimCalibration& aim;
    PlayerIndex& player_index;
    CombineSession& combine;
    ClubStatistics& statistics;
    Channels& channels;
    Host& host;
    // The balance boards' side of the desktop; nothing where the program runs without it.
    DesktopPressure* pressure = nullptr;
};

// What only the window itself can do.
struct WindowActions {
    std::function<void(bool)> set_fullscreen;
    std::function<void()> close_window;
    std::function<void(const std::string& url)> open_url;
    std::function<void(const std::string& text)> set_clipboard; // throws when it cannot
};

// The club studio's toolbar bottom for a page width (also where "READY FOR SHOT" centres).
int studio_top_bar_h(double avail_w);

// The application's window content: draws every frame from the state and routes input to the
// control under the pointer. It draws the chrome (rail, header, drawer) itself; pages, menus
// and dialogs are registered with it and keep their own state, reached by type.
class Shell {
public:
    Shell(ShellModel model, WindowActions actions, std::filesystem::path assets_folder);

    // Draws the whole screen, in the fixed order: drawer, rail, header, page, the open menus
    // and dialogs bottom-up, the toast and the storage banner.
    void draw_screen(Canvas& canvas);

    void handle_mouse_press(double x, double y);
    void handle_key_press(const KeyPress& key);
    // One wheel step: -1 away from the user, +1 towards.
    void handle_scroll_delta(int step, double mouse_x);

    void set_mode(View view);
    void cycle_mode();
    void toggle_fullscreen();
    void toggle_sidebar();
    void toggle_design_sidebar();
    void launch_3d_range();
    void copy_to_clipboard(const std::string& text);
    // Makes a shot of the active session the current shot (what a drawer card does).
    void select_shot(size_t index);

    ShellModel& model() { return model_; }
    UiState& ui() { return model_.ui; }
    PageRegistry& pages() { return pages_; }
    LayerStack& layers() { return layers_; }
    // The rail's, header's and drawer's rectangles of the last redraw.
    const ChromeRects& chrome() const { return chrome_; }
    // A page's or dialog's view state (scroll offsets, sub-modes, typed drafts, what it worked
    // out from the shots): kept for as long as the window lives.
    template <class T> T& state() { return states_.get<T>(); }
    // What a page or dialog registered while drawing the last redraw; every redraw starts
    // them afresh, so a click can only land on what is on the screen.
    template <class T> T& hits() { return hits_.get<T>(); }

    ImageAssets& images() { return images_; }
    DisplayShots& shots() { return shots_; }
    TextMeasure& text() { return text_; }
    SurfaceCache& surfaces() { return surfaces_; }
    double text_width(Canvas& canvas, std::string_view text, const Font& font) {
        return text_.width(canvas, text, font);
    }

    // The page's left edge.
    double page_offset_x() const;

    // Whether the Nova source is wanted by the golfer.
    std::function<bool()> nova_wanted;
    // The clubs F1 to F5 switch to: the fitting page's list.
    std::function<std::vector<std::string>(Shell&)> fitting_clubs = [](Shell& shell) {
        return shell.model().statistics.get_fitting_clubs();
    };
    // The overlay layout file the divot view reads the floor projector's calibration from.
    std::filesystem::path overlay_layout_file = overlay::layout_file();

private:
    ShellModel model_;
    WindowActions actions_;
    ImageAssets images_;
    DisplayShots shots_;
    TextMeasure text_;
    SurfaceCache surfaces_;
    PageRegistry pages_;
    LayerStack layers_;
    StateByType states_;
    StateByType hits_;
    ChromeRects chrome_;

    // Generated surfaces, rebuilt when their size changes.
    Image header_background_;
    Image drawer_texture_;

    void guarded(std::string_view what, const std::function<void()>& draw);
    void draw_rail(Canvas& canvas, int h);
    void draw_collapsed_gutter(Canvas& canvas, int h);
    void draw_header(Canvas& canvas, int w);
    void draw_source_status(Canvas& canvas, double club_button_x1);
    void draw_drawer(Canvas& canvas, int h);
    void draw_shot_card(Canvas& canvas, size_t index, const Json& shot, double y, double height,
                        bool selected);
    void draw_page(Canvas& canvas, int w, int h, const ShotValues& values, bool smash_clamped);
    void draw_layers(Canvas& canvas);

    // The first open layer that is registered, after closing (and reporting) any open layer
    // nothing is registered for; null when none is open.
    const Layer* first_open_layer(bool wants_keys);
    bool click_drawer_toggle(double x, double y);
    bool click_drawer_cards(double x, double y);
    bool click_rail(double x, double y);
    bool click_header(double x, double y);
    bool click_drawer_controls(double x, double y);
    void run_shortcut(const KeyPress& key);
    void close_header_menus();
};

} // namespace twk::ui
