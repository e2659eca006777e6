/*
 * Turns stored shot records into IndexShot values and groups them by club for the Index.
 * read_index_shot scans each record once for the fields it needs, preferring the imperial section
 * inside open_golf_coach for ball speed and carry. It marks unusable numbers as NaN and decides
 * whether the shot is measurable. gate_index_shots then drops unmeasurable shots and partial
 * swings whose ball speed falls below a share of the club's upper-quintile speed.
 * gated_index_clubs ties these together, grouping shots by club name in order of first appearance
 * and removing clubs left with no shots.
 */
#include "analytics/index_inputs.h"

#include "analytics/finite_number.h"
#include "analytics/shot_gate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace twk {

namespace {

// NaN marks a missing input, and every check downstream uses isnan because NaN compares equal to
// nothing.
constexpr double MISSING = std::numeric_limits<double>::quiet_NaN();
constexpr std::string_view BALL_SPEED_KEY = "ball_speed_mph";
constexpr std::string_view CARRY_KEY = "carry_distance_yards";

double positive_or_missing(const Json* value) {
    const auto number = finite_number(value);
    // Zero and negative values count as missing, as does anything finite_number rejects.
    return number && *number > 0.0 ? *number : MISSING;
}

double finite_or_missing(const Json* value) {
    return finite_number(value).value_or(MISSING);
}

const Json* present(const Json* value) {
    // A JSON null counts as absent, so a null carry lets the next source be tried.
    return value != nullptr && !value->is_null() ? value : nullptr;
}

// Keys are unique within a record, so searching from the back finds the same member; the device
// writes its imperial section last, where this finds it at once.
const Json* find_from_back(const Json& object, std::string_view key) {
    const auto& members = object.get_ref<const Json::object_t&>();
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->first == key) return &it->second;
    }
    return nullptr;
}

} // namespace

IndexShot read_index_shot(const Json& shot) {
    IndexShot in;
    in.shot = &shot;
    in.club = "Unknown";
    // Every number starts missing and the club starts as Unknown, so a record that is not an
    // object still yields a shot under Unknown.
    in.ball_speed = in.spin = in.launch = in.axis = in.carry = in.imperial_carry = MISSING;
    if (!shot.is_object()) return in;

    const Json* club = nullptr;
    const Json* excluded = nullptr;
    const Json* spin = nullptr;
    const Json* launch = nullptr;
    const Json* axis = nullptr;
    const Json* flat_carry_yards = nullptr;
    const Json* flat_carry = nullptr;
    const Json* coach = nullptr;
    // Each top-level member is matched against this list, so the record is walked a single time
    // instead of being searched once per key.
    const std::pair<std::string_view, const Json**> wanted[] = {
        {"club", &club},
        {"excluded", &excluded},
        {"total_spin_rpm", &spin},
        {"vertical_launch_angle_degrees", &launch},
        {"spin_axis_degrees", &axis},
        {"carry_distance_yards", &flat_carry_yards},
        {"carry", &flat_carry},
        {"open_golf_coach", &coach},
    };
    for (const auto& [key, value] : shot.get_ref<const Json::object_t&>()) {
        for (const auto& [name, slot] : wanted) {
            if (key == name) {
                *slot = &value;
                break;
            }
        }
    }
    const Json* us = nullptr;
    if (coach != nullptr && coach->is_object()) {
        us = find_from_back(*coach, "us_customary_units");
        // A section that is not an object is ignored, which leaves speed and imperial carry
        // missing.
        if (us != nullptr && !us->is_object()) us = nullptr;
    }
    const Json* speed = nullptr;
    const Json* us_carry = nullptr;
    if (us != nullptr) {
        for (const auto& [key, value] : us->get_ref<const Json::object_t&>()) {
            const std::string_view name = key;
            if (name == BALL_SPEED_KEY) speed = &value;
            // Carry goes through present so that a null imperial carry falls back to the top-level
            // carry fields below.
            if (name == CARRY_KEY) us_carry = present(&value);
        }
    }

    const std::string* club_name =
        club != nullptr && club->is_string() ? &club->get_ref<const std::string&>() : nullptr;
    // A missing, non-text or empty club name leaves the shot under Unknown.
    if (club_name != nullptr && !club_name->empty()) in.club = *club_name;
    in.ball_speed = positive_or_missing(speed);
    in.spin = positive_or_missing(spin);
    in.launch = finite_or_missing(launch);
    in.axis = finite_or_missing(axis);
    // imperial_carry comes only from the imperial section. carry also accepts carry_distance_yards
    // and then carry at the top level, tried in that order.
    in.imperial_carry = positive_or_missing(us_carry);
    const Json* carry = us_carry != nullptr ? us_carry : present(flat_carry_yards);
    if (carry == nullptr) carry = present(flat_carry);
    in.carry = positive_or_missing(carry);

    const bool putter = club_name != nullptr && *club_name == "Putter";
    const bool is_excluded = excluded != nullptr && excluded->is_boolean() && excluded->get<bool>();
    // Putts, shots whose excluded member is the boolean true, and shots lacking spin or ball speed
    // are not measurable; launch, axis and carry may still be missing on a measurable shot.
    in.measurable = !putter && !is_excluded && !std::isnan(in.spin) && !std::isnan(in.ball_speed);
    return in;
}

std::vector<IndexShot> gate_index_shots(std::vector<IndexShot> shots) {
    // Bad reads are dropped before the anchor is taken, so they cannot drag it down.
    std::erase_if(shots, [](const IndexShot& shot) { return !shot.measurable; });
    // With too few shots for an anchor, no partial-swing filter is applied and every measurable
    // shot is kept.
    if (shots.size() < MIN_SHOTS_FOR_ANCHOR) return shots;
    std::vector<double> speeds;
    speeds.reserve(shots.size());
    for (const IndexShot& shot : shots)
        speeds.push_back(shot.ball_speed);
    const size_t n = speeds.size();
    // The anchor sits at the 80th-percentile position. For example, 10 shots give position 8, the
    // ninth-slowest speed; the min only matters below five shots.
    const size_t position = std::min(n - 1, (4 * n) / 5);
    // nth_element places the right value at position without fully sorting; speeds is a copy, so
    // the shot order is kept.
    std::nth_element(speeds.begin(), speeds.begin() + static_cast<std::ptrdiff_t>(position), speeds.end());
    // Shots slower than PARTIAL_SWING_RATIO times the anchor speed are treated as partial swings
    // and dropped.
    const double floor = PARTIAL_SWING_RATIO * speeds[position];
    std::erase_if(shots, [floor](const IndexShot& shot) { return shot.ball_speed < floor; });
    return shots;
}

IndexClubs gated_index_clubs(ShotSpan shots) {
    IndexClubs clubs;
    std::unordered_map<std::string_view, size_t> slot;
    clubs.reserve(16);
    for (const Json* shot : shots) {
        if (shot == nullptr) continue;
        const IndexShot in = read_index_shot(*shot);
        auto [where, added] = slot.try_emplace(in.club, clubs.size());
        // Clubs keep the order in which their first shot appears.
        if (added) clubs.push_back({std::string(in.club), {}});
        clubs[where->second].shots.push_back(in);
    }
    for (IndexClub& club : clubs)
        club.shots = gate_index_shots(std::move(club.shots));
    // Clubs whose every shot was unmeasurable or gated out are removed, so callers see only clubs
    // that have shots.
    std::erase_if(clubs, [](const IndexClub& club) { return club.shots.empty(); });
    return clubs;
}

} // namespace twk
