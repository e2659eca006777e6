// My Bag driven through the real window: keys, clicks and the wheel sent to the canvas widget.
#include "pages_window.h"
#include "ui/bag_page.h"
#include "ui/spec_editor.h"

namespace twk {
namespace {

using testing::PagesWindow;

// Reads the history file on disk rather than the app's state, so the checks see what was actually
// saved. Names keep their stored order; a missing "bag" gives an empty list, and a record without
// a name gives "".
std::vector<std::string> stored_bag(PagesWindow& w) {
    std::vector<std::string> names;
    const Json history = parse_json(w.history_text());
    for (const Json& record : history.value("bag", Json::array()))
        names.push_back(record.value("name", ""));
    return names;
}

// Linear scan in which the first matching payload wins; the nullptr return lets callers assert
// before dereferencing.
const ui::Rect* rect_of(const std::vector<ui::HitItem<std::string>>& items, const std::string& payload) {
    for (const auto& item : items) {
        if (item.payload == payload) return &item.rect;
    }
    return nullptr;
}

TEST(AppBag, EveryButtonChipAndTheWheelWorkThroughTheWindow) {
    PagesWindow w;
    testing::ScriptedPrompts answers;
    w.app->host().answer_prompts_with(&answers);
    w.key(Qt::Key_B, "b");
    ASSERT_EQ(w.view(), ui::View::my_bag);
    w.paint();
    // The reference is kept for the whole test, so a paint() before each click refreshes the
    // rectangles for the current layout.
    const ui::BagHits& hits = w.shell().hits<ui::BagHits>();
    ASSERT_NE(rect_of(hits.up_buttons, "7 Iron"), nullptr);

    w.click(*rect_of(hits.up_buttons, "7 Iron"));
    const std::vector<std::string> moved = stored_bag(w);
    // The up button must leave 7 Iron directly before 6 Iron; dereferencing at + 1 assumes 7 Iron
    // is not the last entry.
    const auto at = std::find(moved.begin(), moved.end(), "7 Iron");
    ASSERT_NE(at, moved.end());
    EXPECT_EQ(*(at + 1), "6 Iron") << "7 Iron moved above 6 Iron in the file";
    w.paint();
    w.click(*rect_of(hits.down_buttons, "7 Iron"));
    const std::vector<std::string> back = stored_bag(w);
    EXPECT_EQ(*(std::find(back.begin(), back.end(), "6 Iron") + 1), "7 Iron");

    w.paint();
    w.click(*rect_of(hits.scope_pills, "all_time"));
    EXPECT_EQ(w.app->equipment().bag_scope, "all_time");
    w.paint();
    w.click(*rect_of(hits.club_cards, "9 Iron"));
    EXPECT_EQ(w.app->equipment().current_club, "9 Iron");
    w.paint();
    w.click(*rect_of(hits.ball_chips, "Tour B X"));
    EXPECT_EQ(parse_json(w.history_text())["current_ball"], "Tour B X");

    // The scripted name answers the add-ball prompt, taking the ball list from 2 to 3, and the yes
    // answer below confirms the removal, bringing it back to 2.
    answers.string_answers = {"Chrome Soft"};
    w.paint();
    w.click(hits.add_ball_chip);
    EXPECT_EQ(parse_json(w.history_text())["balls"].size(), 3u);
    answers.yes_no_answers = {true};
    w.paint();
    w.click(*rect_of(hits.ball_removes, "Chrome Soft"));
    EXPECT_EQ(parse_json(w.history_text())["balls"].size(), 2u);

    w.paint();
    w.click(*rect_of(hits.edit_buttons, "7 Iron"));
    EXPECT_TRUE(ui::is_open(w.app->ui_state(), ui::Dialog::spec_editor));
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(ui::is_open(w.app->ui_state(), ui::Dialog::spec_editor));
    w.paint();
    w.click(hits.autofill_button);
    EXPECT_TRUE(ui::is_open(w.app->ui_state(), ui::Dialog::autofill));
    w.key(Qt::Key_Escape);
    w.paint();
    w.click(hits.add_club_button);
    EXPECT_TRUE(ui::is_open(w.app->ui_state(), ui::Dialog::spec_editor));
    w.key(Qt::Key_Escape);

    // The wheel scrolls the cards in 30-pixel notches and back.
    w.window.resize(1100, 720);
    // Two downward notches at 30 pixels each give an offset of 60, and one upward notch takes it
    // back to 30.
    w.wheel(700, 400, false);
    w.wheel(700, 400, false);
    EXPECT_EQ(w.shell().state<ui::BagPageState>().bag_scroll_offset, 60);
    w.wheel(700, 400, true);
    EXPECT_EQ(w.shell().state<ui::BagPageState>().bag_scroll_offset, 30);
}

// Answers like the golfer, after the window repainted behind the dialog as a real one makes it.
struct RepaintingPrompts : testing::ScriptedPrompts {
    // Must be set before any prompt is asked, because both overrides dereference it.
    PagesWindow* window = nullptr;
    // Painting first rebuilds the hit lists while the click is still being handled, which is the
    // case the next test checks.
    bool ask_yes_no(const std::string& title, const std::string& text) override {
        window->paint();
        return ScriptedPrompts::ask_yes_no(title, text);
    }
    std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                          const std::string& initial) override {
        window->paint();
        return ScriptedPrompts::ask_string(title, prompt, initial);
    }
};

TEST(AppBag, BallDialogsActOnTheBallClickedEvenWhenTheWindowRepaintsBehindThem) {
    PagesWindow w;
    RepaintingPrompts answers;
    answers.window = &w;
    w.app->host().answer_prompts_with(&answers);
    // Key 6 opens My Bag.
    w.key(Qt::Key_6, "6");
    w.paint();
    const ui::BagHits& hits = w.shell().hits<ui::BagHits>();
    answers.string_answers = {"Chrome Soft"};
    w.click(hits.add_ball_chip);
    answers.yes_no_answers = {true};
    w.paint();
    w.click(*rect_of(hits.ball_removes, "Tour B X"));
    // Each entry in asked records the prompt's title and text joined by "|".
    ASSERT_FALSE(answers.asked.empty());
    EXPECT_TRUE(answers.asked.back().starts_with("Remove ball|Remove Tour B X from the picker?"))
        << answers.asked.back();
    std::vector<std::string> balls;
    for (const auto& ball : w.app->equipment().balls)
        balls.push_back(ball);
    // Chrome Soft was added and Tour B X, the ball clicked, was removed, even though the window
    // repainted during both prompts.
    EXPECT_EQ(balls, (std::vector<std::string>{"Pro V1", "Chrome Soft"}));
}

} // namespace
} // namespace twk
