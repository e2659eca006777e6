#pragma once

#include "core/channels.h"
#include "core/host.h"
#include "core/ui_state.h"
#include "shots/aim_calibration.h"
#include "shots/equipment.h"
#include "shots/session_store.h"
#include "ui/assets.h"
#include "ui/canvas.h"
#include "ui/display_shots.h"
#include "ui/hit_rects.h"
#include "ui/materials.h"
#include "ui/shot_values.h"
#include "ui/surfaces.h"
#include "ui/text_measure.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace twk::ui {

// The application state the shell draws and changes.
struct ShellModel {
    UiState& ui;
    SessionStore& store;
    EquipmentState& equipment;
    AimCalibration& aim;
    Channels& channels;
    Host& host;
};

// What only the window itself can do.
struct WindowActions {
    std::function<void(bool)> set_fullscreen;
    std::function<void()> close_window;
    std::function<void(const std::string& url)> open_url;
    std::function<void(const std::string& text)> set_clipboard; // throws when it cannot
};

// View state of the pages that the shell's input handling changes.
struct ViewState {
    int table_scroll_offset = 0; // first visible row of the shot table
    int bag_scroll_offset = 0;   // pixels scrolled on the bag page
    std::string dispersion_view_submode = "split";
    bool dispersion_split_by_ball = false;
    double dispersion_splitter_ratio = 0.62;
    double fitting_splitter_ratio = 0.52;
};

// A key as the window reports it: the key's name for Escape, Return, KP_Enter, Tab, BackSpace
// and the function keys (F1 ... F12), and the character it types.
struct KeyPress {
    std::string key;
    std::string character;
};

class Shell;

// Menus and dialogs that other parts of the program draw over the page. Each slot stays
// empty until its part exists; an open flag with an empty slot draws nothing.
struct Layer {
    std::function<void(Canvas&, Shell&)> draw;
    // A click while the layer is open; true when the layer took it.
    std::function<bool(Shell&, double x, double y)> click;
    std::function<void(Shell&, const KeyPress&)> key;
};

struct LaterLayers {
    Layer club_menu;
    Layer tools_menu;
    Layer spec_editor;
    Layer autofill;
    Layer custom_club;
    Layer board_assign; // drawn inside the page palette
    Layer pairing;
    // The clubs F1 to F5 switch to (the fitting page's list).
    std::function<std::vector<std::string>(Shell&)> fitting_clubs;
};

// Where a page draws and what it is given.
struct PageContext {
    Canvas& canvas;
    Shell& shell;
    double offset_x;
    double avail_w;
    double h;
    int top_bar_h;
    const ShotValues& values;
    bool smash_clamped;
};

// The club studio's toolbar bottom for a page width (also where "READY FOR SHOT" centres).
int studio_top_bar_h(double avail_w);

// The application's window content: draws every frame from the state and routes input to the
// control under the pointer. Holds nothing of its own but caches and the rectangles of the
// last redraw.
class Shell {
public:
    Shell(ShellModel model, WindowActions actions, std::filesystem::path assets_folder);

    // Draws the whole screen, in the fixed order: drawer, rail, header, page, one menu, one
    // dialog, the pairing dialogs, the toast and the storage banner.
    void draw_screen(Canvas& canvas);

    void handle_mouse_press(double x, double y);
    void handle_key_press(const KeyPress& key);
    // One wheel step: -1 away from the user, +1 towards.
    void handle_scroll_delta(int step, double mouse_x);

    void set_mode(int mode);
    void cycle_mode();
    void toggle_fullscreen();
    void toggle_sidebar();
    void toggle_design_sidebar();
    void launch_3d_range();
    void copy_to_clipboard(const std::string& text);
    // Makes a shot of the active session the current shot (what a drawer card does).
    void select_shot(size_t index);

    ShellModel& model() { return model_; }
    ViewState& view() { return view_; }
    const HitRects& hits() const { return hits_; }
    HitRects& hits() { return hits_; }
    LaterLayers& layers() { return layers_; }
    ImageAssets& images() { return images_; }
    DisplayShots& shots() { return shots_; }
    TextMeasure& text() { return text_; }
    SurfaceCache& surfaces() { return surfaces_; }

    // What a page worked out from the shots and keeps between redraws, one kind per name; the
    // page itself decides when it is stale.
    template <class T> T& memo(std::string_view name) {
        auto found = memos_.find(name);
        if (found == memos_.end()) found = memos_.emplace(std::string(name), std::make_shared<T>()).first;
        return *static_cast<T*>(found->second.get());
    }
    double text_width(Canvas& canvas, std::string_view text, const Font& font) {
        return text_.width(canvas, text, font);
    }

    // The page's left edge and width for a canvas width.
    double page_offset_x() const;

    // Whether the Nova source is wanted by the golfer.
    std::function<bool()> nova_wanted;

private:
    ShellModel model_;
    WindowActions actions_;
    ImageAssets images_;
    DisplayShots shots_;
    TextMeasure text_;
    SurfaceCache surfaces_;
    std::map<std::string, std::shared_ptr<void>, std::less<>> memos_;
    HitRects hits_;
    ViewState view_;
    LaterLayers layers_;

    // Generated surfaces, rebuilt when their size changes.
    Image header_background_;
    Image drawer_texture_;

    void guarded(const char* what, const std::function<void()>& draw);
    void draw_rail(Canvas& canvas, int h);
    void draw_collapsed_gutter(Canvas& canvas, int h);
    void draw_header(Canvas& canvas, int w);
    void draw_source_status(Canvas& canvas, double club_button_x1);
    void draw_drawer(Canvas& canvas, int h);
    void draw_shot_card(Canvas& canvas, size_t index, const Json& shot, double y, double height,
                        bool selected);
    void draw_page(Canvas& canvas, int w, int h, const ShotValues& values, bool smash_clamped);
    void draw_session_menu(Canvas& canvas);
    void draw_filter_menu(Canvas& canvas);
    void draw_aim_dialog(Canvas& canvas, int w, int h);

    bool click_aim_dialog(double x, double y);
    bool click_session_menu(double x, double y);
    bool click_filter_menu(double x, double y);
    bool click_drawer_toggle(double x, double y);
    bool click_drawer_cards(double x, double y);
    bool click_rail(double x, double y);
    bool click_header(double x, double y);
    bool click_drawer_controls(double x, double y);
    void run_shortcut(const KeyPress& key);
    void close_header_menus();
};

} // namespace twk::ui
