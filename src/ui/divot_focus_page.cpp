#include "ui/divot_focus_page.h"

#include "core/text.h"
#include "ui/club_studio_page.h"
#include "ui/fonts.h"
#include "ui/shell.h"
#include "ui/theme.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace twk::ui {

namespace fs = std::filesystem;

namespace divot {

Point centre(double offset_x, double pane_w, double h, const overlay::DivotCalibration& calibration,
             double title_bottom, double label_h) {
    const auto clamp = [](double value, double low, double high) {
        return low <= high ? std::clamp(value, low, high) : (low + high) / 2;
    };
    const double x = offset_x + static_cast<int>(pane_w) / 2 + calibration.offset_x;
    const double y = static_cast<int>(h) / 2 + 10 + calibration.offset_y;
    return Point{clamp(x, offset_x + REACH + 2, offset_x + pane_w - REACH - 2),
                 clamp(y, title_bottom + 4 + REACH, h - REACH - LABEL_GAP - label_h - 2)};
}

double turn_deg(double club_path, double tilt_deg) {
    const double path = std::isfinite(club_path) ? std::fmod(club_path, 360.0) : 0.0;
    const double tilt = std::isfinite(tilt_deg) ? std::fmod(tilt_deg, 360.0) : 0.0;
    return std::fmod(path + tilt, 360.0);
}

std::array<Point, 6> outline(Point c, double angle_deg) {
    const std::array<Point, 6> shape = {{{c.x - 21, c.y + 20},
                                         {c.x - 26, c.y - 75},
                                         {c.x, c.y - 100},
                                         {c.x + 26, c.y - 75},
                                         {c.x + 21, c.y + 20},
                                         {c.x, c.y + 45}}};
    std::array<Point, 6> turned;
    for (size_t i = 0; i < shape.size(); ++i)
        turned[i] = rotate_point(shape[i].x, shape[i].y, c.x, c.y, angle_deg);
    return turned;
}

} // namespace divot

namespace {

constexpr const char* CROSSHAIR = "#22252E";
// #4A2E13 soil at 50 % over #1B3B1B turf.
constexpr const char* TURF_UNDER_SOIL = "#323417";
constexpr const char* BALL_ORIGIN = "\U0001F3AF PHYSICAL BALL ORIGIN";

// The projector calibration as the layout file held it when last read. The file is looked at
// on every redraw, and read again only when it was written since (or appeared or went).
struct DivotState {
    fs::path path;
    std::optional<fs::file_time_type> written;
    std::uintmax_t size = 0;
    bool read = false;
    overlay::DivotCalibration calibration;
};

const overlay::DivotCalibration& calibration_of(Shell& shell) {
    DivotState& state = shell.state<DivotState>();
    const fs::path& path = shell.overlay_layout_file;
    std::error_code error;
    std::optional<fs::file_time_type> written;
    std::uintmax_t size = 0;
    if (const auto time = fs::last_write_time(path, error); !error) {
        written = time;
        size = fs::file_size(path, error);
        if (error) size = 0;
    }
    if (!state.read || state.path != path || state.written != written || state.size != size) {
        state.calibration = overlay::divot_calibration(overlay::load_layout(path));
        state.path = path;
        state.written = written;
        state.size = size;
        state.read = true;
    }
    return state.calibration;
}

} // namespace

void draw_divot_focus(PageContext& page) {
    Canvas& canvas = page.canvas;
    Shell& shell = page.shell;
    const Font title_font{ui_font(), 14, true};
    const Font label_font{ui_font(), 8, true};
    // The title keeps its place under the header: its box starts just below the page's top.
    const double title_h = canvas.line_height(title_font);
    const double title_y = std::max(55.0, 52 + 2 + title_h / 2);
    const double label_h = canvas.line_height(label_font);

    const overlay::DivotCalibration& calibration = calibration_of(shell);
    const Point c =
        divot::centre(page.offset_x, page.avail_w, page.h, calibration, title_y + title_h / 2, label_h);
    const double reach = divot::REACH;
    const Stroke crosshair(CROSSHAIR, 2.0, {4, 4});
    canvas.line(c.x - reach, c.y, c.x + reach, c.y, crosshair);
    canvas.line(c.x, c.y - reach, c.x, c.y + reach, crosshair);

    const double angle = divot::turn_deg(page.values.club_path, calibration.tilt_deg);
    const std::array<Point, 6> divot = divot::outline(c, angle);
    const std::string accent = theme::color(theme::Role::ACCENT_TEXT);
    // Turf with soil over it at half strength, as one fill: the blend a 50 % stipple of the soil
    // gives to the eye. A second, patterned or translucent fill would make the painter allocate
    // now and then on every redraw.
    canvas.polygon(divot, Shape(TURF_UNDER_SOIL, accent, 3.0));

    const Point tail = rotate_point(c.x, c.y + 95, c.x, c.y, angle);
    const Point tip = rotate_point(c.x, c.y - 95, c.x, c.y, angle);
    Stroke arrow(accent, 3.0, {}, Arrow::last);
    arrow.arrow_shape = ArrowShape{12, 15, 5};
    canvas.line(tail.x, tail.y, tip.x, tip.y, arrow);

    canvas.oval(c.x - 10, c.y - 10, c.x + 10, c.y + 10,
                Shape("", theme::color(theme::Role::ACCENT_LINE), 2.0));
    const std::string danger = theme::color(theme::Role::DANGER);
    canvas.oval(c.x - 3, c.y - 3, c.x + 3, c.y + 3, Shape(danger, "", 0.0));
    // Under the crosshair's lower end: the arrow, the divot and the crosshair turn about the
    // ball and would run through a label any nearer to it.
    canvas.text(c.x, c.y + reach + divot::LABEL_GAP, BALL_ORIGIN, label_font, danger, Anchor::n);

    // The title follows the divot sideways but never leaves the page; a long shot name is cut.
    const double room = page.avail_w - 16;
    const std::string title = shell.text().fit(
        canvas, "DIVOT PROJECTOR  \u2022  " + to_upper_ascii(page.values.shot_name), title_font, room);
    const double half = shell.text_width(canvas, title, title_font) / 2;
    const double left = page.offset_x + 8 + half, right = page.offset_x + page.avail_w - 8 - half;
    const double title_x = left <= right ? std::clamp(c.x, left, right) : page.offset_x + page.avail_w / 2;
    canvas.text(title_x, title_y, title, title_font, accent, Anchor::center);
}

Page divot_focus_page() {
    return Page{
        .view = View::divot_focus, .name = "Divot focus", .palette = Palette::own, .draw = draw_divot_focus};
}

} // namespace twk::ui
