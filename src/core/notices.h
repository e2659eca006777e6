#pragma once

#include "core/host.h"

#include <optional>
#include <string>

namespace twk {

// The notice shown with a storage error: it stays until a save succeeds.
inline constexpr const char* DATA_NOT_SAVED_NOTICE =
    "\u26a0 Data not saved \u2014 check storage permissions/free space";

// The two notices along the bottom of the window: the transient notice (the toast) and the
// storage-error strip. Every host keeps them the same way.
struct Notices {
    std::optional<std::string> copy_feedback;
    std::optional<std::string> persistence_error;
};

// Shows the notice and, after clear_after_ms (0: never), removes whatever notice is shown
// then and redraws.
void show_notice(Notices& notices, Host& host, const std::string& text, int clear_after_ms);
// Removes any notice and redraws.
void clear_copy_feedback(Notices& notices, Host& host);
// A storage error shows its message and the data-not-saved notice; a later good save (no
// message) removes both, the notice only while it is still the data-not-saved one.
void show_storage_error(Notices& notices, const std::optional<std::string>& message);

} // namespace twk
