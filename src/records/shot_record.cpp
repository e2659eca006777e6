/*
 * Reads values out of shot records held as JSON without changing them: numbers from the top level,
 * from the open_golf_coach section or from its us_customary_units; handed values resolved for the
 * golfer's side; display text for scalars; and trace ids made into file names. coach_section and
 * us_section narrow a record to its nested objects, and number_in turns a found member into a
 * number through as_number. extract_metrics_from_view combines these with fallback keys and unit
 * conversions into the ShotNumbers of one shot.
 */
#include "records/shot_record.h"

#include <cmath>
#include <numbers>

namespace twk {

const Json* coach_section(const Json& shot) {
    const Json* section = find_member(shot, OGC);
    // A section that exists but is not an object counts as absent, so callers never look up keys
    // inside a number or a list.
    return section != nullptr && section->is_object() ? section : nullptr;
}

const Json* us_section(const Json& shot) {
    const Json* section = coach_section(shot);
    if (section == nullptr) return nullptr;
    const Json* us = find_member(*section, US_UNITS);
    return us != nullptr && us->is_object() ? us : nullptr;
}

namespace {
std::optional<double> number_in(const Json* object, std::string_view key) {
    if (object == nullptr) return std::nullopt;
    const Json* value = find_member(*object, key);
    if (value == nullptr) return std::nullopt;
    return as_number(*value);
}
} // namespace

std::optional<double> shot_value(const Json& shot, std::string_view key) {
    return number_in(&shot, key);
}
std::optional<double> coach_value(const Json& shot, std::string_view key) {
    return number_in(coach_section(shot), key);
}
std::optional<double> us_value(const Json& shot, std::string_view key) {
    return number_in(us_section(shot), key);
}

const Json* present(const Json* object, std::string_view key) {
    if (object == nullptr) return nullptr;
    const Json* value = find_member(*object, key);
    return value != nullptr && !value->is_null() ? value : nullptr;
}

Json resolve_handed(const Json& value, bool left_handed, const Json& default_value) {
    if (value.is_object()) {
        // The golfer's side is tried first, then right_handed for either side: a pair holding only
        // right_handed gives that value unnegated to a left-handed golfer too.
        if (const Json* side = find_member(value, left_handed ? "left_handed" : "right_handed")) return *side;
        if (const Json* right = find_member(value, "right_handed")) return *right;
        return default_value;
    }
    if (value.is_null()) return default_value;
    // A left-handed golfer gets the number negated: 7 becomes -7 as a signed integer and 2.5
    // becomes -2.5. An unsigned value is negated as a double, so it cannot wrap.
    if (value.is_number()) {
        if (!left_handed) return value;
        if (value.is_number_float()) return Json(-value.get<double>());
        if (value.is_number_unsigned()) return Json(-static_cast<double>(value.get<std::uint64_t>()));
        return Json(-value.get<std::int64_t>());
    }
    return value;
}

std::optional<double> handed_number(const Json* value, bool left_handed, bool negate_plain) {
    if (value == nullptr) return std::nullopt;
    // With negate_plain false, a plain number skips resolve_handed and is not negated for a
    // left-handed golfer; pairs and null still resolve.
    if (value->is_number() && !negate_plain) return value->get<double>();
    // The null default means that a null value, or a pair with neither side, yields nothing rather
    // than 0.
    const Json resolved = resolve_handed(*value, left_handed, Json());
    return as_number(resolved);
}

std::optional<std::string> handed_text(const Json* value, bool left_handed) {
    if (value == nullptr) return std::nullopt;
    return as_string(resolve_handed(*value, left_handed, Json()));
}

bool is_measured(const Json* value) {
    if (value == nullptr || value->is_null()) return false;
    if (value->is_object() && value->empty()) return false;
    if (value->is_string() && value->get_ref<const std::string&>().empty()) return false;
    return true;
}

std::string scalar_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    // Booleans and null are spelled True, False and None; every other value is written by
    // dump_json in compact form.
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_null()) return "None";
    return dump_json(value, -1);
}

std::string member_text(const Json& object, std::string_view key, const std::string& fallback) {
    const Json* value = find_member(object, key);
    return value != nullptr && !value->is_null() ? scalar_text(*value) : fallback;
}

std::string plain_member_text(const Json& object, std::string_view key) {
    const Json* value = present(&object, key);
    // Objects and arrays give empty text here, whereas member_text would write them out through
    // dump_json.
    if (value == nullptr || value->is_object() || value->is_array()) return "";
    return scalar_text(*value);
}

std::optional<std::string> raw_trace_id(const Json& shot) {
    // shotId is tried before timestamp_ns. A value whose text is empty or "None" is skipped, so a
    // shotId of "None" falls through to the timestamp.
    for (const char* key : {"shotId", "timestamp_ns"}) {
        const Json* value = find_member(shot, key);
        if (value == nullptr || value->is_null()) continue;
        const std::string text = scalar_text(*value);
        if (text.empty() || text == "None") continue;
        return text;
    }
    return std::nullopt;
}

std::string safe_trace_id(const std::string& raw) {
    std::string safe;
    for (char c : raw) {
        // One "_" for each character, not for each byte of it.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        // The cap is checked before each character is added and after continuation bytes are
        // skipped, so a long id is cut to exactly 80 characters.
        if (safe.size() == 80) break;
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == '.' || c == '-';
        safe.push_back(keep ? c : '_');
    }
    return safe.empty() ? "unknown" : safe;
}

std::optional<std::string> shot_trace_id(const Json& shot) {
    const auto raw = raw_trace_id(shot);
    if (!raw) return std::nullopt;
    return safe_trace_id(*raw);
}

bool same_shot(const Json& a, const Json& b) {
    // The first key present on either record decides: if only one record has timestamp_ns, they
    // differ even when their shotIds match. When neither key is on either record, the result is
    // false.
    for (const char* key : {"timestamp_ns", "shotId"}) {
        const Json* left = present(&a, key);
        const Json* right = present(&b, key);
        if (left != nullptr || right != nullptr)
            return left != nullptr && right != nullptr && *left == *right;
    }
    return false;
}

namespace {

// A value the metric view may use: present, not null, and a number.
std::optional<double> metric(const Json* object, std::string_view key) {
    return number_in(object, key);
}

// The first of the keys holding a non-zero number; when none does, the last key's value
// (which may be absent or zero).
std::optional<double> first_non_zero(const Json& object, std::initializer_list<std::string_view> keys) {
    std::optional<double> last;
    for (std::string_view key : keys) {
        last = metric(&object, key);
        if (last && *last != 0.0) return last;
    }
    // With the keys carry and carry_distance_yards, {carry: 0, carry_distance_yards: 180} gives
    // 180, and {carry: 0} gives 0, which counts as a value and not as nothing.
    return last;
}

bool absent_or_zero(const std::optional<double>& value) {
    return !value || *value == 0.0;
}

} // namespace

double ShotNumbers::start_line() const {
    // Converts degrees to radians, then finds the sideways offset at the carry distance: 2 degrees
    // at 200 yards is tan(0.0349) * 200, about 6.98 yards.
    return std::tan(horizontal_launch * std::numbers::pi / 180.0) * carry;
}

double ShotNumbers::curve() const {
    // The part of offline that the start direction does not account for: offline 10 with a start
    // line of 6.98 gives a curve of 3.02.
    return offline - start_line();
}

ShotNumbers extract_metrics_from_view(const Json& view) {
    ShotNumbers m;
    if (!view.is_object()) return m;
    // A missing section reads as an empty object, so each lookup below simply finds nothing.
    static const Json empty = Json::object();
    const Json* ogc_ptr = coach_section(view);
    const Json& ogc = ogc_ptr != nullptr ? *ogc_ptr : empty;
    const Json* us_ptr = us_section(view);
    const Json& us = us_ptr != nullptr ? *us_ptr : empty;
    constexpr double YARDS_PER_METRE = 1.09361;
    constexpr double MPH_PER_MPS = 2.236936;

    auto carry = metric(&us, "carry_distance_yards");
    // Sources are tried in order: us_customary_units in yards, then the flat view's keys, then
    // open_golf_coach metres converted to yards. Because first_non_zero returns a zero it found, a
    // view carry of 0 stops the metres fallback here. Ball and club speed below test
    // absent_or_zero instead and still fall through.
    if (!carry) carry = first_non_zero(view, {"carry", "carry_distance_yards", "carry_distance"});
    if (!carry) {
        if (auto metres = metric(&ogc, "carry_distance_meters"); metres && *metres != 0.0)
            carry = *metres * YARDS_PER_METRE;
    }
    m.carry = carry.value_or(0.0);

    auto total = metric(&us, "total_distance_yards");
    if (!total) total = first_non_zero(view, {"total", "total_distance_yards", "total_distance"});
    if (!total) {
        if (auto metres = metric(&ogc, "total_distance_meters"); metres && *metres != 0.0)
            total = *metres * YARDS_PER_METRE;
    }
    // A total that is absent, zero or negative is estimated from carry: a 200-yard carry gives
    // 210.
    m.total = total && *total > 0.0 ? *total : m.carry * 1.05;

    auto ball = metric(&us, "ball_speed_mph");
    if (!ball) ball = first_non_zero(view, {"ball_speed", "ball_speed_mph"});
    if (absent_or_zero(ball)) {
        // Unlike club speed, the metres-per-second ball speed is read from the top level of the
        // view, not from open_golf_coach.
        if (auto mps = metric(&view, "ball_speed_meters_per_second"); mps && *mps != 0.0)
            ball = *mps * MPH_PER_MPS;
    }
    m.ball_speed = ball.value_or(0.0);

    auto club = metric(&us, "club_speed_mph");
    if (!club) club = first_non_zero(view, {"club_speed", "club_speed_mph"});
    if (absent_or_zero(club)) {
        if (auto mps = metric(&ogc, "club_speed_meters_per_second"); mps && *mps != 0.0)
            club = *mps * MPH_PER_MPS;
    }
    m.club_speed = club.value_or(0.0);

    auto smash = metric(&ogc, "smash_factor");
    if (!smash) smash = first_non_zero(view, {"smash", "smash_factor"});
    // Smash is derived only when club speed is positive, which avoids dividing by zero: a 150 mph
    // ball over a 100 mph club gives 1.5.
    if (absent_or_zero(smash) && m.club_speed > 0.0) smash = m.ball_speed / m.club_speed;
    m.smash = smash.value_or(0.0);

    // Here the top-level view key comes first, and open_golf_coach is used last, only when both
    // launch keys are absent or zero.
    auto launch = metric(&view, "vertical_launch_angle_degrees");
    if (!launch) {
        launch = first_non_zero(view, {"launch_angle", "launch_angle_degrees"});
        if (absent_or_zero(launch)) launch = metric(&ogc, "vertical_launch_angle_degrees");
    }
    m.launch_angle = launch.value_or(0.0);

    auto spin = metric(&ogc, "total_spin_rpm");
    if (!spin) spin = first_non_zero(view, {"total_spin_rpm", "total_spin", "spin_rate_rpm"});
    m.total_spin = spin.value_or(0.0);

    auto offline = metric(&us, "offline_distance_yards");
    if (!offline) offline = first_non_zero(view, {"offline", "offline_distance_yards", "offline_yards"});
    if (!offline) {
        if (auto metres = metric(&ogc, "offline_distance_meters"); metres && *metres != 0.0)
            offline = *metres * YARDS_PER_METRE;
    }
    // horizontal_launch, spin_axis and apex are not read here and stay 0, so start_line is 0 and
    // curve equals offline unless a caller sets horizontal_launch.
    m.offline = offline.value_or(0.0);
    return m;
}

} // namespace twk
