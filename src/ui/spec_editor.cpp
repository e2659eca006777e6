#include "ui/spec_editor.h"

#include "core/text.h"
#include "records/shot_record.h"
#include "ui/shell.h"

namespace twk::ui {

namespace {

// Loft and lie as the editor shows them: one decimal, or nothing for zero.
std::string one_decimal_or_empty(const Json* value) {
    const double number = value != nullptr ? parse_spec_number(*value) : 0.0;
    if (number == 0.0) return "";
    return format_number("%.1f", number);
}

void close_editor(Shell& shell) {
    close_layer(shell.ui(), Dialog::spec_editor);
}

} // namespace

void open_club_spec_editor(Shell& shell, const std::optional<std::string>& name) {
    close_menus_and_modals(shell.ui());
    SpecEditorState& editor = shell.state<SpecEditorState>();
    const unsigned opened = editor.opened + 1;
    editor = SpecEditorState{};
    editor.opened = opened;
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
    if (editor.original_name && shell.model().equipment.get_bag_club(*editor.original_name) != nullptr) {
        values.new_name = name;
        equipment.update_club_specs(*editor.original_name, values);
    } else {
        equipment.add_club_to_bag(name, values);
    }
    close_editor(shell);
    host.notify("\u2713 Saved " + name + " Specs", 2500);
    host.redraw();
}

} // namespace twk::ui
