/*
 * Builds a background bitmap in four steps, each blending into one float RGB buffer. The steps are
 * a banded two-way gradient, large faint mottle from enlarged and blurred coarse noise, thin fibre
 * strokes, and per-pixel grain written out as opaque pixels. Each noise step seeds its own Random
 * from the material's seed, so the same material and size give the same bitmap. SurfaceCache keeps
 * one built bitmap per name and rebuilds it only when asked for another size.
 */
#include "ui/materials.h"

#include "ui/bitmap_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace twk::ui {

namespace {

struct Rgb {
    float r, g, b;
};

// Splits 0xRRGGBB into channels from 0 to 255. Bits above the lowest 24 are ignored.
Rgb rgb(std::uint32_t hex) {
    return {static_cast<float>((hex >> 16) & 0xFF), static_cast<float>((hex >> 8) & 0xFF),
            static_cast<float>(hex & 0xFF)};
}

// A linear blend: t of 0 gives a, and t of 1 gives b.
Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A small deterministic generator: the texture must come out the same on every machine.
class Random {
public:
    // The seed is scrambled, and four outputs are thrown away before the first real draw.
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {
        for (int i = 0; i < 4; ++i)
            next();
    }
    std::uint32_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // Returns the top 32 bits of the mixed 64-bit value.
        return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
    }
    // In [0, 1).
    double uniform() { return next() / 4294967296.0; }
    // In [low, high], both ends included.
    int between(int low, int high) {
        if (high <= low) return low;
        // Otherwise next() % (high - low + 1) is added to low, so between(3, 7) is 3 plus next() %
        // 5.
        return low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1));
    }
    // Close to a standard normal: the sum of four uniforms, centred and scaled to unit spread.
    float normal() {
        const double sum = uniform() + uniform() + uniform() + uniform();
        return static_cast<float>((sum - 2.0) * 1.7320508075688772);
    }
    // The same from one draw of the generator, cut into four 8-bit uniforms: coarser, but the
    // grain is far below what 8 bits of colour can show anyway, and it is a million draws.
    float quick_normal() {
        const std::uint32_t bits = next();
        const int sum =
            static_cast<int>((bits & 0xFF) + (bits >> 8 & 0xFF) + (bits >> 16 & 0xFF) + (bits >> 24));
        // Each byte averages 127.5, so the four sum to about 510. The offset and divisor bring
        // that near zero and to the same scale as normal().
        return (static_cast<float>(sum) + 2.0f - 512.0f) / 256.0f * 1.7320508f;
    }

private:
    std::uint64_t state_;
};

// Catmull-Rom weights (a = -0.5) for the four neighbours of a sample at fraction t.
std::array<float, 4> cubic_weights(float t) {
    // Gives weights for the neighbours at offsets -1, 0, 1 and 2. At t of 0 they are {0, 1, 0, 0},
    // so a sample that lands on a grid point returns it unchanged.
    constexpr float a = -0.5f;
    auto w = [&](float x) {
        x = std::abs(x);
        if (x <= 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
        if (x < 2) return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
        return 0.0f;
    };
    return {w(1 + t), w(t), w(1 - t), w(2 - t)};
}

// Bicubic enlargement of a grey grid, sample centres mapped onto sample centres.
std::vector<float> enlarged(const std::vector<float>& grid, int gw, int gh, int width, int height) {
    std::vector<float> rows(static_cast<size_t>(gh) * width);
    for (int x = 0; x < width; ++x) {
        // The first pass reads four grid columns for each output column, clamped at the edges. For
        // example, gw 12 and width 48 put output column 0 at grid position -0.375, so its left
        // neighbours clamp to column 0.
        const float sx = (x + 0.5f) * gw / width - 0.5f;
        const int base = static_cast<int>(std::floor(sx));
        const auto weights = cubic_weights(sx - base);
        for (int y = 0; y < gh; ++y) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                const int gx = std::clamp(base - 1 + k, 0, gw - 1);
                sum += weights[k] * grid[static_cast<size_t>(y) * gw + gx];
            }
            rows[static_cast<size_t>(y) * width + x] = sum;
        }
    }
    // The second pass interpolates the gh rows from the first pass the same way, down to height
    // rows.
    std::vector<float> result(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const float sy = (y + 0.5f) * gh / height - 0.5f;
        const int base = static_cast<int>(std::floor(sy));
        const auto weights = cubic_weights(sy - base);
        std::array<const float*, 4> source{};
        for (int k = 0; k < 4; ++k) {
            source[k] = &rows[static_cast<size_t>(std::clamp(base - 1 + k, 0, gh - 1)) * width];
        }
        float* out = &result[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            out[x] = weights[0] * source[0][x] + weights[1] * source[1][x] + weights[2] * source[2][x] +
                     weights[3] * source[3][x];
        }
    }
    return result;
}

// One running-sum box pass of the given radius along every row (stride 1) or column, edges
// extended.
void box_pass(std::vector<float>& values, int width, int height, int radius, bool along_rows) {
    const int lines = along_rows ? height : width;
    const int length = along_rows ? width : height;
    const size_t step = along_rows ? 1 : static_cast<size_t>(width);
    // Each line is copied out first, so the running sum reads the original values while results
    // are written back in place.
    std::vector<float> line(static_cast<size_t>(length));
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        float* start = along_rows ? &values[static_cast<size_t>(l) * width] : &values[static_cast<size_t>(l)];
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = start[i * step];
        auto at = [&](int i) { return line[static_cast<size_t>(std::clamp(i, 0, length - 1))]; };
        float sum = 0;
        // The sum starts over the window around index 0, where clamped positions repeat the first
        // value. Each step adds the value entering on the right and drops the one leaving on the
        // left, so every output is the mean of 2·radius+1 values.
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        for (int i = 0; i < length; ++i) {
            start[i * step] = sum * scale;
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

// Three box passes each way come close to a Gaussian of that deviation.
void gaussian_blur(std::vector<float>& values, int width, int height, double sigma) {
    // The radius comes from sigma and is never below 1. For example, sigma 2 gives (√17 − 1)/2 ≈
    // 1.56, which rounds to 2.
    const int radius =
        std::max(1, static_cast<int>(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        box_pass(values, width, height, radius, true);
        box_pass(values, width, height, radius, false);
    }
}

// A one-pixel line with every pixel it passes set to the layer's colour and opacity (a later
// stroke replaces an earlier one where they cross).
struct FibreLayer {
    int width;
    int height;
    std::vector<std::uint8_t> alpha;
    std::vector<std::uint8_t> shade; // index into the fibre colours

    void line(int x1, int y1, int x2, int y2, std::uint8_t colour, std::uint8_t opacity) {
        const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
        const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
        int error = dx + dy;
        for (;;) {
            // Points off the bitmap are skipped but stepping goes on, so a stroke can start
            // outside and run in. Both end points are drawn.
            if (x1 >= 0 && y1 >= 0 && x1 < width && y1 < height) {
                const size_t i = static_cast<size_t>(y1) * width + x1;
                alpha[i] = opacity;
                shade[i] = colour;
            }
            if (x1 == x2 && y1 == y2) break;
            const int twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x1 += sx;
            }
            if (twice <= dx) {
                error += dx;
                y1 += sy;
            }
        }
    }
};

std::uint32_t opaque(Rgb c) {
    // Each channel is clamped to 0–255 and rounded to the nearest integer.
    auto channel = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
    return argb(255, channel(c.r), channel(c.g), channel(c.b));
}

} // namespace

Bitmap material_surface(int width, int height, const Material& material) {
    // Sizes below 1 are raised to 1, so the buffers are never empty.
    width = std::max(1, width);
    height = std::max(1, height);
    const size_t count = static_cast<size_t>(width) * height;
    std::vector<Rgb> pixels(count);

    // Gradients in 4-pixel bands: eased top to bottom, with a little of a left-to-right one.
    const Rgb top = rgb(material.top), bottom = rgb(material.bottom);
    const Rgb left = rgb(material.left), right = rgb(material.right);
    std::vector<Rgb> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        // x / 4 * 4 rounds down to a multiple of 4, so four columns share one value; x of 5 uses
        // 4.
        const float t = width > 1 ? static_cast<float>(x / 4 * 4) / static_cast<float>(width - 1) : 0.0f;
        columns[static_cast<size_t>(x)] = mix(left, right, std::min(1.0f, t));
    }
    for (int y = 0; y < height; ++y) {
        float t = height > 1 ? static_cast<float>(y / 4 * 4) / static_cast<float>(height - 1) : 0.0f;
        t = std::min(1.0f, t);
        // The vertical blend is eased with t²(3 − 2t), and then 28% of the horizontal colour is
        // mixed in.
        const Rgb row = mix(top, bottom, t * t * (3 - 2 * t));
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = mix(row, columns[x], 0.28f);
    }

    // Mottle: coarse noise enlarged and softened into large faint clouds.
    {
        Random random(static_cast<std::uint64_t>(material.seed) * 7919u + 1u);
        // The grid has about one cell per 42 pixels, and never fewer than 12 by 10 cells.
        const int gw = std::max(12, width / 42), gh = std::max(10, height / 42);
        std::vector<float> grid(static_cast<size_t>(gw) * gh);
        for (float& v : grid)
            v = std::clamp(128.0f + 58.0f * random.normal(), 0.0f, 255.0f);
        // The clouds hold nothing finer than the grid's 42-pixel cells, so they are enlarged and
        // softened at a quarter of the size and spread over the full size by interpolation.
        const int qw = std::max(1, (width + 3) / 4), qh = std::max(1, (height + 3) / 4);
        std::vector<float> mottle = enlarged(grid, gw, gh, qw, qh);
        // The blur deviation is divided by 4 to match the quarter-size grid.
        gaussian_blur(mottle, qw, qh, std::max(3.0, std::min(width, height) / 170.0) / 4);
        const Rgb dark = rgb(0x03070C), light = rgb(0x17304A);
        const float amount = static_cast<float>(material.mottle);
        for (int y = 0; y < height; ++y) {
            // Each pixel centre is mapped into quarter-size coordinates and clamped, then
            // interpolated bilinearly between the two nearest rows and columns.
            const float fy = std::clamp((y + 0.5f) / 4 - 0.5f, 0.0f, static_cast<float>(qh - 1));
            const int y0 = static_cast<int>(fy), y1 = std::min(qh - 1, y0 + 1);
            const float ty = fy - static_cast<float>(y0);
            const float* row0 = &mottle[static_cast<size_t>(y0) * qw];
            const float* row1 = &mottle[static_cast<size_t>(y1) * qw];
            for (int x = 0; x < width; ++x) {
                const float fx = std::clamp((x + 0.5f) / 4 - 0.5f, 0.0f, static_cast<float>(qw - 1));
                const int x0 = static_cast<int>(fx), x1 = std::min(qw - 1, x0 + 1);
                const float tx = fx - static_cast<float>(x0);
                const float top = row0[x0] + (row0[x1] - row0[x0]) * tx;
                const float bottom = row1[x0] + (row1[x1] - row1[x0]) * tx;
                const float v = top + (bottom - top) * ty;
                Rgb& pixel = pixels[static_cast<size_t>(y) * width + x];
                // The mottle value picks a colour between dark and light, which is blended in by
                // the material's mottle amount.
                pixel = mix(pixel, mix(dark, light, std::clamp(v, 0.0f, 255.0f) / 255.0f), amount);
            }
        }
    }

    // Fibres: long faint near-horizontal strokes, light and dark, and a few short vertical
    // strands.
    {
        // This seed also depends on the size, so a different size gets different strokes.
        Random random(static_cast<std::uint64_t>(material.seed) + 17ull * width + 31ull * height);
        FibreLayer layer{width, height, std::vector<std::uint8_t>(count, 0),
                         std::vector<std::uint8_t>(count, 0)};
        const std::array<Rgb, 3> colours = {Rgb{43, 67, 89}, Rgb{0, 3, 7}, Rgb{29, 48, 67}};
        const std::array<int, 7> rises = {-2, -1, 0, 0, 0, 1, 2};
        const int strokes = std::max(90, (width + height) / 9);
        for (int i = 0; i < strokes; ++i) {
            const int y = random.between(0, height - 1);
            // A stroke may start up to a fifth of the width left of the image, so strokes also
            // enter from the left edge.
            const int x = random.between(-(width / 5), width);
            const int length = random.between(std::max(24, width / 15), std::max(30, width / 3));
            const int rise = rises[static_cast<size_t>(random.between(0, 6))];
            // About 54% of strokes are light (colour 0) with opacity 3–7. The rest are dark
            // (colour 1) with opacity 4–9, out of 255.
            const bool light = random.uniform() < 0.54;
            const int opacity = light ? random.between(3, 7) : random.between(4, 9);
            layer.line(x, y, x + length, y + rise, light ? 0 : 1, static_cast<std::uint8_t>(opacity));
        }
        // Draws at least 20 vertical strands, or a fifth of the stroke count if that is more, in
        // colour 2.
        for (int i = 0; i < std::max(20, strokes / 5); ++i) {
            const int x = random.between(0, width - 1);
            const int y = random.between(0, height - 1);
            const int length = random.between(15, std::max(18, height / 4));
            const int drift = random.between(-1, 1);
            layer.line(x, y, x + drift, y + length, 2, static_cast<std::uint8_t>(random.between(2, 5)));
        }
        // The fibre amount is scaled so that 0.032 or more gives full strength; 0.016 halves each
        // stroke's opacity.
        const float strength = static_cast<float>(std::min(1.0, material.fibres / 0.032));
        for (size_t i = 0; i < count; ++i) {
            // Pixels that no stroke touched keep their colour.
            if (layer.alpha[i] == 0) continue;
            pixels[i] = mix(pixels[i], colours[layer.shade[i]], layer.alpha[i] / 255.0f * strength);
        }
    }

    // Grain: fine per-pixel noise.
    Bitmap image(width, height);
    {
        Random random(static_cast<std::uint64_t>(material.seed) * 104729u + 7u);
        const Rgb dark = rgb(0x05080D), light = rgb(0x1C2A39);
        const float amount = static_cast<float>(material.grain);
        for (size_t i = 0; i < count; ++i) {
            // Grain is centred on the middle of the dark-to-light range with a spread of 18,
            // clamped, and blended in by the grain amount.
            const float g = std::clamp(128.0f + 18.0f * random.quick_normal(), 0.0f, 255.0f) / 255.0f;
            image.pixels[i] = opaque(mix(pixels[i], mix(dark, light, g), amount));
        }
    }
    image.premultiplied = true; // every pixel is opaque
    image.opaque = true;
    return image;
}

Image SurfaceCache::get(std::string_view name, int width, int height,
                        const std::function<Bitmap(int, int)>& build) {
    // A new name gets an empty entry, which the size check below then builds.
    auto found = entries_.find(name);
    if (found == entries_.end()) found = entries_.emplace(std::string(name), Entry{}).first;
    Entry& entry = found->second;
    // Each name holds one bitmap, so a request at another size rebuilds and replaces it. builds_
    // counts every build.
    if (!entry.image || entry.width != width || entry.height != height) {
        entry.image = std::make_shared<const Bitmap>(build(width, height));
        entry.width = width;
        entry.height = height;
        ++builds_;
    }
    return entry.image;
}

} // namespace twk::ui
