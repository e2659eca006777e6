/*
 * Builds, scores and stores combine runs. A protocol picks one club per role from the bag's club
 * names, filtered by category and then by a preference list, and is dropped if fewer than two
 * stations are found. A station is scored from its tagged shots with the Index's efficiency, shape
 * and composite functions. The run score is the mean of the station scores, given only when every
 * station is complete and scored. Finished runs go to a history file with one entry per session,
 * sorted by date; summary reports the run count, the latest score and the best score, and the
 * to_json overloads render each type.
 */
#include "analytics/combine.h"

#include "analytics/club_category.h"
#include "analytics/decimal_round.h"
#include "analytics/history_file.h"
#include "analytics/index_attributes.h"
#include "analytics/index_inputs.h"
#include "analytics/index_summary.h"
#include "analytics/shot_gate.h"
#include "core/text.h"
#include "core/user_data.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace twk::combine {

namespace fs = std::filesystem;

namespace {

constexpr int FILE_INDENT = 2;
// All fields are zero-padded, so comparing date strings as text follows time order; the sort in
// record and the comparisons in summary depend on this.
constexpr const char* TIME_FORMAT = "%Y-%m-%dT%H:%M:%S";
// A bag that yields fewer stations than this gets no protocol at all.
constexpr size_t MIN_STATIONS = 2;

// The categories a club must belong to for a role, and the exact names to try in order among those
// that qualify.
struct RoleRule {
    std::span<const ClubCategory> categories;
    std::span<const char* const> preferred;
};

constexpr ClubCategory SHORT_CATEGORIES[] = {ClubCategory::wedges};
constexpr ClubCategory MID_CATEGORIES[] = {ClubCategory::irons};
constexpr ClubCategory LONG_CATEGORIES[] = {ClubCategory::long_clubs, ClubCategory::woods};
constexpr const char* SHORT_PREFERRED[] = {"PW", "GW", "SW"};
constexpr const char* MID_PREFERRED[] = {"7 Iron", "6 Iron", "8 Iron"};
constexpr const char* LONG_PREFERRED[] = {"4 Hybrid", "5 Hybrid", "3 Hybrid", "5 Wood",
                                          "4 Iron",   "3 Wood",   "Driver"};

RoleRule rule_of(Role role) {
    switch (role) {
    case Role::short_game:
        return {SHORT_CATEGORIES, SHORT_PREFERRED};
    case Role::mid:
        return {MID_CATEGORIES, MID_PREFERRED};
    case Role::long_game:
        return {LONG_CATEGORIES, LONG_PREFERRED};
    }
    // The empty spans make station_club find no candidate.
    return {};
}

// Keeps the names whose category fits the role, then returns the first preferred name present,
// else the first candidate in bag order. For example, if {"9 Iron", "7 Iron"} both count as irons,
// mid gives "7 Iron"; with only "9 Iron" it gives "9 Iron". Preferred names must match exactly,
// including case.
std::optional<std::string> station_club(Role role, const std::vector<std::string>& names) {
    const RoleRule rule = rule_of(role);
    std::vector<std::string> candidates;
    for (const std::string& name : names) {
        const auto category = index_club_category(name);
        if (category && std::ranges::find(rule.categories, *category) != rule.categories.end())
            candidates.push_back(name);
    }
    if (candidates.empty()) return std::nullopt;
    for (const char* preferred : rule.preferred) {
        if (std::ranges::find(candidates, preferred) != candidates.end()) return preferred;
    }
    return candidates.front();
}

// Empty when the key is absent or as_string yields no text.
std::optional<std::string> text_member(const Json& object, std::string_view key) {
    const Json* value = find_member(object, key);
    return value != nullptr ? as_string(*value) : std::nullopt;
}

// The station's numbers from its counted swings, each through the Index's own functions.
StationResult score_station(const Station& station, ShotSpan shots, bool is_left_handed,
                            const OptimumTable& table) {
    StationResult result;
    result.role = station.role;
    result.club = station.club;
    const ShotRefs counted = station_shots(station.role, station.club, shots);
    result.counted = static_cast<int>(counted.size());
    // station_shots caps the list, so complete means exactly SHOTS_PER_STATION counted swings.
    result.complete = result.counted == SHOTS_PER_STATION;

    double ratio_sum = 0.0;
    size_t ratios = 0;
    std::vector<double> axes;
    for (const Json* shot : counted) {
        const IndexShot in = read_index_shot(*shot);
        // A NaN launch means the shot has none, so it adds no ratio, but its axis can still count
        // below.
        if (!std::isnan(in.launch)) {
            // A launch the model cannot fly gives no ratio, as in the Index.
            const double ratio = efficiency_ratio(in.ball_speed, in.launch, in.spin, table);
            if (std::isfinite(ratio)) {
                ratio_sum += ratio;
                ++ratios;
            }
        }
        if (!std::isnan(in.axis)) axes.push_back(in.axis);
    }
    // If no ratio is finite, efficiency stays empty and the station gets no score.
    if (ratios > 0) result.efficiency = ratio_sum / static_cast<double>(ratios);
    result.shape = shape_ratio(axes, is_left_handed);

    const auto category = index_club_category(station.club);
    // The confidences come from the number of ratios and axes actually read, which can be below
    // counted.
    if (result.complete && result.efficiency && result.shape && category) {
        const Composite composite =
            composite_of(AttributeEntry{*result.efficiency, ratios, club_confidence(ratios)},
                         AttributeEntry{*result.shape, axes.size(), club_confidence(axes.size())}, *category);
        result.score = round_decimals(composite.score, 1);
    }
    return result;
}

} // namespace

std::string_view role_name(Role role) {
    switch (role) {
    case Role::short_game:
        return "short";
    case Role::mid:
        return "mid";
    case Role::long_game:
        return "long";
    }
    return "";
}

std::optional<Role> role_named(std::string_view name) {
    for (Role role : ROLES) {
        if (role_name(role) == name) return role;
    }
    return std::nullopt;
}

std::string_view status_name(Status status) {
    switch (status) {
    case Status::complete:
        return "complete";
    case Status::in_progress:
        return "in_progress";
    case Status::no_protocol:
        return "no_protocol";
    }
    return "";
}

// If the bag is not an array or has no usable names, every role finds nothing and the result is
// the no-protocol reason. The role categories do not overlap, so one club never fills two
// stations.
Protocol protocol_for_bag(const Json& bag) {
    std::vector<std::string> names;
    if (bag.is_array()) {
        for (const Json& club : bag) {
            const auto name = text_member(club, "name");
            if (name && !name->empty()) names.push_back(*name);
        }
    }
    Protocol protocol;
    for (Role role : ROLES) {
        if (auto club = station_club(role, names)) protocol.stations.push_back({role, std::move(*club)});
    }
    if (protocol.stations.size() < MIN_STATIONS) {
        protocol.stations.clear();
        protocol.reason = NO_PROTOCOL_REASON;
    }
    return protocol;
}

// Entries with an unknown role or a missing or empty club are skipped, and the rest keep their
// stored order.
std::vector<Station> stations_of(const Json& run) {
    std::vector<Station> stations;
    const Json* list = find_member(run, "stations");
    if (list == nullptr || !list->is_array()) return stations;
    for (const Json& entry : *list) {
        const auto role = text_member(entry, "role");
        const auto club = text_member(entry, "club");
        const auto known = role ? role_named(*role) : std::nullopt;
        if (known && club && !club->empty()) stations.push_back({*known, *club});
    }
    return stations;
}

// If two stations share a club, the first one listed decides.
std::optional<Role> station_role(const std::vector<Station>& stations, std::string_view club) {
    for (const Station& station : stations) {
        if (station.club == club) return station.role;
    }
    return std::nullopt;
}

// The role tag and the club must match exactly and case-sensitively, and null pointers are
// skipped. valid_shots filters before the cap, so the first SHOTS_PER_STATION valid shots in list
// order count and later ones are ignored.
ShotRefs station_shots(Role role, std::string_view club, ShotSpan shots) {
    const std::string_view tag = role_name(role);
    ShotRefs tagged;
    for (const Json* shot : shots) {
        if (shot == nullptr) continue;
        const Json* station = find_member(*shot, "combine_station");
        const Json* shot_club = find_member(*shot, "club");
        if (station != nullptr && station->is_string() && station->get_ref<const std::string&>() == tag &&
            shot_club != nullptr && shot_club->is_string() &&
            shot_club->get_ref<const std::string&>() == club)
            tagged.push_back(shot);
    }
    ShotRefs counted = valid_shots(tagged);
    if (counted.size() > static_cast<size_t>(SHOTS_PER_STATION)) counted.resize(SHOTS_PER_STATION);
    return counted;
}

RunResult score(const std::vector<Station>& stations, ShotSpan shots, bool is_left_handed,
                const fs::path& table_path) {
    RunResult result;
    if (stations.empty()) return result;
    // The table is looked up through the cache keyed by path, so repeated scoring does not reload
    // it.
    const OptimumTable& table = cached_optimum_table(table_path);
    double sum = 0.0;
    bool all_scored = true;
    // Every station is scored even after one fails, so the result always lists all of them.
    for (const Station& station : stations) {
        StationResult scored = score_station(station, shots, is_left_handed, table);
        if (scored.complete && scored.score) {
            sum += *scored.score;
        } else {
            all_scored = false;
        }
        result.stations.push_back(std::move(scored));
    }
    result.status = all_scored ? Status::complete : Status::in_progress;
    // For example, station scores 81.2 and 76.4 sum to 157.6, giving 78.8.
    if (all_scored) result.score = round_decimals(sum / static_cast<double>(stations.size()), 1);
    return result;
}

fs::path default_path() {
    return get_data_dir() / COMBINE_HISTORY_NAME;
}

// A run needs a score that score_of accepts and a text date; session_id and stations may be
// missing, but they must have the right type when present.
bool is_run_entry(const Json& entry) {
    if (!entry.is_object() || !history_file::score_of(entry) || !text_member(entry, "date")) return false;
    const Json* session = find_member(entry, "session_id");
    const Json* stations = find_member(entry, "stations");
    return (session == nullptr || session->is_string()) && (stations == nullptr || stations->is_array());
}

std::vector<Json> load(const fs::path& path) {
    std::vector<Json> history = history_file::read(path).entries;
    // Malformed entries are dropped, so callers see only well-formed runs.
    std::erase_if(history, [](const Json& entry) { return !is_run_entry(entry); });
    return history;
}

// Writes nothing and returns nothing unless the run is complete with a finite score; otherwise
// returns the entry exactly as stored.
std::optional<Json> record(const RunResult& result, const std::string& session_id, const fs::path& path,
                           std::chrono::system_clock::time_point now) {
    if (result.status != Status::complete || !result.score || !std::isfinite(*result.score))
        return std::nullopt;

    Json stations = Json::array();
    for (const StationResult& station : result.stations)
        stations.push_back(Json{{"role", std::string(role_name(station.role))},
                                {"club", station.club},
                                {"score", number_or_null(station.score)}});
    Json entry = Json::object();
    entry["date"] = format_local_time(TIME_FORMAT, now);
    entry["session_id"] = session_id;
    entry["score"] = *result.score;
    entry["stations"] = std::move(stations);

    // One entry per session: a run recorded again after more saves replaces its earlier entry.
    std::vector<Json> history = history_file::entries_to_update(path);
    // This also removes malformed entries, so the rewritten file holds only run entries.
    std::erase_if(history, [&session_id](const Json& old) {
        return !is_run_entry(old) || text_member(old, "session_id") == session_id;
    });
    history.push_back(entry);
    // The sort is stable, so runs with equal date strings keep their order, and the new entry
    // stays after an older one with the same date.
    std::ranges::stable_sort(history, {},
                             [](const Json& run) { return text_member(run, "date").value_or(""); });
    history_file::write(path, history, FILE_INDENT);
    return entry;
}

// Only entries with both a score and a date are counted. Because the latest test uses >=, a tie on
// date goes to the entry listed later. A tie on best score goes to the earlier date. The result is
// empty when no entry qualifies.
std::optional<Summary> summary(const std::vector<Json>& history) {
    std::optional<Summary> out;
    for (const Json& entry : history) {
        const auto score = history_file::score_of(entry);
        const auto date = text_member(entry, "date");
        if (!score || !date) continue;
        if (!out) {
            out = Summary{0, *score, *date, *score, *date};
        } else {
            if (*date >= out->latest_date) {
                out->latest = *score;
                out->latest_date = *date;
            }
            if (*score > out->best || (*score == out->best && *date < out->best_date)) {
                out->best = *score;
                out->best_date = *date;
            }
        }
        ++out->runs;
    }
    return out;
}

Json to_json(const Station& station) {
    return Json{{"role", std::string(role_name(station.role))}, {"club", station.club}};
}

Json to_json(const Protocol& protocol) {
    Json stations = Json::array();
    for (const Station& station : protocol.stations)
        stations.push_back(to_json(station));
    Json out = Json::object();
    out["stations"] = std::move(stations);
    out["shots_per_station"] = SHOTS_PER_STATION;
    // A protocol without a reason writes JSON null here.
    out["reason"] = protocol.reason ? Json(*protocol.reason) : Json();
    return out;
}

Json to_json(const StationResult& station) {
    Json out = Json::object();
    out["role"] = std::string(role_name(station.role));
    out["club"] = station.club;
    out["counted"] = station.counted;
    out["needed"] = station.needed;
    out["complete"] = station.complete;
    out["efficiency"] = number_or_null(station.efficiency);
    out["shape"] = number_or_null(station.shape);
    out["score"] = number_or_null(station.score);
    return out;
}

Json to_json(const RunResult& result) {
    Json stations = Json::array();
    for (const StationResult& station : result.stations)
        stations.push_back(to_json(station));
    Json out = Json::object();
    out["status"] = std::string(status_name(result.status));
    out["score"] = number_or_null(result.score);
    out["stations"] = std::move(stations);
    out["shots_per_station"] = SHOTS_PER_STATION;
    return out;
}

Json to_json(const Summary& summary) {
    Json out = Json::object();
    out["runs"] = summary.runs;
    out["latest"] = summary.latest;
    out["latest_date"] = summary.latest_date;
    out["best"] = summary.best;
    out["best_date"] = summary.best_date;
    return out;
}

} // namespace twk::combine
