/*
 * Runs the modal where the golfer types an iron set's brand and model and picks which irons they
 * own, then fetches specs for those clubs. Drawing records every box, preset, chip and button
 * rectangle in AutofillHits. The click and key handlers change the focus, the drafts or the
 * selection in AutofillState. apply_autofill_specs checks the drafts, hands the trimmed brand, the
 * trimmed model and the chosen clubs to the equipment manager, closes the dialog and reports how
 * many clubs were updated.
 */
#include "ui/autofill_dialog.h"

#include "core/text.h"
#include "ui/dialog_frame.h"
#include "ui/shell.h"

#include <algorithm>

namespace twk::ui {

namespace {

using dialog::role;
using theme::Role;

// This is the most characters type_into lets either draft reach.
constexpr size_t FIELD_LIMIT = 30; // characters

// The index of each label is cast to AutofillPreset when it is clicked, so this order must follow
// the enum: 4–PW, 5–PW, all, clear.
constexpr std::array<const char*, 4> PRESET_LABELS = {"4\u2013PW", "5\u2013PW", "All (4\u2013SW)", "Clear"};
// Short labels of the clubs the dialog offers, in the same order.
constexpr std::array<const char*, 10> CLUB_LABELS = {"4I", "5I", "6I", "7I", "8I",
                                                     "9I", "PW", "AW", "GW", "SW"};
// "✓ 7I" and friends, so a redraw builds no text.
constexpr std::array<const char*, 10> SELECTED_CLUB_LABELS = {
    "\u2713 4I", "\u2713 5I", "\u2713 6I", "\u2713 7I", "\u2713 8I",
    "\u2713 9I", "\u2713 PW", "\u2713 AW", "\u2713 GW", "\u2713 SW"};

// Whenever the focus is not on brand, typing goes to the model draft.
std::string& draft_of(AutofillState& drafts) {
    return drafts.focus == AutofillField::brand ? drafts.brand : drafts.model;
}

void close_dialog(Shell& shell) {
    close_layer(shell.ui(), Dialog::autofill);
    shell.model().host.redraw();
}

void draw_autofill_set_modal(Canvas& canvas, Shell& shell) {
    const AutofillState& drafts = shell.state<AutofillState>();
    AutofillHits& hits = shell.hits<AutofillHits>();
    TextMeasure& measure = shell.text();
    const double w = dialog::editor_width(canvas.width());
    // The height is 65 % of the canvas, kept within 420 to 480. For example, a 700-high canvas
    // gives 455.
    const double h = std::min(480, std::max(420, static_cast<int>(canvas.height() * 0.65)));
    const Rect box = dialog::draw_frame(canvas, w, h);
    hits.modal = box;
    const double left = box.x1 + 35;
    const double right = box.x2 - 35;
    const double centre = std::floor((box.x1 + box.x2) / 2);

    const Font title_font{ui_font(), 11, true};
    canvas.text(left, box.y1 + 24, measure.fit(canvas, "AUTO-FILL IRON SET SPECS", title_font, right - left),
                title_font, role(Role::TEXT), Anchor::w);
    const Font small{ui_font(), 8};
    canvas.text(left, box.y1 + 42,
                measure.fit(canvas, "Enter your brand and model, then select which irons you own", small,
                            right - left),
                small, role(Role::TEXT_2), Anchor::w);

    const Font label_font{ui_font(), 8, true};
    // Two fields share the width left after 35-pixel margins on each side and a 15-pixel gap, so
    // 600 wide gives (600 − 85) / 2 = 257.5 each.
    const double field_w = (w - 85) / 2;
    auto field = [&](double x, const char* label, const std::string& typed, const char* hint, bool focused,
                     std::optional<Rect>& hit) {
        const double y = box.y1 + 78;
        canvas.text(x, y, measure.fit(canvas, label, label_font, field_w), label_font, role(Role::TEXT_2),
                    Anchor::w);
        const Rect input{x, y + 14, x + field_w, y + 42};
        canvas.rectangle(input.x1, input.y1, input.x2, input.y2,
                         focused ? Shape{role(Role::BG), role(Role::ACCENT_TEXT), 1.5}
                                 : Shape{role(Role::BG), dialog::FIELD_LINE, 1.0});
        dialog::draw_typed_text(canvas, measure, input, typed,
                                dialog::BoxLook{.focused = focused,
                                                .typed = Font{ui_font(), 10, focused},
                                                .typed_color = role(Role::TEXT),
                                                .hint = Font{ui_font(), 10},
                                                .hint_color = dialog::FIELD_HINT,
                                                .hint_text = hint,
                                                .hint_has_cursor = false,
                                                .align = Anchor::w});
        hit = input;
    };
    field(left, "Manufacturer / Brand:", drafts.brand, "e.g. Callaway", drafts.focus == AutofillField::brand,
          hits.brand);
    field(left + field_w + 15, "Clubhead Model:", drafts.model, "e.g. Paradym X",
          drafts.focus == AutofillField::model, hits.model);

    const double select_y = box.y1 + 130;
    canvas.text(left, select_y, "Select Irons in Set:", label_font, role(Role::TEXT_2), Anchor::w);
    for (size_t i = 0; i < PRESET_LABELS.size(); ++i) {
        // Preset buttons are 80 wide and 8 apart, on a single row.
        const double x = left + static_cast<double>(i) * (80 + 8);
        const Rect preset{x, select_y + 14, x + 80, select_y + 38};
        dialog::draw_button(canvas, measure, preset, PRESET_LABELS[i],
                            Shape{role(Role::SURFACE_2), role(Role::HAIRLINE)}, Font{ui_font(), 8},
                            role(Role::TEXT_2));
        hits.presets[i] = preset;
    }

    // Five chips per row fill the width left after the two 35-pixel margins and four 8-pixel gaps:
    // 70 + 32 = 102.
    const double chip_w = (w - 102) / 5;
    for (size_t i = 0; i < CLUB_LABELS.size() && i < AUTOFILL_CLUBS.size(); ++i) {
        // The selection holds the names from AUTOFILL_CLUBS. CLUB_LABELS only supplies the text
        // drawn at the same index.
        const bool selected = drafts.selected.count(AUTOFILL_CLUBS[i]) != 0;
        const double x = left + static_cast<double>(i % 5) * (chip_w + 8);
        // Chips wrap after five per row, with each row 40 pixels below the last: a 32-pixel chip
        // plus an 8-pixel gap.
        const double y = select_y + 54 + static_cast<double>(i / 5) * (32 + 8);
        const Rect chip{x, y, x + chip_w, y + 32};
        dialog::draw_button(canvas, measure, chip, selected ? SELECTED_CLUB_LABELS[i] : CLUB_LABELS[i],
                            selected ? Shape{role(Role::ACCENT_DEEP), role(Role::ACCENT_TEXT), 1.5}
                                     : Shape{role(Role::SURFACE), role(Role::HAIRLINE)},
                            Font{ui_font(), 9, selected},
                            selected ? role(Role::ACCENT_TEXT) : std::string(dialog::CHIP_TEXT));
        hits.clubs[i] = chip;
    }

    // Clickable in either look: a fetch with something missing says what is missing.
    const size_t count = drafts.selected.size();
    // Completeness only changes how the button looks. A click still reaches apply_autofill_specs,
    // which names what is missing.
    const bool complete = !is_blank(drafts.brand) && !is_blank(drafts.model) && count > 0;
    const double buttons_y = box.y2 - 54;
    const Rect fetch{centre - 180, buttons_y, centre - 20, buttons_y + 32};
    const Rect cancel{centre + 20, buttons_y, centre + 140, buttons_y + 32};
    // The label includes the number of clubs once any are selected. For example, three selected
    // clubs give "⚡ Fetch Specs (3)".
    const std::string fetch_label =
        count > 0 ? "\u26A1 Fetch Specs (" + std::to_string(count) + ")" : std::string("\u26A1 Fetch Specs");
    dialog::draw_button(
        canvas, measure, fetch, fetch_label,
        complete ? Shape{role(Role::ACCENT_TEXT), ""} : Shape{role(Role::SURFACE_2), role(Role::HAIRLINE)},
        Font{ui_font(), 9, true}, complete ? std::string(dialog::DARK_TEXT) : role(Role::TEXT_3));
    dialog::draw_button(canvas, measure, cancel, "Cancel", Shape{role(Role::HAIRLINE), dialog::CANCEL_LINE},
                        Font{ui_font(), 9}, role(Role::TEXT));
    hits.fetch = fetch;
    hits.cancel = cancel;
    dialog::draw_centred_line(
        canvas, measure, box, box.y2 - 10,
        "Press <Tab> to switch fields  \u2022  <Enter> to Fetch  \u2022  <Esc> to Cancel", small,
        role(Role::TEXT_3));
}

// The boxes take the focus, presets and chips change the selection, and the buttons act;
// anything else inside the box does nothing.
bool click_autofill_dialog(Shell& shell, double x, double y) {
    const AutofillHits& hits = shell.hits<AutofillHits>();
    AutofillState& drafts = shell.state<AutofillState>();
    if (is_hit(hits.brand, x, y)) {
        drafts.focus = AutofillField::brand;
        return true;
    }
    if (is_hit(hits.model, x, y)) {
        drafts.focus = AutofillField::model;
        return true;
    }
    for (size_t i = 0; i < hits.presets.size(); ++i) {
        if (is_hit(hits.presets[i], x, y)) {
            apply_autofill_preset(drafts, static_cast<AutofillPreset>(i));
            return true;
        }
    }
    for (size_t i = 0; i < hits.clubs.size() && i < AUTOFILL_CLUBS.size(); ++i) {
        if (is_hit(hits.clubs[i], x, y)) {
            const std::string& club = AUTOFILL_CLUBS[i];
            // Toggles the club: erase returns 0 when the club was not selected, and in that case
            // it is inserted.
            if (drafts.selected.erase(club) == 0) drafts.selected.insert(club);
            return true;
        }
    }
    if (is_hit(hits.fetch, x, y)) {
        apply_autofill_specs(shell);
    } else if (is_hit(hits.cancel, x, y)) {
        close_dialog(shell);
    } else {
        // A click outside the box returns false, and any other click inside it is consumed.
        return is_hit(hits.modal, x, y);
    }
    return true;
}

// Every key stops here while the dialog is open: the ones it has no use for do nothing.
void autofill_dialog_key(Shell& shell, const KeyPress& key) {
    AutofillState& drafts = shell.state<AutofillState>();
    switch (key.key) {
    case Key::escape:
        return close_dialog(shell);
    case Key::enter:
    case Key::keypad_enter:
        return apply_autofill_specs(shell);
    case Key::tab:
        // Tab swaps between the two fields in either direction.
        drafts.focus = drafts.focus == AutofillField::model ? AutofillField::brand : AutofillField::model;
        break;
    case Key::backspace:
        // Nothing is redrawn when there was no character to erase.
        if (!dialog::erase_last_character(draft_of(drafts))) return;
        break;
    default:
        // A key that type_into rejects, or that would pass FIELD_LIMIT, returns here without a
        // redraw.
        if (!dialog::type_into(draft_of(drafts), key, FIELD_LIMIT)) return;
        break;
    }
    shell.model().host.redraw();
}

} // namespace

void open_autofill_modal(Shell& shell) {
    // The open menu is reset and the spec editor and custom club dialogs are closed, so this modal
    // is not stacked on them. The brand, model and selection are left as they were.
    UiState& ui = shell.ui();
    ui.menu.reset();
    close_layer(ui, Dialog::spec_editor);
    close_layer(ui, Dialog::custom_club);
    shell.state<AutofillState>().focus = AutofillField::model;
    open_layer(ui, Dialog::autofill);
    shell.model().host.redraw();
}

void apply_autofill_preset(AutofillState& drafts, AutofillPreset preset) {
    // The presets rely on the order of AUTOFILL_CLUBS. 4–PW runs from its first club through PW
    // inclusive, 5–PW skips that first club, and All takes every club.
    const auto first = AUTOFILL_CLUBS.begin();
    const auto pw = std::find(AUTOFILL_CLUBS.begin(), AUTOFILL_CLUBS.end(), "PW");
    switch (preset) {
    case AutofillPreset::four_to_pw:
        drafts.selected = std::set<std::string>(first, pw + 1);
        break;
    case AutofillPreset::five_to_pw:
        drafts.selected = std::set<std::string>(first + 1, pw + 1);
        break;
    case AutofillPreset::all:
        drafts.selected = std::set<std::string>(AUTOFILL_CLUBS.begin(), AUTOFILL_CLUBS.end());
        break;
    case AutofillPreset::clear:
        drafts.selected.clear();
        break;
    }
}

void apply_autofill_specs(Shell& shell) {
    const AutofillState& drafts = shell.state<AutofillState>();
    Host& host = shell.model().host;
    const std::string brand = trim(drafts.brand);
    const std::string model = trim(drafts.model);
    std::vector<std::string> clubs;
    // Clubs are collected in AUTOFILL_CLUBS order rather than in the set's alphabetical order.
    for (const auto& club : AUTOFILL_CLUBS) {
        if (drafts.selected.count(club) != 0) clubs.push_back(club);
    }
    // Missing input shows a notice for 2500 ms and leaves the dialog open with its drafts.
    if (brand.empty() || model.empty() || clubs.empty()) {
        host.notify("Select brand, model, and at least one club", 2500);
        host.redraw();
        return;
    }
    const auto applied = shell.model().equipment_manager.apply_fetched_club_specs(brand, model, clubs);
    // The dialog closes whether or not any specs were found, and the notice that follows tells the
    // two outcomes apart.
    close_layer(shell.ui(), Dialog::autofill);
    if (!applied.empty()) {
        dialog::notify_stored(host, shell.ui(),
                              "\u2713 Updated " + std::to_string(applied.size()) + " club(s) (" + brand +
                                  " " + model + ")",
                              3000);
    } else {
        host.notify("No specs found for " + brand + " " + model, 3000);
    }
    host.redraw();
}

Layer autofill_dialog_layer() {
    return Layer{.id = Dialog::autofill,
                 .draw = draw_autofill_set_modal,
                 .click = click_autofill_dialog,
                 .key = autofill_dialog_key,
                 .closes_on_outside_click = true};
}

} // namespace twk::ui
