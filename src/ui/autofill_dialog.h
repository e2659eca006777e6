#pragma once

#include "ui/hit_rects.h"
#include "ui/layers.h"

#include <array>
#include <optional>
#include <set>
#include <string>

namespace twk::ui {

class Shell;

enum class AutofillField { brand, model };

// What the bag auto-fill dialog holds while the golfer picks. It is kept when the dialog
// closes, so a second visit starts where the first one left off.
struct AutofillState {
    std::string brand = "Callaway";
    std::string model = "Paradym X";
    std::set<std::string> selected = {"4 Iron", "5 Iron", "6 Iron", "7 Iron", "8 Iron", "9 Iron", "PW"};
    AutofillField focus = AutofillField::model;
};

// The quick selections above the club chips.
enum class AutofillPreset { four_to_pw, five_to_pw, all, clear };

// Where the dialog's controls were drawn in the last redraw.
struct AutofillHits {
    std::optional<Rect> modal;
    std::optional<Rect> brand;
    std::optional<Rect> model;
    std::array<std::optional<Rect>, 4> presets; // in AutofillPreset order
    std::array<std::optional<Rect>, 10> clubs;  // in the order of the clubs the dialog offers
    std::optional<Rect> fetch;
    std::optional<Rect> cancel;
};

// Opens the dialog with its drafts as they were, the focus on the model; every menu and the
// other editor dialogs close.
void open_autofill_modal(Shell& shell);
// Makes the preset's clubs the selection.
void apply_autofill_preset(AutofillState& drafts, AutofillPreset preset);
// Fills the selected clubs' loft and lie from the club-spec table and closes the dialog;
// without brand, model or a club it says what is missing and stays open.
void apply_autofill_specs(Shell& shell);
// The dialog drawn over the window, taking every click inside it and every key while open.
Layer autofill_dialog_layer();

} // namespace twk::ui
