// The swing lab: its strip, trail, feet and timelines from hand-built frames on the recording
// canvas, its layout with the real painter at every usual window size, and its controls
// through the shell.
#include "pressure/desktop/desktop_pressure.h"
#include "pressure/hardware/simulator.h"
#include "pressure/manager/pressure_manager.h"
#include "pressure/processing/trace_store.h"
#include "shell_fixture.h"
#include "text_boxes.h"
#include "ui/number_text.h"
#include "ui/palette.h"
#include "ui/swing_lab_page.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::RecordingCanvas;
using Call = RecordingCanvas::Call;
using ui::theme::Role;
namespace sl = ui::swing_lab;

// GEOMETRY and draw_lab size the recording canvas to offset plus available width, 300 + 1300 =
// 1600, so every recorded x is in whole-window coordinates, not page coordinates.
constexpr int W = 1600, H = 900; // page frame: offset 300, avail_w 1300
const sl::Geometry GEOMETRY{300, W - 300, H};

// The theme's colour text for a role, in the same form the recording canvas stores in fill and
// outline, so calls can be matched by role.
std::string role(Role r) {
    return ui::theme::color(r);
}

// A frame as the boards publish it.
Json frame_of(double t, const std::string& phase, double pct_left, double cop_x = 0.0, double cop_y = 0.0,
              double force_bw = 0.0) {
    // Every frame weighs 80 kg, splits each foot 50/50 front to back and puts 20 in each of the
    // four raw cells; tests overwrite single fields afterwards. pct_right is always 100 minus
    // pct_left.
    const double total = 80.0;
    return Json{{"timestamp", t},
                {"total_kg", total},
                {"force_bw", force_bw},
                {"pct_left", pct_left},
                {"pct_right", 100.0 - pct_left},
                {"left_pct_front", 50.0},
                {"left_pct_back", 50.0},
                {"right_pct_front", 50.0},
                {"right_pct_back", 50.0},
                {"cop_x", cop_x},
                {"cop_y", cop_y},
                {"torque_nm", 0.0},
                {"phase", phase},
                {"raw_cells", Json::array({20.0, 20.0, 20.0, 20.0})}};
}

// A swing at 80 frames a second, each phase the given number of frames: the trail foot loads
// in the backswing, the lead foot through impact and the finish.
std::vector<Json> swing(int address, int backswing, int transition = 0, int downswing = 0, int impact = 0,
                        int follow = 0) {
    // Time starts at 100 s and steps 0.0125 s, one eightieth of a second, per frame. Each call
    // starts again at 100, so frames joined from two calls go back in time.
    std::vector<Json> frames;
    double t = 100.0;
    const auto add = [&](int count, const std::string& phase, double from, double to) {
        for (int i = 0; i < count; ++i) {
            // Steps linearly from `from` to `to`, both ends included; a run of one frame takes
            // `to`, and a count of 0 adds nothing. Example: a 10-frame backswing goes 52, 50, 48 …
            // 34, adding i / 9 of the −18 span at frame i.
            const double left = from + (to - from) * (count > 1 ? double(i) / (count - 1) : 1.0);
            // Address frames weigh exactly one body weight; the others swing between 0.7 and 1.3
            // with the running frame count, so the force line is never flat.
            const double force = phase == "address" ? 1.0 : 1.0 + 0.3 * std::sin(0.2 * frames.size());
            frames.push_back(
                frame_of(t, phase, left, 3.0 * (50.0 - left), 20.0 * std::sin(0.1 * frames.size()), force));
            t += 0.0125;
        }
    };
    // Each phase starts where the last one ended, so the left share is continuous: 50→52 at
    // address, down to 34 in the backswing, then 42, 70, 76 and 88 through the finish.
    add(address, "address", 50, 52);
    add(backswing, "backswing", 52, 34);
    add(transition, "transition", 34, 42);
    add(downswing, "downswing", 42, 70);
    add(impact, "impact", 70, 76);
    add(follow, "follow-through", 76, 88);
    return frames;
}

// Addresses into the given vector, valid only while that vector lives and is not resized. Tests
// edit frames through the vector so that a rebuilt model sees the changes.
std::vector<const Json*> pointers(const std::vector<Json>& frames) {
    std::vector<const Json*> result;
    for (const Json& frame : frames)
        result.push_back(&frame);
    return result;
}

// Builds the model and draws it once on a recording canvas as wide as offset plus available width.
// A fresh TextMeasure and Backdrop per call mean nothing is cached between draws; the
// once-per-size test shares them instead.
RecordingCanvas draw_lab(const sl::Inputs& inputs, const sl::Geometry& geometry = GEOMETRY) {
    RecordingCanvas canvas(static_cast<int>(geometry.offset_x + geometry.avail_w),
                           static_cast<int>(geometry.h));
    ui::TextMeasure measure;
    sl::Backdrop backdrop;
    sl::draw(canvas, measure, backdrop, sl::build_model(inputs, geometry), geometry);
    return canvas;
}

// Whole-text matches only, all of them, so tests can count how many times a placeholder appears.
std::vector<const Call*> texts_equal(const RecordingCanvas& canvas, std::string_view text) {
    std::vector<const Call*> found;
    for (const Call* call : canvas.texts()) {
        if (call->text == text) found.push_back(call);
    }
    return found;
}

// The strip's value texts (20 pt, or 13 pt for the phase), left to right.
std::vector<std::string> strip_values(const RecordingCanvas& canvas, const sl::Model& model) {
    std::vector<std::string> values;
    for (const Call* call : canvas.texts()) {
        // Keeps texts whose top lies between the strip's top and its line, in the order the canvas
        // recorded them.
        if (call->y1 > model.strip_line_y || call->y1 < model.strip_top) continue;
        // The 10 to 20 pt window takes the 20 pt values, the 13 pt phase and values shrunk to fit,
        // down to 10 pt.
        if (call->font.size >= 10 && call->font.size <= 20) values.push_back(call->text);
    }
    return values;
}

// The strip's phase: its only 13-point text.
std::string phase_shown(const RecordingCanvas& canvas) {
    // Scans the whole canvas, not just the strip, and returns the first 13-point text, or an empty
    // string when none was drawn.
    for (const Call* call : canvas.texts()) {
        if (call->font.size == 13) return call->text;
    }
    return "";
}

// Returns the first oval whose centre lies within 0.01 of the point on both axes; a filled oval
// has a fill, an outline-only one has none.
const Call* oval_at(const RecordingCanvas& canvas, ui::Point at, bool filled) {
    for (const Call& call : canvas.calls()) {
        // This comparison keeps filled ovals when `filled` is true and unfilled ones when it is
        // false.
        if (call.kind != "oval" || call.fill.empty() != !filled) continue;
        if (std::fabs((call.x1 + call.x2) / 2 - at.x) < 0.01 &&
            std::fabs((call.y1 + call.y2) / 2 - at.y) < 0.01)
            return &call;
    }
    return nullptr;
}

// The lines drawn inside a rectangle (every point in it) with that colour and width.
std::vector<const Call*> lines_in(const RecordingCanvas& canvas, const ui::Rect& rect,
                                  const std::string& colour, double width) {
    std::vector<const Call*> found;
    for (const Call& call : canvas.calls()) {
        // Colour and width must match exactly, and every point, not just the ends, must lie inside
        // the rectangle, with 0.01 of slack on each edge for rounding.
        if (call.kind != "line" || call.fill != colour || call.width != width) continue;
        const bool inside = std::all_of(call.points.begin(), call.points.end(), [&](const ui::Point& p) {
            return p.x >= rect.x1 - 0.01 && p.x <= rect.x2 + 0.01 && p.y >= rect.y1 - 0.01 &&
                   p.y <= rect.y2 + 0.01;
        });
        if (inside) found.push_back(&call);
    }
    return found;
}

// With no frame and no trail the model is not live. The strip reads five dashes and Ready in the
// faint TEXT_3 colour, NO_SWING is drawn twice and NO_BOARD once, and the feet still draw spots
// sized for 20 kg per corner.
TEST(SwingLab, WithoutABoardOrATraceEverythingIsAPlaceholder) {
    const sl::Inputs inputs{};
    const sl::Model model = sl::build_model(inputs, GEOMETRY);
    EXPECT_FALSE(model.live);
    const RecordingCanvas canvas = draw_lab(inputs);
    EXPECT_EQ(strip_values(canvas, model), (std::vector<std::string>{"--", "--", "--", "--", "--", "Ready"}));
    for (const Call* value : texts_equal(canvas, "--"))
        EXPECT_EQ(value->fill, role(Role::TEXT_3));
    EXPECT_EQ(texts_equal(canvas, sl::NO_SWING).size(), 2u);
    EXPECT_EQ(texts_equal(canvas, sl::NO_BOARD).size(), 1u);
    // Both foot totals read "Total: --".
    EXPECT_EQ(texts_equal(canvas, "Total: --").size(), 2u);
    // Five strip values, eight spots and the two shares under the feet.
    EXPECT_EQ(texts_equal(canvas, "--").size(), 5u + 8u + 2u);
    EXPECT_EQ(texts_equal(canvas, "--%").size(), 0u);
    EXPECT_NE(canvas.find_text("(+0, +0)"), nullptr);
    EXPECT_NE(canvas.find_text(sl::DEMO_OFF_LABEL), nullptr);
    // No grid, no legend and no phase names without a swing.
    for (const char* absent : {"0%", "100%", "lead", "trail", "total", "1.6", "impact"})
        EXPECT_EQ(canvas.find_text(absent), nullptr) << absent;

    // The spots stand for 20 kg on every corner: 11 and 9 kg, pale teal.
    const sl::Foot& left = model.feet.feet[0];
    // Each corner's 20 kg is split 55/45 between its two spots, giving 11 and 9 kg.
    EXPECT_DOUBLE_EQ(left.spots[0].load_kg, 11.0);
    EXPECT_DOUBLE_EQ(left.spots[1].load_kg, 9.0);
    EXPECT_EQ(left.spots[0].role, Role::ACCENT_LINE);
    // A spot's radius grows from 14 by 22 × load / 35: here 14 + 22 × 11 / 35 ≈ 20.9.
    EXPECT_DOUBLE_EQ(left.spots[0].radius, 14 + 22 * 11.0 / 35.0);
    // The current point sits on the centre.
    EXPECT_DOUBLE_EQ(model.cop.current.x, std::round(model.cop.centre.x));
    EXPECT_NE(oval_at(canvas, model.cop.current, true), nullptr);
}

// One live backswing frame: 72.44 kg, torque −3.26 N·m, 61.6% left and a centre of pressure at
// (−12.4, 33.6). The cells are chosen so each spot's load can be worked out by hand.
TEST(SwingLab, ALiveFrameFillsTheStripTheFeetAndTheSplit) {
    Json frame = frame_of(5.0, "backswing", 61.6, -12.4, 33.6);
    frame["total_kg"] = 72.44;
    frame["torque_nm"] = -3.26;
    // front-left, front-right, back-left, back-right
    frame["raw_cells"] = Json::array({30.0, 10.0, 12.0, 40.0});
    // Inputs holds a pointer to frame, so later edits to frame reach any model built from these
    // inputs.
    const sl::Inputs inputs{.frame = &frame};
    const sl::Model model = sl::build_model(inputs, GEOMETRY);
    const RecordingCanvas canvas = draw_lab(inputs);

    // The total shows one decimal (72.44 → 72.4) and the force two. The lead and trail shares are
    // rounded (61.6 → 62, 38.4 → 38), the torque shows one decimal with its sign, and the phase is
    // title-cased.
    EXPECT_EQ(strip_values(canvas, model),
              (std::vector<std::string>{"72.4", "0.00", "62", "38", "-3.3", "Backswing"}));
    EXPECT_EQ(canvas.find_text("72.4")->fill, role(Role::TEXT));
    EXPECT_EQ(canvas.find_text("Backswing")->font.size, 13);
    EXPECT_NE(canvas.find_text("N\u00b7m"), nullptr);
    // The centre of pressure rounds to whole units and always shows a sign: (−12.4, 33.6) → (−12,
    // +34).
    EXPECT_NE(canvas.find_text("(-12, +34)"), nullptr);

    // The left foot carries the left corners, the outer spot the larger part.
    const auto& left = model.feet.feet[0];
    const auto& right = model.feet.feet[1];
    EXPECT_EQ(left.caption, "LEAD FOOT (LEFT)");
    EXPECT_EQ(right.caption, "TRAIL FOOT (RIGHT)");
    // The left foot takes the left cells, 30 front and 12 back; the right foot takes 10 and 40.
    // Each cell splits 55/45 with the larger part on the outer spot. On the left, 30 → 16.5 + 13.5
    // and 12 → 6.6 + 5.4; on the right, whose outer spots are indices 1 and 3, 10 → 4.5 + 5.5 and
    // 40 → 18 + 22.
    const std::array<double, 4> left_loads{16.5, 13.5, 6.6, 5.4};
    const std::array<double, 4> right_loads{4.5, 5.5, 18.0, 22.0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(left.spots[i].load_kg, left_loads[i], 1e-9) << i;
        EXPECT_NEAR(right.spots[i].load_kg, right_loads[i], 1e-9) << i;
    }
    // Spots run front pair then back pair, each pair left to right, and the left foot's box ends
    // before the right foot's begins.
    EXPECT_LT(left.spots[0].at.x, left.spots[1].at.x);
    EXPECT_LT(left.spots[0].at.y, left.spots[2].at.y) << "toes above the heel";
    EXPECT_LT(left.box.x2, right.box.x1);
    for (const char* label : {"16.5kg", "13.5kg", "6.6kg", "5.4kg", "4.5kg", "5.5kg", "18.0kg", "22.0kg"})
        EXPECT_NE(canvas.find_text(label), nullptr) << label;
    // Colours and sizes follow the load: 22 kg of 35 is past a half, 4.5 kg under a quarter.
    EXPECT_EQ(right.spots[3].role, Role::ACCENT_TEXT);
    // A load between a quarter and a half, as with 11 kg of 35 in the empty case, gives
    // ACCENT_LINE instead.
    EXPECT_EQ(right.spots[0].role, Role::ACCENT_DEEP);
    const Call* ring = oval_at(canvas, right.spots[3].at, false);
    ASSERT_NE(ring, nullptr);
    // The ring's radius is the spot radius: 14 + 22 × 22 / 35 ≈ 27.8.
    EXPECT_NEAR((ring->x2 - ring->x1) / 2, 14 + 22 * 22.0 / 35.0, 1e-9);
    EXPECT_EQ(ring->outline, role(Role::ACCENT_TEXT));
    const Call* disc = oval_at(canvas, right.spots[3].at, true);
    ASSERT_NE(disc, nullptr);
    // The filled disc's diameter equals the ring's diameter minus half of it, so the disc is half
    // the ring's size.
    EXPECT_NEAR(disc->x2 - disc->x1, ring->x2 - ring->x1 - (ring->x2 - ring->x1) / 2, 1e-9);
    // A load past 35 kg is a full spot.
    frame["raw_cells"] = Json::array({80.0, 0.0, 0.0, 0.0});
    const sl::Model heavy = sl::build_model(inputs, GEOMETRY);
    EXPECT_EQ(heavy.feet.feet[0].spots[0].role, Role::WARN);
    EXPECT_DOUBLE_EQ(heavy.feet.feet[0].spots[0].radius, 36);
    EXPECT_DOUBLE_EQ(heavy.feet.feet[1].spots[0].radius, 14 + 22 * 0.05);

    // Totals are cut, not rounded; the shares under the feet and the split are rounded.
    EXPECT_NE(canvas.find_text("Total: 61%"), nullptr);
    EXPECT_NE(canvas.find_text("Total: 38%"), nullptr);
    EXPECT_NE(canvas.find_text("62% lead"), nullptr);
    EXPECT_NE(canvas.find_text("38% trail"), nullptr);
    EXPECT_EQ(canvas.find_text(sl::NO_BOARD), nullptr);
    // The split bar's ACCENT fill starts at the bar's left edge and covers the unrounded lead
    // share of its width: 0.616 of it.
    const ui::Rect bar = model.feet.split_bar;
    bool filled = false;
    for (const Call& call : canvas.calls()) {
        if (call.kind == "rectangle" && call.fill == role(Role::ACCENT) && call.x1 == bar.x1) {
            EXPECT_NEAR(call.x2 - call.x1, 0.616 * (bar.x2 - bar.x1), 1e-9);
            filled = true;
        }
    }
    EXPECT_TRUE(filled);
    // The 15 pt lead value sits right of its LEAD (L) label and still inside the left foot's box.
    const Call* lead = canvas.find_text("LEAD (L)");
    ASSERT_NE(lead, nullptr);
    const Call* lead_value = canvas.find_text("62%");
    ASSERT_NE(lead_value, nullptr);
    EXPECT_EQ(lead_value->font.size, 15);
    EXPECT_GT(lead_value->x1, lead->x1);
    EXPECT_LT(lead_value->x1, left.box.x2);
}

// Left-handed, the right foot leads. A frame at 38.2% left reads 62 lead and 38 trail, the
// captions swap, and the weight timeline's lead line plots the right foot's share.
TEST(SwingLab, ALeftHandedGolferLeadsWithTheRightFoot) {
    Json frame = frame_of(5.0, "impact", 38.2);
    const std::vector<Json> frames = swing(10, 10);
    const std::vector<const Json*> trail = pointers(frames);
    const sl::Inputs inputs{.frame = &frame, .trail = trail, .left_handed = true};
    const sl::Model model = sl::build_model(inputs, GEOMETRY);
    const RecordingCanvas canvas = draw_lab(inputs);

    EXPECT_EQ(strip_values(canvas, model),
              (std::vector<std::string>{"80.0", "0.00", "62", "38", "+0.0", "Impact"}));
    EXPECT_EQ(model.feet.feet[0].caption, "TRAIL FOOT (LEFT)");
    EXPECT_EQ(model.feet.feet[1].caption, "LEAD FOOT (RIGHT)");
    const Call* caption = canvas.find_text("LEAD FOOT (RIGHT)");
    ASSERT_NE(caption, nullptr);
    // The lead caption is drawn inside the right foot's box.
    EXPECT_GT(caption->x1, model.feet.feet[1].box.x1);
    // The labels under the feet stay as written; their numbers are lead and trail.
    const Call* lead = canvas.find_text("LEAD (L)");
    ASSERT_NE(lead, nullptr);
    const Call* value = canvas.find_text("62%");
    ASSERT_NE(value, nullptr);
    // The lead value stays on the left under LEAD (L), although it now shows the right foot's 62%.
    EXPECT_LT(value->x1, model.feet.feet[0].box.x2);
    EXPECT_NE(canvas.find_text("62% lead"), nullptr);
    EXPECT_NE(canvas.find_text("Total: 38%"), nullptr); // the left foot's own share
    // A triangle-prefixed LEAD (L) label is drawn as well.
    EXPECT_NE(canvas.find_text("\u25c0 LEAD (L)"), nullptr);

    // The lead line of the timeline follows the right foot.
    const sl::Series& lead_line = model.weight.series[0];
    EXPECT_EQ(lead_line.legend, "lead");
    const ui::Rect& g = model.weight.graph;
    EXPECT_NEAR(lead_line.points.front().y, g.y2 - 0.5 * (g.y2 - g.y1), 1e-9);
    EXPECT_NEAR(lead_line.points.back().y, g.y2 - 0.66 * (g.y2 - g.y1), 1e-9);
}

// Thirty address frames and thirty backswing frames, all with zero force. The scale keeps its
// floor of 1.6 body weights with grid lines at 0, 1.0 and 1.6, and the force line lies flat on the
// zero line from edge to edge.
TEST(SwingLab, ZeroForceShowsOnTheZeroLineUnderAScaleOfOnePointSix) {
    std::vector<Json> frames = swing(30, 30);
    for (Json& frame : frames)
        frame["force_bw"] = 0.0;
    const std::vector<const Json*> trail = pointers(frames);
    const sl::Inputs inputs{.frame = &frames.back(), .trail = trail};
    const sl::Model model = sl::build_model(inputs, GEOMETRY);
    const RecordingCanvas canvas = draw_lab(inputs);

    // The strip's second value is the force in body weights.
    EXPECT_EQ(strip_values(canvas, model)[1], "0.00");
    EXPECT_DOUBLE_EQ(model.force.scale_top, 1.6);
    for (const char* label : {"0", "1.0", "1.6"})
        EXPECT_NE(canvas.find_text(label), nullptr) << label;
    const ui::Rect& g = model.force.graph;
    // Three 1-wide hairlines inside the graph, the first at the bottom, and a single 2-wide force
    // line.
    const auto grid = lines_in(canvas, g, role(Role::HAIRLINE), 1.0);
    ASSERT_EQ(grid.size(), 3u);
    const auto force = lines_in(canvas, g, role(Role::ACCENT_LINE), 2.0);
    ASSERT_EQ(force.size(), 1u);
    // One straight stretch across the whole graph.
    EXPECT_DOUBLE_EQ(force[0]->points.front().x, g.x1);
    EXPECT_DOUBLE_EQ(force[0]->points.back().x, g.x2);
    for (const ui::Point& p : force[0]->points)
        EXPECT_DOUBLE_EQ(p.y, grid[0]->points[0].y);
    EXPECT_DOUBLE_EQ(grid[0]->points[0].y, g.y2);
    // A value of 1.0 under a 1.6 top plots 1 / 1.6 = 0.625 of the height above the bottom.
    EXPECT_NEAR(grid[1]->points[0].y, g.y2 - (g.y2 - g.y1) / 1.6, 1e-9);

    // A measured peak of 2.0 body weights lifts the top to 2.2; a missing force counts as one.
    frames[10]["force_bw"] = 2.0;
    // Erasing the key rather than zeroing it takes the missing-value path; the trail pointers
    // still reach the edited frames.
    frames[11].erase("force_bw");
    const sl::Model peaked = sl::build_model(inputs, GEOMETRY);
    EXPECT_NEAR(peaked.force.scale_top, 2.2, 1e-12);
    EXPECT_EQ(peaked.force.grid[2].label, "2.2");
    // Frame 11, with no force, still plots on the zero line.
    EXPECT_DOUBLE_EQ(peaked.force.series[0].points[11].y, peaked.force.graph.y2);
}

// Twenty-four frames in six runs: address 0–3, backswing 4–7, address 8–11, downswing 12–15,
// impact 16–19 and follow-through 20–23. x comes from the frame's index over 23, not its time,
// since the second swing restarts at 100 s.
TEST(SwingLab, PhaseBandsShadeEverySecondRunAndMarkTheImpact) {
    // Address, backswing, address again, downswing, impact, follow-through.
    std::vector<Json> frames = swing(4, 4);
    for (const Json& frame : swing(4, 0, 0, 4, 4, 4))
        frames.push_back(frame);
    // Upper case on the first impact frame: the band is still named in title case, and the impact
    // is still found at frame 16.
    frames[16]["phase"] = "IMPACT";
    const std::vector<const Json*> trail = pointers(frames);
    const sl::Inputs inputs{
        .frame = &frames.back(),
        .trail = trail,
    };
    const sl::Model model = sl::build_model(inputs, GEOMETRY);
    const RecordingCanvas canvas = draw_lab(inputs);

    for (const sl::Timeline* timeline : {&model.weight, &model.force}) {
        const ui::Rect& g = timeline->graph;
        std::vector<std::string> names;
        for (const sl::Band& band : timeline->bands)
            names.push_back(band.name);
        EXPECT_EQ(names, (std::vector<std::string>{"Address", "Backswing", "Address", "Downswing", "Impact",
                                                   "Follow-Through"}));
        std::vector<std::pair<double, double>> shaded;
        for (const Call& call : canvas.calls()) {
            if (call.kind == "rectangle" && call.fill == role(Role::SURFACE_2) && call.y1 == g.y1 &&
                call.y2 == g.y2 && call.x1 >= g.x1 && call.x2 <= g.x2)
                shaded.emplace_back(call.x1, call.x2);
        }
        // Frame i sits at i / 23 of the width. A band spans from its run's first frame to the next
        // run's first frame, and the last band ends on the final frame.
        const auto x = [&](double i) { return g.x1 + i / 23.0 * (g.x2 - g.x1); };
        // Runs 2, 4 and 6: frames 4 to 8, 12 to 16 and 20 to the last.
        ASSERT_EQ(shaded.size(), 3u);
        EXPECT_DOUBLE_EQ(shaded[0].first, x(4));
        EXPECT_DOUBLE_EQ(shaded[0].second, x(8));
        EXPECT_DOUBLE_EQ(shaded[1].first, x(12));
        EXPECT_DOUBLE_EQ(shaded[1].second, x(16));
        EXPECT_DOUBLE_EQ(shaded[2].first, x(20));
        EXPECT_DOUBLE_EQ(shaded[2].second, x(23));
        ASSERT_TRUE(timeline->impact_x.has_value());
        EXPECT_DOUBLE_EQ(*timeline->impact_x, x(16));
        const auto impact = lines_in(canvas, g, role(Role::WARN), 1.0);
        ASSERT_EQ(impact.size(), 1u);
        EXPECT_FALSE(impact[0]->dash.empty());
        EXPECT_DOUBLE_EQ(impact[0]->points[0].x, x(16));
    }
    // The two Address runs are named on each of the two timelines, and the impact marker's
    // lowercase label appears once per timeline.
    EXPECT_EQ(texts_equal(canvas, "Address").size(), 4u);
    EXPECT_EQ(texts_equal(canvas, "impact").size(), 2u);

    // Exactly two Address runs, split by one backswing run: only the second and the fourth
    // run are shaded, and a last run of one frame has no width and no name.
    std::vector<Json> two = swing(3, 3);
    for (const Json& frame : swing(3, 0, 0, 3))
        two.push_back(frame);
    two.push_back(frame_of(200, "follow-through", 80));
    const std::vector<const Json*> two_trail = pointers(two);
    const sl::Model runs = sl::build_model(sl::Inputs{.frame = &two.back(), .trail = two_trail}, GEOMETRY);
    ASSERT_EQ(runs.weight.bands.size(), 4u);
    for (size_t i = 0; i < runs.weight.bands.size(); ++i)
        EXPECT_EQ(runs.weight.bands[i].shaded, i == 1 || i == 3) << i;
    EXPECT_EQ(runs.weight.bands[2].name, "Address");
    EXPECT_FALSE(runs.weight.impact_x.has_value());
}

// Two hundred frames, of which only the newest 120, indices 80–199, are drawn: 20 address, 60
// backswing, then 10 each of transition, downswing, impact and follow-through. Transition and
// downswing share a colour, so they form one run.
TEST(SwingLab, TheTrailDrawsTheNewest120FramesColouredByPhase) {
    const std::vector<Json> frames = swing(100, 60, 10, 10, 10, 10);
    ASSERT_EQ(frames.size(), 200u);
    const std::vector<const Json*> trail = pointers(frames);
    const sl::Inputs inputs{.frame = &frames.back(), .trail = trail};
    const sl::Model model = sl::build_model(inputs, GEOMETRY);

    size_t segments = 0;
    std::vector<Role> roles;
    for (const sl::TrailRun& run : model.cop.trail) {
        // Adjacent runs share their boundary point, so segment counts add up across runs: 120
        // points make 119 segments.
        segments += run.points.size() - 1;
        roles.push_back(run.role);
        for (const ui::Point& p : run.points) {
            EXPECT_EQ(p.x, std::round(p.x));
            EXPECT_EQ(p.y, std::round(p.y));
        }
    }
    EXPECT_EQ(segments, 119u);
    // 20 address frames, then backswing, transition and downswing, impact, the finish.
    EXPECT_EQ(roles, (std::vector<Role>{Role::ACCENT_TEXT, Role::WARN, Role::ACCENT_TEXT, Role::DANGER,
                                        Role::ACCENT_TEXT}));
    const sl::TrailRun& first = model.cop.trail.front();
    // Board units map to pixels at radius / 150; y is subtracted because screen y grows downward.
    const double scale = model.cop.radius / 150.0;
    EXPECT_DOUBLE_EQ(first.points.front().x,
                     std::round(model.cop.centre.x + frames[80]["cop_x"].get<double>() * scale));
    EXPECT_DOUBLE_EQ(first.points.front().y,
                     std::round(model.cop.centre.y - frames[80]["cop_y"].get<double>() * scale));
    // The weight timeline covers the same 120 frames.
    EXPECT_EQ(model.weight.series[0].points.size(), 120u);

    const RecordingCanvas canvas = draw_lab(inputs);
    // Only the backswing run is WARN, so exactly one 2-wide WARN line lies in the area, drawn from
    // that run's points.
    const auto warn = lines_in(canvas, model.cop.area, role(Role::WARN), 2.0);
    ASSERT_EQ(warn.size(), 1u);
    const sl::TrailRun& backswing = model.cop.trail[1];
    // The 60 backswing points plus the address run's last point, where it starts.
    ASSERT_EQ(backswing.points.size(), 61u);
    EXPECT_DOUBLE_EQ(warn[0]->points.front().x, backswing.points.front().x);
    EXPECT_DOUBLE_EQ(warn[0]->points.back().y, backswing.points.back().y);
}

// Every field of the live frame is the wrong type or absurd, and five of the ten trail frames are
// broken: an array, null, an empty phase, an absurd share with an array for force, and an absurd
// force.
TEST(SwingLab, MissingAndAbsurdValuesFallBack) {
    const Json frame = parse_json(R"({"timestamp": "x", "total_kg": NaN, "force_bw": "1.2", "pct_left": 1e308,
        "pct_right": null, "cop_x": -1e300, "cop_y": Infinity, "torque_nm": -Infinity, "phase": 7,
        "raw_cells": "x"})");
    std::vector<Json> frames = swing(5, 5);
    frames[2] = Json::array({1, 2});
    frames[3] = nullptr;
    frames[4] = Json{{"phase", ""}};
    frames[5] = Json{{"pct_left", 1e308}, {"force_bw", Json::array()}, {"phase", "backswing"}};
    frames[6]["force_bw"] = 1e300;
    const std::vector<const Json*> trail = pointers(frames);
    const sl::Inputs inputs{.frame = &frame, .trail = trail};
    const sl::Model model = sl::build_model(inputs, GEOMETRY);
    const RecordingCanvas canvas = draw_lab(inputs);

    // Nothing in the frame is usable, so the strip shows five dashes, and a phase that is not text
    // falls back to Address.
    EXPECT_EQ(strip_values(canvas, model),
              (std::vector<std::string>{"--", "--", "--", "--", "--", "Address"}));
    EXPECT_EQ(texts_equal(canvas, "Total: --").size(), 2u);
    EXPECT_EQ(canvas.find_text(sl::NO_BOARD), nullptr);
    EXPECT_NE(canvas.find_text("--% lead"), nullptr);
    // There is no lead fraction, so the split reads "--% lead".
    EXPECT_FALSE(model.feet.lead_fraction.has_value());
    EXPECT_NE(canvas.find_text("(+0, +0)"), nullptr);
    for (const sl::Spot& spot : model.feet.feet[0].spots) {
        EXPECT_EQ(spot.label, "--");
        // Unknown loads keep the minimum spot radius, 14 + 22 × 0.05.
        EXPECT_DOUBLE_EQ(spot.radius, 14 + 22 * 0.05);
    }

    // Missing shares plot as nothing on the lead line and as the other foot's rest (or an
    // even split) on the trail line; an absurd force counts as one body weight and plots as 0.
    const ui::Rect& g = model.weight.graph;
    const auto y = [&](double share) { return g.y2 - share * (g.y2 - g.y1); };
    const sl::Series& lead = model.weight.series[0];
    const sl::Series& trail_line = model.weight.series[1];
    // Frames 2 to 5 carry no usable share: the lead line drops to 0 and the trail line to an even
    // half.
    for (size_t i : {2u, 3u, 4u, 5u}) {
        EXPECT_DOUBLE_EQ(lead.points[i].y, y(0)) << i;
        EXPECT_DOUBLE_EQ(trail_line.points[i].y, y(0.5)) << i;
    }
    EXPECT_DOUBLE_EQ(model.force.scale_top, 1.6);
    // Frame 6's force of 1e300 leaves the scale at 1.6 and plots on the zero line.
    EXPECT_DOUBLE_EQ(model.force.series[0].points[6].y, model.force.graph.y2);
    std::vector<std::string> names;
    for (const sl::Band& band : model.weight.bands)
        names.push_back(band.name);
    // Frames 0–1 are Address, frames 2–4 have no readable phase and are named with a dash, and
    // frames 5–9 are Backswing.
    EXPECT_EQ(names, (std::vector<std::string>{"Address", "\u2014", "Backswing"}));
    // A run of non-frames and empty phases reads as one.
    EXPECT_DOUBLE_EQ(model.weight.bands[1].x2 - model.weight.bands[1].x1, 3 * (g.x2 - g.x1) / 9);

    // A page frame that is not an object at all.
    const Json list = Json::array({1, 2, 3});
    // A frame that is an array still counts as live, with every value a dash and the phase
    // Address.
    const sl::Model odd = sl::build_model(sl::Inputs{.frame = &list}, GEOMETRY);
    EXPECT_TRUE(odd.live);
    EXPECT_EQ(odd.strip[5].value, "Address");
    EXPECT_EQ(odd.strip[0].value, "--");
}

// An 800-wide page and values too long for their cells. Every value, with its unit when it has
// one, must end inside its cell; the long phase drops to 11 pt and ends in an ellipsis, and a
// large torque shrinks below 20 pt.
TEST(SwingLab, LongValuesShrinkOrAreCutToTheirCells) {
    Json frame = frame_of(1, "a phase name far longer than any phase the boards report at all", 50);
    frame["total_kg"] = -999.95;
    frame["torque_nm"] = 9999.94;
    const sl::Geometry narrow{300, 800, 720};
    const sl::Inputs inputs{.frame = &frame};
    const sl::Model model = sl::build_model(inputs, narrow);
    const RecordingCanvas canvas = draw_lab(inputs, narrow);
    // The recording canvas measures 0.62 x size per character.
    const auto width = [](const Call& call) {
        return 0.62 * call.font.size * static_cast<double>(ui::character_count(call.text));
    };
    for (const sl::Cell& cell : model.strip) {
        const Call* value = nullptr;
        for (const Call* call : canvas.texts()) {
            // The last text drawn in the strip band that starts exactly at the cell's x, at 10 pt
            // or more, is taken as the cell's value.
            if (call->y1 >= model.strip_top && call->y1 <= model.strip_line_y && call->x1 == cell.x &&
                call->font.size >= 10)
                value = call;
        }
        // The unit is the nearest text right of the value.
        const Call* unit = nullptr;
        for (const Call* call : canvas.texts()) {
            if (value == nullptr || cell.unit.empty() || call->text != cell.unit || call->x1 <= value->x1)
                continue;
            if (unit == nullptr || call->x1 < unit->x1) unit = call;
        }
        ASSERT_NE(value, nullptr) << cell.label;
        // The right edge is the unit's end when a unit is found, otherwise the value's end, and it
        // must not pass cell.x + room.
        const double right = unit != nullptr ? unit->x1 + width(*unit) : value->x1 + width(*value);
        EXPECT_LE(right, cell.x + cell.room + 1e-9) << cell.label;
        if (cell.label == "PHASE") {
            EXPECT_EQ(value->font.size, 11);
            EXPECT_TRUE(value->text.ends_with("\u2026")) << value->text;
        }
    }
    const Call* torque = canvas.find_text("+9999.9");
    ASSERT_NE(torque, nullptr);
    EXPECT_LT(torque->font.size, 20);
}

// One Backdrop and one TextMeasure are shared over three draws: the same geometry twice paints the
// still parts once, and a new geometry paints them again. Each draw places exactly two images, the
// first on the centre-of-pressure panel and the second on the feet panel, each the size of its
// panel.
TEST(SwingLab, TheStillPartsArePaintedOncePerWindowSize) {
    const std::vector<Json> frames = swing(30, 30);
    const std::vector<const Json*> trail = pointers(frames);
    const sl::Inputs inputs{.frame = &frames.back(), .trail = trail};
    ui::TextMeasure measure;
    sl::Backdrop backdrop;
    const auto draw_at = [&](const sl::Geometry& geometry) {
        RecordingCanvas canvas(static_cast<int>(geometry.offset_x + geometry.avail_w),
                               static_cast<int>(geometry.h));
        const sl::Model model = sl::build_model(inputs, geometry);
        sl::draw(canvas, measure, backdrop, model, geometry);
        // Both pictures sit exactly on their panels.
        size_t pictures = 0;
        for (const Call& call : canvas.calls()) {
            if (call.kind != "image") continue;
            const ui::Rect& panel = pictures++ == 0 ? model.cop.panel : model.feet.panel;
            EXPECT_EQ(call.x1, panel.x1);
            EXPECT_EQ(call.y1, panel.y1);
            EXPECT_EQ(call.image_width, panel.x2 - panel.x1);
            EXPECT_EQ(call.image_height, panel.y2 - panel.y1);
        }
        EXPECT_EQ(pictures, 2u);
    };
    draw_at(GEOMETRY);
    draw_at(GEOMETRY);
    EXPECT_EQ(backdrop.painted, 1u);
    // 92 is the page offset with the sidebar collapsed, as in the layout test.
    draw_at(sl::Geometry{92, 1100 - 92, 720});
    EXPECT_EQ(backdrop.painted, 2u);
}

// The first letter of each word is upper-cased and the rest lowered, even after a digit (2nd →
// 2Nd); words are split at spaces and hyphens, and an empty text stays empty.
TEST(SwingLab, PhasesReadInTitleCase) {
    EXPECT_EQ(sl::title_case("follow-through"), "Follow-Through");
    EXPECT_EQ(sl::title_case("IMPACT"), "Impact");
    EXPECT_EQ(sl::title_case("back swing 2nd"), "Back Swing 2Nd");
    EXPECT_EQ(sl::title_case(""), "");
}

// ---------------------------------------------------------------------------------------------
// Through the shell

struct SwingLabFixture : ShellFixture {
    // Every fixture starts on the swing-lab page.
    SwingLabFixture() { ui.view_mode = ui::View::swing_lab; }
    // The hit rectangles the shell kept for the swing-lab page from its last draw, so read them
    // only after drawing.
    const ui::SwingLabHits& hits() { return shell.hits<ui::SwingLabHits>(); }
};

// The base fixture installs no pressure support. The page still draws its title and placeholders,
// and of the three controls only the hardware button acts, switching to the setup page.
TEST(SwingLabPage, WithoutBoardsSupportThePageDrawsAndOnlyHardwareActs) {
    SwingLabFixture f;
    const RecordingCanvas canvas = f.draw();
    EXPECT_NE(canvas.find_text("Swing Lab"), nullptr);
    EXPECT_NE(canvas.find_text("pressure & balance"), nullptr);
    EXPECT_EQ(texts_equal(canvas, sl::NO_SWING).size(), 2u);
    EXPECT_EQ(phase_shown(canvas), "Ready");
    ASSERT_TRUE(f.hits().demo && f.hits().tare && f.hits().hardware);
    // Right to left: tare, hardware, demo, 96 wide and 12 apart, 10 inside the bar.
    EXPECT_DOUBLE_EQ(f.hits().tare->x2, 1600 - 10 - 10);
    EXPECT_DOUBLE_EQ(f.hits().tare->x2 - f.hits().tare->x1, 96);
    EXPECT_DOUBLE_EQ(f.hits().tare->x1 - f.hits().hardware->x2, 12);
    EXPECT_DOUBLE_EQ(f.hits().hardware->x1 - f.hits().demo->x2, 12);
    EXPECT_DOUBLE_EQ(f.hits().demo->y2 - f.hits().demo->y1, 26);

    // Copies, so the rectangles being clicked stay fixed whatever the clicks redraw.
    const ui::Rect demo = *f.hits().demo, tare = *f.hits().tare, hardware = *f.hits().hardware;
    f.click((demo.x1 + demo.x2) / 2, (demo.y1 + demo.y2) / 2);
    f.click((tare.x1 + tare.x2) / 2, (tare.y1 + tare.y2) / 2);
    // Demo and tare leave no notice and keep the page open.
    EXPECT_FALSE(f.ui.copy_feedback.has_value());
    EXPECT_EQ(f.ui.view_mode, ui::View::swing_lab);
    f.click((hardware.x1 + hardware.x2) / 2, (hardware.y1 + hardware.y2) / 2);
    EXPECT_EQ(f.ui.view_mode, ui::View::setup);

    // A narrow page has narrower controls.
    f.ui.view_mode = ui::View::swing_lab;
    f.draw(1100, 720);
    // At 1100 wide each button is 88 wide instead of 96.
    EXPECT_DOUBLE_EQ(f.hits().tare->x2 - f.hits().tare->x1, 88);
}

// The real manager over the simulator, its worker driven by hand on a clock the test moves,
// and the desktop's side of it over the fixture's sessions.
struct LiveLabFixture : SwingLabFixture {
    // Fake time in seconds, read by both the board clock and the desktop side; only the tests and
    // the clock's wait move it.
    double now = 1000.0;
    std::unique_ptr<PressureManager> manager;
    // Members initialise in declaration order, so intake and manager exist before pressure, which
    // takes both.
    ShotIntake intake{channels, store, history, equipment, aim, host};
    std::unique_ptr<DesktopPressure> pressure;

    // The manager runs without its worker thread. The simulator shares the fake clock, enumeration
    // finds no board, and both real backends throw BoardError when opened, so only the simulator
    // can stream.
    LiveLabFixture() {
        PressureManagerOptions options;
        options.calibration_file = dir / "wbb_calibration.json";
        options.clock = board_clock();
        options.start_worker = false;
        options.backends.simulator = [this] { return std::make_unique<SimulatorBackend>(board_clock()); };
        options.backends.enumerate = [] { return std::vector<BoardId>{}; };
        options.backends.evdev = [](const std::optional<std::string>&) -> std::unique_ptr<BoardBackend> {
            throw BoardError("no board here");
        };
        options.backends.hid = [](const std::optional<std::string>&) -> std::unique_ptr<BoardBackend> {
            throw BoardError("no board here");
        };
        // The manager's start-up console output is captured and dropped.
        testing::console_of([&] { manager = std::make_unique<PressureManager>(std::move(options)); });
        pressure = std::make_unique<DesktopPressure>(manager.get(), sessions, store, history, intake, host,
                                                     channels.pressure_trace_queue, dir.path(),
                                                     [this] { return now; });
        // Installing pressure in the shell's model is what gives this page its board support,
        // unlike the base fixture.
        shell.model().pressure = pressure.get();
    }

    // now reads the fake time, and wait advances it by the delay instead of sleeping: a 33 ms wait
    // adds 0.033 s.
    BoardClock board_clock() {
        return BoardClock{.now = [this] { return now; },
                          .wait = [this](std::chrono::milliseconds delay) { now += delay.count() / 1000.0; }};
    }

    // The worker's passes and the 33 ms polls over that many seconds.
    void stream(double seconds) {
        // Runs seconds / 0.011 whole passes, each adding 11 ms of fake time and one worker pass;
        // every third pass also polls, giving one poll per 33 ms. Example: 2.0 s gives 181 passes
        // and 60 polls.
        testing::console_of([&] {
            for (int pass = 0; pass < static_cast<int>(seconds / 0.011); ++pass) {
                now += 0.011;
                manager->worker_pass();
                if (pass % 3 == 2) pressure->poll_pressure_stream();
            }
        });
    }

    // Streams until the live frame's phase is this one.
    bool stream_until(std::string_view phase) {
        // Takes at most 2000 steps of 0.033 s and returns false when the phase never shows, so the
        // caller's assertion fails instead of the loop running forever.
        for (int step = 0; step < 2000; ++step) {
            stream(0.033);
            const auto latest = manager->latest_frame();
            // A frame without a phase reads as empty and never matches.
            if (latest && latest->value("phase", "") == phase) return true;
        }
        return false;
    }

    // A failed assertion here returns from this helper only; the test goes on without the click.
    void click_on(const std::optional<ui::Rect>& rect) {
        ASSERT_TRUE(rect.has_value());
        click((rect->x1 + rect->x2) / 2, (rect->y1 + rect->y2) / 2);
    }
};

// Demo on starts the simulator with a notice and a redraw, and the notice is gone after the host
// advances 2000. Two seconds of streaming fill the history and the strip. Tare clears the history
// and shows zero at once, and demo again stops the simulator.
TEST(SwingLabPage, TheControlsRunTheDemoAndTare) {
    LiveLabFixture f;
    RecordingCanvas canvas = f.draw();
    EXPECT_NE(canvas.find_text(sl::DEMO_OFF_LABEL), nullptr);
    EXPECT_EQ(phase_shown(canvas), "Ready") << "nothing streamed yet";

    const int redraws = f.host.redraws;
    f.click_on(f.hits().demo);
    EXPECT_TRUE(f.manager->is_simulator());
    EXPECT_EQ(f.ui.copy_feedback, sl::DEMO_ON_NOTICE);
    EXPECT_GT(f.host.redraws, redraws);
    f.host.advance(2000);
    EXPECT_FALSE(f.ui.copy_feedback.has_value());

    f.stream(2.0);
    EXPECT_FALSE(f.pressure->swing_lab_history().empty());
    canvas = f.draw();
    const Call* stop = canvas.find_text(sl::DEMO_ON_LABEL);
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->font.bold);
    EXPECT_EQ(stop->fill, "#78C4C1"); // the page palette's ACCENT_TEXT
    EXPECT_EQ(canvas.find_text(sl::DEMO_OFF_LABEL), nullptr);
    EXPECT_EQ(canvas.find_text(sl::NO_BOARD), nullptr);
    EXPECT_EQ(canvas.find_text(sl::NO_SWING), nullptr);
    EXPECT_NE(phase_shown(canvas), "Ready");
    const double total = f.manager->latest_frame()->at("total_kg").get<double>();
    EXPECT_GT(total, 10.0);
    // The strip shows the latest total formatted to one decimal.
    EXPECT_NE(canvas.find_text(ui::fixed(total, 1)), nullptr);

    f.click_on(f.hits().tare);
    EXPECT_EQ(f.ui.copy_feedback, sl::TARED_NOTICE);
    // Tare also empties the swing-lab history, so the timelines go back to NO_SWING.
    EXPECT_TRUE(f.pressure->swing_lab_history().empty());
    canvas = f.draw();
    EXPECT_NE(canvas.find_text("0.0"), nullptr) << "the tare frame reads zero at once";
    EXPECT_EQ(texts_equal(canvas, sl::NO_SWING).size(), 2u);

    f.click_on(f.hits().demo);
    EXPECT_FALSE(f.manager->is_simulator());
    EXPECT_EQ(f.ui.copy_feedback, sl::DEMO_OFF_NOTICE);
    canvas = f.draw();
    EXPECT_NE(canvas.find_text(sl::DEMO_OFF_LABEL), nullptr);
}

// Two shots while the demo streams. The newest shot shows live frames. Selecting the older shot,
// whose stored trace ends in the finish at 61.3 kg and 91% left, shows that trace instead, and
// further streaming leaves it in place.
TEST(SwingLabPage, AnOlderTracedShotShowsItsTraceWhileTheDemoStreams) {
    LiveLabFixture f;
    f.add_shots(2);
    // The older shot's stored trace ends on a finish that no live frame would show.
    std::vector<Json> trace = swing(20, 20, 5, 5, 5, 20);
    Json& last = trace.back();
    last["total_kg"] = 61.3;
    last["pct_left"] = 91.0;
    last["pct_right"] = 9.0;
    Json frames = Json::array();
    for (const Json& frame : trace)
        frames.push_back(frame);
    // Saved in the fixture's directory, the same one DesktopPressure was given, before the first
    // shot is flagged as having a trace.
    ASSERT_TRUE(PressureTraceStore(f.dir.path()).save("1", frames));
    f.store.edit_shot(0)["has_pressure_trace"] = true;
    f.manager->set_simulator(true);
    f.stream(2.0);
    ASSERT_TRUE(f.pressure->board_is_streaming());

    // The newest shot has no trace: the live stream.
    RecordingCanvas canvas = f.draw();
    // 61.3 appears only in the stored trace, so its absence shows the live stream is drawn.
    EXPECT_EQ(canvas.find_text("61.3"), nullptr);

    f.store.select_shot(0);
    canvas = f.draw();
    EXPECT_NE(canvas.find_text("61.3"), nullptr);
    // 91 is the trace's left share shown as the lead value; "Total: 91%" is the left foot's cut
    // total.
    EXPECT_NE(canvas.find_text("91"), nullptr);
    EXPECT_EQ(phase_shown(canvas), "Follow-Through");
    EXPECT_NE(canvas.find_text("Total: 91%"), nullptr);
    EXPECT_NE(canvas.find_text(sl::DEMO_ON_LABEL), nullptr);
    // Its timelines draw the trace's last frames, whatever the boards send meanwhile.
    f.stream(1.0);
    canvas = f.draw();
    EXPECT_NE(canvas.find_text("61.3"), nullptr);
    // impact stays on the timelines because the stored trace has an impact run.
    EXPECT_NE(canvas.find_text("impact"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Layout with the real painter

struct LayoutState {
    std::string name;
    std::optional<Json> frame;
    std::vector<Json> trail;
    bool demo = false;
};

// Three states: not live with no data; live mid-backswing after 200 frames with the demo on; and a
// 496-frame stored swing that ends after an impact.
std::vector<LayoutState> layout_states() {
    std::vector<LayoutState> states;
    states.push_back({"not live", std::nullopt, {}, false});
    std::vector<Json> live = swing(120, 80);
    states.push_back({"live mid-backswing", live.back(), live, true});
    std::vector<Json> stored = swing(330, 70, 12, 18, 6, 60);
    states.push_back({"stored trace with impact", stored.back(), stored, false});
    return states;
}

TEST(SwingLab, NoTextsMeetEachOtherOrALineAtTheUsualWindowSizes) {
    // The range-for keeps the returned vector alive for the whole loop, so pointers into each
    // state's trail stay valid.
    for (const LayoutState& state : layout_states()) {
        const std::vector<const Json*> trail = pointers(state.trail);
        for (bool left_handed : {false, true}) {
            for (const testing::WindowSize& size : testing::usual_window_sizes()) {
                // The page offset is 92 with the sidebar collapsed and 300 otherwise; the
                // available width is the rest of the window.
                const double offset = size.collapsed ? 92 : 300;
                const sl::Geometry geometry{offset, size.w - offset, static_cast<double>(size.h)};
                const sl::Inputs inputs{.frame = state.frame ? &*state.frame : nullptr,
                                        .trail = trail,
                                        .left_handed = left_handed,
                                        .demo_on = state.demo};
                const sl::Model model = sl::build_model(inputs, geometry);
                ui::TextMeasure measure;
                sl::Backdrop backdrop;
                const std::string where = state.name + " at " + size.name() + (left_handed ? " LH" : "");
                // Draws the lab inside ui::draw_production_page, so the layout check sees the
                // page's own texts and lines as well.
                const auto frame = testing::record_frame(size.w, size.h, [&](ui::Canvas& canvas) {
                    ui::draw_production_page(canvas, [&](ui::Canvas& page) {
                        sl::draw(page, measure, backdrop, model, geometry);
                    });
                });
                // At least 30 texts must have been checked, so an empty drawing cannot pass.
                const size_t checked = testing::expect_clean_layout(frame, offset, 52, size.w, size.h, where);
                EXPECT_GE(checked, 30u) << where;

                // Every text stays inside the panel, foot box or control it belongs to.
                for (const auto& box : frame.boxes) {
                    const auto inside = [&](const ui::Rect& r) {
                        return box.x1 >= r.x1 && box.x2 <= r.x2 && box.y1 >= r.y1 && box.y2 <= r.y2;
                    };
                    // Texts from the top of the centre-of-pressure panel down must belong to one
                    // of the four panels. Texts in the control row, above the first control's
                    // bottom and right of its left edge, must belong to a control.
                    if (box.y1 >= model.cop.panel.y1 - 0.5) {
                        EXPECT_TRUE(inside(model.cop.panel) || inside(model.feet.panel) ||
                                    inside(model.weight.panel) || inside(model.force.panel))
                            << "'" << box.text << "' leaves its panel at " << where;
                    } else if (box.y2 <= model.controls[0].rect.y2 + 0.5 &&
                               box.x1 >= model.controls[0].rect.x1) {
                        EXPECT_TRUE(std::any_of(model.controls.begin(), model.controls.end(),
                                                [&](const sl::Control& c) { return inside(c.rect); }))
                            << "'" << box.text << "' leaves its control at " << where;
                    }
                    // Any text that overlaps a foot's box must lie wholly inside it.
                    for (const sl::Foot& foot : model.feet.feet) {
                        if (box.x1 < foot.box.x2 && box.x2 > foot.box.x1 && box.y1 < foot.box.y2 &&
                            box.y2 > foot.box.y1) {
                            EXPECT_TRUE(inside(foot.box))
                                << "'" << box.text << "' leaves its foot at " << where;
                        }
                    }
                }
            }
        }
    }
}

// Drives the whole shell with the simulator streaming until a Backswing frame, for both hands at
// every usual size. The notice is cleared first, and the Backswing text must appear in each
// drawing.
TEST(SwingLabPage, TheDemoMidBackswingLaysOutCleanlyAtEveryUsualSize) {
    for (bool left_handed : {false, true}) {
        LiveLabFixture f;
        // Handedness is set before streaming starts.
        f.equipment.is_left_handed = left_handed;
        f.manager->set_simulator(true);
        f.stream(3.0);
        ASSERT_TRUE(f.stream_until("Backswing"));
        f.ui.copy_feedback.reset();
        for (const testing::WindowSize& size : testing::usual_window_sizes()) {
            // The sidebar state follows the size, and expect_clean_layout takes the shell's own
            // page offset.
            f.ui.sidebar_collapsed = size.collapsed;
            const std::string where = "demo at " + size.name() + (left_handed ? " LH" : "");
            const auto frame = testing::record_frame(
                size.w, size.h, [&](ui::Canvas& canvas) { f.shell.draw_screen(canvas); });
            const size_t checked =
                testing::expect_clean_layout(frame, f.shell.page_offset_x(), 52, size.w, size.h, where);
            EXPECT_GE(checked, 30u) << where;
            EXPECT_TRUE(std::any_of(frame.boxes.begin(), frame.boxes.end(), [](const auto& box) {
                return box.text == "Backswing";
            })) << where;
        }
    }
}

} // namespace
} // namespace twk
