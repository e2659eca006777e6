/*
 * The custom-club dialog as a layer. open_custom_club_modal clears the typed text and opens the
 * layer; each redraw draws the frame, input box and buttons and records their rects in
 * CustomClubHits, which the click handler reads back. Clicking Add or pressing Enter goes through
 * add_typed_club to add_custom_club, which closes the club menu and the dialog and opens the spec
 * editor only when the equipment manager reports the club as added. Escape and Cancel close the
 * dialog without adding anything.
 */
#include "ui/custom_club_dialog.h"

#include "core/text.h"
#include "ui/dialog_frame.h"
#include "ui/shell.h"
#include "ui/spec_editor.h"

namespace twk::ui {

namespace {

using dialog::role;
using theme::Role;

// Counted with character_count in type_into, so "64°" counts as three characters, not four bytes.
constexpr size_t NAME_LIMIT = 25; // characters

void close_dialog(Shell& shell) {
    close_layer(shell.ui(), Dialog::custom_club);
    shell.model().host.redraw();
}

// A typed name joins the bag; with nothing typed the dialog stays as it is.
void add_typed_club(Shell& shell) {
    // Trimming first means a name of only spaces adds nothing and the dialog stays open.
    const std::string name = trim(shell.state<CustomClubState>().input_text);
    if (!name.empty()) add_custom_club(shell, name);
    shell.model().host.redraw();
}

void draw_custom_club_modal(Canvas& canvas, Shell& shell) {
    const CustomClubState& typed = shell.state<CustomClubState>();
    CustomClubHits& hits = shell.hits<CustomClubHits>();
    TextMeasure& measure = shell.text();
    // The whole 480×220 box is recorded as the modal rect, so clicks anywhere inside it stay with
    // the dialog.
    const Rect box = dialog::draw_frame(canvas, 480, 220);
    hits.modal = box;
    // Flooring keeps the input and buttons on whole pixels.
    const double centre = std::floor((box.x1 + box.x2) / 2);

    dialog::draw_centred_line(canvas, measure, box, box.y1 + 28, "\U0001F3CC\uFE0F ADD CUSTOM CLUB TO BAG",
                              Font{ui_font(), 12, true}, role(Role::TEXT));
    dialog::draw_centred_line(canvas, measure, box, box.y1 + 52,
                              "Type custom club name (e.g. 2 Hybrid, 7 Wood, 64\u00b0 Wedge):",
                              Font{ui_font(), 9}, role(Role::TEXT_2));

    // The input box is 360 pixels wide and 42 tall, starting 75 pixels below the box's top.
    const Rect input{centre - 180, box.y1 + 75, centre + 180, box.y1 + 117};
    canvas.rectangle(input.x1, input.y1, input.x2, input.y2, role(Role::BG), role(Role::ACCENT_TEXT), 2.0);
    // The box is always focused, so typed text shows its tail with the cursor, and an empty box
    // shows the hint, which carries its own cursor mark.
    dialog::draw_typed_text(canvas, measure, input, typed.input_text,
                            dialog::BoxLook{.focused = true,
                                            .typed = Font{ui_font(), 14, true},
                                            .typed_color = role(Role::TEXT),
                                            .hint = Font{ui_font(), 12},
                                            .hint_color = role(Role::TEXT_3),
                                            .hint_text = "Type club name here... |",
                                            .hint_has_cursor = true,
                                            .align = Anchor::center});
    hits.input = input;

    const double buttons_y = input.y2 + 20;
    // Two 140-pixel buttons sit 10 pixels either side of the centre.
    const Rect add{centre - 150, buttons_y, centre - 10, buttons_y + 32};
    const Rect cancel{centre + 10, buttons_y, centre + 150, buttons_y + 32};
    dialog::draw_button(canvas, measure, add, "\u2713 Add Club", Shape{role(Role::ACCENT_TEXT), ""},
                        Font{ui_font(), 10, true}, dialog::DARK_TEXT);
    dialog::draw_button(canvas, measure, cancel, "Cancel (<Esc>)",
                        Shape{role(Role::HAIRLINE), dialog::CANCEL_LINE}, Font{ui_font(), 10},
                        role(Role::TEXT));
    hits.add = add;
    hits.cancel = cancel;
    dialog::draw_centred_line(canvas, measure, box, box.y2 - 12,
                              "Press <Enter> to confirm  \u2022  <Esc> to cancel", Font{ui_font(), 8},
                              role(Role::TEXT_3));
}

// "Add" and "Cancel" act; anything else inside the box does nothing.
bool click_custom_club_dialog(Shell& shell, double x, double y) {
    const CustomClubHits& hits = shell.hits<CustomClubHits>();
    if (is_hit(hits.add, x, y)) {
        add_typed_club(shell);
    } else if (is_hit(hits.cancel, x, y)) {
        close_dialog(shell);
    } else {
        // Returns false for a click outside the box and true for one inside it, which the dialog
        // takes without acting.
        return is_hit(hits.modal, x, y);
    }
    return true;
}

// Every key stops here while the dialog is open: the ones it has no use for do nothing.
void custom_club_dialog_key(Shell& shell, const KeyPress& key) {
    std::string& text = shell.state<CustomClubState>().input_text;
    switch (key.key) {
    case Key::escape:
        return close_dialog(shell);
    case Key::enter:
    case Key::keypad_enter:
        return add_typed_club(shell);
    case Key::backspace:
        // Backspace on an empty name changes nothing, so no redraw.
        if (!dialog::erase_last_character(text)) return;
        break;
    default:
        // A key that types nothing printable, or one pressed at the 25-character limit, is dropped
        // without a redraw.
        if (!dialog::type_into(text, key, NAME_LIMIT)) return;
        break;
    }
    shell.model().host.redraw();
}

} // namespace

void open_custom_club_modal(Shell& shell) {
    UiState& ui = shell.ui();
    ui.menu.reset();
    // Resetting the state keeps text from an earlier opening out of the box.
    shell.state<CustomClubState>() = CustomClubState{};
    open_layer(ui, Dialog::custom_club);
    shell.model().host.redraw();
}

void add_custom_club(Shell& shell, const std::string& name) {
    // Checked here as well because this is also the public entry point, not only add_typed_club's.
    if (is_blank(name)) return;
    close_layer(shell.ui(), Menu::club);
    close_layer(shell.ui(), Dialog::custom_club);
    // The editor opens on the trimmed name only when the add reports true.
    if (shell.model().equipment_manager.add_custom_club(name)) open_club_spec_editor(shell, trim(name));
}

Layer custom_club_dialog_layer() {
    // The layer is meant to close when the golfer clicks outside the box.
    return Layer{.id = Dialog::custom_club,
                 .draw = draw_custom_club_modal,
                 .click = click_custom_club_dialog,
                 .key = custom_club_dialog_key,
                 .closes_on_outside_click = true};
}

} // namespace twk::ui
