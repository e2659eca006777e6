#pragma once

#include "analytics/club_stats.h"
#include "core/json.h"
#include "ui/hit_rects.h"
#include "ui/pages.h"

#include <optional>
#include <string>
#include <vector>

namespace twk::ui {

namespace bag {

// One bag club as its card shows it.
struct Card {
    std::string name;
    double loft = 0.0;
    std::string make; // brand, model and shaft as one line
    bool has_notes = false;
    std::string color;
    ClubStats stats;
};

struct Category {
    std::string name;
    std::vector<Card> cards;
};

// Everything the page shows that depends on the shots, the bag and the scope.
struct Model {
    size_t bag_records = 0;
    size_t scope_shots = 0;
    std::vector<Category> categories; // in the bag's category order, only those with clubs
    BagGapping gapping;
    std::vector<std::string> gapping_colors; // by gapping club
};

// Spreads wanted centres (in ascending order) so that neighbours are at least `gap` apart,
// each as close to its wish as the bounds allow; when they cannot all fit they share the room
// evenly.
std::vector<double> spread(const std::vector<double>& wanted, double gap, double low, double high);

} // namespace bag

// My Bag's view state. The model is worked out again only when what it reads changed.
struct BagPageState {
    int bag_scroll_offset = 0; // pixels scrolled

    struct Key {
        unsigned long long revision = 0;
        size_t active = 0;
        double aim_offset = 0;
        std::string scope;
        Json bag;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key;
    bag::Model model;
    unsigned long long models_built = 0; // tests and benchmarks watch it
};

// What the page registered on its last redraw.
struct BagHits {
    std::vector<HitItem<std::string>> scope_pills; // "session" or "all_time"
    std::optional<Rect> autofill_button;
    std::optional<Rect> add_club_button;
    std::vector<HitItem<std::string>> ball_removes;
    std::vector<HitItem<std::string>> ball_chips;
    std::optional<Rect> add_ball_chip;
    std::vector<HitItem<std::string>> edit_buttons;
    std::vector<HitItem<std::string>> up_buttons;
    std::vector<HitItem<std::string>> down_buttons;
    std::vector<HitItem<std::string>> club_cards;
};

// The golfer's bag by category with each club's make and averages, the balls, and the ladder
// of average carries.
Page bag_page();

// The page's model for the scope the bag shows (kept until it changes).
const bag::Model& bag_model(Shell& shell);

// Asks for a ball name and puts the ball in play.
void prompt_add_ball(Shell& shell);
// Asks before a ball leaves the picker, saying how many stored shots carry its name.
void confirm_remove_ball(Shell& shell, const std::string& name);

} // namespace twk::ui
