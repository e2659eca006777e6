/*
 * Tests the GSPro poller supervisor. A fixture runs gspro_worker on its own thread, with settings
 * read from an in-memory environment map and a temporary folder. Tests change the shot source or
 * the database path, wake the worker through gspro_reconfigure, and then check the status channel,
 * the console lines and the shot queue. Rows are written with RangeDbWriter or by a separate
 * sqlite3 process. Shots are matched to rows by the row_id under "_gspro".
 */
#include "helpers/child_process.h"
#include "helpers/loopback.h"
#include "helpers/range_db_writer.h"
#include "sources/gspro/supervisor.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace twk {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::ConsoleCapture;
using testing::gspro_shot_data;
using testing::RangeDbWriter;
using testing::TempDir;
using testing::wait_until;
namespace fs = std::filesystem;

// The supervisor on its own thread, with settings in a private folder and a short pass wait.
class GsproSupervisor : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsPlaces places;
        // Lookups take env_lock, the same lock set_env takes, so a lookup never sees the map
        // halfway through a change.
        places.env = [this](const std::string& name) -> std::optional<std::string> {
            std::lock_guard guard(env_lock);
            const auto found = env.find(name);
            if (found == env.end()) return std::nullopt;
            return found->second;
        };
        // Home and data folders point inside the temporary folder, so the settings see no files
        // from the real user.
        places.home = [this] { return dir / "home"; };
        places.data_dir = [this] { return dir / "data"; };
        settings = std::make_unique<ShotSourceSettings>(places);
    }

    void TearDown() override {
        // The stop flag is set before the event, so a worker woken by the event already sees stop
        // and can return for the join.
        stop = true;
        channels.gspro_reconfigure.set();
        if (worker.joinable()) worker.join();
    }

    void set_env(const std::string& name, const std::string& value) {
        std::lock_guard guard(env_lock);
        env[name] = value;
    }

    void start() {
        // The 0.1 s poll interval here is what the "every 0.1s" console lines in the tests check.
        options.pass_wait = 200ms;
        options.poll_interval_s = 0.1;
        options.stop = &stop;
        worker = std::thread([this] { gspro_worker(channels, *settings, options); });
    }

    // Takes what reached the shot queue, waiting until there are at least count items.
    std::vector<Json> take_shots(size_t count) {
        // Waits up to 30 s but drains the queue either way, so callers must still check the count.
        // take_shots(0) returns at once with whatever is queued.
        wait_until([&] { return channels.shot_queue.size() >= count; }, 30s);
        std::vector<Json> shots;
        while (auto shot = channels.shot_queue.try_get())
            shots.push_back(std::move(*shot));
        return shots;
    }

    // Returns false if the check never holds within wait_until's default limit.
    bool status_is(const std::function<bool(const GsproStatus&)>& check) {
        return wait_until([&] { return check(channels.gspro_status.get()); });
    }

    TempDir dir;
    std::mutex env_lock;
    std::map<std::string, std::string> env;
    std::unique_ptr<ShotSourceSettings> settings;
    Channels channels;
    GsproWorkerOptions options;
    std::atomic<bool> stop{false};
    std::thread worker;
};

// Keeps queue order, so a comparison with an expected list also catches reordering and repeats.
std::vector<long long> row_ids(const std::vector<Json>& shots) {
    std::vector<long long> ids;
    for (const Json& shot : shots)
        ids.push_back(shot["_gspro"]["row_id"].get<long long>());
    return ids;
}

TEST_F(GsproSupervisor, PollerRunsExactlyWhileTheSourceIncludesGspro) {
    ConsoleCapture console;
    const fs::path db = dir / "GSPro" / "GSPro.db";
    start();
    std::this_thread::sleep_for(300ms); // at least one pass with the default source
    GsproStatus status = channels.gspro_status.get();
    EXPECT_FALSE(status.enabled);
    EXPECT_EQ(status.db_path, "");
    EXPECT_EQ(console.count_lines_starting("[gspro]"), 0u) << "no poller with the source nova";

    // GSPro chosen before its database exists: the poller waits for the file.
    settings->apply_shot_source(channels.gspro_reconfigure, "gspro", db.string());
    ASSERT_TRUE(status_is([&](const GsproStatus& s) { return s.enabled && s.db_path == db.string(); }));
    EXPECT_FALSE(channels.gspro_status.get().db_found);
    EXPECT_TRUE(console.wait_for_line("[gspro] polling " + db.string() + " every 0.1s"));
    EXPECT_TRUE(console.wait_for_line("[gspro] database unavailable (GSPro.db not found at " + db.string() +
                                      "); retrying"));
    EXPECT_FALSE(channels.gspro_status.get().connected);

    // Rows 1 and 2 exist before the poller first connects, so the baseline is row 2 and neither
    // row becomes a shot.
    fs::create_directories(db.parent_path());
    RangeDbWriter gspro(db);
    gspro.insert(gspro_shot_data(1));
    gspro.insert(gspro_shot_data(2));
    ASSERT_TRUE(status_is([](const GsproStatus& s) { return s.connected && s.db_found; }));
    EXPECT_TRUE(console.has_line("[gspro] connected \u2014 baseline row 2"));

    gspro.insert(gspro_shot_data(3, "7i"));
    gspro.insert(gspro_shot_data(4, "PW"));
    const std::vector<Json> shots = take_shots(2);
    EXPECT_EQ(row_ids(shots), (std::vector<long long>{3, 4}));
    EXPECT_EQ(shots[0]["_source"], "gspro");
    // The shot counter is not reset between pollers: it reads 2 here and 3 after the later switch
    // to both.
    EXPECT_EQ(channels.gspro_status.get().shots, 2);

    // Back to the launch monitor: the poller stops, and rows written meanwhile are not shots.
    settings->apply_shot_source(channels.gspro_reconfigure, "nova");
    ASSERT_TRUE(
        status_is([](const GsproStatus& s) { return !s.enabled && !s.connected && s.db_path.empty(); }));
    EXPECT_TRUE(console.wait_for_line("[gspro] polling stopped"));
    // Row 5 is written while polling is off. The next poller takes it as its baseline, so it never
    // becomes a shot.
    gspro.insert(gspro_shot_data(5));

    // Both sources: a new poller with a new baseline.
    settings->apply_shot_source(channels.gspro_reconfigure, "both");
    EXPECT_TRUE(console.wait_for_line("[gspro] connected \u2014 baseline row 5"));
    EXPECT_TRUE(status_is([](const GsproStatus& s) { return s.enabled && s.connected; }));
    gspro.insert(gspro_shot_data(6));
    EXPECT_EQ(row_ids(take_shots(1)), std::vector<long long>{6});
    EXPECT_EQ(channels.gspro_status.get().shots, 3);
    // One "polling" line comes from the switch to gspro and one from the switch to both.
    EXPECT_EQ(console.count_lines_starting("[gspro] polling /"), 2u) << "one poller per switch on";
}

TEST_F(GsproSupervisor, NewDatabasePathReplacesThePoller) {
    ConsoleCapture console;
    const fs::path first = dir / "first" / "GSPro.db";
    const fs::path second = dir / "second" / "GSPro.db";
    for (const fs::path& path : {first, second}) {
        fs::create_directories(path.parent_path());
        RangeDbWriter(path).insert(gspro_shot_data(1));
    }
    // Here the source and path come from environment variables rather than from apply_shot_source.
    set_env("TWK_SHOT_SOURCE", "gspro");
    set_env("TWK_GSPRO_DB", first.string());
    start();
    ASSERT_TRUE(console.wait_for_line("[gspro] connected \u2014 baseline row 1"));

    set_env("TWK_GSPRO_DB", second.string());
    // Settings are re-read first, and the event then tells the worker that something changed.
    settings->load_settings(true);
    channels.gspro_reconfigure.set();
    ASSERT_TRUE(console.wait_for_line("[gspro] polling " + second.string() + " every 0.1s"));
    EXPECT_TRUE(console.has_line("[gspro] polling stopped"));
    EXPECT_TRUE(status_is([&](const GsproStatus& s) { return s.db_path == second.string() && s.connected; }));

    // Both databases get a row 2 with different clubs. Only 5W from the second path may arrive,
    // which shows the first poller no longer reports shots.
    RangeDbWriter(first).insert(gspro_shot_data(2, "3W"));
    RangeDbWriter(second).insert(gspro_shot_data(2, "5W"));
    const std::vector<Json> shots = take_shots(1);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]["_gspro"]["club"], "5W");
}

// A poller stuck in a read of a locked database is left behind after the join limit; when it
// finally stops, its last words must not mark the new poller's connection as lost.
TEST_F(GsproSupervisor, AbandonedPollerCannotUndoTheNewPollersConnection) {
    ConsoleCapture console;
    const fs::path locked = dir / "locked" / "GSPro.db";
    const fs::path fresh = dir / "fresh" / "GSPro.db";
    for (const fs::path& path : {locked, fresh}) {
        fs::create_directories(path.parent_path());
        RangeDbWriter(path).insert(gspro_shot_data(1));
    }
    set_env("TWK_SHOT_SOURCE", "gspro");
    set_env("TWK_GSPRO_DB", locked.string());
    // The supervisor waits only 50 ms for the old poller to stop before going on without it.
    options.join_limit = 50ms;
    start();
    ASSERT_TRUE(console.wait_for_line("[gspro] connected \u2014 baseline row 1"));

    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(locked.c_str(), &holder), SQLITE_OK);
    // The exclusive transaction keeps the poller's next read blocked on the lock.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::this_thread::sleep_for(300ms); // the poller is now waiting out the busy time-out

    set_env("TWK_GSPRO_DB", fresh.string());
    settings->load_settings(true);
    channels.gspro_reconfigure.set();
    ASSERT_TRUE(console.wait_for_line("[gspro] polling stopped", 30s));
    ASSERT_TRUE(status_is([&](const GsproStatus& s) { return s.db_path == fresh.string() && s.connected; }));
    std::this_thread::sleep_for(300ms); // a few more polls of the new poller
    // Checked again after a pause, so a late report from the abandoned poller would already have
    // cleared connected.
    EXPECT_TRUE(channels.gspro_status.get().connected);
    // Releasing the lock lets the abandoned poller's read finish.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}

// GSPro's side played by the sqlite3 program in its own process: shots in quick succession,
// one written inside a transaction that keeps the database locked well past the busy
// time-out, one enriched after a later shot was already written. Every row newer than the
// baseline arrives exactly once, in the order of its ID.
class GsproWrittenByAnotherProcess : public GsproSupervisor,
                                     public ::testing::WithParamInterface<RangeDbWriter::Journal> {};

TEST_P(GsproWrittenByAnotherProcess, EveryNewRowArrivesOnceInOrder) {
    const auto sqlite3 = testing::find_program("sqlite3");
    ASSERT_TRUE(sqlite3) << "the sqlite3 program is needed (scripts/install-deps installs it)";
    const fs::path db = dir / "GSPro.db";
    // The three rows make the baseline row 3, so the child's inserts get IDs 4 to 11 in order,
    // which the UPDATE of ID 9 relies on.
    RangeDbWriter gspro(db, GetParam());
    for (int i = 0; i < 3; ++i)
        gspro.insert(gspro_shot_data(i));

    ConsoleCapture console;
    set_env("TWK_SHOT_SOURCE", "gspro");
    set_env("TWK_GSPRO_DB", db.string());
    start();
    ASSERT_TRUE(console.wait_for_line("[gspro] connected \u2014 baseline row 3"));

    // The last option pipes the child's input so write_line can feed commands to the sqlite3
    // shell.
    ChildProcess writer({{*sqlite3, db.string()}, {}, {}, true});
    const auto insert = [](const Json& data) {
        // Compact JSON keeps each statement on the single line that write_line sends.
        return "INSERT INTO DrivingRangeShot (DateCreated, ShotData) VALUES (datetime('now'), '" +
               dump_json(data, -1) + "');";
    };
    // The shell waits up to 10 s for locks the poller holds instead of failing the statement.
    writer.write_line(".timeout 10000");
    writer.write_line(insert(gspro_shot_data(4)) + insert(gspro_shot_data(5)) + insert(gspro_shot_data(6)));
    // Rows 7 and 8 are written inside one exclusive transaction held for 2.5 s, so the poller is
    // shut out past its busy time-out and both rows appear together at COMMIT.
    writer.write_line("BEGIN EXCLUSIVE;");
    writer.write_line(insert(gspro_shot_data(7)));
    writer.write_line(".shell sleep 2.5");
    writer.write_line(insert(gspro_shot_data(8)));
    writer.write_line("COMMIT;");
    // Row 9 is written incomplete, row 10 follows, and row 9 is completed half a second later. The
    // test expects row 9 to go out complete and still before row 10.
    Json unfinished = gspro_shot_data(9, "7i", false);
    writer.write_line(insert(unfinished) + insert(gspro_shot_data(10)));
    writer.write_line(".shell sleep 0.5");
    writer.write_line("UPDATE DrivingRangeShot SET ShotData = '" + dump_json(gspro_shot_data(9), -1) +
                      "' WHERE ID = 9;");
    writer.write_line(insert(gspro_shot_data(11)));
    writer.write_line(".quit");
    // On time-out the message shows the child's output. Stderr shares the same pipe, so an empty
    // output at 238 means sqlite3 reported no errors.
    ASSERT_TRUE(wait_until([&] { return !writer.running(); }, 30s)) << writer.output();
    EXPECT_EQ(writer.output(), "");

    std::vector<Json> shots = take_shots(8);
    // Extra polls after the last row. Anything drained here would show up as a repeat in the ID
    // list.
    std::this_thread::sleep_for(500ms); // several more polls: nothing may come twice
    for (Json& late : take_shots(0))
        shots.push_back(std::move(late));
    EXPECT_EQ(row_ids(shots), (std::vector<long long>{4, 5, 6, 7, 8, 9, 10, 11}));
    // Guards the index 5 used for row 9 below.
    ASSERT_GE(shots.size(), 6u);
    EXPECT_TRUE(shots[5]["_gspro"]["required_missing"].empty()) << "row 9 went out complete";
    EXPECT_EQ(channels.gspro_status.get().shots, 8);
}

INSTANTIATE_TEST_SUITE_P(Journal, GsproWrittenByAnotherProcess,
                         ::testing::Values(RangeDbWriter::Journal::rollback, RangeDbWriter::Journal::wal),
                         [](const auto& info) {
                             // Names the instances Wal and Rollback in the test output.
                             return info.param == RangeDbWriter::Journal::wal ? std::string("Wal")
                                                                              : std::string("Rollback");
                         });

} // namespace
} // namespace twk
