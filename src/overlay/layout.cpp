/*
 * Builds the default overlay layout from a fixed widget table, and creates, reads and writes the
 * layout file on disk. When the file is absent or unreadable, the default layout is used instead.
 * ensure_layout_file and save_layout both write through write_layout, which makes the parent
 * folder first and then replaces the file atomically. load_layout never writes. divot_calibration
 * pulls three numbers out of an already loaded layout and turns each bad value into 0.
 */
#include "overlay/layout.h"

#include "core/atomic_file.h"
#include "core/text.h"
#include "core/user_data.h"

#include <cmath>
#include <system_error>

namespace twk::overlay {

namespace fs = std::filesystem;

namespace {

// A widget's top-left corner and size in canvas pixels, and whether it starts shown; the table
// below is turned into JSON once, when DEFAULT_LAYOUT is built.
struct Widget {
    const char* name;
    int x, y, w, h;
    bool visible;
};

// The browser overlay's canvas: the live cards along the top, the boards bottom-left, the
// metric tiles in two rows along the bottom.
constexpr Widget DEFAULT_WIDGETS[] = {
    {"divot", 30, 30, 250, 250, true},
    {"face_impact", 290, 30, 250, 180, true},
    {"overhead_path", 550, 30, 250, 200, true},
    {"side_launch", 810, 30, 250, 180, true},
    {"spin_axis_3d", 1070, 30, 250, 180, true},
    {"tarnwick_index", 1330, 30, 220, 110, true},
    {"wbb_heatmap", 30, 680, 260, 260, true},
    {"wbb_cop_dot", 300, 680, 180, 180, true},
    {"wbb_balance_bar", 490, 680, 240, 80, true},
    {"wbb_force_curve", 740, 680, 240, 120, false},
    {"ball_speed", 30, 970, 140, 70, true},
    {"club_speed", 180, 970, 140, 70, true},
    {"carry", 330, 970, 140, 70, true},
    {"total", 480, 970, 140, 70, false},
    {"smash", 630, 970, 140, 70, true},
    {"launch_angle", 780, 970, 140, 70, true},
    {"push_pull", 930, 970, 140, 70, false},
    {"total_spin", 1080, 970, 140, 70, true},
    {"sidespin", 1230, 970, 140, 70, false},
    {"spin_axis", 1380, 970, 140, 70, true},
    {"club_path", 1530, 970, 140, 70, true},
    {"face_angle", 1680, 970, 140, 70, true},
    {"offline", 1780, 970, 140, 70, false},
    {"closure_rate", 1680, 890, 140, 70, true},
    {"apex", 1530, 890, 140, 70, true},
    {"face_to_path", 1380, 890, 140, 70, false},
    {"attack_angle", 1230, 890, 140, 70, false},
    {"dynamic_loft", 1080, 890, 140, 70, false},
    {"hang_time", 930, 890, 140, 70, false},
    {"descent_angle", 780, 890, 140, 70, false},
};

// Each table entry becomes one member of "widgets", keyed by its name, so a repeated name would
// keep only the last entry's values.
Json default_layout() {
    Json widgets = Json::object();
    for (const Widget& widget : DEFAULT_WIDGETS) {
        widgets[widget.name] = Json{
            {"x", widget.x}, {"y", widget.y}, {"w", widget.w}, {"h", widget.h}, {"visible", widget.visible}};
    }
    return Json{
        {"widgets", widgets},
        {"divot_calibration", {{"offset_x", 0}, {"offset_y", 0}, {"tilt_deg", 0.0}, {"scale", 1.0}}},
        {"styling", {{"theme", "dark"}, {"font_scale", 1.0}, {"auto_fade_sec", 0}}},
    };
}

// A bare file name has no parent, so no folder is made for it; both the folder creation and the
// atomic write may throw, and every caller catches.
void write_layout(const fs::path& path, const Json& layout) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    atomic_write_json(path, layout);
}

// A member that is absent, that as_number does not accept, or that is NaN or infinite gives 0.0,
// so callers never see a non-finite offset or tilt.
double finite_or_zero(const Json& calibration, const char* key) {
    const Json* value = find_member(calibration, key);
    if (value == nullptr) return 0.0;
    const std::optional<double> number = as_number(*value);
    return number && std::isfinite(*number) ? *number : 0.0;
}

} // namespace

// Built once at startup from the table; every fallback below returns a copy of it.
const Json DEFAULT_LAYOUT = default_layout();

fs::path config_dir() {
    return home_dir() / ".config" / "tarnwick";
}

fs::path layout_file() {
    return config_dir() / "overlay_layout.json";
}

void ensure_layout_file(const fs::path& path) {
    try {
        std::error_code error;
        if (fs::exists(path, error)) return;
        // An error from exists(), such as a folder that cannot be searched, becomes an exception
        // so it reaches the same console report as a failed write, instead of being taken as
        // "missing" and written over.
        if (error) throw std::system_error(error, path.string());
        write_layout(path, DEFAULT_LAYOUT);
    } catch (const std::exception& error) {
        console(std::string("[!] Error creating layout file: ") + error.what());
    }
}

Json load_layout(const fs::path& path) {
    std::error_code error;
    // Here an exists() error is treated like a missing file and the default is returned without a
    // report; only a file that exists but cannot be read or parsed is reported.
    if (!fs::exists(path, error)) return DEFAULT_LAYOUT;
    try {
        Json layout = parse_json(read_text_file(path.string()));
        // Valid JSON such as an array or a number would otherwise reach callers that look up
        // members.
        if (!layout.is_object()) throw std::runtime_error("the layout is not a JSON object");
        return layout;
    } catch (const std::exception& failure) {
        // The file stays as it is: the layout editor's next save replaces it.
        console(std::string("[!] Error loading layout: ") + failure.what());
        return DEFAULT_LAYOUT;
    }
}

bool save_layout(const Json& layout, const fs::path& path) {
    try {
        write_layout(path, layout);
        return true;
    } catch (const std::exception& error) {
        console(std::string("[!] Error saving layout: ") + error.what());
        return false;
    }
}

// Only offset_x, offset_y and tilt_deg are read; the file's "scale" is left out. The result is all
// zeros when the member is absent or not an object.
DivotCalibration divot_calibration(const Json& layout) {
    const Json* calibration = find_member(layout, "divot_calibration");
    if (calibration == nullptr || !calibration->is_object()) return {};
    return DivotCalibration{.offset_x = finite_or_zero(*calibration, "offset_x"),
                            .offset_y = finite_or_zero(*calibration, "offset_y"),
                            .tilt_deg = finite_or_zero(*calibration, "tilt_deg")};
}

} // namespace twk::overlay
