/*
 * Keeps the toast and storage-error strip of a Notices record, and has the host clear the toast
 * after a delay and redraw.
 */
#include "core/notices.h"

namespace twk {

void show_notice(Notices& notices, Host& host, const std::string& text, int clear_after_ms) {
    notices.copy_feedback = text;
    if (clear_after_ms > 0)
        host.call_later(clear_after_ms, [&notices, &host] { clear_copy_feedback(notices, host); });
}

void clear_copy_feedback(Notices& notices, Host& host) {
    notices.copy_feedback.reset();
    host.redraw();
}

void show_storage_error(Notices& notices, const std::optional<std::string>& message) {
    if (message) {
        notices.persistence_error = message;
        notices.copy_feedback = DATA_NOT_SAVED_NOTICE;
        return;
    }
    notices.persistence_error.reset();
    // A toast shown since the error stays; only the data-not-saved notice is removed.
    if (notices.copy_feedback == DATA_NOT_SAVED_NOTICE) notices.copy_feedback.reset();
}

} // namespace twk
