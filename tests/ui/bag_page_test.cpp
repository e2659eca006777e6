// My Bag: the cards, balls and ladder at every usual size, the page's clicks and wheel, the ball
// dialogs, and the model kept until what it reads changes.
#include "shell_fixture.h"
#include "snapshot.h"
#include "text_boxes.h"
#include "ui/bag_page.h"
#include "ui/spec_editor.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ShellFixture;

// Shell fixture on the My Bag page, with the shell's asset folder.
struct BagFixture : ShellFixture {
    BagFixture() : ShellFixture(ui::asset_dir()) { ui.view_mode = ui::View::my_bag; }
    ui::BagPageState& state() { return shell.state<ui::BagPageState>(); }
    const ui::BagHits& hits() { return shell.hits<ui::BagHits>(); }
    // Rect of the first item carrying the payload. On a miss it records a failure and returns an
    // empty static Rect, so the caller can still press without crashing.
    const ui::Rect& first(const std::vector<ui::HitItem<std::string>>& items, const std::string& payload) {
        for (const auto& item : items) {
            if (item.payload == payload) return item.rect;
        }
        ADD_FAILURE() << payload << " is not on the page";
        static const ui::Rect none;
        return none;
    }
    void press(const ui::Rect& r) { shell.handle_mouse_press((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2); }
    std::vector<std::string> bag_names() {
        std::vector<std::string> names;
        for (const Json& record : equipment.bag)
            names.push_back(member_text(record, "name"));
        return names;
    }
};

// Whether any text drawn contains the piece.
bool has_text(const ui::RecordingCanvas& canvas, std::string_view piece) {
    for (const auto* call : canvas.texts()) {
        if (call->text.find(piece) != std::string::npos) return true;
    }
    return false;
}

Json stored(ShellFixture& f) {
    // Reads the history file fresh, showing what the last save wrote.
    return parse_json(testing::read_file(f.dir / "history.json"));
}

// A synthetic shot whose carry in yards is replaced. The ball is stamped only when one is named.
Json shot_of(int seed, const std::string& club, double carry, const std::string& ball = "") {
    Json shot = testing::make_shot(seed, club);
    shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = carry;
    if (!ball.empty()) shot["ball"] = ball;
    return shot;
}

Json balls_of(std::initializer_list<const char*> names) {
    Json balls = Json::array();
    for (const char* name : names)
        balls.push_back(Json{{"name", name}});
    return balls;
}

// A bag of 40 clubs at the name limit of 25 characters, each with notes and a long make.
Json forty_clubs() {
    Json bag = Json::array();
    const char* categories[] = {"Woods & Drivers", "Hybrids & Utilities", "Irons", "Wedges", "Putter"};
    for (int i = 0; i < 40; ++i) {
        // 20 characters, three digits and "WW" make exactly 25, so the substr keeps every name
        // whole and each is unique.
        std::string name = "Tour Prototype Club " + std::to_string(100 + i) + "WW";
        // Categories cycle every five clubs, eight clubs each. Lofts run from 10 to 49.
        bag.push_back(Json{{"name", name.substr(0, 25)},
                           {"category", categories[i % 5]},
                           {"brand", "WWWWWWWWWWWWWWWWWWWWWWWWW"},
                           {"model", "Model Name That Runs Long"},
                           {"loft_deg", 10.0 + i},
                           {"lie_deg", 60.0},
                           {"shaft", "Ventus Black 6X"},
                           {"notes", "Bent 1 degree flat.\nRegripped."}});
    }
    return bag;
}

// The states the page must draw cleanly, each a history document.
std::vector<std::pair<std::string, Json>> bag_states() {
    std::vector<std::pair<std::string, Json>> states;
    // No "bag" key is given, so the page shows the bag the shell already has.
    states.emplace_back("empty session", Json{{"sessions", Json::array()}});
    Json one = Json{{"sessions", Json::array({Json{{"name", "One"}, {"shots", Json::array({shot_of(1, "7 Iron", 151.0)})}}})}};
    states.emplace_back("one shot", one);
    states.emplace_back("full bag, two balls", snapshot::review_history("full-bag-balls"));
    Json eight = snapshot::review_history("full-bag-balls");
    eight["balls"] = balls_of({"Pro V1", "Pro V1x", "Tour B X", "Chrome Soft X LS", "TP5", "TP5x", "Z-Star XV",
                               "Kirkland Signature"});
    eight["current_ball"] = "Z-Star XV";
    states.emplace_back("eight balls", eight);
    // Many shots, paired with the forty wide clubs.
    Json forty = snapshot::demo_history(200, false);
    forty["bag"] = forty_clubs();
    states.emplace_back("forty long clubs", forty);
    // Gaps under a text line apart: every step a collision or a small gap, rows crowded.
    Json close = Json{{"sessions", Json::array({Json{{"name", "Close"}, {"shots", Json::array()}}})}};
    // Neighbouring carries are 1 to 3 yards apart in places and 20 to 40 in others. This mixes
    // collisions, small gaps and wide gaps on one ladder.
    const std::pair<const char*, double> carries[] = {{"Driver", 262}, {"3 Wood", 259}, {"5 Wood", 230},
                                                      {"3 Hybrid", 228}, {"4 Iron", 226}, {"5 Iron", 199},
                                                      {"6 Iron", 197}, {"7 Iron", 160}, {"8 Iron", 158},
                                                      {"9 Iron", 157}, {"PW", 125}, {"GW", 100},
                                                      {"SW", 99}, {"LW", 60}};
    int seed = 1;
    for (const auto& [club, carry] : carries) {
        // Three shots at carry minus 3, carry and plus 3, so each club averages exactly its listed
        // carry.
        for (double spread : {-3.0, 0.0, 3.0})
            close["sessions"][0]["shots"].push_back(shot_of(seed++, club, carry + spread));
    }
    states.emplace_back("crowded ladder", close);
    return states;
}

TEST(BagPage, NoTextsMeetEachOtherOrALineAtTheUsualWindowSizes) {
    for (const auto& [state, document] : bag_states()) {
        for (const char* scope : {"session", "all_time"}) {
            for (bool left_handed : {false, true}) {
                BagFixture f;
                Json doc = document;
                // Handedness goes into the document before loading. The scope is set after, on the
                // loaded equipment.
                doc["is_left_handed"] = left_handed;
                f.load(doc);
                f.equipment.bag_scope = scope;
                for (const testing::WindowSize& size : testing::usual_window_sizes()) {
                    f.ui.sidebar_collapsed = size.collapsed;
                    const std::string where =
                        state + " " + scope + " at " + size.name() + (left_handed ? " LH" : "");
                    const auto frame =
                        testing::record_frame(size.w, size.h, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
                    const size_t checked =
                        testing::expect_clean_layout(frame, f.shell.page_offset_x(), 52, size.w, size.h, where);
                    // At least eight items must be checked, so an empty frame cannot pass.
                    EXPECT_GE(checked, 8u) << where;
                }
            }
        }
    }
}

TEST(BagPage, WithoutShotsInScopeEveryCardIsShortAndTheLadderSaysSo) {
    BagFixture f;
    f.load(Json{{"sessions", Json::array()}});
    const auto canvas = f.draw();
    ASSERT_FALSE(f.hits().club_cards.empty());
    for (const auto& card : f.hits().club_cards)
        EXPECT_DOUBLE_EQ(card.rect.y2 - card.rect.y1, 30) << card.payload;
    EXPECT_TRUE(has_text(canvas, "No shot data recorded for current scope."));
    EXPECT_TRUE(has_text(canvas, "15 Clubs in Bag  \u2022  0 Shots (Current Session)"));
    // No "0y" text means no ladder scale was drawn.
    EXPECT_FALSE(has_text(canvas, "0y")); // no scale without data
}

TEST(BagPage, CardsCarryTheClubsAveragesInTheScope) {
    BagFixture f;
    Json doc = Json{{"sessions", Json::array({Json{{"name", "Old"}, {"shots", Json::array({shot_of(1, "7 Iron", 140)})}},
                                              Json{{"name", "Now"},
                                                   {"shots", Json::array({shot_of(2, "7 Iron", 150),
                                                                          shot_of(3, "7 Iron", 160)})}}})}};
    f.load(doc);
    // Session 1 is "Now", with carries 150 and 160: mean 155, spread of 5 each side.
    f.store.switch_session(1);
    auto canvas = f.draw();
    EXPECT_TRUE(has_text(canvas, "155.0 yds")) << "session average";
    EXPECT_TRUE(has_text(canvas, "\u00b15.0"));
    EXPECT_TRUE(has_text(canvas, "2 Shots (Current Session)"));
    // Pressing the pill sets the scope. All three shots, 140, 150 and 160, then average 150.
    f.press(f.first(f.hits().scope_pills, "all_time"));
    EXPECT_EQ(f.equipment.bag_scope, "all_time");
    canvas = f.draw();
    EXPECT_TRUE(has_text(canvas, "150.0 yds")) << "all sessions";
    EXPECT_TRUE(has_text(canvas, "3 Shots (All-Time History)"));
    const auto& card = f.first(f.hits().club_cards, "7 Iron");
    EXPECT_DOUBLE_EQ(card.y2 - card.y1, 62);
}

TEST(BagPage, TheWheelStopsAtTheLastScreenfulAndAShorterBagPullsTheListBack) {
    struct Case {
        size_t clubs;
        int limit;
    };
    // Ten clubs can scroll at most 420. Four clubs fit, so the offset stays 0.
    for (const Case& c : {Case{10, 420}, Case{4, 0}}) {
        BagFixture f;
        f.load(Json{{"sessions", Json::array()}});
        // Keeps only the first c.clubs clubs of the bag.
        f.equipment.bag.erase(f.equipment.bag.begin() + static_cast<long>(c.clubs), f.equipment.bag.end());
        // Thirty steps are more than enough to reach the limit, which then holds.
        for (int i = 0; i < 30; ++i)
            f.shell.handle_scroll_delta(1, 900);
        EXPECT_EQ(f.state().bag_scroll_offset, c.limit) << c.clubs << " clubs";
        for (int i = 0; i < 30; ++i)
            f.shell.handle_scroll_delta(-1, 900);
        EXPECT_EQ(f.state().bag_scroll_offset, 0);
    }
    // Scrolled to the end of a long bag, then clubs are removed: the cards come back.
    BagFixture f;
    f.load(Json{{"sessions", Json::array()}});
    for (int i = 0; i < 30; ++i)
        f.shell.handle_scroll_delta(1, 900);
    // The bag shrinks after scrolling. The next draw clamps the offset back to 0.
    f.equipment.bag.erase(f.equipment.bag.begin() + 3, f.equipment.bag.end());
    f.draw();
    EXPECT_EQ(f.state().bag_scroll_offset, 0);
    EXPECT_EQ(f.hits().club_cards.size(), 3u);
}

TEST(BagPage, ButtonsChangeTheBagAndTheCardSelectsTheClub) {
    BagFixture f;
    f.load(snapshot::review_history("full-bag-balls"));
    // A large window fits every card, so each club's buttons have rects. Each press is preceded by
    // a draw to refresh them.
    f.draw(2560, 1440);
    const auto names = f.bag_names();
    const size_t seven = static_cast<size_t>(std::find(names.begin(), names.end(), "7 Iron") - names.begin());
    f.press(f.first(f.hits().up_buttons, "7 Iron"));
    // Up moves 7 Iron one place earlier in memory, and the move is saved at once.
    EXPECT_EQ(f.bag_names()[seven - 1], "7 Iron");
    EXPECT_EQ(member_text(stored(f)["bag"][seven - 1], "name"), "7 Iron");
    f.draw(2560, 1440);
    f.press(f.first(f.hits().down_buttons, "7 Iron"));
    // Down undoes it, restoring the original order.
    EXPECT_EQ(f.bag_names(), names);

    f.draw(2560, 1440);
    f.press(f.first(f.hits().club_cards, "PW"));
    EXPECT_EQ(f.equipment.current_club, "PW");
    EXPECT_EQ(f.ui.copy_feedback, "\u2713 Selected PW");

    f.draw(2560, 1440);
    f.press(f.first(f.hits().edit_buttons, "8 Iron"));
    EXPECT_TRUE(ui::is_open(f.ui, ui::Dialog::spec_editor));
    EXPECT_EQ(f.shell.state<ui::SpecEditorState>().original_name, "8 Iron");
    ui::close_menus_and_modals(f.ui);

    f.draw(2560, 1440);
    ASSERT_TRUE(f.hits().add_club_button);
    f.press(*f.hits().add_club_button);
    EXPECT_TRUE(ui::is_open(f.ui, ui::Dialog::spec_editor));
    // The add button opens the editor with no original name.
    EXPECT_FALSE(f.shell.state<ui::SpecEditorState>().original_name);
    ui::close_menus_and_modals(f.ui);

    f.draw(2560, 1440);
    ASSERT_TRUE(f.hits().autofill_button);
    f.press(*f.hits().autofill_button);
    EXPECT_TRUE(ui::is_open(f.ui, ui::Dialog::autofill));
}

TEST(BagPage, BallChipsPickClearAddAndRemoveBalls) {
    BagFixture f;
    Json doc = snapshot::review_history("full-bag-balls");
    // Stamps one shot with a ball that is used exactly once.
    doc["sessions"][0]["shots"][0]["ball"] = "Only Once";
    doc["balls"] = balls_of({"Pro V1", "Tour B X", "Only Once", "Unused"});
    doc["current_ball"] = "Pro V1";
    f.load(doc);
    f.draw();
    f.press(f.first(f.hits().ball_chips, "Tour B X"));
    EXPECT_EQ(f.equipment.current_ball, "Tour B X");
    f.draw();
    // Pressing the chip of the ball already in play clears it.
    f.press(f.first(f.hits().ball_chips, "Tour B X"));
    EXPECT_FALSE(f.equipment.current_ball) << "the ball in play's chip clears it";
    // Cleared is stored as null or left out, which value() maps to null either way.
    EXPECT_EQ(stored(f).value("current_ball", Json()), Json());

    // Singular for one stamped shot, plural for several, nothing for none.
    const std::string pro_v1_count = [&] {
        size_t n = 0;
        for (const Json& shot : f.store.session_shots())
            n += shot.value("ball", "") == "Pro V1";
        return std::to_string(n);
    }();
    // The answers go in order: No for Only Once, No for Pro V1, Yes for Unused.
    f.host.scripted.yes_no_answers = {false, false, true};
    f.draw();
    f.press(f.first(f.hits().ball_removes, "Only Once"));
    f.draw();
    f.press(f.first(f.hits().ball_removes, "Pro V1"));
    ASSERT_EQ(f.host.scripted.asked.size(), 2u);
    EXPECT_EQ(f.host.scripted.asked[0],
              "Remove ball|Remove Only Once from the picker?\n\n1 shot already stamped with it keep the name.");
    EXPECT_EQ(f.host.scripted.asked[1], "Remove ball|Remove Pro V1 from the picker?\n\n" + pro_v1_count +
                                            " shots already stamped with it keep the name.");
    EXPECT_EQ(f.equipment.balls.size(), 4u) << "No keeps the ball";
    f.draw();
    f.press(f.first(f.hits().ball_removes, "Unused"));
    // A ball with no stamped shots gets no count line at all.
    EXPECT_EQ(f.host.scripted.asked.back(), "Remove ball|Remove Unused from the picker?");
    EXPECT_EQ(f.equipment.balls, (std::vector<std::string>{"Pro V1", "Tour B X", "Only Once"}));

    // The first answer is blank and adds nothing. The second is added and becomes the ball in
    // play.
    f.host.scripted.string_answers = {"  ", "Chrome Soft"};
    f.draw();
    ASSERT_TRUE(f.hits().add_ball_chip);
    f.press(*f.hits().add_ball_chip);
    EXPECT_EQ(f.equipment.balls.size(), 3u) << "a blank name adds nothing";
    f.draw();
    f.press(*f.hits().add_ball_chip);
    EXPECT_EQ(f.equipment.current_ball, "Chrome Soft");
    EXPECT_EQ(f.ui.copy_feedback, "\u2713 Ball: Chrome Soft");
}

TEST(BagPage, AddBallStaysReachableWithManyBallsInANarrowWindow) {
    BagFixture f;
    Json doc = snapshot::review_history("full-bag-balls");
    doc["balls"] = balls_of({"Pro V1", "Pro V1x", "Tour B X", "Chrome Soft X LS", "TP5", "TP5x", "Z-Star XV",
                             "Kirkland Signature"});
    f.load(doc);
    f.draw(1100, 720);
    EXPECT_TRUE(f.hits().add_ball_chip);
    // Eight balls do not all fit at 1100 px, so some chips are left out while the add chip stays.
    EXPECT_LT(f.hits().ball_chips.size(), 8u);
    const double pills = f.first(f.hits().scope_pills, "session").x1;
    // The add chip ends at least 12 px left of the scope pills.
    EXPECT_LE(f.hits().add_ball_chip->x2, pills - 12);
}

TEST(BagPage, LadderBadgesSitClearOfTheCarriesAndInsideThePane) {
    BagFixture f;
    // Index 5 of bag_states is the crowded ladder.
    f.load(bag_states()[5].second); // the crowded ladder
    for (const testing::WindowSize& size : testing::usual_window_sizes()) {
        f.ui.sidebar_collapsed = size.collapsed;
        const auto frame = testing::record_frame(size.w, size.h, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
        double carry_right = 0, badge_left = 1e9, badge_right = 0;
        for (const auto& box : frame.boxes) {
            // Carry labels in the right half, leaving out the "Mean Gap" summary, mark where the
            // ladder's carries end.
            if (box.text.ends_with(" yds") && box.text.find("Mean Gap") == std::string::npos &&
                box.x1 > size.w / 2.0)
                carry_right = std::max(carry_right, box.x2);
            // Any gap badge text: collision, wide gap or a plain gap in yards.
            if (box.text.starts_with("Collision") || box.text.starts_with("Wide Gap") ||
                box.text.ends_with("y gap")) {
                badge_left = std::min(badge_left, box.x1);
                badge_right = std::max(badge_right, box.x2);
            }
        }
        ASSERT_GT(carry_right, 0) << size.name();
        // Every badge starts right of every carry label and ends inside the window.
        EXPECT_LT(carry_right, badge_left) << size.name();
        EXPECT_LE(badge_right, size.w) << size.name();
    }
}

TEST(BagPage, BagSpread) {
    struct Case {
        std::vector<double> wanted;
        double gap, low, high;
        std::vector<double> placed;
    };
    const Case cases[] = {
        {{10, 50, 90}, 12, 0, 100, {10, 50, 90}},         // apart already
        {{40, 45, 48}, 12, 0, 100, {40, 52, 64}},         // pushed down
        {{80, 95, 99}, 12, 0, 100, {76, 88, 100}},        // pulled back from the end
        {{10, 11, 12, 13}, 50, 0, 100, {0, 33.333333333333336, 66.666666666666671, 100}}, // no room
        {{}, 10, 0, 100, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> placed = ui::bag::spread(c.wanted, c.gap, c.low, c.high);
        ASSERT_EQ(placed.size(), c.placed.size());
        for (size_t i = 0; i < placed.size(); ++i)
            EXPECT_NEAR(placed[i], c.placed[i], 1e-9) << i;
    }
}

TEST(BagPage, TheModelIsWorkedOutOnlyWhenWhatItReadsChanges) {
    BagFixture f;
    f.load(snapshot::demo_history(300, false));
    f.equipment.bag_scope = "all_time";
    f.draw();
    // models_built counts rebuilds of the page model. Another draw and a resize must not rebuild
    // it.
    const auto built = f.state().models_built;
    f.draw();
    f.draw(1100, 720);
    EXPECT_EQ(f.state().models_built, built);
    f.store.append_shot(testing::make_shot(999, "7 Iron"));
    f.draw();
    // Each change the model reads (a shot, the scope, the bag order) rebuilds it exactly once.
    EXPECT_EQ(f.state().models_built, built + 1) << "a new shot";
    f.equipment_manager.set_bag_scope("session");
    f.draw();
    EXPECT_EQ(f.state().models_built, built + 2) << "the scope";
    f.equipment_manager.reorder_bag_club("7 Iron", "up");
    f.draw();
    EXPECT_EQ(f.state().models_built, built + 3) << "the bag";

    // The cards' numbers are the club statistics of the scope, club by club.
    for (const char* scope : {"session", "all_time"}) {
        f.equipment_manager.set_bag_scope(scope);
        // bag_model gives the model for the current scope, compared card by card with the
        // statistics service.
        for (const ui::bag::Category& category : ui::bag_model(f.shell).categories) {
            for (const ui::bag::Card& card : category.cards) {
                const ClubStats expected = f.statistics.get_bag_club_stats(card.name, scope);
                EXPECT_EQ(card.stats.shot_count, expected.shot_count) << card.name << " " << scope;
                EXPECT_DOUBLE_EQ(card.stats.avg_carry, expected.avg_carry) << card.name << " " << scope;
                EXPECT_DOUBLE_EQ(card.stats.std_carry, expected.std_carry) << card.name << " " << scope;
                EXPECT_EQ(card.stats.smash_clamped, expected.smash_clamped) << card.name << " " << scope;
            }
        }
    }
}

TEST(BagPage, BadBagRecordsAreLeftOutAndNothingFailsToDraw) {
    BagFixture f;
    f.load(snapshot::review_history("full-bag-balls"));
    Json bag = Json::array();
    // A text loft does not drop the club.
    bag.push_back(Json{{"name", "7 Iron"}, {"category", "Irons"}, {"loft_deg", "abc"}});
    // An empty name has no card.
    bag.push_back(Json{{"name", ""}, {"category", "Irons"}});
    // A numeric name is shown as its text "7".
    bag.push_back(Json{{"name", 7}, {"category", "Irons"}});
    bag.push_back(Json{{"name", "Chipper"}, {"category", "Chippers"}});
    // Huge and NaN lofts keep their cards.
    bag.push_back(Json{{"name", "8 Iron"}, {"category", "Irons"}, {"loft_deg", 1e308}});
    bag.push_back(Json{{"name", "9 Iron"}, {"category", "Irons"}, {"loft_deg", std::nan("")}});
    // Entries that are not objects have no card, nor does the record in category "Chippers".
    bag.push_back(Json("not a club"));
    bag.push_back(Json::array({1, 2}));
    f.equipment.bag = bag;
    // Drawing output is captured so any "Could not draw" message fails the test.
    const std::string console = testing::console_of([&] {
        for (const testing::WindowSize& size : testing::usual_window_sizes()) {
            f.ui.sidebar_collapsed = size.collapsed;
            const auto frame = testing::record_frame(size.w, size.h, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
            testing::expect_clean_layout(frame, f.shell.page_offset_x(), 52, size.w, size.h, size.name());
        }
    });
    EXPECT_EQ(console.find("Could not draw"), std::string::npos) << console;
    f.draw();
    std::vector<std::string> cards;
    for (const auto& card : f.hits().club_cards)
        cards.push_back(card.payload);
    EXPECT_EQ(cards, (std::vector<std::string>{"7 Iron", "7", "8 Iron", "9 Iron"}));
}

} // namespace
} // namespace twk
