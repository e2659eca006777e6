#pragma once

#include <string>

namespace twk::ui {

// The interface font family: the first installed of a preferred list (Inter, Noto Sans,
// DejaVu Sans, ...), else "Helvetica". Resolved once, after the window system is up.
const std::string& ui_font();

// The display font of the header, drawer and overview page; the interface font otherwise.
const std::string& display_font();

} // namespace twk::ui
