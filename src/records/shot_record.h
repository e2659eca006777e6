#pragma once

#include "core/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace twk {

// A shot record is the device's JSON object as it arrived plus the keys the application adds.
// These readers never change it: a missing or non-numeric value comes back as nothing, never 0.

inline constexpr const char* OGC = "open_golf_coach";
inline constexpr const char* US_UNITS = "us_customary_units";

// The open_golf_coach section and its us_customary_units, or nullptr when absent or not objects.
const Json* coach_section(const Json& shot);
const Json* us_section(const Json& shot);

// Numbers at the top level, in open_golf_coach and in us_customary_units. Booleans and texts
// are not numbers.
std::optional<double> shot_value(const Json& shot, std::string_view key);
std::optional<double> coach_value(const Json& shot, std::string_view key);
std::optional<double> us_value(const Json& shot, std::string_view key);

// A member that is present and not null (any type), or nullptr.
const Json* present(const Json* object, std::string_view key);

// Resolves a possibly handed value for the golfer's side: a {right_handed, left_handed} pair
// gives the golfer's entry (else right_handed, else the default); null gives the default; a
// plain number is taken as right-handed and negated for a left-handed golfer; anything else
// is returned as it is.
Json resolve_handed(const Json& value, bool left_handed, const Json& default_value = 0.0);

// The same, reading a member that may be absent, as a number; nothing when the resolved value
// is not a number. With negate_plain false a plain number is used as it is.
std::optional<double> handed_number(const Json* value, bool left_handed, bool negate_plain = true);
std::optional<std::string> handed_text(const Json* value, bool left_handed);

// True when the value was measured: present, not null, not an empty object, not an empty text.
bool is_measured(const Json* value);

// The shot's trace id before it is made file-name safe: its shotId, else its timestamp_ns,
// whichever first holds a value other than null, an empty text or "None".
std::optional<std::string> raw_trace_id(const Json& shot);

// A trace id made safe for a file name: characters other than letters, digits, "_", "." and
// "-" become "_", at most 80 characters, "unknown" when nothing is left.
std::string safe_trace_id(const std::string& raw);

// The key a shot's pressure trace is stored under, or nothing (simulator shots have none).
std::optional<std::string> shot_trace_id(const Json& shot);

// Two records are the same swing when their timestamp_ns (else shotId) match.
bool same_shot(const Json& a, const Json& b);

// Text of a scalar JSON value the way the older program printed it ("12", "1.5", "abc").
std::string scalar_text(const Json& value);
// A member's text, or fallback when the member is absent or null.
std::string member_text(const Json& object, std::string_view key, const std::string& fallback = "");
// A member that is a plain value, written out; empty for objects, lists, null and absence.
std::string plain_member_text(const Json& object, std::string_view key);

// The numbers of one shot in the units the pages show: yards, mph, degrees, rpm. A value the
// shot does not have reads 0.
struct ShotNumbers {
    double carry = 0.0;
    double total = 0.0;
    double ball_speed = 0.0;
    double club_speed = 0.0;
    double smash = 0.0;
    double launch_angle = 0.0;
    double horizontal_launch = 0.0;
    double total_spin = 0.0;
    double spin_axis = 0.0;
    double apex = 0.0;
    double offline = 0.0;

    // Where the ball started, in yards at the carry distance, and how far it bent from there.
    double start_line() const;
    double curve() const;
};

// The flat metric view per-club statistics read: carry, total, ball and club speed, smash,
// launch angle, total spin and offline, each with its fallback keys and derived values. The
// caller passes the view it wants read (the aim-corrected copy for display).
ShotNumbers extract_metrics_from_view(const Json& view);

} // namespace twk
