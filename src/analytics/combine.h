#pragma once

#include "analytics/flight_model.h"
#include "analytics/shot_list.h"
#include "core/json.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twk::combine {

// A fixed skills test: up to three stations from the golfer's bag, ten full swings each, scored
// exactly as the Index scores a club (the same gate, efficiency and shape ratios, category weights
// and 0 to 99 scale), so a combine number reads as what the Index would say about those swings.

inline constexpr int SHOTS_PER_STATION = 10;
inline constexpr const char* NO_PROTOCOL_REASON =
    "Need at least two of: a wedge, a mid iron, a long club in the bag";

// Written as "short", "mid" and "long" (also in a shot's `combine_station`).
enum class Role { short_game, mid, long_game };
inline constexpr std::array<Role, 3> ROLES = {Role::short_game, Role::mid, Role::long_game};
std::string_view role_name(Role role);
std::optional<Role> role_named(std::string_view name);

struct Station {
    Role role;
    std::string club;
};

struct Protocol {
    std::vector<Station> stations; // in role order; empty when there is a reason
    std::optional<std::string> reason;
};

// bag: the list of bag-club records; only non-empty `name`s are used, in bag order.
Protocol protocol_for_bag(const Json& bag);

// A run as the overlay hands it over ({"stations": [{"role", "club"}...], "session_id": ...}):
// its stations, entries without a known role or a non-empty club skipped.
std::vector<Station> stations_of(const Json& run);

// The role of the first station played with this club, for tagging a shot; nothing when no
// station uses it.
std::optional<Role> station_role(const std::vector<Station>& stations, std::string_view club);

// The swings that count for one station: the shots tagged with the role and hit with the club,
// through the validity gate over that list alone, the first ten in stored order.
ShotRefs station_shots(Role role, std::string_view club, ShotSpan shots);

struct StationResult {
    Role role = Role::short_game;
    std::string club;
    int counted = 0;
    int needed = SHOTS_PER_STATION;
    bool complete = false;
    std::optional<double> efficiency; // mean efficiency ratio of the counted swings
    std::optional<double> shape;      // shape ratio of their spin axes
    std::optional<double> score;      // 0 to 99, to 1 decimal; only once the station is complete
};

// Written as "complete", "in_progress" and "no_protocol".
enum class Status { complete, in_progress, no_protocol };
std::string_view status_name(Status status);

struct RunResult {
    Status status = Status::no_protocol;
    std::optional<double> score; // mean station score to 1 decimal, once every station is complete
    std::vector<StationResult> stations;
};

// Throws when the optimum-carry table cannot be read (as the Index does).
RunResult score(const std::vector<Station>& stations, ShotSpan shots, bool is_left_handed,
                const std::filesystem::path& table_path = optimum_table_path());

std::filesystem::path default_path(); // get_data_dir() / COMBINE_HISTORY_NAME

// An entry the history keeps: an object with a finite numeric `score` and a text `date`, whose
// `session_id` (when present) is a text and whose `stations` (when present) is a list.
bool is_run_entry(const Json& entry);

// The entries as stored, in file order; entries that are not run entries are dropped. Never
// throws: a missing, unreadable or unparsable file gives an empty history (an unparsable one is
// set aside first, under a name that replaces nothing).
std::vector<Json> load(const std::filesystem::path& path);

// The entry written ({`date`, `session_id`, `score`, `stations`: [{`role`, `club`, `score`}]}), or
// nothing when the run is not complete. It replaces the session's earlier entry; the file stays
// sorted by date. Throws std::runtime_error when the file could not be written, or when it could
// not be read or does not parse and could not be set aside: then nothing is written over it.
std::optional<Json> record(const RunResult& result, const std::string& session_id,
                           const std::filesystem::path& path,
                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

struct Summary {
    size_t runs = 0;
    double latest = 0.0; // the score of the entry with the latest date
    std::string latest_date;
    double best = 0.0; // the highest score, the earliest-dated on a tie
    std::string best_date;
};

// Nothing for an empty history.
std::optional<Summary> summary(const std::vector<Json>& history);

Json to_json(const Station& station);
Json to_json(const Protocol& protocol);
Json to_json(const StationResult& station);
Json to_json(const RunResult& result);
Json to_json(const Summary& summary);

} // namespace twk::combine
