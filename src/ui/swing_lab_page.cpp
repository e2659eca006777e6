/*
 * Shows live foot-pressure readings as the swing lab page. build_model turns the current frame,
 * the recent trail, handedness and the page geometry into a Model of placed rectangles, points,
 * strings and roles, and draw paints that model. Each redraw, draw_swing_lab_viewport reads the
 * frame and trail from DesktopPressure, builds the model, stores the three control rects in the
 * shell's hit state, and draws. The next click is then tested against those stored rects by
 * click_swing_lab. The static panel pictures (the CoP rings and the foot outlines) are painted
 * once into a Backdrop kept in the page's state, and are repainted only when the geometry or the
 * theme colours change. Values that are missing, non-finite or beyond their limits read as absent
 * and are shown as "--".
 */
#include "ui/swing_lab_page.h"

#include "core/text.h"
#include "pressure/desktop/desktop_pressure.h"
#include "ui/canvas_widget.h"
#include "ui/fonts.h"
#include "ui/number_text.h"
#include "ui/palette.h"
#include "ui/qt_canvas.h"
#include "ui/shell.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>

namespace twk::ui {

namespace swing_lab {

namespace {

using theme::Role;

// Beyond these a value is a fault of the device or the file, not a measurement: it reads as
// missing rather than pushing a number hundreds of digits long into a 90-pixel cell.
constexpr double KG_LIMIT = 1000.0;
// Each limit is inclusive: a share of exactly 1000 still passes number_in.
constexpr double SHARE_LIMIT = 1000.0;
constexpr double MM_LIMIT = 10000.0;
constexpr double TORQUE_LIMIT = 10000.0;
constexpr double FORCE_LIMIT = 100.0;

constexpr double MARGIN = 10;
// The top of the title and of the control buttons. The strip's top sits STRIP_BELOW_TITLE below
// it, at 106.
constexpr double TITLE_Y = 56;
constexpr double STRIP_BELOW_TITLE = 50;
constexpr double STRIP_H = 46;
constexpr double PANEL_TITLE_BAND = 28;
constexpr double FEET_BELOW = 66;     // the shares line, the split bar and its labels
constexpr double MIN_VALUE_SIZE = 10; // points: smaller, a strip value is cut instead
// Without a board, every corner is drawn as if it carried 20 kg. For example, the outer part
// (0.55) gets 11 kg, an intensity of about 0.31, a radius near 21 and the ACCENT_LINE role; the
// inner part (0.45) gets 9 kg, also ACCENT_LINE.
constexpr double NOT_LIVE_CELL_KG = 20.0;
// The load at which a spot reaches its full radius of 36 and the top (WARN) colour.
constexpr double SPOT_FULL_KG = 35.0;

// Returns nullopt for a null frame, a missing key, a value that is not a number, NaN or infinity,
// or a magnitude above the limit. Callers can then treat every failure as "not measured".
std::optional<double> number_in(const Json* frame, std::string_view key, double limit) {
    if (frame == nullptr) return std::nullopt;
    const Json* value = find_member(*frame, key);
    if (value == nullptr) return std::nullopt;
    const std::optional<double> number = as_number(*value);
    if (!number || !std::isfinite(*number) || std::fabs(*number) > limit) return std::nullopt;
    return number;
}

// The frame's raw_cells entry (front-left, front-right, back-left, back-right).
std::optional<double> cell_in(const Json* frame, size_t index) {
    // A raw_cells array that is not an array, or is shorter than the index, yields nullopt for the
    // missing corners only.
    if (frame == nullptr) return std::nullopt;
    const Json* cells = find_member(*frame, "raw_cells");
    if (cells == nullptr || !cells->is_array() || index >= cells->size()) return std::nullopt;
    const std::optional<double> number = as_number((*cells)[index]);
    if (!number || !std::isfinite(*number) || std::fabs(*number) > KG_LIMIT) return std::nullopt;
    return number;
}

// The returned view points into the frame's own string, so it is valid only while the frame is
// alive. A non-string phase reads as empty.
std::string_view phase_in(const Json* frame) {
    if (frame == nullptr) return {};
    const Json* value = find_member(*frame, "phase");
    if (value == nullptr || !value->is_string()) return {};
    return value->get_ref<const std::string&>();
}

// Case is folded byte by byte in ASCII only, which is enough for the phase words matched here.
bool contains_ignoring_case(std::string_view text, std::string_view word) {
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// A stored share, or the other foot's complement.
std::optional<double> right_share_of(const Json* frame) {
    // pct_right is preferred. Without it, the complement of pct_left is used, so pct_left 62 gives
    // a right share of 38.
    if (auto right = number_in(frame, "pct_right", SHARE_LIMIT)) return right;
    if (auto left = number_in(frame, "pct_left", SHARE_LIMIT)) return 100.0 - *left;
    return std::nullopt;
}

std::string number_or_dashes(const std::optional<double>& value, int decimals) {
    return value ? fixed(*value, decimals) : "--";
}

// Values default to 20 points; draw_strip may shrink them to fit the cell's room.
Cell cell(std::string label, std::string value, std::string unit, double value_size = 20) {
    Cell result;
    result.label = std::move(label);
    result.value = std::move(value);
    result.unit = std::move(unit);
    result.value_size = value_size;
    return result;
}

// Always prints a sign. Any decimals other than 0 give one decimal place, so 3.14 becomes "+3.1"
// and 0 decimals turns -2.6 into "-3".
std::string signed_fixed(double value, int decimals) {
    return format_number(decimals == 0 ? "%+.0f" : "%+.1f", value);
}

Rect inset(const Rect& rect, double by) {
    return Rect{rect.x1 + by, rect.y1 + by, rect.x2 - by, rect.y2 - by};
}

// std::clamp requires lo <= hi. When the range is inverted, because the content is wider than the
// space, the midpoint is returned instead, which centres it. For example, a label 80 px wide in a
// graph from 0 to 60 gives lo 40 and hi 20, so the result is 30.
double clamp_into(double value, double lo, double hi) {
    return hi < lo ? (lo + hi) / 2 : std::clamp(value, lo, hi);
}

// Keeps the last DRAWN_FRAMES frames, the newest ones.
std::span<const Json* const> newest(std::span<const Json* const> trail) {
    return trail.size() > DRAWN_FRAMES ? trail.subspan(trail.size() - DRAWN_FRAMES) : trail;
}

// A frame that is not a JSON object is treated as no frame, so find_member is only ever given
// objects.
const Json* object_or_null(const Json* frame) {
    return frame != nullptr && frame->is_object() ? frame : nullptr;
}

// "back" is tested first, so a phase name containing both words gets WARN.
Role trail_role(std::string_view phase) {
    if (contains_ignoring_case(phase, "back")) return Role::WARN;
    if (contains_ignoring_case(phase, "impact")) return Role::DANGER;
    return Role::ACCENT_TEXT;
}

void build_strip(Model& model, const Inputs& inputs, double left, double width) {
    const Json* frame = object_or_null(inputs.frame);
    const bool live = model.live;
    const auto value = [&](std::string_view key, double limit) {
        return live ? number_in(frame, key, limit) : std::nullopt;
    };
    const double cell_w = (width - 260) / 6;
    std::string phase;
    if (live) {
        phase = title_case(phase_in(frame));
        // A live frame with no phase string is shown as "Address".
        if (phase.empty()) phase = "Address";
    } else {
        phase = "Ready";
    }
    const std::optional<double> torque = value("torque_nm", TORQUE_LIMIT);
    model.strip = {{
        cell("TOTAL WEIGHT", number_or_dashes(value("total_kg", KG_LIMIT), 1), "kg"),
        cell("FORCE", number_or_dashes(value("force_bw", FORCE_LIMIT), 2), "BW"),
        cell("LEAD", number_or_dashes(model.lead_share, 0), "%"),
        cell("TRAIL", number_or_dashes(model.trail_share, 0), "%"),
        cell("TORQUE", torque ? signed_fixed(*torque, 1) : "--", "N\u00b7m"),
        cell("PHASE", phase, "", 13),
    }};
    for (size_t i = 0; i < model.strip.size(); ++i) {
        Cell& cell = model.strip[i];
        cell.x = left + static_cast<double>(i) * cell_w;
        // The phase takes the room the strip leaves at its right end.
        cell.room = i + 1 < model.strip.size() ? cell_w - 8 : left + width - cell.x - 8;
    }
}

// Lays out the three buttons from right to left, starting 10 px in from the right: tare, then
// hardware, then demo, each w wide with 12 px between them. Below 1000 px of width, each button is
// 88 px instead of 96. For example, right = 1190 with w = 96 gives tare 1084–1180, hardware
// 976–1072 and demo 868–964. The vector holds them in the order demo, hardware, tare, and
// draw_swing_lab_viewport and draw_title read them by that index.
void build_controls(Model& model, const Inputs& inputs, const Geometry& geometry, double right) {
    const double w = geometry.avail_w < 1000 ? 88 : 96;
    const double y1 = TITLE_Y, y2 = TITLE_Y + 26;
    const double tare_x2 = right - 10;
    const double hardware_x2 = tare_x2 - w - 12;
    const double demo_x2 = hardware_x2 - w - 12;
    model.controls = {{
        {Rect{demo_x2 - w, y1, demo_x2, y2}, inputs.demo_on ? DEMO_ON_LABEL : DEMO_OFF_LABEL, inputs.demo_on},
        {Rect{hardware_x2 - w, y1, hardware_x2, y2}, HARDWARE_LABEL, false},
        {Rect{tare_x2 - w, y1, tare_x2, y2}, TARE_LABEL, false},
    }};
}

Point clamp_point(Point p, const Rect& area) {
    return {clamp_into(p.x, area.x1, area.x2), clamp_into(p.y, area.y1, area.y2)};
}

// The rings fill the area below the title band. The radius is half the smaller side minus 20, with
// a minimum of 10, and the scale maps 150 mm onto that radius, so the outer ring is 150 mm. cop_x
// grows to the right and cop_y grows upward, hence the minus sign on screen. A missing coordinate
// reads as 0, which places the point at the centre.
void build_cop(Model& model, const Inputs& inputs, std::span<const Json* const> frames) {
    CopPanel& cop = model.cop;
    cop.area = Rect{cop.panel.x1, cop.panel.y1 + PANEL_TITLE_BAND, cop.panel.x2, cop.panel.y2};
    const double area_w = cop.area.x2 - cop.area.x1, area_h = cop.area.y2 - cop.area.y1;
    cop.centre = {cop.area.x1 + area_w / 2, cop.area.y1 + area_h / 2};
    cop.radius = std::max(10.0, std::min(area_w, area_h) / 2 - 20);
    cop.scale = cop.radius / 150.0;
    // A point far outside the rings is held at the panel's edge, where it still says "far".
    const Rect keep = inset(cop.area, 2);
    // Positions are rounded to whole pixels, so repeated stances give identical points that
    // without_collinear can merge.
    const auto position = [&](const Json* frame) {
        const double x = number_in(frame, "cop_x", MM_LIMIT).value_or(0.0);
        const double y = number_in(frame, "cop_y", MM_LIMIT).value_or(0.0);
        return clamp_point(
            {std::round(cop.centre.x + x * cop.scale), std::round(cop.centre.y - y * cop.scale)}, keep);
    };

    // The trail is cut into runs wherever the colour role changes, using the later frame's phase.
    // A new run starts with the earlier frame's point, so neighbouring runs share a joint and the
    // line shows no gap. For example, with frames address, backswing, backswing: at i = 1 a WARN
    // run gets the first two points, and at i = 2 the third point is appended to it.
    for (size_t i = 1; i < frames.size(); ++i) {
        const Json* earlier = object_or_null(frames[i - 1]);
        const Json* later = object_or_null(frames[i]);
        const Role role = trail_role(phase_in(later));
        if (cop.trail.empty() || cop.trail.back().role != role) {
            cop.trail.push_back({{}, role});
            cop.trail.back().points.push_back(position(earlier));
        }
        cop.trail.back().points.push_back(position(later));
    }

    // When not live, the frame is null, so the point sits at the centre and its label reads "(+0,
    // +0)".
    const Json* frame = model.live ? object_or_null(inputs.frame) : nullptr;
    cop.current = position(frame);
    const double x = number_in(frame, "cop_x", MM_LIMIT).value_or(0.0);
    const double y = number_in(frame, "cop_y", MM_LIMIT).value_or(0.0);
    cop.current_label = "(" + signed_fixed(x, 0) + ", " + signed_fixed(y, 0) + ")";
}

// Live with a missing corner: no load, so 0 kg, the minimum intensity of 0.05, a radius of about
// 15.1, ACCENT_DEEP and "--". Not live: a fixed 20 kg share, but the label is still "--". Worked
// example: live, 40 kg corner, part 0.55: 22 kg, intensity about 0.63, radius about 27.8,
// ACCENT_TEXT and "22.0kg".
Spot make_spot(Point at, const std::optional<double>& cell, double part, bool live) {
    Spot spot;
    spot.at = at;
    const std::optional<double> load =
        live ? (cell ? std::optional<double>(*cell * part) : std::nullopt) : NOT_LIVE_CELL_KG * part;
    spot.load_kg = load.value_or(0.0);
    const double intensity = std::clamp(spot.load_kg / SPOT_FULL_KG, 0.05, 1.0);
    spot.radius = 14 + 22 * intensity;
    spot.role = intensity > 0.75   ? Role::WARN
                : intensity > 0.5  ? Role::ACCENT_TEXT
                : intensity > 0.25 ? Role::ACCENT_LINE
                                   : Role::ACCENT_DEEP;
    spot.label = live && load ? fixed(*load, 1) + "kg" : "--";
    return spot;
}

// The outline is ten points, symmetric about the box's centre line, running from the toe tip at t
// + 4 down to the heel at b. The spots are stored as toe-left, toe-right, heel-left, heel-right
// within the box; draw_foot relies on the first two being the toes.
void build_foot(Foot& foot, bool left_foot, const Json* frame, bool live) {
    const Rect& box = foot.box;
    const double cx = (box.x1 + box.x2) / 2;
    const double a = (box.x2 - box.x1 - 24) / 2;
    const double t = box.y1 + 28, b = box.y2 - 28, H = box.y2 - box.y1;
    foot.outline = {{{cx - 0.7 * a, t + 15},
                     {cx, t + 4},
                     {cx + 0.7 * a, t + 15},
                     {cx + 0.85 * a, t + 0.35 * H},
                     {cx + 0.55 * a, t + 0.6 * H},
                     {cx + 0.65 * a, b - 10},
                     {cx, b},
                     {cx - 0.65 * a, b - 10},
                     {cx - 0.55 * a, t + 0.6 * H},
                     {cx - 0.85 * a, t + 0.35 * H}}};
    // The left foot uses corners 0 and 2, and the right foot uses 1 and 3.
    const std::optional<double> front = cell_in(frame, left_foot ? 0 : 1);
    const std::optional<double> back = cell_in(frame, left_foot ? 2 : 3);
    // The outer part of each foot carries the larger share of its corner.
    const double outer = 0.55, inner = 0.45;
    const double toe_y = t + 0.25 * H, heel_y = b - 0.2 * H;
    // For the left foot, the box's left side is the outer side; the right foot is mirrored, so its
    // 0.55 share goes to the box's right side.
    foot.spots = {{
        make_spot({cx - 0.45 * a, toe_y}, front, left_foot ? outer : inner, live),
        make_spot({cx + 0.45 * a, toe_y}, front, left_foot ? inner : outer, live),
        make_spot({cx - 0.35 * a, heel_y}, back, left_foot ? outer : inner, live),
        make_spot({cx + 0.35 * a, heel_y}, back, left_foot ? inner : outer, live),
    }};
}

// The two boxes have equal width, floor((x2 - x1 - 10) / 2): the first starts at x1 and the second
// ends at x2. Each box ends FEET_BELOW above the panel's bottom but stays at least 60 px tall. A
// left-handed golfer swaps which foot is called lead.
void build_feet(Model& model, const Inputs& inputs) {
    FeetPanel& feet = model.feet;
    const Json* frame = model.live ? object_or_null(inputs.frame) : nullptr;
    const double x1 = feet.panel.x1 + 12, x2 = feet.panel.x2 - 12;
    const double top = feet.panel.y1 + PANEL_TITLE_BAND;
    const double bottom = std::max(top + 60, feet.panel.y2 - FEET_BELOW);
    const double box_w = std::floor((x2 - x1 - 10) / 2);
    feet.feet[0].box = Rect{x1, top, x1 + box_w, bottom};
    feet.feet[1].box = Rect{x2 - box_w, top, x2, bottom};
    feet.feet[0].caption = inputs.left_handed ? "TRAIL FOOT (LEFT)" : "LEAD FOOT (LEFT)";
    feet.feet[1].caption = inputs.left_handed ? "LEAD FOOT (RIGHT)" : "TRAIL FOOT (RIGHT)";

    const std::optional<double> left_share =
        model.live ? number_in(frame, "pct_left", SHARE_LIMIT) : std::nullopt;
    const std::optional<double> right_share = model.live ? right_share_of(frame) : std::nullopt;
    // The total truncates toward zero, so a share of 62.7 reads "Total: 62%".
    const auto total = [](const std::optional<double>& share) {
        return "Total: " + (share ? format_number("%.0f", std::trunc(*share)) + "%" : std::string("--"));
    };
    for (size_t i = 0; i < 2; ++i) {
        build_foot(feet.feet[i], i == 0, frame, model.live);
        feet.feet[i].total = total(i == 0 ? left_share : right_share);
    }

    const auto percent = [](const std::optional<double>& share) {
        return share ? fixed(*share, 0) + "%" : std::string("--");
    };
    feet.lead_value = percent(model.lead_share);
    feet.trail_value = percent(model.trail_share);
    feet.shares_y = bottom + 18;
    feet.split_bar = Rect{x1, bottom + 34, x2, bottom + 40};
    // When not live, lead_fraction stays unset and the split texts stay empty; draw_feet shows
    // NO_BOARD in their place.
    if (model.live) {
        if (model.lead_share) feet.lead_fraction = std::clamp(*model.lead_share / 100.0, 0.0, 1.0);
        feet.split_lead = (model.lead_share ? fixed(*model.lead_share, 0) : "--") + "% lead";
        feet.split_trail = (model.trail_share ? fixed(*model.trail_share, 0) : "--") + "% trail";
    }
}

// Where frame i of n sits across the graph.
double x_at(const Rect& graph, size_t i, size_t n) {
    // Frame 0 sits at x1 and frame n - 1 at x2. For example, a graph from 100 to 300 with n = 5
    // places frame 2 at 200. The timelines only call this with n ≥ 2.
    const double span = static_cast<double>(std::max<size_t>(1, n - 1));
    return graph.x1 + static_cast<double>(i) / span * (graph.x2 - graph.x1);
}

double y_at(const Rect& graph, double value, double scale) {
    // Values are clamped into 0..scale, so a negative value sits on the bottom edge and one above
    // the scale sits on the top edge.
    const double share = std::clamp(value / scale, 0.0, 1.0);
    return graph.y2 - share * (graph.y2 - graph.y1);
}

// A frame without a phase is labelled with an em dash, so unnamed stretches still form their own
// band.
std::string band_name(const Json* frame) {
    std::string name = title_case(phase_in(frame));
    return name.empty() ? "\u2014" : name;
}

// The graph inset leaves 46 px on the left for grid labels, 22 px above for the legend and the
// impact label, and 26 px below for band names. Fewer than two frames mark the timeline as empty.
// Consecutive frames with the same name form one band, which runs from its first frame to the next
// band's first frame, so bands abut; the last band ends at frame n - 1. For example, names A, A,
// B, B, B, C give starts 0, 2 and 5; the one-frame C band has end equal to its start and is
// skipped. Odd bands are shaded.
void build_timeline_frame(Timeline& timeline, std::span<const Json* const> frames) {
    const Rect area{timeline.panel.x1, timeline.panel.y1 + PANEL_TITLE_BAND, timeline.panel.x2,
                    timeline.panel.y2};
    timeline.graph = Rect{area.x1 + 46, area.y1 + 22, area.x2 - 16, area.y2 - 26};
    timeline.empty = frames.size() < 2;
    if (timeline.empty) return;

    const size_t n = frames.size();
    std::vector<size_t> starts;
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) {
        std::string name = band_name(object_or_null(frames[i]));
        if (names.empty() || names.back() != name) {
            starts.push_back(i);
            names.push_back(std::move(name));
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : n - 1;
        if (end <= starts[k]) continue;
        timeline.bands.push_back({x_at(timeline.graph, starts[k], n), x_at(timeline.graph, end, n),
                                  std::move(names[k]), k % 2 == 1});
    }
    // impact_x marks the first frame whose phase mentions impact, and stays unset when there is
    // none.
    for (size_t i = 0; i < n; ++i) {
        if (contains_ignoring_case(phase_in(object_or_null(frames[i])), "impact")) {
            timeline.impact_x = x_at(timeline.graph, i, n);
            break;
        }
    }
}

// The shares are plotted on a fixed 0–100 scale with a grid at 0, 50 and 100. The right share
// falls back to 100 minus the left share, or to 50 when both are missing; a missing left share is
// plotted as 0. For example, a frame with only pct_right 70 gives right 70 and left 0. Handedness
// swaps which foot is drawn as lead.
void build_weight(Model& model, const Inputs& inputs, std::span<const Json* const> frames) {
    Timeline& weight = model.weight;
    weight.title = "WEIGHT TRANSFER";
    weight.tag = "lead \u00b7 trail";
    weight.scale_top = 100;
    build_timeline_frame(weight, frames);
    if (weight.empty) return;
    const Rect& g = weight.graph;
    weight.grid = {{g.y2, "0%"}, {y_at(g, 50, 100), "50%"}, {g.y1, "100%"}};
    Series lead{"lead", Role::ACCENT_LINE, {}};
    Series trail{"trail", Role::TEXT_2, {}};
    lead.points.reserve(frames.size());
    trail.points.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const Json* frame = object_or_null(frames[i]);
        const std::optional<double> left = number_in(frame, "pct_left", SHARE_LIMIT);
        const double right = number_in(frame, "pct_right", SHARE_LIMIT).value_or(100.0 - left.value_or(50.0));
        const double x = x_at(g, i, frames.size());
        const double lead_value = inputs.left_handed ? right : left.value_or(0.0);
        const double trail_value = inputs.left_handed ? left.value_or(0.0) : right;
        lead.points.push_back({x, y_at(g, lead_value, 100)});
        trail.points.push_back({x, y_at(g, trail_value, 100)});
    }
    weight.series = {std::move(lead), std::move(trail)};
}

// The scale's top is at least 1.6 and 10% above the largest force, so a peak of 2.0 body weights
// gives a top of 2.2 and grid labels "0", "1.0" and "2.2". Unmeasured frames count as 1.0 when the
// scale is chosen but are plotted at 0.
void build_force(Model& model, std::span<const Json* const> frames) {
    Timeline& force = model.force;
    force.title = "FORCE CURVE";
    force.tag = "\u00d7 bodyweight";
    build_timeline_frame(force, frames);
    if (force.empty) return;
    // The timeline is not empty at this point, so at least two frames replace this starting value.
    double largest = -std::numeric_limits<double>::infinity();
    for (const Json* frame : frames) {
        const std::optional<double> value = number_in(object_or_null(frame), "force_bw", FORCE_LIMIT);
        // A force that was not measured (missing, or the live chain's 0.0) counts as one body
        // weight when the scale is chosen.
        largest = std::max(largest, value && *value != 0.0 ? *value : 1.0);
    }
    const double hi = std::max(1.6, 1.1 * largest);
    force.scale_top = hi;
    const Rect& g = force.graph;
    force.grid = {{g.y2, "0"}, {y_at(g, 1.0, hi), "1.0"}, {g.y1, fixed(hi, 1)}};
    Series total{"total", Role::ACCENT_LINE, {}};
    total.points.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const double value = number_in(object_or_null(frames[i]), "force_bw", FORCE_LIMIT).value_or(0.0);
        total.points.push_back({x_at(g, i, frames.size()), y_at(g, value, hi)});
    }
    force.series = {std::move(total)};
}

} // namespace

// Capitalises the first letter of each run of letters and lowers the rest: "top of BACKSWING"
// becomes "Top Of Backswing", and "mid-down" becomes "Mid-Down".
std::string title_case(std::string_view text) {
    std::string result(text);
    bool after_letter = false;
    for (char& c : result) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalpha(byte)) {
            c = static_cast<char>(after_letter ? std::tolower(byte) : std::toupper(byte));
            after_letter = true;
        } else {
            // Bytes beyond ASCII are taken as letters of a word; everything else ends it.
            after_letter = byte >= 0x80;
        }
    }
    return result;
}

// The model depends only on inputs and geometry. A frame that is present but is not an object
// still counts as live; its values simply read as missing.
Model build_model(const Inputs& inputs, const Geometry& geometry) {
    Model model;
    model.live = inputs.frame != nullptr;
    // Left and right edges are rounded to whole pixels, so every panel derived from them starts on
    // a pixel.
    const double left = std::round(geometry.offset_x + MARGIN);
    const double right = std::round(geometry.offset_x + geometry.avail_w - MARGIN);
    const double width = right - left;

    if (model.live) {
        const Json* frame = object_or_null(inputs.frame);
        const std::optional<double> left_share = number_in(frame, "pct_left", SHARE_LIMIT);
        const std::optional<double> right_share = right_share_of(frame);
        // For a right-handed golfer the lead foot is the left one; left-handed swaps the two
        // shares.
        model.lead_share = inputs.left_handed ? right_share : left_share;
        model.trail_share = inputs.left_handed ? left_share : right_share;
    }

    // The controls are built before the strip, and draw_title later limits the subtitle by the
    // first control's left edge.
    build_controls(model, inputs, geometry, right);
    model.strip_top = TITLE_Y + STRIP_BELOW_TITLE;
    model.strip_line_y = model.strip_top + STRIP_H;
    build_strip(model, inputs, left, width);

    // The content runs from 10 px below the strip line to 14 px above the bottom of the page. The
    // top row takes 52% of the height: the CoP panel takes 52% of the width and the feet panel
    // takes the rest after a 10 px gap. The bottom row splits into two halves of floor((width -
    // 10) / 2) each, with force flush right. For example, width 1000 and content height 500 give a
    // top row 260 tall, CoP 0–520, feet 530–1000, weight 0–495 and force 505–1000.
    const double content_top = model.strip_line_y + 10;
    const double content_bottom = std::round(geometry.h - 14);
    const double content_h = std::max(0.0, content_bottom - content_top);
    // Panels sit on whole pixels: their pictures are copied, not resampled.
    const double top_h = std::round(0.52 * content_h);
    const double top_left_w = std::round(0.52 * width);
    model.cop.panel = Rect{left, content_top, left + top_left_w, content_top + top_h};
    model.feet.panel = Rect{left + top_left_w + 10, content_top, right, content_top + top_h};
    const double bottom_top = content_top + top_h + 10;
    const double half = std::floor((width - 10) / 2);
    model.weight.panel = Rect{left, bottom_top, left + half, content_bottom};
    model.force.panel = Rect{right - half, bottom_top, right, content_bottom};

    // One window of frames feeds the CoP trail and both timelines, so all three show the same
    // stretch of the swing.
    const std::span<const Json* const> frames = newest(inputs.trail);
    build_cop(model, inputs, frames);
    build_feet(model, inputs);
    build_weight(model, inputs, frames);
    build_force(model, frames);
    return model;
}

namespace {

using theme::Role;

std::string colour(Role role) {
    return theme::color(role);
}

Font font(double size, bool bold = false) {
    return Font{ui_font(), size, bold};
}

// meets treats two boxes closer than gap as touching. With the default gap of 2, a box ending at x
// = 10 meets one starting at x = 11; with gap 0, only a real overlap counts. inside includes the
// edges.
struct TextBox {
    double x1, y1, x2, y2;
    bool meets(const TextBox& other, double gap = 2) const {
        return std::min(x2, other.x2) - std::max(x1, other.x1) > -gap &&
               std::min(y2, other.y2) - std::max(y1, other.y1) > -gap;
    }
    bool inside(const Rect& rect) const {
        return x1 >= rect.x1 && y1 >= rect.y1 && x2 <= rect.x2 && y2 <= rect.y2;
    }
};

// Points on the straight line between their neighbours add nothing to a drawn line but cost
// the painter a join each: a still stance or the live chain's unmeasured force becomes one
// segment instead of a hundred.
std::vector<Point> without_collinear(std::span<const Point> points) {
    // Exact duplicates are dropped. A point that continues in the same direction replaces the last
    // kept point (dot > 0), while a reversal is kept, so a line that doubles back still turns. For
    // example, (0,0), (1,0), (2,0), (1,0) becomes (0,0), (2,0), (1,0).
    std::vector<Point> kept;
    kept.reserve(points.size());
    for (const Point& p : points) {
        if (!kept.empty() && p.x == kept.back().x && p.y == kept.back().y) continue;
        if (kept.size() >= 2) {
            const Point& a = kept[kept.size() - 2];
            const Point& b = kept.back();
            const double cross = (b.x - a.x) * (p.y - b.y) - (b.y - a.y) * (p.x - b.x);
            const double dot = (b.x - a.x) * (p.x - b.x) + (b.y - a.y) * (p.y - b.y);
            if (std::fabs(cross) < 1e-9 && dot > 0) {
                kept.back() = p;
                continue;
            }
        }
        kept.push_back(p);
    }
    return kept;
}

// Fractions of the radius. Because the scale maps 150 mm onto the radius, these rings sit at about
// 50, 100 and 150 mm.
constexpr std::array<std::pair<double, const char*>, 3> RINGS{
    {{0.33, "50mm"}, {0.66, "100mm"}, {1.0, "150mm"}}};
// These are the colours the backdrops are painted with. refresh_backdrop compares them, so a theme
// change repaints the pictures.
constexpr std::array<Role, 4> BACKDROP_ROLES{Role::BG, Role::SURFACE, Role::SURFACE_2, Role::HAIRLINE};

// Dashed rings plus a horizontal and a vertical axis through the centre, all in the hairline
// colour.
void paint_cop_backdrop(Canvas& canvas, const CopPanel& cop) {
    const Rect& panel = cop.panel;
    canvas.rectangle(panel.x1, panel.y1, panel.x2, panel.y2, colour(Role::SURFACE));
    const double cx = cop.centre.x, cy = cop.centre.y, R = cop.radius;
    for (const auto& ring : RINGS) {
        const double r = ring.first * R;
        canvas.oval(cx - r, cy - r, cx + r, cy + r, Shape("", colour(Role::HAIRLINE), 1.0, {3, 3}));
    }
    canvas.line(cx - R, cy, cx + R, cy, colour(Role::HAIRLINE));
    canvas.line(cx, cy - R, cx, cy + R, colour(Role::HAIRLINE));
}

// Each foot gets a box frame, a filled outline and, at the bottom of the box, a strip 22 px to 4
// px above its edge where draw_foot centres the foot's total.
void paint_feet_backdrop(Canvas& canvas, const FeetPanel& feet) {
    const Rect& panel = feet.panel;
    canvas.rectangle(panel.x1, panel.y1, panel.x2, panel.y2, colour(Role::SURFACE));
    for (const Foot& foot : feet.feet) {
        const Rect& box = foot.box;
        canvas.rectangle(box.x1, box.y1, box.x2, box.y2, Shape("", colour(Role::HAIRLINE), 1.0));
        canvas.polygon(foot.outline, Shape(colour(Role::BG), colour(Role::HAIRLINE), 2.0));
        canvas.rectangle(box.x1 + 4, box.y2 - 22, box.x2 - 4, box.y2 - 4, colour(Role::SURFACE_2));
    }
    const Rect& bar = feet.split_bar;
    canvas.rectangle(bar.x1, bar.y1, bar.x2, bar.y2,
                     Shape(colour(Role::SURFACE_2), colour(Role::HAIRLINE), 1.0));
}

// Painted with the real painter whatever canvas the page draws on, so the window, the
// snapshots and the tests all see the same picture.
Image paint_picture(const Rect& area, const std::function<void(Canvas&)>& paint) {
    // Sizes are rounded up, with a minimum of 1 × 1. The painter is moved by minus the area's
    // corner, so backdrop painters keep using page coordinates.
    const int w = std::max(1, static_cast<int>(std::ceil(area.x2 - area.x1)));
    const int h = std::max(1, static_cast<int>(std::ceil(area.y2 - area.y1)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QString::fromStdString(colour(Role::SURFACE))));
    {
        // The painter lives in its own scope, so painting has ended before the image is converted.
        QPainter painter(&image);
        painter.translate(-area.x1, -area.y1);
        paint_frame(painter, w, h, [&](Canvas& canvas) {
            PaletteCanvas palette(canvas);
            paint(palette);
        });
    }
    Bitmap bitmap = from_qimage(image);
    bitmap.premultiplied = true; // every pixel is opaque: the picture starts with the panel's fill
    bitmap.opaque = true;
    return std::make_shared<const Bitmap>(std::move(bitmap));
}

// Repaints both pictures only when the geometry or any backdrop colour changed, or when a picture
// is missing. Panel rectangles come from the geometry alone, so equal geometry means the same
// panels. painted counts the repaints.
void refresh_backdrop(Backdrop& backdrop, const Model& model, const Geometry& geometry) {
    std::vector<std::string> colours;
    colours.reserve(BACKDROP_ROLES.size());
    for (const Role role : BACKDROP_ROLES)
        colours.push_back(colour(role));
    if (backdrop.geometry == geometry && backdrop.colours == colours && backdrop.cop && backdrop.feet) return;
    backdrop.cop =
        paint_picture(model.cop.panel, [&](Canvas& canvas) { paint_cop_backdrop(canvas, model.cop); });
    backdrop.feet =
        paint_picture(model.feet.panel, [&](Canvas& canvas) { paint_feet_backdrop(canvas, model.feet); });
    backdrop.geometry = geometry;
    backdrop.colours = std::move(colours);
    ++backdrop.painted;
}

// Holds references for one draw call only. draw paints in a fixed order: the background, then the
// opaque panel pictures, then lines, then labels on chips, so that later items sit over earlier
// ones.
class SwingLabDrawing {
public:
    SwingLabDrawing(Canvas& canvas, TextMeasure& measure, const Backdrop& backdrop, const Model& model,
                    const Geometry& geometry)
        : canvas_(canvas), measure_(measure), backdrop_(backdrop), model_(model), geometry_(geometry) {}

    void draw() {
        draw_background();
        draw_title();
        for (const Control& control : model_.controls)
            draw_control(control);
        draw_strip();
        draw_cop();
        draw_feet();
        draw_timeline(model_.weight);
        draw_timeline(model_.force);
    }

private:
    Canvas& canvas_;
    TextMeasure& measure_;
    const Backdrop& backdrop_;
    const Model& model_;
    const Geometry& geometry_;
    // Line heights found during this draw, keyed by font and searched linearly because only a few
    // fonts are used.
    std::vector<std::pair<Font, double>> heights_;

    // Widths go through the measure's cache: the labels are the same on every frame and the
    // numbers keep to the few thousand values a body on a board produces.
    double width_of(std::string_view text, const Font& f) { return measure_.width(canvas_, text, f); }
    // The point's coordinates come in tens of thousands of pairs over a session: measured
    // afresh rather than kept.
    double uncached_width_of(std::string_view text, const Font& f) {
        const double w = canvas_.text_width(text, f);
        // If the painter reports a non-finite or negative width, the width is estimated as 0.62 ×
        // size per character.
        return std::isfinite(w) && w >= 0 ? w : 0.62 * f.size * static_cast<double>(character_count(text));
    }
    double height_of(const Font& f) {
        for (const auto& [known, h] : heights_) {
            if (known == f) return h;
        }
        const double measured = canvas_.line_height(f);
        // The fallback converts the point size to pixels at 96 dpi and adds line spacing.
        const double h = std::isfinite(measured) && measured > 0 ? measured : 1.21 * f.size * 96.0 / 72.0;
        heights_.emplace_back(f, h);
        return h;
    }
    // Only text that is too wide goes to the measure's fit.
    std::string fitted(const std::string& text, const Font& f, double room) {
        if (width_of(text, f) <= room) return text;
        return measure_.fit(canvas_, text, f, room);
    }
    TextBox box_of(double x, double y, double w, const Font& f, Anchor anchor) {
        const double h = height_of(f);
        // anchored_top_left turns the anchor point into the box's top-left corner, so every text
        // can be tested for clashes in the same way.
        const Point p = anchored_top_left(x, y, w, h, anchor);
        return {p.x, p.y, p.x + w, p.y + h};
    }
    TextBox box_of(double x, double y, std::string_view text, const Font& f, Anchor anchor) {
        return box_of(x, y, width_of(text, f), f, anchor);
    }
    // A text over whatever lies under it: the panel's own colour is painted first, so a trail
    // or a ring passes under the label instead of through it.
    void text_on_chip(const TextBox& box, std::string_view text, const Font& f, Role role) {
        // The chip extends 1 px beyond the text on each side.
        canvas_.rectangle(box.x1 - 1, box.y1, box.x2 + 1, box.y2, colour(Role::SURFACE));
        canvas_.text(box.x1, box.y1, text, f, colour(role), Anchor::nw);
    }

    // The page's fill where no panel covers it: the panels are opaque, and filling the whole
    // page under them again on every frame was a fifth of the page's cost.
    void draw_background() {
        const double x1 = geometry_.offset_x, x2 = geometry_.offset_x + geometry_.avail_w, h = geometry_.h;
        const Rect& cop = model_.cop.panel;
        const Rect& feet = model_.feet.panel;
        const Rect& weight = model_.weight.panel;
        const Rect& force = model_.force.panel;
        const std::string bg = colour(Role::BG);
        const Rect parts[] = {
            {x1, 52, x2, cop.y1},                 // title, controls and strip
            {x1, weight.y2, x2, h},               // under the panels
            {x1, cop.y1, cop.x1, weight.y2},      // left of them
            {feet.x2, cop.y1, x2, weight.y2},     // right of them
            {cop.x2, cop.y1, feet.x1, cop.y2},    // between the top two
            {cop.x1, cop.y2, feet.x2, weight.y1}, // between the rows
            {weight.x2, weight.y1, force.x1, weight.y2},
        };
        // Parts that come out empty or inverted, as between panels in a narrow window, are
        // skipped.
        for (const Rect& part : parts) {
            if (part.x2 > part.x1 && part.y2 > part.y1)
                canvas_.rectangle(part.x1, part.y1, part.x2, part.y2, bg);
        }
    }

    // The subtitle follows the title after a 12 px gap, is centred on the title's line, and is
    // fitted to end 12 px before the demo button.
    void draw_title() {
        const double left = model_.cop.panel.x1;
        const Font title = font(17);
        canvas_.text(left, TITLE_Y, "Swing Lab", title, colour(Role::TEXT), Anchor::nw);
        const double subtitle_x = left + width_of("Swing Lab", title) + 12;
        const double room = model_.controls[0].rect.x1 - 12 - subtitle_x;
        const Font subtitle = font(9);
        canvas_.text(subtitle_x, TITLE_Y + height_of(title) / 2, fitted("pressure & balance", subtitle, room),
                     subtitle, colour(Role::TEXT_3), Anchor::w);
    }

    // A button that is on gets a raised fill, an accent border and bold text; labels are fitted 4
    // px inside each side.
    void draw_control(const Control& control) {
        const Rect& r = control.rect;
        canvas_.rectangle(r.x1, r.y1, r.x2, r.y2,
                          Shape(colour(control.on ? Role::SURFACE_2 : Role::SURFACE),
                                colour(control.on ? Role::ACCENT_TEXT : Role::HAIRLINE), 1.0));
        const Font f = font(8, control.on);
        canvas_.text((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2, fitted(control.label, f, r.x2 - r.x1 - 8), f,
                     colour(control.on ? Role::ACCENT_TEXT : Role::TEXT_2));
    }

    // Values stand on a common bottom 2 px above the strip line. Each label's bottom is set by the
    // cell's full-size value font, so a label stays in place when its value shrinks.
    void draw_strip() {
        const double left = model_.cop.panel.x1, right = model_.feet.panel.x2;
        const double value_bottom = model_.strip_line_y - 2;
        const Font label_font = font(7);
        const Font unit_font = font(8);
        const Role value_role = model_.live ? Role::TEXT : Role::TEXT_3;
        for (const Cell& cell : model_.strip) {
            // The label sits on top of the tallest value the cell may show.
            const double label_bottom = value_bottom - height_of(font(cell.value_size));
            canvas_.text(cell.x, label_bottom, fitted(cell.label, label_font, cell.room), label_font,
                         colour(Role::TEXT_3), Anchor::sw);
            const double unit_w = cell.unit.empty() ? 0 : width_of(cell.unit, unit_font) + 5;
            // A long value steps down in size before it is cut.
            Font value_font = font(cell.value_size);
            // Steps down 2 pt at a time while the next size is still at least MIN_VALUE_SIZE: 20
            // can go down to 10, but the phase's 13 stops at 11. Only then is the value cut.
            while (value_font.size - 2 >= MIN_VALUE_SIZE &&
                   width_of(cell.value, value_font) + unit_w > cell.room)
                value_font.size -= 2;
            const std::string value = fitted(cell.value, value_font, cell.room - unit_w);
            canvas_.text(cell.x, value_bottom, value, value_font, colour(value_role), Anchor::sw);
            if (cell.unit.empty()) continue;
            // Baselines meet where the descents do: about a fifth of each line.
            const double lift = 0.19 * (height_of(value_font) - height_of(unit_font));
            // The unit follows the cut value after a 5 px gap.
            canvas_.text(cell.x + width_of(value, value_font) + 5, value_bottom - std::max(0.0, lift),
                         cell.unit, unit_font, colour(Role::TEXT_3), Anchor::sw);
        }
        canvas_.line(left, model_.strip_line_y, right, model_.strip_line_y, colour(Role::HAIRLINE));
    }

    // A panel with a picture shows it at its top-left; one without is filled plainly. The tag may
    // take at most half the panel minus 24 px, and the title gets the remaining width minus the
    // margins.
    void draw_panel(const Rect& panel, const std::string& title, const std::string& tag,
                    const Image& picture = {}) {
        if (picture)
            canvas_.image(panel.x1, panel.y1, picture, Anchor::nw);
        else
            canvas_.rectangle(panel.x1, panel.y1, panel.x2, panel.y2, colour(Role::SURFACE));
        const Font f = font(8);
        const double y = panel.y1 + PANEL_TITLE_BAND / 2;
        const double tag_w = tag.empty() ? 0 : std::min(width_of(tag, f), (panel.x2 - panel.x1) / 2 - 24);
        canvas_.text(panel.x1 + 16, y,
                     fitted(title, f, panel.x2 - panel.x1 - 32 - (tag.empty() ? 0 : tag_w + 12)), f,
                     colour(Role::TEXT_3), Anchor::w);
        if (!tag.empty())
            canvas_.text(panel.x2 - 16, y, fitted(tag, f, tag_w), f, colour(Role::TEXT_3), Anchor::e);
    }

    // Labels are tried in list order and skipped when they clash with an earlier one or leave the
    // area, so ring labels take precedence over the direction labels. The trail is drawn before
    // the labels so that they sit over it on their chips, and the current point is drawn last.
    void draw_cop() {
        const CopPanel& cop = model_.cop;
        draw_panel(cop.panel, "CENTRE OF PRESSURE TRAIL", "", backdrop_.cop);
        const double cx = cop.centre.x, cy = cop.centre.y, R = cop.radius;
        const Font small = font(6);
        struct Label {
            double x, y;
            const char* text;
            Anchor anchor;
        };
        std::vector<Label> labels;
        for (const auto& [share, name] : RINGS) {
            // 0.7071 is about cos 45°, so each ring label starts on its ring along the diagonal.
            const double r = share * R;
            // Down and right of the centre, where a swing's trail seldom goes.
            labels.push_back({cx + r * 0.7071 + 2, cy + r * 0.7071 + 1, name, Anchor::nw});
        }
        labels.push_back({cx - R + 2, cy - 3, "\u25c0 LEAD (L)", Anchor::sw});
        labels.push_back({cx + R - 2, cy - 3, "TRAIL (R) \u25b6", Anchor::se});
        labels.push_back({cx, cy - R - 3, "\u25b2 TOES", Anchor::s});
        labels.push_back({cx, cy + R + 3, "\u25bc HEELS", Anchor::n});

        for (const TrailRun& run : cop.trail)
            canvas_.line(without_collinear(run.points), Stroke(colour(run.role), 2.0));

        std::vector<TextBox> placed;
        const Rect room = inset(cop.area, 2);
        for (const Label& label : labels) {
            const TextBox box = box_of(label.x, label.y, label.text, small, label.anchor);
            const bool clash = std::any_of(placed.begin(), placed.end(),
                                           [&](const TextBox& other) { return box.meets(other); });
            if (clash || !box.inside(room)) continue;
            text_on_chip(box, label.text, small, Role::TEXT_3);
            placed.push_back(box);
        }

        const Point p = cop.current;
        canvas_.oval(p.x - 12, p.y - 12, p.x + 12, p.y + 12, Shape("", colour(Role::ACCENT_TEXT), 2.0));
        canvas_.oval(p.x - 5, p.y - 5, p.x + 5, p.y + 5, Shape(colour(Role::ACCENT_TEXT)));
        draw_point_label(cop, placed, room);
    }

    // Beside the current point, on the first side where it stays in the panel and off the
    // other labels.
    void draw_point_label(const CopPanel& cop, const std::vector<TextBox>& placed, const Rect& room) {
        const Font f = font(7, true);
        const std::string& text = cop.current_label;
        const double w = uncached_width_of(text, f);
        const Point p = cop.current;
        const std::array<std::pair<Point, Anchor>, 4> sides{{{{p.x + 15, p.y - 6}, Anchor::sw},
                                                             {{p.x + 15, p.y + 6}, Anchor::nw},
                                                             {{p.x - 15, p.y - 6}, Anchor::se},
                                                             {{p.x - 15, p.y + 6}, Anchor::ne}}};
        std::optional<TextBox> chosen;
        for (const auto& [at, anchor] : sides) {
            const TextBox box = box_of(at.x, at.y, w, f, anchor);
            const bool clash = std::any_of(placed.begin(), placed.end(),
                                           [&](const TextBox& other) { return box.meets(other); });
            if (!clash && box.inside(room)) {
                chosen = box;
                break;
            }
        }
        if (!chosen) return;
        text_on_chip(*chosen, text, f, Role::TEXT);
    }

    // For each foot's shares line, the value is fitted to half the box and the label to what is
    // left after the value and an 8 px gap; the pair is then centred under its box.
    void draw_feet() {
        const FeetPanel& feet = model_.feet;
        draw_panel(feet.panel, "DUAL-FOOT PRESSURE", "", backdrop_.feet);
        for (const Foot& foot : feet.feet)
            draw_foot(foot);

        const Font label_font = font(8);
        const Font value_font = font(15);
        const std::array<std::pair<const char*, const std::string*>, 2> shares{
            {{"LEAD (L)", &feet.lead_value}, {"TRAIL (R)", &feet.trail_value}}};
        for (size_t i = 0; i < 2; ++i) {
            const Rect& box = feet.feet[i].box;
            const double room = box.x2 - box.x1;
            const std::string value = fitted(*shares[i].second, value_font, room / 2);
            const double value_w = width_of(value, value_font);
            const std::string label = fitted(shares[i].first, label_font, room - value_w - 8);
            const double label_w = width_of(label, label_font);
            const double x = (box.x1 + box.x2) / 2 - (label_w + 8 + value_w) / 2;
            canvas_.text(x, feet.shares_y, label, label_font, colour(Role::TEXT_3), Anchor::w);
            canvas_.text(x + label_w + 8, feet.shares_y, value, value_font,
                         colour(model_.live ? Role::TEXT : Role::TEXT_3), Anchor::w);
        }

        const Rect& bar = feet.split_bar;
        // The bar fills from the left by the lead fraction; a zero or unset fraction leaves it
        // empty.
        if (feet.lead_fraction && *feet.lead_fraction > 0)
            canvas_.rectangle(bar.x1, bar.y1, bar.x1 + *feet.lead_fraction * (bar.x2 - bar.x1), bar.y2,
                              colour(Role::ACCENT));
        const Font small = font(7);
        const double y = bar.y2 + 3;
        const double width = bar.x2 - bar.x1;
        // Without a board, NO_BOARD is centred under the bar in place of the two split texts.
        if (!model_.live) {
            canvas_.text((bar.x1 + bar.x2) / 2, y, fitted(NO_BOARD, small, width), small,
                         colour(Role::TEXT_3), Anchor::n);
            return;
        }
        canvas_.text(bar.x1, y, fitted(feet.split_lead, small, width / 2 - 4), small, colour(Role::TEXT_2),
                     Anchor::nw);
        canvas_.text(bar.x2, y, fitted(feet.split_trail, small, width / 2 - 4), small, colour(Role::TEXT_2),
                     Anchor::ne);
    }

    // The caption is centred 14 px below the box's top. All rings are drawn before any label, so a
    // label can cover a neighbouring ring but not the reverse. Each label goes below its spot but
    // no lower than just above the footer strip.
    void draw_foot(const Foot& foot) {
        const Rect& box = foot.box;
        const double cx = (box.x1 + box.x2) / 2;
        const Font caption = font(8);
        canvas_.text(cx, box.y1 + 14, fitted(foot.caption, caption, box.x2 - box.x1 - 8), caption,
                     colour(Role::TEXT_2));
        const double caption_bottom = box.y1 + 14 + height_of(caption) / 2;

        const double footer_top = box.y2 - 22;
        const Font small = font(7);
        std::vector<TextBox> placed;
        for (const Spot& spot : foot.spots) {
            const double r = spot.radius, x = spot.at.x, y = spot.at.y;
            canvas_.oval(x - r, y - r, x + r, y + r, Shape("", colour(spot.role), 2.0));
            canvas_.oval(x - r / 2, y - r / 2, x + r / 2, y + r / 2, Shape(colour(spot.role)));
        }
        std::vector<TextBox> rings;
        for (const Spot& spot : foot.spots)
            rings.push_back({spot.at.x - spot.radius, spot.at.y - spot.radius, spot.at.x + spot.radius,
                             spot.at.y + spot.radius});
        for (size_t i = 0; i < foot.spots.size(); ++i) {
            const Spot& spot = foot.spots[i];
            const double label_y = std::min(spot.at.y + spot.radius + 2, footer_top - height_of(small) - 1);
            TextBox box_of_label = box_of(spot.at.x, label_y, spot.label, small, Anchor::n);
            Anchor anchor = Anchor::n;
            double y = label_y;
            // In a short box a toe's label would sit on the heel's ring: it goes above its toe.
            const bool on_ring = std::any_of(rings.begin(), rings.end(), [&](const TextBox& ring) {
                return &ring != &rings[i] && box_of_label.meets(ring, 0);
            });
            // Only the toe labels, the first two spots, may move above their spot, and only if
            // they then clear the caption by at least 1 px.
            if (on_ring && i < 2) {
                const TextBox above =
                    box_of(spot.at.x, spot.at.y - spot.radius - 2, spot.label, small, Anchor::s);
                if (above.y1 >= caption_bottom + 1) {
                    box_of_label = above;
                    anchor = Anchor::s;
                    y = spot.at.y - spot.radius - 2;
                }
            }
            const bool clash = std::any_of(placed.begin(), placed.end(),
                                           [&](const TextBox& other) { return box_of_label.meets(other); });
            // A label that clashes with an earlier one, or would leave the box, is not drawn.
            if (clash || !box_of_label.inside(box)) continue;
            canvas_.text(spot.at.x, y, spot.label, small, colour(model_.live ? Role::TEXT : Role::TEXT_3),
                         anchor);
            placed.push_back(box_of_label);
        }

        const Font total = font(8);
        canvas_.text(cx, (footer_top + box.y2 - 4) / 2, fitted(foot.total, total, box.x2 - box.x1 - 16),
                     total, colour(Role::TEXT_2));
    }

    // Paints in layers: shaded bands, band names, grid lines and labels, series lines, the legend,
    // and finally the impact marker, so the dashed impact line sits over the series.
    void draw_timeline(const Timeline& timeline) {
        draw_panel(timeline.panel, timeline.title, timeline.tag);
        const Rect& g = timeline.graph;
        if (timeline.empty) {
            const Font f = font(9);
            canvas_.text((g.x1 + g.x2) / 2, (g.y1 + g.y2) / 2,
                         fitted(NO_SWING, f, timeline.panel.x2 - timeline.panel.x1 - 16), f,
                         colour(Role::TEXT_3));
            return;
        }
        const Font small = font(7);
        for (const Band& band : timeline.bands) {
            if (band.shaded) canvas_.rectangle(band.x1, g.y1, band.x2, g.y2, colour(Role::SURFACE_2));
        }
        std::optional<TextBox> previous;
        const Rect under{g.x1, g.y2, g.x2, timeline.panel.y2};
        for (const Band& band : timeline.bands) {
            const double w = width_of(band.name, small);
            // Each name is centred under its band but kept within the graph's width; clamp_into
            // centres it when the name is wider than the graph.
            const double x = clamp_into((band.x1 + band.x2) / 2, g.x1 + w / 2, g.x2 - w / 2);
            const TextBox box = box_of(x, g.y2 + 4, band.name, small, Anchor::n);
            // Names of runs too short to hold them give way to the name before.
            if ((previous && box.meets(*previous, 4)) || !box.inside(under)) continue;
            canvas_.text(x, g.y2 + 4, band.name, small, colour(Role::TEXT_3), Anchor::n);
            previous = box;
        }

        std::vector<TextBox> grid_labels;
        for (const GridLine& grid : timeline.grid) {
            canvas_.line(g.x1, grid.y, g.x2, grid.y, Stroke(colour(Role::HAIRLINE), 1.0, {3, 3}));
            // Grid labels are right-aligned 6 px left of the graph. A label that overlaps one
            // already placed, as 50% may overlap 0% in a short graph, or that would reach within 2
            // px of the panel's edge, is left out.
            const TextBox box = box_of(g.x1 - 6, grid.y, grid.label, small, Anchor::e);
            const bool clash = std::any_of(grid_labels.begin(), grid_labels.end(),
                                           [&](const TextBox& other) { return box.meets(other, 0); });
            if (clash || box.x1 < timeline.panel.x1 + 2) continue;
            canvas_.text(g.x1 - 6, grid.y, grid.label, small, colour(Role::TEXT_3), Anchor::e);
            grid_labels.push_back(box);
        }
        for (const Series& series : timeline.series)
            canvas_.line(without_collinear(series.points), Stroke(colour(series.role), 2.0));

        // The legend, newest series at the right.
        const double legend_y = g.y1 - 11;
        // Entries run right to left from the graph's right edge: the text, then a 12 px swatch 4
        // px to its left. The next entry's text ends 24 px left of the current text, leaving 8 px
        // after the swatch. In the weight graph, trail ends up at the right with lead to its left.
        // legend_left ends at the leftmost swatch.
        double x = g.x2;
        double legend_left = x;
        for (auto series = timeline.series.rbegin(); series != timeline.series.rend(); ++series) {
            const double w = width_of(series->legend, small);
            canvas_.text(x, legend_y, series->legend, small, colour(Role::TEXT_2), Anchor::e);
            canvas_.line(x - w - 4 - 12, legend_y, x - w - 4, legend_y, Stroke(colour(series->role), 2.0));
            legend_left = x - w - 4 - 12;
            x -= w + 24;
        }

        if (timeline.impact_x) {
            const double ix = *timeline.impact_x;
            canvas_.line(ix, g.y1, ix, g.y2, Stroke(colour(Role::WARN), 1.0, {4, 3}));
            const double w = width_of("impact", small);
            // The label is centred on the line but kept inside the graph, and it is drawn only
            // when its right edge stays more than 6 px left of the legend.
            const double label_x = clamp_into(ix, g.x1 + w / 2, g.x2 - w / 2);
            const TextBox box = box_of(label_x, g.y1 - 2, "impact", small, Anchor::s);
            // Over the legend the dashed line alone marks it.
            if (box.x2 < legend_left - 6)
                canvas_.text(label_x, g.y1 - 2, "impact", small, colour(Role::WARN), Anchor::s);
        }
    }
};

} // namespace

void draw(Canvas& canvas, TextMeasure& measure, Backdrop& backdrop, const Model& model,
          const Geometry& geometry) {
    // The backdrop is refreshed first because the drawing shows its pictures by reference.
    refresh_backdrop(backdrop, model, geometry);
    SwingLabDrawing(canvas, measure, backdrop, model, geometry).draw();
}

} // namespace swing_lab

namespace {

// The page's own state, kept across redraws; it is reset together with the shell's other page
// states.
struct SwingLabState {
    // The last reason the boards could not be read, so that a failure repeating every 33 ms
    // is reported once.
    std::string last_error;
    swing_lab::Backdrop backdrop;
};

// frame and trail are locals that outlive the whole draw, because inputs holds only raw pointers
// and views into them. Without a DesktopPressure, the page draws as not live, with an empty trail
// and demo off.
void draw_swing_lab_viewport(PageContext& page) {
    Shell& shell = page.shell;
    ShellModel& app = shell.model();
    swing_lab::Inputs inputs;
    inputs.left_handed = app.equipment.is_left_handed;
    std::shared_ptr<const Json> frame;
    PressureTrail trail;
    SwingLabState& state = shell.state<SwingLabState>();
    if (DesktopPressure* pressure = app.pressure) {
        try {
            frame = pressure->page_frame();
            trail = pressure->pressure_display_trail();
            if (const PressureManager* manager = pressure->manager())
                inputs.demo_on = manager->is_simulator();
            // A successful read clears the remembered error, so the same failure is reported again
            // after a recovery.
            state.last_error.clear();
        } catch (const std::exception& error) {
            // After a failure, the page draws as if no board were present.
            frame.reset();
            trail = PressureTrail{};
            if (state.last_error != error.what())
                console(std::string("[!] Pressure view unavailable: ") + error.what());
            state.last_error = error.what();
        }
    }
    inputs.frame = frame.get();
    inputs.trail = trail.frames;
    const swing_lab::Geometry geometry{page.offset_x, page.avail_w, page.h};
    const swing_lab::Model model = swing_lab::build_model(inputs, geometry);
    SwingLabHits& hits = shell.hits<SwingLabHits>();
    // These indices follow build_controls' order: demo, hardware, tare.
    hits.demo = model.controls[0].rect;
    hits.hardware = model.controls[1].rect;
    hits.tare = model.controls[2].rect;
    swing_lab::draw(page.canvas, shell.text(), state.backdrop, model, geometry);
}

// Hardware switches to the setup view even when no manager exists. A click on demo is not also
// tested against tare. Any other click returns false, leaving it unhandled.
bool click_swing_lab(Shell& shell, double x, double y) {
    const SwingLabHits& hits = shell.hits<SwingLabHits>();
    ShellModel& app = shell.model();
    if (is_hit(hits.hardware, x, y)) {
        shell.set_mode(View::setup);
        return true;
    }
    const bool demo = is_hit(hits.demo, x, y);
    const bool tare = !demo && is_hit(hits.tare, x, y);
    if (!demo && !tare) return false;
    DesktopPressure* pressure = app.pressure;
    PressureManager* manager = pressure != nullptr ? pressure->manager() : nullptr;
    // Without boards support the controls are drawn but have nothing to act on.
    if (manager == nullptr) return true;
    try {
        if (demo) {
            // toggle_demo_swing reports the new state, which picks the notice.
            const bool on = manager->toggle_demo_swing();
            app.host.notify(on ? swing_lab::DEMO_ON_NOTICE : swing_lab::DEMO_OFF_NOTICE, 2000);
        } else {
            manager->tare();
            pressure->clear_swing_lab_history();
            app.host.notify(swing_lab::TARED_NOTICE, 2000);
        }
    } catch (const std::exception& error) {
        // A failure is only logged; no notice is shown, but the redraw below still happens.
        console(std::string("[!] ") + (demo ? "Demo swing" : "Tare") + " failed: " + error.what());
    }
    // Every handled demo or tare click requests a redraw, so the button state and the values
    // refresh at once.
    app.host.redraw();
    return true;
}

} // namespace

// Registers the page's view, name, palette and its draw and click handlers with the shell.
Page swing_lab_page() {
    return Page{.view = View::swing_lab,
                .name = "Swing lab",
                .palette = Palette::page,
                .draw = draw_swing_lab_viewport,
                .click = click_swing_lab};
}

} // namespace twk::ui
