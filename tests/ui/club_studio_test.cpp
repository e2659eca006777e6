/*
 * Tests the Club studio in two layers. The first is the pure helpers in ui::studio and ui: offline
 * wording and colour role, delivery wording by hand, spin and launch readings, panel geometry and
 * scales, arc height, rotation and the strike estimate line. The second is the page drawn through
 * ShellFixture onto a RecordingCanvas or a recorded frame. history_of and load put a history into
 * the fixture's real store through history.json, select a shot and set the hand; each page test
 * does this before switching the view and drawing. Contact panel clicks are checked against what
 * is written back to history.json. The final tests run many page states, and damaged records, at
 * every usual size for the Club studio and Divot focus views.
 */
#include "analytics/strike.h"
#include "shell_fixture.h"
#include "snapshot.h"
#include "text_boxes.h"
#include "ui/club_studio_page.h"
#include "ui/contact_panel.h"
#include "ui/overview_page.h"
#include "ui/theme.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::RecordingCanvas;
using Call = RecordingCanvas::Call;
using Role = ui::theme::Role;
namespace studio = ui::studio;

// Stands in wherever a reading is not a number, for the helpers and for damaged JSON.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A one-session history holding the given shots, right-handed unless told otherwise.
Json history_of(const Json& shots, bool left_handed = false) {
    Json session = {{"id", "s"}, {"name", "Studio"}, {"created_at", "2024-05-06 18:00"}, {"shots", shots}};
    return Json{{"sessions", Json::array({session})}, {"is_left_handed", left_handed}};
}

// Loads the history into the fixture's real store, makes a shot current and sets the hand.
void load(ShellFixture& f, const Json& history, int select = -1, bool left_handed = false) {
    testing::write_file(f.dir / "history.json", dump_json(history));
    f.history.load_session_history();
    if (select >= 0) f.store.select_shot(select);
    f.equipment.is_left_handed = left_handed;
}

// Unlike find_text, collects every text call that matches exactly, so repeated readings can be
// counted.
std::vector<const Call*> texts_of(const RecordingCanvas& canvas, const std::string& text) {
    std::vector<const Call*> found;
    for (const Call* call : canvas.texts())
        if (call->text == text) found.push_back(call);
    return found;
}

// Only the path and the face-to-path values and their known flags are set; all other fields keep
// their defaults.
ui::ShotValues values_with(double path, bool path_known, double face_to_path, bool face_known) {
    ui::ShotValues v;
    v.club_path = path;
    v.club_path_known = path_known;
    v.face_to_path = face_to_path;
    v.face_to_path_known = face_known;
    return v;
}

// Values under 0.05 yards either way round to "0.0 STRAIGHT" with no side or unit. The role does
// not follow the shown number alone: 4.0 right is TEXT while 4.04 left, shown as 4.0, is WARN.
// 12.0 right is WARN and 12.5 left is DANGER. NaN shows an em dash and stays TEXT.
TEST(ClubStudioChecks, OfflineWordingAndColour) {
    struct Case {
        double offline;
        const char* text;
        Role role;
    };
    const Case cases[] = {
        {0.08, "0.0 STRAIGHT", Role::TEXT}, {-0.1, "0.0 STRAIGHT", Role::TEXT},
        {4.0, "4.0 R YDS", Role::TEXT},     {-4.04, "4.0 L YDS", Role::WARN},
        {12.0, "12.0 R YDS", Role::WARN},   {-12.5, "12.5 L YDS", Role::DANGER},
        {-6.3, "6.3 L YDS", Role::WARN},    {NaN, "\u2014 YDS", Role::TEXT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(studio::offline_text(c.offline), c.text) << c.offline;
        EXPECT_EQ(studio::offline_role(c.offline), c.role) << c.offline;
    }
}

// A positive path reads in-to-out for a right-handed golfer and out-to-in for a left-handed one;
// the sign flips the wording. Face to path at 0.6 still counts as nearly square, while 1.0 is open
// and -0.7 is closed. A zero path is called neutral in the takeaway, but path_reading still names
// it out-to-in. An unknown path reads "not measured" whatever its value.
TEST(ClubStudioChecks, DeliveryWordingFollowsTheHand) {
    struct Case {
        ui::ShotValues values;
        bool left_handed;
        const char* takeaway;
        const char* path;
    };
    const Case cases[] = {
        {values_with(2.0, true, 1.0, true), false, "In-to-out delivery \u00b7 face open to path",
         "2.0\u00b0 in-to-out"},
        {values_with(2.0, true, 1.0, true), true, "Out-to-in delivery \u00b7 face open to path",
         "2.0\u00b0 out-to-in"},
        {values_with(-2.0, true, -0.7, true), true, "In-to-out delivery \u00b7 face closed to path",
         "2.0\u00b0 in-to-out"},
        {values_with(0.0, true, 0.6, true), false, "Neutral path \u00b7 face nearly square to path",
         "0.0\u00b0 out-to-in"},
        {values_with(0.0, true, 0.0, true), true, "Neutral path \u00b7 face nearly square to path",
         "0.0\u00b0 out-to-in"},
        {values_with(0.71, false, 3.0, true), false, "Path not reported \u00b7 face open to path",
         "not measured"},
        {values_with(-0.71, true, 0.0, false), false, "Out-to-in delivery \u00b7 face not reported",
         "0.7\u00b0 out-to-in"},
        {values_with(5.0, false, 5.0, false), false, "Club delivery not reported by this source",
         "not measured"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(studio::takeaway(c.values, c.left_handed), c.takeaway) << c.takeaway;
        EXPECT_EQ(studio::path_reading(c.values.club_path, c.values.club_path_known, c.left_handed), c.path)
            << c.takeaway;
    }
    // Face reading rounds -1.26 to 1.3 and calls zero closed. An unknown face reads "not
    // measured".
    EXPECT_EQ(studio::face_reading(-1.26, true), "1.3\u00b0 closed");
    EXPECT_EQ(studio::face_reading(0.0, true), "0.0\u00b0 closed");
    EXPECT_EQ(studio::face_reading(2.0, false), "not measured");
    EXPECT_EQ(studio::spin_axis_reading(-3.04), "3.0\u00b0 left");
    EXPECT_EQ(studio::spin_axis_reading(12.0), "12.0\u00b0 right");
}

TEST(ClubStudioChecks, SpinReadingsAndTheLaunchPanelsTopRight) {
    // Both spins drop their fraction: 6500.9 shows as 6500, and -0.6 shows as "0" with no minus
    // sign. A NaN backspin shows an em dash.
    EXPECT_EQ(studio::total_and_backspin(6500.9, 6300.7), "6500 / 6300 rpm");
    EXPECT_EQ(studio::total_and_backspin(-0.6, NaN), "0 / \u2014 rpm");
    // whole writes every digit with no exponent, so 1e308 comes out as 309 characters.
    EXPECT_EQ(studio::whole(312.5), "312"); // rounds half to even like printf
    EXPECT_EQ(studio::whole(1e308).size(), 309u);

    ui::ShotValues v;
    auto captions = [](const std::vector<studio::Reading>& readings) {
        std::string joined;
        for (const auto& r : readings)
            joined += r.caption + "=" + r.value + ";";
        return joined;
    };
    // Default ShotValues give no launch readings at all.
    EXPECT_EQ(captions(studio::launch_readings(v)), "");
    v.attack_angle = -4.2;
    EXPECT_EQ(captions(studio::launch_readings(v)), "ATTACK ANGLE=-4.2\u00b0;");
    // A dynamic loft this close to zero is treated as absent. Once real, dynamic loft is listed
    // before attack angle.
    v.dynamic_loft = 0.05; // within the dead band: not a measurement
    EXPECT_EQ(captions(studio::launch_readings(v)), "ATTACK ANGLE=-4.2\u00b0;");
    v.dynamic_loft = 21.96;
    EXPECT_EQ(captions(studio::launch_readings(v)), "DYNAMIC LOFT=22.0\u00b0;ATTACK ANGLE=-4.2\u00b0;");
}

// Arguments are page offset, page width, window height and top bar height. The scale s is quad_w /
// 380, here 400 / 380.
TEST(ClubStudioChecks, ScalesArcAndRotation) {
    // 1100 x 720 with the drawer open: four 400 x 300 panels.
    const studio::Geometry small = studio::geometry(300, 800, 720, ui::studio_top_bar_h(800));
    EXPECT_EQ(small.top_bar_h, 110);
    EXPECT_EQ(small.quad_w, 400);
    EXPECT_EQ(small.quad_h, 300);
    EXPECT_NEAR(small.s, 400.0 / 380, 1e-12);
    EXPECT_EQ(small.caption_pt, 8);
    EXPECT_EQ(small.value_pt, 12);
    // The guide edges sit 18 inside the left panel: gl = 300 + 18, and gr = 300 + 400 - 18.
    EXPECT_EQ(small.gl, 318);
    EXPECT_EQ(small.gr, 700 - 18);
    // A very wide window reaches the largest scales, a tiny one keeps the smallest.
    const studio::Geometry wide = studio::geometry(92, 3600, 2000, ui::studio_top_bar_h(3600));
    EXPECT_EQ(wide.s, 2.5);
    EXPECT_EQ(wide.f, 1.85);
    EXPECT_EQ(wide.caption_pt, 14);
    EXPECT_EQ(wide.value_pt, 22);
    const studio::Geometry tiny = studio::geometry(300, 500, 500, ui::studio_top_bar_h(500));
    EXPECT_EQ(tiny.s, 0.85);
    EXPECT_EQ(tiny.f, 0.85);
    EXPECT_EQ(tiny.caption_pt, 7);
    EXPECT_EQ(tiny.value_pt, 10);

    // The toolbar's bottom plus an 8 px margin gives the top bar height, 110, which sets where the
    // panels begin.
    const studio::Toolbar bar = studio::toolbar_geometry(300, 800);
    EXPECT_EQ(bar.bottom, 102);
    EXPECT_EQ(bar.bottom + 8, ui::studio_top_bar_h(800));
    EXPECT_EQ(bar.column_x(1), 300 + 133 + 16);
    EXPECT_EQ(studio::toolbar_geometry(92, 3000).t, 2.0);

    // The arc is capped at 70 × scale, so an apex of 10 gives 70 and an apex of 1e308 at scale 2.0
    // gives 140. An apex of 4 gives 64. NaN and negative apexes give a flat arc of 0.
    EXPECT_EQ(studio::arc_height(10, 1.0), 70); // an apex of 10 yards is capped
    EXPECT_EQ(studio::arc_height(4, 1.0), 64);
    EXPECT_EQ(studio::arc_height(1e308, 2.0), 140);
    EXPECT_EQ(studio::arc_height(NaN, 1.0), 0);
    EXPECT_EQ(studio::arc_height(-5, 1.0), 0);

    // The screen's y axis points down, so a positive 90° turns a point clockwise. A point above
    // the centre (100, 100) moves to its right.
    const ui::Point turned = ui::rotate_point(100, 0, 100, 100, 90); // twelve o'clock to three
    EXPECT_NEAR(turned.x, 200, 1e-9);
    EXPECT_NEAR(turned.y, 100, 1e-9);
    // Angles are made drawable: NaN becomes 0 and 725 wraps by two full turns to 5.
    EXPECT_EQ(studio::drawable_angle(NaN), 0);
    EXPECT_EQ(studio::drawable_angle(725), 5);
}

// A positive horizontal offset reads as heel and a negative one as toe. A negative vertical offset
// reads as low. Millimetres are rounded to whole numbers: 2.4 gives 2, 3.6 gives 4 and -7.5 gives
// 8. The basis picks the wording, with "median" becoming "usual spot" and "model" becoming
// "model". An offset that rounds to zero reads "centre".
TEST(ClubStudioChecks, EstimateLine) {
    StrikeEstimate none;
    EXPECT_EQ(ui::estimate_line(none), "EST \u00b7 no marks yet \u00b7 ring at the sweet spot");
    StrikeEstimate median{
        .horizontal_mm = 2.4, .vertical_mm = -1.0, .radius_mm = 5, .basis = "median", .marks = 3};
    EXPECT_EQ(ui::estimate_line(median), "EST \u00b7 usual spot from 3 marks \u00b7 2 mm heel / 1 mm low");
    StrikeEstimate centred{
        .horizontal_mm = -0.04, .vertical_mm = 3.6, .radius_mm = 5, .basis = "model", .marks = 20};
    EXPECT_EQ(ui::estimate_line(centred), "EST \u00b7 model from 20 marks \u00b7 centre / 4 mm high");
    centred.horizontal_mm = -7.5;
    EXPECT_EQ(ui::estimate_line(centred), "EST \u00b7 model from 20 marks \u00b7 8 mm toe / 4 mm high");
}

// ---------------------------------------------------------------------------------------------
// The page as drawn

TEST(ClubStudioPage, WithoutAShotTheToolbarReadsZerosOverTheInvitation) {
    // With no shot, the toolbar still shows its zero readings, including two "0.0 MPH" speeds.
    ShellFixture f;
    f.ui.view_mode = ui::View::club_studio;
    const RecordingCanvas canvas = f.draw(1100, 720);
    for (const char* text : {"0.0 MPH", "0.00", "0.0 YDS", "0.0 STRAIGHT", "READY FOR SHOT"})
        EXPECT_FALSE(texts_of(canvas, text).empty()) << text;
    EXPECT_EQ(texts_of(canvas, "0.0 MPH").size(), 2u);
    const Call* ready = canvas.find_text("READY FOR SHOT");
    // The invitation is centred on the 800-wide page (300 + 400). Vertically it sits midway
    // between the 110 px top bar and the window's bottom.
    EXPECT_EQ(ready->x1, 300 + 400);
    EXPECT_EQ(ready->y1, (720 + 110) / 2);
    // The path and face panel title is only drawn when there is a shot.
    EXPECT_EQ(canvas.find_text("CLUB PATH & FACE"), nullptr);
}

TEST(ClubStudioPage, ClampedSmashIsMutedAndTheCarryGold) {
    ShellFixture f;
    // Shot 17 of this review history has a clamped smash. Its club speed and smash show as dashes
    // in the muted colour, while the carry stays gold.
    load(f, snapshot::review_history("suspect-smash"), 17);
    f.ui.view_mode = ui::View::club_studio;
    const RecordingCanvas canvas = f.draw(1100, 720);
    ASSERT_NE(canvas.find_text("-- MPH"), nullptr);
    EXPECT_EQ(canvas.find_text("-- MPH")->fill, "#7B929A");
    ASSERT_NE(canvas.find_text("--"), nullptr);
    EXPECT_EQ(canvas.find_text("--")->fill, "#7B929A");
    ASSERT_NE(canvas.find_text("41.5 YDS"), nullptr);
    EXPECT_EQ(canvas.find_text("41.5 YDS")->fill, "#E3BC70");
    // A 2.2 yard left miss stays in the plain text colour, below the warning range.
    EXPECT_EQ(canvas.find_text("2.2 L YDS")->fill, "#F0F2EF");

    // A normal shot brings back a real club speed. Exactly one speed is then drawn in the
    // secondary text colour, and no dashed speed remains.
    f.store.select_shot(3);
    const RecordingCanvas steady = f.draw(1100, 720);
    EXPECT_EQ(steady.find_text("-- MPH"), nullptr);
    size_t plain_speeds = 0;
    for (const Call* text : steady.texts())
        plain_speeds += text->text.ends_with(" MPH") && text->fill == "#B5C1C5";
    EXPECT_EQ(plain_speeds, 1u); // the club speed, in TEXT_2 again
}

// A canvas that fails on one text, as a broken font or image would.
class FailingCanvas : public RecordingCanvas {
public:
    // Records every call except the one text named here, which throws instead.
    FailingCanvas(int w, int h, std::string fail_on) : RecordingCanvas(w, h), fail_on_(std::move(fail_on)) {}

protected:
    void draw_text(double x, double y, std::string_view text, const ui::Font& font, const std::string& color,
                   ui::Anchor anchor) override {
        // The throw comes before recording, so the failing text never appears among the calls.
        if (text == fail_on_) throw std::runtime_error("the font is gone");
        RecordingCanvas::draw_text(x, y, text, font, color, anchor);
    }

private:
    std::string fail_on_;
};

// Checks the theme while the studio draws and after a failure. Before drawing, the base theme's
// background is checked so the restore can be compared to it.
TEST(ClubStudioPage, ThePaletteIsTheStudiosWhileItDrawsAndRestoredAfterEvenOnFailure) {
    ShellFixture f;
    f.add_shots(3);
    f.ui.view_mode = ui::View::club_studio;
    const std::string legacy_bg = ui::theme::color(Role::BG);
    ASSERT_EQ(legacy_bg, "#0E1013");
    // The page fails on the "SPIN" text. The shell catches the exception and reports it on the
    // console instead of letting it escape draw_screen.
    FailingCanvas canvas(1100, 720, "SPIN");
    const std::string console = testing::console_of([&] { f.shell.draw_screen(canvas); });
    EXPECT_NE(console.find("[!] Could not draw the Club studio"), std::string::npos) << console;
    // After the failure the base roles are back, and GOLD, a role only the studio palette has, is
    // gone.
    EXPECT_EQ(ui::theme::color(Role::BG), legacy_bg);
    EXPECT_EQ(ui::theme::color(Role::ACCENT_TEXT), "#9CC9AC");
    EXPECT_FALSE(ui::theme::has(Role::GOLD));
    // The studio's own colours were in force for the parts drawn before the failure.
    const Call* band = canvas.top_rectangle_at(400, 60);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->fill, "#091B24");
    EXPECT_EQ(canvas.find_text("CLUB PATH & FACE")->fill, "#7B929A");
}

// Each case edits a fresh make_shot(5) and makes it the only shot in the history. Removing dynamic
// loft and attack angle leaves backspin as the panel's reading. The third case shows that the
// coach section's dynamic loft wins over a top-level key, and that total and backspin then share
// one line.
TEST(ClubStudioPage, LaunchPanelReadsWhatTheDeviceMeasured) {
    struct Case {
        std::function<void(Json&)> edit;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {[](Json& shot) {
             shot["open_golf_coach"].erase("dynamic_loft_degrees");
             shot["open_golf_coach"]["angle_of_attack_degrees"] = -4.2;
         },
         {"ATTACK ANGLE", "-4.2\u00b0", "Attack angle not measured"},
         {"DYNAMIC LOFT", "BACKSPIN"}},
        {[](Json& shot) {
             shot["open_golf_coach"].erase("dynamic_loft_degrees");
             shot["open_golf_coach"].erase("angle_of_attack_degrees");
             shot["open_golf_coach"]["backspin_rpm"] = 6300.4;
         },
         {"BACKSPIN", "6300 rpm", "Attack angle not measured"},
         {"DYNAMIC LOFT", "ATTACK ANGLE"}},
        {[](Json& shot) {
             shot["open_golf_coach"]["dynamic_loft_degrees"] = 24.0;
             shot["dynamic_loft_degrees"] = 99.0; // the coach section wins
             shot["open_golf_coach"]["total_spin_rpm"] = 6500.9;
             shot["open_golf_coach"]["backspin_rpm"] = 6300.7;
         },
         {"DYNAMIC LOFT", "24.0\u00b0", "ATTACK ANGLE", "6500 / 6300 rpm"},
         {"BACKSPIN", "99.0\u00b0"}},
    };
    for (const Case& c : cases) {
        ShellFixture f;
        Json shot = testing::make_shot(5);
        c.edit(shot);
        load(f, history_of(Json::array({shot})), 0);
        f.ui.view_mode = ui::View::club_studio;
        const RecordingCanvas canvas = f.draw(1100, 720);
        for (const std::string& text : c.shown)
            EXPECT_NE(canvas.find_text(text), nullptr) << text;
        for (const std::string& text : c.absent)
            EXPECT_EQ(canvas.find_text(text), nullptr) << text;
        // DYNAMIC LOFT and ATTACK ANGLE stack 40f apart at the panel's top right.
        if (const Call* loft = canvas.find_text("DYNAMIC LOFT")) {
            const Call* attack = canvas.find_text("ATTACK ANGLE");
            EXPECT_NEAR(attack->y1 - loft->y1, 40 * 400.0 / 380, 1e-9);
            EXPECT_EQ(loft->x1, 700 - 18);
        }
    }
}

// The loft comes only from a bag entry named "7 Iron" with a positive number. A zero loft, a
// string loft, or a bag with only an 8 Iron all leave the STATIC LOFT reading out.
TEST(ClubStudioPage, StaticLoftComesFromTheBagClub) {
    struct Case {
        Json bag;
        const char* loft;
    };
    const Case cases[] = {
        {Json::array({Json{{"name", "7 Iron"}, {"loft_deg", 34}}}), "34.0\u00b0"},
        {Json::array({Json{{"name", "7 Iron"}, {"loft_deg", 0}}}), nullptr},
        {Json::array({Json{{"name", "7 Iron"}, {"loft_deg", "34"}}}), nullptr},
        {Json::array({Json{{"name", "8 Iron"}, {"loft_deg", 38}}}), nullptr},
    };
    for (const Case& c : cases) {
        ShellFixture f;
        Json history = history_of(Json::array({testing::make_shot(2)}));
        history["bag"] = c.bag;
        load(f, history, 0);
        f.ui.view_mode = ui::View::club_studio;
        const RecordingCanvas canvas = f.draw(1100, 720);
        EXPECT_EQ(canvas.find_text("STATIC LOFT") != nullptr, c.loft != nullptr) << c.bag;
        if (c.loft) {
            EXPECT_NE(canvas.find_text(c.loft), nullptr) << c.bag;
        }
    }
}

// The path arrow's tip: the end of the gold line with an arrowhead in the path panel.
const Call* path_arrow(const RecordingCanvas& canvas) {
    for (const Call& call : canvas.calls()) {
        if (call.kind == "line" && call.arrow == ui::Arrow::last && call.fill == "#E3BC70") return &call;
    }
    return nullptr;
}

// The path value is given for both hands, so both hands see 2.0.
TEST(ClubStudioPage, APathOfTwoDegreesTiltsTheArrowClockwiseForEitherHand) {
    for (bool left_handed : {false, true}) {
        ShellFixture f;
        Json shot = testing::make_shot(3);
        shot["open_golf_coach"]["club_path_degrees"] = {{"right_handed", 2.0}, {"left_handed", 2.0}};
        load(f, history_of(Json::array({shot})), 0, left_handed);
        f.ui.view_mode = ui::View::club_studio;
        const RecordingCanvas canvas = f.draw(1100, 720);
        const Call* arrow = path_arrow(canvas);
        ASSERT_NE(arrow, nullptr);
        const ui::Point tail = arrow->points.front(), tip = arrow->points.back();
        // The tip lies above and to the right of the tail. The angle from vertical is atan2(dx,
        // -dy), which comes to the path's 2°. Only the wording changes with the hand.
        EXPECT_LT(tip.y, tail.y);
        EXPECT_GT(tip.x, 500); // the panel's centre is at x 500
        EXPECT_NEAR(std::atan2(tip.x - tail.x, tail.y - tip.y) * 180 / 3.14159265358979, 2.0, 1e-6);
        EXPECT_NE(canvas.find_text(left_handed ? "2.0\u00b0 out-to-in" : "2.0\u00b0 in-to-out"), nullptr);
        // The ball sits on the golfer's side of the club.
        bool ball_found = false;
        for (const Call& call : canvas.calls()) {
            if (call.kind == "oval" && call.fill == "#F0F2EF" &&
                std::abs((call.y1 + call.y2) / 2 - 260) < 1) {
                // The ball is drawn 50 × s = 50 × 400 / 380 ≈ 52.63 px to the golfer's side of the
                // panel's centre at x 500.
                EXPECT_NEAR((call.x1 + call.x2) / 2, left_handed ? 500 - 52.63 : 500 + 52.63, 0.01);
                ball_found = true;
            }
        }
        EXPECT_TRUE(ball_found);
    }
}

TEST(ClubStudioPage, MissingDeliveryIsSaidAndDrawnDashed) {
    ShellFixture f;
    // Shot 13 of this review history has no club delivery. The gold path arrow is left out, and a
    // vertical dashed {3, 4} guide is drawn at the panel's centre instead.
    load(f, snapshot::review_history("missing-delivery"), 13);
    f.ui.view_mode = ui::View::club_studio;
    const RecordingCanvas canvas = f.draw(1100, 720);
    EXPECT_EQ(path_arrow(canvas), nullptr);
    EXPECT_EQ(texts_of(canvas, "not measured").size(), 3u);
    const Call* takeaway = canvas.find_text("Club delivery not reported by this source");
    ASSERT_NE(takeaway, nullptr);
    EXPECT_EQ(takeaway->fill, "#7B929A");
    bool dashed = false;
    for (const Call& call : canvas.calls())
        dashed |=
            call.kind == "line" && call.dash == std::vector<double>{3, 4} && call.x1 == 500 && call.x2 == 500;
    EXPECT_TRUE(dashed);
}

TEST(ClubStudioPage, MissingArtworkLeavesTheGuidesAndArrows) {
    // With no artwork, no images are drawn right of x 300. No drawing error is printed, and the
    // vector arrows, dashed {4, 4} guides and captions still appear.
    ShellFixture f; // its artwork folder does not exist
    f.add_shots(2);
    f.ui.view_mode = ui::View::club_studio;
    RecordingCanvas canvas(1100, 720);
    const std::string console = testing::console_of([&] { f.shell.draw_screen(canvas); });
    EXPECT_EQ(console.find(ui::DRAWING_ERROR), std::string::npos) << console;
    int images = 0, arrows = 0, dashed = 0;
    for (const Call& call : canvas.calls()) {
        images += call.kind == "image" && call.x1 >= 300;
        arrows += call.kind == "line" && call.arrow == ui::Arrow::last;
        dashed += call.kind == "line" && call.dash == std::vector<double>{4, 4};
    }
    EXPECT_EQ(images, 0);
    EXPECT_EQ(arrows, 2); // the path and the spin axis
    EXPECT_EQ(dashed, 2); // the target guide and the ground line
    EXPECT_NE(canvas.find_text("SIDESPIN"), nullptr);
    EXPECT_NE(canvas.find_text("FACE TO TARGET"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The contact panel

struct FaceFixture : ShellFixture {
    // The contact tests need the real artwork, so the face and its hit geometry get drawn.
    FaceFixture() : ShellFixture(ui::asset_dir()) {}
};

// The face's sweet spot on the screen, after a redraw.
ui::Point sweet_spot(ShellFixture& f) {
    // Redraws first, so the hit geometry belongs to the current frame before the sweet spot is
    // read from it.
    f.draw(1100, 720);
    const auto& hits = f.shell.hits<ui::ContactFaceHits>();
    EXPECT_TRUE(hits.geometry.has_value());
    const auto [x, y] = hits.geometry->sweet_spot();
    return {x, y};
}

TEST(ContactPanel, AClickMarksTheStrikeAndClearMarkTakesItBack) {
    FaceFixture f;
    f.add_shots(3);
    f.ui.view_mode = ui::View::club_studio;
    RecordingCanvas canvas = f.draw(1100, 720);
    EXPECT_NE(canvas.find_text("Approximate strike \u2014 click the face where you felt it"), nullptr);
    EXPECT_NE(canvas.find_text("UNAVAILABLE"), nullptr);
    EXPECT_NE(canvas.find_text("EST \u00b7 no marks yet \u00b7 ring at the sweet spot"), nullptr);
    EXPECT_NE(canvas.find_text("Nova measures ball flight, not face contact"), nullptr);

    // The face lies in the bottom-right panel, its band starting under the status line.
    const auto& hits = f.shell.hits<ui::ContactFaceHits>();
    // The face lies inside the bottom-right panel (x 702 to 1098, y up to 708) and starts below y
    // 410. Before any mark there is no clear link to hit.
    ASSERT_TRUE(hits.face);
    EXPECT_GE(hits.face->x1, 702);
    EXPECT_LE(hits.face->x2, 1098);
    EXPECT_GT(hits.face->y1, 410);
    EXPECT_LT(hits.face->y2, 708);
    EXPECT_FALSE(hits.clear);

    const ui::Point spot = sweet_spot(f);
    const double per_mm = f.shell.hits<ui::ContactFaceHits>().geometry->px_per_mm();
    // For a right-handed golfer, screen +x is heel and screen up is high. A click 4 mm right and 2
    // mm up is stored on the current shot, the last of the three, as horizontal 4 and vertical 2,
    // within 0.5 mm.
    f.click(spot.x + 4 * per_mm, spot.y - 2 * per_mm, 1100, 720); // right-handed: +x is heel
    std::vector<Json> stored = testing::stored_shots(f.dir / "history.json");
    ASSERT_EQ(stored.size(), 3u);
    ASSERT_TRUE(stored[2].contains("marked_contact"));
    EXPECT_NEAR(stored[2]["marked_contact"]["horizontal_mm"].get<double>(), 4.0, 0.5);
    EXPECT_NEAR(stored[2]["marked_contact"]["vertical_mm"].get<double>(), 2.0, 0.5);

    canvas = f.draw(1100, 720);
    EXPECT_NE(canvas.find_text("MARKED"), nullptr);
    // The clear link exists only while a mark is stored. Clicking its centre removes
    // marked_contact from the file again.
    const Call* clear = canvas.find_text("clear mark");
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(f.shell.hits<ui::ContactFaceHits>().clear);
    const Call* status = nullptr;
    for (const Call* text : canvas.texts())
        if (text->text.rfind("Marked by you \u2014 Heel", 0) == 0) status = text;
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->fill, "#F3F6FA"); // complete: bold, in the text colour

    const ui::Rect link = *f.shell.hits<ui::ContactFaceHits>().clear;
    f.click((link.x1 + link.x2) / 2, (link.y1 + link.y2) / 2, 1100, 720);
    stored = testing::stored_shots(f.dir / "history.json");
    EXPECT_FALSE(stored[2].contains("marked_contact"));
    EXPECT_EQ(f.draw(1100, 720).find_text("clear mark"), nullptr);
}

TEST(ContactPanel, AReportedStrikeIsShownAndNotOverwritten) {
    FaceFixture f;
    // Shot 12 of this review history carries a device-reported strike. It is labelled REPORTED in
    // teal and gets no EST line.
    load(f, snapshot::review_history("strike-marks"), 12);
    f.ui.view_mode = ui::View::club_studio;
    const RecordingCanvas canvas = f.draw(1100, 720);
    EXPECT_NE(canvas.find_text("REPORTED"), nullptr);
    EXPECT_EQ(canvas.find_text("REPORTED")->fill, "#78C4C1");
    bool estimate = false;
    for (const Call* text : canvas.texts())
        estimate |= text->text.rfind("EST", 0) == 0;
    EXPECT_FALSE(estimate);

    const std::string before = testing::read_file(f.dir / "history.json");
    // Clicking the face of a reported strike leaves history.json byte for byte unchanged.
    const ui::Point spot = sweet_spot(f);
    f.click(spot.x, spot.y, 1100, 720);
    EXPECT_EQ(testing::read_file(f.dir / "history.json"), before);
}

TEST(ContactPanel, TheEstimateComesFromTheGolfersMarksWithTheClub) {
    FaceFixture f;
    // Shot 15 has no strike of its own. The estimate line is built from ten marks, anchored north
    // and centred on the panel at x 900.
    load(f, snapshot::review_history("strike-marks"), 15);
    f.ui.view_mode = ui::View::club_studio;
    const RecordingCanvas canvas = f.draw(1100, 720);
    const std::string prefix = "EST \u00b7 usual spot from 10 marks \u00b7 ";
    bool found = false;
    for (const Call* text : canvas.texts()) {
        if (text->text.rfind(prefix, 0) != 0) continue;
        found = true;
        EXPECT_EQ(text->anchor, ui::Anchor::n);
        EXPECT_NEAR(text->x1, (702 + 1098) / 2.0, 0.5);
    }
    EXPECT_TRUE(found);
    // The overview's face reads the same estimate: both pages draw one cache's answer.
    f.ui.view_mode = ui::View::overview;
    const RecordingCanvas overview = f.draw(1100, 720);
    bool same = false;
    for (const Call* text : overview.texts())
        same |= text->text.find("usual spot from 10 marks") != std::string::npos;
    EXPECT_TRUE(same);
}

// ---------------------------------------------------------------------------------------------
// Every state at every usual size, with the real painter and fonts

struct PageState {
    // A named page state. Its loader fills a fresh fixture and sets the hand.
    std::string name;
    std::function<void(ShellFixture&, bool left_handed)> load;
};

std::vector<PageState> page_states() {
    // Builds a loader that takes the given review history and selects the given shot.
    auto review = [](const char* name, int select) {
        return [name, select](ShellFixture& f, bool left_handed) {
            load(f, snapshot::review_history(name), select, left_handed);
        };
    };
    return {
        {"no shot", [](ShellFixture& f, bool left_handed) { f.equipment.is_left_handed = left_handed; }},
        {"one shot",
         [](ShellFixture& f, bool left_handed) {
             load(f, history_of(Json::array({testing::make_shot(7)})), 0, left_handed);
         }},
        {"full bag with balls", review("full-bag-balls", 40)},
        {"2000 shots",
         [](ShellFixture& f, bool left_handed) {
             // The 2000-shot demo history is loaded with the last shot selected.
             load(f, snapshot::demo_history(2000, left_handed), 1999, left_handed);
         }},
        {"missing delivery", review("missing-delivery", 13)},
        {"only SI values", review("simulator", 5)},
        {"smash clamped", review("suspect-smash", 17)},
        {"strike reported", review("strike-marks", 12)},
        {"strike marked", review("strike-marks", 4)},
        {"strike estimated", review("strike-marks", 15)},
        {"attack angle only",
         [](ShellFixture& f, bool left_handed) {
             Json shot = testing::make_shot(11);
             shot["open_golf_coach"].erase("dynamic_loft_degrees");
             shot["open_golf_coach"]["angle_of_attack_degrees"] = -4.2;
             load(f, history_of(Json::array({shot})), 0, left_handed);
         }},
    };
}

// For each hand, state and usual size, every text must be free of overlaps and no drawing error
// may be printed. At least least_texts texts must be checked, except 13 for the Club studio with
// no shot. The overlay layout file is pointed into the fixture's own folder.
void expect_clean_at_usual_sizes(ui::View view, size_t least_texts) {
    for (bool left_handed : {false, true}) {
        for (const PageState& state : page_states()) {
            ShellFixture f(ui::asset_dir());
            state.load(f, left_handed);
            f.ui.view_mode = view;
            f.shell.overlay_layout_file = f.dir / "overlay_layout.json";
            for (const testing::WindowSize& size : testing::usual_window_sizes()) {
                f.ui.sidebar_collapsed = size.collapsed;
                testing::Recording frame;
                const std::string console = testing::console_of([&] {
                    frame =
                        testing::record_frame(size.w, size.h, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
                });
                const std::string where = state.name + " at " + size.name() + (left_handed ? " LH" : "");
                EXPECT_EQ(console.find(ui::DRAWING_ERROR), std::string::npos) << where << ": " << console;
                const size_t checked =
                    testing::expect_clean_layout(frame, f.shell.page_offset_x(), 52, size.w, size.h, where);
                EXPECT_GE(checked,
                          state.name == "no shot" && view == ui::View::club_studio ? 13 : least_texts)
                    << where;
            }
        }
    }
}

TEST(ClubStudioPage, NoTextsMeetEachOtherOrALineAtTheUsualWindowSizes) {
    expect_clean_at_usual_sizes(ui::View::club_studio, 30);
}

TEST(DivotFocusPage, NoTextsMeetEachOtherOrALineAtTheUsualWindowSizes) {
    expect_clean_at_usual_sizes(ui::View::divot_focus, 2);
}

// ---------------------------------------------------------------------------------------------
// Damaged records

std::string long_name(const std::string& word, size_t length) {
    std::string name;
    while (name.size() < length)
        name += word + " ";
    return name.substr(0, length);
}

// Four kinds of damage go onto the second shot of a two-shot history, and that shot is drawn at
// 1100 by 720 in both views. No drawing error may be printed. Text boxes right of x 300 and below
// y 52 must end by x 1096 and y 720. Every line point must be finite, and those right of x 300
// must lie inside the window below y 52.
TEST(ClubStudioPage, DamagedShotsDrawInsideTheWindow) {
    std::vector<std::pair<std::string, std::function<void(Json&)>>> damage = {
        {"not-a-number everywhere",
         [](Json& shot) {
             Json& ogc = shot["open_golf_coach"];
             for (const char* key :
                  {"club_path_degrees", "club_face_to_path_degrees", "club_face_to_target_degrees",
                   "spin_axis_degrees", "sidespin_rpm", "backspin_rpm", "total_spin_rpm",
                   "descent_angle_degrees", "dynamic_loft_degrees", "angle_of_attack_degrees"})
                 ogc[key] = NaN;
             for (const char* key :
                  {"carry_distance_yards", "offline_distance_yards", "ball_speed_mph", "peak_height_yards"})
                 ogc["us_customary_units"][key] = NaN;
             // The launch angle lives at the top level of the shot, not in the coach section.
             shot["vertical_launch_angle_degrees"] = NaN;
         }},
        {"text for numbers",
         [](Json& shot) {
             Json& ogc = shot["open_golf_coach"];
             ogc["club_path_degrees"] = "left";
             ogc["spin_axis_degrees"] = "tilted";
             ogc["us_customary_units"]["carry_distance_yards"] = "far";
             ogc["us_customary_units"]["peak_height_yards"] = "high";
             ogc["face_impact"] = {{"x_mm", "heel"}, {"y_mm", "low"}};
         }},
        {"1e308 everywhere",
         [](Json& shot) {
             Json& ogc = shot["open_golf_coach"];
             for (const char* key : {"club_path_degrees", "club_face_to_path_degrees",
                                     "club_face_to_target_degrees", "spin_axis_degrees", "sidespin_rpm",
                                     "backspin_rpm", "total_spin_rpm", "descent_angle_degrees",
                                     "dynamic_loft_degrees", "angle_of_attack_degrees", "smash_factor"})
                 ogc[key] = -1e308;
             for (const char* key : {"carry_distance_yards", "total_distance_yards", "offline_distance_yards",
                                     "ball_speed_mph", "club_speed_mph", "peak_height_yards"})
                 ogc["us_customary_units"][key] = 1e308;
             // A face impact pushed to ±1e308 tests that the strike ring and marks stay inside the
             // panel.
             ogc["face_impact"] = {{"x_mm", 1e308}, {"y_mm", -1e308}};
             shot["vertical_launch_angle_degrees"] = 1e308;
         }},
        {"200-character club and shot names",
         [](Json& shot) {
             shot["club"] = long_name("Tour Forged Blade Seven Iron", 200);
             shot["open_golf_coach"]["shot_name"] = long_name("Straight Fade", 200);
         }},
    };
    for (const auto& [name, edit] : damage) {
        for (ui::View view : {ui::View::club_studio, ui::View::divot_focus}) {
            ShellFixture f(ui::asset_dir());
            Json shot = testing::make_shot(9);
            edit(shot);
            // make_shot(8) is left intact as the first shot, and the damaged one at index 1 is
            // made current.
            load(f, history_of(Json::array({testing::make_shot(8), shot})), 1);
            f.ui.view_mode = view;
            f.shell.overlay_layout_file = f.dir / "overlay_layout.json";
            testing::Recording frame;
            const std::string console = testing::console_of([&] {
                frame = testing::record_frame(1100, 720, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
            });
            EXPECT_EQ(console.find(ui::DRAWING_ERROR), std::string::npos) << name << ": " << console;
            for (const auto& box : frame.boxes) {
                if (box.x1 < 300 || box.y1 < 52) continue;
                EXPECT_LE(box.x2, 1100 - 4) << name << ": '" << box.text.substr(0, 40) << "'";
                EXPECT_LE(box.y2, 720) << name << ": '" << box.text.substr(0, 40) << "'";
            }
            for (const auto& line : frame.lines) {
                for (const ui::Point& p : line.points) {
                    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << name;
                    if (p.x < 300) continue;
                    EXPECT_TRUE(p.x <= 1100 && p.y >= 52 && p.y <= 720) << name << " " << p.x << ", " << p.y;
                }
            }
        }
    }
}

} // namespace
} // namespace twk
