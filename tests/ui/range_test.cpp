// The range page: its projection, flights and landing pattern, its band and button, drawn
// through the shell in the states a golfer meets.
#include "shell_fixture.h"
#include "snapshot.h"
#include "text_boxes.h"
#include "ui/range_model.h"
#include "ui/range_page.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::RecordingCanvas;
using Call = RecordingCanvas::Call;
namespace rg = ui::range;

// Every page test draws at this size, so rg::frame_for(300, 1300, H) rebuilds the frame the page
// itself uses: 1300 is 1600 less the 300 offset.
constexpr int W = 1600, H = 900; // page frame: offset 300, avail_w 1300

// Both constructors switch the view to the range page, so draw() and click() reach it; the artwork
// constructor is used by the layout test with ui::asset_dir().
struct RangeFixture : ShellFixture {
    RangeFixture() { ui.view_mode = ui::View::range; }
    explicit RangeFixture(std::filesystem::path artwork) : ShellFixture(std::move(artwork)) {
        ui.view_mode = ui::View::range;
    }
};

// A 7 iron with the carry, offline and apex (yards) given; apex 0 leaves every apex key out.
Json flight_shot(int seed, double carry, double offline, double apex, const std::string& club = "7 Iron") {
    Json shot = testing::make_shot(seed, club);
    shot["open_golf_coach"].erase("apex_height_meters"); // before a reference into the section is taken
    // The other two apex keys are erased below, so flight_of sees an apex only when one is passed
    // in. Apex 0 lets a caller add peak_height_yards on its own.
    Json& us = shot["open_golf_coach"]["us_customary_units"];
    us["carry_distance_yards"] = carry;
    us["offline_distance_yards"] = offline;
    us.erase("peak_height_yards");
    us.erase("apex_height_feet");
    if (apex > 0) us["apex_height_yards"] = apex;
    return shot;
}

// The pointers point into canvas.calls(), so they are only valid while that canvas lives and is
// not reassigned by another draw.
std::vector<const Call*> calls_of(const RecordingCanvas& canvas, const std::string& kind,
                                  const std::function<bool(const Call&)>& match) {
    std::vector<const Call*> found;
    for (const Call& call : canvas.calls()) {
        if (call.kind == kind && match(call)) found.push_back(&call);
    }
    return found;
}

// Counts ovals with exactly this fill whose width is the diameter, within 1e-9; radius 8 matches a
// 16-pixel oval. An empty fill matches ovals drawn as outlines only, such as the ring.
size_t dots(const RecordingCanvas& canvas, const char* fill, double radius) {
    return calls_of(
               canvas, "oval",
               [&](const Call& c) { return c.fill == fill && std::abs(c.x2 - c.x1 - 2 * radius) < 1e-9; })
        .size();
}

TEST(RangeGeometry, ProjectionClampsDistanceAndOffline) {
    const rg::Frame f = rg::frame_for(300, 1300, 900);
    // The field starts at 52 and runs 848 pixels, so the horizon is 52 + int(237.44) = 289; the
    // ground is 18 pixels above the bottom of the 900-pixel window.
    EXPECT_EQ(f.horizon_y, 52 + static_cast<int>(0.28 * 848));
    EXPECT_EQ(f.ground_y, 882);
    EXPECT_EQ(rg::frame_for(300, 800, 720).horizon_y, 242); // a short window keeps the horizon at 242
    // A 120-yard carry.
    EXPECT_NEAR(f.y(120), f.ground_y - std::pow(120.0 / 350, 0.78) * 0.965 * f.field_h, 1e-9);
    // Each pair must project the same. Distances clamp to 0..350, so 500 and 1e308 land at 350,
    // and -20 and NaN land at 0.
    const std::vector<std::pair<double, double>> same = {{500, 350}, {-20, 0}, {1e308, 350}, {NAN, 0}};
    for (const auto& [given, seen] : same)
        EXPECT_DOUBLE_EQ(f.y(given), f.y(seen)) << given;
    const double y = f.y(150);
    // An offline of 42 yards reaches 0.8 of the half width at that row. Larger magnitudes, down to
    // -1e308, clamp to ±42.
    EXPECT_NEAR(f.x(42, y), f.cx + 0.8 * f.half_width(y), 1e-9);
    EXPECT_DOUBLE_EQ(f.x(90, y), f.x(42, y));
    EXPECT_DOUBLE_EQ(f.x(-1e308, y), f.x(-42, y));
    // The half width stays at 0.17 of the available width anywhere above the horizon and grows to
    // 0.54 of it at the ground.
    EXPECT_DOUBLE_EQ(f.half_width(f.horizon_y - 50), 0.17 * 1300);
    EXPECT_DOUBLE_EQ(f.half_width(f.ground_y), 0.54 * 1300);
}

TEST(RangeGeometry, ApexFallbacksAndTheRise) {
    // Three pixels a yard between 34 and 150: its own apex, else the current shot's, else 30.
    const std::vector<std::tuple<double, double, double>> rises = {{40, 0, 120}, {0, 40, 120}, {0, 0, 90},
                                                                   {-5, 0, 90},  {5, 0, 34},   {80, 10, 150}};
    // The rows trace as follows: apex 40 gives 120; 0 falls back to the current 40; both 0 fall
    // back to 30 yards, or 90; a negative apex counts as missing; 5 gives 15, raised to 34; 80
    // gives 240, cut to 150.
    for (const auto& [apex, current, pixels] : rises)
        EXPECT_DOUBLE_EQ(rg::rise_pixels(apex, current), pixels) << apex << " " << current;

    const rg::Frame f = rg::frame_for(300, 1300, 900);
    // Halfway the flight stands the full rise above the ground under it.
    const auto points = rg::trace_points(f, {.carry = 160, .offline = 0, .apex = 0}, 0);
    // Point 17 is the halfway point, at 80 of the 160 yards. With no apex and no current apex it
    // stands the 90-pixel fallback rise above the ground there.
    EXPECT_NEAR(points[17].y, f.y(80) - 90, 1e-9);
    EXPECT_DOUBLE_EQ(points.back().y, f.y(160));
    EXPECT_DOUBLE_EQ(points.front().x, f.cx);

    // Builds a shot from only an open_golf_coach section, with the imperial section replaced by
    // `us`.
    auto apex_of = [](const Json& us, const Json& ogc = Json::object()) {
        Json shot = {{"open_golf_coach", ogc}};
        shot["open_golf_coach"]["us_customary_units"] = us;
        return rg::flight_of(shot).apex;
    };
    // The yards apex key wins over the max key. Metres are converted at 1.09361, so 20 m gives
    // 21.8722 yd. peak_height_yards alone gives 0.
    EXPECT_DOUBLE_EQ(apex_of({{"apex_height_yards", 31}, {"max_height_yards", 40}}), 31);
    EXPECT_DOUBLE_EQ(apex_of({{"max_height_yards", 40}}), 40);
    EXPECT_NEAR(apex_of(Json::object(), {{"apex_height_meters", 20}}), 21.8722, 1e-9);
    EXPECT_NEAR(apex_of(Json::object(), {{"max_height_meters", 10}}), 10.9361, 1e-9);
    EXPECT_DOUBLE_EQ(apex_of({{"peak_height_yards", 33}}), 0); // the page's own apex stands in later

    // Carry and offline: the imperial section, else the top level; texts are no numbers.
    const Json top = {{"carry_distance_yards", 140},
                      {"offline_distance_yards", -4},
                      {"open_golf_coach", {{"us_customary_units", {{"carry_distance_yards", "150"}}}}}};
    // The imperial carry is the text "150", not a number, so the carry falls back to the top-level
    // 140. The offline comes from the top level as well.
    EXPECT_DOUBLE_EQ(rg::flight_of(top).carry, 140);
    EXPECT_DOUBLE_EQ(rg::flight_of(top).offline, -4);
    const Json huge = {{"open_golf_coach", {{"us_customary_units", {{"carry_distance_yards", 1e308}}}}}};
    // Only finiteness is checked, so a 1e308 carry must come out as some finite number.
    EXPECT_TRUE(std::isfinite(rg::flight_of(huge).carry));
}

TEST(RangeGeometry, PatternNeedsThreeShotsAndKeepsItsMinimumSize) {
    const rg::Frame f = rg::frame_for(300, 1300, 900);
    std::vector<rg::Flight> flights = {{150, -2, 30}, {156, 3, 30}};
    // Two flights give no pattern; a third makes one.
    EXPECT_FALSE(rg::landing_pattern(f, flights));
    flights.push_back({147, 1, 30});
    const auto pattern = rg::landing_pattern(f, flights);
    ASSERT_TRUE(pattern);
    // The outer oval is 1.32 times the inner one in both width and height.
    EXPECT_NEAR(pattern->outer.x2 - pattern->outer.x1, 1.32 * (pattern->inner.x2 - pattern->inner.x1), 1e-9);
    EXPECT_NEAR(pattern->outer.y2 - pattern->outer.y1, 1.32 * (pattern->inner.y2 - pattern->inner.y1), 1e-9);

    // Identical shots still get two yards either way.
    const std::vector<rg::Flight> same(3, rg::Flight{150, 0, 30});
    const auto tight = rg::landing_pattern(f, same);
    ASSERT_TRUE(tight);
    // A spread of zero is widened to two yards each way: the inner oval runs from the 152-yard row
    // to the 148-yard row, and its right edge is at offline 2 on the 150-yard row.
    EXPECT_NEAR(tight->inner.y1, f.y(152), 1e-9);
    EXPECT_NEAR(tight->inner.y2, f.y(148), 1e-9);
    EXPECT_NEAR(tight->inner.x2, f.x(2, f.y(150)), 1e-9);
}

TEST(RangeGeometry, CalloutFlipsLeftInTheRightOfTheField) {
    const rg::Frame f = rg::frame_for(300, 1300, 900);
    const double edge = f.cx + 0.28 * 1300;
    const ui::Rect right = rg::callout_box(f, {edge, 500});
    // The box is 84 by 19 and sits 36 pixels above the point. Up to cx + 0.28 × 1300 it extends to
    // the right; one pixel further on, it ends at the point instead.
    EXPECT_EQ(right, (ui::Rect{edge, 464, edge + 84, 483}));
    const ui::Rect left = rg::callout_box(f, {edge + 1, 500});
    EXPECT_EQ(left, (ui::Rect{edge + 1 - 84, 464, edge + 1, 483}));
}

TEST(RangeGeometry, BandTexts) {
    const std::vector<std::pair<double, std::string>> offlines = {
        {3.24, "3.2 R YDS"}, {-3.24, "3.2 L YDS"}, {0.0, "0.0 YDS"}, {-0.0, "0.0 YDS"}};
    for (const auto& [value, text] : offlines)
        EXPECT_EQ(rg::offline_text(value), text) << value;
    const auto band = rg::band_readings({.carry = 152.34,
                                         .total = 160,
                                         .ball_speed = 112.25,
                                         .club_speed = 84,
                                         .launch = 16.44,
                                         .total_spin = 6500.4,
                                         .apex = 29.5,
                                         .offline = -1});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"CARRY", "152.3 YDS"},     {"TOTAL", "160.0 YDS"},   {"BALL SPEED", "112.2 MPH"},
        {"CLUB SPEED", "84.0 MPH"}, {"LAUNCH", "16.4\u00b0"}, {"TOTAL SPIN", "6500 RPM"},
        {"APEX", "29.5 YDS"},       {"OFFLINE", "1.0 L YDS"}};
    // Compared index by index, so the band must keep this order of eight readings. 112.25 shows as
    // 112.2, and spin shows no decimal.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(band[i].label, expected[i].first);
        EXPECT_EQ(band[i].value, expected[i].second);
    }
}

TEST(RangeGeometry, LinesBreakWhereTheyPassUnderABox) {
    const ui::Rect box{40, -5, 60, 5};
    rg::Polylines pieces;
    const ui::Point across[] = {{0, 0}, {100, 0}};
    // The line from x 0 to 100 passes under the box from x 40 to 60, so it splits into two pieces
    // that end at 40 and start again at 60.
    rg::clip_outside(across, std::span(&box, 1), pieces);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_DOUBLE_EQ(pieces[0].back().x, 40);
    EXPECT_DOUBLE_EQ(pieces[1].front().x, 60);
    EXPECT_DOUBLE_EQ(pieces[1].back().x, 100);

    // A polyline that starts under the box keeps its points after it as one piece.
    pieces.clear();
    const ui::Point from_inside[] = {{50, 0}, {70, 0}, {80, 20}, {90, 20}};
    rg::clip_outside(from_inside, std::span(&box, 1), pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].size(), 4u);
    // The first piece starts where the line leaves the box, at x 60, followed by the three later
    // points, which makes four in all. An empty list of boxes leaves the polyline whole.
    EXPECT_DOUBLE_EQ(pieces[0].front().x, 60);

    pieces.clear();
    rg::clip_outside(from_inside, {}, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].size(), 4u);
}

TEST(RangePage, TheClubsLastFourteenFlightsWithTheCurrentInGold) {
    RangeFixture f;
    for (int i = 0; i < 18; ++i)
        f.store.append_shot(flight_shot(i + 1, 140 + i, i % 5 - 2, 30));
    f.store.append_shot(flight_shot(50, 230, 0, 35, "Driver")); // another club: not shown
    f.store.append_shot(flight_shot(51, 0, 0, 30));             // no carry: not shown
    f.store.select_shot(17);
    const RecordingCanvas canvas = f.draw(W, H);
    // The last 14 7-iron shots are the 7th to the 20th; the one without carry drops out.
    EXPECT_EQ(dots(canvas, "#4D7980", 3), 12u);
    EXPECT_EQ(dots(canvas, "#D4A24F", 8), 1u);
    // One gold dot of radius 8, one unfilled ring of radius 13, and one outline each for the
    // pattern's two ovals.
    EXPECT_EQ(dots(canvas, "", 13), 1u); // the ring
    EXPECT_EQ(calls_of(canvas, "oval", [](const Call& c) { return c.outline == "#3C817D"; }).size(), 1u);
    EXPECT_EQ(calls_of(canvas, "oval", [](const Call& c) { return c.outline == "#2B5F5B"; }).size(), 1u);
    EXPECT_NE(canvas.find_text("157.0 YDS"), nullptr);
    // The gold flight lands where the projection puts a 157-yard carry.
    const rg::Frame frame = rg::frame_for(300, 1300, H);
    const auto gold =
        calls_of(canvas, "oval", [](const Call& c) { return c.fill == "#D4A24F" && c.x2 - c.x1 == 16; });
    ASSERT_EQ(gold.size(), 1u);
    EXPECT_NEAR((gold[0]->y1 + gold[0]->y2) / 2, frame.y(157), 1e-9);
    // The band reads the handed-in values and ends in the button.
    EXPECT_NE(canvas.find_text("CARRY"), nullptr);
    // The current shot's offline is 17 % 5 − 2 = 0.
    EXPECT_NE(canvas.find_text("0.0 YDS"), nullptr);
    EXPECT_NE(canvas.find_text("Open 3D WebGPU Range  \u2197"), nullptr);
}

TEST(RangePage, TwoShotsDrawNoPatternAndNoShotOnlyZeros) {
    RangeFixture f;
    RecordingCanvas canvas = f.draw(W, H);
    // With no shots there is no gold dot, the band still reads zeros, and the button rectangle is
    // still recorded.
    EXPECT_EQ(dots(canvas, "#D4A24F", 8), 0u);
    EXPECT_NE(canvas.find_text("0.0 YDS"), nullptr);
    EXPECT_NE(canvas.find_text("0 RPM"), nullptr);
    EXPECT_TRUE(f.shell.hits<ui::RangeHits>().range_launch_web_rect);

    f.store.append_shot(flight_shot(1, 150, 0, 30));
    f.store.append_shot(flight_shot(2, 155, 0, 30));
    canvas = f.draw(W, H);
    EXPECT_TRUE(calls_of(canvas, "oval", [](const Call& c) { return c.outline == "#3C817D"; }).empty());
    // With two shots there is no pattern, and only one small dot, because the other shot is the
    // current one.
    EXPECT_EQ(dots(canvas, "#4D7980", 3), 1u);
}

TEST(RangePage, OnlyThePeakHeightTakesTheCurrentApex) {
    RangeFixture f;
    Json peak_only = flight_shot(1, 150, 20, 0);
    // The apex keys were removed and only peak_height_yards is set, so flight_of gives apex 0 and
    // the page's current apex of 40 decides the rise.
    peak_only["open_golf_coach"]["us_customary_units"]["peak_height_yards"] = 40;
    f.store.append_shot(peak_only);
    const RecordingCanvas canvas = f.draw(W, H);
    const rg::Frame frame = rg::frame_for(300, 1300, H);
    // The gold flight's highest control point: 120 pixels of rise, not the 90 of an unknown apex.
    double top = H;
    // Collects the highest, that is smallest, y over every gold line point, and compares it with
    // the trace drawn with current apex 40.
    for (const Call* line : calls_of(canvas, "line", [](const Call& c) { return c.fill == "#D4A24F"; })) {
        for (const ui::Point& p : line->points)
            top = std::min(top, p.y);
    }
    double expected = H;
    for (const ui::Point& p : rg::trace_points(frame, {150, 20, 0}, 40))
        expected = std::min(expected, p.y);
    EXPECT_NEAR(top, expected, 1e-9);
    // 120 pixels against the 90 of the fallback is a 30-pixel difference, which clears the 25
    // margin.
    EXPECT_LT(expected, rg::trace_points(frame, {150, 20, 0}, 0)[17].y - 25);
}

TEST(RangePage, TheButtonOpensTheBrowserRangeAfterEverythingElse) {
    RangeFixture f;
    f.store.append_shot(flight_shot(1, 150, 0, 30));
    f.draw(W, H);
    const ui::Rect button = *f.shell.hits<ui::RangeHits>().range_launch_web_rect;
    // The button is 248 by 38 and sits 16 pixels from the right and 12 from the bottom.
    EXPECT_EQ(button, (ui::Rect{W - 16 - 248, H - 50, W - 16, H - 12}));
    // Three pixels above and left of the button hits nothing, so no action is recorded.
    f.click(button.x1 - 3, button.y1 - 3, W, H);
    EXPECT_TRUE(f.actions.empty());
    f.click((button.x1 + button.x2) / 2, (button.y1 + button.y2) / 2, W, H);
    EXPECT_EQ(f.actions, std::vector<std::string>{"open http://localhost:9321/range"});
    // An open menu takes the click first.
    f.ui.menu = ui::Menu::session;
    // With the session menu open, the click goes to the menu, and the action count stays at one.
    f.click((button.x1 + button.x2) / 2, (button.y1 + button.y2) / 2, W, H);
    EXPECT_EQ(f.actions.size(), 1u);
}

TEST(RangePage, DamagedShotsDrawWithoutAFailure) {
    const std::vector<std::string> records = {
        R"({"club": "7 Iron", "open_golf_coach": {"us_customary_units": {"carry_distance_yards": 1e308,
            "offline_distance_yards": -1e308, "apex_height_yards": 1e308, "peak_height_yards": 1e308}}})",
        R"({"club": "7 Iron", "carry_distance_yards": "far", "open_golf_coach": {"apex_height_meters": "high",
            "us_customary_units": {"carry_distance_yards": "150", "offline_distance_yards": "left"}}})",
        R"({"club": "7 Iron", "excluded": "yes", "ball": 7, "open_golf_coach": {"us_customary_units": {
            "carry_distance_yards": -40, "apex_height_yards": -3}}})",
    };
    for (const std::string& text : records) {
        // Each record gets a fresh fixture holding two normal shots and one with NaN carry and
        // offline. This keeps the count at three or more, so the pattern path runs with the
        // damaged shot.
        RangeFixture f;
        f.store.append_shot(flight_shot(1, 150, 2, 30));
        f.store.append_shot(flight_shot(2, 150, 2, 30));
        Json nan_shot = flight_shot(3, 150, 0, 30);
        nan_shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = NAN;
        nan_shot["open_golf_coach"]["us_customary_units"]["offline_distance_yards"] = NAN;
        f.store.append_shot(nan_shot);
        f.store.append_shot(parse_json(text));
        // The canvas is made before the lambda because console_of runs the draw that assigns it.
        RecordingCanvas canvas(W, H);
        const std::string console = testing::console_of([&] { canvas = f.draw(W, H); });
        // Drawing must log no DRAWING_ERROR, and every recorded coordinate and point must be
        // finite.
        EXPECT_EQ(console.find(ui::DRAWING_ERROR), std::string::npos) << text << "\n" << console;
        for (const Call& call : canvas.calls()) {
            for (double v : {call.x1, call.y1, call.x2, call.y2})
                ASSERT_TRUE(std::isfinite(v)) << call.kind << " " << call.text << " for " << text;
            for (const ui::Point& p : call.points)
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << call.kind << " for " << text;
        }
        // The callout's text stays inside its 84-pixel box.
        for (const Call* text_call : canvas.texts()) {
            // Only gold texts containing YDS are checked: the callout's carry label.
            if (text_call->fill == "#E3BC70" && text_call->text.find("YDS") != std::string::npos) {
                EXPECT_LE(canvas.text_width(text_call->text, text_call->font), 84) << text_call->text;
            }
        }
    }
}

// The states the range is met in, as session histories.
Json with_hand(Json history, bool left_handed) {
    // Works on the copy passed in, so each loop can add either hand to the same history.
    history["is_left_handed"] = left_handed;
    return history;
}

// Wraps the shots in a single session.
Json history_of(const Json& shots) {
    return Json{
        {"sessions",
         Json::array(
             {Json{{"id", "s"}, {"name", "Range"}, {"created_at", "2024-05-04 09:12"}, {"shots", shots}}})}};
}

std::vector<std::pair<std::string, Json>> range_states() {
    Json one = Json::array({testing::make_shot(1)});
    Json peak_only = Json::array();
    for (int i = 0; i < 8; ++i) {
        // Carries run 150..171 and offlines -4..3; the apex keys are removed and only a 28-yard
        // peak height is set, so every flight goes through the current-apex fallback.
        Json shot = flight_shot(i + 1, 150 + 3 * i, i - 4, 0);
        shot["open_golf_coach"]["us_customary_units"]["peak_height_yards"] = 28;
        peak_only.push_back(shot);
    }
    // A shot that lands far right: the carry label turns to the left of it.
    Json wide = Json::array({flight_shot(1, 120, 30, 25), flight_shot(2, 260, 40, 40, "7 Iron")});
    return {{"no shot", history_of(Json::array())},
            {"one shot", history_of(one)},
            {"full bag with balls", snapshot::review_history("full-bag-balls")},
            {"2000 shots", snapshot::demo_history(2000, false)},
            {"only peak height", history_of(peak_only)},
            {"only SI values", snapshot::review_history("simulator")},
            {"smash clamped", snapshot::review_history("suspect-smash")},
            {"landing wide right", history_of(wide)}};
}

TEST(RangePage, NoTextsMeetEachOtherOrALineAtTheUsualWindowSizes) {
    // Every state is drawn with both hands at every usual window size.
    for (const auto& [state, history] : range_states()) {
        for (bool left_handed : {false, true}) {
            RangeFixture f(ui::asset_dir());
            f.load(with_hand(history, left_handed));
            for (const testing::WindowSize& size : testing::usual_window_sizes()) {
                // Each size sets its own sidebar state before the frame is recorded, so the page
                // offset passed to the check follows the drawer.
                f.ui.sidebar_collapsed = size.collapsed;
                const auto frame =
                    testing::record_frame(size.w, size.h, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
                const size_t checked =
                    testing::expect_clean_layout(frame, f.shell.page_offset_x(), 52, size.w, size.h,
                                                 state + " at " + size.name() + (left_handed ? " LH" : ""));
                // Eight labels and values in the band, the markers and the button at least.
                EXPECT_GT(checked, 25u) << state;
            }
        }
    }
}

} // namespace
} // namespace twk
