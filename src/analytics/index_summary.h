#pragma once

#include "analytics/club_category.h"
#include "analytics/index_attributes.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace twk {

struct CompositeWeights {
    double efficiency = 0.0;
    double shape = 0.0;
};

// How much Efficiency and Shape count for each family of clubs.
CompositeWeights composite_weights(ClubCategory category);

struct Composite {
    double score = 0.0; // 0 to 99, not rounded
    ConfidenceTier confidence = ConfidenceTier::UNRATED;
};

// Efficiency and Shape blended on the 0 to 99 scale; established only when both are.
Composite composite_of(const AttributeEntry& efficiency, const AttributeEntry& shape, ClubCategory category);

// One club's card. Spin Control and Consistency are shown but do not enter the composite.
struct ClubCard {
    std::optional<AttributeEntry> efficiency;
    std::optional<AttributeEntry> shape;
    std::optional<AttributeEntry> spin_control;
    std::optional<ConsistencyEntry> consistency;
    std::optional<Composite> composite; // only when both inputs and a category exist
};

using BagSummary = std::map<std::string, ClubCard>;

// Every club that has any attribute, each scored over its own gated shots.
BagSummary bag_index_summary(ShotSpan shots, bool is_left_handed,
                             const std::filesystem::path& table_path = optimum_table_path());
BagSummary bag_index_summary(const IndexClubs& gated, bool is_left_handed, const OptimumTable& table);

Json to_json(ConfidenceTier tier);
Json to_json(const AttributeEntry& entry);
Json to_json(const ConsistencyEntry& entry);
Json to_json(const ClubCard& card);
Json to_json(const BagSummary& summary);

} // namespace twk
