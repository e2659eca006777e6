#pragma once

#include "core/json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace twk::history_file {

// The small history files (Index snapshots, combine runs) are JSON arrays that only this program
// writes. A golfer's series is worth more than any one save, so a file that does not parse is
// moved aside and kept, never written over, and a file that could not be read is never replaced
// by a series built without it.

enum class Found {
    nothing,      // no file yet: a series starts empty
    series,       // a JSON array, its entries as stored
    not_a_series, // parsed, but not an array: read as an empty series
    set_aside,    // did not parse and was moved aside: the series starts afresh
    unreadable,   // could not be read, or did not parse and could not be moved aside
};

struct Contents {
    Found found = Found::nothing;
    std::vector<Json> entries;
    std::filesystem::path set_aside_as; // where the unparsable file went, when set aside
    std::string problem;                // why the file is unreadable
};

// An entry's `score` when it is a finite number (a text, a boolean or NaN is not a score).
std::optional<double> score_of(const Json& entry);

// Reads the file, setting an unparsable one aside. Never throws.
Contents read(const std::filesystem::path& path);

// The entries a new version of the file is built from. Throws std::runtime_error when writing a
// new version would destroy what the file holds: it could not be read, or it does not parse and
// could not be moved aside.
std::vector<Json> entries_to_update(const std::filesystem::path& path);

// Moves an unparsable file to "<name>.corrupt", or, stepping past earlier set-aside copies, to the
// first free "<name>.corrupt-2", "<name>.corrupt-3", ...: an earlier copy is never replaced.
// Returns the new name; throws OsError when the move fails, or when something other than an
// earlier copy (a folder, a link) holds a name on the way.
std::filesystem::path set_aside(const std::filesystem::path& path);

// Replaces the file with the whole series in one rename, creating its folder when missing, so a
// reader sees either the old series or the new one. Throws OsError on failure.
void write(const std::filesystem::path& path, const std::vector<Json>& entries, int indent);

} // namespace twk::history_file
