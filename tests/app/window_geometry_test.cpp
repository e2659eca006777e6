/*
 * Checks window_geometry against screen sizes: a screen of at least 1920x1080 gets that size, a
 * smaller side loses 40 pixels across or 80 down, and x centres the width.
 */
#include "app/window_geometry.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

TEST(WindowGeometry, FullSizeWhenItFitsElseSmallerAndCentred) {
    struct Case {
        int screen_w, screen_h, w, h, x, y;
    };
    // Each row is screen width and height, then the expected width, height, x and y; a 1366x768
    // screen gives 1326x688 at (20, 26).
    const std::vector<Case> cases = {
        {1920, 1080, 1920, 1080, 0, 0},  {2560, 1440, 1920, 1080, 320, 120}, {1366, 768, 1326, 688, 20, 26},
        {1920, 1050, 1880, 970, 20, 26}, {3840, 1000, 1920, 920, 960, 26},
    };
    for (const Case& c : cases) {
        const WindowGeometry g = window_geometry(c.screen_w, c.screen_h);
        EXPECT_EQ(g.width, c.w) << c.screen_w << "x" << c.screen_h;
        EXPECT_EQ(g.height, c.h);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
    }
}

} // namespace
} // namespace twk
