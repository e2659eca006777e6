/*
 * Turns a scored bag into the Tarnwick Index result. player_tarnwick_index gates the shots per
 * club once, scores the bag against the optimum-carry table, and hands both to index_from_summary.
 * index_from_summary asks evaluate_coverage which clubs are established and which carry band each
 * one falls in. Every band gets the rounded mean composite of its established clubs, even when
 * coverage is insufficient, while the overall score and tier are set only when coverage is
 * eligible. to_json writes every field, using null for anything absent.
 */
#include "analytics/index.h"

#include "analytics/decimal_round.h"

#include <algorithm>

namespace twk {

namespace {

// This is a plain average that divides by the list length, so a band reaches it only once the band
// holds at least one club.
double mean_composite(const BagSummary& summary, const std::vector<std::string>& clubs) {
    double sum = 0.0;
    for (const std::string& club : clubs)
        sum += summary.at(club).composite->score;
    return sum / static_cast<double>(clubs.size());
}

} // namespace

IndexResult player_tarnwick_index(ShotSpan shots, bool is_left_handed,
                                  const std::filesystem::path& table_path) {
    // One gate for every attribute and for the coverage: each club judged against its own swings.
    const IndexClubs gated = gated_index_clubs(shots);
    // The same gated clubs feed both the summary and the coverage check, so the two agree on which
    // swings count.
    return index_from_summary(gated,
                              bag_index_summary(gated, is_left_handed, cached_optimum_table(table_path)));
}

IndexResult index_from_summary(const IndexClubs& gated, BagSummary summary) {
    IndexResult result;
    result.clubs = std::move(summary);
    // result.clubs is used here rather than summary, which has already been moved from.
    const CoverageRecord coverage = evaluate_coverage(gated, result.clubs);

    result.anchor_carry = coverage.anchor_carry;
    result.established_clubs = coverage.established_clubs;
    result.bands_present = coverage.bands_present;
    result.spread_ratio = coverage.spread_ratio;
    // Bands follow CARRY_BAND_CUTS order. A club joins the band whose code its coverage entry
    // names, and an established club with no band entry joins none.
    for (size_t i = 0; i < CARRY_BAND_CUTS.size(); ++i) {
        GameArea& area = result.game_areas[i];
        area.code = CARRY_BAND_CUTS[i].code;
        area.name = CARRY_BAND_CUTS[i].label;
        for (const std::string& club : coverage.established_clubs) {
            const auto band = coverage.club_bands.find(club);
            if (band != coverage.club_bands.end() && band->second == area.code) area.clubs.push_back(club);
        }
        // A band with no established club keeps an empty score. For example, composites 71.24 and
        // 68.9 average to 70.07, which is stored as 70.1.
        if (!area.clubs.empty()) area.score = round_decimals(mean_composite(result.clubs, area.clubs), 1);
    }

    // Band scores and coverage figures are already filled in at this point, so an insufficient
    // result still reports them; only score and tier stay empty.
    if (!coverage.eligible) {
        result.status = "insufficient_coverage";
        result.reason = coverage.reason;
        return result;
    }
    result.status = "available";
    result.tier = coverage.tier;
    const double mean = mean_composite(result.clubs, coverage.established_clubs);
    // The mean is clamped to 0..99 before rounding, so a mean of 101.3 is stored as 99.0.
    result.score = round_decimals(std::clamp(mean, 0.0, 99.0), 1);
    return result;
}

Json to_json(const IndexResult& result) {
    Json out = Json::object();
    out["status"] = result.status;
    out["score"] = number_or_null(result.score);
    // An absent tier or reason becomes null, in the same way number_or_null handles absent
    // numbers.
    out["tier"] = result.tier ? Json(std::string(index_tier_value(*result.tier))) : Json();
    out["reason"] = result.reason ? Json(*result.reason) : Json();
    out["anchor_carry"] = number_or_null(result.anchor_carry);
    out["established_clubs"] = result.established_clubs;
    out["bands_present"] = result.bands_present;
    out["spread_ratio"] = number_or_null(result.spread_ratio);
    Json areas = Json::object();
    // Areas are keyed by their code, so game_areas is an object with one member per distinct band
    // code.
    for (const GameArea& area : result.game_areas)
        areas[area.code] =
            Json{{"name", area.name}, {"score", number_or_null(area.score)}, {"clubs", area.clubs}};
    out["game_areas"] = areas;
    out["clubs"] = to_json(result.clubs);
    return out;
}

} // namespace twk
