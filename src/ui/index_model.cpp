/*
 * Turns the Index result, its snapshot history, the combine summary, a live combine run and the
 * per-club sentences into the Index page's display strings. Without an available index only a
 * reason is kept in place of the score, and a null index gives letter-named areas and no club
 * rows.
 */
#include "ui/index_model.h"

#include "analytics/carry_coverage.h"
#include "analytics/index_history.h"
#include "core/text.h"
#include "records/shot_record.h"

#include <algorithm>

namespace twk::ui::index_model {

namespace {

std::string one_decimal(double value) {
    return format_number("%.1f", value);
}

std::string date_of(const std::string& stamp) {
    // Keeps the date part of the stamp; a stamp shorter than ten characters comes back whole.
    return stamp.substr(0, 10);
}

const char* tier_name(ConfidenceTier tier) {
    switch (tier) {
    case ConfidenceTier::UNRATED:
        return "UNRATED";
    case ConfidenceTier::PROVISIONAL:
        return "PROVISIONAL";
    case ConfidenceTier::ESTABLISHED:
        return "ESTABLISHED";
    }
    return "--";
}

std::optional<Progress> progress_of(const std::vector<Json>& series) {
    const auto trend = index_history::trend(series);
    // No trend means no progress block at all.
    if (!trend) return std::nullopt;
    Progress progress;
    if (!trend->delta) {
        progress.change = "First snapshot";
    } else {
        progress.change = format_number("%+.1f", *trend->delta) + " vs last snapshot";
        progress.tone = *trend->delta >= 0 ? Progress::Tone::up : Progress::Tone::down;
    }
    progress.best = "Best " + one_decimal(trend->best) + "  \u00b7  " + date_of(trend->best_at) +
                    "  \u00b7  " + std::to_string(trend->points) + " snapshots";
    std::vector<const Json*> scored;
    for (const Json& snapshot : series) {
        const Json* score = find_member(snapshot, "score");
        if (score != nullptr && score->is_number()) scored.push_back(&snapshot);
    }
    // With fewer than two scored snapshots, scores stays empty and lo and hi stay at zero, while
    // the change and best lines are kept.
    if (scored.size() < 2) return progress;
    for (const Json* snapshot : scored)
        progress.scores.push_back((*snapshot)["score"].get<double>());
    const auto [lo, hi] = std::minmax_element(progress.scores.begin(), progress.scores.end());
    progress.lo = *lo;
    progress.hi = *hi;
    // A flat series is widened to one point around its middle: scores 71.8 and 72.2 give mid 72.0,
    // lo 71.5 and hi 72.5.
    if (progress.hi - progress.lo < 1.0) {
        const double mid = (progress.hi + progress.lo) / 2;
        progress.lo = mid - 0.5;
        progress.hi = mid + 0.5;
    }
    // std::minmax_element yields the last of several equal highest scores, so with a tie
    // best_index is the later one.
    progress.best_index = static_cast<size_t>(hi - progress.scores.begin());
    // The dates come from the first and last scored snapshots, so they match the ends of the
    // sparkline rather than of the whole series.
    progress.first_date = date_of(member_text(*scored.front(), "at"));
    progress.last_date = date_of(member_text(*scored.back(), "at"));
    return progress;
}

} // namespace

// Only a two-word name whose first word is all digits is shortened, and only for Hybrid or Wood:
// "4 Hybrid" gives "4H", while "4 Iron", " 4 Wood" and "10 Wood Pro" stay as they are.
std::string short_club_name(const std::string& club) {
    const size_t space = club.find(' ');
    if (space == std::string::npos || space == 0 || club.find(' ', space + 1) != std::string::npos)
        return club;
    const std::string number = club.substr(0, space);
    const std::string word = club.substr(space + 1);
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return club;
    if (word == "Hybrid" || word == "Wood") return number + word[0];
    return club;
}

Model build_model(const Inputs& inputs) {
    Model model;
    const IndexResult* index = inputs.index;
    // The subtitle counts established clubs even when no score is available, and shows 0 for a
    // null index.
    const size_t established = index != nullptr ? index->established_clubs.size() : 0;
    model.subtitle = std::to_string(established) + " Established Clubs  \u2022  All-Time History";
    model.available = index != nullptr && index->status == "available";
    if (model.available) {
        model.score = index->score ? one_decimal(*index->score) : "--";
        model.tier = index->tier ? to_upper_ascii(index_tier_value(*index->tier)) : "";
        if (index->spread_ratio)
            model.coverage.push_back("Carry spread ratio " + format_number("%.2f", *index->spread_ratio));
        if (index->anchor_carry)
            model.coverage.push_back("Anchor carry " + format_number("%.0f", *index->anchor_carry) + " yds");
        if (inputs.history != nullptr) model.progress = progress_of(*inputs.history);
    } else {
        // The index's own reason comes first; a null index, or one without a reason, gets the
        // stock text.
        model.reason = index != nullptr && index->reason ? *index->reason : "Not enough data yet";
    }

    // One or two combine lines always come first: the summary's latest and best lines, or the
    // single no-combine line.
    if (const auto& summary = inputs.combine_summary) {
        model.combine.push_back(
            {CombineLine::Kind::latest,
             "Latest " + one_decimal(summary->latest) + "  \u00b7  " + date_of(summary->latest_date)});
        model.combine.push_back({CombineLine::Kind::best, "Best " + one_decimal(summary->best) +
                                                              "  \u00b7  " + date_of(summary->best_date) +
                                                              "  \u00b7  " + std::to_string(summary->runs) +
                                                              (summary->runs == 1 ? " run" : " runs")});
    } else {
        model.combine.push_back({CombineLine::Kind::none, NO_COMBINE});
    }
    if (const auto& run = inputs.live_run; run && !run->stations.empty()) {
        // A run without a score yet starts with its stations, e.g. "Run 41.5  ·  7 Iron 3/5 · 4H
        // 5/5 ✓".
        std::string line = run->score ? "Run " + one_decimal(*run->score) + "  \u00b7  " : "";
        for (size_t i = 0; i < run->stations.size(); ++i) {
            const combine::StationResult& station = run->stations[i];
            if (i > 0) line += " \u00b7 ";
            line += short_club_name(station.club) + " " + std::to_string(station.counted) + "/" +
                    std::to_string(station.needed) + (station.complete ? " \u2713" : "");
        }
        model.combine.push_back({CombineLine::Kind::run, line});
    }

    // Each of the four boxes reads game_areas at its own index, so a non-null index needs at least
    // four areas.
    for (size_t i = 0; i < model.areas.size(); ++i) {
        if (index == nullptr) {
            model.areas[i].name = std::string(1, static_cast<char>('A' + i));
            continue;
        }
        const GameArea& area = index->game_areas[i];
        model.areas[i].name = area.name.empty() ? area.code : area.name;
        if (area.score) model.areas[i].score = one_decimal(*area.score);
    }

    // This flag looks at every club, but the rows below skip clubs without a composite, so the
    // rows can be empty while no_club_data is false.
    model.no_club_data = index == nullptr || index->clubs.empty();
    if (index != nullptr) {
        for (const auto& [club, card] : index->clubs) {
            if (!card.composite) continue;
            const bool star = std::find(index->established_clubs.begin(), index->established_clubs.end(),
                                        club) != index->established_clubs.end();
            // Established clubs get a star; the others get two spaces in its place.
            ClubRow row{(star ? "\u2605 " : "  ") + club,
                        one_decimal(card.composite->score) + "  " + tier_name(card.composite->confidence),
                        std::nullopt};
            if (const auto found = inputs.sentences.find(club); found != inputs.sentences.end())
                row.sentence = found->second;
            model.clubs.push_back(std::move(row));
        }
    }
    return model;
}

} // namespace twk::ui::index_model
