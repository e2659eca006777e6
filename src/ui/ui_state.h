#pragma once

#include "core/notices.h"

#include <optional>

namespace twk::ui {

// The pages of the window, by the view mode numbers the program has always used.
enum class View : int {
    divot_focus = 0,
    club_studio = 1,
    range = 2,
    dispersion = 3,
    shot_table = 4,
    big_numbers = 5,
    my_bag = 6,
    fitting = 7,
    swing_lab = 8,
    overview = 9,
    setup = 10,
    index = 11,
};

// The drop-down menus: at most one is open at a time.
enum class Menu { session, filter, tools, club };
// The editor dialogs over the page: at most one is open at a time.
enum class Dialog { aim, spec_editor, autofill, custom_club };

// Interface state on the interface thread: the page shown, the drawer, full screen, which
// menu and dialog are open, and the notices along the bottom of the window.
struct UiState : Notices {
    View view_mode = View::overview;
    bool sidebar_collapsed = false;
    int sidebar_width = 300;
    bool fullscreen = false;

    std::optional<Menu> menu;
    std::optional<Dialog> dialog;
    // The setup page's two full-screen dialogs, which may stand over an editor dialog.
    bool board_assign_open = false;
    bool pairing_open = false;
};

} // namespace twk::ui
