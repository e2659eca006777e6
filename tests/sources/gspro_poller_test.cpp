/*
 * Tests the GSPro poller, which reads GSPro's DrivingRangeShot table and hands each new row,
 * mapped, to a shot callback while reporting its state through a status callback. PollerRig drives
 * it one poll_once at a time on an injected clock, so waits are tested by moving a time value
 * rather than by sleeping. The first successful read sets a baseline id, and later rows above it
 * are delivered in id order. A row still lacking distances holds back the rows behind it for up to
 * thirty seconds, and malformed rows are skipped. Database faults are retried, and a locked file
 * is read through a temporary copy.
 */
#include "helpers/range_db_writer.h"
#include "sources/gspro/poller.h"
#include "sources/gspro/range_db.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace twk {
namespace {

using namespace std::chrono_literals;
using testing::gspro_shot_data;
using testing::RangeDbWriter;
using testing::TempDir;
namespace fs = std::filesystem;

// A poller driven one poll at a time, on a clock the test moves, recording what it hands over.
struct PollerRig {
    TempDir dir;
    fs::path db = dir / "GSPro.db";
    // Every delivered payload and its meta, in delivery order; the two lists stay in step by
    // index.
    std::vector<Json> shots;
    std::vector<Json> metas;
    // Every status text in the order it was reported, so tests can count how often a message was
    // said.
    std::vector<std::string> statuses;
    // Once set_clock is called, this is the time the poller sees, and it moves only when a test
    // adds to it.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    int failing_shots = 0; // the next this many handovers throw
    std::unique_ptr<GsproPoller> poller;

    // Replaces any earlier poller; the optional path lets a test point at a database other than
    // rig.db.
    GsproPoller& start(std::optional<fs::path> path = std::nullopt) {
        poller = std::make_unique<GsproPoller>(
            [this](Json payload, Json meta) {
                // Throwing from the callback acts as a refused handover; a shot is recorded only
                // when the call returns normally.
                if (failing_shots > 0) {
                    --failing_shots;
                    throw std::runtime_error("queue refused");
                }
                shots.push_back(std::move(payload));
                metas.push_back(std::move(meta));
            },
            path.value_or(db).string(), DEFAULT_POLL_INTERVAL_S,
            [this](const std::string& text) { statuses.push_back(text); });
        // Set before the first poll, so every time the poller reads comes from now.
        poller->set_clock([this] { return now; });
        return *poller;
    }
    void poll(int times = 1) {
        for (int i = 0; i < times; ++i)
            poller->poll_once();
    }
    std::vector<long long> delivered_rows() const {
        std::vector<long long> ids;
        for (const Json& shot : shots)
            ids.push_back(shot["_gspro"]["row_id"].get<long long>());
        return ids;
    }
    long count(const std::string& text) const { return std::count(statuses.begin(), statuses.end(), text); }
    long count_starting(const std::string& prefix) const {
        return std::count_if(statuses.begin(), statuses.end(),
                             [&](const auto& s) { return s.starts_with(prefix); });
    }
};

using Ids = std::vector<long long>;

TEST(GsproPoller, RowsThatExistedAtTheFirstReadAreNeverDelivered) {
    PollerRig rig;
    RangeDbWriter gspro(rig.db);
    for (int i = 0; i < 3; ++i)
        gspro.insert(gspro_shot_data(i));
    rig.start();
    rig.poll();
    // Three rows were present at the first read, so the baseline is id 3.
    EXPECT_EQ(rig.poller->baseline(), 3);
    EXPECT_EQ(rig.statuses, std::vector<std::string>{"connected \u2014 baseline row 3"});

    rig.poll(3);
    EXPECT_TRUE(rig.shots.empty());
    EXPECT_EQ(rig.count("waiting for a fresh GSPro range shot (last row 3)"), 1)
        << "said once, not every poll";

    // Row 4 is the first above the baseline, and its meta names the source and the row id.
    const long long fresh = gspro.insert(gspro_shot_data(4, "3W"));
    rig.poll(3);
    EXPECT_EQ(rig.delivered_rows(), Ids{fresh});
    EXPECT_EQ(rig.shots[0]["_gspro"]["club"], "3W");
    EXPECT_EQ(rig.metas[0]["source"], "gspro");
    EXPECT_EQ(rig.metas[0]["row_id"], fresh);
    EXPECT_TRUE(rig.shots[0]["_gspro"]["required_missing"].empty());
}

TEST(GsproPoller, EmptyTableGivesBaselineZeroAndTheFirstRowEverIsDelivered) {
    PollerRig rig;
    RangeDbWriter gspro(rig.db);
    rig.start();
    rig.poll(2);
    // An empty table gives baseline 0, so the very first row, id 1, counts as new.
    EXPECT_EQ(rig.poller->baseline(), 0);
    EXPECT_EQ(rig.count("waiting for a fresh GSPro range shot (last row 0)"), 1);
    gspro.insert(gspro_shot_data(1));
    rig.poll();
    EXPECT_EQ(rig.delivered_rows(), Ids{1});
}

// Two swings within one poll interval: both rows are new when the poller looks, and both are
// delivered, oldest first, each exactly once.
TEST(GsproPoller, TwoRowsWrittenWithinOnePollIntervalAreBothDeliveredInOrder) {
    PollerRig rig;
    RangeDbWriter gspro(rig.db);
    gspro.insert(gspro_shot_data(0));
    rig.start();
    rig.poll();
    const long long first = gspro.insert(gspro_shot_data(1, "7i"));
    const long long second = gspro.insert(gspro_shot_data(2, "PW"));
    // Several polls run, to show that each row comes out once even as polling goes on.
    rig.poll(4);
    EXPECT_EQ(rig.delivered_rows(), (Ids{first, second}));
    EXPECT_EQ(rig.shots[0]["_gspro"]["club"], "7i");
    EXPECT_EQ(rig.shots[1]["_gspro"]["club"], "PW");
    // last_emitted follows the newest delivered id, here the second row.
    EXPECT_EQ(rig.poller->last_emitted(), second);
}

// GSPro writes the row first and its distances a moment later; a shot hit meanwhile waits
// behind it, so the shots still arrive in the order they were hit.
TEST(GsproPoller, RowStillEnrichingHoldsBackTheRowsBehindIt) {
    PollerRig rig;
    RangeDbWriter gspro(rig.db);
    rig.start();
    rig.poll();
    const Json complete_first = gspro_shot_data(1);
    Json partial_first = complete_first;
    partial_first.erase("Offline");
    const long long first = gspro.insert(partial_first);
    const long long second = gspro.insert(gspro_shot_data(2, "PW"));

    // The first poll sees the partial row and starts its wait. Ten seconds later it is still held,
    // and the complete second row may not pass it.
    rig.poll();
    rig.now += 10s;
    rig.poll(3);
    EXPECT_TRUE(rig.shots.empty());
    EXPECT_EQ(rig.count("row " + std::to_string(first) + " still enriching (waiting for distance fields)"),
              1);

    // Once the missing Offline arrives, a single poll delivers both rows in order.
    gspro.update(first, complete_first);
    rig.poll();
    EXPECT_EQ(rig.delivered_rows(), (Ids{first, second}));
    EXPECT_TRUE(rig.shots[0]["_gspro"]["required_missing"].empty());
    EXPECT_EQ(rig.shots[0]["open_golf_coach"]["us_customary_units"]["offline_distance_yards"],
              complete_first["Offline"]);
    // Later polls deliver neither row again.
    rig.poll(2);
    EXPECT_EQ(rig.shots.size(), 2u);
}

TEST(GsproPoller, RowThatNeverCompletesGoesAfterThirtySecondsWithWhatIsMissing) {
    PollerRig rig;
    RangeDbWriter gspro(rig.db);
    rig.start();
    rig.poll();
    // The false argument gives a row without its distances, which stays incomplete for good.
    const long long stuck = gspro.insert(gspro_shot_data(1, "7i", false));
    rig.poll();
    const long long behind = gspro.insert(gspro_shot_data(2, "8i", false));
    // Worked timing: the stuck row was first seen at t=0 and the row behind at t=29. At t=29
    // nothing goes; at t=30 the stuck row goes with its missing fields listed.
    rig.now += 29s;
    rig.poll();
    EXPECT_TRUE(rig.shots.empty());

    rig.now += 1s;
    rig.poll();
    EXPECT_EQ(rig.delivered_rows(), Ids{stuck});
    EXPECT_EQ(rig.shots[0]["_gspro"]["required_missing"], Json({"carry", "totalDistance", "offline"}));
    EXPECT_FALSE(rig.shots[0]["open_golf_coach"].contains("carry_distance_meters"));
    EXPECT_EQ(rig.count("row " + std::to_string(behind) + " still enriching (waiting for distance fields)"),
              1);

    // The row behind has its own wait, counted from the poll that first saw it.
    rig.now += 28s;
    // At t=58 the row behind has waited 29 seconds and stays; at t=59 its thirty seconds are up.
    rig.poll();
    EXPECT_EQ(rig.shots.size(), 1u);
    rig.now += 1s;
    rig.poll();
    EXPECT_EQ(rig.delivered_rows(), (Ids{stuck, behind}));
}

TEST(GsproPoller, MalformedRowIsReportedOnceAndSkippedForGood) {
    PollerRig rig;
    RangeDbWriter gspro(rig.db);
    rig.start();
    rig.poll();
    const long long broken = gspro.insert_text("{\"Carry\": 150, ");
    const long long empty = gspro.insert_text(std::nullopt);
    const long long list = gspro.insert_text("[150, 160]");
    const long long good = gspro.insert(gspro_shot_data(4));
    // One row of each malformed kind: JSON cut short, NULL ShotData and an array. Each is named
    // once across three polls, and none of them blocks the good row.
    rig.poll(3);

    EXPECT_EQ(rig.delivered_rows(), Ids{good});
    EXPECT_EQ(rig.count_starting("skipping malformed row " + std::to_string(broken) +
                                 ": DrivingRangeShot.ShotData is not valid JSON: "),
              1);
    EXPECT_EQ(rig.count("skipping malformed row " + std::to_string(empty) +
                        ": DrivingRangeShot.ShotData was not text JSON"),
              1);
    EXPECT_EQ(rig.count("skipping malformed row " + std::to_string(list) +
                        ": DrivingRangeShot.ShotData JSON was not an object"),
              1);
}

TEST(GsproPoller, FailedHandoverIsRetriedWithoutOvertakingIt) {
    PollerRig rig;
    RangeDbWriter gspro(rig.db);
    rig.start();
    rig.poll();
    const long long first = gspro.insert(gspro_shot_data(1));
    const long long second = gspro.insert(gspro_shot_data(2));
    rig.failing_shots = 2;
    // Both attempts for the first row fail, and the second row waits behind it instead of going
    // first.
    rig.poll();
    EXPECT_TRUE(rig.shots.empty());
    EXPECT_EQ(rig.count("on_shot failed for row " + std::to_string(first) + ": queue refused"), 1);
    rig.poll();
    EXPECT_EQ(rig.count("on_shot failed for row " + std::to_string(first) + ": queue refused"), 2);
    // The third poll finds failing_shots at zero and delivers both rows in order.
    rig.poll();
    EXPECT_EQ(rig.delivered_rows(), (Ids{first, second}));
}

TEST(GsproPoller, UnreadableDatabaseIsReportedEveryTwelfthPollUntilItAppears) {
    PollerRig rig;
    rig.start();
    // Worked count: a report every twelfth poll means polls 1, 13 and 25 report, giving three
    // messages in 25 polls and no other status.
    rig.poll(25);
    const std::string missing =
        "database unavailable (GSPro.db not found at " + rig.db.string() + "); retrying";
    EXPECT_EQ(rig.count(missing), 3) << "polls 1, 13 and 25";
    EXPECT_EQ(rig.statuses.size(), 3u);
    EXPECT_FALSE(rig.poller->baseline());

    RangeDbWriter gspro(rig.db);
    gspro.insert(gspro_shot_data(1));
    rig.poll();
    EXPECT_EQ(rig.statuses.back(), "connected \u2014 baseline row 1");
    // The one row present at the first successful read becomes the baseline, so nothing is
    // delivered.
    EXPECT_TRUE(rig.shots.empty());
}

TEST(GsproPoller, DatabaseThatIsNotGsprosRangeTableIsReportedAndRetried) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string error;
    };
    // Each case makes a file the reader cannot use: no range table, a missing column, a text ID,
    // or bytes that are not SQLite. The error text is carried into the status.
    const std::vector<Case> cases = {
        {"no table", [](const fs::path& p) { RangeDbWriter::attach(p).exec("CREATE TABLE Other (x)"); },
         "no such table: DrivingRangeShot"},
        {"missing column",
         [](const fs::path& p) {
             RangeDbWriter::attach(p).exec(
                 "CREATE TABLE DrivingRangeShot (ID INTEGER PRIMARY KEY, Data TEXT)");
         },
         "no such column: DateCreated"},
        {"text ids",
         [](const fs::path& p) {
             RangeDbWriter::attach(p).exec("CREATE TABLE DrivingRangeShot (ID, DateCreated, ShotData);"
                                           "INSERT INTO DrivingRangeShot VALUES ('abc', 'x', '{}')");
         },
         "DrivingRangeShot.ID was not numeric: abc"},
        {"not a database", [](const fs::path& p) { testing::write_file(p, std::string(4096, 'x')); },
         "file is not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PollerRig rig;
        c.make(rig.db);
        rig.start();
        // Thirteen polls report at polls 1 and 13, the same every-twelfth rhythm as a missing
        // file.
        rig.poll(13);
        EXPECT_EQ(rig.count("database unavailable (" + c.error + "); retrying"), 2);
        EXPECT_FALSE(rig.poller->baseline());
    }
}

// Numeric rows keep flowing past a row whose ID is text, which SQLite sorts after every number.
TEST(GsproPoller, RowWithATextIdDoesNotHoldBackTheNumberedRows) {
    PollerRig rig;
    RangeDbWriter gspro = RangeDbWriter::attach(rig.db);
    gspro.exec("CREATE TABLE DrivingRangeShot (ID, DateCreated, ShotData)");
    // The columns have no declared types, so SQLite keeps 'later' as text and 1 and 2 as integers.
    gspro.exec("INSERT INTO DrivingRangeShot VALUES (1, 'x', '{}')");
    rig.start();
    rig.poll();
    ASSERT_EQ(rig.poller->baseline(), 1);
    gspro.exec("INSERT INTO DrivingRangeShot VALUES ('later', 'x', '{}')");
    gspro.exec("INSERT INTO DrivingRangeShot VALUES (2, 'x', '{\"Carry\": 1, \"TotalDistance\": 2, "
               "\"Offline\": 0}')");
    // Row 2 has the three required distances, so it is delivered without waiting.
    rig.poll(2);
    EXPECT_EQ(rig.delivered_rows(), Ids{2});
}

TEST(GsproPoller, ReplacedOrVanishedDatabaseAfterTheBaselineIsRetriedQuietly) {
    PollerRig rig;
    {
        // Five rows make the baseline 5.
        RangeDbWriter gspro(rig.db);
        for (int i = 0; i < 5; ++i)
            gspro.insert(gspro_shot_data(i));
    }
    rig.start();
    rig.poll();
    const size_t said = rig.statuses.size();

    // Errors after a baseline exists stay silent, unlike the start-up reports every twelfth poll.
    fs::remove(rig.db);
    rig.poll(13);
    EXPECT_EQ(rig.statuses.size(), said) << "failures after the baseline are not reported";

    // A fresh database whose IDs start again below the baseline: nothing is redelivered, and
    // once its IDs pass the baseline the new shots arrive.
    RangeDbWriter fresh(rig.db);
    fresh.insert(gspro_shot_data(10));
    rig.poll();
    // The new file's newest id is 1, below the baseline of 5, so it is reported as the last row
    // and not delivered.
    EXPECT_EQ(rig.statuses.back(), "waiting for a fresh GSPro range shot (last row 1)");
    for (int i = 0; i < 5; ++i)
        fresh.insert(gspro_shot_data(11 + i));
    rig.poll(2);
    // Ids 2 to 6 are added; only 6 is above the baseline of 5, so only it is delivered.
    EXPECT_EQ(rig.delivered_rows(), Ids{6});

    // Truncated in place: a file cut short is not read, and polling goes on.
    fs::resize_file(rig.db, 100);
    rig.poll(3);
    EXPECT_EQ(rig.delivered_rows(), Ids{6});
}

// Content and modification time together show whether anything wrote to the file.
struct FileState {
    std::string bytes;
    timespec modified;
};

FileState file_state(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // st_mtim keeps nanoseconds, so even a write within the same second is caught.
    return {testing::read_file(path), info.st_mtim};
}

void expect_unchanged(const fs::path& path, const FileState& before) {
    const FileState after = file_state(path);
    EXPECT_TRUE(after.bytes == before.bytes) << "the database's bytes changed";
    EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
    EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
}

// The path is GSPro's, chosen by the user: spaces, URI syntax and quotes are just characters,
// and neither reading nor the read-only open ever changes the file.
TEST(GsproPoller, UsersDatabaseIsOpenedReadOnlyAndNeverChanges) {
    struct Case {
        std::string folder;
        RangeDbWriter::Journal journal;
    };
    // Folder names with spaces, URI query and fragment syntax, or quotes with SQL text, plus one
    // database in WAL journal mode; each must be opened as a plain path and left untouched.
    const std::vector<Case> cases = {
        {"My Games/GSPro 2", RangeDbWriter::Journal::rollback},
        {"q?mode=rwc#frag%20&x=1", RangeDbWriter::Journal::rollback},
        {"it's \"odd\"; DROP TABLE x", RangeDbWriter::Journal::rollback},
        {"My Games/GSPro WAL", RangeDbWriter::Journal::wal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        PollerRig rig;
        const fs::path db = rig.dir / c.folder / "GSPro.db";
        fs::create_directories(db.parent_path());
        RangeDbWriter gspro(db, c.journal);
        gspro.insert(gspro_shot_data(1));
        const long long fresh = gspro.insert(gspro_shot_data(2));
        fs::last_write_time(db, fs::last_write_time(db) - 1h); // so a write would show even within a tick

        const FileState before = file_state(db);
        GsproPoller& poller = rig.start(db);
        poller.poll_once();
        // Both rows existed before the first poll, so the baseline is the second row's id.
        EXPECT_EQ(poller.baseline(), fresh);
        rig.poll(3);
        // A direct read_latest also sees both rows without changing the file.
        EXPECT_EQ(read_latest(db.string(), 5).size(), 2u);
        expect_unchanged(db, before);
        // Had the folder name been read as a URI, the path would end at q, and mode=rwc would
        // create that file.
        EXPECT_FALSE(fs::exists(rig.dir / "q")) << "the query in the folder name opened another file";
    }
}

TEST(GsproPoller, ReadLatestGivesTheNewestRowsFirstAndRefusesNonTextShotData) {
    TempDir dir;
    RangeDbWriter gspro(dir / "GSPro.db");
    // Each row gets its own creation text, so the date read back shows which insert it came from.
    for (int i = 0; i < 4; ++i)
        gspro.insert(gspro_shot_data(i), "2025-05-1" + std::to_string(i));
    const auto rows = read_latest((dir / "GSPro.db").string(), 2);
    ASSERT_EQ(rows.size(), 2u);
    // Newest first with a limit of 2 gives ids 4 and 3. Id 3 came from the insert with index 2,
    // and id 4 holds the data made with index 3.
    EXPECT_EQ(rows[0].id, 4);
    EXPECT_EQ(rows[1].id, 3);
    EXPECT_EQ(rows[1].date_created, "2025-05-12");
    EXPECT_EQ(parse_json(*rows[0].shot_data), gspro_shot_data(3));

    gspro.insert_text(std::nullopt);
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the RangeDbError
    // type.
    EXPECT_THROW(
        {
            try {
                read_latest((dir / "GSPro.db").string());
            } catch (const RangeDbError& error) {
                EXPECT_STREQ(error.what(), "DrivingRangeShot.ShotData was not text JSON");
                throw;
            }
        },
        RangeDbError);
}

// GSPro inside a long write: the live file stays locked past the busy time-out, so the read
// goes to a private copy of the files, which shows the rows as they were before the write and
// is removed afterwards.
TEST(GsproPoller, LockedDatabaseIsReadFromACopyThatIsRemovedAgain) {
    TempDir dir;
    const fs::path db = dir / "GSPro.db";
    RangeDbWriter gspro(db);
    gspro.insert(gspro_shot_data(1));
    const fs::path temp = dir / "tmp";
    fs::create_directories(temp);
    // TMPDIR points at an empty folder so any copy left behind can be seen; the previous value is
    // restored at the end.
    const char* saved = std::getenv("TMPDIR");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("TMPDIR", temp.c_str(), 1);

    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
    // The exclusive transaction keeps the file locked, with one row still uncommitted, while the
    // read runs.
    ASSERT_EQ(sqlite3_exec(
                  writer,
                  "BEGIN EXCLUSIVE; INSERT INTO DrivingRangeShot (DateCreated, ShotData) VALUES ('x', '{}')",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    const FileState before = file_state(db);
    std::optional<long long> newest;
    // The read must not throw while the file is locked; the copy it reads lacks the uncommitted
    // row, so the newest id is still 1.
    EXPECT_NO_THROW(newest = read_newest_id(db.string()));
    EXPECT_EQ(newest, 1) << "the uncommitted row is not seen";
    EXPECT_TRUE(testing::list_names(temp).empty()) << "the copy was left behind";
    expect_unchanged(db, before);

    ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    // After the commit and close, the live file is readable again and shows row 2.
    EXPECT_EQ(read_newest_id(db.string()), 2);
    if (previous)
        ::setenv("TMPDIR", previous->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

} // namespace
} // namespace twk
