#pragma once

#include "sources/gspro/mapper.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace twk {

// GSPro may hold its write lock for a moment; a read waits this long before it gives up.
inline constexpr std::chrono::milliseconds GSPRO_BUSY_TIMEOUT{1000};

// The database cannot be read right now, or what it holds is not GSPro's range table.
class RangeDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The newest rows of DrivingRangeShot, newest first. Throws RangeDbError when the database is
// missing or unreadable, a row's ID is not an integer, or a row's ShotData is not text.
std::vector<GsproRow> read_latest(const std::string& db_path, int limit = 1);

// The newest row's ID, or nothing for an empty table. Reads the same columns as read_latest,
// so a table without them fails here too, but a newest row without text ShotData does not.
std::optional<long long> read_newest_id(const std::string& db_path);

struct RowsAfter {
    std::vector<GsproRow> rows;         // oldest first
    std::optional<long long> newest_id; // the table's newest ID, asked for only when rows is empty
};

// The rows whose ID is above after_id, oldest first, at most limit of them. A row whose
// ShotData is not text comes back without it, so the caller can skip that one row. Throws
// RangeDbError like read_latest; a non-integer ID fails the read only when no good row came
// before it.
RowsAfter read_rows_after(const std::string& db_path, long long after_id, int limit);

// The "file:" URI that opens path read-only, with every byte that could be taken for URI
// syntax percent-encoded.
std::string read_only_uri(const std::string& path);

} // namespace twk
