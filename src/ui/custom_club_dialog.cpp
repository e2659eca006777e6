#include "ui/custom_club_dialog.h"

#include "core/text.h"
#include "ui/shell.h"
#include "ui/spec_editor.h"

namespace twk::ui {

void open_custom_club_modal(Shell& shell) {
    UiState& ui = shell.ui();
    ui.menu.reset();
    shell.state<CustomClubState>() = CustomClubState{};
    open_layer(ui, Dialog::custom_club);
    shell.model().host.redraw();
}

void add_custom_club(Shell& shell, const std::string& name) {
    if (is_blank(name)) return;
    close_layer(shell.ui(), Menu::club);
    close_layer(shell.ui(), Dialog::custom_club);
    if (shell.model().equipment_manager.add_custom_club(name)) open_club_spec_editor(shell, trim(name));
}

} // namespace twk::ui
