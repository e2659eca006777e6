/*
 * Sizes the main window from the screen and places it, halving the spare width for the left edge
 * and taking a third of the spare height for the top edge.
 */
#include "app/window_geometry.h"

#include <algorithm>

namespace twk {

namespace {
// Rounds down rather than toward zero: floor_div(-7, 2) is -4, not -3.
int floor_div(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
} // namespace

WindowGeometry window_geometry(int screen_width, int screen_height) {
    WindowGeometry g;
    if (screen_width >= 1920 && screen_height >= 1080) {
        g.width = 1920;
        g.height = 1080;
    } else {
        g.width = std::min(1920, screen_width - 40);
        g.height = std::min(1080, screen_height - 80);
    }
    g.x = std::max(0, floor_div(screen_width - g.width, 2));
    g.y = std::max(0, floor_div(screen_height - g.height, 3));
    return g;
}

} // namespace twk
