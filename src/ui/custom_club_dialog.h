#pragma once

#include <string>

namespace twk::ui {

class Shell;

// What the golfer has typed into the custom-club dialog.
struct CustomClubState {
    std::string input_text;
};

// Opens the dialog empty, closing the menus.
void open_custom_club_modal(Shell& shell);
// Adds the club (trimmed; a blank name does nothing), closes the club menu and the dialog,
// and opens the club-spec editor on it when it was new to the bag.
void add_custom_club(Shell& shell, const std::string& name);

} // namespace twk::ui
