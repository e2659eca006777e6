#pragma once

#include "analytics/index.h"
#include "core/json.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace twk::index_history {

// The Index is recomputed from the shots on every read and stored nowhere, so progress needs a
// series of its own: one dated snapshot per day on which the Index changed, kept beside the
// session history.

std::filesystem::path default_path(); // get_data_dir() / INDEX_HISTORY_NAME

// A snapshot the series keeps: an object with a finite numeric `score` and a text `at`.
bool is_snapshot(const Json& entry);

// The snapshots as stored, in file order; entries that are not snapshots are dropped. Never
// throws: a missing, unreadable or unparsable file gives an empty series (an unparsable one is
// set aside first, under a name that replaces nothing).
std::vector<Json> load(const std::filesystem::path& path);

// The snapshot written (`at`, `score`, `shot_count`, `established_clubs`, `game_areas` with the
// areas that have a score, `clubs` with the clubs that have a composite), or nothing when nothing
// was recorded (the Index is not available, or the shot count equals the last snapshot's). A
// snapshot taken on the same local day as the last one replaces it. Throws std::runtime_error
// when the file could not be written, or when it could not be read or does not parse and could not
// be set aside: then nothing is written over it.
std::optional<Json> record(const IndexResult& result, size_t shot_count, const std::filesystem::path& path,
                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

struct Trend {
    double latest = 0.0;
    std::optional<double> previous;
    std::optional<double> delta; // latest minus previous, to 1 decimal
    double best = 0.0;
    std::string best_at; // the first snapshot with the best score
    size_t points = 0;   // snapshots with a numeric score
};

// Nothing for a series without a numeric score.
std::optional<Trend> trend(const std::vector<Json>& series);

Json to_json(const Trend& trend);

} // namespace twk::index_history
