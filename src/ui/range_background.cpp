/*
 * Paints the range page's backdrop into an opaque bitmap in layers. The layers are a sky-to-ground
 * gradient in three-row bands, a fairway widening from the horizon to the bottom with antialiased
 * sides, faint rough hairlines on both sides, and a trace of fixed-seed noise. Each later layer
 * goes through blend, which mixes into the pixel already there and always stores an opaque result,
 * so the order of layers matters.
 */
#include "ui/bitmap_ops.h"
#include "ui/range_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace twk::ui {

namespace {

struct Rgb {
    double r, g, b;
};

// Colours are channel values from 0 to 255, held as doubles so mixing does not round until opaque.
constexpr Rgb SKY{0x08, 0x1A, 0x15};
constexpr Rgb GROUND{0x07, 0x17, 0x13};
constexpr Rgb FAIRWAY{0x0A, 0x21, 0x1E};
constexpr Rgb ROUGH{88, 183, 180};
constexpr double ROUGH_ALPHA = 9.0 / 255.0;
constexpr Rgb NOISE_DARK{0x06, 0x10, 0x0D};
constexpr Rgb NOISE_LIGHT{0x15, 0x31, 0x29};

// Linear mix: t = 0 gives a, t = 1 gives b.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb rgb_of(std::uint32_t p) {
    return {static_cast<double>(red_of(p)), static_cast<double>(green_of(p)),
            static_cast<double>(blue_of(p))};
}

std::uint32_t opaque(Rgb c) {
    // Rounds each channel and clamps it to 0..255.
    auto channel = [](double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); };
    return argb(255, channel(c.r), channel(c.g), channel(c.b));
}

void blend(Bitmap& image, int x, int y, Rgb color, double alpha) {
    // Pixels outside the image and non-positive alphas are skipped, so callers need not clip.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || alpha <= 0) return;
    std::uint32_t& p = image.at(x, y);
    // Alpha above 1 is capped, so the colour replaces the pixel at most.
    p = opaque(mix(rgb_of(p), color, std::min(1.0, alpha)));
}

// A one-pixel line through points ordered left to right, shared between the two nearest rows
// of each column so it reads as a smooth hairline.
void hairline(Bitmap& image, std::span<const Point> points, Rgb color, double alpha) {
    // Points must be sorted by x and number at least two. Only columns between the first and last
    // point's x, inside the image, are touched.
    const int from = std::max(0, static_cast<int>(std::floor(points.front().x)));
    const int to = std::min(image.width, static_cast<int>(std::ceil(points.back().x)));
    size_t segment = 0;
    for (int x = from; x < to; ++x) {
        const double px = x + 0.5;
        // Advances to the segment under this column's centre but never past the last one, so
        // columns beyond its start interpolate on it with t clamped.
        while (segment + 2 < points.size() && points[segment + 1].x < px)
            ++segment;
        const Point a = points[segment], b = points[segment + 1];
        const double t = b.x > a.x ? std::clamp((px - a.x) / (b.x - a.x), 0.0, 1.0) : 0.0;
        const double y = a.y + (b.y - a.y) * t;
        // The line's coverage is split between the two rows whose centres bracket y. At y = 10.5
        // row 10 takes it all; at y = 10.75 row 10 takes 0.75 and row 11 takes 0.25.
        const double top = std::floor(y - 0.5);
        const double share = y - 0.5 - top;
        blend(image, x, static_cast<int>(top), color, alpha * (1.0 - share));
        blend(image, x, static_cast<int>(top) + 1, color, alpha * share);
    }
}

// A small deterministic generator: the texture is the same on every machine and every run.
class Noise {
public:
    // Box-Muller transform giving one standard normal value from two draws. The half-step offset
    // keeps u above zero, so log never sees 0.
    double normal() {
        const double u = (next() + 0.5) / 4294967296.0;
        const double v = (next() + 0.5) / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
    }

private:
    std::uint32_t state_ = 0x2545F491u;
    std::uint32_t next() {
        // xorshift32 with shifts 13, 17 and 5; a nonzero state never becomes zero.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
};

} // namespace

int range_background_horizon(int height, double page_horizon_y) {
    // Places the backdrop horizon 52 pixels above the page's, but at least 80 and at most height -
    // 120. Height 600 and page 400 give 348; a page horizon of 100 gives 80. Below a height of 200
    // the result is always 80.
    return std::clamp(static_cast<int>(page_horizon_y) - 52, 80, std::max(80, height - 120));
}

Bitmap range_background(int width, int height, int horizon) {
    // Never smaller than 1 x 1.
    Bitmap image(std::max(1, width), std::max(1, height));
    const double w = image.width, h = image.height;
    for (int y = 0; y < image.height; ++y) {
        // Rows are grouped in threes: rows 0 to 2 use band 0 and rows 3 to 5 use band 3, so the
        // gradient steps every three rows. The h > 1 test avoids dividing by zero.
        const double band = 3.0 * std::floor(y / 3.0);
        const std::uint32_t row = opaque(mix(SKY, GROUND, h > 1 ? band / (h - 1) : 0.0));
        std::fill_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width, image.width, row);
    }

    // The fairway, widening from the horizon to the bottom edge, with soft sides.
    const double centre = w / 2;
    for (int y = std::max(0, horizon); y < image.height; ++y) {
        // Depth runs from about 0 at the horizon to 1 at the bottom, and the half-width from 0.17
        // to 0.54 of the width. At w = 1000 that is 170 to 540 pixels, wider than the image at the
        // bottom and clipped by x_from and x_to.
        const double depth = h > horizon ? (y + 0.5 - horizon) / (h - horizon) : 1.0;
        const double half = 0.17 * w + (0.54 - 0.17) * w * depth;
        const int x_from = std::max(0, static_cast<int>(std::floor(centre - half)));
        const int x_to = std::min(image.width, static_cast<int>(std::ceil(centre + half)));
        for (int x = x_from; x < x_to; ++x) {
            const double px = x + 0.5;
            // Full coverage inside and a fraction on the edge pixel: a pixel whose centre lies
            // 0.25 beyond the half-width gets 0.25.
            const double cover = std::clamp(half - std::abs(px - centre) + 0.5, 0.0, 1.0);
            blend(image, x, y, FAIRWAY, cover);
        }
    }

    // Faint rough lines on either side of the fairway.
    const double step = std::max(30.0, (h - horizon) / 8);
    for (int band = 0; band < 6; ++band) {
        const double y = horizon + 58 + band * step;
        if (y >= h) break;
        const std::array<Point, 4> left = {
            {{0, y + 5}, {0.11 * w, y}, {0.22 * w, y + 4}, {centre - 0.17 * w - 18, y + 1}}};
        const std::array<Point, 4> right = {
            {{centre + 0.17 * w + 18, y + 1}, {0.78 * w, y + 4}, {0.89 * w, y}, {w, y + 5}}};
        // Each side is drawn only when its last segment still runs rightward. Both tests reduce to
        // 0.11w > 18, so images of 163 pixels width or less get no rough lines.
        if (left[3].x > left[2].x) hairline(image, left, ROUGH, ROUGH_ALPHA);
        if (right[0].x < right[1].x) hairline(image, right, ROUGH, ROUGH_ALPHA);
    }

    // A trace of grey noise, coloured between the field's darkest and lightest greens.
    Noise noise;
    for (std::uint32_t& p : image.pixels) {
        // Mostly between 104 and 152 grey, then mapped between the two noise greens and mixed in
        // at 1.2%.
        const double grey = std::clamp(128 + 8 * noise.normal(), 0.0, 255.0) / 255.0;
        p = opaque(mix(rgb_of(p), mix(NOISE_DARK, NOISE_LIGHT, grey), 0.012));
    }
    image.premultiplied = true; // every pixel is opaque
    // as_qimage reads opaque bitmaps as RGB32.
    image.opaque = true;
    return image;
}

} // namespace twk::ui
