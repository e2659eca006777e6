// The big-numbers page: the sixteen tiles worked out from the shot values, their grid, and the
// page drawn through the shell at every size.
#include "shell_fixture.h"
#include "snapshot.h"
#include "text_boxes.h"
#include "ui/big_numbers_page.h"
#include "ui/fonts.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::RecordingCanvas;
using Call = RecordingCanvas::Call;
namespace bn = ui::big_numbers;

// Fixture that opens the shell on the big-numbers page. The path form hands an artwork folder to
// ShellFixture; the layout tests pass ui::asset_dir() so that the real painter and fonts are used.
struct NumbersFixture : ShellFixture {
    NumbersFixture() { ui.view_mode = ui::View::big_numbers; }
    explicit NumbersFixture(std::filesystem::path artwork) : ShellFixture(std::move(artwork)) {
        ui.view_mode = ui::View::big_numbers;
    }
};

ui::ShotValues sample_values() {
    ui::ShotValues v;
    v.carry = 152.34;
    v.total = 160.06;
    v.ball_speed = 118.56;
    v.club_speed = 89.12;
    v.smash = 1.334;
    v.vertical_launch = 16.46;
    v.total_spin = 6900.9;
    v.spin_axis = -3.24;
    v.closure_rate = 1850.7;
    v.apex = 29.5;
    v.club_path = 12.46;
    v.face_to_path = -1.5;
    v.attack_angle = -4.2;
    v.dynamic_loft = 22.0;
    v.hang_time = 5.94;
    v.offline = -6.26;
    return v;
}

// One expected tile, in tile order. Its fields match the bn::Tile members that expect_tiles
// compares.
struct Expected {
    const char* label;
    const char* value;
    const char* unit;
    const char* status;
    bn::ValueColour colour;
    bool unavailable;
};

// Checks all sixteen tiles field by field. Only the label mismatch is tagged with the index; the
// other fields are tagged with the expected label, so a failure names the tile.
void expect_tiles(const std::array<bn::Tile, 16>& tiles, const std::vector<Expected>& expected) {
    ASSERT_EQ(expected.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        const bn::Tile& t = tiles[i];
        const Expected& e = expected[i];
        EXPECT_EQ(t.label, e.label) << i;
        EXPECT_EQ(t.value, e.value) << e.label;
        EXPECT_EQ(t.unit, e.unit) << e.label;
        EXPECT_EQ(t.status, e.status) << e.label;
        EXPECT_EQ(t.colour, e.colour) << e.label;
        EXPECT_EQ(t.unavailable, e.unavailable) << e.label;
    }
}

using C = bn::ValueColour;

// The second argument of bn::tiles is the clamped-smash flag and the third is the left-handed
// flag. Here both are off, and this fixes the row-major order of the sixteen tiles.
TEST(BigNumbersModel, TheSixteenTilesOfAShot) {
    expect_tiles(bn::tiles(sample_values(), false, false),
                 {{"CARRY DISTANCE", "152.3", "YARDS", "", C::gold, false},
                  {"TOTAL DISTANCE", "160.1", "YARDS", "", C::text, false},
                  {"BALL SPEED", "118.6", "MPH", "", C::text, false},
                  {"CLUB SPEED", "89.1", "MPH", "DERIVED", C::text, false},
                  {"SMASH FACTOR", "1.33", "RATIO", "DERIVED", C::text, false},
                  {"LAUNCH ANGLE", "16.5\u00b0", "", "", C::text, false},
                  {"TOTAL SPIN", "6900", "RPM", "", C::text, false},
                  {"SPIN AXIS", "3.2\u00b0 L", "", "DRAW", C::text, false},
                  {"CLOSURE RATE", "1850", "DEG / SEC", "DERIVED", C::text, false},
                  {"APEX HEIGHT", "88.5", "FEET", "", C::text, false},
                  {"CLUB PATH", "12.5\u00b0 In-Out", "", "DERIVED", C::text, false},
                  {"FACE TO PATH", "1.5\u00b0 Closed", "", "DERIVED", C::text, false},
                  {"ATTACK ANGLE", "--", "", "NOT MEASURED", C::muted, true},
                  {"DYNAMIC LOFT", "--", "", "NOT MEASURED", C::muted, true},
                  {"HANG TIME", "5.9s", "", "", C::text, false},
                  {"OFFLINE", "6.3 L", "YARDS", "", C::gold, false}});

    // Clamped smash: club speed and smash say nothing. The other side of each reading.
    ui::ShotValues v = sample_values();
    // Flip each signed reading to its other side. A positive spin axis becomes R and FADE, a
    // positive face to path becomes Open, and offline 4.0 becomes R.
    v.spin_axis = 2.0;
    v.face_to_path = 0.8;
    v.offline = 4.0;
    // With the clamp on, only tiles 3 and 4 (club speed and smash) change to unavailable. The
    // flipped readings are checked on the same call.
    const auto clamped = bn::tiles(v, true, false);
    for (size_t i : {3, 4}) {
        EXPECT_EQ(clamped[i].value, "--");
        EXPECT_EQ(clamped[i].unit, "");
        EXPECT_EQ(clamped[i].status, "UNAVAILABLE");
        EXPECT_EQ(clamped[i].colour, C::muted);
        EXPECT_TRUE(clamped[i].unavailable);
        // An unavailable tile never gets the teal status, while FADE and ON TARGET do.
        EXPECT_FALSE(clamped[i].teal_status());
    }
    EXPECT_EQ(clamped[7].value, "2.0\u00b0 R");
    EXPECT_EQ(clamped[7].status, "FADE");
    EXPECT_TRUE(clamped[7].teal_status());
    EXPECT_EQ(clamped[11].value, "0.8\u00b0 Open");
    // A 4.0 yard right miss still counts as ON TARGET, and its value turns from gold to the plain
    // text colour.
    EXPECT_EQ(clamped[15].value, "4.0 R");
    EXPECT_EQ(clamped[15].status, "ON TARGET");
    EXPECT_EQ(clamped[15].colour, C::text);
    EXPECT_TRUE(clamped[15].teal_status());
    EXPECT_FALSE(clamped[3].teal_status());

    // A left-handed golfer swings in to out with a negative path.
    EXPECT_EQ(bn::tiles(v, false, true)[10].value, "12.5\u00b0 Out-In");
    // The path word depends on the hand. With the path at -2.0, a left-handed golfer reads In-Out
    // and a right-handed golfer reads Out-In. At +12.46 the left-handed reading is Out-In.
    v.club_path = -2.0;
    EXPECT_EQ(bn::tiles(v, false, true)[10].value, "2.0\u00b0 In-Out");
    EXPECT_EQ(bn::tiles(v, false, false)[10].value, "2.0\u00b0 Out-In");

    // No shot: zeros everywhere, the axis straight, the ball on target, and no reading names a
    // side it does not have.
    const auto none = bn::tiles(ui::no_shot_values(), false, false);
    // Each tile keeps its usual number of decimals at zero: one for carry, two for smash.
    EXPECT_EQ(none[0].value, "0.0");
    EXPECT_EQ(none[4].value, "0.00");
    // A zero angle shows bare "0.0°" with no L, R, Open or Closed word.
    EXPECT_EQ(none[7].value, "0.0\u00b0");
    EXPECT_EQ(none[10].value, "0.0\u00b0");
    EXPECT_EQ(none[11].value, "0.0\u00b0");
    EXPECT_EQ(none[15].value, "0.0");
    // -0.04 rounds to 0.0, and the value then drops the L as well. The side follows the rounded
    // number, not the sign.
    v.offline = -0.04;
    EXPECT_EQ(bn::tiles(v, false, false)[15].value, "0.0");
    EXPECT_EQ(none[7].status, "STRAIGHT");
    EXPECT_EQ(none[15].status, "ON TARGET");
    // Club speed keeps its DERIVED status even when there is no shot.
    EXPECT_EQ(none[3].status, "DERIVED");
}

// bn::value_size picks one of three point sizes from the value's length and multiplies it by the
// page scale u. At u 0.9 the sizes are 27, 21 and 18. At u 2.0 they are 62, 48 and 40, so the
// ratio between tiers does not stay fixed.
TEST(BigNumbersModel, ValueSizesFollowTheValuesLength) {
    // Up to 7 characters the large size, up to 10 the middle one, beyond that the small one.
    const std::pair<const char*, int> at_small[] = {{"6900", 27},
                                                    {"3.2\u00b0 L", 27},
                                                    {"1.5\u00b0 Open", 21},
                                                    {"12.5\u00b0 Out", 21},
                                                    {"12.5\u00b0 In-Out", 18}};
    for (const auto& [value, size] : at_small)
        EXPECT_EQ(bn::value_size(value, 0.9), size) << value;
    EXPECT_EQ(bn::value_size("6900", 2.0), 62);
    EXPECT_EQ(bn::value_size("1.5\u00b0 Open", 2.0), 48);
    EXPECT_EQ(bn::value_size("12.5\u00b0 In-Out", 2.0), 40);
}

// The arguments are page offset, page width and page height. At 800 by 720: x0 = 300 + 12. tile_w
// = (776 - 30) / 4 = 186, with integer division dropping the half. Rows start at y 58, so tile_h =
// (720 - 16 - 58 - 30) / 4 = 154.
TEST(BigNumbersModel, TheGridSplitsThePageIntoFourByFour) {
    const bn::Grid small = bn::grid(300, 800, 720);
    EXPECT_DOUBLE_EQ(small.u, 0.9);
    EXPECT_EQ(small.gap, 10);
    EXPECT_EQ(small.x0, 312);
    EXPECT_EQ(small.tile_w, (776 - 30) / 4);
    EXPECT_EQ(small.tile_h, (720 - 16 - 58 - 30) / 4);
    // Tile indices are row-major, four to a row. Tile 5 is column 1 of row 1: left 312 + 186 + 10
    // = 508, top 58 + 154 + 10 = 222.
    EXPECT_EQ(small.left(5), 312 + 186 + 10);
    EXPECT_EQ(small.top(5), 58 + 154 + 10);
    // The last tile's right edge is 312 + 3 × (186 + 10) + 186 = 1086.
    EXPECT_EQ(small.left(15) + small.tile_w, 312 + 4 * 186 + 30);
    const bn::Grid large = bn::grid(300, 2260, 1440);
    EXPECT_DOUBLE_EQ(large.u, 2.0);
    EXPECT_EQ(large.label_pt, 22);
    EXPECT_EQ(large.status_pt, 16);
    EXPECT_EQ(large.unit_pt, 18);
}

// The default fixture has no shot. The counts cover every rectangle on the screen that has the two
// tile fills. Attack angle and dynamic loft make the 2 unavailable tiles, and the other 14 are
// plain.
TEST(BigNumbersPage, TilesDrawWithOrWithoutAShot) {
    NumbersFixture f;
    RecordingCanvas canvas = f.draw();
    size_t tiles = 0, unavailable = 0;
    for (const Call& c : canvas.calls()) {
        tiles += c.kind == "rectangle" && c.fill == bn::TILE;
        unavailable += c.kind == "rectangle" && c.fill == bn::UNAVAILABLE_TILE;
    }
    EXPECT_EQ(tiles, 14u);
    EXPECT_EQ(unavailable, 2u);
    EXPECT_NE(canvas.find_text("CARRY DISTANCE"), nullptr);
    EXPECT_EQ(canvas.find_text("CARRY DISTANCE")->fill, bn::LABEL);
    EXPECT_EQ(canvas.find_text("ATTACK ANGLE")->fill, bn::UNAVAILABLE_LABEL);
    EXPECT_EQ(canvas.find_text("STRAIGHT")->fill, bn::TEAL_TEXT);
    EXPECT_EQ(canvas.find_text("NOT MEASURED")->fill, bn::UNAVAILABLE_STATUS);
    EXPECT_EQ(canvas.find_text("DERIVED")->fill, bn::MUTED);

    // A shot that reports attack angle and dynamic loft still shows them as not measured.
    Json shot = testing::make_shot(1);
    shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = 171.26;
    f.store.append_shot(shot);
    canvas = f.draw();
    const Call* carry = canvas.find_text("171.3");
    ASSERT_NE(carry, nullptr);
    EXPECT_EQ(carry->fill, bn::GOLD_LIGHT);
    EXPECT_TRUE(carry->font.bold);
    // Rebuilds the grid the default draw uses: a page 1300 wide starting at x 300, and 900 high.
    const bn::Grid g = bn::grid(300, 1300, 900);
    // The value is centred across tile 0 and placed at 55% of the tile's height.
    EXPECT_DOUBLE_EQ(carry->x1, g.left(0) + g.tile_w / 2.0);
    EXPECT_DOUBLE_EQ(carry->y1, g.top(0) + 0.55 * g.tile_h);
    EXPECT_EQ(carry->font.size, bn::value_size("171.3", g.u));
    // Only attack angle and dynamic loft show dashes, even though the shot is a full one.
    size_t dashes = 0;
    for (const Call* text : canvas.texts())
        dashes += text->text == "--";
    EXPECT_EQ(dashes, 2u);
    const Call* yards = canvas.find_text("YARDS");
    ASSERT_NE(yards, nullptr);
    // The unit sits under the value by 32 × u, truncated to an int before it is added.
    EXPECT_DOUBLE_EQ(yards->y1, carry->y1 + static_cast<int>(32 * g.u));

    // A clamped current shot.
    f.store.append_shot(Json{{"ball_speed_meters_per_second", 35.0},
                             {"vertical_launch_angle_degrees", 60.0},
                             {"total_spin_rpm", 500.0}});
    // This new current shot has a low speed, a steep launch and little spin. It makes the page
    // clamp smash, so club speed and smash join the two dashed tiles, giving four dashes.
    canvas = f.draw();
    dashes = 0;
    for (const Call* text : canvas.texts())
        dashes += text->text == "--";
    EXPECT_EQ(dashes, 4u);
    EXPECT_NE(canvas.find_text("UNAVAILABLE"), nullptr);
}

// Every text of the page inside its tile.
void expect_texts_in_tiles(const testing::Recording& frame, const bn::Grid& g, double offset_x,
                           const std::string& where) {
    // Boxes left of the page offset or above y 52 are skipped, and so are empty ones. Each
    // remaining box must lie fully inside one of the sixteen tiles, with 1 px of slack at the top
    // and bottom.
    for (const auto& box : frame.boxes) {
        if (box.x1 < offset_x || box.y1 < 52 || box.text.empty()) continue;
        bool inside = false;
        for (int i = 0; i < 16 && !inside; ++i)
            inside = box.x1 >= g.left(i) && box.x2 <= g.left(i) + g.tile_w && box.y1 >= g.top(i) - 1 &&
                     box.y2 <= g.top(i) + g.tile_h + 1;
        EXPECT_TRUE(inside) << "'" << box.text << "' leaves its tile at " << where;
    }
}

// Returns the first recorded box whose text matches exactly, or nullptr if there is none.
const testing::Recording::Box* box_of(const testing::Recording& frame, const std::string& text) {
    for (const auto& box : frame.boxes) {
        if (box.text == text) return &box;
    }
    return nullptr;
}

// Drawn with the real fonts at two sizes. At 1100 by 720, "NOT MEASURED" would run into "ATTACK
// ANGLE" and drops a line. At 1920 by 1080 it stays on the label's line, at least 6 px to its
// right.
TEST(BigNumbersPage, AStatusThatWouldMeetItsLabelMovesUnderIt) {
    NumbersFixture f(ui::asset_dir());
    f.store.append_shot(testing::make_shot(1));
    for (const auto& [w, h] : {std::pair{1100, 720}, std::pair{1920, 1080}}) {
        const auto frame = testing::record_frame(w, h, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
        const auto* label = box_of(frame, "ATTACK ANGLE");
        const auto* status = box_of(frame, "NOT MEASURED");
        ASSERT_TRUE(label && status);
        const double label_mid = (label->y1 + label->y2) / 2, status_mid = (status->y1 + status->y2) / 2;
        if (w == 1100) {
            // The status's middle lies below the label's bottom, with 2 px of slack.
            EXPECT_GT(status_mid, label->y2 - 2); // a line lower
        } else {
            EXPECT_NEAR(status_mid, label_mid, 2); // room enough beside it
            EXPECT_GE(status->x1, label->x2 + 6);
        }
        // The short statuses stay beside their labels.
        const auto* derived = box_of(frame, "DERIVED");
        const auto* club_speed = box_of(frame, "CLUB SPEED");
        ASSERT_TRUE(derived && club_speed);
        EXPECT_NEAR((derived->y1 + derived->y2) / 2, (club_speed->y1 + club_speed->y2) / 2, 2);
    }
}

// Builds a one-session history document with the given shots and hand flag, in the form the
// fixture's load reads.
Json history_with(const Json& shots, bool left_handed) {
    return Json{{"sessions",
                 Json::array({Json{
                     {"id", "s"}, {"name", "Range"}, {"created_at", "2024-05-04 09:12"}, {"shots", shots}}})},
                {"is_left_handed", left_handed}};
}

// Six named histories for the layout test. The clamped shot uses the same low-speed, steep,
// low-spin values as above. The long shot pushes values to 1e308, -1e308 and large negative
// offlines and faces, so texts go past the largest size tier. The two review histories have their
// hand flag overwritten.
std::vector<std::pair<std::string, Json>> number_states(bool left_handed) {
    Json clamped = testing::make_shot(2);
    clamped["ball_speed_meters_per_second"] = 35.0;
    clamped["vertical_launch_angle_degrees"] = 60.0;
    clamped["total_spin_rpm"] = 500.0;
    Json long_values = testing::make_shot(3);
    Json& us = long_values["open_golf_coach"]["us_customary_units"];
    us["carry_distance_yards"] = 1e308;
    us["offline_distance_yards"] = -123456.7;
    long_values["open_golf_coach"]["club_path_degrees"] = 123.45;
    long_values["open_golf_coach"]["club_face_to_path_degrees"] = -98.7;
    long_values["open_golf_coach"]["total_spin_rpm"] = -1e308;
    Json si_only = snapshot::review_history("simulator");
    si_only["is_left_handed"] = left_handed;
    Json missing = snapshot::review_history("missing-delivery");
    missing["is_left_handed"] = left_handed;
    return {{"no shot", history_with(Json::array(), left_handed)},
            {"a shot", history_with(Json::array({testing::make_shot(1)}), left_handed)},
            {"clamped smash", history_with(Json::array({clamped}), left_handed)},
            {"long values", history_with(Json::array({long_values}), left_handed)},
            {"only SI values", si_only},
            {"missing values", missing}};
}

// Covers each hand, each state and each usual window size, with the sidebar collapsed as the size
// asks.
TEST(BigNumbersPage, NoTextsMeetEachOtherOrALineAtTheUsualWindowSizes) {
    for (bool left_handed : {false, true}) {
        for (const auto& [state, history] : number_states(left_handed)) {
            NumbersFixture f(ui::asset_dir());
            f.load(history);
            for (const testing::WindowSize& size : testing::usual_window_sizes()) {
                f.ui.sidebar_collapsed = size.collapsed;
                const std::string where = state + " at " + size.name() + (left_handed ? " LH" : "");
                std::string console;
                testing::Recording frame;
                console = testing::console_of([&] {
                    frame =
                        testing::record_frame(size.w, size.h, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
                });
                // A drawing error is printed to the console rather than thrown, so the console
                // output is searched for it.
                EXPECT_EQ(console.find(ui::DRAWING_ERROR), std::string::npos) << console;
                const double offset = f.shell.page_offset_x();
                // Overlaps are checked from the page offset and below y 52. The return value
                // counts how many texts were checked.
                const size_t checked = testing::expect_clean_layout(frame, offset, 52, size.w, size.h, where);
                EXPECT_GE(checked, 16u * 2) << where; // a label and a value a tile at least
                // The grid is rebuilt from the live offset, with the page width taken as the
                // window width minus that offset.
                expect_texts_in_tiles(frame, bn::grid(offset, size.w - offset, size.h), offset, where);
            }
        }
    }
}

} // namespace
} // namespace twk
