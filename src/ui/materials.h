#pragma once

#include "ui/canvas.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace twk::ui {

// A generated surface that reads as a painted, slightly worn material rather than a flat fill:
// a two-way gradient with a soft mottle, faint brush fibres and a fine grain over it. Colours
// are 0xRRGGBB; the three amounts are how strongly each layer shows.
struct Material {
    std::uint32_t top;
    std::uint32_t bottom;
    std::uint32_t left;
    std::uint32_t right;
    double mottle;
    double fibres;
    double grain;
    int seed;
};

inline constexpr Material PAGE_MATERIAL{0x0E2733, 0x07151E, 0x0A2933, 0x091923, 0.07, 0.03, 0.018, 141};
inline constexpr Material RIBBON_MATERIAL{0x132E3C, 0x0A1A24, 0x102D39, 0x0A1821, 0.042, 0.018, 0.011, 147};

// The material as an opaque image of that size. The same size and material always give the
// same pixels.
Bitmap material_surface(int width, int height, const Material& material);

// Generated surfaces by name, each kept at the size it was last asked for: a redraw at the
// same size is served from here, and only a new size builds the picture again.
class SurfaceCache {
public:
    Image get(std::string_view name, int width, int height, const std::function<Bitmap(int, int)>& build);
    // How many pictures were built since the start: benchmarks and tests watch it.
    unsigned long long builds() const { return builds_; }

private:
    struct Entry {
        int width = 0;
        int height = 0;
        Image image;
    };
    std::map<std::string, Entry, std::less<>> entries_;
    unsigned long long builds_ = 0;
};

} // namespace twk::ui
