/*
 * Keeps a dated series of Index snapshots in a history file, with at most one per local day.
 * record refuses results without an available finite score. It reads the existing series through
 * history_file::entries_to_update, so an unreadable file is never overwritten, and it drops
 * entries that fail is_snapshot. It then replaces today's snapshot or appends a new one before
 * writing the whole series back. load gives the same filtered series without throwing, and trend
 * walks it in file order to report the latest, previous and best scores and the change between the
 * last two.
 */
#include "analytics/index_history.h"

#include "analytics/decimal_round.h"
#include "analytics/history_file.h"
#include "core/text.h"
#include "core/user_data.h"

#include <cmath>

namespace twk::index_history {

namespace fs = std::filesystem;

namespace {

constexpr int FILE_INDENT = 1;
constexpr const char* TIME_FORMAT = "%Y-%m-%dT%H:%M:%S";
// record compares only this prefix, so two snapshots on the same local day match whatever their
// times.
constexpr size_t DATE_LENGTH = 10; // "YYYY-MM-DD" opens every `at`

std::string text_at(const Json& entry) {
    const Json* at = find_member(entry, "at");
    // A missing or non-text `at` gives an empty string, whose prefix never equals a ten-character
    // date.
    return at != nullptr ? as_string(*at).value_or("") : "";
}

bool same_count(const Json& entry, size_t shot_count) {
    const Json* stored = find_member(entry, "shot_count");
    if (stored == nullptr) return false;
    const auto number = as_number(*stored);
    // The count is compared as a number, so a stored 120.0 matches 120, while a missing or text
    // count never matches.
    return number && *number == static_cast<double>(shot_count);
}

Json snapshot(const IndexResult& result, double score, size_t shot_count,
              std::chrono::system_clock::time_point now) {
    Json areas = Json::object();
    for (const GameArea& area : result.game_areas) {
        // Only areas and clubs with a score are written, so the snapshot holds no nulls.
        if (area.score) areas[area.code] = *area.score;
    }
    Json clubs = Json::object();
    for (const auto& [club, card] : result.clubs) {
        if (card.composite) clubs[club] = card.composite->score;
    }
    Json entry = Json::object();
    entry["at"] = format_local_time(TIME_FORMAT, now);
    entry["score"] = score;
    entry["shot_count"] = shot_count;
    entry["established_clubs"] = result.established_clubs;
    entry["game_areas"] = std::move(areas);
    entry["clubs"] = std::move(clubs);
    return entry;
}

} // namespace

fs::path default_path() {
    return get_data_dir() / INDEX_HISTORY_NAME;
}

bool is_snapshot(const Json& entry) {
    // Anything else in the file, such as a text, an entry with a NaN or missing score, or a
    // numeric `at`, is dropped by both load and record, so it is gone once record writes the file.
    if (!entry.is_object() || !history_file::score_of(entry)) return false;
    const Json* at = find_member(entry, "at");
    return at != nullptr && at->is_string();
}

std::vector<Json> load(const fs::path& path) {
    // read does not throw; a missing or unreadable file gives no entries, so load returns an empty
    // series instead of failing.
    std::vector<Json> series = history_file::read(path).entries;
    std::erase_if(series, [](const Json& entry) { return !is_snapshot(entry); });
    return series;
}

std::optional<Json> record(const IndexResult& result, size_t shot_count, const fs::path& path,
                           std::chrono::system_clock::time_point now) {
    // "Not enough data" is not a score, and the snapshot must be one the series keeps.
    if (result.status != "available" || !result.score || !std::isfinite(*result.score)) return std::nullopt;

    // This throws instead of returning an empty list when the file could not be read, so a
    // snapshot never replaces a series it could not see.
    std::vector<Json> series = history_file::entries_to_update(path);
    std::erase_if(series, [](const Json& entry) { return !is_snapshot(entry); });
    // A restart or a save that changed nothing must not add a point.
    if (!series.empty() && same_count(series.back(), shot_count)) return std::nullopt;

    Json entry = snapshot(result, *result.score, shot_count, now);
    const std::string today = entry["at"].get<std::string>().substr(0, DATE_LENGTH);
    // Only the date part is compared, so a later snapshot on the same day replaces the last one
    // and the series keeps one point per day.
    if (!series.empty() && text_at(series.back()).substr(0, DATE_LENGTH) == today) {
        series.back() = entry;
    } else {
        series.push_back(entry);
    }
    // The whole series is rewritten on every record, and any error from write reaches the caller.
    history_file::write(path, series, FILE_INDENT);
    return entry;
}

std::optional<Trend> trend(const std::vector<Json>& series) {
    std::optional<Trend> out;
    for (const Json& entry : series) {
        const auto score = history_file::score_of(entry);
        if (!score) continue;
        if (!out) {
            // The first scored entry sets every figure: latest and best equal its score, and there
            // is no previous yet.
            out = Trend{*score, std::nullopt, std::nullopt, *score, text_at(entry), 0};
        } else {
            out->previous = out->latest;
            out->latest = *score;
            // The comparison is strictly greater, so a tie keeps the earlier best_at.
            if (*score > out->best) {
                out->best = *score;
                out->best_at = text_at(entry);
            }
        }
        ++out->points;
    }
    // For example, previous 62.4 and latest 63.7 give a delta of 1.3; with only one point there is
    // no previous and no delta.
    if (out && out->previous) out->delta = round_decimals(out->latest - *out->previous, 1);
    return out;
}

Json to_json(const Trend& trend) {
    Json out = Json::object();
    out["latest"] = trend.latest;
    out["previous"] = number_or_null(trend.previous);
    out["delta"] = number_or_null(trend.delta);
    out["best"] = trend.best;
    out["best_at"] = trend.best_at;
    out["points"] = trend.points;
    return out;
}

} // namespace twk::index_history
