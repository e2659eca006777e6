/*
 * Draws the club-spec dialog, handles its clicks and keys, and saves or removes the club through
 * the equipment manager. open_club_spec_editor resets SpecEditorState, keeping only its opened
 * counter, and fills it from the bag record when the name is found. Each draw records rectangles
 * in SpecEditorHits, which the click handler tests on later events. Typing edits the draft string
 * of the focused field. Saving trims the drafts, parses loft and lie, and either updates the
 * existing club (with a rename) or adds a new one, then closes the layer.
 */
#include "ui/spec_editor.h"

#include "core/text.h"
#include "records/shot_record.h"
#include "ui/dialog_frame.h"
#include "ui/shell.h"

#include <algorithm>

namespace twk::ui {

namespace {

using dialog::role;
using theme::Role;

// Chip i is paired with BAG_CATEGORIES[i] both when it is drawn as selected and when it is
// clicked, so the two lists must keep the same order.
constexpr std::array<const char*, 5> CATEGORY_CHIPS = {"Woods", "Hybrids", "Irons", "Wedges", "Putter"};

struct FieldText {
    SpecField field;
    const char* label;
    size_t limit; // characters
};
// limit_of indexes this array by the SpecField value, and a click on box i focuses
// FIELDS[i].field. The entries must therefore stay in the enum's order.
constexpr std::array<FieldText, 6> FIELDS = {{
    {SpecField::name, "Club Name (e.g. 7 Iron, 60\u00b0 Wedge):", 25},
    {SpecField::brand, "Manufacturer / Brand (e.g. TaylorMade, Titleist):", 25},
    {SpecField::model, "Clubhead Model (e.g. Qi10, T150, SM10):", 25},
    {SpecField::loft, "Loft Angle (\u00b0) \u2014 check actual spec, not the number on the sole:", 8},
    {SpecField::lie, "Lie Angle (\u00b0, optional):", 8},
    {SpecField::shaft, "Shaft Specs (e.g. Ventus Black 6X, KBS Tour):", 25},
}};

// The draft a field edits (const or not, as the editor is).
template <class Editor> auto& draft_of(Editor& editor, SpecField field) {
    // Returns a reference to the draft string, so the key handler edits the state in place. The
    // last return is reached only for a value outside the six enumerators.
    switch (field) {
    case SpecField::name:
        return editor.name;
    case SpecField::brand:
        return editor.brand;
    case SpecField::model:
        return editor.model;
    case SpecField::loft:
        return editor.loft;
    case SpecField::lie:
        return editor.lie;
    case SpecField::shaft:
        return editor.shaft;
    }
    return editor.name;
}

size_t limit_of(SpecField field) {
    return FIELDS[static_cast<size_t>(field)].limit;
}

// Tab steps through the fields in enum order and wraps from shaft back to name, which relies on
// shaft being the last enumerator.
SpecField next_field(SpecField field) {
    return field == SpecField::shaft ? SpecField::name : static_cast<SpecField>(static_cast<int>(field) + 1);
}

// The notes on one line: line breaks and tabs become blanks.
std::string one_line(const std::string& notes) {
    // For example, "Stiff\r\nflex" becomes "Stiff  flex", and trim then removes the blanks at
    // either end.
    std::string line = notes;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return trim(line);
}

// The notes as the preview shows them; a long note is cut once, not on every redraw.
const std::string& notes_preview(Canvas& canvas, Shell& shell, const std::string& notes, const Font& font,
                                 double room) {
    // The cached preview is keyed on the notes and the room, so fit runs only when one of them
    // changes. An all-blank note stores an empty string without measuring, and the caller shows
    // "(none)" for it.
    SpecNotesPreview& preview = shell.state<SpecNotesPreview>();
    if (preview.room != room || preview.notes != notes) {
        preview.notes = notes;
        preview.room = room;
        const std::string line = one_line(notes);
        preview.shown = line.empty() ? std::string() : shell.text().fit(canvas, line, font, room);
    }
    return preview.shown;
}

void draw_club_spec_editor_modal(Canvas& canvas, Shell& shell) {
    const SpecEditorState& editor = shell.state<SpecEditorState>();
    SpecEditorHits& hits = shell.hits<SpecEditorHits>();
    TextMeasure& measure = shell.text();
    const double w = dialog::editor_width(canvas.width());
    // Height is 76% of the canvas, kept between 540 and 580. A 700-pixel canvas gives 532, raised
    // to 540; a 1000-pixel one gives 760, lowered to 580.
    const double h = std::min(580, std::max(540, static_cast<int>(canvas.height() * 0.76)));
    const Rect box = dialog::draw_frame(canvas, w, h);
    // The whole box is recorded so that a click inside it that misses every control is still taken
    // by the dialog.
    hits.modal = box;
    const double left = box.x1 + 35;
    const double right = box.x2 - 35;
    const double centre = std::floor((box.x1 + box.x2) / 2);

    const Font title_font{ui_font(), 11, true};
    const std::string title = editor.original_name ? "EDIT CLUB SPECS: " + *editor.original_name
                                                   : std::string("ADD NEW CLUB TO BAG");
    canvas.text(left, box.y1 + 24, measure.fit(canvas, title, title_font, right - left), title_font,
                role(Role::TEXT), Anchor::w);
    const Font small{ui_font(), 8};
    canvas.text(left, box.y1 + 42,
                measure.fit(canvas, "Configure your club profile, category, and equipment specs", small,
                            right - left),
                small, role(Role::TEXT_2), Anchor::w);

    // The inner width (35-pixel margins on both sides) minus four 6-pixel gaps is split among the
    // five chips. A 600-pixel dialog gives (600 − 94) / 5 = 101.2.
    const double chip_w = (w - 70 - 24) / 5;
    for (size_t i = 0; i < CATEGORY_CHIPS.size(); ++i) {
        const bool selected = editor.category == BAG_CATEGORIES[i];
        const Rect chip{left + static_cast<double>(i) * (chip_w + 6), box.y1 + 58,
                        left + static_cast<double>(i) * (chip_w + 6) + chip_w, box.y1 + 86};
        dialog::draw_button(canvas, measure, chip, CATEGORY_CHIPS[i],
                            selected ? Shape{role(Role::SURFACE_2), role(Role::ACCENT_TEXT)}
                                     : Shape{role(Role::SURFACE), role(Role::HAIRLINE)},
                            Font{ui_font(), 9, selected},
                            selected ? role(Role::ACCENT_TEXT) : std::string(dialog::CHIP_TEXT));
        hits.categories[i] = chip;
    }

    const Font label_font{ui_font(), 8, true};
    for (size_t i = 0; i < FIELDS.size(); ++i) {
        const FieldText& field = FIELDS[i];
        // Each field takes 58 pixels: its label at y and its box from y + 14 to y + 42. The sixth
        // field's box ends at y1 + 434, which is where the notes row below is placed from.
        const double y = box.y1 + 102 + 58 * static_cast<double>(i);
        canvas.text(left, y, measure.fit(canvas, field.label, label_font, right - left), label_font,
                    role(Role::TEXT_2), Anchor::w);
        const Rect input{left, y + 14, right, y + 42};
        const bool focused = editor.focus == field.field;
        canvas.rectangle(input.x1, input.y1, input.x2, input.y2,
                         focused ? Shape{role(Role::BG), role(Role::ACCENT_TEXT), 1.5}
                                 : Shape{role(Role::BG), dialog::FIELD_LINE, 1.0});
        dialog::draw_typed_text(canvas, measure, input, draft_of(editor, field.field),
                                dialog::BoxLook{.focused = focused,
                                                .typed = Font{ui_font(), 10, focused},
                                                .typed_color = role(Role::TEXT),
                                                .hint = Font{ui_font(), 10},
                                                .hint_color = dialog::FIELD_HINT,
                                                .hint_text = "Click to enter...",
                                                .hint_has_cursor = false,
                                                .align = Anchor::w});
        hits.fields[i] = input;
    }

    // The notes row sits under the last field's box.
    const double notes_y = box.y1 + 434 + 16;
    const Rect notes_button{right - 80, notes_y - 11, right, notes_y + 11};
    const Font notes_label{ui_font(), 8, true};
    canvas.text(left, notes_y, "Notes:", notes_label, role(Role::TEXT_2), Anchor::w);
    const double preview_x = left + measure.width(canvas, "Notes:", notes_label) + 8;
    // The preview is limited both by the dialog's width and by the space before the Edit Notes
    // button, whichever is smaller.
    const double preview_room = std::min(w - 190, notes_button.x1 - 10 - preview_x);
    const std::string& preview = notes_preview(canvas, shell, editor.notes, small, preview_room);
    if (preview.empty())
        canvas.text(preview_x, notes_y, "(none)", small, role(Role::TEXT_3), Anchor::w);
    else
        canvas.text(preview_x, notes_y, preview, small, role(Role::TEXT), Anchor::w);
    dialog::draw_button(canvas, measure, notes_button, "Edit Notes",
                        Shape{role(Role::SURFACE_2), role(Role::HAIRLINE)}, Font{ui_font(), 8, true},
                        role(Role::ACCENT_TEXT));
    hits.notes = notes_button;

    const double buttons_y = box.y2 - 52;
    const Rect save{centre - 180, buttons_y, centre - 40, buttons_y + 32};
    const Rect cancel{centre - 30, buttons_y, centre + 70, buttons_y + 32};
    dialog::draw_button(canvas, measure, save, "\u2713 Save Specs", Shape{role(Role::ACCENT_TEXT), ""},
                        Font{ui_font(), 9, true}, dialog::DARK_TEXT);
    dialog::draw_button(canvas, measure, cancel, "Cancel", Shape{role(Role::HAIRLINE), dialog::CANCEL_LINE},
                        Font{ui_font(), 9}, role(Role::TEXT));
    hits.save = save;
    hits.cancel = cancel;
    // The Remove button is drawn only when the editor was opened on a club that is in the bag.
    if (editor.original_name) {
        const Rect remove{centre + 80, buttons_y, centre + 180, buttons_y + 32};
        dialog::draw_button(canvas, measure, remove, "\U0001F5D1\uFE0F Remove",
                            Shape{"#3A141E", role(Role::DANGER)}, Font{ui_font(), 9, true},
                            role(Role::DANGER));
        hits.remove = remove;
    }
    dialog::draw_centred_line(canvas, measure, box, box.y2 - 10,
                              "Press <Tab> to cycle fields  \u2022  <Enter> to Save  \u2022  <Esc> to Cancel",
                              small, role(Role::TEXT_3));
}

// Loft and lie as the editor shows them: one decimal, or nothing for zero.
std::string one_decimal_or_empty(const Json* value) {
    // A missing loft or lie and one of zero both show an empty box, which displays the hint. For
    // example, 9.5 shows "9.5".
    const double number = value != nullptr ? parse_spec_number(*value) : 0.0;
    if (number == 0.0) return "";
    return format_number("%.1f", number);
}

void close_editor(Shell& shell) {
    close_layer(shell.ui(), Dialog::spec_editor);
}

void remove_edited_club(Shell& shell) {
    // The club is removed under the name it was opened with, so an edited name draft plays no part
    // here.
    const std::optional<std::string> name = shell.state<SpecEditorState>().original_name;
    close_editor(shell);
    if (name) shell.model().equipment_manager.remove_club_from_bag(*name);
    shell.model().host.redraw();
}

// Category chips pick the category, a box takes the focus, and the buttons act; anything else
// inside the box does nothing.
bool click_club_spec_editor(Shell& shell, double x, double y) {
    // Chips are tested first, then the input boxes, then the buttons. The result is true when the
    // click is used, and false only for a click outside the dialog's box.
    const SpecEditorHits& hits = shell.hits<SpecEditorHits>();
    SpecEditorState& editor = shell.state<SpecEditorState>();
    for (size_t i = 0; i < hits.categories.size(); ++i) {
        if (is_hit(hits.categories[i], x, y)) {
            editor.category = BAG_CATEGORIES[i];
            return true;
        }
    }
    for (size_t i = 0; i < hits.fields.size(); ++i) {
        if (is_hit(hits.fields[i], x, y)) {
            editor.focus = FIELDS[i].field;
            return true;
        }
    }
    if (is_hit(hits.notes, x, y)) {
        edit_spec_notes(shell);
    } else if (is_hit(hits.save, x, y)) {
        save_spec_editor_values(shell);
    } else if (is_hit(hits.cancel, x, y)) {
        close_editor(shell);
    } else if (is_hit(hits.remove, x, y)) {
        remove_edited_club(shell);
    } else {
        return is_hit(hits.modal, x, y);
    }
    return true;
}

// Every key stops here while the editor is open: the ones it has no use for do nothing.
void club_spec_editor_key(Shell& shell, const KeyPress& key) {
    SpecEditorState& editor = shell.state<SpecEditorState>();
    switch (key.key) {
    case Key::escape:
        close_editor(shell);
        break;
    case Key::enter:
    case Key::keypad_enter:
        // Returns directly because saving does its own redraw.
        return save_spec_editor_values(shell);
    case Key::tab:
        editor.focus = next_field(editor.focus);
        break;
    case Key::backspace:
        // The editing helpers report whether the draft changed, and nothing is redrawn when it did
        // not.
        if (!dialog::erase_last_character(draft_of(editor, editor.focus))) return;
        break;
    default:
        // The focused field's limit, counted in characters, caps what typing can add to it.
        if (!dialog::type_into(draft_of(editor, editor.focus), key, limit_of(editor.focus))) return;
        break;
    }
    shell.model().host.redraw();
}

} // namespace

void open_club_spec_editor(Shell& shell, const std::optional<std::string>& name) {
    close_menus_and_modals(shell.ui());
    SpecEditorState& editor = shell.state<SpecEditorState>();
    // The counter survives the reset and rises on every opening, so a notes callback from an
    // earlier opening can tell it is stale.
    const unsigned opened = editor.opened + 1;
    editor = SpecEditorState{};
    editor.opened = opened;
    // The fields are filled only when the name is in the bag. An unknown name opens a blank
    // new-club form with no name draft. An existing club starts with the focus on brand, since its
    // name is already filled in.
    const Json* record = name ? shell.model().equipment.get_bag_club(*name) : nullptr;
    if (record != nullptr) {
        editor.original_name = *name;
        editor.name = *name;
        editor.category = member_text(*record, "category");
        editor.brand = member_text(*record, "brand");
        editor.model = member_text(*record, "model");
        editor.loft = one_decimal_or_empty(find_member(*record, "loft_deg"));
        editor.lie = one_decimal_or_empty(find_member(*record, "lie_deg"));
        editor.shaft = member_text(*record, "shaft");
        editor.notes = member_text(*record, "notes");
        editor.focus = SpecField::brand;
    }
    open_layer(shell.ui(), Dialog::spec_editor);
    shell.model().host.redraw();
}

void edit_spec_notes(Shell& shell) {
    const SpecEditorState& editor = shell.state<SpecEditorState>();
    // Any exception from opening the prompt is written to the console instead of being passed on.
    try {
        shell.model().host.prompts().edit_text(
            "Club Notes", editor.notes, [&shell, opened = editor.opened](const std::string& text) {
                // The window is separate from the editor: it may be saved after the editor was
                // closed or opened on another club, and then the text belongs nowhere.
                SpecEditorState& now = shell.state<SpecEditorState>();
                if (opened != now.opened || !is_open(shell.ui(), Dialog::spec_editor)) return;
                now.notes = text;
                shell.model().host.redraw();
            });
    } catch (const std::exception& error) {
        console(std::string("[!] Club notes editor failed: ") + error.what());
    }
}

void save_spec_editor_values(Shell& shell) {
    const SpecEditorState& editor = shell.state<SpecEditorState>();
    EquipmentManager& equipment = shell.model().equipment_manager;
    Host& host = shell.model().host;
    const std::string name = trim(editor.name);
    // A name that is empty after trimming, such as "  ", closes the editor without saving
    // anything.
    if (name.empty()) {
        close_editor(shell);
        host.redraw();
        return;
    }
    ClubSpecUpdate values;
    values.brand = trim(editor.brand);
    values.model = trim(editor.model);
    values.shaft = trim(editor.shaft);
    values.category = editor.category;
    values.loft = Json(parse_spec_number(Json(editor.loft)));
    values.lie = Json(parse_spec_number(Json(editor.lie)));
    values.notes = editor.notes;
    // The club is updated only if the original club is still in the bag. If it has been removed
    // meanwhile, the values are added as a new club under the typed name.
    if (editor.original_name && shell.model().equipment.get_bag_club(*editor.original_name) != nullptr) {
        values.new_name = name;
        equipment.update_club_specs(*editor.original_name, values);
    } else {
        equipment.add_club_to_bag(name, values);
    }
    close_editor(shell);
    dialog::notify_stored(host, shell.ui(), "\u2713 Saved " + name + " Specs", 2500);
    host.redraw();
}

// The layer closes on a click outside it, and while it is open its key handler receives every key.
Layer spec_editor_layer() {
    return Layer{.id = Dialog::spec_editor,
                 .draw = draw_club_spec_editor_modal,
                 .click = click_club_spec_editor,
                 .key = club_spec_editor_key,
                 .closes_on_outside_click = true};
}

} // namespace twk::ui
