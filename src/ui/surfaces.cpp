/*
 * Builds the shell's generated backgrounds as opaque bitmaps. The header band mixes a vertical and
 * a horizontal gradient at each pixel, then draws faint contour hairlines that follow
 * header_terrain at regular vertical steps, then two edge lines. The drawer texture fills its
 * first 120 rows with a warm tint that fades out, and fills the rows below with faint Gaussian
 * grey noise from a fixed-seed generator, so the same size gives the same picture on every run.
 * Every pixel is written with full alpha, so each result is marked premultiplied and opaque.
 */
#include "ui/surfaces.h"

#include "ui/bitmap_ops.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace twk::ui {

namespace {

// Channels are kept as doubles on the 0–255 scale, so blends are rounded only once, in opaque.
struct Rgb {
    double r, g, b;
};

// Linear interpolation: t = 0 gives a and t = 1 gives b. t is not clamped, so callers keep it in
// 0..1.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

std::uint32_t opaque(Rgb c) {
    // Rounds and then clamps each channel, so a blend that lands at 255.6 becomes 256 and is then
    // held at 255.
    auto channel = [](double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); };
    return argb(255, channel(c.r), channel(c.g), channel(c.b));
}

// Blends a colour at the given opacity over an opaque pixel.
void blend(Bitmap& image, int x, int y, Rgb color, double alpha) {
    // Pixels outside the image are skipped, so hairline can pass row indices just above or below
    // the image without checking them first.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || alpha <= 0) return;
    std::uint32_t& p = image.at(x, y);
    const Rgb under{static_cast<double>(red_of(p)), static_cast<double>(green_of(p)),
                    static_cast<double>(blue_of(p))};
    // The pixel under the blend is read as opaque and its alpha is ignored; the result always has
    // alpha 255.
    p = opaque(mix(under, color, alpha));
}

// A one-pixel polyline through (xs[i], ys[i]), spread over the two nearest rows of each column
// so it reads as a smooth hairline.
void hairline(Bitmap& image, const std::vector<double>& xs, const std::vector<double>& ys, Rgb color,
              double alpha) {
    // The segment index only moves forward as x grows, so xs must be in ascending order.
    size_t segment = 0;
    for (int x = 0; x < image.width; ++x) {
        const double px = x + 0.5;
        // Stops at the last segment, so past either end t is clamped and the line stays at the end
        // point's height instead of extending the slope.
        while (segment + 2 < xs.size() && xs[segment + 1] < px)
            ++segment;
        const double span = xs[segment + 1] - xs[segment];
        const double t = span > 0 ? std::clamp((px - xs[segment]) / span, 0.0, 1.0) : 0.0;
        const double y = ys[segment] + (ys[segment + 1] - ys[segment]) * t;
        // The coverage is split between the two rows whose centres lie around y. For example, y =
        // 10.3 gives top = 9 and share = 0.8: row 9 gets 0.2 of the alpha and row 10 gets 0.8.
        const double top = std::floor(y - 0.5);
        const double share = y - 0.5 - top;
        blend(image, x, static_cast<int>(top), color, alpha * (1.0 - share));
        blend(image, x, static_cast<int>(top) + 1, color, alpha * share);
    }
}

// A bump of height 1 at c that falls to 1/e at c ± s.
double gauss(double x, double c, double s) {
    return std::exp(-((x - c) / s) * ((x - c) / s));
}

// A small deterministic generator, so the texture is the same on every machine and run.
class Noise {
public:
    // Box–Muller transform: two uniform draws give two independent standard normals. The second
    // one is kept in spare_ and returned by the next call, so calls alternate between drawing new
    // values and returning the spare.
    double normal() {
        if (has_spare_) {
            has_spare_ = false;
            return spare_;
        }
        // Adding 0.5 before dividing by 2^32 keeps u strictly between 0 and 1, so the log stays
        // finite.
        const double u = (next() + 0.5) / 4294967296.0;
        const double v = (next() + 0.5) / 4294967296.0;
        const double radius = std::sqrt(-2.0 * std::log(u));
        spare_ = radius * std::sin(2 * std::numbers::pi * v);
        has_spare_ = true;
        return radius * std::cos(2 * std::numbers::pi * v);
    }

private:
    // Every Noise starts from the same state. drawer_texture makes a new one on each call, so the
    // same size always gets the same noise.
    std::uint32_t state_ = 0x9E3779B9u;
    double spare_ = 0.0;
    bool has_spare_ = false;
    // One 32-bit xorshift step. A nonzero state never becomes zero.
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
};

Rgb rgb(std::uint32_t hex) {
    return {static_cast<double>((hex >> 16) & 0xFF), static_cast<double>((hex >> 8) & 0xFF),
            static_cast<double>(hex & 0xFF)};
}

} // namespace

// Three sines with fixed wavelengths in pixels (330, 165 and 82) give the rolling shape. Three
// Gaussian bumps placed at 32%, 67% and 86% of the width keep the relief in proportion on wide
// images; the middle bump is subtracted, so it makes a dip. Each bump's spread has a pixel
// minimum.
double header_terrain(double x, double width) {
    const double two_pi = 2 * std::numbers::pi;
    return 3.8 * std::sin(two_pi * x / 330 + 0.35) + 1.9 * std::sin(two_pi * x / 165 + 1.15) +
           0.75 * std::sin(two_pi * x / 82 + 2.05) +
           3.2 * gauss(x, 0.32 * width, std::max(120.0, 0.13 * width)) -
           2.7 * gauss(x, 0.67 * width, std::max(130.0, 0.15 * width)) +
           1.8 * gauss(x, 0.86 * width, std::max(90.0, 0.10 * width));
}

Bitmap header_background(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    Bitmap image(width, height);
    const Rgb v_top = rgb(0x0D2832), v_bottom = rgb(0x06141D);
    const Rgb h_left = rgb(0x102B35), h_right = rgb(0x071720);
    for (int y = 0; y < height; ++y) {
        // An image one pixel tall uses t = 0, which avoids a division by zero. The same holds for
        // one pixel wide in the horizontal gradient.
        const Rgb v = mix(v_top, v_bottom, height > 1 ? static_cast<double>(y) / (height - 1) : 0.0);
        for (int x = 0; x < width; ++x) {
            const Rgb h = mix(h_left, h_right, width > 1 ? static_cast<double>(x) / (width - 1) : 0.0);
            image.at(x, y) =
                opaque({0.66 * v.r + 0.34 * h.r, 0.66 * v.g + 0.34 * h.g, 0.66 * v.b + 0.34 * h.b});
        }
    }
    std::vector<double> xs, ys;
    // Samples each contour from 12 px left of the image to 12 px right of it, so every line enters
    // and leaves off-image. When the step does not land exactly on the end, the end is added. For
    // width 100 and step 6, the samples run from -12 to 108 and then 112 is appended. The 1e-9
    // tolerates drift from repeated addition.
    auto contour = [&](double step, auto y_of) {
        xs.clear();
        ys.clear();
        for (double x = -12; x <= width + 12 + 1e-9; x += step) {
            xs.push_back(x);
            ys.push_back(y_of(x));
        }
        if (xs.back() < width + 12) {
            xs.push_back(width + 12);
            ys.push_back(y_of(width + 12.0));
        }
    };
    const Rgb line{102, 191, 190};
    // Fifteen bands 5 px apart, from y = -9 (b = -2) down to y = 61 (b = 12). The terrain's
    // amplitude grows slightly with depth. Bands with b % 3 == 0 (0, 3, 6, 9, 12) are drawn a
    // little stronger.
    for (int b = -2; b <= 12; ++b) {
        contour(6, [&](double x) { return 1 + 5.0 * b + header_terrain(x, width) * (0.91 + 0.012 * b); });
        hairline(image, xs, ys, line, (b % 3 == 0 ? 14 : 11) / 255.0);
    }
    const Rgb faint{137, 209, 205};
    // Fainter lines halfway between bands 1, 4, 7 and 10, at a slightly different sampling step.
    for (int b : {1, 4, 7, 10}) {
        contour(7,
                [&](double x) { return 1 + 5.0 * (b + 0.5) + header_terrain(x, width) * (0.94 + 0.01 * b); });
        hairline(image, xs, ys, faint, 7 / 255.0);
    }
    const Rgb edge{88, 183, 180};
    for (int x = 0; x < width; ++x) {
        blend(image, x, 0, edge, 13 / 255.0);
        // With the default height of 52, row 51 is the bottom row. A shorter image gets this line
        // on its last row.
        blend(image, x, std::min(51, height - 1), edge, 34 / 255.0);
    }
    image.premultiplied = true; // every pixel is opaque
    image.opaque = true;
    return image;
}

Bitmap drawer_texture(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    Bitmap image(width, height);
    const Rgb base = rgb(0x091B24);
    const Rgb black = rgb(0x07101A), white = rgb(0x1C2C40);
    const Rgb gold = rgb(0xD4A24F);
    Noise noise;
    for (int y = 0; y < height; ++y) {
        // The first 120 rows (or every row of a shorter image) are flat fills. The gold share
        // falls from 2.6% at row 0 to zero at row 120. No noise is drawn from in these rows, so
        // the noise sequence starts at row 120.
        if (y < std::min(120, height)) {
            const std::uint32_t row = opaque(mix(base, gold, 0.026 * (1.0 - y / 120.0)));
            std::fill_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width, width, row);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            // Grey values have mean 128 and standard deviation 14 before clamping. Only 5.5% of
            // the resulting grey is mixed into the base colour, which keeps the grain faint.
            const double grey = std::clamp(128.0 + 14.0 * noise.normal(), 0.0, 255.0) / 255.0;
            image.at(x, y) = opaque(mix(base, mix(black, white, grey), 0.055));
        }
    }
    image.premultiplied = true;
    image.opaque = true;
    return image;
}

} // namespace twk::ui
