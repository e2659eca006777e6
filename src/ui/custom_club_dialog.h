#pragma once

#include "ui/hit_rects.h"
#include "ui/layers.h"

#include <optional>
#include <string>

namespace twk::ui {

class Shell;

// What the golfer has typed into the custom-club dialog.
struct CustomClubState {
    std::string input_text;
};

// Where the dialog's controls were drawn in the last redraw.
struct CustomClubHits {
    std::optional<Rect> modal;
    std::optional<Rect> input;
    std::optional<Rect> add;
    std::optional<Rect> cancel;
};

// Opens the dialog empty, closing the menus.
void open_custom_club_modal(Shell& shell);
// Adds the club (trimmed; a blank name does nothing), closes the club menu and the dialog,
// and opens the club-spec editor on it when it was new to the bag.
void add_custom_club(Shell& shell, const std::string& name);
// The dialog drawn over the window, taking every click inside it and every key while open.
Layer custom_club_dialog_layer();

} // namespace twk::ui
