#pragma once

#include "core/json.h"

#include <filesystem>

// The overlay layout: where the browser overlays put their widgets, how the floor projector's
// divot view is calibrated, and how the overlays look. It lives in one small file the overlay
// server serves and the layout editor rewrites; the desktop's divot view reads it too.
namespace twk::overlay {

inline constexpr int OBS_PORT = 9321;

// ~/.config/tarnwick, and the layout file in it.
std::filesystem::path config_dir();
std::filesystem::path layout_file();

// The layout a new installation starts with and the one served when the file cannot be read:
// the thirty widgets in their order, the divot calibration and the styling.
extern const Json DEFAULT_LAYOUT;

// Writes the default layout (indented by two spaces) when the file does not exist yet,
// creating its folder. Never throws: a failure is reported on the console.
void ensure_layout_file(const std::filesystem::path& path = layout_file());

// The layout in the file; the default layout when the file is missing, does not parse or
// holds something other than an object. Never throws, and never rewrites the file.
Json load_layout(const std::filesystem::path& path = layout_file());

// Writes the layout over the file (indented by two spaces), creating its folder. False, with
// a console line, when it could not be written. Telling the overlays is the server's part.
bool save_layout(const Json& layout, const std::filesystem::path& path = layout_file());

// The floor projector's calibration: offsets in pixels and a tilt in degrees. A value that is
// missing or not a finite number counts 0.
struct DivotCalibration {
    double offset_x = 0.0;
    double offset_y = 0.0;
    double tilt_deg = 0.0;
};
DivotCalibration divot_calibration(const Json& layout);

} // namespace twk::overlay
