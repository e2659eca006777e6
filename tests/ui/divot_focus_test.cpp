/*
 * Tests the divot focus page in two layers: the pure helpers `divot::centre`, `divot::turn_deg`
 * and `divot::outline` are checked with worked numbers, then the whole page is drawn through the
 * shell. The page tests write an overlay layout file into the fixture's directory and find the
 * crosshair and arrow among the recorded canvas calls. They check that the calibration offset
 * moves the crosshair and is read again after the file changes. They also check that a missing or
 * damaged file falls back to the uncalibrated centre, and that every stroke, the title and the
 * ball-origin label stay on the page.
 */
#include "overlay/layout.h"
#include "shell_fixture.h"
#include "text_boxes.h"
#include "ui/club_studio_page.h"
#include "ui/divot_focus_page.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::RecordingCanvas;
using Call = RecordingCanvas::Call;
namespace divot = ui::divot;

// 1100 x 720 with the drawer open: the page spans x 300 to 1100.
constexpr double OFFSET = 300, PANE = 800, H = 720, TITLE_BOTTOM = 80, LABEL_H = 14;

// With no calibration the centre is 700, 370, and offsets add directly: 40 and -20 give 740, 350.
// Any result that would go past an edge is clamped. On the left and right the limit is REACH + 2
// inside the pane. At the bottom it also leaves room for the label gap and the label height, and
// at the top it stays REACH below the title bottom plus 4. The 1e308 cases show that clamping
// holds even when the sum overflows.
TEST(DivotFocusChecks, TheCalibrationMovesTheCentreButNeverOffThePage) {
    struct Case {
        overlay::DivotCalibration calibration;
        double x, y;
    };
    const double big = 1e308;
    const Case cases[] = {
        {{}, 700, 370},
        {{.offset_x = 40, .offset_y = -20}, 740, 350},
        {{.offset_x = -350, .offset_y = 0}, OFFSET + divot::REACH + 2, 370},
        {{.offset_x = big, .offset_y = big},
         OFFSET + PANE - divot::REACH - 2,
         H - divot::REACH - divot::LABEL_GAP - LABEL_H - 2},
        {{.offset_x = -big, .offset_y = -big}, OFFSET + divot::REACH + 2, TITLE_BOTTOM + 4 + divot::REACH},
    };
    for (const Case& c : cases) {
        const ui::Point centre = divot::centre(OFFSET, PANE, H, c.calibration, TITLE_BOTTOM, LABEL_H);
        EXPECT_EQ(centre.x, c.x) << c.calibration.offset_x;
        EXPECT_EQ(centre.y, c.y) << c.calibration.offset_y;
    }
}

TEST(DivotFocusChecks, TheTurnIsThePathPlusTheTiltWithinATurn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The path and the tilt add: 2.5 + 3 = 5.5.
    EXPECT_EQ(divot::turn_deg(2.5, 3), 5.5);
    // A non-finite path or tilt adds nothing, so only the other value remains.
    EXPECT_EQ(divot::turn_deg(nan, 3), 3);
    EXPECT_EQ(divot::turn_deg(2, std::numeric_limits<double>::infinity()), 2);
    // 350 + 20 = 370 wraps to 10, one turn back.
    EXPECT_EQ(divot::turn_deg(350, 20), 10);
    EXPECT_LT(std::abs(divot::turn_deg(1e308, -1e308)), 360);

    // The outline's tip is straight ahead of the centre, 100 pixels out, and turns clockwise.
    const auto straight = divot::outline({500, 400}, 0);
    EXPECT_EQ(straight[2].x, 500);
    EXPECT_EQ(straight[2].y, 300);
    const auto turned = divot::outline({500, 400}, 90);
    EXPECT_NEAR(turned[2].x, 600, 1e-9);
    EXPECT_NEAR(turned[2].y, 400, 1e-9);
}

// The crosshair's centre as drawn: where its two dashed lines cross.
ui::Point crosshair_centre(const RecordingCanvas& canvas) {
    // The first horizontal line in the crosshair colour is taken as its cross bar; the midpoint of
    // its ends is the centre, which holds only while that bar is drawn symmetric about the centre.
    for (const Call& call : canvas.calls()) {
        if (call.kind == "line" && call.fill == "#22252E" && call.y1 == call.y2)
            return {(call.x1 + call.x2) / 2, call.y1};
    }
    // A non-fatal failure: the test goes on with a default point, and the position checks then
    // fail with their own messages.
    ADD_FAILURE() << "no crosshair";
    return {};
}

const Call* arrow_of(const RecordingCanvas& canvas) {
    // The arrow is the first line with a head at its last point; its points run from tail to tip.
    for (const Call& call : canvas.calls())
        if (call.kind == "line" && call.arrow == ui::Arrow::last) return &call;
    return nullptr;
}

struct DivotFixture : ShellFixture {
    DivotFixture() {
        ui.view_mode = ui::View::divot_focus;
        // The layout file lives in the fixture's own directory, so each test starts with no
        // calibration until `write_layout` writes one.
        shell.overlay_layout_file = dir / "overlay_layout.json";
    }
    void write_layout(const std::string& text) {
        testing::write_file(shell.overlay_layout_file, text);
        // A new time stamp even within the file system's clock resolution.
        static int tick = 0;
        // Each write is stamped further in the future by one more second. `tick` is shared by all
        // fixtures and only grows, so every rewrite has a later stamp than the last and is seen as
        // changed.
        std::filesystem::last_write_time(shell.overlay_layout_file,
                                         std::filesystem::file_time_type::clock::now() +
                                             std::chrono::seconds(++tick));
    }
};

TEST(DivotFocusPage, ReadsTheCalibrationAgainWhenTheLayoutFileChanges) {
    DivotFixture f;
    Json shot = testing::make_shot(4);
    // The same path for both hands, so the arrow angle below does not depend on handedness.
    shot["open_golf_coach"]["club_path_degrees"] = {{"right_handed", 3.0}, {"left_handed", 3.0}};
    f.store.append_shot(shot);

    RecordingCanvas canvas = f.draw(1100, 720);
    const ui::Point home = crosshair_centre(canvas);
    EXPECT_EQ(home.x, 700);
    EXPECT_EQ(home.y, 370);
    EXPECT_NE(canvas.find_text("DIVOT PROJECTOR  \u2022  DRAW"), nullptr);

    // Path 3 plus tilt 7 gives the 10-degree arrow checked below; offset_y -25 gives 370 - 25 =
    // 345.
    f.write_layout(R"({"divot_calibration": {"offset_x": 40, "offset_y": -25, "tilt_deg": 7}})");
    canvas = f.draw(1100, 720);
    const ui::Point moved = crosshair_centre(canvas);
    EXPECT_EQ(moved.x, 740);
    EXPECT_EQ(moved.y, 345);
    // The arrow turns by the path and the tilt together, about the moved centre.
    const Call* arrow = arrow_of(canvas);
    ASSERT_NE(arrow, nullptr);
    const ui::Point tail = arrow->points.front(), tip = arrow->points.back();
    // atan2(dx, -dy) measures the angle clockwise from straight up, the same convention as
    // `divot::outline`.
    EXPECT_NEAR(std::atan2(tip.x - tail.x, tail.y - tip.y) * 180 / 3.14159265358979, 10.0, 1e-9);
    // The arrow's midpoint is at the moved centre's x, so it turns about the centre rather than
    // about one end.
    EXPECT_NEAR((tail.x + tip.x) / 2, 740, 1e-9);
    // The ball-origin label sits under the crosshair's lower end.
    const Call* label = canvas.find_text("\U0001F3AF PHYSICAL BALL ORIGIN");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->x1, 740);
    // The label's top-centre point is REACH + LABEL_GAP below the centre, just under the
    // crosshair.
    EXPECT_EQ(label->y1, 345 + divot::REACH + divot::LABEL_GAP);
    EXPECT_EQ(label->anchor, ui::Anchor::n);

    f.write_layout(R"({"divot_calibration": {"offset_x": -10}})");
    EXPECT_EQ(crosshair_centre(f.draw(1100, 720)).x, 690);
    std::filesystem::remove(f.shell.overlay_layout_file);
    // Removing the file returns the crosshair to 700, so a missing file means no calibration
    // rather than the last one read.
    EXPECT_EQ(crosshair_centre(f.draw(1100, 720)).x, 700);
}

TEST(DivotFocusPage, ADamagedLayoutFileStillDrawsTheDivotOnThePage) {
    struct Case {
        const char* name;
        const char* file; // nullptr: no file
        double x, y;      // the crosshair's centre at 1100 x 720
    };
    // A y of -1 marks cases whose vertical position is not compared.
    const Case cases[] = {
        {"missing", nullptr, 700, 370},
        {"not JSON", "{\"divot_calibration\": {", 700, 370},
        {"a list", "[1, 2]", 700, 370},
        {"text", R"({"divot_calibration": {"offset_x": "left", "offset_y": "up", "tilt_deg": "x"}})", 700,
         370},
        {"not-a-number",
         R"({"divot_calibration": {"offset_x": NaN, "offset_y": -Infinity, "tilt_deg": NaN}})", 700, 370},
        {"calibration not a map", R"({"divot_calibration": 12})", 700, 370},
        {"1e308", R"({"divot_calibration": {"offset_x": 1e308, "offset_y": 1e308, "tilt_deg": 1e308}})",
         1100 - divot::REACH - 2, -1},
        {"-1e308", R"({"divot_calibration": {"offset_x": -1e308, "offset_y": -1e308, "tilt_deg": -1e308}})",
         300 + divot::REACH + 2, -1},
    };
    for (const Case& c : cases) {
        DivotFixture f;
        f.add_shots(1);
        if (c.file) f.write_layout(c.file);
        RecordingCanvas canvas(1100, 720);
        // Any console output from reading the damaged file is captured and dropped; only the
        // drawing is checked.
        testing::console_of([&] { f.shell.draw_screen(canvas); });
        const ui::Point centre = crosshair_centre(canvas);
        EXPECT_EQ(centre.x, c.x) << c.name;
        if (c.y >= 0) {
            EXPECT_EQ(centre.y, c.y) << c.name;
        }
        // Everything the view draws stays on the page.
        for (const Call& call : canvas.calls()) {
            if (call.kind != "line" && call.kind != "polygon" && call.kind != "oval") continue;
            // Strokes that end left of x 300 or at or above y 52 belong to the drawer or the
            // header, not to this page.
            if (call.x2 < 300 || call.y2 <= 52) continue; // the drawer and the header
            EXPECT_TRUE(std::isfinite(call.x1) && std::isfinite(call.y1)) << c.name;
            EXPECT_GE(call.x1, 300) << c.name;
            EXPECT_LE(call.x2, 1100) << c.name;
            EXPECT_GE(call.y1, 52) << c.name;
            EXPECT_LE(call.y2, 720) << c.name;
        }
    }
}

TEST(DivotFocusPage, TheTitleStaysUnderTheHeaderAndNoStrokeCrossesTheBallLabel) {
    for (double path : {-15.0, 0.0, 4.0, 90.0}) {
        ShellFixture f(ui::asset_dir());
        f.ui.view_mode = ui::View::divot_focus;
        f.shell.overlay_layout_file = f.dir / "overlay_layout.json";
        Json shot = testing::make_shot(6);
        shot["open_golf_coach"]["club_path_degrees"] = path;
        f.store.append_shot(shot);
        // Both the narrow window with the drawer open and the wide one with it collapsed are
        // checked.
        for (const testing::WindowSize& size : {testing::WindowSize{1100, 720, false}, {1920, 1080, true}}) {
            f.ui.sidebar_collapsed = size.collapsed;
            const testing::Recording frame =
                testing::record_frame(size.w, size.h, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
            bool title = false, label = false;
            for (const auto& box : frame.boxes) {
                if (box.text.rfind("DIVOT PROJECTOR", 0) == 0) {
                    title = true;
                    // The title's top must not rise into the 52-pixel header.
                    EXPECT_GE(box.y1, 52) << size.name();
                }
                if (box.text.find("PHYSICAL BALL ORIGIN") != std::string::npos) {
                    label = true;
                    // No recorded line may pass through the label's box, for any of the path
                    // angles, 90 degrees included.
                    EXPECT_EQ(testing::line_through(frame.lines, box), nullptr)
                        << path << " at " << size.name();
                }
            }
            EXPECT_TRUE(title && label);
        }
    }
}

} // namespace
} // namespace twk
