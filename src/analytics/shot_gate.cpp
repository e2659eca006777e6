#include "analytics/shot_gate.h"

#include "analytics/finite_number.h"
#include "shots/shot_record.h"

#include <algorithm>
#include <unordered_map>

namespace twk {

ShotRefs shot_refs(const std::vector<Json>& shots) {
    ShotRefs refs;
    refs.reserve(shots.size());
    for (const Json& shot : shots) refs.push_back(&shot);
    return refs;
}

ShotRefs shot_refs(const Json& shot_array) {
    ShotRefs refs;
    if (!shot_array.is_array()) return refs;
    refs.reserve(shot_array.size());
    for (const Json& shot : shot_array) refs.push_back(&shot);
    return refs;
}

ConfidenceTier club_confidence(size_t n_valid) {
    if (n_valid >= MIN_SHOTS_ESTABLISHED) return ConfidenceTier::ESTABLISHED;
    if (n_valid >= MIN_SHOTS_PROVISIONAL) return ConfidenceTier::PROVISIONAL;
    return ConfidenceTier::UNRATED;
}

std::string club_key(const Json& shot) {
    const Json* club = find_member(shot, "club");
    if (club != nullptr && club->is_string() && !club->get_ref<const std::string&>().empty())
        return club->get<std::string>();
    return "Unknown";
}

namespace {

std::optional<double> positive(std::optional<double> value) {
    if (value && *value > 0.0) return value;
    return std::nullopt;
}

bool is_putter(const Json& shot) {
    const Json* club = find_member(shot, "club");
    return club != nullptr && club->is_string() && club->get_ref<const std::string&>() == "Putter";
}

bool is_excluded(const Json& shot) {
    const Json* excluded = find_member(shot, "excluded");
    return excluded != nullptr && excluded->is_boolean() && excluded->get<bool>();
}

} // namespace

std::optional<double> gate_ball_speed(const Json& shot) {
    const Json* us = us_section(shot);
    return us == nullptr ? std::nullopt : positive(finite_member(*us, "ball_speed_mph"));
}

std::optional<double> gate_total_spin(const Json& shot) { return positive(finite_member(shot, "total_spin_rpm")); }

std::optional<double> gate_carry(const Json& shot) {
    const Json* value = present(us_section(shot), "carry_distance_yards");
    if (value == nullptr) value = present(&shot, "carry_distance_yards");
    if (value == nullptr) value = present(&shot, "carry");
    return positive(finite_number(value));
}

ShotRefs valid_shots(ShotSpan shots) {
    // Bad reads are dropped before the anchor is taken, so they cannot drag it down.
    ShotRefs structural;
    std::vector<double> speeds;
    for (const Json* shot : shots) {
        if (shot == nullptr || is_putter(*shot) || is_excluded(*shot) || !gate_total_spin(*shot)) continue;
        const auto speed = gate_ball_speed(*shot);
        if (!speed) continue;
        structural.push_back(shot);
        speeds.push_back(*speed);
    }
    if (structural.size() < MIN_SHOTS_FOR_ANCHOR) return structural;

    std::vector<double> sorted = speeds;
    const size_t n = sorted.size();
    const size_t position = std::min(n - 1, (4 * n) / 5);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(position), sorted.end());
    const double floor = PARTIAL_SWING_RATIO * sorted[position];

    ShotRefs kept;
    kept.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (speeds[i] >= floor) kept.push_back(structural[i]);
    }
    return kept;
}

ShotsByClub group_by_club(ShotSpan shots) {
    ShotsByClub groups;
    std::unordered_map<std::string, size_t> slot;
    for (const Json* shot : shots) {
        if (shot == nullptr) continue;
        std::string club = club_key(*shot);
        auto [where, added] = slot.try_emplace(club, groups.size());
        if (added) groups.push_back({std::move(club), {}});
        groups[where->second].shots.push_back(shot);
    }
    return groups;
}

ShotsByClub valid_shots_by_club(ShotSpan shots) {
    ShotsByClub groups = group_by_club(shots);
    for (ClubShots& group : groups) group.shots = valid_shots(group.shots);
    std::erase_if(groups, [](const ClubShots& group) { return group.shots.empty(); });
    return groups;
}

} // namespace twk
