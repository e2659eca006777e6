/*
 * Paints the Range page back to front: a cached background, field lines, distance markers and side
 * labels, the landing pattern, the club's recent flights with the current one in gold, the metric
 * band and the launch button. All positions come from range's Frame, and flights are reread into a
 * RangeMemo only when the shots key changes. Every label box, the band and the button are gathered
 * as holes before any line is drawn, and each line is cut around them. The button's rectangle is
 * stored in RangeHits on each redraw, and range_page's click handler tests clicks against it.
 */
#include "ui/range_page.h"

#include "records/shot_record.h"
#include "ui/fonts.h"
#include "ui/number_text.h"
#include "ui/overview_parts.h"
#include "ui/range_model.h"
#include "ui/shell.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace twk::ui {

using namespace range;

namespace {

namespace color {
constexpr const char* GOLD = "#D4A24F";
constexpr const char* GOLD_LIGHT = "#E3BC70";
constexpr const char* TEAL_LINE = "#58B7B4";
constexpr const char* TEAL_TEXT = "#78C4C1";
constexpr const char* TEXT = "#F3F6FA";
constexpr const char* TEXT_3 = "#70868C";
constexpr const char* FAIRWAY_EDGE = "#2A5A60";
constexpr const char* MUTED_TRACE = "#2F5960";
constexpr const char* MUTED_DOT = "#4D7980";
constexpr const char* CENTRE_LINE = "#387774";
constexpr const char* INNER_GUIDE = "#214245";
constexpr const char* HUNDRED_LINE = "#2A5055";
constexpr const char* FIFTY_LINE = "#234548";
constexpr const char* SIDE_LABEL = "#798586";
constexpr const char* INNER_ELLIPSE = "#3C817D";
constexpr const char* OUTER_ELLIPSE = "#2B5F5B";
constexpr const char* MARKER_FILL = "#10272E";
constexpr const char* MARKER_OUTLINE = "#31565D";
constexpr const char* CALLOUT_FILL = "#0D242B";
constexpr const char* BAND_FILL = "#0A222B";
constexpr const char* BAND_LINE = "#31545D";
constexpr const char* BAND_SEPARATOR = "#1E4149";
constexpr const char* BUTTON_FILL = "#0B2027";
} // namespace color

constexpr const char* BUTTON_TEXT = "Open 3D WebGPU Range  \u2197";
constexpr int MARKER_COUNT = 7; // 50 to 350 yards

// The club's recent flights, read again only when the shots, the selection, the aim or the
// hand changed.
struct RangeMemo {
    // Compared with shots_key on each redraw; any difference rereads the flights.
    overview::ShotsKey key;
    // False until the first read, so the default key never passes for a match.
    bool valid = false;
    std::vector<Flight> flights; // the shown shots, oldest first
    // Stays -1 when the selected shot is not among the kept flights, including when it was dropped
    // for having no positive carry.
    int current = -1;            // the current shot's place among them
    // Reused as the output buffer of collect_club_shots.
    std::vector<overview::ClubShot> club_shots;
};

// Scratch kept between redraws so a redraw allocates the same whatever the session holds.
struct RangeScratch {
    // Shared by every clipped line; draw_pieces clears it on each call.
    Polylines pieces;
    std::vector<Rect> holes;
};

// Uses strict comparisons, so boxes that only share an edge do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

// Edges count as inside.
bool inside(const Rect& inner, const Rect& outer) {
    return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
}

// Keeps only the last SHOWN_SHOTS of the collected club shots, in collected order. Example: with
// 20 collected, entries 6 to 19 are read. A flight whose carry is not positive is skipped, so
// current is the selected shot's place among the flights that remain.
void read_flights(Shell& shell, RangeMemo& memo) {
    const Json* current = shell.shots().current();
    const int selected = shell.model().store.selected_shot_index();
    const std::string club = overview::page_club(current, shell.model().equipment.current_club);
    collect_club_shots(shell.shots(), shell.model().store.session_shots(), club, selected, ShotNumbers{},
                       memo.club_shots);
    memo.flights.clear();
    memo.current = -1;
    const size_t first = memo.club_shots.size() > SHOWN_SHOTS ? memo.club_shots.size() - SHOWN_SHOTS : 0;
    for (size_t i = first; i < memo.club_shots.size(); ++i) {
        const size_t index = memo.club_shots[i].index;
        const Flight flight = flight_of(shell.shots().at(index));
        if (!(flight.carry > 0)) continue;
        if (static_cast<int>(index) == selected) memo.current = static_cast<int>(memo.flights.size());
        memo.flights.push_back(flight);
    }
}

// Clears pieces first, so only this line's pieces are drawn.
void draw_pieces(Canvas& canvas, std::span<const Point> line, std::span<const Rect> holes,
                 const Stroke& stroke, Polylines& pieces) {
    pieces.clear();
    clip_outside(line, holes, pieces);
    for (size_t i = 0; i < pieces.size(); ++i)
        canvas.line(pieces[i], stroke);
}

// A straight line, kept to the page (the near ends of the fairway's edges lie beyond its sides)
// and broken at the holes.
void draw_segment(Canvas& canvas, Point a, Point b, const Rect& page, std::span<const Rect> holes,
                  const Stroke& stroke, Polylines& pieces) {
    // Liang–Barsky clip of a single segment to the page, done before it is cut at the holes.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - page.x1, page.x2 - a.x, a.y - page.y1, page.y2 - a.y};
    for (int k = 0; k < 4; ++k) {
        // A segment parallel to a side and outside it draws nothing; unlike clip_outside, lying
        // exactly on the side is kept.
        if (p[k] == 0) {
            if (q[k] < 0) return;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    // No part of the segment lies on the page.
    if (t0 >= t1) return;
    const Point line[] = {{a.x + dx * t0, a.y + dy * t0}, {a.x + dx * t1, a.y + dy * t1}};
    draw_pieces(canvas, line, holes, stroke, pieces);
}

// The largest size from `size` down to 8 points at which the text fits, cut with "…" when even
// that is too wide.
std::pair<Font, std::string> fitted(Shell& shell, Canvas& canvas, const std::string& text, double size,
                                    double room) {
    // Steps down one point at a time, so size 11 tries 11, 10, 9 and 8; fit then shortens whatever
    // still does not fit at 8.
    Font font{ui_font(), size, true};
    while (font.size > 8 && shell.text_width(canvas, text, font) > room)
        font.size -= 1;
    return {font, shell.text().fit(canvas, text, font, room)};
}

void draw_band(PageContext& page, const Frame& frame) {
    Canvas& canvas = page.canvas;
    canvas.rectangle(frame.x0, BAND_TOP, frame.x1, BAND_BOTTOM, color::BAND_FILL);
    canvas.line(frame.x0, BAND_BOTTOM - 1, frame.x1, BAND_BOTTOM - 1, color::BAND_LINE);
    const ShotValues& v = page.values;
    const auto readings = band_readings(BandValues{v.carry, v.total, v.ball_speed, v.club_speed,
                                                   v.vertical_launch, v.total_spin, v.apex, v.offline});
    // The band has eight equal columns, one per reading.
    const double column = frame.avail_w / 8;
    const Font label_font{ui_font(), 7, true};
    for (size_t i = 0; i < readings.size(); ++i) {
        const double left = frame.x0 + static_cast<double>(i) * column;
        // Example: avail_w 960 gives columns of 120, and after the 18 pixel inset and a 6 pixel
        // gap there are 96 pixels for text.
        const double room = column - 18 - 6;
        canvas.text(left + 18, 68, page.shell.text().fit(canvas, readings[i].label, label_font, room),
                    label_font, color::TEXT_3, Anchor::w);
        const auto [value_font, value] = fitted(page.shell, canvas, readings[i].value, 11, room);
        // Carry, the first reading, is set apart in teal.
        canvas.text(left + 18, 89, value, value_font, i == 0 ? color::TEAL_TEXT : color::TEXT, Anchor::w);
        // A separator sits at every column's right edge, the last one included.
        canvas.line(left + column, 65, left + column, 102, color::BAND_SEPARATOR);
    }
}

} // namespace

void draw_3d_range_viewport(PageContext& page) {
    Canvas& canvas = page.canvas;
    Shell& shell = page.shell;
    const Frame frame = frame_for(page.offset_x, page.avail_w, page.h);
    RangeScratch& scratch = shell.state<RangeScratch>();

    // The background is cached under its key and size and is at least 1 by 1 pixels. It covers the
    // page below y = 52, so the generator rebuilds the page height as h + 52 to get the page's own
    // horizon, then converts it to the image's rows.
    const Image ground = shell.surfaces().get(
        "range.background", std::max(1, static_cast<int>(page.avail_w)),
        std::max(1, static_cast<int>(page.h - 52)), [](int w, int h) {
            return range_background(w, h, range_background_horizon(h, frame_for(0, w, h + 52).horizon_y));
        });
    // Placed at the band top, where its rows begin.
    canvas.image(frame.x0, 52, ground, Anchor::nw);

    RangeMemo& memo = shell.state<RangeMemo>();
    const overview::ShotsKey key = overview::shots_key(shell);
    // Reread on the first draw or when shots_key differs; otherwise the flights persist between
    // redraws.
    if (!memo.valid || !(memo.key == key)) {
        read_flights(shell, memo);
        memo.key = key;
        memo.valid = true;
    }

    // The current shot: its own flight when it is among the club's shots, else the values the
    // page was handed.
    const ShotValues& v = page.values;
    const Flight current = memo.current >= 0
                               ? memo.flights[static_cast<size_t>(memo.current)]
                               : Flight{overview::plot_value(v.carry), overview::plot_value(v.offline),
                                        overview::plot_value(v.apex)};
    // The page's apex is also the fallback rise for every flight whose own apex is unknown.
    const double current_apex = overview::plot_value(v.apex);
    // A current shot without a positive carry draws no gold flight, no landing marks and no
    // callout.
    const bool current_shown = current.carry > 0;
    // This is the same point that trace_points ends on, so the landing marks sit on the gold
    // line's end.
    const Point landing{frame.x(current.offline, frame.y(current.carry)), frame.y(current.carry)};
    const std::optional<Rect> callout =
        current_shown ? std::optional<Rect>(callout_box(frame, landing)) : std::nullopt;
    const Rect band{frame.x0, BAND_TOP, frame.x1, BAND_BOTTOM};
    // The button is 248 by 38 pixels, 16 pixels from the page's right edge and 12 from its bottom.
    const Rect button{frame.x1 - 16 - 248, page.h - 12 - 38, frame.x1 - 16, page.h - 12};

    // Everything the lines of the field pass under: the marker boxes, the side labels, the
    // carry label, the metric band and the button. A line is broken where it would run
    // through one, so every yardage and label stays readable.
    const Font marker_font{ui_font(), 7, true};
    const Font side_font{ui_font(), 10};
    std::vector<Rect>& holes = scratch.holes;
    holes.clear();
    struct SideLabel {
        double x, y;
        const char* text;
        Rect box;
        bool shown;
    };
    // Room for the 100, 200 and 300 labels, the only ones made.
    std::array<SideLabel, 3> sides{};
    size_t side_count = 0;
    for (int m = 1; m <= MARKER_COUNT; ++m) {
        const int d = 50 * m;
        const double y = frame.y(d);
        // Every marker box is a hole, matching the box painted later.
        holes.push_back({frame.cx - 20, y - 9, frame.cx + 20, y + 9});
        if (d % 100 != 0 || d > 300) continue;
        static constexpr const char* SIDE_TEXT[] = {"100", "200", "300"};
        // 100 maps to index 0 and 300 to index 2.
        const char* text = SIDE_TEXT[d / 100 - 1];
        const double w = shell.text_width(canvas, text, side_font);
        const double lh = canvas.line_height(side_font);
        // Placed 26 pixels beyond the end of the marker line, which reaches 88 % of the
        // half-width.
        double x = frame.cx + 0.88 * frame.half_width(y) + 26;
        // Where the fairway's edge would run through the label it moves just past the edge,
        // or just inside it when the page ends first.
        const double edge_top = frame.cx + frame.half_width(y - lh / 2);
        const double edge_bottom = frame.cx + frame.half_width(y + lh / 2);
        // Coming within 3 pixels of the edge on either side counts as crossing it.
        if (x < edge_bottom + 3 && x + w > edge_top - 3) {
            x = edge_bottom + 4;
            // If that pushes the label past the page's 6 pixel right margin, it goes 4 pixels
            // inside the top edge instead.
            if (x + w > frame.x1 - 6) x = edge_top - 4 - w;
        }
        const Rect box{x, y - lh / 2, x + w, y + lh / 2};
        // A label the carry label would half cover is left out: it could not be read.
        const bool shown = !(callout && overlaps(box, *callout) && !inside(box, *callout));
        sides[side_count++] = {x, y, text, box, shown};
        // Hidden labels are not holes, so lines run through their place.
        if (shown) holes.push_back(box);
    }
    // At most 7 marker boxes, 3 labels, the callout, the band and the button make 13 holes, under
    // clip_outside's 32.
    if (callout) holes.push_back(*callout);
    holes.push_back(band);
    holes.push_back(button);
    Polylines& pieces = scratch.pieces;
    // Lines are kept between the band top and the page bottom, across the page's width.
    const Rect frame_rect{frame.x0, BAND_TOP, frame.x1, page.h};

    // Field lines.
    const double fh = frame.far_half, nh = frame.near_half, cx = frame.cx;
    // Each fairway edge runs from the near half-width at the ground to the far one at the horizon,
    // with an inner guide at 48 % of both.
    for (double side : {-1.0, 1.0}) {
        draw_segment(canvas, {cx + side * nh, frame.ground_y}, {cx + side * fh, frame.horizon_y}, frame_rect,
                     holes, Stroke(color::FAIRWAY_EDGE, 2.0), pieces);
        draw_segment(canvas, {cx + side * 0.48 * nh, frame.ground_y},
                     {cx + side * 0.48 * fh, frame.horizon_y}, frame_rect, holes,
                     Stroke(color::INNER_GUIDE, 1.0), pieces);
    }
    draw_segment(canvas, {cx, frame.ground_y}, {cx, frame.horizon_y}, frame_rect, holes,
                 Stroke(color::CENTRE_LINE, 1.0, {5, 7}), pieces);

    // Distance markers.
    for (int m = 1; m <= MARKER_COUNT; ++m) {
        const int d = 50 * m;
        const double y = frame.y(d);
        const double reach = 0.88 * frame.half_width(y);
        // Hundreds get the brighter dash colour.
        draw_segment(canvas, {cx - reach, y}, {cx + reach, y}, frame_rect, holes,
                     Stroke(d % 100 == 0 ? color::HUNDRED_LINE : color::FIFTY_LINE, 1.0, {3, 7}), pieces);
        const Rect box{cx - 20, y - 9, cx + 20, y + 9};
        // The box is painted even when its number is left out below.
        canvas.rectangle(box.x1, box.y1, box.x2, box.y2, color::MARKER_FILL, color::MARKER_OUTLINE);
        const std::string number = std::to_string(d);
        const Rect text_box{
            cx - shell.text_width(canvas, number, marker_font) / 2, y - canvas.line_height(marker_font) / 2,
            cx + shell.text_width(canvas, number, marker_font) / 2, y + canvas.line_height(marker_font) / 2};
        // A number that the callout half covers is skipped, by the same rule as the side labels.
        if (callout && overlaps(text_box, *callout) && !inside(text_box, *callout)) continue;
        canvas.text(cx, y, number, marker_font, color::TEAL_TEXT, Anchor::center);
    }
    for (size_t i = 0; i < side_count; ++i) {
        if (sides[i].shown)
            canvas.text(sides[i].x, sides[i].y, sides[i].text, side_font, color::SIDE_LABEL, Anchor::w);
    }

    // The landing pattern of the shown shots.
    if (const auto pattern = landing_pattern(frame, memo.flights)) {
        canvas.oval(pattern->outer.x1, pattern->outer.y1, pattern->outer.x2, pattern->outer.y2,
                    Shape("", color::OUTER_ELLIPSE, 1.0));
        canvas.oval(pattern->inner.x1, pattern->inner.y1, pattern->inner.x2, pattern->inner.y2,
                    Shape("", color::INNER_ELLIPSE, 1.0));
    }

    // Flights: the club's other shots muted, the current one in gold on top.
    Stroke muted(color::MUTED_TRACE, 1.0);
    muted.smooth = true;
    for (size_t i = 0; i < memo.flights.size(); ++i) {
        // The current flight is skipped here and drawn last in gold, so it lies on top.
        if (static_cast<int>(i) == memo.current) continue;
        const Flight& flight = memo.flights[i];
        const auto points = trace_points(frame, flight, current_apex);
        draw_pieces(canvas, points, holes, muted, pieces);
        const Point land = points.back();
        // A filled 6 pixel dot marks each muted landing.
        canvas.oval(land.x - 3, land.y - 3, land.x + 3, land.y + 3, Shape(color::MUTED_DOT, "", 0));
    }
    if (current_shown) {
        Stroke gold(color::GOLD, 3.0);
        gold.smooth = true;
        gold.round_cap = true;
        // The gold line is cut at the holes too, including its own callout.
        draw_pieces(canvas, trace_points(frame, current, current_apex), holes, gold, pieces);
        canvas.oval(landing.x - 8, landing.y - 8, landing.x + 8, landing.y + 8,
                    Shape(color::GOLD, color::GOLD_LIGHT, 1.0));
        canvas.oval(landing.x - 13, landing.y - 13, landing.x + 13, landing.y + 13,
                    Shape("", color::TEAL_LINE, 2.0));
        // callout is set whenever current_shown is true, so dereferencing it here rests on that
        // check.
        canvas.rectangle(callout->x1, callout->y1, callout->x2, callout->y2, color::CALLOUT_FILL,
                         color::GOLD);
        // Starting at 8 points, the floor of fitted, means the carry text is only ever shortened,
        // to fit 78 pixels.
        const auto [font, text] = fitted(shell, canvas, fixed(current.carry, 1) + " YDS", 8, CALLOUT_W - 6);
        canvas.text((callout->x1 + callout->x2) / 2, (callout->y1 + callout->y2) / 2, text, font,
                    color::GOLD_LIGHT, Anchor::center);
    }

    // Drawn after the field, so the band covers anything below its top.
    draw_band(page, frame);

    canvas.rectangle(button.x1, button.y1, button.x2, button.y2, color::BUTTON_FILL, color::GOLD);
    const Font button_font{ui_font(), 9, true};
    canvas.text((button.x1 + button.x2) / 2, (button.y1 + button.y2) / 2,
                shell.text().fit(canvas, BUTTON_TEXT, button_font, button.x2 - button.x1 - 8), button_font,
                color::GOLD_LIGHT, Anchor::center);
    // Overwritten on every redraw, so the click handler tests the button's current place.
    shell.hits<RangeHits>().range_launch_web_rect = button;
}

Page range_page() {
    return Page{.view = View::range,
                .name = "Range",
                .palette = Palette::own,
                .draw = draw_3d_range_viewport,
                .click = [](Shell& shell, double x, double y) {
                    // A click outside the recorded button is reported as not handled; one inside
                    // launches the 3D range and reports true.
                    if (!is_hit(shell.hits<RangeHits>().range_launch_web_rect, x, y)) return false;
                    shell.launch_3d_range();
                    return true;
                }};
}

} // namespace twk::ui
