#pragma once

#include "ui/hit_rects.h"
#include "ui/layers.h"

#include <string>
#include <vector>

namespace twk::ui {

// What a row of the session menu does.
struct SessionMenuRow {
    enum class Action { switch_to, remove, clear_empty, notes, rename, new_session };
    Action action;
    size_t session = 0; // for switch_to and remove
    bool operator==(const SessionMenuRow&) const = default;
};

struct SessionMenuHits {
    std::vector<HitItem<SessionMenuRow>> items;
};

struct FilterMenuHits {
    std::vector<HitItem<std::string>> items; // payload: "ALL" or a club
};

// The drawer's two menus: switching, removing, naming and adding sessions, and the club filter.
Layer session_menu_layer();
Layer filter_menu_layer();

} // namespace twk::ui
