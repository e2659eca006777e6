// The dispersion and gapping page: its series, scales, labels and cards, its tabs and split
// toggle, and the cached picture of the plots, drawn through the shell.
#include "shell_fixture.h"
#include "shots/equipment.h"
#include "snapshot.h"
#include "text_boxes.h"
#include "ui/dispersion_page.h"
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
namespace dp = ui::dispersion;
using dp::DispersionView;

constexpr int W = 1600, H = 900; // page frame: offset 300, avail_w 1300

struct DispersionFixture : ShellFixture {
    DispersionFixture() { ui.view_mode = ui::View::dispersion; }
    explicit DispersionFixture(std::filesystem::path artwork) : ShellFixture(std::move(artwork)) {
        ui.view_mode = ui::View::dispersion;
    }
    ui::DispersionState& view() { return shell.state<ui::DispersionState>(); }
    const ui::DispersionHits& hits() { return shell.hits<ui::DispersionHits>(); }
};

// A shot of the club with the carry and offline given; the ball when one is named.
Json landing(int seed, const std::string& club, double carry, double offline, const std::string& ball = "") {
    Json shot = testing::make_shot(seed, club);
    Json& us = shot["open_golf_coach"]["us_customary_units"];
    us["carry_distance_yards"] = carry;
    us["offline_distance_yards"] = offline;
    if (!ball.empty()) shot["ball"] = ball;
    return shot;
}

dp::Model model_of(ShellFixture& f, bool split) {
    f.shell.shots().refresh();
    return dp::build_model(f.shell.shots(), f.store.session_shots(), f.equipment.current_club, split,
                           f.equipment.balls);
}

std::vector<std::string> names_of(const dp::Model& model) {
    std::vector<std::string> names;
    for (const dp::Series& s : model.series)
        names.push_back(s.name);
    return names;
}

TEST(DispersionModel, SeriesByClubOrByClubAndBall) {
    ShellFixture f;
    f.equipment.balls = {"Tour B X", "Pro V1"};
    f.store.append_shot(landing(1, "7 Iron", 150, 2, "Pro V1"));
    f.store.append_shot(landing(2, "Driver", 240, -5));
    f.store.append_shot(landing(3, "7 Iron", 154, 0, "Tour B X"));
    f.store.append_shot(landing(4, "7 Iron", 148, -1));
    Json object_ball = landing(5, "7 Iron", 152, 0);
    object_ball["ball"] = Json{{"name", "Pro V1"}};
    f.store.append_shot(object_ball);
    Json excluded = landing(6, "PW", 110, 0);
    excluded["excluded"] = true;
    f.store.append_shot(excluded);
    f.store.append_shot(landing(7, "9 Iron", 0, 0)); // no carry
    Json clubless = landing(8, "", 151, 0);
    clubless.erase("club");
    f.store.append_shot(clubless); // the club the next shot gets

    const dp::Model whole = model_of(f, false);
    EXPECT_EQ(names_of(whole), (std::vector<std::string>{"7 Iron", "Driver"}));
    EXPECT_EQ(whole.series[0].points.size(), 5u);
    EXPECT_EQ(whole.series[1].colour, "#58B7B4"); // the longest club in the accent
    EXPECT_EQ(whole.series[0].colour, "#70868C");
    EXPECT_EQ(whole.point_at[5], -1);
    EXPECT_EQ(whole.point_at[6], -1);

    const dp::Model split = model_of(f, true);
    EXPECT_EQ(names_of(split), (std::vector<std::string>{"7 Iron \u00b7 Pro V1", "Driver \u00b7 no ball",
                                                         "7 Iron \u00b7 Tour B X", "7 Iron \u00b7 no ball"}));
    EXPECT_EQ(split.series[3].points.size(), 3u); // shots without a ball never join a named one
    EXPECT_EQ(get_club_color("7 Iron \u00b7 no ball", f.equipment.balls), "#B4C17E");
    EXPECT_EQ(split.series[3].colour, "#B4C17E");
    EXPECT_NE(split.series[0].colour, split.series[2].colour);
    EXPECT_EQ(split.by_carry.front(), 1u);
}

TEST(DispersionModel, ApexAndTotalFallbacks) {
    auto point = [](const Json& us, const Json& top = Json::object()) {
        Json shot = top;
        shot["open_golf_coach"]["us_customary_units"] = us;
        return dp::point_of(shot, 0);
    };
    struct Case {
        Json us, top;
        double apex;
    };
    const std::vector<Case> cases = {
        {{{"carry_distance_yards", 150}, {"apex_height_feet", 90}, {"apex_height_yards", 20}}, {}, 30},
        {{{"carry_distance_yards", 150}, {"apex_height_feet", 0}}, {{"apex_height_feet", 60}}, 20},
        {{{"carry_distance_yards", 150}, {"apex_height_yards", 25}}, {}, 25},
        {{{"carry_distance_yards", 150}, {"peak_height_yards", 40}}, {}, 0.19 * 150}, // estimated
        {{{"carry_distance_yards", 40}, {"peak_height_yards", 40}}, {}, 12},
        {{{"carry_distance_yards", 150}, {"apex_height_feet", "high"}}, {}, 0.19 * 150},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(point(c.us, c.top).apex, c.apex, 1e-9) << c.us.dump();
    const dp::ShotPoint no_total = point({{"carry_distance_yards", 150}});
    EXPECT_EQ(no_total.total, 150);
    EXPECT_EQ(no_total.landing(), 150);
    EXPECT_EQ(point({{"carry_distance_yards", 1e308}}).carry, 1e6);
}

dp::Series series_at(double carry, double offline, size_t count = 1) {
    dp::Series s;
    s.mean_carry = carry;
    s.mean_offline = offline;
    s.min_carry = s.max_carry = carry;
    s.points.assign(count, 0);
    return s;
}

TEST(DispersionModel, ScalesEllipsesAndTheMinimumSpread) {
    dp::Model model;
    model.points = {{0, 150, 150, 3, 30}, {1, 150, 150, 3, 30}, {2, 150, 150, -6, 30}};
    model.series = {series_at(150, 0, 3)};
    model.series[0].sd_offline = 4;
    model.by_carry = {0};
    model.lowest_carry = model.highest_carry = 150;
    model.largest_landing = 150;
    model.largest_apex = 30;
    const dp::Box panel{300, 400, 900, 800};
    const dp::LandingScale s = dp::landing_scale(panel, model);
    EXPECT_EQ(s.plot, (dp::Box{352, 460, 874, 762}));
    EXPECT_DOUBLE_EQ(s.carry_low, 150 - 0.3 * 8);
    EXPECT_DOUBLE_EQ(s.carry_high, 150 + 0.3 * 8);
    // 1.55 x 6 yards against the series' 0 + 2.15 x 4.
    EXPECT_DOUBLE_EQ(s.lateral, 1.08 * 9.3);
    // Identical carries: half-height 2.15 x 1.4 yards.
    const ui::Rect e = dp::series_ellipse(s, model.series[0]);
    const double pixels_per_yard = s.plot.height() / (s.carry_high - s.carry_low);
    EXPECT_NEAR((e.y2 - e.y1) / 2, 2.15 * 1.4 * pixels_per_yard, 1e-9);
    EXPECT_NEAR((e.x2 - e.x1) / 2, 2.15 * 4 / s.lateral * s.plot.width() / 2, 1e-9);

    const dp::TrajectoryScale t = dp::trajectory_scale(panel, model);
    EXPECT_DOUBLE_EQ(t.distance, 1.14 * 150);
    EXPECT_DOUBLE_EQ(t.height, 1.2 * 30);
    const auto flight = dp::flight_points(t, model.points[0]);
    EXPECT_NEAR(flight[20].y, t.plot.y1 - 30 / 36.0 * t.plot.height(), 1e-9); // 4 x apex x 1/4 at the middle
    EXPECT_DOUBLE_EQ(flight.back().x, t.at(150, 0).x);
}

TEST(DispersionModel, NoEighthCardAndNoCardPastTheBottom) {
    dp::Model model;
    for (int i = 0; i < 9; ++i) {
        model.series.push_back(series_at(240 - 15 * i, 0.1 * i));
        model.by_carry.push_back(static_cast<size_t>(i));
    }
    const auto tall = dp::gapping_cards({1400, 105, 1900, 1066}, model);
    ASSERT_EQ(tall.size(), 7u);
    EXPECT_EQ(tall[0].y, 171);
    EXPECT_EQ(tall[1].y, 171 + 82 + 14 + 12);
    EXPECT_EQ(tall[0].gap, "");
    EXPECT_EQ(tall[1].gap, "\u2193 15.0 yd gap");
    // At 1100 x 720 the sixth card would end below h - 14.
    const auto short_column = dp::gapping_cards({770, 105, 1082, 706}, model);
    ASSERT_EQ(short_column.size(), 5u);
    EXPECT_LE(short_column.back().y + dp::CARD_H, 706);

    dp::Series s = series_at(150.4, -2.34);
    s.min_carry = 141.2;
    s.max_carry = 158.4;
    s.sd_carry = 5.24;
    EXPECT_EQ(dp::card_detail(s), "141\u2013158 carry  \u00b7  \u00b15.2 yds  \u00b7  2.3L avg");
    s.mean_offline = 0.15;
    EXPECT_EQ(dp::card_detail(s).substr(dp::card_detail(s).size() - 7), "0.0 avg");
    s.mean_offline = 0.2;
    EXPECT_EQ(dp::card_detail(s).substr(dp::card_detail(s).size() - 8), "0.2R avg");
}

TEST(DispersionModel, LabelsStayInsideAndMoveOffEachOther) {
    // A full bag ten yards apart in a box the size of the 1100 x 720 split plot.
    dp::Model model;
    for (int i = 0; i < 14; ++i) {
        const double carry = 250 - 10 * i;
        model.points.push_back({static_cast<size_t>(i), carry, carry, 0, 30});
        model.series.push_back(series_at(carry, 0));
        model.series.back().name = "Club " + std::to_string(i + 1);
        model.by_carry.push_back(static_cast<size_t>(i));
    }
    model.lowest_carry = 120;
    model.highest_carry = 250;
    const dp::LandingScale scale = dp::landing_scale({318, 381, 770, 706}, model);
    const dp::Measure measure{.width = [](std::string_view t) { return 7.0 * t.size(); },
                              .fit = [](std::string_view t, double) { return std::string(t); },
                              .line_height = 15};
    const auto labels = dp::place_labels(scale, model, measure);
    ASSERT_EQ(labels.size(), 14u);
    // The first label sits where the ellipse puts it.
    const ui::Rect first = dp::series_ellipse(scale, model.series[0]);
    EXPECT_DOUBLE_EQ(labels[0].box.x1,
                     std::min(first.x2 + 10, scale.plot.x1 - 2 - 7.0 * labels[0].text.size()));
    EXPECT_DOUBLE_EQ(labels[0].box.y2, first.y1 - 4);
    size_t moved = 0;
    for (size_t i = 0; i < labels.size(); ++i) {
        ASSERT_TRUE(labels[i].shown) << labels[i].text;
        const ui::Rect& a = labels[i].box;
        EXPECT_GE(a.x1, scale.plot.x0);
        EXPECT_LE(a.x2, scale.plot.x1);
        EXPECT_GE(a.y1, scale.plot.y0);
        EXPECT_LE(a.y2, scale.plot.y1);
        const ui::Rect e = dp::series_ellipse(scale, model.series[i]);
        moved += a.y2 != std::max(scale.plot.y0 + 10, e.y1 - 4);
        // Still beside its own ellipse.
        const double gap_x = std::max({0.0, e.x1 - a.x2, a.x1 - e.x2});
        const double gap_y = std::max({0.0, e.y1 - a.y2, a.y1 - e.y2});
        EXPECT_LE(std::max(gap_x, gap_y), 24.0) << labels[i].text;
        for (size_t j = 0; j < i; ++j) {
            const ui::Rect& b = labels[j].box;
            EXPECT_FALSE(a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2)
                << labels[i].text << " meets " << labels[j].text;
        }
    }
    EXPECT_GT(moved, 0u); // 10 yards is fewer pixels than a label is high here
}

TEST(DispersionPage, EmptySessionShowsTheFrameOnly) {
    DispersionFixture f;
    const RecordingCanvas canvas = f.draw(W, H);
    for (const char* text : {"Split", "Dispersion", "Trajectory", "No shots in session", "Landing Pattern",
                             "Club Gapping & Spread", "sorted by average carry"})
        EXPECT_NE(canvas.find_text(text), nullptr) << text;
    EXPECT_EQ(canvas.find_text("0y"), nullptr);
    EXPECT_FALSE(f.hits().dispersion_split_rect);
    const auto& tabs = f.hits().design_dispersion_tab_rects;
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0].rect, (ui::Rect{318, 61, 434, 91}));
    EXPECT_EQ(tabs[1].rect, (ui::Rect{442, 61, 580, 91}));
    EXPECT_EQ(tabs[2].rect, (ui::Rect{588, 61, 726, 91}));
}

TEST(DispersionPage, TabsAndTheSplitToggleChangeTheView) {
    DispersionFixture f;
    f.equipment.balls = {"Tour B X", "Pro V1"};
    f.store.append_shot(landing(1, "7 Iron", 150, 2, "Pro V1"));
    f.store.append_shot(landing(2, "7 Iron", 154, 0, "Tour B X"));
    f.store.append_shot(landing(3, "7 Iron", 148, -1));

    // An unknown view draws as the split one and is put back to it.
    f.view().dispersion_view_submode = static_cast<DispersionView>(42);
    RecordingCanvas canvas = f.draw(W, H);
    EXPECT_EQ(f.view().dispersion_view_submode, DispersionView::split);
    EXPECT_NE(canvas.find_text("Landing Pattern"), nullptr);
    EXPECT_NE(canvas.find_text("side view \u00b7 session shots"), nullptr);
    const Call* off = canvas.find_text("\u2610 Split by ball");
    ASSERT_NE(off, nullptr);
    const ui::Rect toggle = *f.hits().dispersion_split_rect;
    EXPECT_EQ(toggle.x2, W - 18);
    EXPECT_NEAR(toggle.x2 - toggle.x1, canvas.text_width(off->text, off->font) + 24, 1e-9);

    const ui::Rect side = f.hits().design_dispersion_tab_rects[2].rect;
    f.click((side.x1 + side.x2) / 2, 76, W, H);
    EXPECT_EQ(f.view().dispersion_view_submode, DispersionView::side);
    canvas = f.draw(W, H);
    EXPECT_EQ(canvas.find_text("Landing Pattern"), nullptr);
    EXPECT_NE(canvas.find_text("Trajectory"), nullptr);

    f.click((toggle.x1 + toggle.x2) / 2, 76, W, H);
    EXPECT_TRUE(f.view().dispersion_split_by_ball);
    f.view().dispersion_view_submode = DispersionView::topdown;
    canvas = f.draw(W, H);
    EXPECT_NE(canvas.find_text("\u2611 Split by ball"), nullptr);
    EXPECT_NE(canvas.find_text("7 Iron \u00b7 no ball"), nullptr); // its gapping card
    EXPECT_EQ(canvas.find_text("side view \u00b7 session shots"), nullptr);

    // An open menu takes the click before the page.
    f.ui.menu = ui::Menu::session;
    f.click((toggle.x1 + toggle.x2) / 2, 76, W, H);
    EXPECT_TRUE(f.view().dispersion_split_by_ball);
}

TEST(DispersionPage, NoToggleWithoutBalls) {
    DispersionFixture f;
    f.store.append_shot(landing(1, "7 Iron", 150, 2, "Pro V1"));
    f.view().dispersion_split_by_ball = true;
    const RecordingCanvas canvas = f.draw(W, H);
    EXPECT_EQ(canvas.find_text("\u2611 Split by ball"), nullptr);
    EXPECT_FALSE(f.hits().dispersion_split_rect);
    // Where the toggle would be, a click does nothing.
    f.click(W - 40, 76, W, H);
    EXPECT_TRUE(f.view().dispersion_split_by_ball);
    EXPECT_NE(canvas.find_text("7 Iron"), nullptr); // one club, not split by a ball nobody has
}

TEST(DispersionPage, ThePlotsArePaintedOnceAndTheCurrentShotOverThem) {
    DispersionFixture f;
    for (int i = 0; i < 40; ++i)
        f.store.append_shot(landing(i + 1, i % 2 ? "7 Iron" : "Driver", i % 2 ? 150 : 240, i % 5 - 2));
    f.store.select_shot(7);
    RecordingCanvas canvas = f.draw(W, H);
    const unsigned long long painted = ui::dispersion_layers_painted(f.shell);
    const unsigned long long copies = f.shell.shots().copies_made();
    canvas = f.draw(W, H);
    f.store.select_shot(8);
    canvas = f.draw(W, H);
    EXPECT_EQ(ui::dispersion_layers_painted(f.shell), painted);
    EXPECT_EQ(f.shell.shots().copies_made(), copies);
    // One picture for both plots, then the current shot's flight and dot in the highlight.
    const auto images = [&] {
        size_t n = 0;
        for (const Call& c : canvas.calls())
            n += c.kind == "image" && c.x1 >= 300;
        return n;
    }();
    EXPECT_EQ(images, 1u);
    size_t flights = 0, dots = 0;
    for (const Call& c : canvas.calls()) {
        flights += c.kind == "line" && c.fill == "#D4A24F" && c.width == 3 && c.points.size() == 41;
        dots += c.kind == "oval" && c.fill == "#D4A24F" && c.outline == "#F3F6FA" && c.x2 - c.x1 == 12;
    }
    EXPECT_EQ(flights, 1u);
    EXPECT_EQ(dots, 1u);

    f.store.append_shot(landing(99, "PW", 120, 0));
    f.draw(W, H);
    EXPECT_EQ(ui::dispersion_layers_painted(f.shell), painted + 1);
    f.view().dispersion_view_submode = DispersionView::topdown;
    f.draw(W, H);
    EXPECT_EQ(ui::dispersion_layers_painted(f.shell), painted + 2);
}

TEST(DispersionPage, ThePictureHoldsEveryDotInItsSeriesColour) {
    // The plots' picture, painted with the real painter, against the model it came from.
    DispersionFixture f(ui::asset_dir());
    f.load(snapshot::review_history("full-bag-balls"));
    f.view().dispersion_split_by_ball = true;
    f.view().dispersion_view_submode = DispersionView::topdown;
    QImage image;
    const auto frame = testing::record_frame(
        1920, 1080, [&](ui::Canvas& c) { f.shell.draw_screen(c); }, &image);
    const dp::Model model = model_of(f, true);
    const dp::Regions regions = dp::page_regions(300, 1620, 1080, DispersionView::topdown);
    // One opaque picture over the whole left area.
    EXPECT_TRUE(std::any_of(frame.covers.begin(), frame.covers.end(), [&](const auto& c) {
        return c.x1 == regions.main.x0 && c.y1 == regions.main.y0 && c.x2 >= regions.main.x1;
    }));
    const dp::LandingScale scale = dp::landing_scale(*regions.landing, model);
    size_t matching = 0;
    for (const dp::Series& s : model.series) {
        const QColor want(QString::fromStdString(s.colour));
        for (size_t i : s.points) {
            const QColor seen = image.pixelColor(static_cast<int>(scale.x(model.points[i].offline)),
                                                 static_cast<int>(scale.y(model.points[i].carry)));
            matching += std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()) +
                            std::abs(seen.blue() - want.blue()) <
                        40;
        }
    }
    // A dot may lie under a later one, a label or the current shot's.
    EXPECT_GT(matching, model.points.size() * 7 / 10);
}

TEST(DispersionPage, DamagedShotsDrawWithoutAFailure) {
    DispersionFixture f;
    f.equipment.balls = {"Pro V1"};
    const std::string long_club(200, 'C');
    const std::string long_ball(200, 'B');
    f.store.append_shot(landing(1, "7 Iron", 150, 2));
    f.store.append_shot(landing(2, long_club, 150, 2, long_ball));
    f.store.append_shot(landing(3, long_club, 150, 2, long_ball)); // identical carries
    f.store.append_shot(landing(4, "PW", 1e308, -1e308));
    f.store.append_shot(landing(5, "9 Iron", -20, 0));
    Json nan_shot = landing(6, "8 Iron", 140, 0);
    nan_shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = NAN;
    f.store.append_shot(nan_shot);
    Json text_shot = landing(7, "8 Iron", 140, 0);
    text_shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = "far";
    text_shot["excluded"] = "yes";
    text_shot["ball"] = Json::array({1, 2});
    f.store.append_shot(text_shot);
    for (bool split : {false, true}) {
        f.view().dispersion_split_by_ball = split;
        RecordingCanvas canvas(W, H);
        const std::string console = testing::console_of([&] { canvas = f.draw(W, H); });
        EXPECT_EQ(console.find(ui::DRAWING_ERROR), std::string::npos) << console;
        for (const Call& call : canvas.calls()) {
            for (double v : {call.x1, call.y1, call.x2, call.y2})
                ASSERT_TRUE(std::isfinite(v)) << call.kind << " " << call.text;
        }
        // The long names are cut to their card: nothing runs past the gapping column.
        for (const Call* text : canvas.texts()) {
            const double w = canvas.text_width(text->text, text->font);
            const ui::Point at =
                ui::anchored_top_left(text->x1, text->y1, w, canvas.line_height(text->font), text->anchor);
            EXPECT_LE(at.x + w, W - 18) << text->text;
        }
        // 7 Iron, the long club and the absurd PW take part; the rest do not.
        EXPECT_EQ(model_of(f, split).series.size(), 3u);
    }
}

// The states the page is met in, as session histories.
Json with_hand(Json history, bool left_handed) {
    history["is_left_handed"] = left_handed;
    return history;
}

Json history_of(const Json& shots) {
    return Json{
        {"sessions",
         Json::array({Json{
             {"id", "s"}, {"name", "Gapping"}, {"created_at", "2024-05-04 09:12"}, {"shots", shots}}})}};
}

std::vector<std::pair<std::string, Json>> dispersion_states() {
    Json peak_only = Json::array();
    for (int i = 0; i < 8; ++i) {
        Json shot = landing(i + 1, i % 2 ? "7 Iron" : "PW", 150 - 30 * (i % 2), i - 4);
        Json& us = shot["open_golf_coach"]["us_customary_units"];
        us.erase("apex_height_feet");
        us["peak_height_yards"] = 28;
        peak_only.push_back(shot);
    }
    return {{"no shot", history_of(Json::array())},
            {"one shot", history_of(Json::array({testing::make_shot(1)}))},
            {"full bag with balls", snapshot::review_history("full-bag-balls")},
            {"2000 shots", snapshot::demo_history(2000, false)},
            {"only peak height", history_of(peak_only)},
            {"only SI values", snapshot::review_history("simulator")},
            {"smash clamped", snapshot::review_history("suspect-smash")}};
}

TEST(DispersionPage, NoTextsMeetEachOtherOrALineAtTheUsualWindowSizes) {
    struct Look {
        DispersionView view;
        bool split;
    };
    const Look looks[] = {{DispersionView::split, false},
                          {DispersionView::split, true},
                          {DispersionView::topdown, true},
                          {DispersionView::side, false}};
    for (const auto& [state, history] : dispersion_states()) {
        for (bool left_handed : {false, true}) {
            DispersionFixture f(ui::asset_dir());
            f.load(with_hand(history, left_handed));
            for (const Look& look : looks) {
                // The other views of the big states add nothing the split view did not show.
                if (look.view != DispersionView::split && state != "full bag with balls") continue;
                f.view().dispersion_view_submode = look.view;
                f.view().dispersion_split_by_ball = look.split;
                for (const testing::WindowSize& size : testing::usual_window_sizes()) {
                    f.ui.sidebar_collapsed = size.collapsed;
                    const std::string where = state + " at " + size.name() + (left_handed ? " LH" : "") +
                                              (look.split ? " split by ball" : "") + " view " +
                                              std::to_string(static_cast<int>(look.view));
                    const auto frame =
                        testing::record_frame(size.w, size.h, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
                    const size_t checked = testing::expect_clean_layout(frame, f.shell.page_offset_x(), 52,
                                                                        size.w, size.h, where);
                    EXPECT_GE(checked, 6u) << where; // tabs, titles and subtitles at least

                    // The plots' lines are inside the picture: draw them once more where the
                    // check sees them, with the labels over them.
                    const dp::Regions regions = dp::page_regions(
                        f.shell.page_offset_x(), size.w - f.shell.page_offset_x(), size.h, look.view);
                    const dp::Model model = model_of(f, look.split && !f.equipment.balls.empty());
                    const auto plots = testing::record_frame(size.w, size.h, [&](ui::Canvas& c) {
                        const ui::Font font{ui::ui_font(), 9, true};
                        const dp::Measure measure{
                            .width = [&](std::string_view t) { return c.text_width(t, font); },
                            .fit = [&](std::string_view t,
                                       double room) { return f.shell.text().fit(c, t, font, room); },
                            .line_height = c.line_height(font)};
                        const dp::Plots planned = dp::plan_plots(regions, model, measure);
                        dp::paint_plot_layer(c, model, planned);
                        dp::paint_labels(c, model, planned);
                    });
                    testing::expect_clean_layout(plots, 0, 0, size.w, size.h, where + " (plots)");
                }
            }
        }
    }
}

} // namespace
} // namespace twk
