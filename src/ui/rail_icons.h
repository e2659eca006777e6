#pragma once

#include "ui/canvas.h"
#include "ui/ui_state.h"

namespace twk::ui {

// The line drawing of a rail item's page, about 20 x 20 pixels around (cx, cy).
void draw_rail_icon(Canvas& canvas, View view, double cx, double cy, const std::string& color);

// A chevron of two 2-pixel strokes centred at (cx, cy), pointing left or right.
void draw_chevron(Canvas& canvas, double cx, double cy, bool pointing_left, const std::string& color);

} // namespace twk::ui
