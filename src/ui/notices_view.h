#pragma once

#include "core/notices.h"
#include "ui/canvas.h"

namespace twk::ui {

// The transient notice near the bottom of the window.
void draw_toast(Canvas& canvas, const Notices& notices);

// The strip along the bottom edge that stays while saving fails.
void draw_storage_banner(Canvas& canvas, const Notices& notices);

} // namespace twk::ui
