#pragma once

namespace twk {

struct WindowGeometry {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
};

inline constexpr int MIN_WINDOW_WIDTH = 1100;
inline constexpr int MIN_WINDOW_HEIGHT = 720;

// 1920 x 1080 when the screen allows, else a little smaller than the screen; centred
// horizontally and a third of the way down.
WindowGeometry window_geometry(int screen_width, int screen_height);

} // namespace twk
