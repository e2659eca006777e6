#pragma once

#include "ui/canvas.h"

namespace twk::ui {

// Generated backgrounds of the shell. Each is built for one size and kept by the caller until
// the size changes.

// The header band: a two-way gradient under faint contour lines of a rolling terrain.
Bitmap header_background(int width, int height = 52);

// The terrain height of the header's contour lines at x for an image width.
double header_terrain(double x, double width);

// The drawer's paper: its base colour with a trace of grey noise and a warm glow at the top.
Bitmap drawer_texture(int width, int height);

} // namespace twk::ui
