/*
 * Builds each club's index card from per-club attribute scores and writes the cards out as JSON.
 * bag_index_summary runs the four attribute scorers over the same gated club list and merges their
 * maps into one map keyed by club name. It then adds a composite wherever a card has both
 * Efficiency and Shape and the club name maps to a category. The to_json overloads nest from
 * summary to card to entry to tier, and an absent attribute is written as null.
 */
#include "analytics/index_summary.h"

#include <algorithm>

namespace twk {

// The weights are relative, so only their ratio matters in composite_of: woods lean 30:15 toward
// Efficiency, while wedges weigh both 10:10.
CompositeWeights composite_weights(ClubCategory category) {
    switch (category) {
    case ClubCategory::woods:
        return {30.0, 15.0};
    case ClubCategory::long_clubs:
        return {25.0, 15.0};
    case ClubCategory::irons:
        return {20.0, 10.0};
    case ClubCategory::wedges:
        return {10.0, 10.0};
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

Composite composite_of(const AttributeEntry& efficiency, const AttributeEntry& shape, ClubCategory category) {
    const CompositeWeights w = composite_weights(category);
    // The two scores are averaged by weight and then scaled by 99. For irons with efficiency 0.8
    // and shape 0.5: (0.8·20 + 0.5·10)/30 = 0.7, which gives 69.3. The clamp keeps the result in
    // 0..99 even for a score outside 0..1, and the composite takes the lower of the two
    // confidences.
    const double ratio = (efficiency.score * w.efficiency + shape.score * w.shape) / (w.efficiency + w.shape);
    return {std::min(99.0, std::max(0.0, ratio * 99.0)), std::min(efficiency.confidence, shape.confidence)};
}

BagSummary bag_index_summary(const IndexClubs& gated, bool is_left_handed, const OptimumTable& table) {
    const AttributeByClub efficiency = efficiency_by_club(gated, table);
    const AttributeByClub shape = shape_by_club(gated, is_left_handed);
    const AttributeByClub spin = spin_control_by_club(gated);
    const ConsistencyByClub consistency = consistency_by_club(gated);

    BagSummary summary;
    // std::map operator[] creates a default card the first time a club appears, so a club found in
    // any one attribute map gets a card, with its other attributes left empty.
    for (const auto& [club, e] : efficiency)
        summary[club].efficiency = e;
    for (const auto& [club, s] : shape)
        summary[club].shape = s;
    for (const auto& [club, s] : spin)
        summary[club].spin_control = s;
    for (const auto& [club, c] : consistency)
        summary[club].consistency = c;
    // The composite is computed only after all four maps are merged, because it needs efficiency
    // and shape on the same card.
    for (auto& [club, card] : summary) {
        const auto category = index_club_category(club);
        if (card.efficiency && card.shape && category)
            card.composite = composite_of(*card.efficiency, *card.shape, *category);
    }
    return summary;
}

BagSummary bag_index_summary(ShotSpan shots, bool is_left_handed, const std::filesystem::path& table_path) {
    // Gates the raw shots club by club and takes the optimum table from cached_optimum_table
    // before scoring.
    return bag_index_summary(gated_index_clubs(shots), is_left_handed, cached_optimum_table(table_path));
}

Json to_json(ConfidenceTier tier) {
    // The tier is written as its underlying integer value.
    return static_cast<int>(tier);
}

Json to_json(const AttributeEntry& entry) {
    return Json{{"score", entry.score}, {"count", entry.count}, {"confidence", to_json(entry.confidence)}};
}

Json to_json(const ConsistencyEntry& entry) {
    return Json{{"cv", entry.cv},
                {"form", entry.form},
                {"count", entry.count},
                {"confidence", to_json(entry.confidence)}};
}

namespace {
template <typename Entry> Json optional_json(const std::optional<Entry>& entry) {
    // An empty optional becomes JSON null, so every card carries all four attribute keys.
    return entry ? to_json(*entry) : Json(nullptr);
}
} // namespace

Json to_json(const ClubCard& card) {
    Json out = Json::object();
    out["efficiency"] = optional_json(card.efficiency);
    out["shape"] = optional_json(card.shape);
    out["spin_control"] = optional_json(card.spin_control);
    out["consistency"] = optional_json(card.consistency);
    // The composite key is left out entirely when there is no composite, rather than set to null.
    if (card.composite)
        out["composite"] =
            Json{{"score", card.composite->score}, {"confidence", to_json(card.composite->confidence)}};
    return out;
}

Json to_json(const BagSummary& summary) {
    Json out = Json::object();
    for (const auto& [club, card] : summary)
        out[club] = to_json(card);
    return out;
}

} // namespace twk
