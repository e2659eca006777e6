// The club studio, range, dispersion and divot pages driven the way the window drives them:
// Qt key and mouse events sent to the real application's canvas widget, so the desktop's event
// translation and the shell's order of click handling are both on the path.
#include "pages_window.h"
#include "ui/dispersion_page.h"
#include "ui/overview_page.h"
#include "ui/range_page.h"

namespace twk {
namespace {

using testing::PagesWindow;

TEST(AppPages, KeysSwitchToTheStudioRangeDispersionAndDivotPages) {
    PagesWindow w;
    const std::pair<int, const char*> keys[] = {{Qt::Key_1, "1"}, {Qt::Key_2, "2"}, {Qt::Key_3, "3"},
                                                {Qt::Key_0, "0"}, {Qt::Key_1, "1"}, {Qt::Key_P, "p"},
                                                {Qt::Key_1, "1"}, {Qt::Key_P, "P"}};
    const ui::View expected[] = {ui::View::club_studio, ui::View::range,       ui::View::dispersion,
                                 ui::View::divot_focus, ui::View::club_studio, ui::View::divot_focus,
                                 ui::View::club_studio, ui::View::divot_focus};
    for (size_t i = 0; i < std::size(keys); ++i) {
        w.key(keys[i].first, keys[i].second);
        EXPECT_EQ(w.view(), expected[i]) << "after " << keys[i].second;
    }
    // Tab moves on through the pages; from the divot view it comes back to the studio.
    w.key(Qt::Key_Tab, "\t");
    EXPECT_EQ(w.view(), ui::View::club_studio);
    w.key(Qt::Key_Tab, "\t");
    EXPECT_EQ(w.view(), ui::View::range);
}

TEST(AppPages, TheStudioFaceMarksTheStrikeAndClearMarkRemovesIt) {
    PagesWindow w;
    w.key(Qt::Key_1, "1");
    ASSERT_EQ(w.history_text().find("marked_contact"), std::string::npos);
    w.paint();
    w.click(w.shell().hits<ui::ContactFaceHits>().face);
    EXPECT_NE(w.history_text().find("\"marked_contact\""), std::string::npos);

    w.paint();
    w.click(w.shell().hits<ui::ContactFaceHits>().clear);
    EXPECT_EQ(w.history_text().find("marked_contact"), std::string::npos);
    EXPECT_EQ(w.view(), ui::View::club_studio);
}

TEST(AppPages, DispersionTabsAndTheSplitToggleChangeThePage) {
    PagesWindow w;
    w.key(Qt::Key_3, "3");
    w.paint();
    const auto& state = w.shell().state<ui::DispersionState>();
    ASSERT_EQ(state.dispersion_view_submode, ui::dispersion::DispersionView::split);
    for (const auto view : {ui::dispersion::DispersionView::topdown, ui::dispersion::DispersionView::side,
                            ui::dispersion::DispersionView::split}) {
        w.paint();
        std::optional<ui::Rect> tab;
        for (const auto& item : w.shell().hits<ui::DispersionHits>().design_dispersion_tab_rects) {
            if (item.payload == view) tab = item.rect;
        }
        w.click(tab);
        EXPECT_EQ(state.dispersion_view_submode, view);
    }
    // The bag has two balls, so the toggle is there; it turns the split on and off again.
    for (bool expected : {true, false}) {
        w.paint();
        w.click(w.shell().hits<ui::DispersionHits>().dispersion_split_rect);
        EXPECT_EQ(state.dispersion_split_by_ball, expected);
    }
    EXPECT_EQ(w.view(), ui::View::dispersion);
}

TEST(AppPages, TheRangeButtonAsksForTheBrowserRange) {
    PagesWindow w;
    w.key(Qt::Key_2, "2");
    w.paint();
    // No browser can be opened here: the failure, with the address, is what reaches the
    // console (the real opener is checked with a stand-in on an X server).
    const std::string console = testing::console_of([&] { w.click(w.shell().hits<ui::RangeHits>().range_launch_web_rect); });
    EXPECT_NE(console.find("http://localhost:9321/range"), std::string::npos) << console;
    EXPECT_EQ(w.view(), ui::View::range);
}

} // namespace
} // namespace twk

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
