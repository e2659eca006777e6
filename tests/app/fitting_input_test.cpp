// The fitting page driven the way the window drives it: Qt key and mouse events sent to the
// real application's canvas widget, over a session in which the whole bag was hit.
#include "pages_window.h"
#include "ui/fitting_page.h"

#include <cmath>

namespace twk {
namespace {

using testing::PagesWindow;
using ui::fitting::FittingView;

ui::Rect around(double x, double y) {
    return {x - 1, y - 1, x + 1, y + 1};
}

TEST(AppFitting, SevenOpensThePageAndItsTabsSwitchTheView) {
    PagesWindow w;
    w.key(Qt::Key_7, "7");
    ASSERT_EQ(w.view(), ui::View::fitting);
    const ui::FittingState& state = w.shell().state<ui::FittingState>();
    EXPECT_EQ(state.fitting_submode, FittingView::split);
    for (const FittingView view : {FittingView::topdown, FittingView::side, FittingView::split}) {
        w.paint();
        std::optional<ui::Rect> tab;
        for (const auto& item : w.shell().hits<ui::FittingHits>().view_tabs) {
            if (item.payload == view) tab = item.rect;
        }
        w.click(tab);
        EXPECT_EQ(state.fitting_submode, view);
    }
    EXPECT_EQ(w.view(), ui::View::fitting);
}

TEST(AppFitting, AChipMakesItsClubCurrentWithANotice) {
    PagesWindow w;
    w.key(Qt::Key_7, "7");
    w.paint();
    const auto& chips = w.shell().hits<ui::FittingHits>().club_chips;
    ASSERT_GE(chips.size(), 2u);
    EXPECT_EQ(chips[0].payload, "Driver"); // the session's first club, and the baseline
    EXPECT_EQ(chips[1].payload, "3 Wood");
    w.click(chips[1].rect);
    EXPECT_EQ(w.app->equipment().current_club, "3 Wood");
    EXPECT_EQ(w.app->ui_state().copy_feedback, "Active Fitting Club: 3 Wood");
    // The baseline's badge is part of its chip.
    w.paint();
    const auto& badges = w.shell().hits<ui::FittingHits>().baseline_badges;
    ASSERT_EQ(badges.size(), 1u);
    w.click(badges[0].rect);
    EXPECT_EQ(w.app->equipment().current_club, "Driver");
    EXPECT_EQ(w.app->ui_state().copy_feedback, "Active Fitting Club: Driver");
}

TEST(AppFitting, ADotSelectsItsShot) {
    PagesWindow w;
    w.key(Qt::Key_7, "7");
    w.shell().state<ui::FittingState>().fitting_submode = FittingView::topdown;
    w.paint();
    const auto dots = w.shell().hits<ui::FittingHits>().shot_dots;
    ASSERT_TRUE(dots);
    ASSERT_FALSE(dots->empty());
    // A dot that is clearly the nearest to a point 7 pixels from it, and not the shot already
    // selected.
    const int selected = w.app->store().selected_shot_index();
    std::optional<ui::ShotDotHit> target;
    for (const ui::ShotDotHit& dot : *dots) {
        if (static_cast<int>(dot.position) == selected) continue;
        const bool alone = std::none_of(dots->begin(), dots->end(), [&](const ui::ShotDotHit& other) {
            return other.position != dot.position &&
                   std::hypot(other.x - dot.x - 5, other.y - dot.y + 5) < 12;
        });
        if (alone) {
            target = dot;
            break;
        }
    }
    ASSERT_TRUE(target);
    w.click(around(target->x + 5, target->y - 5));
    EXPECT_EQ(w.app->store().selected_shot_index(), static_cast<int>(target->position));
    EXPECT_EQ(w.view(), ui::View::fitting);
}

TEST(AppFitting, NewClubOpensTheCustomClubDialog) {
    PagesWindow w;
    w.key(Qt::Key_7, "7");
    w.paint();
    w.click(w.shell().hits<ui::FittingHits>().new_club);
    EXPECT_TRUE(ui::is_open(w.app->ui_state(), ui::Dialog::custom_club));
}

TEST(AppFitting, FunctionKeysSwitchTheCurrentClubAndTheNextShotIsStampedWithIt) {
    PagesWindow w;
    w.key(Qt::Key_7, "7");
    const std::pair<int, const char*> keys[] = {{Qt::Key_F2, "3 Wood"},   {Qt::Key_F5, "4 Iron"},
                                                {Qt::Key_F1, "Driver"},   {Qt::Key_F3, "5 Wood"},
                                                {Qt::Key_F4, "4 Hybrid"}, {Qt::Key_F2, "3 Wood"}};
    for (const auto& [key, club] : keys) {
        w.key(key);
        EXPECT_EQ(w.app->equipment().current_club, club);
        EXPECT_EQ(w.app->ui_state().copy_feedback, std::string("Switched to ") + club);
    }
    // Switching clubs leaves the baseline where it was: the session's first club.
    w.paint();
    EXPECT_EQ(ui::fitting_model(w.shell())->baseline, "Driver");

    Json shot = testing::make_shot(500);
    shot.erase("club");
    w.channels.shot_queue.put(shot);
    w.app->poll_queue();
    const Json& shots = w.app->store().session_shots();
    ASSERT_FALSE(shots.empty());
    EXPECT_EQ(shots.back()["club"], "3 Wood");
    EXPECT_NE(w.history_text().find("\"3 Wood\""), std::string::npos);
}

} // namespace
} // namespace twk
