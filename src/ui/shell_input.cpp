#include "shots/notices.h"
#include "ui/pages.h"
#include "ui/shell.h"

#include <algorithm>

namespace twk::ui {

// A click goes to the topmost thing that can take it: an open dialog swallows every click, an
// open menu closes on a click outside it, and only then do the page's own face and tabs, the
// drawer, the rail, the header and the page's remaining controls get their turn.
void Shell::handle_mouse_press(double x, double y) {
    UiState& ui = model_.ui;
    if (ui.show_pairing_modal) {
        // Without a pairing flow there is nothing to act on: the dialog just closes.
        if (!layers_.pairing.click) {
            ui.show_pairing_modal = false;
            model_.host.redraw();
        } else {
            layers_.pairing.click(*this, x, y);
        }
        return;
    }
    struct Modal {
        bool open;
        Layer& layer;
    };
    if (ui.show_board_assign_modal) {
        if (layers_.board_assign.click) layers_.board_assign.click(*this, x, y);
        return;
    }
    if (ui.show_aim_modal) {
        click_aim_dialog(x, y);
        return;
    }
    for (const Modal& modal : {Modal{ui.show_spec_editor_modal, layers_.spec_editor},
                               Modal{ui.show_autofill_modal, layers_.autofill},
                               Modal{ui.show_custom_club_modal, layers_.custom_club}}) {
        if (!modal.open) continue;
        if (modal.layer.click) modal.layer.click(*this, x, y);
        return;
    }
    if (ui.show_session_dropdown) {
        click_session_menu(x, y);
        return;
    }
    if (ui.show_filter_dropdown) {
        click_filter_menu(x, y);
        return;
    }
    if (ui.show_tools_menu) {
        if (layers_.tools_menu.click) layers_.tools_menu.click(*this, x, y);
        ui.show_tools_menu = false;
        model_.host.redraw();
        return;
    }
    if (ui.show_club_menu) {
        if (layers_.club_menu.click && layers_.club_menu.click(*this, x, y)) return;
        ui.show_club_menu = false;
        model_.host.redraw();
        return;
    }
    const PageEntry& page = page_for_mode(ui.view_mode);
    if (page.early_click && page.early_click(*this, x, y)) return;
    if (click_drawer_toggle(x, y)) return;
    if (!ui.sidebar_collapsed && click_drawer_cards(x, y)) return;
    if (click_rail(x, y)) return;
    if (click_header(x, y)) return;
    if (click_drawer_controls(x, y)) return;
    if (page.click) page.click(*this, x, y);
}

bool Shell::click_aim_dialog(double x, double y) {
    AimCalibration& aim = model_.aim;
    if (is_hit(hits_.aim_distance_rect, x, y)) {
        aim.activate_measure_field("distance");
    } else if (is_hit(hits_.aim_lateral_rect, x, y)) {
        aim.activate_measure_field("lateral");
    } else if (is_hit(hits_.aim_apply_rect, x, y)) {
        // The button is disabled until the typed values give an offset.
        if (hits_.aim_apply_enabled) aim.apply_aim_measurements();
    } else if (is_hit(hits_.aim_cancel_rect, x, y) || !is_hit(hits_.aim_modal_rect, x, y)) {
        aim.close_measure_dialog();
    }
    return true;
}

bool Shell::click_session_menu(double x, double y) {
    UiState& ui = model_.ui;
    SessionStore& store = model_.store;
    const HitItem<int>* row = item_at(hits_.session_menu_items, x, y);
    if (row == nullptr) {
        ui.show_session_dropdown = false;
        model_.host.redraw();
        return true;
    }
    const int code = row->payload;
    if (code >= 0)
        store.switch_session(static_cast<size_t>(code));
    else if (code <= SESSION_MENU_DELETE_BASE)
        store.delete_session(static_cast<size_t>(SESSION_MENU_DELETE_BASE - code));
    else if (code == SESSION_MENU_NEW)
        store.create_new_session();
    else if (code == SESSION_MENU_RENAME)
        store.rename_active_session();
    else if (code == SESSION_MENU_CLEAR_EMPTY)
        store.delete_empty_sessions();
    else if (code == SESSION_MENU_NOTES)
        store.edit_session_notes();
    model_.host.redraw();
    return true;
}

bool Shell::click_filter_menu(double x, double y) {
    UiState& ui = model_.ui;
    if (const HitItem<std::string>* row = item_at(hits_.filter_menu_items, x, y)) {
        model_.store.set_club_filter(row->payload);
    }
    ui.show_filter_dropdown = false;
    model_.host.redraw();
    return true;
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
    if (const HitItem<size_t>* mark = item_at(hits_.design_shot_delete_rects, x, y)) {
        const size_t index = mark->payload;
        const Json& shots = model_.store.session_shots();
        if (shots.is_array() && index < shots.size()) model_.store.delete_shot(index);
        return true;
    }
    if (const HitItem<size_t>* card = item_at(hits_.design_shot_card_rects, x, y)) {
        select_shot(card->payload);
        return true;
    }
    return false;
}

bool Shell::click_rail(double x, double y) {
    const HitItem<int>* item = item_at(hits_.mode_pill_rects, x, y);
    if (item == nullptr) return false;
    close_header_menus();
    set_mode(item->payload);
    return true;
}

bool Shell::click_header(double x, double y) {
    UiState& ui = model_.ui;
    if (is_hit(hits_.design_club_btn_rect, x, y)) {
        ui.show_club_menu = !ui.show_club_menu;
        ui.show_tools_menu = false;
    } else if (is_hit(hits_.design_dexterity_btn_rect, x, y)) {
        // Saved with the next change that writes the history.
        model_.equipment.is_left_handed = !model_.equipment.is_left_handed;
        close_header_menus();
    } else if (is_hit(hits_.design_tools_btn_rect, x, y)) {
        ui.show_tools_menu = !ui.show_tools_menu;
        ui.show_club_menu = false;
    } else if (is_hit(hits_.design_fullscreen_btn_rect, x, y)) {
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
    if (is_hit(hits_.sidebar_session_btn_rect, x, y)) {
        ui.show_session_dropdown = !ui.show_session_dropdown;
        ui.show_filter_dropdown = false;
    } else if (is_hit(hits_.sidebar_new_sess_btn_rect, x, y)) {
        model_.store.create_new_session();
    } else if (is_hit(hits_.sidebar_filter_btn_rect, x, y)) {
        ui.show_filter_dropdown = !ui.show_filter_dropdown;
        ui.show_session_dropdown = false;
    } else if (is_hit(hits_.sidebar_clear_btn_rect, x, y)) {
        model_.store.clear_session();
    } else {
        return false;
    }
    model_.host.redraw();
    return true;
}

// Keys go to an open editor first, which takes every key; otherwise they are shortcuts, and
// open menus stay open.
void Shell::handle_key_press(const KeyPress& key) {
    UiState& ui = model_.ui;
    if (ui.show_board_assign_modal) {
        if (layers_.board_assign.key) layers_.board_assign.key(*this, key);
        return;
    }
    if (ui.show_aim_modal) {
        model_.aim.measure_dialog_key(key.key, key.character);
        return;
    }
    for (auto [open, layer] : {std::pair<bool, Layer*>{ui.show_spec_editor_modal, &layers_.spec_editor},
                               std::pair<bool, Layer*>{ui.show_autofill_modal, &layers_.autofill},
                               std::pair<bool, Layer*>{ui.show_custom_club_modal, &layers_.custom_club}}) {
        if (!open) continue;
        if (layer->key) layer->key(*this, key);
        return;
    }
    run_shortcut(key);
}

void Shell::run_shortcut(const KeyPress& key) {
    const std::string& name = key.key;
    const std::string& c = key.character;
    if (name == "Escape") {
        if (actions_.close_window) actions_.close_window();
        return;
    }
    if (name == "F11" || c == "f" || c == "F") return toggle_fullscreen();
    if (name == "Tab" || c == "m" || c == "M") return cycle_mode();
    if (name.size() == 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '5') {
        const size_t n = static_cast<size_t>(name[1] - '1');
        const std::vector<std::string> clubs =
            layers_.fitting_clubs ? layers_.fitting_clubs(*this) : std::vector<std::string>{};
        if (n >= clubs.size()) return;
        model_.equipment.current_club = clubs[n];
        show_notice(model_.ui, model_.host, "Switched to " + clubs[n], 2000);
        model_.host.redraw();
        return;
    }
    if (!name.empty() && name != c) return; // other named keys (arrows, F6 ...) do nothing
    static const std::pair<const char*, int> modes[] = {
        {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"b", 6}, {"B", 6},
        {"7", 7}, {"8", 8}, {"w", 8}, {"W", 8}, {"0", 0}, {"p", 0}, {"P", 0},
    };
    for (const auto& [character, mode] : modes) {
        if (c == character) return set_mode(mode);
    }
    if (c == "s" || c == "S") return toggle_sidebar();
    if (c == "r" || c == "R") {
        model_.store.rename_active_session();
        model_.host.redraw();
        return;
    }
    if (c == "c" || c == "C") {
        model_.store.clear_session();
        model_.host.redraw();
    }
}

void Shell::handle_scroll_delta(int step, double mouse_x) {
    UiState& ui = model_.ui;
    if (!ui.sidebar_collapsed && mouse_x > 64 && mouse_x <= ui.sidebar_width) return;
    if (ui.view_mode == 4) {
        const Json& shots = model_.store.session_shots();
        const int count = shots.is_array() ? static_cast<int>(shots.size()) : 0;
        view_.table_scroll_offset = std::clamp(view_.table_scroll_offset + step, 0, std::max(0, count - 8));
        model_.host.redraw();
    } else if (ui.view_mode == 6) {
        const Json& bag = model_.equipment.bag;
        const int clubs = bag.is_array() ? static_cast<int>(bag.size()) : 0;
        view_.bag_scroll_offset =
            std::clamp(view_.bag_scroll_offset + 30 * step, 0, std::max(0, 72 * clubs - 300));
        model_.host.redraw();
    }
}

} // namespace twk::ui
