/*
 * Tests the Overview page and its helpers at three levels: the pure wording and layout functions
 * in ui::overview, full frames drawn through ShellFixture into a RecordingCanvas and checked by
 * each call's kind, text, fill and geometry, and the contact face's click handling. The click
 * tests depend on order: the hit rectangles and face geometry come from `shell.hits` and are only
 * set by a draw, so each test draws before it clicks or reads them. Shots come from `make_shot` or
 * `shot_with` and are appended to or edited in the store, and the next draw reads them again. The
 * final test checks material surfaces pixel by pixel.
 */
#include "analytics/plausibility.h"
#include "analytics/strike.h"
#include "shell_fixture.h"
#include "snapshot.h"
#include "text_boxes.h"
#include "ui/canvas_widget.h"
#include "ui/overview_page.h"
#include "ui/overview_parts.h"
#include "ui/theme.h"
#include "ui/tokens.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::RecordingCanvas;
using Call = RecordingCanvas::Call;
namespace ov = ui::overview;

// With the default offset of 300, `layout_for` gives a page 1300 wide.
constexpr int W = 1600, H = 900; // page frame: offset 300, avail_w 1300

// An empty `match` accepts every call of the kind, so `calls_of(canvas, "line")` returns all
// lines.
std::vector<const Call*> calls_of(const RecordingCanvas& canvas, const std::string& kind,
                                  const std::function<bool(const Call&)>& match = {}) {
    std::vector<const Call*> found;
    for (const Call& call : canvas.calls()) {
        if (call.kind == kind && (!match || match(call))) found.push_back(&call);
    }
    return found;
}

std::vector<const Call*> texts_named(const RecordingCanvas& canvas, const std::string& text) {
    return calls_of(canvas, "text", [&](const Call& c) { return c.text == text; });
}

// A shot hit with the 7 iron: carry, offline and start angle as given, everything else usual.
Json shot_with(double carry, double offline, double hla, const std::string& club = "7 Iron") {
    // The seed is carry * 10 + offline truncated to an int, e.g. 152.34 and -3.46 give 1519, so
    // different shots get different base values.
    Json shot = testing::make_shot(static_cast<int>(carry * 10 + offline), club);
    shot["horizontal_launch_angle_degrees"] = hla;
    shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = carry;
    shot["open_golf_coach"]["us_customary_units"]["offline_distance_yards"] = offline;
    return shot;
}

// The page width is the window width minus the offset; 52 is passed as the header height, matching
// the header skipped in later checks.
ov::Layout layout_for(int w = W, int h = H, double offset = 300) {
    return ov::page_layout(offset, w - offset, h, 52);
}

TEST(OverviewTexts, LateralAndDeliveryWording) {
    // Magnitudes of 0.12 or less read "0.0" with no side, while 0.13 already reads "0.1R"; larger
    // values round to one decimal with L or R.
    const std::vector<std::pair<double, std::string>> sides = {
        {0.10, "0.0"}, {-0.12, "0.0"}, {-3.46, "3.5L"}, {12.04, "12.0R"}, {0.13, "0.1R"}};
    for (const auto& [value, text] : sides)
        EXPECT_EQ(ov::side_text(value), text) << value;
    EXPECT_EQ(ov::hla_text(0.04), "0.0\u00b0");
    EXPECT_EQ(ov::hla_text(-2.26), "2.3\u00b0 L");
    EXPECT_EQ(ov::movement_text(4.21), "4.2 yds R");
    EXPECT_EQ(ov::movement_text(-0.1), "0.1 yds");
    EXPECT_EQ(ov::direction_text(-1.6), "Right \u2192 Left");
    EXPECT_EQ(ov::direction_text(1.5), "Minimal curve");
    EXPECT_EQ(ov::shape_bucket(-1.51), ov::Bucket::draw);
    EXPECT_EQ(ov::shape_bucket(1.51), ov::Bucket::fade);

    // The takeaway follows which values are known: neither known gives the not-reported line, face
    // only gives "Path not reported", and with both, path -0.71 reads out-to-in while 0.7 reads
    // neutral; face -0.61 is closed, 0.6 nearly square and 2 open.
    ui::ShotValues v;
    EXPECT_EQ(ov::delivery_takeaway(v), "Club delivery not reported by this source");
    v.face_to_path_known = true;
    v.face_to_path = 0.6;
    EXPECT_EQ(ov::delivery_takeaway(v), "Path not reported \u00b7 face nearly square to path");
    v.club_path_known = true;
    v.club_path = -0.71;
    v.face_to_path = -0.61;
    EXPECT_EQ(ov::delivery_takeaway(v), "Out-to-in delivery \u00b7 face closed to path");
    v.club_path = 0.7;
    v.face_to_path = 2;
    EXPECT_EQ(ov::delivery_takeaway(v), "Neutral path \u00b7 face open to path");
    EXPECT_EQ(ov::path_text(-2.04, true), "2.0\u00b0 out\u2192in");
    EXPECT_EQ(ov::path_text(0.0, true), "0.0\u00b0 in\u2192out");
    EXPECT_EQ(ov::face_text(1.0, false), "not measured");
    EXPECT_EQ(ov::axis_text(-3.0), "3.0\u00b0 L");

    EXPECT_EQ(ov::mix_percent(1, 8), 12); // 12.5 rounds to even
    EXPECT_EQ(ov::mix_percent(3, 8), 38); // 37.5 too
    EXPECT_EQ(ov::mix_percent(1, 4), 25);
    // One value has no spread. The figures match the population SD: {6000, 7000} has mean 6500 and
    // SD 500; {1, 2, 3, 4} has variance 1.25 and SD 1.118, shown as 1.1.
    EXPECT_EQ(ov::spread_text({150.0}, "yds", 1), "SD \u2014");
    EXPECT_EQ(ov::spread_text({6000, 7000}, "rpm", 0), "SD 500 rpm");
    EXPECT_EQ(ov::spread_text({1, 2, 3, 4}, "yds", 1), "SD 1.1 yds");
}

TEST(OverviewLayout, ColumnsAndTheSessionBand) {
    // The band needs 170 px below the main area: at a page width of 850 a canvas of 790 has it,
    // 780 does not; the main area never shrinks below 350.
    EXPECT_FALSE(ov::page_layout(300, 850, 780, 52).session_band);
    EXPECT_TRUE(ov::page_layout(300, 850, 790, 52).session_band);
    EXPECT_EQ(ov::page_layout(300, 850, 720, 52).main_h, 350);

    // At 1920 x 1080 the page is 1620 wide and the inner width is 1620 - 2 * 24 = 1572; main_y0 =
    // 66 + 164 + 20 = 250 and the split sits 55% of the way down the 562 px main area.
    const ov::Layout l = layout_for(1920, 1080);
    EXPECT_EQ(l.margin, 24);
    EXPECT_EQ(l.gap, 20);
    EXPECT_EQ(l.y0, 66);
    EXPECT_EQ(l.top_h, 164);
    EXPECT_EQ(l.main_y0, 250);
    EXPECT_EQ(l.main_y1, 812);
    EXPECT_DOUBLE_EQ(l.dispersion.x1 - l.dispersion.x0, 0.40 * 1572);
    EXPECT_DOUBLE_EQ(l.shape.x0, l.dispersion.x1 + 20);
    EXPECT_DOUBLE_EQ(l.delivery.x1, 1920 - 24);
    EXPECT_DOUBLE_EQ(l.split, 250 + 0.55 * 562);
    EXPECT_TRUE(l.session_band);
    EXPECT_EQ(l.band.y0, 812 + 20 - 7);
    EXPECT_EQ(l.band.y1, 1064);
}

// With no shot only the invitation draws, and the contact face records no hit rectangle.
TEST(OverviewPage, WithoutAShotOnlyTheInvitation) {
    ShellFixture f;
    const RecordingCanvas canvas = f.draw(W, H);
    EXPECT_NE(canvas.find_text("READY FOR SHOT"), nullptr);
    for (const char* text : {"Movement", "Shot Shape", "Club Delivery", "Session Trends"}) {
        EXPECT_EQ(canvas.find_text(text), nullptr) << text;
    }
    EXPECT_FALSE(f.shell.hits<ui::ContactFaceHits>().face);
}

TEST(OverviewPage, OneShot) {
    ShellFixture f;
    f.store.append_shot(shot_with(152.34, -3.46, 1.0));
    const RecordingCanvas canvas = f.draw(W, H);
    const ov::Layout l = layout_for();
    ASSERT_EQ(canvas.find_text("READY FOR SHOT"), nullptr);

    // Ribbon: identity and the six metrics.
    const Call* number = canvas.find_text("Shot 1");
    ASSERT_NE(number, nullptr);
    // Ribbon positions are fixed offsets from the layout's x0 and y0, so they follow the page
    // offset.
    EXPECT_EQ(number->x1, l.x0 + 24);
    EXPECT_EQ(number->y1, l.y0 + 22);
    EXPECT_EQ(number->fill, ui::theme::color(ui::theme::Role::TEXT_2));
    const auto club =
        calls_of(canvas, "text", [&](const Call& c) { return c.text == "7 Iron" && c.y1 == l.y0 + 19; });
    ASSERT_EQ(club.size(), 1u);
    EXPECT_EQ(club[0]->fill, "#78C4C1");
    const auto name =
        calls_of(canvas, "text", [&](const Call& c) { return c.text == "Draw" && c.y1 == l.y0 + 58; });
    ASSERT_EQ(name.size(), 1u);
    EXPECT_EQ(name[0]->font.size, 28); // the shot name at its largest size
    const Call* carry = canvas.find_text("152.3");
    ASSERT_NE(carry, nullptr);
    EXPECT_EQ(carry->font.size, 29);
    EXPECT_EQ(carry->y1, l.y0 + 22 + 29);
    EXPECT_NE(canvas.find_text("3.5L"), nullptr); // offline, also the one-decimal side text
    EXPECT_NE(canvas.find_text("1.0\u00b0 R"), nullptr);
    // The six metric columns share the width from x0 + 270 to x1, and the five separators sit on
    // the boundaries between them.
    const double step = (l.x1 - (l.x0 + 270)) / 6;
    for (int k = 1; k <= 5; ++k) {
        const double x = l.x0 + 270 + k * step;
        EXPECT_EQ(
            calls_of(canvas, "line", [&](const Call& c) { return c.x1 == x && c.fill == "#1A1D22"; }).size(),
            1u)
            << "separator " << k;
    }

    // One landing: the ellipse's half-axes are 2.146 x 2.0 laterally and 2.146 x 2.5 in carry.
    const auto ellipse = calls_of(canvas, "oval", [](const Call& c) { return c.outline == "#4A9B9B"; });
    ASSERT_EQ(ellipse.size(), 1u);
    const double k = ov::confidence_k();
    EXPECT_NEAR(k, 2.146, 0.001);
    const ov::Box& d = l.dispersion;
    const double pw = (d.x1 - 20) - (d.x0 + 58);
    const double ph = (d.y1 - 62) - (d.y0 + 64);
    const double omax = 1.05 * std::max({5.0, 3.46, 3.46 + 2 * k});
    EXPECT_NEAR(ellipse[0]->x2 - ellipse[0]->x1, 2 * 2 * k / (2 * omax) * pw, 1e-6);
    const double span = 2 * 2.5 * k; // larger than 8 yards
    EXPECT_NEAR(ellipse[0]->y2 - ellipse[0]->y1, 2 * 2.5 * k / (span * 1.12) * ph, 1e-6);
    const auto gold =
        calls_of(canvas, "oval", [](const Call& c) { return c.fill == "#D4A24F" && c.x2 - c.x1 == 18; });
    EXPECT_EQ(gold.size(), 1u);
    EXPECT_NE(canvas.find_text("Session (1)"), nullptr);
    EXPECT_NE(canvas.find_text("90% confidence"), nullptr);

    // Shape: the ball started right and bent left: a draw.
    const double start = std::tan(std::numbers::pi / 180) * 152.34;
    EXPECT_NE(canvas.find_text(ov::movement_text(-3.46 - start)), nullptr);
    EXPECT_NE(canvas.find_text("\u00b7  Right \u2192 Left"), nullptr);
    for (const char* entry : {"Draw 100%", "Straight 0%", "Fade 0%"})
        EXPECT_NE(canvas.find_text(entry), nullptr);

    // Session: one shot has no spread and no sparkline.
    EXPECT_NE(canvas.find_text("1 shots"), nullptr);
    EXPECT_NE(canvas.find_text("Last 1 shots"), nullptr);
    // With one shot, each of the six session metrics shows the no-spread dash.
    EXPECT_EQ(texts_named(canvas, "SD \u2014").size(), 6u);
    EXPECT_TRUE(
        calls_of(canvas, "line", [&](const Call& c) { return c.smooth && c.y1 > l.band.y0; }).empty());
    EXPECT_NE(canvas.find_text("Avg 152.3 yds"), nullptr);
}

// The missing key, the empty object and the empty string each count as not measured, which gives
// three "not measured" texts and a dashed vertical placeholder instead of the path and face
// labels.
TEST(OverviewPage, MissingDeliveryValues) {
    ShellFixture f;
    Json shot = testing::make_shot(3);
    Json& ogc = shot["open_golf_coach"];
    ogc.erase("club_path_degrees");
    ogc["club_face_to_path_degrees"] = Json::object(); // an empty map is not a measurement
    ogc["club_face_to_target_degrees"] = "";
    f.store.append_shot(shot);
    const RecordingCanvas canvas = f.draw(W, H);
    EXPECT_NE(canvas.find_text("Club delivery not reported by this source"), nullptr);
    const auto unmeasured = texts_named(canvas, "not measured");
    ASSERT_EQ(unmeasured.size(), 3u);
    for (const Call* call : unmeasured)
        EXPECT_EQ(call->fill, ui::theme::color(ui::theme::Role::TEXT_3));
    const Call* na = canvas.find_text("PATH N/A");
    ASSERT_NE(na, nullptr);
    EXPECT_TRUE(calls_of(canvas, "line", [](const Call& c) {
                    return c.dash == std::vector<double>{3, 5} && c.width == 2 && c.x1 == c.x2;
                }).size() == 1);
    EXPECT_EQ(canvas.find_text("PATH"), nullptr);
    EXPECT_EQ(canvas.find_text("FACE"), nullptr);
    EXPECT_NE(canvas.find_text("Spin Axis"), nullptr);

    // A path without a face reading.
    f.store.edit_shot(0)["open_golf_coach"]["club_path_degrees"] = 2.0;
    const RecordingCanvas with_path = f.draw(W, H);
    EXPECT_NE(with_path.find_text("In-to-out delivery \u00b7 face not reported"), nullptr);
    EXPECT_NE(with_path.find_text("2.0\u00b0 in\u2192out"), nullptr);
    EXPECT_EQ(texts_named(with_path, "not measured").size(), 2u);
}

// The path arrow's tip and the PATH label's anchor for a golfer of the given hand.
std::pair<double, ui::Anchor> path_tip(bool left_handed) {
    ShellFixture f;
    f.equipment.is_left_handed = left_handed;
    Json shot = shot_with(150, -3.46, -1.0);
    shot["open_golf_coach"]["club_path_degrees"] = Json{{"right_handed", 3.0}, {"left_handed", 3.0}};
    shot["open_golf_coach"]["club_face_to_target_degrees"] =
        Json{{"right_handed", 2.0}, {"left_handed", 2.0}};
    f.store.append_shot(shot);
    const RecordingCanvas canvas = f.draw(W, H);
    const auto arrows =
        calls_of(canvas, "line", [](const Call& c) { return c.arrow == ui::Arrow::last && c.width == 3; });
    EXPECT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0]->arrow_shape, (ui::ArrowShape{11, 13, 5}));
    const Call* label = canvas.find_text("PATH");
    EXPECT_EQ(canvas.find_text("3.0\u00b0 in\u2192out") != nullptr, true) << "the value keeps its meaning";
    EXPECT_NE(canvas.find_text("3.5L"), nullptr) << "offline stays left for both hands";
    EXPECT_EQ(f.shell.hits<ui::ContactFaceHits>().geometry->left_handed, left_handed);
    const double centre = (arrows[0]->points[0].x + arrows[0]->points[1].x) / 2;
    return {arrows[0]->points[1].x - centre, label->anchor};
}

TEST(OverviewPage, LeftHandedGolferSeesTheDeliveryMirrored) {
    const auto [right_dx, right_anchor] = path_tip(false);
    const auto [left_dx, left_anchor] = path_tip(true);
    EXPECT_GT(right_dx, 0);
    EXPECT_NEAR(left_dx, -right_dx, 1e-9);
    EXPECT_EQ(right_anchor, ui::Anchor::w);
    EXPECT_EQ(left_anchor, ui::Anchor::e);
}

// The first shot's smash confidence is clamped, so club speed and smash show "--" in three places.
TEST(OverviewPage, ASuspectSmashHidesTheDerivedClubSpeed) {
    ShellFixture f;
    Json shot = testing::make_shot(5);
    // A high, spinless launch drives the device's impact model onto its floor.
    shot["ball_speed_meters_per_second"] = 35.0;
    shot["vertical_launch_angle_degrees"] = 60.0;
    shot["total_spin_rpm"] = 500.0;
    ASSERT_TRUE(smash_confidence_of(shot).clamped);
    f.store.append_shot(shot);
    const RecordingCanvas canvas = f.draw(W, H);
    const auto dashes = texts_named(canvas, "--");
    ASSERT_EQ(dashes.size(), 3u); // the ribbon's club speed, the session's club speed and smash
    for (const Call* call : dashes)
        EXPECT_EQ(call->fill, ui::theme::color(ui::theme::Role::TEXT_3));

    // One clean shot of the club brings the averages back.
    f.store.append_shot(testing::make_shot(6));
    // The suspect shot stays selected: the ribbon still shows its dash, while the session values
    // now have a clean shot to average.
    f.store.select_shot(0);
    const RecordingCanvas mixed = f.draw(W, H);
    EXPECT_EQ(texts_named(mixed, "--").size(), 1u);
}

TEST(OverviewPage, ALongSessionReadsOnlyTheClubsShots) {
    ShellFixture f;
    const std::vector<std::string> clubs = {"Driver", "3 Wood", "5 Iron", "7 Iron", "9 Iron", "PW", "SW"};
    // 2000 = 7 * 285 + 5, so clubs 0–4 get 286 shots each; the 9 Iron is index 4 and gets 286.
    f.add_shots(2000, clubs);      // the last one (1999 % 7 = 4) is a 9 iron
    f.aim.set_aim_offset(1.5);     // every view is a corrected copy
    f.ui.sidebar_collapsed = true; // the drawer's cards would read other clubs' shots
    const unsigned long long before = f.shell.shots().copies_made();
    const RecordingCanvas canvas = f.draw(1920, 1080);
    const size_t club_shots = 2000 / clubs.size() + (4 < 2000 % clubs.size() ? 1 : 0);
    EXPECT_NE(canvas.find_text("9 Iron \u00b7 carry landing pattern"), nullptr);
    EXPECT_NE(canvas.find_text("Session (" + std::to_string(club_shots) + ")"), nullptr);
    EXPECT_NE(canvas.find_text(std::to_string(club_shots) + " shots"), nullptr);
    EXPECT_NE(canvas.find_text("Last 16 shots"), nullptr);
    EXPECT_EQ(
        calls_of(canvas, "line", [](const Call& c) { return c.smooth && c.points.size() == 16; }).size(), 6u);
    // Copying at most the club's shots plus one means the other clubs' shots were never corrected
    // for this draw.
    EXPECT_LE(f.shell.shots().copies_made() - before, club_shots + 1)
        << "only the club's shots are corrected";
    const auto session_dots =
        calls_of(canvas, "oval", [](const Call& c) { return c.fill == "#587D88" && c.x2 - c.x1 == 9; });
    // Every club shot except the current one draws a session dot.
    EXPECT_EQ(session_dots.size(), club_shots - 1);

    // Everything stays inside the page frame.
    for (const Call* text : canvas.texts()) {
        // Texts in the header (y < 52) and the rail (x < 92) are skipped.
        if (text->y1 < 52 || text->x1 < 92) continue; // header and rail
        EXPECT_LE(text->x1, 1920) << text->text;
        EXPECT_LE(text->y1, 1080) << text->text;
    }

    // A second redraw builds no material again and copies nothing.
    const unsigned long long builds = f.shell.surfaces().builds();
    const unsigned long long copies = f.shell.shots().copies_made();
    f.draw(1920, 1080);
    EXPECT_EQ(f.shell.surfaces().builds(), builds);
    EXPECT_EQ(f.shell.shots().copies_made(), copies);
    f.draw(1600, 900);
    EXPECT_EQ(f.shell.surfaces().builds(), builds + 2) << "a new size builds the page and ribbon again";
}

TEST(OverviewPage, ExcludedShotsLeaveThePlots) {
    ShellFixture f;
    Json driver = shot_with(240, 5, 0, "Driver");
    for (int i = 0; i < 3; ++i) {
        Json iron = shot_with(150 + i, 1, 0);
        iron["excluded"] = true;
        f.store.append_shot(iron);
    }
    f.store.append_shot(shot_with(160, 2, 0, "PW"));
    f.store.append_shot(driver);
    // Indices 0–2 are the excluded irons, 3 is the wedge and 4 is the driver, now excluded too.
    f.store.edit_shot(4)["excluded"] = true;
    // The current driver shot is excluded and so is every 7 iron: the page falls back to the
    // shots still counted, here the wedge.
    RecordingCanvas canvas = f.draw(W, H);
    EXPECT_NE(canvas.find_text("Session (1)"), nullptr);
    EXPECT_NE(canvas.find_text("1 shots"), nullptr);
    EXPECT_EQ(calls_of(canvas, "oval", [](const Call& c) { return c.outline == "#4A9B9B"; }).size(), 1u);

    // Once the wedge is excluded no shot is counted: the confidence and shape-mix parts go, while
    // the dispersion header still names the current driver.
    f.store.edit_shot(3)["excluded"] = true;
    canvas = f.draw(W, H);
    EXPECT_EQ(canvas.find_text("90% confidence"), nullptr);
    EXPECT_EQ(canvas.find_text("Session Shape Mix"), nullptr);
    EXPECT_NE(canvas.find_text("Dispersion"), nullptr);
    EXPECT_NE(canvas.find_text("Driver \u00b7 carry landing pattern"), nullptr);
}

TEST(ContactFace, AClickMarksTheStrikeAndClearMarkRemovesIt) {
    ShellFixture f;
    f.add_shots(2);
    f.draw(W, H);
    const ui::Rect face = *f.shell.hits<ui::ContactFaceHits>().face;
    const FaceGeometry geometry = *f.shell.hits<ui::ContactFaceHits>().geometry;
    EXPECT_FALSE(f.shell.hits<ui::ContactFaceHits>().clear);

    // The click is stored on the current shot (index 1) at the half-millimetre steps -3.5 and 0.5,
    // and is written to the history file.
    const auto [sx, sy] = geometry.mm_to_px(-3.26, 0.74);
    EXPECT_TRUE(face.contains(sx, sy));
    f.shell.handle_mouse_press(sx, sy);
    const Json& stored = f.store.session_shots()[1];
    ASSERT_TRUE(stored.contains("marked_contact"));
    EXPECT_EQ(stored["marked_contact"]["horizontal_mm"], -3.5);
    EXPECT_EQ(stored["marked_contact"]["vertical_mm"], 0.5);
    EXPECT_NE(testing::read_file(f.history.history_path()).find("marked_contact"), std::string::npos);

    RecordingCanvas canvas = f.draw(W, H);
    EXPECT_NE(canvas.find_text("Marked by you"), nullptr);
    EXPECT_NE(canvas.find_text("Toe \u00b7 3.5 mm / High \u00b7 0.5 mm"), nullptr);
    const auto dot = calls_of(canvas, "oval", [](const Call& c) { return c.fill == ui::tokens::TEAL_TEXT; });
    ASSERT_EQ(dot.size(), 1u);
    const Call* link = canvas.find_text("clear mark");
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(f.shell.hits<ui::ContactFaceHits>().clear);
    // The clear link's hit rectangle starts 4 px left of its text.
    EXPECT_EQ(f.shell.hits<ui::ContactFaceHits>().clear->x1, link->x1 - 4);

    // Off the playable face: taken, nothing marked.
    const auto [tx, ty] = geometry.mm_to_px(-25, 0);
    // The click is only tried when the point falls inside the face rectangle; the earlier mark
    // must stay unchanged.
    if (face.contains(tx, ty)) {
        f.shell.handle_mouse_press(tx, ty);
        EXPECT_EQ(f.store.session_shots()[1]["marked_contact"]["horizontal_mm"], -3.5);
    }

    const ui::Rect clear = *f.shell.hits<ui::ContactFaceHits>().clear;
    f.shell.handle_mouse_press(clear.x1 + 2, clear.y1 + 2);
    EXPECT_FALSE(f.store.session_shots()[1].contains("marked_contact"));
    canvas = f.draw(W, H);
    EXPECT_NE(canvas.find_text("Approximate"), nullptr);
    EXPECT_EQ(canvas.find_text("clear mark"), nullptr);
}

TEST(ContactFace, AReportedStrikeIgnoresClicks) {
    ShellFixture f;
    Json shot = testing::make_shot(8);
    shot["open_golf_coach"]["face_impact"] = Json{{"x_mm", 4.2}};
    f.store.append_shot(shot);
    f.draw(W, H);
    const ui::Rect face = *f.shell.hits<ui::ContactFaceHits>().face;
    // A click inside the face returns true even though nothing is stored; a click outside returns
    // false, leaving it to other handlers.
    EXPECT_TRUE(ui::handle_face_click(f.shell, (face.x1 + face.x2) / 2, (face.y1 + face.y2) / 2));
    EXPECT_FALSE(f.store.session_shots()[0].contains("marked_contact"));
    EXPECT_FALSE(ui::handle_face_click(f.shell, face.x1 - 5, face.y1))
        << "outside the face is not the face's";

    const RecordingCanvas canvas = f.draw(W, H);
    EXPECT_NE(canvas.find_text("Contact reported"), nullptr);
    EXPECT_NE(canvas.find_text("Heel \u00b7 4.2 mm / Not reported"), nullptr);
    // Only one coordinate: nothing is located, so the estimate stands in.
    EXPECT_EQ(calls_of(canvas, "oval", [](const Call& c) { return c.stipple == ui::Stipple::gray25; }).size(),
              1u);

    f.store.edit_shot(0)["open_golf_coach"]["face_impact"] = Json{{"x_mm", 4.2}, {"y_mm", -2.0}};
    const RecordingCanvas both = f.draw(W, H);
    EXPECT_EQ(
        calls_of(both, "oval",
                 [](const Call& c) { return c.fill == ui::tokens::GOLD && c.outline == ui::tokens::TEXT; })
            .size(),
        1u);
}

TEST(ContactFace, TheEstimateLearnsFromMarksInEverySession) {
    ShellFixture f;
    for (int seed : {11, 12, 13})
        f.store.append_shot(testing::make_shot(seed));
    // The two marks average to (3, -2), where the estimate disc must be centred even though the
    // active session is a later one.
    f.store.edit_shot(0)["marked_contact"] = marked_contact_record(2.0, -1.0, "2024-05-04T10:00:00");
    f.store.edit_shot(1)["marked_contact"] = marked_contact_record(4.0, -3.0, "2024-05-04T10:01:00");
    f.store.create_new_session("Later");
    f.store.append_shot(testing::make_shot(14));
    const RecordingCanvas canvas = f.draw(1920, 1080);
    EXPECT_NE(canvas.find_text("Approximate"), nullptr);
    EXPECT_NE(canvas.find_text("EST \u00b7 usual spot from 2 marks \u00b7 click the face to mark it"),
              nullptr);
    const auto disc =
        calls_of(canvas, "oval", [](const Call& c) { return c.stipple == ui::Stipple::gray25; });
    ASSERT_EQ(disc.size(), 1u);
    EXPECT_EQ(disc[0]->fill, ui::tokens::TEAL);
    const FaceGeometry geometry = *f.shell.hits<ui::ContactFaceHits>().geometry;
    const auto [x, y] = geometry.mm_to_px(3.0, -2.0);
    EXPECT_NEAR((disc[0]->x1 + disc[0]->x2) / 2, x, 1e-9);
    EXPECT_NEAR((disc[0]->y1 + disc[0]->y2) / 2, y, 1e-9);
    // The disc's diameter is 2 * 5 mm scaled by the face's px_per_mm.
    EXPECT_NEAR(disc[0]->x2 - disc[0]->x1, 2 * 5.0 * geometry.px_per_mm(), 1e-9); // the smallest radius

    // The marks of the active session show as faint rings beside the strike.
    f.store.switch_session(0);
    const RecordingCanvas first = f.draw(1920, 1080);
    EXPECT_EQ(calls_of(first, "oval", [](const Call& c) { return c.outline == ui::tokens::PAGE_BG; }).size(),
              2u);
}

TEST(OverviewPage, BoardsLineFitsOrGoes) {
    ShellFixture f;
    Json shot = testing::make_shot(4);
    shot["pressure_metrics"] = Json{{"pct_left_at_impact", 61.5}, {"peak_torque_nm", 142.36}};
    f.store.append_shot(shot);
    RecordingCanvas canvas = f.draw(1920, 1080);
    const Call* label = canvas.find_text("Boards");
    ASSERT_NE(label, nullptr);
    // 61.5 rounds to 62% and 142.36 to 142.4; the line must sit below its label and end above the
    // split.
    const Call* line = canvas.find_text("62% lead foot \u00b7 142.4 N\u00b7m peak");
    ASSERT_NE(line, nullptr);
    EXPECT_GT(line->y1, label->y1);
    EXPECT_LE(line->y1 + canvas.line_height(line->font), layout_for(1920, 1080).split);
}

TEST(OverviewPage, NoTextsMeetEachOtherOrALineAtTheUsualWindowSizes) {
    // Each hand loads a 60-shot demo history, selects the last shot and draws every usual window
    // size; `expect_clean_layout` returns how many texts it checked, and more than 40 means the
    // page really drew.
    for (bool left_handed : {false, true}) {
        ShellFixture f(ui::asset_dir());
        testing::write_file(f.dir / "history.json", dump_json(snapshot::demo_history(60, left_handed)));
        f.history.load_session_history();
        f.store.select_shot(59);
        f.equipment.is_left_handed = left_handed;
        for (const testing::WindowSize& size : testing::usual_window_sizes()) {
            f.ui.sidebar_collapsed = size.collapsed;
            const auto frame = testing::record_frame(size.w, size.h, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
            const size_t checked = testing::expect_clean_layout(frame, f.shell.page_offset_x(), 52, size.w, size.h,
                                                                size.name() + (left_handed ? " LH" : ""));
            EXPECT_GT(checked, 40u);
        }
    }
}

TEST(Materials, SameSizeSamePixelsAndEveryLayerShows) {
    // Two surfaces with the same size and material must match pixel for pixel, while the ribbon
    // material must differ.
    const ui::Bitmap a = ui::material_surface(320, 200, ui::PAGE_MATERIAL);
    const ui::Bitmap b = ui::material_surface(320, 200, ui::PAGE_MATERIAL);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_NE(a.pixels, ui::material_surface(320, 200, ui::RIBBON_MATERIAL).pixels);
    double top = 0, bottom = 0;
    for (int x = 0; x < 320; ++x) {
        // Averages the second-lowest byte of each pixel along the top and bottom rows; the top
        // average must exceed the bottom by more than 10.
        top += (a.at(x, 0) >> 8 & 0xFF) / 320.0;
        bottom += (a.at(x, 199) >> 8 & 0xFF) / 320.0;
    }
    // Every pixel's top byte must be 0xFF.
    for (std::uint32_t p : a.pixels)
        EXPECT_EQ(p >> 24, 0xFFu);
    // Lighter at the top as the gradient says (green 0x27 against 0x15).
    EXPECT_GT(top, bottom + 10);
    // Textured, not flat: the mottle, fibres and grain move a good share of the pixels away
    // from the bare gradients.
    ui::Material bare = ui::PAGE_MATERIAL;
    // With mottle, fibres and grain set to zero the surface shows only its gradients; more than a
    // quarter of the textured pixels must differ from it.
    bare.mottle = bare.fibres = bare.grain = 0;
    const ui::Bitmap gradient = ui::material_surface(320, 200, bare);
    size_t moved = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        moved += a.pixels[i] != gradient.pixels[i];
    EXPECT_GT(moved, a.pixels.size() / 4);
}

} // namespace
} // namespace twk
