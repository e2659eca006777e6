#pragma once

#include "core/host.h"
#include "core/ui_state.h"

#include <string>

namespace twk {

// Shows the notice (toast) and removes it after clear_after_ms; 0 keeps it until replaced.
// The caller redraws.
void show_notice(UiState& ui, Host& host, const std::string& text, int clear_after_ms);

// Removes any notice and redraws.
void clear_copy_feedback(UiState& ui, Host& host);

} // namespace twk
