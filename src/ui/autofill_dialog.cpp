#include "ui/autofill_dialog.h"

#include "core/text.h"
#include "ui/shell.h"

namespace twk::ui {

void apply_autofill_specs(Shell& shell) {
    const AutofillState& drafts = shell.state<AutofillState>();
    Host& host = shell.model().host;
    const std::string brand = trim(drafts.brand);
    const std::string model = trim(drafts.model);
    std::vector<std::string> clubs;
    for (const auto& club : AUTOFILL_CLUBS) {
        if (drafts.selected.count(club) != 0) clubs.push_back(club);
    }
    if (brand.empty() || model.empty() || clubs.empty()) {
        host.notify("Select brand, model, and at least one club", 2500);
        host.redraw();
        return;
    }
    const auto applied = shell.model().equipment_manager.apply_fetched_club_specs(brand, model, clubs);
    close_layer(shell.ui(), Dialog::autofill);
    if (!applied.empty()) {
        host.notify("\u2713 Updated " + std::to_string(applied.size()) + " club(s) (" + brand + " " + model +
                        ")",
                    3000);
    } else {
        host.notify("No specs found for " + brand + " " + model, 3000);
    }
    host.redraw();
}

} // namespace twk::ui
