#pragma once

#include <set>
#include <string>

namespace twk::ui {

class Shell;

// What the bag auto-fill dialog holds while the golfer picks.
struct AutofillState {
    std::string brand;
    std::string model;
    std::set<std::string> selected; // clubs to fill
};

// Fills the selected clubs' loft and lie from the club-spec table and closes the dialog;
// without brand, model or a club it says what is missing and stays open.
void apply_autofill_specs(Shell& shell);

} // namespace twk::ui
