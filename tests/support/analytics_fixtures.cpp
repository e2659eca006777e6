/*
 * Builds shot records for analytics tests on top of make_shot. spec_shot overwrites the fields the
 * analytics read with chosen values. realistic_bag_history draws a seeded history of noisy full
 * swings for each club of a fixed bag, and every record goes through spec_shot, so the top-level
 * SI values and their open_golf_coach copies agree.
 */
#include "support/analytics_fixtures.h"

#include "support/test_support.h"

#include <random>

namespace twk::testing {

Json spec_shot(const ShotSpec& spec, int seed) {
    Json shot = make_shot(seed, spec.club);
    // Dividing by the mph-per-m/s factor makes the SI speed match the mph copy set below.
    shot["ball_speed_meters_per_second"] = spec.ball_mph / 2.2369362920544025;
    shot["vertical_launch_angle_degrees"] = spec.launch;
    shot["total_spin_rpm"] = spec.spin;
    shot["spin_axis_degrees"] = spec.axis;
    Json& us = shot["open_golf_coach"]["us_customary_units"];
    us["ball_speed_mph"] = spec.ball_mph;
    us["carry_distance_yards"] = spec.carry;
    // Spin and axis also live under open_golf_coach; both copies are set, so either reader sees
    // the spec.
    shot["open_golf_coach"]["total_spin_rpm"] = spec.spin;
    shot["open_golf_coach"]["spin_axis_degrees"] = spec.axis;
    return shot;
}

const std::vector<BagClub>& realistic_bag() {
    static const std::vector<BagClub> bag = {
        {"Driver", 158, 12.0, 2600, 262}, {"3 Wood", 148, 11.5, 3400, 240},
        {"5 Wood", 140, 12.5, 4100, 225}, {"3 Hybrid", 134, 13.0, 4400, 212},
        {"4 Iron", 127, 13.5, 4700, 200}, {"5 Iron", 121, 14.5, 5300, 188},
        {"6 Iron", 115, 16.0, 6100, 176}, {"7 Iron", 109, 17.5, 6900, 164},
        {"8 Iron", 103, 19.5, 7700, 151}, {"9 Iron", 97, 21.5, 8400, 139},
        {"PW", 91, 24.0, 9100, 126},      {"GW", 85, 26.5, 9500, 112},
        {"SW", 79, 29.0, 10000, 98},      {"LW", 72, 32.0, 10400, 84},
    };
    return bag;
}

std::vector<Json> realistic_bag_history(int swings_per_club, int seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<Json> shots;
    int n = 0;
    for (const BagClub& club : realistic_bag()) {
        for (int i = 0; i < swings_per_club; ++i) {
            // Carry scales with this swing's speed: a 7 Iron hit at 111.18 mph instead of 109
            // carries 164 × 111.18 / 109 ≈ 167.3 yards before noise.
            const double speed = club.ball_mph * (1.0 + 0.025 * noise(random));
            ShotSpec spec{club.name,
                          speed,
                          club.launch + 1.2 * noise(random),
                          club.spin * (1.0 + 0.06 * noise(random)),
                          club.carry * speed / club.ball_mph + 2.5 * noise(random),
                          1.5 + 2.0 * noise(random)};
            // seed × 100000 + n gives each shot its own make_shot seed and id. Seed 1 with 5
            // swings per club gives 100000 to 100069.
            shots.push_back(spec_shot(spec, seed * 100000 + n++));
        }
    }
    return shots;
}

} // namespace twk::testing
