#include "ui/fonts.h"
#include "ui/shell.h"
#include "ui/tokens.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace twk::ui {

// The measure dialog of the aim calibration: two typed tape measurements, a live preview of
// the offset they give and a small gauge of where the device points.
void Shell::draw_aim_dialog(Canvas& canvas, int w, int h) {
    const AimCalibration& aim = model_.aim;
    const auto& dialog = aim.measure_dialog();
    const double box_w = std::clamp(static_cast<int>(w * 0.42), 500, 620);
    const double box_h = 420;
    const double left = std::floor((w - box_w) / 2);
    const double top = std::floor((h - box_h) / 2);
    const double right = left + box_w;
    const double bottom = top + box_h;
    const double pad = 28;

    canvas.rectangle(left + 4, top + 4, right + 4, bottom + 4, "#05161D");
    canvas.rectangle(left, top, right, bottom, tokens::SURFACE, tokens::HAIRLINE);
    canvas.rectangle(left, top, right, top + 3, tokens::GOLD);
    hits_.aim_modal_rect = Rect{left, top, right, bottom};

    canvas.text(left + pad, top + 34, "Measure your aim", Font{display_font(), 15, true}, tokens::TEXT,
                Anchor::w);
    const Font body{ui_font(), 9};
    canvas.text(left + pad, top + 62, "Put an alignment stick on the target line your device is meant to",
                body, tokens::TEXT_2, Anchor::w);
    canvas.text(left + pad, top + 80, "watch. Measure to where the device is actually pointing.", body,
                tokens::TEXT_2, Anchor::w);

    const Font label_font{ui_font(), 9, true};
    const Font field_font{ui_font(), 11};
    auto field = [&](double y, const char* label, const std::string& value, bool active,
                     std::optional<Rect>& rect) {
        canvas.text(left + pad, y, label, label_font, tokens::TEXT_3, Anchor::w);
        const Rect box{left + pad, y + 12, right - pad, y + 46};
        canvas.rectangle(
            box.x1, box.y1, box.x2, box.y2,
            Shape{tokens::PAGE_BG, active ? tokens::GOLD : tokens::HAIRLINE, active ? 2.0 : 1.0});
        std::string shown = value;
        std::string color = tokens::TEXT;
        if (active) {
            shown += " |";
        } else if (value.empty()) {
            shown = "Click, then type a number\u2026";
            color = tokens::TEXT_3;
        }
        canvas.text(box.x1 + 12, (box.y1 + box.y2) / 2,
                    text_.fit(canvas, shown, field_font, box.x2 - box.x1 - 24), field_font, color, Anchor::w);
        rect = box;
    };
    field(top + 110, "Distance from device to screen / net  (feet)", dialog.distance,
          dialog.active_field == "distance", hits_.aim_distance_rect);
    field(top + 174, "Aim point offset from the target line  (inches, \u2212 left)", dialog.lateral,
          dialog.active_field == "lateral", hits_.aim_lateral_rect);

    const std::optional<double> preview = aim.measure_preview();
    canvas.text(left + pad, top + 246, aim.measure_preview_text(), Font{ui_font(), 11, true},
                preview ? tokens::TEAL_TEXT : tokens::TEXT_3, Anchor::w);

    // The gauge: the target line straight up from the device, and the device's aim line at
    // five times the offset so small offsets can be seen.
    const double gx = (left + right) / 2;
    const double gy = top + 340;
    const double reach = 62;
    canvas.arc(gx - reach, gy - reach, gx + reach, gy + reach, 90 - 34, 68, ArcStyle::pieslice,
               Shape{tokens::PAGE_BG, tokens::HAIRLINE, 1.0});
    canvas.line(gx, gy, gx, gy - reach, Stroke{tokens::TEAL_SOFT, 1.5, {4, 3}, Arrow::none, false, false});
    canvas.text(gx, gy - reach - 9, "TARGET", Font{ui_font(), 7, true}, tokens::TEAL_SOFT);
    if (preview) {
        const double shown = std::clamp(*preview * 5.0, -28.0, 28.0) * std::numbers::pi / 180.0;
        canvas.line(gx, gy, gx + reach * std::sin(shown), gy - reach * std::cos(shown),
                    Stroke{tokens::GOLD, 2.0, {}, Arrow::last, false, true});
    }
    canvas.oval(gx - 4, gy - 4, gx + 4, gy + 4, Shape{tokens::GOLD_LIGHT, "", 0});

    const Rect apply{left + pad, bottom - 62, left + pad + 170, bottom - 28};
    const Rect cancel{right - pad - 140, bottom - 62, right - pad, bottom - 28};
    hits_.aim_apply_enabled = preview.has_value();
    canvas.rectangle(apply.x1, apply.y1, apply.x2, apply.y2,
                     preview ? Shape{tokens::GOLD, "", 0} : Shape{tokens::SURFACE_2, tokens::HAIRLINE, 1.0});
    canvas.text((apply.x1 + apply.x2) / 2, (apply.y1 + apply.y2) / 2, "\u2713 Apply offset",
                Font{ui_font(), 10, true}, preview ? tokens::PAGE_BG : tokens::TEXT_3);
    canvas.rectangle(cancel.x1, cancel.y1, cancel.x2, cancel.y2,
                     Shape{tokens::SURFACE_2, tokens::HAIRLINE, 1.0});
    canvas.text((cancel.x1 + cancel.x2) / 2, (cancel.y1 + cancel.y2) / 2, "Cancel (Esc)", Font{ui_font(), 10},
                tokens::TEXT_2);
    hits_.aim_apply_rect = apply;
    hits_.aim_cancel_rect = cancel;
    canvas.text((left + right) / 2, bottom - 12, "Tab switches fields  \u2022  Enter applies",
                Font{ui_font(), 8}, tokens::TEXT_3);
}

} // namespace twk::ui
