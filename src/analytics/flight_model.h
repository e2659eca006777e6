#pragma once

#include <filesystem>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace twk {

// A point-mass ball in still air with spin-dependent drag and lift. It exists to compare launch
// conditions with each other at the same ball speed, so its own bias cancels out: its carry is
// never compared with the carry the device reports.

inline constexpr double GRAVITY = 9.81;
inline constexpr double AIR_DENSITY = 1.225;
inline constexpr double BALL_MASS = 0.04593;
inline constexpr double BALL_RADIUS = 0.02135;
inline constexpr double BALL_AREA = std::numbers::pi * BALL_RADIUS * BALL_RADIUS;
inline constexpr double DT = 0.01;
inline constexpr int MAX_STEPS = 2500;
inline constexpr double MPH_TO_MS = 0.44704;
inline constexpr double M_TO_YD = 1.09361;
inline constexpr double SPIN_DECAY_SECONDS = 24.5;

// Carry in yards: the horizontal distance from the tee where the ball first comes back down to
// the ground. Roll and bounce are not modelled.
double carry_yards(double ball_speed_mph, double vla_deg, double spin_rpm, double spin_axis_deg = 0.0,
                   double hla_deg = 0.0);

// Straight flights (no spin axis, no horizontal angle) computed together. Each result is
// bit-for-bit what carry_yards gives for the same inputs; flying several balls side by side
// only lets the processor overlap their arithmetic.
struct Launch {
    double ball_speed_mph = 0.0;
    double vla_deg = 0.0;
    double spin_rpm = 0.0;
};
void carry_yards_straight(std::span<const Launch> launches, std::span<double> carries);

// The same, remembering every flight for the life of the process. A stored swing never
// changes, and the Index flies every stored swing on every read, so after the first read only
// the newest shots are flown. The results depend on the launch values alone, so nothing here
// ever needs to be forgotten for correctness; the memory is bounded all the same.
void remembered_carries(std::span<const Launch> launches, std::span<double> carries);
inline constexpr size_t REMEMBERED_CARRIES_LIMIT = 500'000;

// The sweep grids of the optimum table.
inline constexpr double SWEEP_VLA_FIRST = 10.0;
inline constexpr double SWEEP_VLA_STEP = 0.5;
inline constexpr int SWEEP_VLA_COUNT = 71;
inline constexpr double SWEEP_SPIN_FIRST = 1000.0;
inline constexpr double SWEEP_SPIN_STEP = 250.0;
inline constexpr int SWEEP_SPIN_COUNT = 21;
inline constexpr int TABLE_SPEED_FIRST = 40;
inline constexpr int TABLE_SPEED_STEP = 2;
inline constexpr int TABLE_SPEED_COUNT = 76;

struct OptimumLaunch {
    double vla_deg = 0.0;
    double spin_rpm = 0.0;
    double carry_yd = 0.0;
};

// The launch angle and spin that carry farthest at this ball speed, swept over the grids with
// the angle in the outer loop; the earliest pair wins a tie. Curved shots are not swept because
// curvature only shortens carry.
OptimumLaunch sweep_optimum(double ball_speed_mph);

inline constexpr const char* OPTIMUM_TABLE_NAME = "efficiency_optimum_carry.csv";

// The table the program ships: <bundle>/data/efficiency_optimum_carry.csv.
std::filesystem::path optimum_table_path();

// The whole table as the generator writes it: a header row, then one row per ball speed.
std::string optimum_table_text();

// Rewrites the table file from the current model, creating its folder when missing.
void generate_table(const std::filesystem::path& path = optimum_table_path());

// The launch-optimal carry by ball speed, as read from the table (only the speed and carry
// columns are used).
class OptimumTable {
public:
    // Throws OsError when the file cannot be read and std::runtime_error when it is malformed.
    static OptimumTable load(const std::filesystem::path& path);
    static OptimumTable parse(const std::string& text, const std::string& origin);

    // Linear interpolation between the rows that bracket the speed; never extrapolated.
    double optimum(double ball_speed_mph) const;

    size_t size() const { return speeds_.size(); }

private:
    std::vector<double> speeds_;
    std::vector<double> carries_;
};

// The table at this path, loaded on first use and kept for the life of the process. A failed
// load is not remembered, so a table put in place later is found.
const OptimumTable& cached_optimum_table(const std::filesystem::path& path = optimum_table_path());

// Launch-optimal carry in yards at this ball speed, from the shipped table.
double model_optimum(double ball_speed_mph);
double model_optimum(double ball_speed_mph, const std::filesystem::path& table_path);

} // namespace twk
