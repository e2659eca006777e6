/*
 * Drives the full shell through ShellFixture: it draws frames on a RecordingCanvas, then checks
 * the recorded rectangles and texts and the hit rectangles the shell keeps in chrome() and
 * hits<>(). Clicks and keys go back through those same hit areas, and the fixture draws a frame
 * before each one, so hit testing always uses the latest layout. The tests cover the rail, header,
 * drawer, menus, aim dialog, keyboard shortcuts, wheel scrolling, palette swapping and the cache
 * of corrected shot copies. One test paints through Qt, so main selects the offscreen platform
 * before creating the QApplication.
 */
#include "shell_fixture.h"
#include "text_boxes.h"
#include "ui/aim_dialog.h"
#include "ui/bag_page.h"
#include "ui/canvas_widget.h"
#include "ui/drawer_menus.h"
#include "ui/pages.h"
#include "ui/palette.h"
#include "ui/shot_table_page.h"
#include "ui/source_status.h"
#include "ui/theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::Dialog;
using ui::Menu;
using ui::RecordingCanvas;
using ui::View;

// Returns the first recorded rectangle whose corners match exactly, or nullptr. The comparison is
// exact floating equality, so callers must pass the layout's precise coordinates.
const RecordingCanvas::Call* rectangle_with(const RecordingCanvas& canvas, double x1, double y1, double x2,
                                            double y2) {
    for (const auto& call : canvas.calls()) {
        if (call.kind == "rectangle" && call.x1 == x1 && call.y1 == y1 && call.x2 == x2 && call.y2 == y2)
            return &call;
    }
    return nullptr;
}

TEST(Rail, ItemsSitWhereTheGroupsPutThemAndEachSwitchesItsPage) {
    ShellFixture f;
    const RecordingCanvas canvas = f.draw();
    // The usual step between items is 47 px; the two steps of 107 (233 to 340 and 340 to 447)
    // leave room between groups. Each item's rect runs from y - 2 to y + 46 across the 64 px rail.
    const std::vector<std::pair<View, double>> expected = {
        {View::overview, 92},   {View::club_studio, 139}, {View::shot_table, 186}, {View::big_numbers, 233},
        {View::range, 340},     {View::dispersion, 447},  {View::my_bag, 494},     {View::fitting, 541},
        {View::swing_lab, 588}, {View::index, 635},       {View::setup, 682}};
    const auto& hits = f.shell.chrome();
    ASSERT_EQ(hits.mode_pill_rects.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto [mode, y] = expected[i];
        EXPECT_EQ(hits.mode_pill_rects[i].payload, mode);
        EXPECT_EQ(hits.mode_pill_rects[i].rect, (ui::Rect{0, y - 2, 64, y + 46}))
            << "mode " << static_cast<int>(mode);
        // design_mode_rects is keyed by view and must agree with the ordered pill list.
        EXPECT_EQ(hits.design_mode_rects.at(mode), hits.mode_pill_rects[i].rect);
    }
    // The overview is active: background, gold strip, white bold label.
    ASSERT_NE(rectangle_with(canvas, 5, 92, 59, 136), nullptr);
    EXPECT_EQ(rectangle_with(canvas, 5, 92, 59, 136)->fill, "#18313A");
    // The strip shares the background's top and bottom but covers only x 5 to 9.
    EXPECT_EQ(rectangle_with(canvas, 5, 92, 9, 136)->fill, "#D4A24F");
    const auto* shot_label = canvas.find_text("Shot");
    ASSERT_NE(shot_label, nullptr);
    EXPECT_EQ(shot_label->fill, "#F2F4F7");
    EXPECT_TRUE(shot_label->font.bold);
    EXPECT_EQ(canvas.find_text("Club")->fill, "#87979D");
    for (const char* band : {"SESSION", "PRACTICE", "TOOLS"})
        EXPECT_NE(canvas.find_text(band), nullptr);

    // A click at x 32, the middle of the 64 px rail, and 20 px below each item's y switches to
    // that item's page.
    for (const auto& [mode, y] : expected) {
        f.click(32, y + 20);
        EXPECT_EQ(f.ui.view_mode, mode);
    }
}

TEST(Rail, EveryItemAndLabelFitsTheSmallestWindow) {
    for (const View active : {View::setup, View::overview}) {
        ShellFixture f;
        f.ui.view_mode = active;
        // At 1100 x 720 the rail cannot keep its full-height spacing and must squeeze its items.
        RecordingCanvas canvas = f.draw(1100, 720);
        const auto& pills = f.shell.chrome().mode_pill_rects;
        ASSERT_EQ(pills.size(), 11u);
        double previous_bottom = 0;
        for (const auto& pill : pills) {
            // Removing the 2 px padding gives the visible item. It must end within the window and
            // start below the previous item's bottom, so no two items overlap.
            const double top = pill.rect.y1 + 2, bottom = pill.rect.y2 - 2;
            EXPECT_LE(bottom, 720) << "mode " << static_cast<int>(pill.payload);
            EXPECT_GT(top, previous_bottom) << "mode " << static_cast<int>(pill.payload);
            previous_bottom = bottom;
        }
        for (const char* label : {"Shot", "Club", "Table", "Numbers", "Range", "Dispersion", "Bag", "Fit",
                                  "Lab", "Index", "Setup"}) {
            const auto* text = canvas.find_text(label);
            ASSERT_NE(text, nullptr) << label;
            ASSERT_EQ(text->anchor, ui::Anchor::center);
            // Labels are centre-anchored, so adding half a line height to the anchor y gives the
            // text's bottom edge.
            EXPECT_LE(text->y1 + canvas.line_height(text->font) / 2, 720)
                << label << " is cut off at the bottom";
        }
        // The active Setup item's background and gold strip are whole.
        if (active == View::setup) {
            const auto& setup = f.shell.chrome().design_mode_rects.at(View::setup);
            const auto* background = rectangle_with(canvas, 5, setup.y1 + 2, 59, setup.y2 - 2);
            ASSERT_NE(background, nullptr);
            EXPECT_EQ(background->fill, "#18313A");
        }
    }
    // Where there is room the items keep their places (see the test above); in between, the
    // gaps between groups only close as far as needed.
    ShellFixture f;
    // At this height Setup's rect top stays at 680, the same as in a 900 high window.
    f.draw(1100, 726 + 4);
    EXPECT_EQ(f.shell.chrome().design_mode_rects.at(View::setup).y1, 682 - 2);
}

TEST(Rail, CyclingRunsThroughTheFirstEightPages) {
    ShellFixture f;
    // Per these pairs, cycling moves club_studio to range, while swing_lab and views outside the
    // cycle (index, overview, divot_focus, setup) go to club_studio.
    for (const auto& [from, to] : std::vector<std::pair<View, View>>{{View::index, View::club_studio},
                                                                     {View::overview, View::club_studio},
                                                                     {View::divot_focus, View::club_studio},
                                                                     {View::setup, View::club_studio},
                                                                     {View::club_studio, View::range},
                                                                     {View::swing_lab, View::club_studio}}) {
        f.ui.view_mode = from;
        f.shell.cycle_mode();
        EXPECT_EQ(f.ui.view_mode, to) << "from " << static_cast<int>(from);
    }
}

TEST(Header, ButtonsAreRightAlignedAndToggleTheirMenus) {
    ShellFixture f;
    f.equipment.current_club = "Driver";
    f.ui.menu = Menu::tools;
    // A layer must be registered for the tools menu for it to count as open; its draw does
    // nothing, so only the header's rendering of the open state is checked.
    f.shell.layers().add(ui::Layer{.id = Menu::tools, .draw = [](ui::Canvas&, ui::Shell&) {}});
    const RecordingCanvas canvas = f.draw(1600, 900);
    const auto& hits = f.shell.chrome();
    // The buttons line up from the right: fullscreen ends 10 px from the edge, and each one to its
    // left ends 7 px before the next one starts (1552/1545, 1459/1452, 1394/1387). All of them
    // span y 7 to 45.
    EXPECT_EQ(hits.design_fullscreen_btn_rect, (ui::Rect{1552, 7, 1590, 45}));
    EXPECT_EQ(hits.design_tools_btn_rect, (ui::Rect{1459, 7, 1545, 45}));
    EXPECT_EQ(hits.design_dexterity_btn_rect, (ui::Rect{1394, 7, 1452, 45}));
    EXPECT_EQ(hits.design_club_btn_rect, (ui::Rect{1275, 7, 1387, 45}));
    EXPECT_NE(canvas.find_text("Driver  \u25BC"), nullptr);
    EXPECT_NE(canvas.find_text("RH"), nullptr);
    // The open tools menu shows on its button: darker fill, green strip, bold label.
    EXPECT_EQ(rectangle_with(canvas, 1459, 7, 1545, 45)->fill, "#0D181F");
    // The open menu's strip is the first 2 px of its button's left side.
    EXPECT_EQ(rectangle_with(canvas, 1459, 7, 1461, 45)->fill, "#4C8C5E");
    EXPECT_TRUE(canvas.find_text("Tools  \u25BC")->font.bold);
    // The closed club button keeps its own fill, distinct from the open tools button.
    EXPECT_EQ(rectangle_with(canvas, 1275, 7, 1387, 45)->fill, "#0A131C");

    // Each click starts with no menu open, so it opens its menu rather than toggling an open one
    // shut.
    f.ui.menu.reset();
    f.click(1300, 20); // club button
    EXPECT_EQ(f.ui.menu, Menu::club);
    f.ui.menu.reset();
    f.click(1500, 20); // tools button
    EXPECT_EQ(f.ui.menu, Menu::tools);
    f.ui.menu.reset();
    f.click(1420, 20); // handedness
    // The handedness button flips the equipment to left-handed, and the next frame labels it LH
    // instead of RH.
    EXPECT_TRUE(f.equipment.is_left_handed);
    EXPECT_NE(f.draw().find_text("LH"), nullptr);
    f.click(1570, 20);
    EXPECT_TRUE(f.ui.fullscreen);
    // Fullscreen goes through the window actions, which the fixture records as text.
    EXPECT_EQ(f.actions, std::vector<std::string>{"fullscreen on"});
}

TEST(Header, SourceStatusNamesWhatIsConnected) {
    struct Case {
        bool nova, gspro_enabled, gspro, wanted;
        ui::SourceStatus expected;
    };
    // Each row gives Nova connected, GSPro enabled, GSPro connected and Nova wanted, then the
    // expected lit flag and label. Per these rows, GSPro counts only when enabled and connected. A
    // connected Nova counts unless GSPro is enabled and Nova is not wanted; rows three and four
    // differ only there. When nothing counts, the result is an unlit Ready.
    const std::vector<Case> cases = {
        {false, false, false, true, {false, "Ready"}}, {true, false, false, true, {true, "Nova"}},
        {true, false, true, false, {true, "Nova"}},    {true, true, false, false, {false, "Ready"}},
        {false, true, true, false, {true, "GSPro"}},   {true, true, true, true, {true, "Nova + GSPro"}},
        {false, true, true, true, {true, "GSPro"}},    {true, true, false, true, {true, "Nova"}},
        {false, true, false, true, {false, "Ready"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::source_status(c.nova, c.gspro_enabled, c.gspro, c.wanted), c.expected)
            << c.nova << c.gspro_enabled << c.gspro << c.wanted;
    }

    ShellFixture f;
    const RecordingCanvas idle = f.draw(1600, 900);
    const auto* ready = idle.find_text("Ready");
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->x1, 1275 - 82 + 14); // 82 px left of the club button, label 14 px right of the dot
    // The label's y of 27 matches the header buttons' vertical middle, (7 + 45) / 2 = 26, to
    // within a pixel.
    EXPECT_EQ(ready->y1, 27);

    f.channels.nova_status.update([](NovaStatus& s) { s.connected = true; });
    f.channels.gspro_status.update([](GsproStatus& s) {
        s.enabled = true;
        s.connected = true;
    });
    const RecordingCanvas both = f.draw(1600, 900);
    const auto* label = both.find_text("Nova + GSPro");
    ASSERT_NE(label, nullptr);
    // The longer label never runs under the club button.
    EXPECT_LE(label->x1 + 0.62 * 9 * 12, 1275 - 8);
    bool green_dot = false;
    for (const auto& call : both.calls())
        green_dot |= call.kind == "oval" && call.fill == "#39A879" && call.y1 == 23;
    EXPECT_TRUE(green_dot);

    // With Nova not wanted and GSPro enabled but disconnected, the header shows Ready even though
    // Nova is still connected, as in row four above.
    f.shell.nova_wanted = [] { return false; };
    f.channels.gspro_status.update([](GsproStatus& s) { s.connected = false; });
    EXPECT_NE(f.draw().find_text("Ready"), nullptr);
}

TEST(Drawer, CardsListTheSessionNewestFirstAndSelectShots) {
    ShellFixture f;
    // The clubs alternate 7 Iron and Driver. The last shot added (shot 5, index 4) is the current
    // one.
    f.add_shots(5, {"7 Iron", "Driver"});
    const RecordingCanvas canvas = f.draw(1600, 900);
    const auto& cards = f.shell.chrome().design_shot_card_rects;
    ASSERT_EQ(cards.size(), 5u);
    // The selected (newest) card is 132 high, the others 52, 8 px apart.
    EXPECT_EQ(cards[0].payload, 4u);
    EXPECT_EQ(cards[0].rect, (ui::Rect{72, 182, 292, 318}));
    EXPECT_EQ(cards[1].payload, 3u);
    EXPECT_EQ(cards[1].rect, (ui::Rect{72, 322, 292, 378}));
    EXPECT_NE(canvas.find_text("Ball Speed"), nullptr);
    // The top card's badge number "5" starts at x 99, 35 px right of the rail.
    EXPECT_EQ(canvas.find_text("5")->x1, 64 + 35);
    EXPECT_EQ(f.shell.chrome().design_shot_delete_rects[1].rect, (ui::Rect{272, 340, 292, 360}));
    EXPECT_EQ(f.shell.chrome().sidebar_session_btn_rect, (ui::Rect{74, 58, 226, 86}));
    EXPECT_EQ(f.shell.chrome().sidebar_new_sess_btn_rect, (ui::Rect{254, 69, 284, 99}));
    EXPECT_EQ(f.shell.chrome().sidebar_filter_btn_rect, (ui::Rect{74, 97, 218, 123}));
    EXPECT_EQ(f.shell.chrome().sidebar_clear_btn_rect, (ui::Rect{74, 862, 290, 892}));

    // y 340 lies in the second card (322..378), which holds index 3, whose shotId is 4.
    f.click(150, 340); // the card of shot 4
    EXPECT_EQ(f.store.selected_shot_index(), 3);
    EXPECT_EQ((*f.store.current_shot())["shotId"], 4);

    f.host.scripted.yes_no_answers.push_back(true);
    // Selecting shot 4 shrank shot 5's card to the short height. A delete mark sits 18 px below a
    // card's rect top at x 272..292, so for the top card at 182 its middle is (282, 210).
    f.click(282, 210); // the delete mark of shot 5, now a short card on top
    EXPECT_EQ(f.store.session_shots().size(), 4u);
    ASSERT_FALSE(f.host.scripted.asked.empty());
    EXPECT_EQ(f.host.scripted.asked.back(), "Delete shot|Delete shot #5? This cannot be undone.");
}

TEST(Drawer, TheFilterKeepsSessionNumbersAndCardsStopAtTheBottom) {
    ShellFixture f;
    // The clubs repeat Driver, Driver, 7 Iron, PW, so 7 Iron falls at indices 2, 6 and 10.
    f.add_shots(12, {"Driver", "Driver", "7 Iron", "PW"});
    f.store.set_club_filter("7 Iron");
    const RecordingCanvas canvas = f.draw(1600, 900);
    std::vector<size_t> shown;
    for (const auto& card : f.shell.chrome().design_shot_card_rects)
        shown.push_back(card.payload);
    // The filtered cards keep their session indices, newest first, and index 10 is labelled with
    // session number 11.
    EXPECT_EQ(shown, (std::vector<size_t>{10, 6, 2}));
    EXPECT_NE(canvas.find_text("11"), nullptr);
    EXPECT_NE(canvas.find_text("7 Iron"), nullptr);

    // In a short window only what fits above h - 52 is listed.
    f.store.set_club_filter("ALL");
    f.draw(1600, 500);
    const auto& cards = f.shell.chrome().design_shot_card_rects;
    ASSERT_FALSE(cards.empty());
    // Cards stop once a card's unpadded bottom would pass 52 px above the window's bottom.
    EXPECT_LE(cards.back().rect.y2 - 2, 500 - 52);
    EXPECT_LT(cards.size(), 12u);

    // Selecting the oldest shot: its card does not fit, and no card shows it selected.
    f.store.select_shot(0);
    const RecordingCanvas short_window = f.draw(1600, 500);
    for (const auto* text : short_window.texts()) {
        EXPECT_FALSE(text->text == "Ball Speed" && text->x1 < 300) << "a selected card in the drawer";
    }
}

TEST(Drawer, ShotNumbersStayInsideTheirBadges) {
    // These counts give badge numbers of two to five digits.
    for (const int count : {60, 999, 2000, 10000}) {
        ShellFixture f;
        Json shots = Json::array();
        // Each shot carries only a club; the badge tests need nothing more.
        for (int i = 0; i < count; ++i)
            shots.push_back(Json{{"club", "7 Iron"}});
        Json session = {{"id", "s"}, {"name", "Long"}, {"created_at", "2024-01-01 10:00"}, {"shots", shots}};
        testing::write_file(f.dir / "history.json", dump_json(Json{{"sessions", Json::array({session})}}));
        f.history.load_session_history();
        ui::Shell& shell = f.shell;

        // This test paints through Qt, so the TextBoxes recorder sees real text extents for the
        // badge numbers.
        QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        std::vector<testing::TextBoxes::Box> numbers, badges;
        ui::paint_frame(painter, 1600, 900, [&](ui::Canvas& canvas) {
            testing::TextBoxes recorder(canvas);
            shell.draw_screen(recorder);
            for (const auto& box : recorder.boxes) {
                // All-digit texts between the rail at 64 and x 300 are taken to be drawer badge
                // numbers.
                if (box.x1 > 64 && box.x2 < 300 && !box.text.empty() &&
                    box.text.find_first_not_of("0123456789") == std::string::npos)
                    numbers.push_back(box);
            }
            badges = recorder.ovals;
        });
        ASSERT_GE(numbers.size(), 5u) << count;
        // The newest card comes first, and its badge shows the session's shot count.
        EXPECT_EQ(numbers.front().text, std::to_string(count));
        for (const auto& number : numbers) {
            const double cx = (number.x1 + number.x2) / 2, cy = (number.y1 + number.y2) / 2;
            // A number's badge is the oval centred on it within half a pixel across and 1.5 px
            // down.
            const auto badge = std::find_if(badges.begin(), badges.end(), [&](const auto& oval) {
                return std::abs((oval.x1 + oval.x2) / 2 - cx) < 0.5 &&
                       std::abs((oval.y1 + oval.y2) / 2 - cy) < 1.5;
            });
            ASSERT_NE(badge, badges.end()) << number.text;
            // Every badge is 26 high; only numbers of four or more digits may widen it.
            EXPECT_EQ(badge->y2 - badge->y1, 26) << number.text;
            // Clear of the outline by 2 pixels on either side.
            EXPECT_LE(number.x2 - number.x1, badge->x2 - badge->x1 - 4)
                << number.text << " overflows its badge";
            // Up to 999 the badge is the usual circle.
            if (number.text.size() <= 3) {
                EXPECT_EQ(badge->x2 - badge->x1, 26) << number.text;
            }
        }
    }
}

TEST(Drawer, ToggleTabHotZoneAndGutter) {
    ShellFixture f;
    f.click(300 + 8, 150); // the hot zone reaches 8 px into the page
    EXPECT_TRUE(f.ui.sidebar_collapsed);
    const RecordingCanvas collapsed = f.draw();
    // Collapsed, the toggle tab sits just right of the rail (x 64..92), and the page now starts at
    // 92.
    EXPECT_EQ(f.shell.chrome().design_sidebar_toggle_rect, (ui::Rect{64, 54, 92, 98}));
    EXPECT_EQ(f.shell.page_offset_x(), 92);
    // A gutter in its own fill covers x 64..92 from y 52 to the window's bottom.
    EXPECT_EQ(rectangle_with(collapsed, 64, 52, 92, 900)->fill, "#0B1D27");
    EXPECT_TRUE(f.shell.chrome().design_shot_card_rects.empty());
    // A click inside the tab at (78, 80) reopens the drawer at its 300 px width.
    f.click(78, 80);
    EXPECT_FALSE(f.ui.sidebar_collapsed);
    EXPECT_EQ(f.ui.sidebar_width, 300);

    // The "s" key toggles the drawer as well.
    f.key("", "s");
    EXPECT_TRUE(f.ui.sidebar_collapsed);
}

TEST(Menus, SessionMenuRowsAndTheirActions) {
    ShellFixture f;
    f.ui.menu = Menu::session;
    RecordingCanvas single = f.draw();
    std::vector<std::string> rows;
    for (const auto* text : single.texts()) {
        // Menu rows are the west-anchored texts at x 24.
        if (text->x1 == 24 && text->anchor == ui::Anchor::w) rows.push_back(text->text);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Session 1 - 7 Iron", "\U0001F4DD Session notes",
                                              "Rename session", "\uFF0B  New session"}));
    // Box: 4 rows of 28 plus 10, from y 88.
    EXPECT_NE(rectangle_with(single, 10, 88, 290, 88 + 4 * 28 + 10), nullptr);

    // Clearing is offered only when a session other than the active one is empty.
    f.add_shots(3);
    f.store.create_new_session("Evening");
    f.ui.menu = Menu::session;
    // Right after Evening is created, the only empty session is the active one, so no clear row is
    // offered.
    EXPECT_EQ(f.draw().find_text("Clear empty sessions"), nullptr);
    f.store.switch_session(0);
    f.ui.menu = Menu::session;
    // Back on session 0, the empty Evening is no longer active, so the row appears.
    EXPECT_NE(f.draw().find_text("Clear empty sessions"), nullptr);
    f.store.switch_session(1);
    f.add_shots(2);
    // The sessions are now 0 (3 shots), Evening, Third, Fourth and Fifth, each of the last four
    // with 2 shots.
    for (const char* name : {"Third", "Fourth", "Fifth"}) {
        f.store.create_new_session(name);
        f.add_shots(2);
    }
    f.store.switch_session(0);

    // The row of the fifth session lies over the first shot card: the click switches
    // sessions and selects nothing through the card below.
    f.ui.menu = Menu::session;
    // Taking rows as 28 high from y 93, this y is 13 px into row index 4, the fifth session.
    f.click(100, 93 + 4 * 28 + 13);
    EXPECT_EQ(f.store.active_session_index(), 4u);
    EXPECT_FALSE(f.ui.menu);
    EXPECT_EQ(f.store.selected_shot_index(), 1); // switching selects the session's last shot

    // The delete area of the third session deletes it, after asking.
    f.host.scripted.yes_no_answers.push_back(true);
    f.ui.menu = Menu::session;
    // The menu box ends at x 290, so this x is in the delete area near the row's right end. The y
    // is 13 px into row index 2, the session named Third.
    f.click(290 - 8 - 11, 93 + 2 * 28 + 13);
    EXPECT_EQ(f.store.sessions().size(), 4u);
    EXPECT_EQ(f.host.scripted.asked.back(),
              "Delete session|Delete 'Third' and its 2 shots?\n\nThis cannot be undone.");

    // A click outside every row only closes the menu.
    f.ui.menu = Menu::session;
    f.click(800, 600);
    EXPECT_FALSE(f.ui.menu);
    EXPECT_EQ(f.store.sessions().size(), 4u);
}

TEST(Menus, FilterMenuOffersFifteenOptionsAndSetsTheFilter) {
    ShellFixture f;
    f.ui.menu = Menu::filter;
    const RecordingCanvas canvas = f.draw();
    // Fifteen options, with "ALL" first and labelled "All clubs".
    ASSERT_EQ(f.shell.hits<ui::FilterMenuHits>().items.size(), 15u);
    EXPECT_EQ(f.shell.hits<ui::FilterMenuHits>().items[0].payload, "ALL");
    EXPECT_NE(canvas.find_text("All clubs"), nullptr);
    EXPECT_EQ(canvas.find_text("Putter"), nullptr);
    // The box is 22 px per option plus 10, capped at 360: 15 * 22 + 10 = 340, from y 125.
    EXPECT_NE(rectangle_with(canvas, 10, 125, 190, 125 + std::min(360, 15 * 22 + 10)), nullptr);

    const auto& seven = f.shell.hits<ui::FilterMenuHits>().items[7];
    // The press goes straight to option 7's hit rect from the last draw, with no redraw in
    // between.
    f.shell.handle_mouse_press(seven.rect.x1 + 20, seven.rect.y1 + 5);
    EXPECT_EQ(f.store.club_filter(), seven.payload);
    EXPECT_FALSE(f.ui.menu);

    // The drawer's buttons open one menu and close the other.
    f.ui.menu = Menu::session;
    f.ui.menu.reset();
    f.click(100, 110);
    EXPECT_EQ(f.ui.menu, Menu::filter);
    f.ui.menu.reset();
    f.click(100, 70);
    EXPECT_EQ(f.ui.menu, Menu::session);
}

TEST(Menus, OneMenuAtATimeIsDrawnAndAHeaderMenuClosesOnAnyClick) {
    ShellFixture f;
    std::vector<std::string> drawn;
    for (const Menu menu : {Menu::tools, Menu::club}) {
        // Stub layers for the two header menus only record that they were drawn, and close on a
        // click outside them.
        f.shell.layers().add(ui::Layer{
            .id = menu,
            .draw = [&drawn, menu](ui::Canvas&,
                                   ui::Shell&) { drawn.push_back(menu == Menu::tools ? "tools" : "club"); },
            .closes_on_outside_click = true});
    }
    f.ui.menu = Menu::session;
    EXPECT_NE(f.draw().find_text("Rename session"), nullptr);
    EXPECT_TRUE(drawn.empty());
    // Opening another menu closes the first: only the new one is drawn.
    f.ui.menu = Menu::tools;
    EXPECT_EQ(f.draw().find_text("Rename session"), nullptr);
    EXPECT_EQ(drawn, std::vector<std::string>{"tools"});

    // A click with the tools menu open goes to the menu and closes it; the page underneath
    // (here a rail item) is not reached.
    f.click(32, 360);
    EXPECT_FALSE(f.ui.menu);
    EXPECT_EQ(f.ui.view_mode, View::overview);
    // The club menu behaves the same way: the click closes it and the view stays unchanged.
    f.ui.menu = Menu::club;
    f.click(32, 360);
    EXPECT_FALSE(f.ui.menu);
    EXPECT_EQ(f.ui.view_mode, View::overview);
}

TEST(AimDialog, TakesClicksAndKeysFirst) {
    ShellFixture f;
    ui::open_aim_dialog(f.shell);
    RecordingCanvas canvas = f.draw(1600, 900);
    EXPECT_NE(canvas.find_text("Measure your aim"), nullptr);
    EXPECT_NE(canvas.find_text("Click, then type a number\u2026"), nullptr);
    EXPECT_NE(canvas.find_text("Enter both measurements"), nullptr);
    const ui::Rect box = *f.shell.hits<ui::AimDialogHits>().modal;
    EXPECT_EQ(box.x2 - box.x1, 620);
    EXPECT_EQ(box.y2 - box.y1, 420);
    // Apply stays disabled until both fields hold a value.
    EXPECT_FALSE(f.shell.hits<ui::AimDialogHits>().apply_enabled);

    for (const char* c : {"1", "2"})
        f.key("", c);
    // Tab moves focus from the distance field to the lateral field.
    f.key("Tab", "\t");
    for (const char* c : {"-", "6"})
        f.key("", c);
    EXPECT_EQ(f.shell.state<ui::AimDialogState>().distance, "12");
    EXPECT_EQ(f.shell.state<ui::AimDialogState>().lateral, "-6");
    EXPECT_EQ(f.ui.view_mode, View::overview); // Tab switched fields, it did not cycle pages
    canvas = f.draw(1600, 900);
    // The focused lateral field shows its text followed by " |".
    EXPECT_NE(canvas.find_text("-6 |"), nullptr);
    EXPECT_TRUE(f.shell.hits<ui::AimDialogHits>().apply_enabled);

    // A click on the rail is a click outside the dialog: it closes, the page stays.
    f.click(32, 360);
    EXPECT_FALSE(f.ui.dialog);
    EXPECT_EQ(f.ui.view_mode, View::overview);

    // Escape closes the dialog, not the window; Return applies.
    ui::open_aim_dialog(f.shell);
    f.key("Escape");
    EXPECT_FALSE(f.ui.dialog);
    EXPECT_TRUE(f.actions.empty());
    ui::open_aim_dialog(f.shell);
    f.key("", "1");
    f.key("", "0");
    // The lateral field starts 174 px below the modal's top; the offset (40, 25) lands inside it.
    f.click(box.x1 + 40, box.y1 + 174 + 25); // the lateral field
    f.key("", "3");
    f.draw(1600, 900);
    const ui::Rect apply = *f.shell.hits<ui::AimDialogHits>().apply;
    // The press uses the apply rect from the draw just made, after both fields were filled with 10
    // and 3.
    f.shell.handle_mouse_press(apply.x1 + 5, apply.y1 + 5);
    EXPECT_FALSE(f.ui.dialog);
    EXPECT_NEAR(f.aim.aim_offset_deg(), 1.43, 1e-9);
}

TEST(Keys, ShortcutsWhenNoEditorIsOpen) {
    ShellFixture f;
    f.add_shots(3);
    // Digits pick views by number; b and w also pick 6 and 8, and p picks 0, in either case.
    const std::vector<std::pair<std::string, int>> modes = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5},
                                                            {"6", 6}, {"b", 6}, {"B", 6}, {"7", 7}, {"8", 8},
                                                            {"w", 8}, {"W", 8}, {"0", 0}, {"p", 0}, {"P", 0}};
    for (const auto& [c, mode] : modes) {
        f.ui.view_mode = View::overview;
        f.key("", c);
        EXPECT_EQ(f.ui.view_mode, static_cast<View>(mode)) << c;
    }
    // "m" from dispersion goes to shot_table, and Tab then steps on to big_numbers.
    f.ui.view_mode = View::dispersion;
    f.key("", "m");
    EXPECT_EQ(f.ui.view_mode, View::shot_table);
    f.key("Tab", "\t");
    EXPECT_EQ(f.ui.view_mode, View::big_numbers);
    // "f" and F11 each toggle fullscreen, giving on and then off.
    f.key("", "f");
    f.key("F11");
    EXPECT_EQ(f.actions, (std::vector<std::string>{"fullscreen on", "fullscreen off"}));

    // Open menus do not take keys and stay open.
    f.ui.menu = Menu::session;
    f.key("", "4");
    EXPECT_EQ(f.ui.view_mode, View::shot_table);
    EXPECT_EQ(f.ui.menu, Menu::session);

    // "R" renames the session through the scripted string dialog.
    f.host.scripted.string_answers.push_back(std::string("Range night"));
    f.key("", "R");
    EXPECT_EQ(f.store.get_active_session()["name"], "Range night");
    // "c" empties the active session's shot list.
    f.key("", "c");
    EXPECT_TRUE(f.store.session_shots().empty());

    // F-keys pick the fitting page's clubs: the session's first, then the current club.
    f.store.append_shot(testing::make_shot(50, "Driver"));
    f.key("F1");
    EXPECT_EQ(f.equipment.current_club, "Driver");
    EXPECT_EQ(f.ui.copy_feedback, "Switched to Driver");
    // Beyond the list they do nothing.
    f.shell.fitting_clubs = [](ui::Shell&) { return std::vector<std::string>{"Driver", "5 Iron"}; };
    f.key("F2");
    EXPECT_EQ(f.equipment.current_club, "5 Iron");
    EXPECT_EQ(f.ui.copy_feedback, "Switched to 5 Iron");
    f.key("F3");
    EXPECT_EQ(f.equipment.current_club, "5 Iron");

    // Escape with nothing open closes the window.
    f.key("Escape");
    EXPECT_EQ(f.actions.back(), "close");

    // The board-assignment dialog takes every key, Escape included.
    std::vector<ui::Key> taken;
    // This layer has a key handler, and board_assign_open makes it active, so it takes keys before
    // the shell's own shortcuts.
    f.shell.layers().add(
        ui::Layer{.id = ui::Modal::board_assign,
                  .draw = [](ui::Canvas&, ui::Shell&) {},
                  .key = [&](ui::Shell&, const ui::KeyPress& key) { taken.push_back(key.key); }});
    f.ui.board_assign_open = true;
    f.actions.clear();
    f.key("Escape");
    f.key("", "4");
    EXPECT_EQ(taken, (std::vector<ui::Key>{ui::Key::escape, ui::Key::character}));
    // Neither key reached the shell: Escape did not close the window, and "4" did not change the
    // view.
    EXPECT_TRUE(f.actions.empty());
    EXPECT_EQ(f.ui.view_mode, View::shot_table);
}

TEST(Wheel, ScrollsTheTableAndTheBagWithinTheirLimits) {
    ShellFixture f;
    f.ui.view_mode = View::shot_table;
    f.add_shots(5);
    // Five rows fit on the page, so scrolling down leaves the offset at 0.
    for (int i = 0; i < 3; ++i)
        f.shell.handle_scroll_delta(1, 800);
    EXPECT_EQ(f.shell.state<ui::ShotTableState>().table_scroll_offset, 0);
    f.add_shots(15);
    for (int i = 0; i < 30; ++i)
        f.shell.handle_scroll_delta(1, 800);
    // With 20 shots the offset stops at 12, and each wheel step moves it by one row.
    EXPECT_EQ(f.shell.state<ui::ShotTableState>().table_scroll_offset, 12);
    f.shell.handle_scroll_delta(-1, 800);
    EXPECT_EQ(f.shell.state<ui::ShotTableState>().table_scroll_offset, 11);
    f.shell.handle_scroll_delta(1, 150); // over the drawer: nothing
    EXPECT_EQ(f.shell.state<ui::ShotTableState>().table_scroll_offset, 11);

    f.ui.view_mode = View::my_bag;
    f.equipment.bag = default_bag();
    // The bag scrolls by 72 px per club minus a visible 300, and each wheel step moves it 30 px.
    const int limit = 72 * static_cast<int>(f.equipment.bag.size()) - 300;
    for (int i = 0; i < 200; ++i)
        f.shell.handle_scroll_delta(1, 800);
    EXPECT_EQ(f.shell.state<ui::BagPageState>().bag_scroll_offset, limit);
    f.shell.handle_scroll_delta(-1, 800);
    EXPECT_EQ(f.shell.state<ui::BagPageState>().bag_scroll_offset, limit - 30);
}

TEST(Screen, PagesWithoutAShotAndTheCollapsedFrame) {
    ShellFixture f;
    RecordingCanvas empty = f.draw(1600, 900);
    const auto* ready = empty.find_text("READY FOR SHOT");
    ASSERT_NE(ready, nullptr);
    // Centred in the page frame, below the club studio's toolbar: avail_w 1300 gives 120.
    EXPECT_EQ(ready->x1, 300 + 650);
    // The text is centred vertically between y 120 and the window's bottom: (900 + 120) / 2 = 510.
    EXPECT_EQ(ready->y1, (900 + 120) / 2);
    EXPECT_EQ(ready->fill, "#1D2621");

    f.ui.sidebar_collapsed = true;
    f.ui.view_mode = View::shot_table;
    RecordingCanvas table = f.draw(1600, 900);
    // The table starts 12 px into the page, its title int(16q) further (q = 1.25 at 1508 x 900).
    const auto* name = table.find_text("Session \u00b7 0 shots");
    ASSERT_NE(name, nullptr);
    // 92 is the collapsed page start, 12 the table's inset, and 20 is int(16 * 1.25).
    EXPECT_EQ(name->x1, 92 + 12 + 20);
    EXPECT_EQ(ui::theme::rail_w(), 64); // only for the duration of the redraw

    // A mode without a page of its own shows the club studio: its toolbar, ready for a shot.
    f.ui.view_mode = static_cast<View>(42);
    const RecordingCanvas unknown = f.draw();
    EXPECT_NE(unknown.find_text("BALL SPEED"), nullptr);
    EXPECT_NE(unknown.find_text("READY FOR SHOT"), nullptr);
}

TEST(Screen, AFailingLayerStillLeavesThePaletteAsItWas) {
    ShellFixture f;
    // This layer draws with the page palette and throws after one rectangle, so the shell must
    // restore the palette even though drawing failed.
    f.shell.layers().add(ui::Layer{.id = ui::Modal::board_assign,
                                   .draw =
                                       [](ui::Canvas& canvas, ui::Shell&) {
                                           // a literal the page palette translates
                                           canvas.rectangle(0, 0, 10, 10, "#111923");
                                           throw std::runtime_error("broken dialog");
                                       },
                                   .palette = ui::Palette::page});
    f.ui.board_assign_open = true;
    f.ui.copy_feedback = "Saved";
    const RecordingCanvas canvas = f.draw();
    EXPECT_NE(rectangle_with(canvas, 0, 0, 10, 10), nullptr);
    // The literal was translated while the failing layer drew.
    EXPECT_EQ(rectangle_with(canvas, 0, 0, 10, 10)->fill, "#0D2731");
    // Drawn after the failure, the toast has the legacy colours again.
    EXPECT_EQ(canvas.find_text("\u2713 Saved")->fill, "#9CC9AC");
    // After the failure BG has its outside value again, and page-only roles such as GOLD and GOOD
    // are absent.
    EXPECT_EQ(ui::theme::color(ui::theme::Role::BG), "#0E1013");
    EXPECT_FALSE(ui::theme::has(ui::theme::Role::GOLD));
    EXPECT_FALSE(ui::theme::has(ui::theme::Role::GOOD));
}

TEST(Palette, RolesAndLiteralsChangeOnlyWhileAPageDraws) {
    ui::RecordingCanvas canvas(200, 200);
    ui::draw_production_page(canvas, [](ui::Canvas& page) {
        EXPECT_EQ(ui::theme::color(ui::theme::Role::BG), "#0A2029");
        EXPECT_EQ(ui::theme::color(ui::theme::Role::GOLD), "#D4A24F");
        page.rectangle(0, 0, 5, 5, "#1E6CFF", "#F47a32");
        page.text(1, 1, "x", ui::Font{"Inter", 9}, "#40A3FF");
        page.line(0, 0, 5, 5, "#123456");
        page.oval(0, 0, 5, 5, ui::Shape("#04060a"));
    });
    const auto& calls = canvas.calls();
    // Fill and outline literals map to the same colour here.
    EXPECT_EQ(calls[0].fill, "#D4A24F");
    EXPECT_EQ(calls[0].outline, "#D4A24F");
    EXPECT_EQ(calls[1].fill, "#58B7B4");
    EXPECT_EQ(calls[2].fill, "#123456"); // not in the map
    EXPECT_EQ(calls[3].fill, "#05161D");
    // Once the page returns, roles read their outside values again.
    EXPECT_EQ(ui::theme::color(ui::theme::Role::BG), "#0E1013");

    // A throwing page passes its exception on to the caller, yet the palette is restored, as the
    // checks below show.
    EXPECT_THROW(
        ui::draw_production_page(canvas, [](ui::Canvas&) { throw std::runtime_error("page failed"); }),
        std::runtime_error);
    EXPECT_EQ(ui::theme::color(ui::theme::Role::ACCENT), "#4C8C5E");
    EXPECT_FALSE(ui::theme::has(ui::theme::Role::GOOD));
}

TEST(ShotValues, DefaultsAndHandedness) {
    const Json shot = parse_json(R"({"vertical_launch_angle_degrees": 18.5, "open_golf_coach": {
        "club_path_degrees": 2.0, "club_face_to_path_degrees": {"right_handed": 1.5},
        "club_face_to_target_degrees": {"right_handed": 1.0, "left_handed": -0.5},
        "dynamic_loft_degrees": 21.0, "face_closure_rate_dps": "", "closure_rate_dps": 900,
        "us_customary_units": {"carry_distance_yards": "150"}}})");
    // The same shot is read once for each handedness.
    const ui::ShotValues right = ui::shot_values(shot, false);
    const ui::ShotValues left = ui::shot_values(shot, true);
    EXPECT_EQ(right.club_path, 2.0);
    // Club path is negated for a left-hander.
    EXPECT_EQ(left.club_path, -2.0);
    // face_to_path has only a right_handed value, and the left-handed read returns it unchanged.
    EXPECT_EQ(left.face_to_path, 1.5);
    // face_to_target has both values, so the left-handed read takes left_handed.
    EXPECT_EQ(left.face_to_target, -0.5);
    EXPECT_EQ(left.dynamic_loft, 21.0); // other handed fields keep a plain number
    // The empty face_closure_rate_dps text does not stop the 900 from closure_rate_dps from being
    // used.
    EXPECT_EQ(right.closure_rate, 900);
    // The shot holds no speeds, so smash and shot name come out as 1.23 and Straight.
    EXPECT_EQ(right.smash, 1.23);
    EXPECT_EQ(right.shot_name, "Straight");
    EXPECT_EQ(right.carry, 0.0); // a text is not a number
    EXPECT_TRUE(right.club_path_known);
    // With no shot at all, every value takes its default, and club path is marked unknown.
    const ui::ShotValues none = ui::no_shot_values();
    EXPECT_EQ(none.smash, 0.0);
    EXPECT_EQ(none.shot_name, "Ready");
    EXPECT_FALSE(none.club_path_known);
}

TEST(DisplayShots, CorrectedViewsAreMadeOnceAndOnlyForWhatIsShown) {
    ShellFixture f;
    f.ui.view_mode = View::big_numbers; // a page of the current shot alone
    f.add_shots(2000);
    // A non-zero aim offset makes the shown shots corrected copies rather than the stored ones.
    f.aim.set_aim_offset(1.5);
    f.draw(1920, 1080);
    const auto first = f.shell.shots().copies_made();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, 30u); // the drawer's cards and the current shot, not the history
    f.draw(1920, 1080);
    // Drawing the same state again reuses the cached copies.
    EXPECT_EQ(f.shell.shots().copies_made(), first);
    // A club filter that matches nothing scans the whole session without copying it.
    f.store.set_club_filter("PW");
    f.draw(1920, 1080);
    EXPECT_EQ(f.shell.shots().copies_made(), first);
    f.store.set_club_filter("ALL");
    // The cards show corrected values: the offline of the current shot is rotated.
    const Json& view = *f.shell.shots().current();
    EXPECT_NE(view["open_golf_coach"]["offline_distance_meters"],
              (*f.store.current_shot())["open_golf_coach"]["offline_distance_meters"]);
    // A new shot in the session brings new copies on the next draw.
    f.store.append_shot(testing::make_shot(9999));
    f.draw(1920, 1080);
    EXPECT_GT(f.shell.shots().copies_made(), first);
}

} // namespace
} // namespace twk

int main(int argc, char** argv) {
    // Qt is set to offscreen before the QApplication is built, so the badge test can paint with
    // QPainter without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
