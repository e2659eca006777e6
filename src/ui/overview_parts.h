#pragma once

#include "ui/overview_model.h"
#include "ui/shell.h"

#include <string>
#include <vector>

// The pieces the overview page is drawn from, shared by its files.
namespace twk::ui::overview {

// The page's own colours.
namespace color {
inline constexpr const char* GOLD = "#D4A24F";
inline constexpr const char* TEAL_LINE = "#58B7B4";
inline constexpr const char* TEAL_TEXT = "#78C4C1";
inline constexpr const char* TEAL_SOFT = "#698E96";
inline constexpr const char* TITLE_TEXT = "#E1E7E8";
inline constexpr const char* SHAPE_TEXT = "#D8DCE1";
inline constexpr const char* FINISH_TEXT = "#C5CAD2";
inline constexpr const char* SOFT_LINE = "#1A1D22";
inline constexpr const char* METRIC_LINE = "#1B1F24";
inline constexpr const char* GRID_LINE = "#22272E";
inline constexpr const char* HORIZONTAL_GUIDE = "#29454F";
inline constexpr const char* TARGET_GUIDE = "#507D86";
inline constexpr const char* SESSION_DOT = "#587D88";
inline constexpr const char* ELLIPSE = "#4A9B9B";
inline constexpr const char* ELLIPSE_LABEL = "#6BAEAC";
inline constexpr const char* STRAIGHT = "#848B96";
inline constexpr const char* FINISH_POINT = "#90A2AD";
inline constexpr const char* SHAPE_TARGET = "#4D6970";
inline constexpr const char* SESSION_RULE = "#35515B";
inline constexpr const char* SESSION_DIVIDER = "#2C343C";
} // namespace color

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

// Where everything goes for a page frame.
struct Layout {
    double margin = 0, gap = 0;
    double x0 = 0, x1 = 0, y0 = 0, usable = 0;
    double top_h = 0;
    double identity_w = 0;  // the ribbon's shot, club and shape block
    double metric_step = 0; // width of one of the six metric columns
    bool compact_ribbon = false;
    double main_y0 = 0, main_h = 0, main_y1 = 0, bottom_h = 0;
    Box ribbon;
    Box dispersion;
    Box shape;
    Box delivery;      // the whole right column
    Box club_delivery; // its upper part
    Box path_face;     // its lower part
    double split = 0;
    bool session_band = false;
    Box band;
};
Layout page_layout(double offset_x, double avail_w, double h, int top_bar_h);

// Below this the six headline metrics cannot stand in one row at their sizes, and the ribbon
// shows them as two rows of three.
inline constexpr double MIN_METRIC_STEP = 150;
// The club-delivery column never gets narrower than this while the dispersion plot can give
// it room: the face, the strike text and the path graphic need it side by side.
inline constexpr double MIN_DELIVERY_W = 300;

// What one redraw of the page works from.
struct PageState {
    Canvas& canvas;
    Shell& shell;
    const ShotValues& values;
    bool smash_clamped;
    bool left_handed;
    const Json& current; // the current shot's corrected view
    int selected;        // its place in the active session
    std::string club;
    ShotNumbers now;
    const std::vector<ClubShot>& club_shots;
    bool all_clamped; // every club shot's smash sat on the device's limits

    Font font(double size, bool bold = false) const;
    double width(std::string_view text, const Font& font) const;
    double line_height(const Font& font) const;
    std::string fit(std::string_view text, const Font& font, double max_width) const;
    // Draws the text wrapped to max_width from (x, y) down, anchored at the top-left of each
    // line; returns the bottom of the last line. At most max_lines lines, the last one
    // shortened with "…" when more would follow.
    double wrapped(double x, double y, std::string_view text, const Font& font, const std::string& colour,
                   double max_width, size_t max_lines = 99) const;
};

void draw_ribbon(PageState& page, const Layout& layout);
void draw_dispersion(PageState& page, const Box& column);
void draw_shot_shape(PageState& page, const Box& column);
void draw_club_delivery(PageState& page, const Box& part);
void draw_path_and_face(PageState& page, const Box& part);
void draw_session_band(PageState& page, const Box& band);

// What the shots the page reads depend on: a redraw with the same key reads the same shots.
struct ShotsKey {
    unsigned long long revision = ~0ull;
    size_t active = 0;
    int selected = -1;
    double aim_offset = 0.0;
    bool left_handed = false;
    std::string current_club;
    bool operator==(const ShotsKey&) const = default;
};
ShotsKey shots_key(Shell& shell);

// Values far outside any golf shot (a damaged record) are kept off the drawing's arithmetic.
double plot_value(double value);

} // namespace twk::ui::overview
