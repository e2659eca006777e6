/*
 * Finds where a shot met the face, turns that into display text, maps face millimetres to and from
 * pixels on the drawn face, and stores or clears the golfer's mark. A device report is searched at
 * the shot's top level, then in the coach section; a mark is used only after both fail.
 * flight_context compares the shot's launch, spin and ball speed with the median of same-club
 * peers that pass the gate.
 */
#include "analytics/strike.h"

#include "analytics/finite_number.h"
#include "analytics/shot_gate.h"
#include "core/text.h"
#include "records/shot_record.h"

#include <algorithm>
#include <cmath>

namespace twk {

namespace {

constexpr const char* DOT = " \u00b7 ";

// Absent gives "Not reported", exactly 0 gives "Centre", else the side label with the magnitude:
// -3.4 on the horizontal axis reads "Toe", the separator, then "3.4 mm".
std::string axis_text(const std::optional<double>& value, const char* positive, const char* negative) {
    if (!value) return "Not reported";
    if (*value == 0.0) return "Centre";
    return std::string(*value > 0.0 ? positive : negative) + DOT + format_number("%.1f", std::abs(*value)) +
           " mm";
}

// Keys are tried in order and the first one holding a finite number wins.
std::optional<double> first_finite(const Json& map, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (const auto value = finite_member(map, key)) return value;
    }
    return std::nullopt;
}

// A map holding neither coordinate falls through to the next key; one coordinate is enough to
// return a partial location.
std::optional<ContactLocation> reported_in(const Json& holder) {
    for (const char* key : {"face_impact", "impact_location", "face_contact"}) {
        const Json* map = find_member(holder, key);
        if (map == nullptr || !map->is_object()) continue;
        // Both coordinates come from one map; a missing one is never borrowed or invented.
        const auto horizontal =
            first_finite(*map, {"lateral_offset_mm", "heel_toe_mm", "horizontal_offset_mm", "x_mm"});
        const auto vertical = first_finite(*map, {"vertical_offset_mm", "high_low_mm", "y_mm"});
        if (horizontal || vertical) return ContactLocation(horizontal, vertical, "reported");
    }
    return std::nullopt;
}

} // namespace

std::string ContactLocation::badge() const {
    if (source_ == "marked") return "MARKED";
    return available() ? "REPORTED" : "UNAVAILABLE";
}

std::string ContactLocation::horizontal_text() const {
    return axis_text(horizontal_mm_, "Heel", "Toe");
}
std::string ContactLocation::vertical_text() const {
    return axis_text(vertical_mm_, "High", "Low");
}

std::string ContactLocation::headline() const {
    if (source_ == "marked") return "Marked by you";
    return available() ? "Contact reported" : "Location unavailable";
}

std::string ContactLocation::detail() const {
    if (!available()) return "Contact cannot be located from ball flight alone";
    return horizontal_text() + " / " + vertical_text();
}

// A reported location needs only one coordinate, while a mark counts only when both are finite.
ContactLocation contact_location(const Json& shot) {
    if (!shot.is_object()) return {};
    if (auto reported = reported_in(shot)) return *reported;
    if (const Json* ogc = coach_section(shot)) {
        if (auto reported = reported_in(*ogc)) return *reported;
    }
    const Json* mark = find_member(shot, "marked_contact");
    if (mark != nullptr && mark->is_object()) {
        const auto horizontal = finite_member(*mark, "horizontal_mm");
        const auto vertical = finite_member(*mark, "vertical_mm");
        if (horizontal && vertical) return ContactLocation(horizontal, vertical, "marked");
    }
    return {};
}

std::pair<double, double> FaceGeometry::sweet_spot() const {
    // The face image is mirrored for a left-handed golfer, so the sweet spot changes sides.
    const double side = left_handed ? 1.0 : -1.0;
    // With size 440 a right-handed face has its sweet spot 87 px left of and 80 px above the
    // centre.
    return {cx + FACE_SWEET_DX * size * side, cy - FACE_SWEET_DY * size};
}

double FaceGeometry::px_per_mm() const {
    // With size 440 this is about 5.04 px per millimetre.
    return FACE_PX_PER_MM * size;
}

std::pair<double, double> FaceGeometry::mm_to_px(double horizontal_mm, double vertical_mm) const {
    const auto [sx, sy] = sweet_spot();
    const double heel = left_handed ? -1.0 : 1.0;
    // Heel is positive to the right for a right-handed golfer and to the left for a left-handed
    // one; a positive (high) vertical moves toward smaller y.
    return {sx + horizontal_mm * px_per_mm() * heel, sy - vertical_mm * px_per_mm()};
}

std::optional<std::pair<double, double>> FaceGeometry::px_to_mm(double px, double py) const {
    const double scale = px_per_mm();
    // A size of zero, a negative size or NaN has no scale, so no point can be mapped back.
    if (!(scale > 0.0)) return std::nullopt;
    const auto [sx, sy] = sweet_spot();
    const double heel = left_handed ? -1.0 : 1.0;
    const double horizontal = (px - sx) / scale * heel;
    const double vertical = (sy - py) / scale;
    // Negated comparisons also reject NaN; the bounds are inclusive, so exactly 24 mm across or 16
    // mm up still maps.
    if (!(std::abs(horizontal) <= FACE_MAX_H_MM) || !(std::abs(vertical) <= FACE_MAX_V_MM))
        return std::nullopt;
    return std::pair{horizontal, vertical};
}

double round_to_half_mm(double value) {
    // nearbyint follows the current rounding mode, half to even by default: 1.3 doubles to 2.6,
    // rounds to 3 and halves to 1.5.
    return std::nearbyint(value * 2.0) / 2.0;
}

Json marked_contact_record(double horizontal_mm, double vertical_mm, const std::string& marked_at) {
    return Json{{"horizontal_mm", round_to_half_mm(horizontal_mm)},
                {"vertical_mm", round_to_half_mm(vertical_mm)},
                {"source", "user"},
                {"marked_at", marked_at}};
}

bool mark_contact(Json& shot, double horizontal_mm, double vertical_mm) {
    if (!shot.is_object() || !std::isfinite(horizontal_mm) || !std::isfinite(vertical_mm)) return false;
    // Assigning replaces any earlier mark; the time is local and to the second.
    shot["marked_contact"] =
        marked_contact_record(horizontal_mm, vertical_mm, format_local_time("%Y-%m-%dT%H:%M:%S"));
    return true;
}

bool clear_contact_mark(Json& shot) {
    // erase reports how many members it removed, so a shot without a mark gives false.
    return shot.is_object() && shot.erase("marked_contact") > 0;
}

StrikeSummary summarize_strike(const Json* shot) {
    // Only the missing shot uses the dimmer role; an unavailable location still draws in TEXT_2.
    if (shot == nullptr) return {"No shot", "", "TEXT_3"};
    const ContactLocation contact = contact_location(*shot);
    return {contact.headline(), contact.detail(), "TEXT_2"};
}

// Taken by value so sorting leaves the caller's values alone: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and
// gives (2 + 3) / 2 = 2.5.
std::optional<double> median_of(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    if (values.size() % 2 == 1) return values[mid];
    return (values[mid - 1] + values[mid]) / 2.0;
}

namespace {

constexpr double MPH_PER_MPS = 2.2369362920544025;

struct ContextMetric {
    const char* label;
    const char* unit;
    std::optional<double> (*read)(const Json& shot);
};

std::optional<double> launch_of(const Json& shot) {
    return finite_member(shot, "vertical_launch_angle_degrees");
}

std::optional<double> spin_of(const Json& shot) {
    const auto spin = finite_member(shot, "total_spin_rpm");
    // Negative spin is treated as no reading, while launch_of keeps negative angles.
    return spin && *spin >= 0.0 ? spin : std::nullopt;
}

std::optional<double> ball_mph_of(const Json& shot) {
    const auto speed = finite_member(shot, "ball_speed_meters_per_second");
    if (!speed || *speed < 0.0) return std::nullopt;
    // 70 m/s becomes about 156.6 mph.
    return *speed * MPH_PER_MPS;
}

constexpr ContextMetric CONTEXT_METRICS[] = {
    {"Launch", "\u00b0", launch_of},
    {"Spin", "rpm", spin_of},
    {"Ball speed", "mph", ball_mph_of},
};

} // namespace

std::vector<FlightContextRow> flight_context(const Json& shot, ShotSpan session_shots) {
    const std::string club = club_key(shot);
    ShotRefs peers;
    // The gate runs over the whole session list, not per club; the shot is dropped from its own
    // peers both by address and by same_shot.
    for (const Json* peer : valid_shots(session_shots)) {
        if (peer == &shot || club_key(*peer) != club || same_shot(*peer, shot)) continue;
        peers.push_back(peer);
    }
    std::vector<FlightContextRow> rows;
    for (const ContextMetric& metric : CONTEXT_METRICS) {
        // The shot's own value is shown whether or not the shot itself passed the gate.
        FlightContextRow row{metric.label, metric.unit, metric.read(shot), std::nullopt, 0, std::nullopt};
        std::vector<double> values;
        for (const Json* peer : peers) {
            if (const auto value = metric.read(*peer)) values.push_back(*value);
        }
        row.count = values.size();
        // The median needs three peer values: spins 6000, 6400 and 7000 give 6400, so a shot at
        // 6800 gets a delta of 400.
        if (values.size() >= MIN_CONTEXT_SHOTS) row.median = median_of(std::move(values));
        if (row.value && row.median) row.delta = *row.value - *row.median;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace twk
