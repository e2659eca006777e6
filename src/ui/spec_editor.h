#pragma once

#include "ui/hit_rects.h"
#include "ui/layers.h"

#include <array>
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

// Where the editor's controls were drawn in the last redraw.
struct SpecEditorHits {
    std::optional<Rect> modal;
    std::array<std::optional<Rect>, 5> categories; // in the bag's category order
    std::array<std::optional<Rect>, 6> fields;     // in SpecField order
    std::optional<Rect> notes;
    std::optional<Rect> save;
    std::optional<Rect> cancel;
    std::optional<Rect> remove; // only for a club already in the bag
};

// The one-line notes preview, worked out again only when the notes or the room change.
struct SpecNotesPreview {
    std::string notes;
    double room = -1;
    std::string shown;
};

// Opens the editor on a bag club (its values as drafts, the focus on brand), or empty for a
// new club (the focus on name), closing every menu and dialog.
void open_club_spec_editor(Shell& shell, const std::optional<std::string>& name = std::nullopt);
// Stores the drafts: the club it was opened on is updated (and renamed), or a new club joins
// the bag. A blank name only closes the editor.
void save_spec_editor_values(Shell& shell);
// Opens the small notes window of the editor; its Save changes only the notes draft.
void edit_spec_notes(Shell& shell);
// The editor drawn over the window, taking every click inside it and every key while open.
Layer spec_editor_layer();

} // namespace twk::ui
