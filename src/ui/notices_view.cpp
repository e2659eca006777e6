/*
 * Paints the two bottom-of-window notices from a Notices value: a centred toast for copy feedback
 * and a full-width strip for a storage error, each drawing nothing while its optional is empty.
 */
#include "ui/notices_view.h"

#include "ui/fonts.h"
#include "ui/theme.h"

#include <algorithm>

namespace twk::ui {

void draw_toast(Canvas& canvas, const Notices& notices) {
    if (!notices.copy_feedback) return;
    std::string message = *notices.copy_feedback;
    // A message that already opens with the check mark or the other listed glyph is kept as is;
    // any other message gets a check mark prefixed.
    if (!message.starts_with("\u2713") && !message.starts_with("\U0001F9B6")) message = "\u2713 " + message;
    const int w = canvas.width();
    const int h = canvas.height();
    // Roughly 8 px per character plus 36 of margin, never under 260: a 20-character message gives
    // max(260, 196) = 260.
    const int box_width = std::max(260, 8 * static_cast<int>(character_count(message)) + 36);
    const int left = (w - box_width) / 2;
    canvas.rectangle(left, h - 60, left + box_width, h - 22, theme::color(theme::Role::ACCENT_DEEP));
    canvas.text(left + box_width / 2.0, h - 41, message, Font{ui_font(), 9},
                theme::color(theme::Role::ACCENT_TEXT));
}

void draw_storage_banner(Canvas& canvas, const Notices& notices) {
    if (!notices.persistence_error) return;
    const int w = canvas.width();
    const int h = canvas.height();
    canvas.rectangle(0, h - 32, w, h, theme::color(theme::Role::ACCENT_DEEP));
    canvas.text(12, h - 16, *notices.persistence_error, Font{ui_font(), 10},
                theme::color(theme::Role::ACCENT_TEXT), Anchor::w);
}

} // namespace twk::ui
