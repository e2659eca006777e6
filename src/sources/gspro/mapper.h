#pragma once

#include "core/json.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace twk {

// One row of GSPro's DrivingRangeShot table as read from its database.
struct GsproRow {
    long long id = 0;
    Json date_created;                    // as stored: text, a number or null
    std::optional<std::string> shot_data; // nothing when the column did not hold text
};

// The ShotData of a row cannot be read at all; the row can never become a shot.
class MalformedShotData : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::array<const char*, 29> KNOWN_FIELD_TARGETS = {
    "club",          "carry",       "carryGame",       "carryLm",
    "totalDistance", "offline",     "ballSpeed",       "vla",
    "hla",           "backSpin",    "sideSpin",        "spinAxis",
    "spin",          "totalSpin",   "peakHeight",      "descentAngle",
    "distToPin",     "clubSpeed",   "clubPath",        "clubAoa",
    "faceToTarget",  "faceToPath",  "clubLie",         "clubLoft",
    "dynamicLoft",   "closureRate", "clubFaceHImpact", "clubFaceVImpact",
    "smashFactor"};
inline constexpr std::array<const char*, 3> REQUIRED_FIELDS = {"carry", "totalDistance", "offline"};
inline constexpr std::array<const char*, 5> OGC_INPUT_FIELDS = {"ballSpeed", "vla", "hla", "spin",
                                                                "spinAxis"};

inline constexpr double MPH_TO_MPS = 0.44704;
inline constexpr double YARDS_TO_METERS = 0.9144;
// GSPro stores its range shots in miles per hour and yards.
inline constexpr std::string_view GSPRO_INPUT_UNITS = "imperial";

// What a row's ShotData holds, under our own field names and in GSPro's units.
struct ShotFields {
    std::optional<std::string> club; // untrimmed, as GSPro wrote it
    Json values = Json::object();    // field name -> number as stored, in the order read

    bool has(std::string_view field) const { return values.contains(field); }
    std::optional<double> number(std::string_view field) const;
};

// A number as GSPro may write one: a finite JSON number, or a non-blank text that reads
// entirely as a finite decimal number. Booleans and everything else are not numbers.
std::optional<Json> shot_data_number(const Json& value);

// Reads the fields of a row. Throws MalformedShotData when ShotData is not a JSON object.
ShotFields parse_shot_row(const GsproRow& row);

// A row is complete once GSPro has filled in carry, total distance and offline.
bool is_complete(const ShotFields& fields);

struct MappedShot {
    Json payload;     // the shot record for the intake
    Json diagnostics; // which fields were found and which were missing
};

// The shot record of a row, in the launch monitor's shape: SI values at the top and in
// open_golf_coach, GSPro's own imperial values in us_customary_units, and the provenance in
// _source and _gspro. What GSPro did not store stays absent. Throws like parse_shot_row.
MappedShot map_gspro_range_shot_to_twk_payload(const GsproRow& row);

} // namespace twk
