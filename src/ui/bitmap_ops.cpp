/*
 * Toolkit-free bitmap transforms: mirroring, Lanczos scaling, padding to a square, bicubic
 * rotation, premultiplying and cropping, each returning a new bitmap. Scaling and rotation share
 * unpack and pack, which turn pixels into premultiplied doubles and back, so the colour under
 * transparent pixels carries no weight in a blend. Scaling runs the same one-dimensional pass
 * twice, first along rows to the new width and then along columns to the new height.
 */
#include "ui/bitmap_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace twk::ui {

// Flips left to right: column x lands at width - 1 - x.
Bitmap mirrored(const Bitmap& source) {
    Bitmap result(source.width, source.height);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x)
            result.at(source.width - 1 - x, y) = source.at(x, y);
    }
    return result;
}

namespace {

// A windowed sinc with three lobes, 3·sin(πx)·sin(πx/3)/(πx)²; near zero it returns 1 to avoid
// 0/0, and from 3 on it is 0.
double lanczos(double x) {
    constexpr double lobes = 3.0;
    x = std::abs(x);
    if (x < 1e-9) return 1.0;
    if (x >= lobes) return 0.0;
    const double px = std::numbers::pi * x;
    return lobes * std::sin(px) * std::sin(px / lobes) / (px * px);
}

// Premultiplied channels as doubles, so transparent pixels do not bleed their colour.
struct Channels {
    double a = 0, r = 0, g = 0, b = 0;
};

Channels unpack(std::uint32_t p) {
    const double a = alpha_of(p) / 255.0;
    return {a, red_of(p) * a, green_of(p) * a, blue_of(p) * a};
}

std::uint32_t pack(const Channels& c) {
    // Lanczos and Catmull-Rom weights can go negative, so sums can leave the 0..1 range; alpha is
    // clamped, and a fully transparent result becomes 0 rather than dividing by zero.
    const double a = std::clamp(c.a, 0.0, 1.0);
    if (a <= 0.0) return 0;
    // Dividing by alpha returns the colour to straight alpha before packing.
    auto channel = [a](double v) { return static_cast<int>(std::lround(std::clamp(v / a, 0.0, 255.0))); };
    return argb(static_cast<int>(std::lround(a * 255.0)), channel(c.r), channel(c.g), channel(c.b));
}

// One pass of separable resampling along rows (horizontal) or columns.
std::vector<Channels> resample_axis(const std::vector<Channels>& in, int in_w, int in_h, int out_len,
                                    bool horizontal) {
    const int in_len = horizontal ? in_w : in_h;
    const int other = horizontal ? in_h : in_w;
    // When shrinking, scale exceeds 1, so the filter stretches and the window widens. Going from
    // 300 inputs to 100 outputs gives scale 3 and support 9; for o = 0 the centre is 1.5 and the
    // inputs run from 0 through 11 after clamping.
    const double scale = static_cast<double>(in_len) / out_len;
    const double support = 3.0 * std::max(1.0, scale);
    const double filter_scale = std::max(1.0, scale);
    std::vector<Channels> out(static_cast<size_t>(out_len) * other);
    std::vector<double> weights;
    for (int o = 0; o < out_len; ++o) {
        // Centres are in input pixel units measured from pixel edges, hence the +0.5 here and in
        // the weight below.
        const double centre = (o + 0.5) * scale;
        const int first = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int last = std::min(in_len - 1, static_cast<int>(std::ceil(centre + support)));
        weights.clear();
        double total = 0.0;
        for (int i = first; i <= last; ++i) {
            const double w = lanczos((i + 0.5 - centre) / filter_scale);
            weights.push_back(w);
            total += w;
        }
        // Weights are divided by their sum, so taps clipped at an edge keep the result's
        // brightness; a zero sum is left as 1 to avoid dividing by zero.
        if (total == 0.0) total = 1.0;
        for (int k = 0; k < other; ++k) {
            Channels sum;
            for (int i = first; i <= last; ++i) {
                const double w = weights[static_cast<size_t>(i - first)] / total;
                // The horizontal pass reads rows in_w wide and writes rows out_len wide; the
                // vertical pass keeps in_w as its row width and writes out_len rows.
                const Channels& c = horizontal ? in[static_cast<size_t>(k) * in_w + i]
                                               : in[static_cast<size_t>(i) * in_w + k];
                sum.a += c.a * w;
                sum.r += c.r * w;
                sum.g += c.g * w;
                sum.b += c.b * w;
            }
            if (horizontal)
                out[static_cast<size_t>(k) * out_len + o] = sum;
            else
                out[static_cast<size_t>(o) * in_w + k] = sum;
        }
    }
    return out;
}

} // namespace

Bitmap scaled(const Bitmap& source, int width, int height) {
    // An empty source or a non-positive size gives an empty bitmap.
    if (source.empty() || width <= 0 || height <= 0) return Bitmap();
    std::vector<Channels> channels(source.pixels.size());
    std::transform(source.pixels.begin(), source.pixels.end(), channels.begin(), unpack);
    const auto wide = resample_axis(channels, source.width, source.height, width, true);
    const auto done = resample_axis(wide, width, source.height, height, false);
    Bitmap result(width, height);
    std::transform(done.begin(), done.end(), result.pixels.begin(), pack);
    return result;
}

Bitmap padded_square(const Bitmap& source, int side) {
    side = std::max({side, source.width, source.height});
    Bitmap result(side, side);
    // An odd leftover goes right and down: a 25-wide image on a side of 40 starts at column 7.
    const int left = (side - source.width) / 2;
    const int top = (side - source.height) / 2;
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x)
            result.at(left + x, top + y) = source.at(x, y);
    }
    return result;
}

namespace {
double cubic(double t) {
    // Catmull-Rom weights.
    t = std::abs(t);
    if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0;
}
} // namespace

Bitmap rotated(const Bitmap& source, double clockwise_deg) {
    if (source.empty()) return Bitmap();
    const double angle = clockwise_deg * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double w = source.width;
    const double h = source.height;
    // The output is the turned image's bounding box. The 1e-9 keeps float error from adding a
    // pixel: a 100 by 50 bitmap turned 90° has a cosine near 6e-17, so its width comes out just
    // above 50.
    const int out_w = std::max(1, static_cast<int>(std::ceil(std::abs(w * c) + std::abs(h * s) - 1e-9)));
    const int out_h = std::max(1, static_cast<int>(std::ceil(std::abs(w * s) + std::abs(h * c) - 1e-9)));
    Bitmap result(out_w, out_h);
    const double cx_in = w / 2, cy_in = h / 2, cx_out = out_w / 2.0, cy_out = out_h / 2.0;
    for (int y = 0; y < out_h; ++y) {
        for (int x = 0; x < out_w; ++x) {
            // Inverse mapping: turn the output point back by the angle (screen y points down,
            // so a clockwise turn on screen is a positive angle here).
            const double dx = x + 0.5 - cx_out;
            const double dy = y + 0.5 - cy_out;
            const double sx = c * dx + s * dy + cx_in - 0.5;
            const double sy = -s * dx + c * dy + cy_in - 0.5;
            // Points more than a pixel outside the source stay transparent; the rest sample a 4 by
            // 4 neighbourhood.
            if (sx < -1 || sy < -1 || sx > w || sy > h) continue;
            const int ix = static_cast<int>(std::floor(sx));
            const int iy = static_cast<int>(std::floor(sy));
            Channels sum;
            for (int j = -1; j <= 2; ++j) {
                const int py = iy + j;
                const double wy = cubic(sy - py);
                // Taps outside the source are dropped without renormalising, so edge pixels lose
                // alpha and the rotated outline fades out smoothly.
                if (py < 0 || py >= source.height || wy == 0) continue;
                for (int i = -1; i <= 2; ++i) {
                    const int px = ix + i;
                    const double wx = cubic(sx - px);
                    if (px < 0 || px >= source.width || wx == 0) continue;
                    const Channels p = unpack(source.at(px, py));
                    const double weight = wx * wy;
                    sum.a += p.a * weight;
                    sum.r += p.r * weight;
                    sum.g += p.g * weight;
                    sum.b += p.b * weight;
                }
            }
            result.at(x, y) = pack(sum);
        }
    }
    return result;
}

Bitmap premultiplied(Bitmap source) {
    // An already premultiplied bitmap comes back unchanged, so a second call does not darken its
    // colours.
    if (source.premultiplied) return source;
    for (auto& p : source.pixels) {
        const int a = alpha_of(p);
        // Opaque pixels are skipped because multiplying by 255/255 changes nothing; the division
        // truncates, so a 255 channel at alpha 128 becomes 128.
        if (a == 255) continue;
        p = argb(a, red_of(p) * a / 255, green_of(p) * a / 255, blue_of(p) * a / 255);
    }
    source.premultiplied = true;
    return source;
}

Bitmap cropped(const Bitmap& source, int x1, int y1, int x2, int y2) {
    // Bounds are clamped into the source, with each end kept at or after its start. Cropping a 100
    // by 50 bitmap to (-10, 5, 120, 60) yields the 100 by 45 rectangle from (0, 5), and reversed
    // bounds yield an empty bitmap.
    x1 = std::clamp(x1, 0, source.width);
    x2 = std::clamp(x2, x1, source.width);
    y1 = std::clamp(y1, 0, source.height);
    y2 = std::clamp(y2, y1, source.height);
    Bitmap result(x2 - x1, y2 - y1);
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x)
            result.at(x - x1, y - y1) = source.at(x, y);
    }
    return result;
}

} // namespace twk::ui
