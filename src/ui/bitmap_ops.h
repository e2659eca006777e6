#pragma once

#include "ui/canvas.h"

namespace twk::ui {

// Pixel operations on straight-alpha bitmaps, free of any toolkit so they behave the same in
// the window, in snapshots and in tests.

Bitmap mirrored(const Bitmap& source);

// Lanczos (three lobes) resampling to the given size.
Bitmap scaled(const Bitmap& source, int width, int height);

// Centred on a transparent square of the given side (never smaller than the image).
Bitmap padded_square(const Bitmap& source, int side);

// Rotated clockwise by the angle in degrees with bicubic sampling; the canvas grows so the
// whole picture stays visible.
Bitmap rotated(const Bitmap& source, double clockwise_deg);

// The same pixels with premultiplied alpha, ready to be painted as they are.
Bitmap premultiplied(Bitmap source);

// A copy of the rectangle [x1, x2) x [y1, y2).
Bitmap cropped(const Bitmap& source, int x1, int y1, int x2, int y2);

inline int alpha_of(std::uint32_t p) {
    return static_cast<int>(p >> 24);
}
inline int red_of(std::uint32_t p) {
    return static_cast<int>((p >> 16) & 0xFF);
}
inline int green_of(std::uint32_t p) {
    return static_cast<int>((p >> 8) & 0xFF);
}
inline int blue_of(std::uint32_t p) {
    return static_cast<int>(p & 0xFF);
}
inline std::uint32_t argb(int a, int r, int g, int b) {
    return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

} // namespace twk::ui
