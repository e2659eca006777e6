/*
 * Estimates whether a shot's reported smash factor sits on a clamp of the device's impact model,
 * and watches incoming shots for drift away from the constants that estimate uses.
 * compute_smash_confidence picks an impact band by ball speed and subtracts launch, spin and
 * low-spin penalties from the band's base COR. It then compares the result with the COR floor and
 * ceiling from the header. OgcModelSync keeps one flag across calls, so it reports a mismatch once
 * and then stays silent.
 */
#include "analytics/plausibility.h"

#include "core/text.h"
#include "records/shot_record.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace twk {

namespace {

// One row per ball-speed range; the first row whose max_ball_speed reaches the shot's speed
// applies.
struct ImpactBand {
    double max_ball_speed;
    double base_cor;
    double optimal_launch;
    double launch_tolerance;
    double optimal_spin;
    double spin_tolerance;
};

// The rows must stay in ascending max_ball_speed order, with an infinite last entry, because the
// lookup stops at the first match.
constexpr ImpactBand OGC_IMPACT_BANDS[] = {
    {40.0, 0.55, 28.0, 15.0, 9000.0, 4000.0},
    {50.0, 0.66, 20.0, 12.0, 7000.0, 2500.0},
    {60.0, 0.72, 16.0, 10.0, 5000.0, 2000.0},
    {std::numeric_limits<double>::infinity(), 0.83, 12.0, 8.0, 2500.0, 1500.0},
};

} // namespace

SmashConfidence compute_smash_confidence(double ball_speed, double launch, double spin) {
    // Any non-finite or non-positive input gives a default result: not clamped, with no COR and no
    // margin.
    if (!std::isfinite(ball_speed) || !std::isfinite(launch) || !std::isfinite(spin)) return {};
    if (ball_speed <= 0.0) return {};
    launch = std::clamp(launch, -5.0, 70.0);
    spin = std::max(spin, 0.0);

    // Speeds below 5 are looked up as 5, and every finite speed lands in some band because the
    // last row is infinite. For example, 45 picks the second row (max 50).
    const double band_speed = std::max(ball_speed, 5.0);
    const ImpactBand* band = &OGC_IMPACT_BANDS[std::size(OGC_IMPACT_BANDS) - 1];
    for (const ImpactBand& candidate : OGC_IMPACT_BANDS) {
        if (candidate.max_ball_speed >= band_speed) {
            band = &candidate;
            break;
        }
    }

    // Each deviation is divided by the band tolerance and capped at 3 tolerances, so readings far
    // from optimum cannot push a penalty without bound. Spin below the optimum is judged against
    // 1.5 times the tolerance, so it costs less than the same excess above.
    const double launch_penalty =
        std::pow(std::min(std::abs(launch - band->optimal_launch) / band->launch_tolerance, 3.0), 1.25) *
        0.06;
    const double tolerance = std::max(band->spin_tolerance, 1.0);
    const double n = spin >= band->optimal_spin
                         ? std::min((spin - band->optimal_spin) / tolerance, 3.0)
                         : std::min((band->optimal_spin - spin) / (tolerance * 1.5), 3.0);
    const double spin_penalty = std::pow(n, 1.15) * 0.08;
    // This extra penalty applies only under 1200 rpm and grows to 0.05 at zero spin.
    const double knuckle_penalty = spin < 1200.0 ? std::pow((1200.0 - spin) / 1200.0, 1.3) * 0.05 : 0.0;

    const double raw = band->base_cor - launch_penalty - spin_penalty - knuckle_penalty;
    SmashConfidence result;
    result.clamped = raw < OGC_MIN_EFFECTIVE_COR || raw > OGC_DRIVER_COR_LIMIT;
    result.raw_cor = raw;
    // The margin is the distance to the nearer limit, and it is negative whenever the result is
    // clamped.
    result.margin = std::min(raw - OGC_MIN_EFFECTIVE_COR, OGC_DRIVER_COR_LIMIT - raw);
    return result;
}

SmashConfidence compute_smash_confidence(const Json* ball_speed, const Json* launch, const Json* spin) {
    double values[3] = {0.0, 0.0, 0.0};
    const Json* inputs[3] = {ball_speed, launch, spin};
    for (int i = 0; i < 3; ++i) {
        // Absent or null members stay 0 instead of failing. A missing ball speed then reaches the
        // non-positive check and gives the default result.
        if (inputs[i] == nullptr || inputs[i]->is_null()) continue;
        const auto number = as_number(*inputs[i]);
        // A present value that as_number cannot read makes the whole result unknown.
        if (!number) return {};
        values[i] = *number;
    }
    return compute_smash_confidence(values[0], values[1], values[2]);
}

SmashConfidence smash_confidence_of(const Json& shot) {
    return compute_smash_confidence(find_member(shot, "ball_speed_meters_per_second"),
                                    find_member(shot, "vertical_launch_angle_degrees"),
                                    find_member(shot, "total_spin_rpm"));
}

bool OgcModelSync::verify_ogc_model_sync(const Json& shot) {
    // After one warning, every later call returns false without looking at the shot.
    if (warned_) return false;
    const Json* source = find_member(shot, "_source");
    // Shots whose source is "gspro", and shots without a coach section, are not checked and count
    // as in sync.
    if (source != nullptr && source->is_string() && source->get_ref<const std::string&>() == "gspro")
        return true;
    if (coach_section(shot) == nullptr) return true;

    const auto ball = shot_value(shot, "ball_speed_meters_per_second");
    const auto club = coach_value(shot, "club_speed_meters_per_second");
    const auto smash = coach_value(shot, "smash_factor");
    for (const auto& value : {ball, club, smash}) {
        // A missing, non-finite or non-positive value skips the check rather than raising a
        // warning.
        if (!value || !std::isfinite(*value) || *value <= 0.0) return true;
    }

    // The device's club speed is expected to equal ball speed divided by smash; a gap above 1e-6
    // means its clubhead relation no longer matches.
    if (std::abs(*ball / *smash - *club) > 1e-06) {
        console("[OGC SYNC] club_speed != ball_speed/smash (ball=" + format_number("%.4f", *ball) +
                " smash=" + format_number("%.6f", *smash) + " club=" + format_number("%.4f", *club) +
                "). Upstream clubhead model changed; smash clamp detection may be stale.");
        warned_ = true;
        return false;
    }
    // When the model predicts a clamp, the reported smash must equal one of the two boundary smash
    // values derived from the COR floor and ceiling; any other value triggers the warning.
    if (smash_confidence_of(shot).clamped && std::abs(*smash - OGC_SMASH_AT_COR_FLOOR) > 1e-09 &&
        std::abs(*smash - OGC_SMASH_AT_COR_CEILING) > 1e-09) {
        console("[OGC SYNC] predicted clamp but smash=" + format_number("%.9f", *smash) +
                " is not a boundary value (" + format_number("%.9f", OGC_SMASH_AT_COR_FLOOR) + " / " +
                format_number("%.9f", OGC_SMASH_AT_COR_CEILING) + "). Re-check OGC constants.");
        warned_ = true;
        return false;
    }
    return true;
}

} // namespace twk
