/*
 * Checks equipment handling on a bag built from the defaults: adding, removing, renaming and
 * reordering clubs, keeping the ball list, and reading a club spec table. It also tests the
 * standalone helpers that infer a category, normalise names, pick colours and match simulator club
 * names to bag entries. Changes made through EquipmentManager are checked both in the shared
 * EquipmentState and in the history file that SessionParts writes. User-facing results are read
 * from the notices on ManualHost.
 */
#include "shots/club_match.h"
#include "shots/equipment_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ManualHost;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// Members are built in declaration order, so the state and host exist before SessionParts and
// EquipmentManager take them. The spec table file is written in the constructor body, after the
// manager already exists.
struct EquipmentFixture {
    TempDir dir;
    EquipmentState state;
    ManualHost host;
    testing::SessionParts sessions{dir / "history.json", state, host};
    EquipmentManager equipment{state, sessions.history, host, dir / "club_specs_db.json"};

    EquipmentFixture() {
        state.bag = default_bag();
        // Two sets differ only by a doubled space in the model name. Some entries hold a text loft
        // or an array instead of an object.
        write_file(dir / "club_specs_db.json", R"({"sets": [
            {"brand": "Acme", "model": "Forged  Pro", "clubs": {
                "7 Iron": {"loft_deg": 33, "lie_deg": 62.5}, "PW": {"loft_deg": 45.5, "lie_deg": 64},
                "GW": {"loft_deg": "50"}, "9 Iron": [1, 2]}},
            {"brand": "Acme", "model": "Forged Pro", "clubs": {"7 Iron": {"loft_deg": 1, "lie_deg": 1}}}]})");
    }
    // Reads the bag back from the saved history file, so tests see what was written and not only
    // what is in memory.
    Json saved_bag() const { return parse_json(testing::read_file(dir / "history.json"))["bag"]; }
};

// Bare numbers count as wedge lofts only within a range: 52 and 72 are wedges, while 73 and 4 are
// irons.
TEST(Equipment, CategoryIsInferredFromTheName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Mini Driver", "Woods & Drivers"},
        {"Driving Iron", "Hybrids & Utilities"},
        {"56°", "Wedges"},
        {"52", "Wedges"},
        {"4", "Irons"},
        {"AW", "Irons"},
        {"Spider Mallet", "Putter"},
        {"7 Wood", "Woods & Drivers"},
        {"72", "Wedges"},
        {"73", "Irons"},
        {"Lob", "Wedges"},
        {"Rescue 4", "Hybrids & Utilities"},
    };
    for (const auto& [name, category] : cases)
        EXPECT_EQ(infer_club_category(name), category) << name;
}

// Removing a default club drops its bag record but keeps the name known, and the current club
// moves to Driver. A non-default club that is added and then removed disappears completely. The
// 15-club default bag minus 7 Iron leaves 14 saved entries.
TEST(Equipment, RemovingClubsKeepsDefaultNamesAndMovesTheCurrentClub) {
    EquipmentFixture f;
    f.state.current_club = "7 Iron";
    f.equipment.remove_club_from_bag("7 Iron");
    EXPECT_EQ(f.state.get_bag_club("7 Iron"), nullptr);
    EXPECT_TRUE(f.state.has_club("7 Iron"));
    EXPECT_EQ(f.state.current_club, "Driver");
    EXPECT_EQ(f.host.notices.copy_feedback, "\u2713 Removed 7 Iron");

    f.equipment.add_club_to_bag("  Mini Driver ");
    EXPECT_TRUE(f.state.has_club("Mini Driver"));
    EXPECT_EQ(f.state.current_club, "Mini Driver");
    EXPECT_EQ(f.host.notices.copy_feedback, "\u2713 Added Mini Driver to Bag");
    f.equipment.remove_club_from_bag("Mini Driver");
    EXPECT_FALSE(f.state.has_club("Mini Driver"));
    EXPECT_EQ(f.saved_bag().size(), 14u);
}

// Adding a club already in the bag rewrites its spec instead of adding a new one. The numeric text
// loft becomes 31.5, the unreadable lie text becomes 0.0, and the unset model becomes empty. No
// notice is posted.
TEST(Equipment, AddingAnExistingClubUpdatesItWithoutANotice) {
    EquipmentFixture f;
    ClubSpecUpdate values;
    values.brand = "Acme";
    values.loft = Json("31.5");
    values.lie = Json("flat");
    f.equipment.add_club_to_bag("7 Iron", values);
    const Json& record = *f.state.get_bag_club("7 Iron");
    EXPECT_EQ(record["brand"], "Acme");
    EXPECT_EQ(record["model"], "");
    EXPECT_EQ(record["loft_deg"], 31.5);
    EXPECT_EQ(record["lie_deg"], 0.0);
    EXPECT_FALSE(f.host.notices.copy_feedback);
}

// A rename trims the new name, keeps the club at index 11 and moves the current club along with
// it. Renaming an unknown club leaves the saved bag unchanged.
TEST(Equipment, RenamingAClubReplacesItsNameInPlace) {
    EquipmentFixture f;
    f.state.current_club = "GW";
    ClubSpecUpdate rename;
    rename.new_name = " 50 Vokey ";
    f.equipment.update_club_specs("GW", rename);
    const auto at = std::find(f.state.clubs.begin(), f.state.clubs.end(), "50 Vokey");
    ASSERT_NE(at, f.state.clubs.end());
    EXPECT_EQ(at - f.state.clubs.begin(), 11);
    EXPECT_EQ(f.state.current_club, "50 Vokey");
    EXPECT_NE(f.state.get_bag_club("50 Vokey"), nullptr);
    f.equipment.update_club_specs("Nope", rename);
    EXPECT_EQ(f.saved_bag()[11]["name"], "50 Vokey");
}

// Each call swaps the club with one neighbour. At index 0, or at index 14 in the 15-club default
// bag, the move is ignored.
TEST(Equipment, ReorderingMovesOneStepAndStopsAtTheEnds) {
    EquipmentFixture f;
    f.equipment.reorder_bag_club("3 Wood", "up");
    EXPECT_EQ(f.state.bag[0]["name"], "3 Wood");
    f.equipment.reorder_bag_club("3 Wood", "up");
    EXPECT_EQ(f.state.bag[0]["name"], "3 Wood");
    f.equipment.reorder_bag_club("Putter", "down");
    EXPECT_EQ(f.state.bag[14]["name"], "Putter");
    f.equipment.reorder_bag_club("Putter", "up");
    EXPECT_EQ(f.state.bag[13]["name"], "Putter");
}

// A blank name is refused without a notice. A new name is trimmed, appended to the end of the bag
// and selected.
TEST(Equipment, CustomClubJoinsTheBagAndBecomesCurrent) {
    EquipmentFixture f;
    EXPECT_FALSE(f.equipment.add_custom_club("  "));
    EXPECT_FALSE(f.host.notices.copy_feedback);
    EXPECT_TRUE(f.equipment.add_custom_club(" Chipper "));
    EXPECT_EQ(f.state.current_club, "Chipper");
    EXPECT_TRUE(f.state.has_club("Chipper"));
    ASSERT_NE(f.state.get_bag_club("Chipper"), nullptr);
    EXPECT_EQ(f.host.notices.copy_feedback, "\u2713 Added & Selected 'Chipper'");
    EXPECT_EQ(f.saved_bag().back()["name"], "Chipper");
    // A club already in the bag is only selected.
    f.state.current_club = "Driver";
    EXPECT_FALSE(f.equipment.add_custom_club("Chipper"));
    EXPECT_EQ(f.state.current_club, "Chipper");
}

// Shorthand, letter case and extra spaces collapse to the spec table's names. A bare number
// becomes an iron, and a blank name becomes empty.
TEST(Equipment, ClubNamesNormaliseLikeTheSpecTable) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"7i", "7 Iron"}, {"7 IRON", "7 Iron"}, {"Approach Wedge", "AW"},
        {"p", "PW"},      {" sand ", "SW"},     {"Driver", "Driver"},
        {"  ", ""},       {"Lob  Wedge", "LW"}, {"11", "11 Iron"},
    };
    for (const auto& [name, normalised] : cases)
        EXPECT_EQ(normalize_club_name(name), normalised) << name;
}

// Fetched names are normalised, so pw brings back the removed PW with its category inferred. Once
// the table file is deleted, a fetch finds nothing.
TEST(Equipment, FetchedSpecsAddMissingClubsAndAMissingTableFindsNothing) {
    EquipmentFixture f;
    f.equipment.remove_club_from_bag("PW");
    const auto applied = f.equipment.apply_fetched_club_specs("Acme", "Forged Pro", {"pw"});
    EXPECT_EQ(applied, std::set<std::string>{"PW"});
    EXPECT_EQ((*f.state.get_bag_club("PW"))["category"], "Wedges");

    fs::remove(f.dir / "club_specs_db.json");
    EXPECT_TRUE(f.equipment.fetch_club_specs("Acme", "Forged Pro", {"7 Iron"}).empty());
}

// Reads the spec table shipped with the program, through a path relative to the fixtures
// directory, and checks one known loft.
TEST(Equipment, TheShippedSpecTableIsReadable) {
    EquipmentFixture f;
    EquipmentManager shipped{f.state, f.sessions.history, f.host,
                             fs::path(TWK_TEST_FIXTURES) / "../../data/club_specs_db.json"};
    const auto specs = shipped.fetch_club_specs("Titleist", "T100", {"7i", "PW"});
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_EQ(specs.at("7 Iron")["loft_deg"], 34.0);
}

// Ball names compare without case and with runs of spaces collapsed, and the stored spelling wins.
// Adding a ball selects it, and selecting an unknown name clears the selection. Removing the
// selected ball also clears it, and a second removal returns false.
TEST(Balls, NamesMatchIgnoringCaseAndSpacing) {
    EquipmentFixture f;
    EXPECT_EQ(f.equipment.add_ball("Pro  V1"), "Pro V1");
    EXPECT_EQ(f.equipment.add_ball("  pro v1 "), "Pro V1");
    EXPECT_EQ(f.state.balls.size(), 1u);
    EXPECT_EQ(f.equipment.add_ball("   "), std::nullopt);
    f.equipment.add_ball("Chrome Soft");
    EXPECT_EQ(f.state.current_ball, "Chrome Soft");
    f.equipment.set_current_ball("PRO V1");
    EXPECT_EQ(f.state.current_ball, "Pro V1");
    f.equipment.set_current_ball("Unknown");
    EXPECT_FALSE(f.state.current_ball);
    f.equipment.set_current_ball("pro v1");
    EXPECT_TRUE(f.equipment.remove_ball("PRO V1"));
    EXPECT_FALSE(f.state.current_ball);
    EXPECT_FALSE(f.equipment.remove_ball("Pro V1"));
    EXPECT_EQ(parse_json(testing::read_file(f.dir / "history.json"))["balls"],
              parse_json(R"([{"name": "Chrome Soft"}])"));
}

// The expected colours are fixed values. A ball suffix after the middle dot changes the shade for
// the same club.
TEST(Colours, RampSeriesAndFallback) {
    const std::vector<std::string> balls = {"Pro V1", "Chrome Soft"};
    EXPECT_EQ(get_club_color("7 Iron", balls), "#C9D78D");
    EXPECT_EQ(get_club_color("Putter", balls), "#7FB3C8");
    EXPECT_EQ(get_club_color("7 Iron \u00b7 no ball", balls), "#B4C17E");
    EXPECT_EQ(get_club_color("7 Iron \u00b7 Chrome Soft", balls), "#E7F7A2");
    EXPECT_EQ(get_club_color("Driver \u00b7 Pro V1", balls), "#638B9C");
}

// Bare lofts such as 56 or 52w find nothing in the default bag. In a custom bag, 52w matches a
// club whose key has the same loft, unless two clubs share that key.
TEST(ClubMatch, SimulatorNamesFindTheBagsOwnClub) {
    const std::vector<std::string> bag = DEFAULT_CLUBS;
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"7i", "7 Iron"},        {"Iron 7", "7 Iron"}, {"3W", "3 Wood"},      {"Pitching Wedge", "PW"},
        {"Sand Wedge", "SW"},    {"56", std::nullopt}, {"56°", std::nullopt}, {"52w", std::nullopt},
        {"wedge", std::nullopt}, {"", std::nullopt},   {"DRV", "Driver"},     {"hybrid 3", "3 Hybrid"},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(match_gspro_club(raw, bag), expected) << raw;
    EXPECT_EQ(match_gspro_club("7i", {}), std::nullopt);

    EXPECT_EQ(match_gspro_club("52w", {"Driver", "Vokey 52", "SW"}), "Vokey 52");
    EXPECT_EQ(match_gspro_club("52w", {"Vokey 52", "Cleveland 52W"}), std::nullopt);
    EXPECT_EQ(club_key("56°"), "wedge 56");
    EXPECT_EQ(club_key("Vokey 52 wedge"), "wedge 52");
    EXPECT_EQ(club_key("  "), std::nullopt);
}

} // namespace
} // namespace twk
