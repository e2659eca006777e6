/*
 * Reads GSPro's DrivingRangeShot table through SQLite without ever writing to it. with_database
 * opens a fresh read-only connection for each read and closes it afterwards. When the live file
 * fails with a lock, busy, open, permission or I/O code, it reads a temporary copy of the database
 * and its -wal and -shm files instead. Connection and Statement wrap the SQLite handles and turn
 * every failed call into a SqliteFailure that carries the primary result code. row_of turns each
 * result row into a GsproRow, which the public readers return.
 */
#include "sources/gspro/range_db.h"

#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace twk {

namespace fs = std::filesystem;

namespace {

constexpr const char* LATEST_ROWS =
    "SELECT ID, DateCreated, ShotData FROM DrivingRangeShot ORDER BY ID DESC LIMIT ?";
constexpr const char* ROWS_AFTER =
    "SELECT ID, DateCreated, ShotData FROM DrivingRangeShot WHERE ID > ? ORDER BY ID LIMIT ?";
constexpr const char* NEWEST_ID = "SELECT MAX(ID) FROM DrivingRangeShot";

// An SQLite call failed; the primary result code says whether a copy of the files could help.
class SqliteFailure : public RangeDbError {
public:
    // Extended result codes carry the primary code in their low byte, so 517
    // (SQLITE_BUSY_SNAPSHOT, 0x205) masks to 5, SQLITE_BUSY, and is judged like a plain busy
    // error.
    SqliteFailure(int code, const std::string& message) : RangeDbError(message), code_(code & 0xFF) {}
    // Locked, busy or not openable in place: a private copy may still be read. A file that is
    // not a database, or a table without our columns, reads no better from a copy.
    bool copy_may_help() const {
        // Only the primary codes listed below lead to the copy being tried; any other failure is
        // rethrown by with_database as it is.
        switch (code_) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_PERM:
        case SQLITE_PROTOCOL:
            return true;
        default:
            return false;
        }
    }

private:
    int code_;
};

class Connection {
public:
    // SQLite opens the file only through the URI's mode=ro. The busy timeout makes a statement
    // retry while GSPro holds its lock, up to GSPRO_BUSY_TIMEOUT, before SQLITE_BUSY comes back as
    // a SqliteFailure.
    explicit Connection(const fs::path& path) {
        const std::string uri = read_only_uri(path.string());
        const int status =
            sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (status != SQLITE_OK) fail(status);
        sqlite3_busy_timeout(db_, static_cast<int>(GSPRO_BUSY_TIMEOUT.count()));
    }
    ~Connection() { sqlite3_close_v2(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return db_; }
    // Prefers the connection's own message, which names the failing statement or file, and falls
    // back to SQLite's generic text for the code when no handle was allocated.
    [[noreturn]] void fail(int status) const {
        throw SqliteFailure(status, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(status));
    }

private:
    sqlite3* db_ = nullptr;
};

// Keeps only a reference to its Connection, so it must be destroyed first; every Statement here
// lives inside the same read lambda as its connection.
class Statement {
public:
    Statement(const Connection& connection, const char* sql) : connection_(connection) {
        const int status = sqlite3_prepare_v2(connection.get(), sql, -1, &statement_, nullptr);
        if (status != SQLITE_OK) connection.fail(status);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, long long value) {
        const int status = sqlite3_bind_int64(statement_, index, value);
        if (status != SQLITE_OK) connection_.fail(status);
    }
    // True while there is a row to read.
    bool step() {
        const int status = sqlite3_step(statement_);
        if (status == SQLITE_ROW) return true;
        if (status == SQLITE_DONE) return false;
        // fail is [[noreturn]], so every status other than ROW or DONE leaves through a
        // SqliteFailure.
        connection_.fail(status);
    }
    int type(int column) const { return sqlite3_column_type(statement_, column); }
    long long integer(int column) const { return sqlite3_column_int64(statement_, column); }
    double real(int column) const { return sqlite3_column_double(statement_, column); }
    std::string text(int column) const {
        // The size is asked for after the text and used for the copy, so the string keeps the
        // exact byte count even if the value holds a NUL byte.
        const auto* bytes = sqlite3_column_text(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes), size);
    }

private:
    const Connection& connection_;
    sqlite3_stmt* statement_ = nullptr;
};

// A private folder holding a copy of the database files, removed whatever happens.
class TemporaryCopy {
public:
    explicit TemporaryCopy(const fs::path& db) {
        // mkdtemp replaces the XXXXXX in place, so pattern holds the created folder's real name
        // afterwards.
        std::string pattern = (fs::temp_directory_path() / "twk_gspro_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw RangeDbError("could not create a folder for a copy of " + db.string());
        folder_ = pattern;
        copy_ = folder_ / db.filename();
        // The write-ahead log holds the rows GSPro has not check-pointed yet.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::path from = db;
            from += suffix;
            std::error_code error;
            // A missing -wal or -shm file is skipped; the main file exists because with_database
            // checked for it before the first open.
            if (!fs::is_regular_file(from, error)) continue;
            fs::path to = copy_;
            to += suffix;
            fs::copy_file(from, to, error);
            if (error) throw RangeDbError("could not copy " + from.string() + ": " + error.message());
            // Failure to carry the times over is ignored, since the copy reads the same without
            // them.
            keep_times(from, to);
        }
    }
    ~TemporaryCopy() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;

    const fs::path& path() const { return copy_; }

private:
    // Gives the copy the original's access and modification times; a failed stat leaves the copy's
    // own times in place.
    static void keep_times(const fs::path& from, const fs::path& to) {
        struct stat original {};
        if (::stat(from.c_str(), &original) != 0) return;
        const timespec times[2] = {original.st_atim, original.st_mtim};
        ::utimensat(AT_FDCWD, to.c_str(), times, 0);
    }

    fs::path folder_;
    fs::path copy_;
};

// Runs read on a read-only connection to the database, or on a private copy of its files when
// the live database cannot be opened (locked by GSPro for too long, or its folder not ours to
// write the shared-memory file in). Nothing is held open afterwards, so GSPro can write and
// check-point freely between reads.
template <class Read> auto with_database(const std::string& db_path, Read&& read) {
    // The path is made absolute once, so the copy and the URI both name the same file whatever the
    // working directory is.
    const fs::path path = fs::absolute(db_path);
    std::error_code error;
    // Checked before any SQLite call, so a missing file gives this message rather than an open
    // error.
    if (!fs::is_regular_file(path, error)) throw RangeDbError("GSPro.db not found at " + db_path);
    try {
        Connection connection(path);
        return read(connection);
    } catch (const SqliteFailure& live) {
        if (!live.copy_may_help()) throw;
        try {
            // The copy is taken freshly at each fallback and removed when this block ends, after
            // read has returned.
            const TemporaryCopy copy(path);
            Connection connection(copy.path());
            return read(connection);
        } catch (const RangeDbError&) {
            // The live database's own complaint says more than the copy's.
            throw live;
        }
    }
}

// Blob values fall into the default branch and come back as a string of their bytes, like text.
Json column_value(const Statement& statement, int column) {
    switch (statement.type(column)) {
    case SQLITE_INTEGER:
        return statement.integer(column);
    case SQLITE_FLOAT:
        return statement.real(column);
    case SQLITE_NULL:
        return nullptr;
    default:
        return statement.text(column);
    }
}

// Used only to name a bad ID in an error message; a non-null value is shown as SQLite's text form
// of it.
std::string id_text(const Statement& statement) {
    return statement.type(0) == SQLITE_NULL ? "NULL" : statement.text(0);
}

GsproRow row_of(const Statement& statement) {
    GsproRow row;
    row.id = statement.integer(0);
    row.date_created = column_value(statement, 1);
    // ShotData is kept only when SQLite typed it as text, so a blob, number or null leaves
    // shot_data empty for the poller to skip.
    if (statement.type(2) == SQLITE_TEXT) row.shot_data = statement.text(2);
    return row;
}

// With require_text, read_latest fails on a row without text ShotData. read_newest_id passes
// false, so it needs only an integer ID. The first row with a non-integer ID ends the read with an
// error.
std::vector<GsproRow> newest_rows(const std::string& db_path, int limit, bool require_text) {
    return with_database(db_path, [&](const Connection& connection) {
        Statement statement(connection, LATEST_ROWS);
        statement.bind(1, limit);
        std::vector<GsproRow> rows;
        while (statement.step()) {
            if (statement.type(0) != SQLITE_INTEGER)
                throw RangeDbError("DrivingRangeShot.ID was not numeric: " + id_text(statement));
            if (require_text && statement.type(2) != SQLITE_TEXT)
                throw RangeDbError("DrivingRangeShot.ShotData was not text JSON");
            rows.push_back(row_of(statement));
        }
        return rows;
    });
}

} // namespace

std::string read_only_uri(const std::string& path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : fs::absolute(path).string()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '.' || c == '_' ||
                           c == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += HEX[byte >> 4];
            uri += HEX[byte & 0x0F];
        }
    }
    return uri + "?mode=ro";
}

std::vector<GsproRow> read_latest(const std::string& db_path, int limit) {
    return newest_rows(db_path, limit, true);
}

std::optional<long long> read_newest_id(const std::string& db_path) {
    // Asks for just the top row by ID; an empty table gives no rows and so nullopt.
    const std::vector<GsproRow> rows = newest_rows(db_path, 1, false);
    if (rows.empty()) return std::nullopt;
    return rows.front().id;
}

RowsAfter read_rows_after(const std::string& db_path, long long after_id, int limit) {
    return with_database(db_path, [&](const Connection& connection) {
        RowsAfter result;
        {
            // This statement is finalized when the block closes, before the MAX(ID) statement is
            // prepared on the same connection.
            Statement statement(connection, ROWS_AFTER);
            statement.bind(1, after_id);
            statement.bind(2, limit);
            while (statement.step()) {
                if (statement.type(0) != SQLITE_INTEGER) {
                    // SQLite orders every text after every number, so the good rows are all
                    // in front of this one and keep flowing.
                    if (result.rows.empty())
                        throw RangeDbError("DrivingRangeShot.ID was not numeric: " + id_text(statement));
                    break;
                }
                result.rows.push_back(row_of(statement));
            }
        }
        // MAX(ID) is asked only when nothing newer came back, for the poller's waiting message.
        // For example, IDs 1 to 40 with after_id 40 give no rows and newest_id 40. An empty table,
        // or a maximum that is not an integer, leaves newest_id empty.
        if (result.rows.empty()) {
            Statement newest(connection, NEWEST_ID);
            if (newest.step() && newest.type(0) == SQLITE_INTEGER) result.newest_id = newest.integer(0);
        }
        return result;
    });
}

} // namespace twk
