/*
 * Decides whether a bag's established clubs cover enough distance range to qualify for an Index,
 * and at which tier. It averages carry per gated club, anchors on the longest mean carry among
 * clubs with enough shots, and bands each club by its ratio to that anchor using CARRY_BAND_CUTS.
 * evaluate_coverage then checks the anchor, club count, band count and carry spread in that order.
 * The first check that fails sets the reason and returns a partly filled record. to_json writes
 * the record with nulls for values that are absent.
 */
#include "analytics/carry_coverage.h"

#include "core/text.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace twk {

std::string_view index_tier_value(IndexTier tier) {
    // FULL_SPREAD maps to "Full-spread" and every other tier to "Index".
    return tier == IndexTier::FULL_SPREAD ? "Full-spread" : "Index";
}

std::string classify_carry_band(double carry, double anchor) {
    // A non-positive anchor gives "D". Otherwise the first cut the ratio reaches wins, and a ratio
    // below every cut also gives "D". Example: 160 over an anchor of 240 is a ratio of 0.667.
    if (anchor <= 0.0) return "D";
    const double ratio = carry / anchor;
    for (const CarryBandCut& band : CARRY_BAND_CUTS) {
        if (ratio >= band.cut) return band.code;
    }
    return "D";
}

std::string_view carry_band_label(std::string_view code) {
    for (const CarryBandCut& band : CARRY_BAND_CUTS) {
        if (code == band.code) return band.label;
    }
    // An unknown code gets an empty label.
    return "";
}

std::map<std::string, ClubCarry> club_mean_carries(const IndexClubs& gated) {
    std::map<std::string, ClubCarry> carries;
    for (const IndexClub& club : gated) {
        double sum = 0.0;
        size_t count = 0;
        for (const IndexShot& shot : club.shots) {
            // NaN carries are skipped. A club with no usable carry is left out of the map
            // entirely.
            if (std::isnan(shot.carry)) continue;
            sum += shot.carry;
            ++count;
        }
        if (count > 0) carries[club.club] = {sum / static_cast<double>(count), count};
    }
    return carries;
}

std::optional<double> bag_carry_anchor(const std::map<std::string, ClubCarry>& carries) {
    std::optional<double> anchor;
    for (const auto& [club, carry] : carries) {
        // The anchor is the largest mean among clubs with at least MIN_SHOTS_PROVISIONAL usable
        // carries. If no club qualifies, there is no anchor.
        if (carry.count >= MIN_SHOTS_PROVISIONAL && (!anchor || carry.mean_carry > *anchor))
            anchor = carry.mean_carry;
    }
    return anchor;
}

std::optional<double> bag_carry_anchor(ShotSpan shots) {
    return bag_carry_anchor(club_mean_carries(gated_index_clubs(shots)));
}

std::map<std::string, ClubBand> carry_bands_by_club(ShotSpan shots) {
    const auto carries = club_mean_carries(gated_index_clubs(shots));
    const auto anchor = bag_carry_anchor(carries);
    std::map<std::string, ClubBand> bands;
    if (!anchor) return bands;
    // Every club with a mean carry gets a band, including clubs below the shot count that sets the
    // anchor. The last field is the club's ratio to the anchor.
    for (const auto& [club, carry] : carries) {
        std::string band = classify_carry_band(carry.mean_carry, *anchor);
        std::string label(carry_band_label(band));
        bands[club] = {carry.mean_carry, carry.count, std::move(band), std::move(label),
                       carry.mean_carry / *anchor};
    }
    return bands;
}

namespace {

std::string two_decimals(double value) {
    return format_number("%.2f", value);
}

} // namespace

CoverageRecord evaluate_coverage(const IndexClubs& gated, const BagSummary& bag_summary) {
    CoverageRecord record;
    const auto carries = club_mean_carries(gated);
    const auto anchor = bag_carry_anchor(carries);
    if (anchor) record.anchor_carry = *anchor;

    for (const auto& [club, card] : bag_summary) {
        const auto carry = carries.find(club);
        // Only clubs whose composite is ESTABLISHED and that have a mean carry count toward
        // coverage.
        if (!card.composite || card.composite->confidence != ConfidenceTier::ESTABLISHED ||
            carry == carries.end())
            continue;
        record.established_clubs.push_back(club);
        record.club_mean_carries[club] = carry->second.mean_carry;
    }
    // Sorted longest first. Equal carries keep their bag_summary order, so front() and back() are
    // the longest and shortest clubs.
    std::stable_sort(record.established_clubs.begin(), record.established_clubs.end(),
                     [&](const std::string& a, const std::string& b) {
                         return record.club_mean_carries.at(a) > record.club_mean_carries.at(b);
                     });

    // Without an anchor, the record still lists the established clubs and their carries, but has
    // no bands.
    if (!anchor || *anchor <= 0.0) {
        record.reason = "No club has enough shots (>= 15) to set a distance anchor";
        return record;
    }
    std::set<std::string> bands;
    for (const std::string& club : record.established_clubs) {
        std::string band = classify_carry_band(record.club_mean_carries.at(club), *anchor);
        bands.insert(band);
        record.club_bands[club] = std::move(band);
    }
    record.bands_present.assign(bands.begin(), bands.end());

    const size_t n = record.established_clubs.size();
    // The club count is checked before the band count.
    if (n < MIN_CLUBS_FOR_INDEX) {
        record.reason = "Need at least " + std::to_string(MIN_CLUBS_FOR_INDEX) + " established clubs (have " +
                        std::to_string(n) + ")";
        return record;
    }
    if (bands.size() < MIN_BANDS_FOR_INDEX) {
        record.reason = "Need established clubs across at least " + std::to_string(MIN_BANDS_FOR_INDEX) +
                        " carry bands (have " + std::to_string(bands.size()) + ")";
        return record;
    }
    const double longest = record.club_mean_carries.at(record.established_clubs.front());
    const double shortest = record.club_mean_carries.at(record.established_clubs.back());
    // Example: 220 over 110 gives a spread of 2.0. A non-positive shortest carry gives 0, which
    // fails the spread check.
    const double spread = shortest > 0.0 ? longest / shortest : 0.0;
    record.spread_ratio = spread;
    if (spread < MIN_CARRY_SPREAD_RATIO) {
        record.reason = "Need carry spread ratio >= " + two_decimals(MIN_CARRY_SPREAD_RATIO) +
                        " across established clubs (have " + two_decimals(spread) + ")";
        return record;
    }
    record.eligible = true;
    // FULL_SPREAD needs both the larger club count and the larger band count. Otherwise the tier
    // is INDEX.
    record.tier = n >= MIN_CLUBS_FOR_FULL_SPREAD && bands.size() >= MIN_BANDS_FOR_FULL_SPREAD
                      ? IndexTier::FULL_SPREAD
                      : IndexTier::INDEX;
    return record;
}

CoverageRecord evaluate_coverage(ShotSpan shots, const BagSummary* bag_summary, bool is_left_handed,
                                 const std::filesystem::path& table_path) {
    const IndexClubs gated = gated_index_clubs(shots);
    // A bag summary supplied by the caller is used as is. Otherwise one is built from the same
    // gated clubs and the cached optimum table.
    if (bag_summary != nullptr) return evaluate_coverage(gated, *bag_summary);
    return evaluate_coverage(gated,
                             bag_index_summary(gated, is_left_handed, cached_optimum_table(table_path)));
}

Json to_json(const CoverageRecord& coverage) {
    Json out = Json::object();
    out["eligible"] = coverage.eligible;
    out["tier"] = coverage.tier ? Json(std::string(index_tier_value(*coverage.tier))) : Json(nullptr);
    out["reason"] = coverage.reason ? Json(*coverage.reason) : Json(nullptr);
    out["anchor_carry"] = coverage.anchor_carry ? Json(*coverage.anchor_carry) : Json(nullptr);
    out["established_clubs"] = coverage.established_clubs;
    out["bands_present"] = coverage.bands_present;
    out["spread_ratio"] = coverage.spread_ratio ? Json(*coverage.spread_ratio) : Json(nullptr);
    Json bands = Json::object();
    // Only established clubs are written, even if club_bands held more.
    for (const std::string& club : coverage.established_clubs) {
        if (const auto found = coverage.club_bands.find(club); found != coverage.club_bands.end())
            bands[club] = found->second;
    }
    out["club_bands"] = bands;
    Json carries = Json::object();
    for (const std::string& club : coverage.established_clubs)
        carries[club] = coverage.club_mean_carries.at(club);
    out["club_mean_carries"] = carries;
    return out;
}

} // namespace twk
