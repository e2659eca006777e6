#pragma once

#include "overlay/layout.h"
#include "ui/pages.h"

#include <array>

namespace twk::ui {

// The divot view: the club path drawn on the floor as a divot, moved by the projector calibration.
Page divot_focus_page();
void draw_divot_focus(PageContext& page);

namespace divot {

// How far the drawing reaches from its centre: the crosshair's arms. The divot and the path
// arrow stay within 100 pixels of it whatever their angle.
inline constexpr double REACH = 130;
// The ball-origin label sits this far under the crosshair's lower end, where no stroke of the
// drawing can reach it at any angle.
inline constexpr double LABEL_GAP = 6;

// The drawing's centre: the middle of the page moved by the calibration, then kept where the
// crosshair stays on the page, clear of the title above (its box ends at title_bottom) and
// with room for the ball-origin label (label_h high) below. A calibration of any size moves
// the divot at most to the page's edge.
Point centre(double offset_x, double pane_w, double h, const overlay::DivotCalibration& calibration,
             double title_bottom, double label_h);

// The angle the divot and arrow are turned by, in degrees: the club path plus the projector's
// tilt, within a turn; values that are not finite count 0.
double turn_deg(double club_path, double tilt_deg);

// The divot's outline about the centre, turned clockwise by angle_deg.
std::array<Point, 6> outline(Point centre, double angle_deg);

} // namespace divot

} // namespace twk::ui
