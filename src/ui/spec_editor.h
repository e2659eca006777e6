#pragma once

#include <optional>
#include <string>

namespace twk::ui {

class Shell;

enum class SpecField { name, brand, model, loft, lie, shaft };

// What the club-spec editor holds while the golfer types.
struct SpecEditorState {
    std::optional<std::string> original_name; // set when the editor was opened on a bag club
    std::string name;
    std::string category = "Irons";
    std::string brand;
    std::string model;
    std::string loft;
    std::string lie;
    std::string shaft;
    std::string notes;
    SpecField focus = SpecField::name;
    unsigned opened = 0; // counts openings, so a late notes window cannot reach another club
};

// Opens the editor on a bag club (its values as drafts, the focus on brand), or empty for a
// new club (the focus on name), closing every menu and dialog.
void open_club_spec_editor(Shell& shell, const std::optional<std::string>& name = std::nullopt);
// Stores the drafts: the club it was opened on is updated (and renamed), or a new club joins
// the bag. A blank name only closes the editor.
void save_spec_editor_values(Shell& shell);
// Opens the small notes window of the editor; its Save changes only the notes draft.
void edit_spec_notes(Shell& shell);

} // namespace twk::ui
