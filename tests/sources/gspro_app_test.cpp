/*
 * Runs the whole application as a child process with its home in a temporary folder and GSPro as
 * the shot source. Meanwhile a separate sqlite3 shell writes new rows into a GSPro-style range
 * database. The test waits for those rows to reach the history file and checks how each one was
 * stamped. It runs once with the source set to gspro and once with it set to both.
 */
#include "core/user_data.h"
#include "helpers/child_process.h"
#include "helpers/loopback.h"
#include "helpers/range_db_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <regex>

namespace twk {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::gspro_shot_data;
using testing::RangeDbWriter;
using testing::TempDir;
using testing::wait_until;
namespace fs = std::filesystem;
using testing::stored_shots;

// Builds one INSERT for the sqlite3 shell: the row's JSON goes in compact form as a quoted SQL
// string, and the creation time comes from SQLite's clock.
std::string insert_sql(const Json& data) {
    return "INSERT INTO DrivingRangeShot (DateCreated, ShotData) VALUES (datetime('now'), '" +
           dump_json(data, -1) + "');";
}

// The golfer's way in with GSPro: the application started with the source forced to GSPro
// (alone, or beside the launch monitor), GSPro writing its range table from another process,
// and each new shot landing in the history file stamped with the bag's own club.
class GsproIntoTheApplication : public ::testing::TestWithParam<std::string> {};

TEST_P(GsproIntoTheApplication, NewRowsLandInTheHistoryStampedWithTheBagClub) {
    const auto sqlite3 = testing::find_program("sqlite3");
    ASSERT_TRUE(sqlite3) << "the sqlite3 program is needed (scripts/install-deps installs it)";
    TempDir dir;
    const fs::path db = dir / "GSPro Range" / "GSPro.db";
    fs::create_directories(db.parent_path());
    // Two rows exist before the app starts, so its baseline is row 2 and neither row is delivered.
    RangeDbWriter gspro(db);
    gspro.insert(gspro_shot_data(1, "Driver"));
    gspro.insert(gspro_shot_data(2, "7i"));
    const fs::path history = dir / "home" / ".local" / "share" / "tarnwick" / HISTORY_NAME;

    // NOVA_IP and NOVA_PORT point the launch-monitor side at a fixed loopback port, so it never
    // browses the network.
    ChildProcess app({{TARNWICK_APP_BINARY, "--no-splash"},
                      {{"HOME", (dir / "home").string()},
                       {"QT_QPA_PLATFORM", "offscreen"},
                       {"TWK_SKIP_SPLASH", "1"},
                       {"NOVA_IP", "127.0.0.1"},
                       {"NOVA_PORT", std::to_string(testing::closed_loopback_port())},
                       {"TWK_SHOT_SOURCE", GetParam()},
                       {"TWK_GSPRO_DB", db.string()}},
                      {"XDG_DATA_HOME", "TWK_SHOT_SOURCE_FILE"},
                      false});
    ASSERT_TRUE(app.wait_for_output("[gspro] connected \u2014 baseline row 2", 60s)) << app.output();
    EXPECT_TRUE(app.wait_for_output("[gspro] polling " + db.string() + " every 0.5s", 1s));

    // The current club stays "7 Iron"; GSPro's club names pick the bag's clubs instead, and a
    // name that matches no bag club takes the current one.
    ChildProcess writer({{*sqlite3, db.string()}, {}, {}, true});
    // .timeout makes the shell wait up to 10 seconds for a lock while the app may be reading the
    // same file.
    writer.write_line(".timeout 10000");
    // Rows 3, 4 and 5 go in together. Row 4 lacks its distances, so it must wait and holds row 5
    // behind it until the UPDATE a second later completes it.
    writer.write_line(insert_sql(gspro_shot_data(3, "Pitching Wedge")) +
                      insert_sql(gspro_shot_data(4, "3W", false)) +
                      insert_sql(gspro_shot_data(5, "56\u00b0")));
    writer.write_line(".shell sleep 1");
    writer.write_line("UPDATE DrivingRangeShot SET ShotData = '" + dump_json(gspro_shot_data(4, "3W"), -1) +
                      "' WHERE ID = 4;");
    writer.write_line(".quit");
    ASSERT_TRUE(wait_until([&] { return !writer.running(); }, 30s)) << writer.output();

    // The 60-second limit covers the application's start-up and the wait for row 4 to be
    // completed.
    ASSERT_TRUE(wait_until([&] { return stored_shots(history).size() == 3; }, 60s)) << app.output();
    const std::vector<Json> shots = stored_shots(history);
    const std::vector<std::string> clubs = {"PW", "3 Wood", "7 Iron"};
    const std::vector<std::string> raw_clubs = {"Pitching Wedge", "3W", "56\u00b0"};
    const std::regex time_of_day("(0[1-9]|1[0-2]):[0-5][0-9] (AM|PM)");
    const std::regex colour("#[0-9A-F]{6}");
    for (size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE(dump_json(shots[i], -1));
        EXPECT_EQ(shots[i]["type"], "shot");
        EXPECT_EQ(shots[i]["_source"], "gspro");
        // Row ids 3, 4 and 5 in history order show that row 4's delay did not let row 5 overtake
        // it.
        EXPECT_EQ(shots[i]["_gspro"]["row_id"], static_cast<long long>(i) + 3);
        EXPECT_EQ(shots[i]["_gspro"]["club"], raw_clubs[i]);
        EXPECT_EQ(shots[i]["club"], clubs[i]);
        // Row 4 is empty here too, because its UPDATE landed before its wait ran out.
        EXPECT_TRUE(shots[i]["_gspro"]["required_missing"].empty());
        EXPECT_TRUE(std::regex_match(shots[i]["club_color"].get<std::string>(), colour));
        EXPECT_TRUE(std::regex_match(shots[i]["timestamp"].get<std::string>(), time_of_day));
        EXPECT_TRUE(shots[i]["open_golf_coach"]["us_customary_units"].contains("carry_distance_yards"));
        EXPECT_FALSE(shots[i].contains("_data_quality"));
    }
    // The log path is under HOME, so it is also inside the temporary folder.
    const std::string log = testing::read_file(dir / "home" / ".tarnwick" / "logs" / "tarnwick.log");
    EXPECT_NE(log.find("[gspro] connected \u2014 baseline row 2"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Source, GsproIntoTheApplication, ::testing::Values("gspro", "both"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace twk
