/*
 * Draws the aim-measure modal, turns what the golfer types into a preview offset and hands both
 * measurements to the model's aim calibration. Each draw fills AimDialogHits with the rectangles
 * it drew, and click_aim_dialog tests against those, so clicks are matched to the most recent
 * frame. The typed text and the active field live in AimDialogState, which is reset on every open.
 * The click and key handlers edit that state and ask the host to redraw. aim_dialog_layer bundles
 * the draw, click and key handlers as one Layer.
 */
#include "ui/aim_dialog.h"

#include "ui/fonts.h"
#include "ui/shell.h"
#include "ui/tokens.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace twk::ui {

namespace {

// The dialog: two typed tape measurements, a live preview of the offset they give and a small
// gauge of where the device points.
void draw_aim_dialog(Canvas& canvas, Shell& shell) {
    const AimDialogState& dialog = shell.state<AimDialogState>();
    AimDialogHits& hits = shell.hits<AimDialogHits>();
    TextMeasure& text_ = shell.text();
    const int w = canvas.width();
    const int h = canvas.height();
    // The width is 42 % of the canvas, kept within 500 to 620 pixels. For example, a 1000-wide
    // canvas gives 420, raised to 500, and a 1400-wide one gives 588.
    const double box_w = std::clamp(static_cast<int>(w * 0.42), 500, 620);
    const double box_h = 420;
    // Flooring puts the box on whole pixels, so its edges stay sharp when the free space is odd.
    const double left = std::floor((w - box_w) / 2);
    const double top = std::floor((h - box_h) / 2);
    const double right = left + box_w;
    const double bottom = top + box_h;
    const double pad = 28;

    // The shadow is offset by 4 pixels and drawn first, so the surface drawn next covers all of it
    // except the lower-right rim.
    canvas.rectangle(left + 4, top + 4, right + 4, bottom + 4, "#05161D");
    canvas.rectangle(left, top, right, bottom, tokens::SURFACE, tokens::HAIRLINE);
    canvas.rectangle(left, top, right, top + 3, tokens::GOLD);
    hits.modal = Rect{left, top, right, bottom};

    canvas.text(left + pad, top + 34, "Measure your aim", Font{display_font(), 15, true}, tokens::TEXT,
                Anchor::w);
    const Font body{ui_font(), 9};
    canvas.text(left + pad, top + 62, "Put an alignment stick on the target line your device is meant to",
                body, tokens::TEXT_2, Anchor::w);
    canvas.text(left + pad, top + 80, "watch. Measure to where the device is actually pointing.", body,
                tokens::TEXT_2, Anchor::w);

    const Font label_font{ui_font(), 9, true};
    const Font field_font{ui_font(), 11};
    // Draws a label with its input box 12 to 46 pixels below it, and stores the box in the given
    // hit rectangle.
    auto field = [&](double y, const char* label, const std::string& value, bool active,
                     std::optional<Rect>& rect) {
        canvas.text(left + pad, y, label, label_font, tokens::TEXT_3, Anchor::w);
        const Rect box{left + pad, y + 12, right - pad, y + 46};
        canvas.rectangle(
            box.x1, box.y1, box.x2, box.y2,
            Shape{tokens::PAGE_BG, active ? tokens::GOLD : tokens::HAIRLINE, active ? 2.0 : 1.0});
        std::string shown = value;
        std::string color = tokens::TEXT;
        // The active field shows " |" after its text as a cursor, so an empty active field shows
        // only the cursor. An empty inactive field shows the dimmed hint instead.
        if (active) {
            shown += " |";
        } else if (value.empty()) {
            shown = "Click, then type a number\u2026";
            color = tokens::TEXT_3;
        }
        // The text is fitted to the box width less 12 pixels of padding on each side.
        canvas.text(box.x1 + 12, (box.y1 + box.y2) / 2,
                    text_.fit(canvas, shown, field_font, box.x2 - box.x1 - 24), field_font, color, Anchor::w);
        rect = box;
    };
    field(top + 110, "Distance from device to screen / net  (feet)", dialog.distance,
          dialog.field == AimField::distance, hits.distance);
    field(top + 174, "Aim point offset from the target line  (inches, \u2212 left)", dialog.lateral,
          dialog.field == AimField::lateral, hits.lateral);

    // An empty preview means the inputs give no offset. It then drives three things at once: the
    // dim preview colour, the missing aim line and the disabled Apply button.
    const std::optional<double> preview = aim_measure_preview(dialog.distance, dialog.lateral);
    canvas.text(left + pad, top + 246, aim_measure_preview_text(preview), Font{ui_font(), 11, true},
                preview ? tokens::TEAL_TEXT : tokens::TEXT_3, Anchor::w);

    // The gauge: the target line straight up from the device, and the device's aim line at
    // five times the offset so small offsets can be seen.
    const double gx = (left + right) / 2;
    const double gy = top + 340;
    const double reach = 62;
    // The pie slice starts at 56 degrees and spans 68, which is 34 degrees either side of straight
    // up.
    canvas.arc(gx - reach, gy - reach, gx + reach, gy + reach, 90 - 34, 68, ArcStyle::pieslice,
               Shape{tokens::PAGE_BG, tokens::HAIRLINE, 1.0});
    canvas.line(gx, gy, gx, gy - reach, Stroke{tokens::TEAL_SOFT, 1.5, {4, 3}, Arrow::none, false, false});
    canvas.text(gx, gy - reach - 9, "TARGET", Font{ui_font(), 7, true}, tokens::TEAL_SOFT);
    if (preview) {
        // The preview is treated as degrees and exaggerated five times, then clamped to ±28 so the
        // line stays inside the ±34 wedge. For example, 2.0 draws at 10 degrees, and 7.0 would be
        // 35 but is drawn at 28.
        const double shown = std::clamp(*preview * 5.0, -28.0, 28.0) * std::numbers::pi / 180.0;
        // Screen y grows downward, so the cosine is subtracted. A positive angle leans the line to
        // the right.
        canvas.line(gx, gy, gx + reach * std::sin(shown), gy - reach * std::cos(shown),
                    Stroke{tokens::GOLD, 2.0, {}, Arrow::last, false, true});
    }
    // The device dot is drawn last so it sits on top of both lines.
    canvas.oval(gx - 4, gy - 4, gx + 4, gy + 4, Shape{tokens::GOLD_LIGHT, "", 0});

    const Rect apply{left + pad, bottom - 62, left + pad + 170, bottom - 28};
    const Rect cancel{right - pad - 140, bottom - 62, right - pad, bottom - 28};
    // The click handler reads this flag, so a click on a greyed Apply button does nothing.
    hits.apply_enabled = preview.has_value();
    canvas.rectangle(apply.x1, apply.y1, apply.x2, apply.y2,
                     preview ? Shape{tokens::GOLD, "", 0} : Shape{tokens::SURFACE_2, tokens::HAIRLINE, 1.0});
    canvas.text((apply.x1 + apply.x2) / 2, (apply.y1 + apply.y2) / 2, "\u2713 Apply offset",
                Font{ui_font(), 10, true}, preview ? tokens::PAGE_BG : tokens::TEXT_3);
    canvas.rectangle(cancel.x1, cancel.y1, cancel.x2, cancel.y2,
                     Shape{tokens::SURFACE_2, tokens::HAIRLINE, 1.0});
    canvas.text((cancel.x1 + cancel.x2) / 2, (cancel.y1 + cancel.y2) / 2, "Cancel (Esc)", Font{ui_font(), 10},
                tokens::TEXT_2);
    hits.apply = apply;
    hits.cancel = cancel;
    canvas.text((left + right) / 2, bottom - 12, "Tab switches fields  \u2022  Enter applies",
                Font{ui_font(), 8}, tokens::TEXT_3);
}

void close_aim_dialog(Shell& shell) {
    close_layer(shell.ui(), Dialog::aim);
    shell.model().host.redraw();
}

void apply_measurements(Shell& shell) {
    const AimDialogState& dialog = shell.state<AimDialogState>();
    // The dialog closes only when the model accepts the measurements; otherwise it stays open with
    // the text as typed. Enter also comes here without checking the preview, which leaves
    // acceptance to the model.
    if (shell.model().aim.apply_aim_measurements(dialog.distance, dialog.lateral)) close_aim_dialog(shell);
}

// A click on a field makes it the active one; apply (while enabled) and cancel act; any other
// click inside the box does nothing.
bool click_aim_dialog(Shell& shell, double x, double y) {
    const AimDialogHits& hits = shell.hits<AimDialogHits>();
    AimDialogState& dialog = shell.state<AimDialogState>();
    if (is_hit(hits.distance, x, y)) {
        dialog.field = AimField::distance;
        shell.model().host.redraw();
    } else if (is_hit(hits.lateral, x, y)) {
        dialog.field = AimField::lateral;
        shell.model().host.redraw();
    } else if (is_hit(hits.apply, x, y)) {
        if (hits.apply_enabled) apply_measurements(shell);
    } else if (is_hit(hits.cancel, x, y)) {
        close_aim_dialog(shell);
    } else {
        // A click outside the box returns false, and any other click inside it is consumed.
        return is_hit(hits.modal, x, y);
    }
    return true;
}

// Escape closes, Return applies, Tab switches fields; the fields take digits, one point, and
// a minus sign at the start of the lateral offset.
void aim_dialog_key(Shell& shell, const KeyPress& key) {
    AimDialogState& dialog = shell.state<AimDialogState>();
    // Escape and Enter are handled before any editing, so they work whichever field is active.
    if (key.key == Key::escape) return close_aim_dialog(shell);
    if (key.key == Key::enter || key.key == Key::keypad_enter) return apply_measurements(shell);
    if (key.key == Key::tab) {
        dialog.field = dialog.field == AimField::distance ? AimField::lateral : AimField::distance;
        shell.model().host.redraw();
        return;
    }
    // Edits go straight into the state string of whichever field is active.
    std::string& field = dialog.field == AimField::distance ? dialog.distance : dialog.lateral;
    const std::string& c = key.character;
    // Backspace on an empty field removes nothing, but it still falls through to the redraw.
    if (key.key == Key::backspace) {
        if (!field.empty()) field.pop_back();
    } else if (key.key != Key::character) {
        return;
    } else if (c.size() == 1 && c[0] >= '0' && c[0] <= '9') {
        field += c;
    } else if (c == "." && field.find('.') == std::string::npos) {
        field += c;
    } else if (c == "-" && dialog.field == AimField::lateral && field.empty()) {
        field += c;
    } else {
        return;
    }
    shell.model().host.redraw();
}

} // namespace

void open_aim_dialog(Shell& shell) {
    // Replacing the state with a default one clears both fields and makes distance the active
    // field.
    shell.state<AimDialogState>() = AimDialogState{};
    open_layer(shell.ui(), Dialog::aim);
    shell.model().host.redraw();
}

Layer aim_dialog_layer() {
    return Layer{.id = Dialog::aim,
                 .draw = draw_aim_dialog,
                 .click = click_aim_dialog,
                 .key = aim_dialog_key,
                 .closes_on_outside_click = true};
}

} // namespace twk::ui
