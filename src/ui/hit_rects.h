#pragma once

#include "analytics/strike.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace twk::ui {

// A clickable rectangle in canvas pixels, inclusive on all four edges.
struct Rect {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool contains(double x, double y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
    bool operator==(const Rect&) const = default;
};

inline bool is_hit(const std::optional<Rect>& rect, double x, double y) {
    return rect && rect->contains(x, y);
}

// A rectangle of a list of clickable items, with what the click means.
template <class Payload> struct HitItem {
    Rect rect;
    Payload payload;
};

// The first item under the point, or nullptr.
template <class Payload>
const HitItem<Payload>* item_at(const std::vector<HitItem<Payload>>& items, double x, double y) {
    for (const auto& item : items) {
        if (item.rect.contains(x, y)) return &item;
    }
    return nullptr;
}

// Codes of the session menu's rows besides a session index to switch to.
inline constexpr int SESSION_MENU_DELETE_BASE = -1000; // -1000 - index deletes that session
inline constexpr int SESSION_MENU_NEW = -1;
inline constexpr int SESSION_MENU_RENAME = -2;
inline constexpr int SESSION_MENU_CLEAR_EMPTY = -3;
inline constexpr int SESSION_MENU_NOTES = -4;

// Everything clickable the last redraw drew. Rebuilt from nothing on every redraw, so a click
// can only ever land on what is on the screen.
struct HitRects {
    std::map<int, Rect> design_mode_rects;     // rail: view mode to its item
    std::vector<HitItem<int>> mode_pill_rects; // the same, as a list menus can anchor to
    std::optional<Rect> design_club_btn_rect;
    std::optional<Rect> design_dexterity_btn_rect;
    std::optional<Rect> design_tools_btn_rect;
    std::optional<Rect> design_fullscreen_btn_rect;
    std::optional<Rect> design_sidebar_toggle_rect;
    std::vector<HitItem<size_t>> design_shot_card_rects; // payload: index in the active session
    std::vector<HitItem<size_t>> design_shot_delete_rects;
    std::vector<HitItem<std::string>> design_dispersion_tab_rects;

    std::optional<Rect> sidebar_session_btn_rect;
    std::optional<Rect> sidebar_new_sess_btn_rect;
    std::optional<Rect> sidebar_filter_btn_rect;
    std::optional<Rect> sidebar_clear_btn_rect;

    std::vector<HitItem<int>> session_menu_items;
    std::vector<HitItem<std::string>> filter_menu_items;
    std::vector<HitItem<std::string>> club_menu_items;
    std::vector<HitItem<std::string>> tools_menu_items;

    // The aim-measure dialog.
    std::optional<Rect> aim_modal_rect;
    std::optional<Rect> aim_distance_rect;
    std::optional<Rect> aim_lateral_rect;
    std::optional<Rect> aim_apply_rect;
    std::optional<Rect> aim_cancel_rect;
    bool aim_apply_enabled = false;

    // The contact face the current page drew, where a click marks the strike, and the link
    // that clears a mark.
    std::optional<Rect> contact_face_rect;
    std::optional<FaceGeometry> contact_face_geometry;
    std::optional<Rect> contact_clear_rect;

    // The header's buttons under the names the menus anchor to.
    const std::optional<Rect>& club_btn_rect() const { return design_club_btn_rect; }
    const std::optional<Rect>& dexterity_btn_rect() const { return design_dexterity_btn_rect; }
    const std::optional<Rect>& tools_btn_rect() const { return design_tools_btn_rect; }
    const std::optional<Rect>& fullscreen_btn_rect() const { return design_fullscreen_btn_rect; }
};

} // namespace twk::ui
