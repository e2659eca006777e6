#pragma once

#include "ui/hit_rects.h"
#include "ui/pages.h"

#include <optional>

namespace twk::ui {

// The range: the session's flights over a drawn driving range seen from behind the golfer.
Page range_page();
void draw_3d_range_viewport(PageContext& page);

// What the range registered on its last redraw: the button that opens the browser range.
struct RangeHits {
    std::optional<Rect> range_launch_web_rect;
};

// The range's painted ground: sky-to-ground gradient, the fairway, faint rough lines and a
// trace of noise. Opaque, and the same pixels for the same size every time. The horizon is in
// the image's own rows.
Bitmap range_background(int width, int height, int horizon);
// Where the page's horizon falls in a background image of that height.
int range_background_horizon(int height, double page_horizon_y);

} // namespace twk::ui
