#pragma once

#include "ui/ui_state.h"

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

// The rail's, header's and drawer's rectangles of the last redraw, under the names the menus
// anchor to. Rebuilt from nothing on every redraw, so a click can only land on what is on the
// screen.
struct ChromeRects {
    std::map<View, Rect> design_mode_rects;     // rail: view to its item
    std::vector<HitItem<View>> mode_pill_rects; // the same, as a list menus can anchor to
    std::optional<Rect> design_club_btn_rect;
    std::optional<Rect> design_dexterity_btn_rect;
    std::optional<Rect> design_tools_btn_rect;
    std::optional<Rect> design_fullscreen_btn_rect;
    std::optional<Rect> design_sidebar_toggle_rect;
    std::vector<HitItem<size_t>> design_shot_card_rects; // payload: index in the active session
    std::vector<HitItem<size_t>> design_shot_delete_rects;

    std::optional<Rect> sidebar_session_btn_rect;
    std::optional<Rect> sidebar_new_sess_btn_rect;
    std::optional<Rect> sidebar_filter_btn_rect;
    std::optional<Rect> sidebar_clear_btn_rect;

    const std::optional<Rect>& club_btn_rect() const { return design_club_btn_rect; }
    const std::optional<Rect>& dexterity_btn_rect() const { return design_dexterity_btn_rect; }
    const std::optional<Rect>& tools_btn_rect() const { return design_tools_btn_rect; }
    const std::optional<Rect>& fullscreen_btn_rect() const { return design_fullscreen_btn_rect; }
};

} // namespace twk::ui
