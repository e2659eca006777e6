#include "core/text.h"
#include "ui/shell.h"

#include <array>
#include <utility>

namespace twk::ui {

// An open layer that nothing is registered for would take every click and key and show
// nothing: it is reported, closed, and the input goes on as if it had not been open.
const Layer* Shell::first_open_layer(bool wants_keys) {
    for (const LayerId& id : open_layers(model_.ui)) {
        const Layer* layer = layers_.find(id);
        if (layer == nullptr) {
            console("[!] The " + layer_name(id) + " was open with nothing registered to show it; closed");
            close_layer(model_.ui, id);
            model_.host.redraw();
            continue;
        }
        if (!wants_keys || layer->key) return layer;
    }
    return nullptr;
}

// A click goes to the topmost thing that can take it: an open dialog or menu takes every
// click (and closes on one outside it when it is that kind), and only then do the page's own
// face and tabs, the drawer, the rail, the header and the page's remaining controls get their
// turn.
void Shell::handle_mouse_press(double x, double y) {
    if (const Layer* layer = first_open_layer(false)) {
        const bool on_layer = layer->click && layer->click(*this, x, y);
        if (!on_layer && layer->closes_on_outside_click) close_layer(model_.ui, layer->id);
        model_.host.redraw();
        return;
    }
    const Page& page = pages_.page_for(model_.ui.view_mode);
    if (page.early_click && page.early_click(*this, x, y)) return;
    if (click_drawer_toggle(x, y)) return;
    if (!model_.ui.sidebar_collapsed && click_drawer_cards(x, y)) return;
    if (click_rail(x, y)) return;
    if (click_header(x, y)) return;
    if (click_drawer_controls(x, y)) return;
    if (page.click) page.click(*this, x, y);
}

bool Shell::click_drawer_toggle(double x, double y) {
    const UiState& ui = model_.ui;
    bool toggle = false;
    if (ui.sidebar_collapsed) {
        toggle = Rect{64, 54, 92, 98}.contains(x, y) || Rect{64, 52, 92, 100}.contains(x, y);
    } else {
        const double x1 = ui.sidebar_width;
        toggle = Rect{x1 - 34, 144, x1, 184}.contains(x, y) || Rect{x1 - 48, 138, x1 + 8, 194}.contains(x, y);
    }
    if (toggle) toggle_design_sidebar();
    return toggle;
}

bool Shell::click_drawer_cards(double x, double y) {
    if (const HitItem<size_t>* mark = item_at(chrome_.design_shot_delete_rects, x, y)) {
        const size_t index = mark->payload;
        const Json& shots = model_.store.session_shots();
        if (shots.is_array() && index < shots.size()) model_.store.delete_shot(index);
        return true;
    }
    if (const HitItem<size_t>* card = item_at(chrome_.design_shot_card_rects, x, y)) {
        select_shot(card->payload);
        return true;
    }
    return false;
}

bool Shell::click_rail(double x, double y) {
    const HitItem<View>* item = item_at(chrome_.mode_pill_rects, x, y);
    if (item == nullptr) return false;
    close_header_menus();
    set_mode(item->payload);
    return true;
}

// A header button opens its menu in place of any other, or closes it when it is open.
bool Shell::click_header(double x, double y) {
    UiState& ui = model_.ui;
    const auto toggle = [&ui](Menu menu) {
        if (ui.menu == menu)
            ui.menu.reset();
        else
            ui.menu = menu;
    };
    if (is_hit(chrome_.design_club_btn_rect, x, y)) {
        toggle(Menu::club);
    } else if (is_hit(chrome_.design_dexterity_btn_rect, x, y)) {
        // Saved with the next change that writes the history.
        model_.equipment.is_left_handed = !model_.equipment.is_left_handed;
        close_header_menus();
    } else if (is_hit(chrome_.design_tools_btn_rect, x, y)) {
        toggle(Menu::tools);
    } else if (is_hit(chrome_.design_fullscreen_btn_rect, x, y)) {
        toggle_fullscreen();
        return true;
    } else {
        return false;
    }
    model_.host.redraw();
    return true;
}

bool Shell::click_drawer_controls(double x, double y) {
    UiState& ui = model_.ui;
    if (ui.sidebar_collapsed || !(x > 64 && x <= ui.sidebar_width)) return false;
    if (is_hit(chrome_.sidebar_session_btn_rect, x, y)) {
        ui.menu = ui.menu == Menu::session ? std::nullopt : std::optional(Menu::session);
    } else if (is_hit(chrome_.sidebar_new_sess_btn_rect, x, y)) {
        model_.store.create_new_session();
        close_layer(ui, Menu::session);
    } else if (is_hit(chrome_.sidebar_filter_btn_rect, x, y)) {
        ui.menu = ui.menu == Menu::filter ? std::nullopt : std::optional(Menu::filter);
    } else if (is_hit(chrome_.sidebar_clear_btn_rect, x, y)) {
        model_.store.clear_session();
    } else {
        return false;
    }
    model_.host.redraw();
    return true;
}

// Keys go to the first open dialog that takes keys, which takes every key; then to the page;
// otherwise they are shortcuts, and open menus stay open.
void Shell::handle_key_press(const KeyPress& key) {
    if (const Layer* layer = first_open_layer(true)) {
        layer->key(*this, key);
        return;
    }
    const Page& page = pages_.page_for(model_.ui.view_mode);
    if (page.key && page.key(*this, key)) return;
    run_shortcut(key);
}

void Shell::run_shortcut(const KeyPress& key) {
    const std::string& c = key.character;
    switch (key.key) {
    case Key::escape:
        if (actions_.close_window) actions_.close_window();
        return;
    case Key::f11:
        return toggle_fullscreen();
    case Key::tab:
        return cycle_mode();
    case Key::character:
        break;
    default:
        if (const int n = function_key_number(key.key); n >= 1 && n <= 5) {
            const std::vector<std::string> clubs =
                fitting_clubs ? fitting_clubs(*this) : std::vector<std::string>{};
            if (static_cast<size_t>(n) > clubs.size()) return;
            const std::string& club = clubs[static_cast<size_t>(n - 1)];
            model_.equipment.current_club = club;
            model_.host.notify("Switched to " + club, 2000);
            model_.host.redraw();
        }
        return; // other named keys (arrows, F6 ...) do nothing
    }
    if (c == "f" || c == "F") return toggle_fullscreen();
    if (c == "m" || c == "M") return cycle_mode();
    static constexpr std::array<std::pair<std::string_view, View>, 15> pages = {{
        {"1", View::club_studio},
        {"2", View::range},
        {"3", View::dispersion},
        {"4", View::shot_table},
        {"5", View::big_numbers},
        {"6", View::my_bag},
        {"b", View::my_bag},
        {"B", View::my_bag},
        {"7", View::fitting},
        {"8", View::swing_lab},
        {"w", View::swing_lab},
        {"W", View::swing_lab},
        {"0", View::divot_focus},
        {"p", View::divot_focus},
        {"P", View::divot_focus},
    }};
    for (const auto& [character, view] : pages) {
        if (c == character) return set_mode(view);
    }
    if (c == "s" || c == "S") return toggle_sidebar();
    if (c == "r" || c == "R") {
        if (model_.store.rename_active_session()) close_layer(model_.ui, Menu::session);
        model_.host.redraw();
        return;
    }
    if (c == "c" || c == "C") {
        model_.store.clear_session();
        model_.host.redraw();
    }
}

void Shell::handle_scroll_delta(int step, double mouse_x) {
    const UiState& ui = model_.ui;
    if (!ui.sidebar_collapsed && mouse_x > 64 && mouse_x <= ui.sidebar_width) return;
    const Page& page = pages_.page_for(ui.view_mode);
    if (page.scroll && page.scroll(*this, step)) model_.host.redraw();
}

} // namespace twk::ui
