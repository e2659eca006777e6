/*
 * Turns one GSPro driving-range row into a shot record. The row's ShotData JSON is read into named
 * numeric fields. Those fields are laid out as top-level launch values, an open_golf_coach block
 * in SI units with a nested us_customary_units block in imperial, and diagnostics of which fields
 * were found or missing. GSPRO_INPUT_UNITS decides the conversion: imperial input is converted to
 * SI, and any other input is taken as SI and converted back for the imperial block. Malformed
 * ShotData throws MalformedShotData, while absent or non-numeric fields are simply left out.
 */
#include "sources/gspro/mapper.h"

#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace twk {

namespace {

// ShotData keys in the order they are read, and the field each fills. Spin appears twice:
// TotalSpin is read first and wins.
constexpr std::pair<const char*, const char*> SHOT_DATA_KEYS[] = {
    {"Carry", "carry"},
    {"rawCarryGame", "carryGame"},
    {"rawCarryLM", "carryLm"},
    {"TotalDistance", "totalDistance"},
    {"Offline", "offline"},
    {"BallSpeed", "ballSpeed"},
    {"VLA", "vla"},
    {"HLA", "hla"},
    {"BackSpin", "backSpin"},
    {"SideSpin", "sideSpin"},
    {"rawSpinAxis", "spinAxis"},
    {"TotalSpin", "totalSpin"},
    {"Spin", "totalSpin"},
    {"PeakHeight", "peakHeight"},
    {"Decent", "descentAngle"}, // GSPro's own spelling
    {"DistanceToPin", "distToPin"},
    {"ClubSpeed", "clubSpeed"},
    {"Path", "clubPath"},
    {"AoA", "clubAoa"},
    {"FaceToTarget", "faceToTarget"},
    {"FaceToPath", "faceToPath"},
    {"Lie", "clubLie"},
    {"Loft", "clubLoft"},
    {"DynamicLoft", "dynamicLoft"},
    {"CR", "closureRate"},
    {"HI", "clubFaceHImpact"},
    {"VI", "clubFaceVImpact"},
    {"SmashFactor", "smashFactor"},
};

// Which conversion a field needs; factor_of gives the multiplier from the imperial unit to SI.
enum class Unit { none, speed, distance };

// Where a field lands in open_golf_coach (SI) and in us_customary_units (imperial), in the
// order the keys are written.
struct Placement {
    const char* field;
    const char* coach_key; // nullptr: not in open_golf_coach
    const char* us_key;    // nullptr: not in us_customary_units
    Unit unit;
};

// A field may land in one block or both: peakHeight and ballSpeed appear here only in the imperial
// block, ballSpeed being written at the top level in SI instead.
constexpr Placement PLACEMENTS[] = {
    {"carry", "carry_distance_meters", "carry_distance_yards", Unit::distance},
    {"totalDistance", "total_distance_meters", "total_distance_yards", Unit::distance},
    {"offline", "offline_distance_meters", "offline_distance_yards", Unit::distance},
    {"peakHeight", nullptr, "peak_height_yards", Unit::distance},
    {"ballSpeed", nullptr, "ball_speed_mph", Unit::speed},
    {"clubSpeed", "club_speed_meters_per_second", "club_speed_mph", Unit::speed},
    {"descentAngle", "descent_angle_degrees", nullptr, Unit::none},
    {"backSpin", "backspin_rpm", nullptr, Unit::none},
    {"sideSpin", "sidespin_rpm", nullptr, Unit::none},
    {"smashFactor", "smash_factor", nullptr, Unit::none},
    {"dynamicLoft", "dynamic_loft_degrees", nullptr, Unit::none},
    {"clubAoa", "angle_of_attack_degrees", nullptr, Unit::none},
    {"closureRate", "face_closure_rate_dps", nullptr, Unit::none},
    {"clubPath", "club_path_degrees", nullptr, Unit::none},
    {"faceToPath", "club_face_to_path_degrees", nullptr, Unit::none},
    {"faceToTarget", "club_face_to_target_degrees", nullptr, Unit::none},
    {"vla", "vertical_launch_angle_degrees", nullptr, Unit::none},
};

double factor_of(Unit unit) {
    switch (unit) {
    case Unit::speed:
        return MPH_TO_MPS;
    case Unit::distance:
        return YARDS_TO_METERS;
    case Unit::none:
        break;
    }
    // Unit::none leaves the switch and gets a factor of 1.
    return 1.0;
}

bool imperial_input() {
    return GSPRO_INPUT_UNITS == "imperial";
}

Json si_value(const Json& stored, Unit unit) {
    if (unit == Unit::none) return stored;
    // Dereferenced without a check, because every value reaching here passed shot_data_number and
    // is a number.
    const double value = *as_number(stored);
    return imperial_input() ? value * factor_of(unit) : value;
}

Json imperial_value(const Json& stored, Unit unit) {
    // Imperial input is already in the imperial block's units; SI input is divided by the same
    // factor that si_value multiplies by.
    if (unit == Unit::none || imperial_input()) return stored;
    return *as_number(stored) / factor_of(unit);
}

std::optional<std::string> club_text(const Json& data, const char* key) {
    const Json* value = find_member(data, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    const std::string& text = value->get_ref<const std::string&>();
    // A blank club counts as none, so the "Club" spelling is tried next.
    if (is_blank(text)) return std::nullopt;
    return text;
}

std::optional<double> number_from_text(std::string_view text) {
    const std::string trimmed = trim(text);
    std::string_view digits = trimmed;
    // from_chars rejects a leading '+', so one is stripped here; "+-5" is still refused.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.starts_with('-')) return std::nullopt;
    }
    if (digits.empty()) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be the number: "12.5yd" is refused rather than read as 12.5.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Rounds to two decimals without overflowing on values too large to carry any decimals.
double round_cents(double value) {
    if (std::fabs(value) >= 1e15) return value;
    // 3.14159 becomes 314.159, rounds to 314, then 3.14.
    return std::round(value * 100.0) / 100.0;
}

Json string_list(const std::vector<std::string>& names) {
    Json list = Json::array();
    for (const auto& name : names)
        list.push_back(name);
    return list;
}

} // namespace

std::optional<double> ShotFields::number(std::string_view field) const {
    const Json* value = find_member(values, field);
    return value != nullptr ? as_number(*value) : std::nullopt;
}

std::optional<Json> shot_data_number(const Json& value) {
    // Integers stay integers and floats must be finite; numeric strings are parsed and kept only
    // when finite, so "inf" and "1e999" are dropped.
    if (value.is_number_integer()) return value;
    if (value.is_number_float()) {
        if (!std::isfinite(value.get<double>())) return std::nullopt;
        return value;
    }
    if (value.is_string()) {
        const auto number = number_from_text(value.get_ref<const std::string&>());
        if (number && std::isfinite(*number)) return Json(*number);
    }
    return std::nullopt;
}

ShotFields parse_shot_row(const GsproRow& row) {
    // A row with no ShotData text is treated like unparsable JSON.
    if (!row.shot_data) throw MalformedShotData("DrivingRangeShot.ShotData is not valid JSON: no text");
    Json data;
    try {
        data = parse_json(*row.shot_data);
    } catch (const std::exception& error) {
        throw MalformedShotData(std::string("DrivingRangeShot.ShotData is not valid JSON: ") + error.what());
    }
    if (!data.is_object()) throw MalformedShotData("DrivingRangeShot.ShotData JSON was not an object");

    ShotFields fields;
    fields.club = club_text(data, "club");
    if (!fields.club) fields.club = club_text(data, "Club");
    for (const auto& [key, field] : SHOT_DATA_KEYS) {
        // A key whose value is not numeric leaves the field open for a later key that fills the
        // same field.
        if (fields.has(field)) continue;
        const Json* value = find_member(data, key);
        if (value == nullptr) continue;
        if (auto number = shot_data_number(*value)) fields.values[field] = std::move(*number);
    }
    // Total spin is derived only when GSPro stored none: back 3000 and side 4000 give 5000.
    if (!fields.has("totalSpin") && fields.has("backSpin") && fields.has("sideSpin")) {
        // hypot, not the square root of the sum of squares: absurd values must not overflow.
        fields.values["totalSpin"] =
            round_cents(std::hypot(*fields.number("backSpin"), *fields.number("sideSpin")));
    }
    // spin mirrors totalSpin under a second name.
    if (fields.has("totalSpin")) fields.values["spin"] = fields.values["totalSpin"];
    return fields;
}

bool is_complete(const ShotFields& fields) {
    // Checked on the stored fields alone, before any carry is borrowed.
    return std::all_of(REQUIRED_FIELDS.begin(), REQUIRED_FIELDS.end(),
                       [&](const char* field) { return fields.has(field); });
}

MappedShot map_gspro_range_shot_to_twk_payload(const GsproRow& row) {
    const ShotFields stored = parse_shot_row(row);
    // The first carry GSPro has: its own, then the game's, then the launch monitor's. The field
    // lists below stay about what GSPro stored, so a borrowed carry is still reported missing.
    Json values = stored.values;
    // With only rawCarryLM present, carry takes the carryLm value, and both unit blocks use it.
    for (const char* carry : {"carryGame", "carryLm"}) {
        if (values.contains("carry")) break;
        if (values.contains(carry)) values["carry"] = values[carry];
    }

    Json record = Json::object();
    record["type"] = "shot";
    record["_source"] = "gspro";
    // Top-level values are written in SI, converted first when the input is imperial.
    const auto top = [&](const char* field, const char* key, Unit unit) {
        if (const Json* value = find_member(values, field)) record[key] = si_value(*value, unit);
    };
    top("ballSpeed", "ball_speed_meters_per_second", Unit::speed);
    top("vla", "vertical_launch_angle_degrees", Unit::none);
    top("hla", "horizontal_launch_angle_degrees", Unit::none);
    top("totalSpin", "total_spin_rpm", Unit::none);
    top("spinAxis", "spin_axis_degrees", Unit::none);

    Json coach = Json::object();
    Json us = Json::object();
    for (const Placement& place : PLACEMENTS) {
        const Json* value = find_member(values, place.field);
        if (value == nullptr) continue;
        if (place.coach_key != nullptr) coach[place.coach_key] = si_value(*value, place.unit);
        if (place.us_key != nullptr) us[place.us_key] = imperial_value(*value, place.unit);
    }
    // Empty blocks are left out rather than written as {}.
    if (!us.empty()) coach["us_customary_units"] = std::move(us);
    if (!coach.empty()) record["open_golf_coach"] = std::move(coach);

    std::vector<std::string> extracted;
    std::vector<std::string> missing;
    for (const char* field : KNOWN_FIELD_TARGETS) {
        // club lives apart from the numeric values, so it is found through stored.club and never
        // listed among the extracted fields.
        const bool found = std::string_view(field) == "club" ? stored.club.has_value() : stored.has(field);
        if (!found) {
            missing.emplace_back(field);
        } else if (std::string_view(field) != "club") {
            extracted.emplace_back(field);
        }
    }
    // Only the extracted list is sorted; missing keeps the order of KNOWN_FIELD_TARGETS.
    std::sort(extracted.begin(), extracted.end());
    std::vector<std::string> required_missing;
    for (const char* field : REQUIRED_FIELDS)
        if (!stored.has(field)) required_missing.emplace_back(field);
    std::vector<std::string> ogc_missing;
    for (const char* field : OGC_INPUT_FIELDS)
        if (!stored.has(field)) ogc_missing.emplace_back(field);

    Json raw = Json::object();
    // Impact positions and distance to pin are copied as stored, without unit conversion.
    if (const Json* value = find_member(stored.values, "clubFaceHImpact")) raw["club_face_h_impact"] = *value;
    if (const Json* value = find_member(stored.values, "clubFaceVImpact")) raw["club_face_v_impact"] = *value;
    if (const Json* value = find_member(stored.values, "distToPin"))
        raw["distance_to_pin_yards_as_stored"] = *value;

    Json diagnostics = Json::object();
    diagnostics["row_id"] = row.id;
    diagnostics["date_created"] = row.date_created;
    diagnostics["extracted_fields"] = string_list(extracted);
    diagnostics["missing_fields"] = string_list(missing);
    diagnostics["required_missing"] = string_list(required_missing);
    // Eligible only when every OGC input was stored by GSPro; a borrowed carry does not count.
    diagnostics["ogc_eligible"] = ogc_missing.empty();
    diagnostics["ogc_missing"] = string_list(ogc_missing);

    Json gspro = Json::object();
    gspro["row_id"] = row.id;
    gspro["date_created"] = row.date_created;
    gspro["club"] = stored.club ? Json(*stored.club) : Json(nullptr);
    // The record gets copies of the same lists, and diagnostics keeps its own for the caller.
    for (const char* key :
         {"extracted_fields", "missing_fields", "required_missing", "ogc_eligible", "ogc_missing"})
        gspro[key] = diagnostics[key];
    gspro["raw_fields"] = std::move(raw);
    record["_gspro"] = std::move(gspro);
    return {std::move(record), std::move(diagnostics)};
}

} // namespace twk
