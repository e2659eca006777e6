/*
 * Writes the GSPro range database for tests. Every write opens its own SQLite connection through
 * open(), which waits up to 10 s for locks. The Handle closes that connection at the end of the
 * call, so each call's changes are committed before it returns and are seen by others as coming
 * from another connection. Prepared wraps one statement and, like exec_on for plain SQL, turns
 * every SQLite failure into std::runtime_error. gspro_shot_data builds the JSON that goes into
 * ShotData.
 */
#include "helpers/range_db_writer.h"

#include <cmath>
#include <sqlite3.h>
#include <stdexcept>

namespace twk::testing {

namespace fs = std::filesystem;

namespace {

// The SQLite message is read while the exception is built, before a Handle closes the connection
// during unwinding.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error(what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "no connection"));
}

struct Handle {
    sqlite3* db;
    ~Handle() { sqlite3_close_v2(db); }
};

struct Prepared {
    sqlite3* db;
    sqlite3_stmt* statement = nullptr;
    Prepared(sqlite3* connection, const char* sql) : db(connection) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) fail(db, sql);
    }
    ~Prepared() { sqlite3_finalize(statement); }
    void bind_text(int index, const std::optional<std::string>& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text. Callers pass temporaries, such as
        // dump_json's result, that are gone before run() is called.
        const int status = text ? sqlite3_bind_text(statement, index, text->data(),
                                                    static_cast<int>(text->size()), SQLITE_TRANSIENT)
                                : sqlite3_bind_null(statement, index);
        if (status != SQLITE_OK) fail(db, "bind");
    }
    void run() {
        // Only SQLITE_DONE counts, since none of these statements returns rows. The reset lets
        // insert_batch step the same statement again with a new binding.
        if (sqlite3_step(statement) != SQLITE_DONE) fail(db, "step");
        sqlite3_reset(statement);
    }
};

void exec_on(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error(sql + ": " + text);
    }
}

} // namespace

RangeDbWriter::RangeDbWriter(fs::path path, Journal journal) : path_(std::move(path)) {
    Handle handle{open()};
    // WAL mode is set before the table is created, and it stays with the file for later
    // connections.
    if (journal == Journal::wal) exec_on(handle.db, "PRAGMA journal_mode=WAL");
    exec_on(handle.db, "CREATE TABLE IF NOT EXISTS DrivingRangeShot ("
                       "ID INTEGER PRIMARY KEY AUTOINCREMENT, DateCreated TEXT NOT NULL, ShotData TEXT)");
}

RangeDbWriter RangeDbWriter::attach(fs::path path) {
    return RangeDbWriter(std::move(path), AttachTag{});
}

sqlite3* RangeDbWriter::open() const {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 can hand back a connection even when it fails. cleanup closes that
        // connection once fail has read its message.
        Handle cleanup{db};
        fail(db, "open " + path_.string());
    }
    sqlite3_busy_timeout(db, 10000);
    return db;
}

long long RangeDbWriter::insert(const Json& shot_data, const std::string& date_created) {
    Handle handle{open()};
    Prepared insert(handle.db, "INSERT INTO DrivingRangeShot (DateCreated, ShotData) VALUES (?, ?)");
    insert.bind_text(1, date_created);
    insert.bind_text(2, dump_json(shot_data, -1));
    insert.run();
    // The row ID belongs to the connection that did the insert, so it is read before handle closes
    // that connection.
    return sqlite3_last_insert_rowid(handle.db);
}

long long RangeDbWriter::insert_text(const std::optional<std::string>& shot_data) {
    Handle handle{open()};
    Prepared insert(handle.db,
                    "INSERT INTO DrivingRangeShot (DateCreated, ShotData) VALUES ('2025-05-17 10:21:07', ?)");
    insert.bind_text(1, shot_data);
    insert.run();
    return sqlite3_last_insert_rowid(handle.db);
}

void RangeDbWriter::update(long long id, const Json& shot_data) {
    Handle handle{open()};
    Prepared update(handle.db, "UPDATE DrivingRangeShot SET ShotData = ? WHERE ID = ?");
    update.bind_text(1, dump_json(shot_data, -1));
    // An ID that matches no row still steps to SQLITE_DONE, so updating a missing row is not an
    // error.
    if (sqlite3_bind_int64(update.statement, 2, id) != SQLITE_OK) fail(handle.db, "bind");
    update.run();
}

void RangeDbWriter::insert_batch(int count, const std::function<std::string(int)>& make) {
    Handle handle{open()};
    // All rows go in one transaction. If make or a step throws, COMMIT never runs, and closing the
    // connection discards the rows.
    exec_on(handle.db, "BEGIN");
    Prepared insert(handle.db,
                    "INSERT INTO DrivingRangeShot (DateCreated, ShotData) VALUES ('2025-05-17 10:21:07', ?)");
    for (int i = 0; i < count; ++i) {
        insert.bind_text(1, make(i));
        insert.run();
    }
    exec_on(handle.db, "COMMIT");
}

void RangeDbWriter::exec(const std::string& sql) {
    Handle handle{open()};
    exec_on(handle.db, sql);
}

// Depends only on its arguments, so a test can build the same document again to compare against.
Json gspro_shot_data(int seed, const std::string& club, bool with_distances) {
    // Plausible mid-iron numbers that differ a little from shot to shot.
    const double wobble = std::sin(seed * 1.7);
    const double ball_speed = 118.0 + 6.0 * wobble;
    Json data = Json::object();
    data["ShotNumber"] = seed;
    data["club"] = club;
    // Values are rounded to tenths by round(x * 10) / 10. For seed 0, wobble is 0, giving
    // BallSpeed 118.0, VLA 17.5, HLA 1.8, BackSpin 6400, SideSpin -150, rawSpinAxis -3.1 and
    // ClubSpeed 118 / 1.36 = 86.76, stored as 86.8.
    data["BallSpeed"] = std::round(ball_speed * 10) / 10;
    data["VLA"] = std::round((17.5 + 2.0 * wobble) * 10) / 10;
    data["HLA"] = std::round(1.8 * std::cos(seed * 0.9) * 10) / 10;
    data["BackSpin"] = std::round(6400 + 400 * wobble);
    data["SideSpin"] = std::round(-350 + 200 * std::cos(seed * 1.3));
    data["rawSpinAxis"] = std::round(-3.1 * std::cos(seed * 1.3) * 10) / 10;
    data["TotalSpin"] = std::round(6420 + 400 * wobble);
    data["PeakHeight"] = std::round((29.0 + 3.0 * wobble) * 10) / 10;
    data["Decent"] = std::round((48.0 + 2.0 * wobble) * 10) / 10;
    data["ClubSpeed"] = std::round((ball_speed / 1.36) * 10) / 10;
    data["SmashFactor"] = 1.36;
    data["Path"] = std::round(2.1 * wobble * 10) / 10;
    data["AoA"] = -4.2;
    data["FaceToTarget"] = 0.6;
    data["FaceToPath"] = -1.5;
    data["Lie"] = 62.5;
    data["Loft"] = 34.0;
    data["DynamicLoft"] = 26.8;
    data["CR"] = 2150;
    data["HI"] = 3.5;
    data["VI"] = -1.2;
    data["Units"] = "Yards";
    data["IsLeftHanded"] = false;
    // For seed 0 these come to Carry 165.0, TotalDistance 174.0, Offline -4.5 and DistanceToPin
    // 35.0.
    if (with_distances) {
        data["Carry"] = std::round((165.0 + 8.0 * wobble) * 10) / 10;
        data["rawCarryGame"] = std::round((165.4 + 8.0 * wobble) * 10) / 10;
        data["rawCarryLM"] = std::round((164.8 + 8.0 * wobble) * 10) / 10;
        data["TotalDistance"] = std::round((174.0 + 8.0 * wobble) * 10) / 10;
        data["Offline"] = std::round(-4.5 * std::cos(seed * 0.9) * 10) / 10;
        data["DistanceToPin"] = std::round((35.0 - 8.0 * wobble) * 10) / 10;
    }
    return data;
}

} // namespace twk::testing
