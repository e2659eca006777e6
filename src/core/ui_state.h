#pragma once

#include <optional>
#include <string>

namespace twk {

// Interface state that components outside the interface layer read or set: which menus are
// open and the two notices along the bottom of the window.
struct UiState {
    int view_mode = 9;
    bool sidebar_collapsed = false;
    int sidebar_width = 300;
    bool fullscreen = false;

    bool show_session_dropdown = false;
    bool show_filter_dropdown = false;
    bool show_club_menu = false;
    bool show_tools_menu = false;
    bool show_spec_editor_modal = false;
    bool show_autofill_modal = false;
    bool show_custom_club_modal = false;
    bool show_aim_modal = false;
    bool show_board_assign_modal = false;
    bool show_pairing_modal = false;

    // The transient notice (the toast) and the storage-error strip.
    std::optional<std::string> copy_feedback;
    std::optional<std::string> persistence_error;
};

} // namespace twk
