/*
 * Sets the notice text and, for a positive delay, schedules its removal and a redraw through the
 * host.
 */
#include "shots/notices.h"

namespace twk {

void show_notice(UiState& ui, Host& host, const std::string& text, int clear_after_ms) {
    ui.copy_feedback = text;
    if (clear_after_ms > 0) host.call_later(clear_after_ms, [&ui, &host] { clear_copy_feedback(ui, host); });
}

void clear_copy_feedback(UiState& ui, Host& host) {
    ui.copy_feedback.reset();
    host.redraw();
}

} // namespace twk
