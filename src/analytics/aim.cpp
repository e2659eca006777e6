/*
 * Holds a horizontal aim offset in degrees and applies it to shot records. The offset can be
 * loaded from or saved to a small JSON file, taken as the median start line of enough shots, or
 * computed from the device's distance and sideways offset to the target. Every source passes
 * through clamp_aim_offset, which keeps it within ±MAX_AIM_OFFSET_DEG. apply_aim returns a
 * corrected copy: it subtracts the offset from the horizontal launch angle, rotates the landing
 * point in both the SI and imperial sections, and re-words the start word of the shot name.
 * aim_corrected_view first makes sure those sections exist as objects.
 */
#include "analytics/aim.h"

#include "analytics/decimal_round.h"
#include "core/atomic_file.h"
#include "core/text.h"
#include "core/user_data.h"
#include "records/shot_record.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace twk {

namespace fs = std::filesystem;

namespace {
// Only these words describe the start direction. Every other word in a shot name, such as the
// curve word, is kept as is.
constexpr const char* OGC_START_WORDS[] = {"Pull", "Push", "Straight"};

bool is_start_word(const std::string& word) {
    return std::any_of(std::begin(OGC_START_WORDS), std::end(OGC_START_WORDS),
                       [&](const char* w) { return word == w; });
}
} // namespace

fs::path default_aim_file() {
    return home_dir() / ".config" / "tarnwick" / "aim.json";
}

double clamp_aim_offset(double offset_deg) {
    // std::clamp passes NaN through unchanged, so NaN is turned into 0 here. Infinities clamp to
    // the limits.
    if (std::isnan(offset_deg)) return 0.0;
    return std::clamp(offset_deg, -MAX_AIM_OFFSET_DEG, MAX_AIM_OFFSET_DEG);
}

double round_to_hundredths(double value) {
    return round_decimals(value, 2);
}

double load_aim_offset(const fs::path& path) {
    std::error_code error;
    // A file that does not exist gives 0.0 with no message. A failure while checking for the file
    // gives 0.0 and a console line.
    if (!fs::exists(path, error)) {
        // A folder that cannot be searched is not the same as no calibration: say so.
        if (error)
            console("[!] Aim calibration ignored, " + path.string() + " is unreadable: " + error.message());
        return 0.0;
    }
    try {
        const Json document = parse_json(read_text_file(path.string()));
        // Every problem with the content is thrown into the catch below, so each one produces the
        // same message and 0.0. A missing key instead returns 0.0 quietly.
        if (!document.is_object()) throw std::runtime_error("not a JSON object");
        const Json* value = find_member(document, "aim_offset_deg");
        if (value == nullptr) return 0.0;
        const auto offset = as_number(*value);
        if (!offset || std::isnan(*offset)) throw std::runtime_error("aim_offset_deg is not a number");
        return clamp_aim_offset(*offset);
    } catch (const std::exception& problem) {
        console("[!] Aim calibration ignored, " + path.string() + " is unreadable: " + problem.what());
        return 0.0;
    }
}

void save_aim_offset(double offset_deg, const fs::path& path) {
    Json document = Json::object();
    // Clamped before writing, so a loaded value always matches what was saved.
    document["aim_offset_deg"] = clamp_aim_offset(offset_deg);
    atomic_write_text(path, dump_json(document, 1));
}

int shots_with_start_line(const std::vector<Json>& shots) {
    int count = 0;
    for (const Json& shot : shots) {
        // Counted exactly as offset_from_shots uses them, so a shortfall is never "0 more".
        if (auto angle = shot_value(shot, "horizontal_launch_angle_degrees"); angle && std::isfinite(*angle))
            ++count;
    }
    return count;
}

std::optional<double> offset_from_shots(const std::vector<Json>& shots) {
    std::vector<double> angles;
    for (const Json& shot : shots) {
        if (auto angle = shot_value(shot, "horizontal_launch_angle_degrees"); angle && std::isfinite(*angle))
            angles.push_back(*angle);
    }
    // Fewer than MIN_CALIBRATION_SHOTS finite angles gives no offset.
    if (static_cast<int>(angles.size()) < MIN_CALIBRATION_SHOTS) return std::nullopt;
    std::sort(angles.begin(), angles.end());
    const size_t n = angles.size();
    // With an even count, the two middle values are averaged; for ten shots that is angles[4] and
    // angles[5]. A median of 7 degrees is then clamped to 5.
    const double median = n % 2 == 1 ? angles[n / 2] : (angles[n / 2 - 1] + angles[n / 2]) / 2.0;
    return clamp_aim_offset(median);
}

std::optional<double> offset_from_geometry(std::optional<double> distance_ft,
                                           std::optional<double> lateral_in) {
    if (!distance_ft || !lateral_in || !std::isfinite(*distance_ft) || !std::isfinite(*lateral_in))
        return std::nullopt;
    // Example: 10 ft is 120 in. With a 2.1 in sideways offset, atan2(2.1, 120) is about 1.0
    // degree.
    const double distance_in = *distance_ft * 12.0;
    if (distance_in <= 0.0) return std::nullopt;
    return clamp_aim_offset(std::atan2(*lateral_in, distance_in) * 180.0 / M_PI);
}

std::string relabel_shot_name(const std::string& name, double corrected_hla_deg, double offset_deg) {
    // A zero offset, or a name containing Baby or Worm, leaves the name exactly as given.
    if (name.empty() || offset_deg == 0.0) return name;
    if (name.find("Baby") != std::string::npos || name.find("Worm") != std::string::npos) return name;
    std::vector<std::string> words;
    std::istringstream in(name);
    for (std::string word; in >> word;)
        words.push_back(word);
    // Names without a start word are not touched.
    if (std::none_of(words.begin(), words.end(), is_start_word)) return name;

    // The straight band is ±OGC_STRAIGHT_BAND_DEG and its edges count as Straight. With 3 degrees,
    // -4 gives Pull, 3 gives Straight and 3.1 gives Push.
    const char* start = corrected_hla_deg < -OGC_STRAIGHT_BAND_DEG  ? "Pull"
                        : corrected_hla_deg > OGC_STRAIGHT_BAND_DEG ? "Push"
                                                                    : "Straight";
    std::string result;
    // Rebuilds the name with single spaces and replaces every start word found.
    for (const std::string& word : words) {
        if (!result.empty()) result.push_back(' ');
        result += is_start_word(word) ? start : word;
    }
    return result;
}

namespace {

// Rotates the landing point (carry, offline) about the tee by -offset.
void rotate_landing(Json& section, const char* carry_key, const char* offline_key, double offset_deg) {
    // Nothing happens without an offline value. A missing or non-numeric carry is read as 0.
    if (!section.contains(offline_key)) return;
    auto value_of = [&](const char* key) {
        const Json* value = find_member(section, key);
        return value != nullptr ? as_number(*value).value_or(0.0) : 0.0;
    };
    const double carry = value_of(carry_key);
    const double offline = value_of(offline_key);
    // Rotates by -offset. With carry 100, offline 0 and offset 2, the result is carry ≈ 99.94 and
    // offline ≈ -3.49.
    const double a = -offset_deg * M_PI / 180.0;
    const double new_carry = carry * std::cos(a) - offline * std::sin(a);
    const double new_offline = carry * std::sin(a) + offline * std::cos(a);
    section[offline_key] = new_offline;
    // Carry is written only if it was already present, so no key is added.
    if (section.contains(carry_key)) section[carry_key] = new_carry;
}

} // namespace

Json apply_aim(const Json& shot, double offset_deg) {
    Json copy = shot;
    // Non-object shots come back as an unchanged copy.
    if (!copy.is_object()) return copy;
    std::optional<double> corrected;
    // A null or non-numeric angle leaves corrected empty. The landing point is still rotated, but
    // names are not re-worded.
    if (const Json* angle = find_member(copy, "horizontal_launch_angle_degrees");
        angle != nullptr && !angle->is_null()) {
        if (auto value = as_number(*angle)) {
            corrected = *value - offset_deg;
            copy["horizontal_launch_angle_degrees"] = *corrected;
        }
    }
    Json* ogc = copy.contains(OGC) ? &copy[OGC] : nullptr;
    if (ogc == nullptr || !ogc->is_object()) return copy;

    rotate_landing(*ogc, "carry_distance_meters", "offline_distance_meters", offset_deg);
    if (corrected && ogc->contains("shot_name")) {
        Json& name = (*ogc)["shot_name"];
        if (name.is_object()) {
            for (auto& [side, value] : name.items()) {
                if (!value.is_string()) continue;
                // Left-handed names read the start line mirrored, so the corrected angle is
                // negated.
                const double start = side == "right_handed" ? *corrected : -*corrected;
                value = relabel_shot_name(value.get<std::string>(), start, offset_deg);
            }
        } else if (name.is_string()) {
            name = relabel_shot_name(name.get<std::string>(), *corrected, offset_deg);
        }
    }
    // The imperial section gets the same rotation, using its own yard keys.
    if (ogc->contains(US_UNITS) && (*ogc)[US_UNITS].is_object())
        rotate_landing((*ogc)[US_UNITS], "carry_distance_yards", "offline_distance_yards", offset_deg);
    return copy;
}

Json aim_corrected_view(const Json& shot, double offset_deg) {
    // Non-object input becomes an empty object. Missing or wrong-typed sections are replaced by
    // empty objects, so callers can index them directly.
    if (!shot.is_object()) return Json::object();
    Json view = shot;
    Json& ogc = view[OGC];
    if (!ogc.is_object()) ogc = Json::object();
    Json& us = ogc[US_UNITS];
    if (!us.is_object()) us = Json::object();
    // A zero offset skips the second copy that apply_aim would make.
    if (offset_deg == 0.0) return view;
    return apply_aim(view, offset_deg);
}

} // namespace twk
