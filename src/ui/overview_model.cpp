/*
 * Turns shot records and display values into the numbers and text the overview shows. shot_numbers
 * and current_numbers fill a ShotNumbers, reading every missing or non-finite value as zero.
 * collect_club_shots gathers those numbers for one club's non-excluded shots, and dispersion_of
 * summarises them into carry and lateral half-widths for a 90% region and a plot range. The text
 * helpers turn signed angles and distances into unsigned values with side letters or words, using
 * fixed thresholds around zero.
 */
#include "ui/overview_model.h"

#include "records/shot_record.h"
#include "ui/display_shots.h"
#include "ui/number_text.h"

#include <algorithm>
#include <cmath>

namespace twk::ui::overview {

namespace {

// An empty or non-finite value becomes 0, so a missing reading and a true zero look the same
// afterwards.
double finite_or_zero(std::optional<double> value) {
    return value && std::isfinite(*value) ? *value : 0.0;
}
double finite_or_zero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// true, or any non-zero number, excludes a shot; strings and other types never do.
bool is_excluded(const Json& shot) {
    const Json* value = present(&shot, "excluded");
    if (value == nullptr) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0.0;
    return false;
}

} // namespace

ShotNumbers shot_numbers(const Json& shot) {
    ShotNumbers n;
    n.carry = finite_or_zero(us_value(shot, "carry_distance_yards"));
    n.total = finite_or_zero(us_value(shot, "total_distance_yards"));
    n.ball_speed = finite_or_zero(us_value(shot, "ball_speed_mph"));
    n.club_speed = finite_or_zero(us_value(shot, "club_speed_mph"));
    n.smash = finite_or_zero(coach_value(shot, "smash_factor"));
    n.launch_angle = finite_or_zero(shot_value(shot, "vertical_launch_angle_degrees"));
    n.horizontal_launch = finite_or_zero(shot_value(shot, "horizontal_launch_angle_degrees"));
    // The section's spin first; the top-level copy only stands in when the section has none.
    n.total_spin = finite_or_zero(coach_value(shot, "total_spin_rpm"));
    // A section spin of exactly 0, or one that is missing, falls back to the top-level value.
    if (n.total_spin == 0.0) n.total_spin = finite_or_zero(shot_value(shot, "total_spin_rpm"));
    n.spin_axis = finite_or_zero(coach_value(shot, "spin_axis_degrees"));
    n.apex = finite_or_zero(us_value(shot, "peak_height_yards"));
    n.offline = finite_or_zero(us_value(shot, "offline_distance_yards"));
    return n;
}

// Built from the shown values, except horizontal launch, which is read from the shot itself.
ShotNumbers current_numbers(const Json& shot, const ShotValues& values) {
    ShotNumbers n;
    n.carry = finite_or_zero(values.carry);
    n.total = finite_or_zero(values.total);
    n.ball_speed = finite_or_zero(values.ball_speed);
    n.club_speed = finite_or_zero(values.club_speed);
    n.smash = finite_or_zero(values.smash);
    n.launch_angle = finite_or_zero(values.vertical_launch);
    n.horizontal_launch = finite_or_zero(shot_value(shot, "horizontal_launch_angle_degrees"));
    n.total_spin = finite_or_zero(values.total_spin);
    n.spin_axis = finite_or_zero(values.spin_axis);
    n.apex = finite_or_zero(values.apex);
    n.offline = finite_or_zero(values.offline);
    return n;
}

std::string side_text(double value) {
    if (!std::isfinite(value)) return "\u2014";
    // Within ±0.12 the value shows as "0.0" with no side: −3.46 gives "3.5L", and 0.1 gives "0.0".
    if (std::abs(value) <= 0.12) return "0.0";
    return fixed(std::abs(value), 1) + (value > 0 ? "R" : "L");
}

std::string hla_text(double degrees) {
    if (!std::isfinite(degrees)) return "\u2014";
    // The near-zero band is narrower here (±0.05), and the side follows the degree sign after a
    // space, as in "1.2° R".
    if (std::abs(degrees) < 0.05) return "0.0\u00b0";
    return fixed(std::abs(degrees), 1) + "\u00b0 " + (degrees > 0 ? "R" : "L");
}

// A negative curve past 1.5 counts as a draw and a positive one as a fade; direction_text uses the
// same ±1.5 bounds.
Bucket shape_bucket(double curve) {
    if (curve < -1.5) return Bucket::draw;
    if (curve > 1.5) return Bucket::fade;
    return Bucket::straight;
}

const char* bucket_name(Bucket bucket) {
    switch (bucket) {
    case Bucket::draw:
        return "Draw";
    case Bucket::fade:
        return "Fade";
    case Bucket::straight:
        break;
    }
    // Any value that is neither draw nor fade is named Straight.
    return "Straight";
}

std::string direction_text(double curve) {
    if (curve < -1.5) return "Right \u2192 Left";
    if (curve > 1.5) return "Left \u2192 Right";
    return "Minimal curve";
}

std::string movement_text(double curve) {
    std::string text = fixed(std::abs(curve), 1) + " yds";
    // No side letter within ±0.12, so 0.1 gives "0.1 yds".
    if (curve > 0.12)
        text += " R";
    else if (curve < -0.12)
        text += " L";
    return text;
}

// The path bounds are ±0.7 and the face bound is 0.6. A path of 2.1 with face to path −1.0 gives
// "In-to-out delivery · face closed to path".
std::string delivery_takeaway(const ShotValues& values) {
    if (!values.club_path_known && !values.face_to_path_known)
        return "Club delivery not reported by this source";
    std::string path;
    if (!values.club_path_known)
        path = "Path not reported";
    else if (values.club_path > 0.7)
        path = "In-to-out delivery";
    else if (values.club_path < -0.7)
        path = "Out-to-in delivery";
    else
        path = "Neutral path";
    std::string face;
    if (!values.face_to_path_known)
        face = "face not reported";
    else if (std::abs(values.face_to_path) <= 0.6)
        face = "face nearly square to path";
    else if (values.face_to_path > 0)
        face = "face open to path";
    else
        face = "face closed to path";
    return path + " \u00b7 " + face;
}

std::string path_text(double path, bool known) {
    if (!known) return "not measured";
    // A path of exactly 0 reads as in→out, and in face_text an angle of 0 reads as open.
    return fixed(std::abs(path), 1) + "\u00b0 " + (path >= 0 ? "in\u2192out" : "out\u2192in");
}

std::string face_text(double angle, bool known) {
    if (!known) return "not measured";
    return fixed(std::abs(angle), 1) + "\u00b0 " + (angle >= 0 ? "open" : "closed");
}

std::string axis_text(double axis) {
    return fixed(std::abs(axis), 1) + "\u00b0 " + (axis > 0 ? "R" : "L");
}

// The current shot's own club wins; current_club is used only when there is no shot object or its
// club text is empty.
std::string page_club(const Json* current_shot, const std::string& current_club) {
    if (current_shot != nullptr && current_shot->is_object()) {
        std::string club = plain_member_text(*current_shot, "club");
        if (!club.empty()) return club;
    }
    return current_club;
}

void collect_club_shots(DisplayShots& shots, const Json& stored_shots, const std::string& club, int selected,
                        const ShotNumbers& current, std::vector<ClubShot>& out) {
    out.clear();
    if (!stored_shots.is_array()) return;
    // Indices past the end of either list are ignored, so both lists are read only where they
    // overlap.
    const size_t count = std::min(shots.size(), stored_shots.size());
    // The club and the exclusion are never corrected, so they are read from the stored records
    // and only the club's own shots need their corrected views.
    auto gather = [&](bool any_club) {
        for (size_t i = 0; i < count; ++i) {
            const Json& stored = stored_shots[i];
            if (!stored.is_object() || is_excluded(stored)) continue;
            if (!any_club && plain_member_text(stored, "club") != club) continue;
            const bool is_current = static_cast<int>(i) == selected;
            // The selected shot takes the numbers passed in, not numbers re-read from its record.
            out.push_back(ClubShot{i, is_current ? current : shot_numbers(shots.at(i))});
        }
    };
    gather(false);
    // When the club has no eligible shots, every non-excluded shot is used instead.
    if (out.empty()) gather(true);
}

double mean_of(const std::vector<double>& values) {
    if (values.empty()) return 0.0;
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

// The population deviation (dividing by n); fewer than two values give 0.
double deviation_of(const std::vector<double>& values) {
    if (values.size() < 2) return 0.0;
    const double mean = mean_of(values);
    double sum = 0.0;
    for (double v : values)
        sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size()));
}

// The radius of a two-dimensional standard normal that holds 90% of its mass: sqrt(−2 ln 0.1) ≈
// 2.146.
double confidence_k() {
    return std::sqrt(-2.0 * std::log(1.0 - 0.9));
}

Dispersion dispersion_of(const std::vector<double>& carries, const std::vector<double>& offlines) {
    Dispersion d;
    if (carries.empty()) return d;
    d.mean_carry = mean_of(carries);
    d.mean_offline = mean_of(offlines);
    const bool single = carries.size() == 1;
    // A single shot gets fixed spreads of 2.5 yds in carry and 2.0 yds offline, since its
    // deviation would be 0.
    const double sc = single ? 2.5 : deviation_of(carries);
    const double so = single ? 2.0 : deviation_of(offlines);
    const double k = confidence_k();
    // Spreads below 1.5 in carry and 1.0 offline are raised to those floors before scaling.
    d.carry_half = k * std::max(1.5, sc);
    d.lateral_half = k * std::max(1.0, so);
    const auto [smallest, largest] = std::minmax_element(carries.begin(), carries.end());
    const double raw_min = std::min(*smallest, d.mean_carry - d.carry_half);
    const double raw_max = std::max(*largest, d.mean_carry + d.carry_half);
    // The carry range spans at least 8 and is padded by 6% on each side. For carries {150, 160}:
    // SD 5, half 10.73, range 144.27 to 165.73, pad 1.29, giving 142.98 to 167.02.
    const double span = std::max(8.0, raw_max - raw_min);
    const double pad = 0.06 * span;
    d.cmin = raw_min - pad;
    d.cmax = raw_max + pad;
    double widest = 0.0;
    for (double off : offlines)
        widest = std::max(widest, std::abs(off));
    // Lateral extent is 5% more than the largest of 5, the widest |offline| and the mean's
    // distance plus its half-width.
    d.omax = 1.05 * std::max({5.0, widest, std::abs(d.mean_offline) + d.lateral_half});
    return d;
}

int ShapeMix::count(Bucket bucket) const {
    switch (bucket) {
    case Bucket::draw:
        return draw;
    case Bucket::fade:
        return fade;
    case Bucket::straight:
        break;
    }
    return straight;
}

int mix_percent(int count, int total) {
    if (total <= 0) return 0;
    // Rounds with the current rounding mode: 1 of 3 gives 33 and 2 of 3 gives 67; a total of zero
    // or less gives 0.
    return static_cast<int>(std::nearbyint(100.0 * count / total));
}

std::string spread_text(const std::vector<double>& values, const char* unit, int decimals) {
    // Fewer than two values have no spread to show.
    if (values.size() < 2) return "SD \u2014";
    const double sigma = deviation_of(values);
    if (decimals == 0) return "SD " + fixed(sigma, 0) + " " + unit;
    return "SD " + fixed(sigma, decimals) + " " + unit;
}

} // namespace twk::ui::overview
