/*
 * Turns stored shots into lists of pointers and runs the validity gate over them, once over a
 * whole list and once per club. Each gate reads the shots through read_index_shot, hands the read
 * values to the shared gating code, and maps the survivors back to the caller's records through
 * the pointer each read value carries.
 */
#include "analytics/shot_gate.h"

#include "analytics/index_inputs.h"

#include <cmath>

namespace twk {

// The pointers address the vector's own elements, so resizing or destroying the vector leaves them
// dangling.
ShotRefs shot_refs(const std::vector<Json>& shots) {
    ShotRefs refs;
    refs.reserve(shots.size());
    for (const Json& shot : shots)
        refs.push_back(&shot);
    return refs;
}

ShotRefs shot_refs(const Json& shot_array) {
    ShotRefs refs;
    if (!shot_array.is_array()) return refs;
    refs.reserve(shot_array.size());
    for (const Json& shot : shot_array)
        refs.push_back(&shot);
    return refs;
}

// Tiers step at 15 and 30 valid shots: 14 gives UNRATED, 20 PROVISIONAL, 30 ESTABLISHED.
ConfidenceTier club_confidence(size_t n_valid) {
    if (n_valid >= MIN_SHOTS_ESTABLISHED) return ConfidenceTier::ESTABLISHED;
    if (n_valid >= MIN_SHOTS_PROVISIONAL) return ConfidenceTier::PROVISIONAL;
    return ConfidenceTier::UNRATED;
}

std::string club_key(const Json& shot) {
    return std::string(read_index_shot(shot).club);
}

namespace {
// A NaN read value becomes nothing; every other value passes through unchanged.
std::optional<double> known(double value) {
    if (std::isnan(value)) return std::nullopt;
    return value;
}
} // namespace

std::optional<double> gate_ball_speed(const Json& shot) {
    return known(read_index_shot(shot).ball_speed);
}
std::optional<double> gate_total_spin(const Json& shot) {
    return known(read_index_shot(shot).spin);
}
std::optional<double> gate_carry(const Json& shot) {
    return known(read_index_shot(shot).carry);
}

ShotRefs valid_shots(ShotSpan shots) {
    std::vector<IndexShot> read;
    read.reserve(shots.size());
    for (const Json* shot : shots) {
        // Null entries are skipped rather than read, so they never reach the gate.
        if (shot != nullptr) read.push_back(read_index_shot(*shot));
    }
    ShotRefs kept;
    // Only each survivor's pointer back to its record is kept, in the order the gate returns them.
    for (const IndexShot& shot : gate_index_shots(std::move(read)))
        kept.push_back(shot.shot);
    return kept;
}

ShotsByClub valid_shots_by_club(ShotSpan shots) {
    ShotsByClub groups;
    for (IndexClub& club : gated_index_clubs(shots)) {
        ShotRefs refs;
        refs.reserve(club.shots.size());
        for (const IndexShot& shot : club.shots)
            refs.push_back(shot.shot);
        // The club name and shot list are moved out of the temporary gated club, which is not used
        // again.
        groups.push_back({std::move(club.club), std::move(refs)});
    }
    return groups;
}

} // namespace twk
