// The fitting page: the session's clubs and which are compared, the matrix and recommendation,
// the chart scales, the bar's chips, the charts' labels and dots, its clicks, its cached
// picture, and a clean layout in every state at every usual window size.
#include "shell_fixture.h"
#include "snapshot.h"
#include "text_boxes.h"
#include "ui/fitting_page.h"
#include "ui/fonts.h"

#include <QColor>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::RecordingCanvas;
using Call = RecordingCanvas::Call;
namespace fp = ui::fitting;
using fp::FittingView;

// The frame size most tests draw at unless a case needs another.
constexpr int W = 1600, H = 900; // page frame: offset 300, avail_w 1300

// The page palette's values of the roles the page colours with.
constexpr const char* ACCENT_TEXT = "#78C4C1";
constexpr const char* WARN = "#D4A24F";

// A shell fixture already switched to the fitting page, so its first draw renders that page.
struct FittingFixture : ShellFixture {
    FittingFixture() { ui.view_mode = ui::View::fitting; }
    explicit FittingFixture(std::filesystem::path artwork) : ShellFixture(std::move(artwork)) {
        ui.view_mode = ui::View::fitting;
    }
    // State and hits live in the shell, so they describe the latest draw.
    ui::FittingState& view() { return shell.state<ui::FittingState>(); }
    ui::FittingHits& hits() { return shell.hits<ui::FittingHits>(); }
    // The model and charts are those the latest draw built; a failed lookup marks the test failed.
    const fp::Model& model() {
        const fp::Model* m = ui::fitting_model(shell);
        EXPECT_NE(m, nullptr);
        return *m;
    }
    const fp::Charts& charts() {
        const fp::Charts* c = ui::fitting_charts(shell);
        EXPECT_NE(c, nullptr);
        return *c;
    }
};

// A shot of the club with these landing numbers (yards) and apex (feet).
Json landing(int seed, const std::string& club, double carry, double offline = 0, double apex_ft = 90,
             double spin = 6500) {
    // Overwrites the numbers the page reads and keeps the rest of the shot make_shot built.
    Json shot = testing::make_shot(seed, club);
    Json& us = shot["open_golf_coach"]["us_customary_units"];
    us["carry_distance_yards"] = carry;
    // Total distance is always 8 yards past the carry.
    us["total_distance_yards"] = carry + 8;
    us["offline_distance_yards"] = offline;
    // The record holds apex in yards, so 90 ft becomes 30 yd.
    us["peak_height_yards"] = apex_ft / 3;
    shot["open_golf_coach"]["total_spin_rpm"] = spin;
    return shot;
}

std::vector<std::string> names_of(const fp::Model& model) {
    std::vector<std::string> names;
    for (const fp::Club& c : model.clubs)
        names.push_back(c.name);
    return names;
}

std::vector<std::string> compared_names(const fp::Model& model) {
    std::vector<std::string> names;
    // club(k) gives the k-th compared club, so names follow the compared order, with the baseline
    // first.
    for (size_t k = 0; k < model.compared.size(); ++k)
        names.push_back(model.club(k).name);
    return names;
}

TEST(FittingModel, SessionClubsTheBaselineAndTheComparedClubs) {
    FittingFixture f;
    // LW has no shots, yet as the current club it is still listed, after the clubs with shots.
    f.equipment.current_club = "LW";
    f.store.append_shot(landing(1, "Driver", 240));
    f.store.append_shot(landing(2, "7 Iron", 150));
    Json excluded = landing(3, "PW", 110);
    excluded["excluded"] = true; // its club is a session club, with no statistics
    f.store.append_shot(excluded);
    f.store.append_shot(landing(4, "9 Iron", 130));
    f.store.append_shot(landing(5, "7 Iron", 154));
    f.store.append_shot(landing(6, "5 Iron", 175));
    f.view().fitting_baseline_club = "9 Iron";
    f.draw(W, H);

    const fp::Model& m = f.model();
    // The session clubs in the order of their first shots, then the current club.
    EXPECT_EQ(names_of(m), (std::vector<std::string>{"Driver", "7 Iron", "PW", "9 Iron", "5 Iron", "LW"}));
    EXPECT_EQ(m.clubs[1].count, 2u);
    EXPECT_EQ(m.clubs[2].count, 0u);
    EXPECT_FALSE(m.clubs[2].stats);
    EXPECT_EQ(m.clubs[1].colour, get_club_color("7 Iron", {}));
    // The first three with statistics, the baseline moved to the front.
    EXPECT_EQ(compared_names(m), (std::vector<std::string>{"9 Iron", "Driver", "7 Iron"}));
    EXPECT_EQ(m.baseline, "9 Iron");
    // Only compared clubs' shots count: 1 + 1 + 2 = 4, so 5 Iron's shot and the excluded one are
    // left out.
    EXPECT_EQ(m.total_shots, 4u);
    // ranked holds indexes into clubs for the compared clubs; here it follows average carry, 240,
    // 152 and 130.
    ASSERT_EQ(m.ranked.size(), 3u);
    EXPECT_EQ(m.clubs[m.ranked[0]].name, "Driver");
    EXPECT_EQ(m.clubs[m.ranked[2]].name, "9 Iron");

    // A baseline that left the session gives way to the first session club on the next draw.
    f.store.delete_shot(3, false);
    f.draw(W, H);
    EXPECT_EQ(f.view().fitting_baseline_club, "Driver");
    // PW is still in the session but has no statistics, so 5 Iron takes the third compared place.
    EXPECT_EQ(compared_names(f.model()), (std::vector<std::string>{"Driver", "7 Iron", "5 Iron"}));

    // An empty session falls back to the current club, a stored baseline in the session is kept,
    // and one not in the session gives way to the first session club.
    EXPECT_EQ(fp::resolve_baseline({}, std::nullopt, "7 Iron"), "7 Iron");
    EXPECT_EQ(fp::resolve_baseline({"PW", "SW"}, std::string("SW"), "7 Iron"), "SW");
    EXPECT_EQ(fp::resolve_baseline({"PW", "SW"}, std::string("GW"), "7 Iron"), "PW");
}

TEST(FittingModel, DotsAreTheCorrectedLandingsOfShotsThatCarried) {
    FittingFixture f;
    f.store.append_shot(landing(1, "7 Iron", 150, 0));
    f.store.append_shot(landing(2, "7 Iron", 0, 0)); // no carry: no dot
    Json excluded = landing(3, "7 Iron", 160, 0);
    // An integer 1 marks the shot excluded as well as true does.
    excluded["excluded"] = 1;
    f.store.append_shot(excluded);
    f.store.append_shot(landing(4, "7 Iron", 155, -3));
    f.aim.set_aim_offset(2.0);
    f.draw(W, H);
    const fp::Club& club = f.model().club(0);
    ASSERT_EQ(club.dots.size(), 2u);
    // position is the shot's index in the store, so the excluded shot at 2 leaves a gap.
    EXPECT_EQ(club.dots[0].position, 0u);
    EXPECT_EQ(club.dots[1].position, 3u);
    // The landing turned by the aim offset, the same way the statistics read it.
    f.shell.shots().refresh();
    EXPECT_NEAR(club.dots[0].offline, *us_value(f.shell.shots().at(0), "offline_distance_yards"), 1e-9);
    // The straight shot moved more than a yard, so the offset really turned it.
    EXPECT_GT(std::abs(club.dots[0].offline), 1.0);
    EXPECT_NEAR(club.dots[1].carry, *us_value(f.shell.shots().at(3), "carry_distance_yards"), 1e-9);
    // The statistics use the same corrected carries as the dots.
    EXPECT_NEAR(club.stats->max_carry, std::max(club.dots[0].carry, club.dots[1].carry), 1e-9);
}

TEST(FittingModel, AxesAndGuideSteps) {
    struct Case {
        double max_carry, axis, step;
    };
    // Mostly 1.3 × the longest carry with a 60-yard floor, e.g. 150 → 195 and 30 → 60; past 280
    // the axis is 350.
    for (const Case& c : std::vector<Case>{
             {281, 350, 100}, {280, 364, 100}, {100, 130, 25}, {30, 60, 10}, {0, 60, 10}, {150, 195, 50}})
        EXPECT_DOUBLE_EQ(fp::carry_axis_for(c.max_carry), c.axis) << c.max_carry;
    // Steps of 5, 10, 25 and 100 yards as the axis grows; 100 is the largest, even at 5000.
    EXPECT_DOUBLE_EQ(fp::carry_guide_step(130), 25);
    EXPECT_DOUBLE_EQ(fp::carry_guide_step(350), 100);
    EXPECT_DOUBLE_EQ(fp::carry_guide_step(60), 10);
    EXPECT_DOUBLE_EQ(fp::carry_guide_step(30), 5);
    EXPECT_DOUBLE_EQ(fp::carry_guide_step(5000), 100);
    // A zero apex still gives a 10-yard axis.
    EXPECT_DOUBLE_EQ(fp::height_axis_for(0), 10);
    EXPECT_DOUBLE_EQ(fp::height_axis_for(90), 43.5);
    // The step jumps from 10 to 20 just above 45.
    EXPECT_DOUBLE_EQ(fp::height_guide_step(45.5), 20);
    EXPECT_DOUBLE_EQ(fp::height_guide_step(45), 10);
    EXPECT_DOUBLE_EQ(fp::height_guide_step(22), 5);
}

TEST(FittingModel, MatrixRowsDeltasAndTheRecommendation) {
    FittingFixture f;
    // 7 Iron averages 150.0 yards, the test club 158.5 with less spin and a wider spread.
    f.store.append_shot(landing(1, "7 Iron", 148, 0, 90, 6800));
    f.store.append_shot(landing(2, "7 Iron", 152, 0, 90, 6600));
    f.store.append_shot(landing(3, "Test 7", 152.5, 0, 84, 6000));
    f.store.append_shot(landing(4, "Test 7", 164.5, 0, 84, 6100));
    f.draw(W, H);
    const fp::Model& m = f.model();
    ASSERT_EQ(compared_names(m), (std::vector<std::string>{"7 Iron", "Test 7"}));
    const auto rows = fp::matrix_rows(m);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_STREQ(rows[0].label, "Avg carry");
    EXPECT_EQ(rows[0].values, (std::vector<std::string>{"150.0", "158.5"}));
    EXPECT_EQ(rows[0].delta, "+8.5");
    EXPECT_TRUE(rows[0].better);
    // The degree sign is two bytes in UTF-8, hence the last two bytes.
    EXPECT_EQ(rows[3].values[0].substr(rows[3].values[0].size() - 2), "\u00b0");
    EXPECT_EQ(rows[4].values, (std::vector<std::string>{"6700", "6050"}));
    // Spin deltas keep one decimal: 6050 − 6700 = −650.0.
    EXPECT_EQ(rows[4].delta, "-650.0");
    EXPECT_TRUE(rows[4].better); // less spin is better
    // ±2.0 and ±6.0 follow from carries 4 and 12 yards apart, so the dispersion delta is +4.0.
    EXPECT_EQ(rows[5].values, (std::vector<std::string>{"\u00b12.0", "\u00b16.0"}));
    EXPECT_FALSE(rows[5].better); // a wider spread is not
    // The last row has no values in this data and is drawn muted.
    EXPECT_TRUE(rows[6].muted);
    EXPECT_EQ(rows[6].values, (std::vector<std::string>{"--", "--"}));
    EXPECT_EQ(rows[6].delta, "--");

    // The page colours the deltas by the row's better direction.
    const RecordingCanvas canvas = f.draw(W, H);
    const Call* carry = canvas.find_text("+8.5");
    ASSERT_NE(carry, nullptr);
    EXPECT_EQ(carry->fill, ACCENT_TEXT);
    ASSERT_NE(canvas.find_text("-650.0"), nullptr);
    EXPECT_EQ(canvas.find_text("-650.0")->fill, ACCENT_TEXT);
    ASSERT_NE(canvas.find_text("+4.0"), nullptr);
    // A delta in the row's worse direction, the wider spread, is drawn in the warning colour.
    EXPECT_EQ(canvas.find_text("+4.0")->fill, WARN);
    EXPECT_NE(canvas.find_text("DELTA"), nullptr);

    const auto rec = fp::recommendation(m);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->winner, "Test 7");
    EXPECT_EQ(rec->lines, (std::vector<std::string>{"+8.5 yds carry, wider dispersion",
                                                    "at the cost of 4.0 yds dispersion"}));
    // 4 shots: both compared clubs' shots.
    EXPECT_EQ(rec->footer, "Based on 4 shots \u2014 smash factor excluded");

    // From 1000 up the delta is rounded to whole yards; the sign comes from the rounded value, so
    // −0.04 shows "+0.0".
    EXPECT_EQ(fp::signed_delta(1234.4), "+1234");
    EXPECT_EQ(fp::signed_delta(-1000), "-1000");
    EXPECT_EQ(fp::signed_delta(-0.04), "+0.0");
    EXPECT_EQ(fp::signed_delta(0), "+0.0");
    // A NaN delta shows an em dash, not a number.
    EXPECT_EQ(fp::signed_delta(NAN), "\u2014");
}

TEST(FittingModel, OneClubAndNoClubs) {
    FittingFixture f;
    f.store.append_shot(landing(1, "7 Iron", 150));
    f.draw(W, H);
    auto rows = fp::matrix_rows(f.model());
    // With one compared club there is nothing to subtract, so every delta is "--".
    for (const auto& row : rows)
        EXPECT_EQ(row.delta, "--") << row.label;
    auto rec = fp::recommendation(f.model());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->lines, (std::vector<std::string>{"Only one club has shots this session"}));
    // A tighter longer club says so.
    f.store.append_shot(landing(2, "6 Iron", 160));
    f.store.append_shot(landing(3, "6 Iron", 160));
    f.draw(W, H);
    rec = fp::recommendation(f.model());
    EXPECT_EQ(rec->lines,
              (std::vector<std::string>{"+10.0 yds carry, tighter to target", "and 3.0 yds dispersion"}));

    f.store.clear_session();
    f.draw(W, H);
    // With no shots at all there is no recommendation.
    EXPECT_FALSE(fp::recommendation(f.model()));
}

TEST(FittingPage, AnEmptySessionShowsTheCurrentClubAsBaseAndTheEmptyTexts) {
    FittingFixture f;
    const RecordingCanvas canvas = f.draw(W, H);
    // An empty session still shows the current club as a chip, marked as the baseline.
    ASSERT_EQ(f.hits().club_chips.size(), 1u);
    EXPECT_EQ(f.hits().club_chips[0].payload, "7 Iron");
    ASSERT_EQ(f.hits().baseline_badges.size(), 1u);
    for (const char* text : {"7 Iron (0)", "BASE", "+ New Club", "Split View", "Overhead Dispersion",
                             "Trajectory Side-View", "No clubs with shots in this session",
                             "Hit shots with two clubs to compare", "No shots recorded yet for fitting clubs",
                             "No trajectory data recorded yet", "HEAD-TO-HEAD STAT MATRIX", "RECOMMENDATION"})
        EXPECT_NE(canvas.find_text(text), nullptr) << text;
    // Header cards appear only when there are shots.
    EXPECT_EQ(canvas.find_text("TEST"), nullptr); // no header cards
    EXPECT_EQ(canvas.find_text("DELTA"), nullptr);
    // The bar's geometry.
    const auto& tabs = f.hits().view_tabs;
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0].rect, (ui::Rect{318, 65, 396, 93}));
    EXPECT_EQ(tabs[1].rect, (ui::Rect{402, 65, 534, 93}));
    EXPECT_EQ(tabs[2].rect, (ui::Rect{540, 65, 678, 93}));
    // 7 pixels a character plus 28, and 46 for the badge, 14 after the separator.
    EXPECT_EQ(f.hits().club_chips[0].rect, (ui::Rect{700, 65, 700 + 7 * 10 + 28 + 46, 93}));
    // 92 px wide, 24 px from the right edge of the frame.
    EXPECT_EQ(f.hits().new_club, (ui::Rect{W - 24 - 92, 65, W - 24, 93}));
}

TEST(FittingPage, OnlyChipsThatFitBeforeNewClubAreDrawn) {
    FittingFixture f;
    const std::vector<std::string> clubs = {"7 Iron", "Driver", "3 Wood", "5 Iron", "9 Iron", "PW"};
    // 24 shots over six clubs gives each chip " (4)".
    for (int i = 0; i < 24; ++i)
        f.store.append_shot(landing(i + 1, clubs[static_cast<size_t>(i) % clubs.size()], 150));
    struct Case {
        int w;
        bool collapsed;
        size_t chips;
    };
    // With the drawer open the chips met "+ New Club" from the third club at 1100, the fourth at
    // 1280 and the fifth at 1326 and 1366.
    for (const Case& c : std::vector<Case>{
             {1100, false, 2}, {1280, false, 3}, {1326, false, 4}, {1366, false, 4}, {1920, false, 5}}) {
        f.ui.sidebar_collapsed = c.collapsed;
        f.draw(c.w, 720);
        const auto& chips = f.hits().club_chips;
        ASSERT_EQ(chips.size(), c.chips) << c.w;
        const ui::Rect button = *f.hits().new_club;
        for (size_t i = 0; i < chips.size(); ++i) {
            EXPECT_EQ(chips[i].payload, clubs[i]);
            // Each drawn chip ends at least 8 px before the button.
            EXPECT_LE(chips[i].rect.x2, button.x1 - 8) << c.w;
        }
        if (chips.size() < 5) {
            // The next chip would have run under the button.
            const double next_w = 7.0 * (clubs[chips.size()].size() + 4) + 28;
            // With its 8-px gap, the chip after the last one drawn would have crossed the button's
            // margin, so exactly the chips that fit are drawn.
            EXPECT_GT(chips.back().rect.x2 + 8 + next_w, button.x1 - 8) << c.w;
        }
    }
}

TEST(FittingPage, TrajectoryGuidesStayWithinTheAxis) {
    FittingFixture f;
    for (int i = 0; i < 6; ++i) {
        f.store.append_shot(landing(2 * i + 1, "7 Iron", 150 + i, 0, 90));
        f.store.append_shot(landing(2 * i + 2, "6 Iron", 160 + i, 0, 96));
    }
    const RecordingCanvas canvas = f.draw(1100, 720);
    const fp::Charts& charts = f.charts();
    ASSERT_TRUE(charts.trajectory);
    const fp::TrajectoryScale& s = *charts.trajectory;
    // Longest carry 160 + 5 = 165 gives 214.5, so no guide past 200 is labelled.
    EXPECT_DOUBLE_EQ(s.carry_axis, 1.3 * 165);
    for (const char* far : {"250", "300", "350"})
        EXPECT_EQ(canvas.find_text(far), nullptr) << far;
    for (const char* near : {"0", "50", "100", "150", "200"})
        EXPECT_NE(canvas.find_text(near), nullptr) << near;
    for (const auto& line : charts.guides) {
        for (const ui::Point& p : line) {
            // Points within the trajectory's rows are checked against its box, all others against
            // the dispersion box.
            const ui::Rect& box = (p.y >= s.box.y1 && p.y <= s.box.y2) ? s.box : charts.dispersion->box;
            EXPECT_TRUE(box.contains(p.x, p.y)) << p.x << ", " << p.y;
        }
    }
    for (const fp::Flight& flight : charts.flights) {
        // Each curve has 26 points.
        EXPECT_EQ(flight.curve.size(), 26u);
        // A curve ends at its club's average carry and peaks at its average apex in yards.
        EXPECT_NEAR(flight.curve.back().x, s.x(f.model().clubs[flight.club].stats->avg_carry), 1e-9);
        EXPECT_NEAR(flight.apex.y, s.y(f.model().clubs[flight.club].stats->avg_apex_ft / 3), 1e-9);
    }
}

TEST(FittingPage, DotsAndCurvesStayInsideTheirChart) {
    FittingFixture f;
    f.store.append_shot(landing(1, "Driver", 420, 80));  // past the axis and far right
    f.store.append_shot(landing(2, "Driver", 260, -70)); // far left
    // 1e308 yards has to be clamped rather than drawn off the chart.
    f.store.append_shot(landing(3, "Driver", 1e308, 0)); // absurd
    f.store.append_shot(landing(4, "7 Iron", 150, 0));
    f.draw(1100, 720);
    const fp::Charts& charts = f.charts();
    ASSERT_TRUE(charts.dispersion);
    const ui::Rect& box = charts.dispersion->box;
    ASSERT_EQ(charts.dots.size(), 4u);
    for (const ui::ShotDotHit& dot : charts.dots) {
        EXPECT_GE(dot.x - 3, box.x1) << dot.position;
        EXPECT_LE(dot.x + 3, box.x2) << dot.position;
        EXPECT_GE(dot.y - 3, box.y1) << dot.position;
        EXPECT_LE(dot.y + 3, box.y2) << dot.position;
    }
    // The far-right and far-left dots are pinned 4 px inside the box edge.
    EXPECT_NEAR(charts.dots[0].x, box.x2 - 4, 1e-9);
    EXPECT_NEAR(charts.dots[1].x, box.x1 + 4, 1e-9);
    // A zero offline lands mid-box.
    EXPECT_NEAR(charts.dots[3].x, (box.x1 + box.x2) / 2, 1e-9);
    const fp::TrajectoryScale& s = *charts.trajectory;
    for (const fp::Flight& flight : charts.flights) {
        for (const ui::Point& p : flight.curve) {
            EXPECT_LE(p.x, s.x0 + s.width + 1e-9);
            EXPECT_GE(p.y, s.ground - s.height - 1e-9);
        }
    }
}

// Texts of the frame inside the page, by what they say.
std::vector<testing::Recording::Box> page_texts(const testing::Recording& frame, double left) {
    std::vector<testing::Recording::Box> texts;
    for (const auto& box : frame.boxes) {
        // Keeps texts right of the page's left edge and below y 52, the top the layout checks use.
        if (box.x1 >= left && box.y1 >= 52 && !box.text.empty()) texts.push_back(box);
    }
    return texts;
}

// The frame's lines together with the lines inside the charts' picture, which the check
// cannot see in the picture itself; they take the picture's place in the drawing order.
testing::Recording with_chart_lines(testing::Recording frame, FittingFixture& f, int w, int h) {
    const double offset = f.shell.page_offset_x();
    // The picture is found by the charts region's top-left corner.
    const ui::Rect charts = fp::page_regions(offset, w - offset, h, f.view().fitting_submode, 0).charts;
    const auto picture = std::find_if(frame.covers.begin(), frame.covers.end(), [&](const auto& cover) {
        return cover.x1 == charts.x1 && cover.y1 == charts.y1;
    });
    EXPECT_NE(picture, frame.covers.end());
    // If no picture is found the failure is already recorded, and order 0 keeps the merge going.
    const size_t order = picture == frame.covers.end() ? 0 : picture->order;
    // Repaints the chart layer onto its own recording to recover lines hidden inside the picture.
    const auto layer =
        testing::record_frame(w, h, [&](ui::Canvas& c) { fp::paint_chart_layer(c, f.model(), f.charts()); });
    for (testing::Recording::Line line : layer.lines) {
        // Each recovered line takes the picture's place in the drawing order, so overlap checks
        // treat it as drawn then.
        line.order = order;
        frame.lines.push_back(std::move(line));
    }
    return frame;
}

// Every text of the page lies in the part it belongs to: the bar (and its chip inside it), a
// card, the matrix, a chart or the recommendation.
void expect_texts_in_their_panels(const testing::Recording& frame, FittingFixture& f, int w, int h,
                                  const std::string& where) {
    const double offset = f.shell.page_offset_x();
    const fp::Model& model = f.model();
    const fp::Bar bar = fp::bar_layout(offset, w - offset, model);
    const fp::Regions regions =
        fp::page_regions(offset, w - offset, h, f.view().fitting_submode, model.compared.size());
    std::vector<ui::Rect> panels = {regions.matrix, regions.recommendation};
    panels.insert(panels.end(), regions.cards.begin(), regions.cards.end());
    if (regions.trajectory) panels.push_back(*regions.trajectory);
    if (regions.dispersion) panels.push_back(*regions.dispersion);
    std::vector<ui::Rect> controls = {bar.new_club};
    for (const fp::Tab& tab : bar.tabs)
        controls.push_back(tab.rect);
    for (const fp::Chip& chip : bar.chips)
        controls.push_back(chip.rect);
    // The bar's controls as the page registered them: inside the bar and apart.
    const ui::FittingHits& hits = f.hits();
    // The rectangles the page registered for clicks, which must agree with the layout's bar.
    std::vector<ui::Rect> registered = {*hits.new_club};
    for (const auto& tab : hits.view_tabs)
        registered.push_back(tab.rect);
    for (const auto& chip : hits.club_chips)
        registered.push_back(chip.rect);
    for (size_t i = 0; i < registered.size(); ++i) {
        const ui::Rect& a = registered[i];
        EXPECT_TRUE(a.x1 >= bar.bar.x1 && a.x2 <= bar.bar.x2 && a.y1 >= bar.bar.y1 && a.y2 <= bar.bar.y2)
            << "a control leaves the bar at " << where;
        for (size_t j = i + 1; j < registered.size(); ++j) {
            const ui::Rect& b = registered[j];
            // Strict inequalities: controls may touch edges but not overlap.
            EXPECT_FALSE(a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2)
                << "two controls of the bar meet at " << where;
        }
    }
    const auto within = [](const testing::Recording::Box& t, const ui::Rect& r) {
        // Half a pixel across and a pixel up and down of slack for text boxes.
        return t.x1 >= r.x1 - 0.5 && t.x2 <= r.x2 + 0.5 && t.y1 >= r.y1 - 1 && t.y2 <= r.y2 + 1;
    };
    for (const auto& t : page_texts(frame, offset)) {
        // A text ending by the bar's bottom belongs to a tab, chip or button; any lower text to a
        // panel.
        if (t.y2 <= bar.bar.y2 + 1) {
            EXPECT_TRUE(std::any_of(controls.begin(), controls.end(),
                                    [&](const ui::Rect& r) { return within(t, r); }))
                << "'" << t.text << "' leaves its control at " << where;
        } else {
            EXPECT_TRUE(
                std::any_of(panels.begin(), panels.end(), [&](const ui::Rect& r) { return within(t, r); }))
                << "'" << t.text << "' leaves its panel at " << where;
        }
    }
}

TEST(FittingPage, LabelsOfSimilarClubsStackClearOfEachOtherAndOfEveryLine) {
    // The usual fitting case: three clubs a few yards and feet apart.
    FittingFixture f(ui::asset_dir());
    // Eight shots for each of three clubs, a few yards and feet apart, with offline spread by i %
    // 5 and i % 4.
    for (int i = 0; i < 8; ++i) {
        f.store.append_shot(landing(3 * i + 1, "7 Iron", 150 + i % 3, i % 5 - 2, 90));
        f.store.append_shot(landing(3 * i + 2, "Test 7 A", 152 + i % 3, i % 4 - 2, 92));
        f.store.append_shot(landing(3 * i + 3, "Test 7 B", 151 + i % 2, i % 3 - 1, 88));
    }
    for (const testing::WindowSize& size :
         {testing::WindowSize{1100, 720, false}, testing::WindowSize{1920, 1080, false}}) {
        for (const FittingView view : {FittingView::split, FittingView::topdown, FittingView::side}) {
            f.view().fitting_submode = view;
            const std::string where = size.name() + " view " + std::to_string(static_cast<int>(view));
            auto frame =
                testing::record_frame(size.w, size.h, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
            // Chart lines are merged in first so texts are checked against them as well.
            frame = with_chart_lines(std::move(frame), f, size.w, size.h);
            testing::expect_clean_layout(frame, f.shell.page_offset_x(), 52, size.w, size.h, where);
            // Every club keeps its label in the charts shown.
            size_t apex_labels = 0, spread_labels = 0;
            for (const fp::PlacedText& t : f.charts().texts) {
                // Apex labels carry "ft" and spread labels "y (±"; one each per club in every
                // chart shown.
                apex_labels += t.text.find("ft") != std::string::npos;
                spread_labels += t.text.find("y (\u00b1") != std::string::npos;
            }
            // The top-down view has no trajectory chart and the side view no dispersion chart.
            EXPECT_EQ(apex_labels, view == FittingView::topdown ? 0u : 3u) << where;
            EXPECT_EQ(spread_labels, view == FittingView::side ? 0u : 3u) << where;
        }
    }
}

TEST(FittingPage, ClicksOnNewClubTabsChipsBadgeAndDots) {
    FittingFixture f;
    f.store.append_shot(landing(1, "7 Iron", 150, -20));
    f.store.append_shot(landing(2, "Driver", 240, 20));
    f.store.append_shot(landing(3, "7 Iron", 152, 10));
    f.store.select_shot(0);
    f.draw(W, H);

    // A tab changes the view; the side view has no dots to click.
    const auto tab = [&](FittingView view) {
        for (const auto& item : f.hits().view_tabs) {
            if (item.payload == view) return item.rect;
        }
        return ui::Rect{};
    };
    ui::Rect side = tab(FittingView::side);
    // Clicks land 3 px inside the tab.
    f.click(side.x1 + 3, side.y1 + 3, W, H);
    EXPECT_EQ(f.view().fitting_submode, FittingView::side);
    f.draw(W, H);
    EXPECT_FALSE(f.hits().shot_dots);
    const ui::Rect split = tab(FittingView::split);
    // A click on the tab's bottom-right corner still counts.
    f.click(split.x2, split.y2, W, H);
    EXPECT_EQ(f.view().fitting_submode, FittingView::split);

    // A chip makes its club current with the toast; the baseline's badge does the same.
    f.draw(W, H);
    ASSERT_EQ(f.hits().club_chips.size(), 2u);
    const ui::Rect driver = f.hits().club_chips[1].rect;
    f.click(driver.x1 + 2, (driver.y1 + driver.y2) / 2, W, H);
    EXPECT_EQ(f.equipment.current_club, "Driver");
    EXPECT_EQ(f.ui.copy_feedback, "Active Fitting Club: Driver");
    // The toast stays for 1999 ms and is gone at 2000 ms.
    f.host.advance(1999);
    EXPECT_TRUE(f.ui.copy_feedback);
    f.host.advance(1);
    EXPECT_FALSE(f.ui.copy_feedback);
    ASSERT_EQ(f.hits().baseline_badges.size(), 1u);
    const ui::Rect badge = f.hits().baseline_badges[0].rect;
    f.click((badge.x1 + badge.x2) / 2, (badge.y1 + badge.y2) / 2, W, H);
    EXPECT_EQ(f.equipment.current_club, "7 Iron");
    // The badge makes its club current but does not change the baseline.
    EXPECT_EQ(f.model().baseline, "7 Iron"); // the baseline stays what it was

    // A dot within 10 pixels selects its shot; 11 pixels away nothing happens.
    f.draw(W, H);
    ASSERT_TRUE(f.hits().shot_dots);
    ASSERT_EQ(f.hits().shot_dots->size(), 3u);
    const ui::ShotDotHit dot = (*f.hits().shot_dots)[2];
    EXPECT_EQ(dot.position, 2u);
    // 11 px to the right is outside the 10-pixel reach, so the first shot stays selected.
    f.click(dot.x + 11, dot.y, W, H);
    EXPECT_EQ(f.store.selected_shot_index(), 0);
    // √(6² + 7.9²) ≈ 9.92 px, inside the reach.
    f.click(dot.x + 6, dot.y + 7.9, W, H);
    EXPECT_EQ(f.store.selected_shot_index(), 2);
    // The selected shot's dot is drawn over the picture.
    const RecordingCanvas canvas = f.draw(W, H);
    const auto selected = std::find_if(canvas.calls().begin(), canvas.calls().end(), [](const Call& c) {
        // The selected dot is a 10-px oval in the warning colour.
        return c.kind == "oval" && c.x2 - c.x1 == 10 && c.fill == WARN;
    });
    ASSERT_NE(selected, canvas.calls().end());
    EXPECT_DOUBLE_EQ((selected->x1 + selected->x2) / 2, dot.x);

    // "+ New Club" opens the custom-club dialog.
    const ui::Rect button = *f.hits().new_club;
    f.click(button.x1 + 1, button.y1 + 1, W, H);
    EXPECT_TRUE(ui::is_open(f.ui, ui::Dialog::custom_club));
}

TEST(FittingPage, ThePictureIsPaintedOnlyWhenWhatItShowsChanged) {
    FittingFixture f;
    f.equipment_manager.init_default_bag();
    for (int i = 0; i < 30; ++i)
        f.store.append_shot(landing(i + 1, i % 2 ? "7 Iron" : "Driver", i % 2 ? 150 : 240, i % 5 - 2));
    f.draw(W, H);
    // Counts of chart layers painted and shot copies made so far; redraws that change nothing must
    // raise neither.
    const unsigned long long painted = ui::fitting_layers_painted(f.shell);
    const unsigned long long copies = f.shell.shots().copies_made();
    // Selecting a shot changes only the dot drawn over the picture, so the picture is not
    // repainted.
    f.store.select_shot(3);
    f.draw(W, H);
    f.draw(W, H);
    EXPECT_EQ(ui::fitting_layers_painted(f.shell), painted);
    EXPECT_EQ(f.shell.shots().copies_made(), copies);

    unsigned long long expected = painted;
    // Each change must repaint the picture exactly once, and the next draw must reuse it.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"a new shot", [&] { f.store.append_shot(landing(99, "PW", 120)); }},
        {"the aim offset", [&] { f.aim.set_aim_offset(1.5); }},
        {"the hand", [&] { f.equipment.is_left_handed = true; }},
        {"the current club", [&] { f.equipment.current_club = "SW"; }},
        {"the view", [&] { f.view().fitting_submode = FittingView::topdown; }},
        {"the window", [&] { f.ui.sidebar_collapsed = true; }},
        {"the bag",
         [&] {
             // Changing a bag club's specifications also invalidates the picture.
             ClubSpecUpdate update;
             update.brand = "Mizuno";
             f.equipment_manager.update_club_specs("7 Iron", update);
         }},
    };
    for (const auto& [what, change] : changes) {
        change();
        f.draw(W, H);
        EXPECT_EQ(ui::fitting_layers_painted(f.shell), ++expected) << what;
        f.draw(W, H);
        EXPECT_EQ(ui::fitting_layers_painted(f.shell), expected) << what << ", drawn again";
    }
}

// The colour distance between a pixel of the picture and a colour text.
int distance(const QImage& image, ui::Point at, const std::string& colour) {
    // The sum of the red, green and blue differences at the pixel nearest the point.
    const QColor seen =
        image.pixelColor(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)));
    const QColor want(QString::fromStdString(colour));
    return std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()) +
           std::abs(seen.blue() - want.blue());
}

TEST(FittingPage, ThePictureHoldsTheGuidesCurvesAndDotsOfBothCharts) {
    FittingFixture f(ui::asset_dir());
    f.load(snapshot::review_history("fitting-three-clubs"));
    QImage image;
    testing::record_frame(
        1920, 1080, [&](ui::Canvas& c) { f.shell.draw_screen(c); }, &image);
    const fp::Charts& charts = f.charts();
    const std::string surface = "#0D2731", hairline = "#2A4C55";
    // A guide of each chart, half-way along its longest piece.
    for (const ui::Rect& box : {charts.trajectory->box, charts.dispersion->box}) {
        const std::vector<ui::Point>* longest = nullptr;
        double length = 0;
        for (const auto& line : charts.guides) {
            const ui::Point a = line.front(), b = line.back();
            // Only upright guides that start inside this chart are considered.
            if (!box.contains(a.x, a.y) || a.x != b.x) continue; // the upright guides
            if (std::abs(b.y - a.y) > length) {
                length = std::abs(b.y - a.y);
                longest = &line;
            }
        }
        ASSERT_NE(longest, nullptr);
        const ui::Point middle{longest->front().x, (longest->front().y + longest->back().y) / 2};
        // A one-pixel line between two pixel columns shares itself out between them: the
        // nearer column is more guide than panel.
        const ui::Point column{std::round(middle.x), middle.y};
        EXPECT_LT(distance(image, column, hairline), distance(image, column, surface))
            << middle.x << ", " << middle.y;
        // Six pixels to the right the panel is bare.
        EXPECT_LT(distance(image, {middle.x + 6, middle.y}, surface), 6);
    }
    // Each curve at its top and every dot in its club's colour, unless a later dot lies on it.
    for (const fp::Flight& flight : charts.flights) {
        // The middle of the 26 points, near the curve's top.
        const ui::Point top = flight.curve[flight.curve.size() / 2];
        EXPECT_LT(distance(image, {top.x, top.y}, f.model().clubs[flight.club].colour), 90)
            << f.model().clubs[flight.club].name;
    }
    size_t matching = 0;
    for (size_t k = 0; k < charts.dots.size(); ++k)
        matching += distance(image, {charts.dots[k].x, charts.dots[k].y}, charts.dot_colours[k]) < 40;
    EXPECT_EQ(charts.dots.size(), 18u);
    EXPECT_GT(matching, charts.dots.size() / 2);
    // An empty spot low in the dispersion chart shows only the panel surface.
    EXPECT_LT(distance(image, {charts.dispersion->box.x1 + 20, charts.dispersion->box.y2 - 30}, surface), 6);
}

TEST(FittingPage, HeaderCardsShowTheBagSpecificationAndShotCount) {
    FittingFixture f;
    f.equipment_manager.init_default_bag();
    f.store.append_shot(landing(1, "7 Iron", 150));
    f.store.append_shot(landing(2, "Custom Blade", 152));
    f.store.append_shot(landing(3, "Custom Blade", 154));
    const RecordingCanvas canvas = f.draw(W, H);
    // The default bag's specification for 7 Iron.
    EXPECT_NE(canvas.find_text("Generic Iron \u00b7 31.0\u00b0"), nullptr);
    // A club not in the bag shows a dash instead of a specification.
    EXPECT_NE(canvas.find_text("\u2014"), nullptr); // a club the bag does not have
    EXPECT_NE(canvas.find_text("1 shots"), nullptr);
    EXPECT_NE(canvas.find_text("2 shots"), nullptr);
    EXPECT_NE(canvas.find_text("TEST"), nullptr);
    const Call* name = canvas.find_text("Custom Blade");
    ASSERT_NE(name, nullptr);
    // The club name in a header card is drawn at size 19.
    EXPECT_EQ(name->font.size, 19);
}

// A shot whose landing and launch numbers the page reads are missing, as SI-only records are.
Json without_imperial(int seed, const std::string& club) {
    Json shot = testing::make_shot(seed, club);
    shot["open_golf_coach"].erase("us_customary_units");
    return shot;
}

// One session holding the given shots, plus the handedness the page mirrors for.
Json history_of(const Json& shots, bool left_handed) {
    return Json{
        {"sessions",
         Json::array(
             {Json{{"id", "s"}, {"name", "Fitting"}, {"created_at", "2024-05-04 09:12"}, {"shots", shots}}})},
        {"is_left_handed", left_handed}};
}

Json clubs_session(size_t clubs, int per_club) {
    const std::vector<std::string> names = {"7 Iron", "Driver", "3 Wood", "5 Iron", "9 Iron", "PW"};
    Json shots = Json::array();
    for (int i = 0; i < per_club * static_cast<int>(clubs); ++i) {
        const size_t c = static_cast<size_t>(i) % clubs;
        // Club c carries about 240 − 20c yards, varying by i % 4, with offline i % 7 − 3 and apex
        // 100 − 4c feet; e.g. c = 1, i = 1 gives 221 yd, −2 yd and 96 ft.
        shots.push_back(landing(i + 1, names[c], 240 - 20.0 * static_cast<double>(c) + i % 4, i % 7 - 3,
                                100 - 4.0 * static_cast<double>(c)));
    }
    return shots;
}

Json with_hand(Json history, bool left_handed) {
    history["is_left_handed"] = left_handed;
    return history;
}

std::vector<std::pair<std::string, Json>> fitting_states(bool lh) {
    Json excluded = clubs_session(3, 3);
    for (Json& shot : excluded)
        shot["excluded"] = true;
    Json missing = Json::array();
    for (int i = 0; i < 6; ++i) {
        missing.push_back(without_imperial(i + 1, i % 2 ? "7 Iron" : "PW"));
        // A Driver shot with carry but no apex, offline, spin or launch angle.
        Json partial = landing(10 + i, "Driver", 230 + i);
        partial["open_golf_coach"]["us_customary_units"].erase("peak_height_yards");
        partial["open_golf_coach"]["us_customary_units"].erase("offline_distance_yards");
        partial["open_golf_coach"].erase("total_spin_rpm");
        partial.erase("vertical_launch_angle_degrees");
        missing.push_back(partial);
    }
    Json hostile = clubs_session(2, 3);
    // A 200-character club name, absurd values, an excluded flag as text and a numeric club must
    // all draw without errors.
    hostile.push_back(landing(90, std::string(200, 'C'), 150));
    hostile.push_back(landing(91, "7 Iron", 1e308, 1e308, 1e308, 1e308));
    Json text_excluded = landing(92, "Driver", 250);
    text_excluded["excluded"] = "yes";
    hostile.push_back(text_excluded);
    Json number_club = landing(93, "PW", 100);
    number_club["club"] = 7;
    hostile.push_back(number_club);
    return {{"empty session", history_of(Json::array(), lh)},
            {"one shot", history_of(Json::array({testing::make_shot(1)}), lh)},
            {"1 club", history_of(clubs_session(1, 5), lh)},
            {"2 clubs", history_of(clubs_session(2, 5), lh)},
            {"3 clubs", history_of(clubs_session(3, 5), lh)},
            {"6 clubs", history_of(clubs_session(6, 5), lh)},
            {"2000 shots", snapshot::demo_history(2000, lh)},
            {"missing values and SI only", history_of(missing, lh)},
            {"all excluded", history_of(excluded, lh)},
            {"hostile records", history_of(hostile, lh)},
            {"three 7-iron heads", with_hand(snapshot::review_history("fitting-three-clubs"), lh)},
            {"six 7-iron heads", with_hand(snapshot::review_history("fitting-six-clubs"), lh)}};
}

TEST(FittingPage, NoTextsMeetEachOtherOrALineAtTheUsualWindowSizes) {
    for (bool left_handed : {false, true}) {
        for (const auto& [state, history] : fitting_states(left_handed)) {
            FittingFixture f(ui::asset_dir());
            f.load(history);
            for (const FittingView view : {FittingView::split, FittingView::topdown, FittingView::side}) {
                // The other views of the small states add nothing the split view did not show.
                if (view != FittingView::split && state != "three 7-iron heads" && state != "2000 shots")
                    continue;
                f.view().fitting_submode = view;
                for (const testing::WindowSize& size : testing::usual_window_sizes()) {
                    f.ui.sidebar_collapsed = size.collapsed;
                    const std::string where = state + " at " + size.name() + (left_handed ? " LH" : "") +
                                              " view " + std::to_string(static_cast<int>(view));
                    std::string console;
                    testing::Recording frame;
                    // Console output is captured to catch drawing errors reported during the draw.
                    console = testing::console_of([&] {
                        frame = testing::record_frame(size.w, size.h,
                                                      [&](ui::Canvas& c) { f.shell.draw_screen(c); });
                    });
                    EXPECT_EQ(console.find(ui::DRAWING_ERROR), std::string::npos) << where << console;
                    frame = with_chart_lines(std::move(frame), f, size.w, size.h);
                    const size_t checked = testing::expect_clean_layout(frame, f.shell.page_offset_x(), 52,
                                                                        size.w, size.h, where);
                    // At least 12 items must have been checked, so an empty page cannot pass.
                    EXPECT_GE(checked, 12u) << where;
                    expect_texts_in_their_panels(frame, f, size.w, size.h, where);
                    // Chips are left out rather than cut: every tab, chip and button reads whole.
                    if (state != "hostile records") {
                        for (const auto& t : page_texts(frame, f.shell.page_offset_x())) {
                            // Only texts ending above y 100, the bar's tabs, chips and button, are
                            // checked.
                            if (t.y2 > 100) continue;
                            EXPECT_EQ(t.text.find("\u2026"), std::string::npos) << t.text << " at " << where;
                        }
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace twk
