#pragma once

#include "analytics/strike_estimate.h"
#include "ui/canvas.h"

#include <string>

namespace twk::ui {

class Shell;

// The studio's impact-location panel inside (x0, y0)-(x1, y1): what the device reported or
// the golfer marked, the club face to click where the strike was felt, the estimate when
// nothing locates the strike, and what the launch monitor cannot tell.
void draw_contact_panel(Canvas& canvas, Shell& shell, double x0, double y0, double x1, double y1);

// The line under the face when an estimate was drawn: "EST · usual spot from 3 marks ·
// 2 mm heel / 1 mm low", or "EST · no marks yet · ring at the sweet spot".
std::string estimate_line(const StrikeEstimate& estimate);

} // namespace twk::ui
