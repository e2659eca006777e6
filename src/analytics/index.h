#pragma once

#include "analytics/carry_coverage.h"
#include "analytics/index_summary.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace twk {

// The Tarnwick Index: a 0 to 99 player rating from the whole stored history, the mean composite
// of the established clubs, stated only when the bag is covered well enough. It is recomputed
// from the shots on every read.

struct GameArea {
    std::string code; // "A" to "D"
    std::string name; // the band's label
    std::optional<double> score;
    std::vector<std::string> clubs; // established clubs of the band, in established order
};

struct IndexResult {
    std::string status; // "available" or "insufficient_coverage"
    std::optional<double> score;
    std::optional<IndexTier> tier;
    std::optional<std::string> reason;
    std::optional<double> anchor_carry;
    std::vector<std::string> established_clubs;
    std::vector<std::string> bands_present;
    std::optional<double> spread_ratio;
    std::array<GameArea, 4> game_areas;
    BagSummary clubs;
};

// Throws when the optimum-carry table cannot be read; the caller reports it.
IndexResult player_tarnwick_index(ShotSpan shots, bool is_left_handed,
                                  const std::filesystem::path& table_path = optimum_table_path());
inline IndexResult tarnwick_index(ShotSpan shots, bool is_left_handed,
                                  const std::filesystem::path& table_path = optimum_table_path()) {
    return player_tarnwick_index(shots, is_left_handed, table_path);
}

// The Index from shots already gated by club and the bag summary scored over them.
IndexResult index_from_summary(const IndexClubs& gated, BagSummary summary);

Json to_json(const IndexResult& result);

} // namespace twk
