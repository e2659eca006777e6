#pragma once

#include "analytics/index_summary.h"
#include "analytics/shot_gate.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

// Whether the bag is covered well enough to state an overall Index: enough established clubs,
// spread over enough of the bag's distances, measured against the bag's own longest club.

inline constexpr size_t MIN_CLUBS_FOR_INDEX = 3;
inline constexpr size_t MIN_BANDS_FOR_INDEX = 2;
inline constexpr double MIN_CARRY_SPREAD_RATIO = 1.25;
inline constexpr size_t MIN_CLUBS_FOR_FULL_SPREAD = 6;
inline constexpr size_t MIN_BANDS_FOR_FULL_SPREAD = 4;

// Written to JSON as its text ("Index", "Full-spread").
enum class IndexTier { INDEX, FULL_SPREAD };
std::string_view index_tier_value(IndexTier tier);

struct CarryBandCut {
    const char* code;
    const char* label;
    double cut; // mean carry over anchor, at least
};
inline constexpr std::array<CarryBandCut, 4> CARRY_BAND_CUTS = {{
    {"A", "Longest", 0.85},
    {"B", "Long", 0.7},
    {"C", "Mid", 0.55},
    {"D", "Short", 0.0},
}};

std::string classify_carry_band(double carry, double anchor);
std::string_view carry_band_label(std::string_view code);

struct ClubCarry {
    double mean_carry = 0.0;
    size_t count = 0;
};
// Each club's mean carry over its gated shots that have one.
std::map<std::string, ClubCarry> club_mean_carries(const IndexClubs& gated);

// The longest mean carry among clubs with at least 15 gated carries: two long shots of one club
// never set the reference for the bag.
std::optional<double> bag_carry_anchor(ShotSpan shots);
std::optional<double> bag_carry_anchor(const std::map<std::string, ClubCarry>& carries);

struct ClubBand {
    double mean_carry = 0.0;
    size_t count = 0;
    std::string band;
    std::string band_label;
    double ratio_to_anchor = 0.0;
};
// Empty when there is no anchor.
std::map<std::string, ClubBand> carry_bands_by_club(ShotSpan shots);

struct CoverageRecord {
    bool eligible = false;
    std::optional<IndexTier> tier;
    std::optional<std::string> reason;
    std::optional<double> anchor_carry;
    std::vector<std::string> established_clubs; // longest mean carry first
    std::vector<std::string> bands_present;     // sorted codes
    std::optional<double> spread_ratio;
    std::map<std::string, std::string> club_bands;
    std::map<std::string, double> club_mean_carries;
};

CoverageRecord evaluate_coverage(ShotSpan shots, const BagSummary* bag_summary, bool is_left_handed,
                                 const std::filesystem::path& table_path = optimum_table_path());
CoverageRecord evaluate_coverage(const IndexClubs& gated, const BagSummary& bag_summary);

Json to_json(const CoverageRecord& coverage);

} // namespace twk
