/*
 * Simulates a golf ball's flight in fixed time steps under gravity, spin-dependent drag and lift.
 * carry_yards flies one ball, and carry_yards_straight interleaves many straight flights through
 * the same launch and step functions. remembered_carries puts a process-wide memory, keyed by the
 * launch's exact bits and guarded by a mutex, in front of carry_yards_straight. sweep_optimum
 * searches an angle and spin grid for the longest carry, and optimum_table_text writes one such
 * row per speed as CSV. OptimumTable parses that CSV and interpolates by speed, and
 * cached_optimum_table keeps each loaded table per path.
 */
#include "analytics/flight_model.h"

#include "analytics/decimal_round.h"
#include "core/atomic_file.h"
#include "core/json.h"
#include "core/user_data.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace twk {

namespace {

constexpr double DEG_TO_RAD = std::numbers::pi / 180.0;
// Below this speed the ball is as good as stopped and only gravity is applied.
constexpr double AERO_MIN_SPEED = 0.5;
// The first steps never end a flight, so a ball launched from the ground is not stopped at once.
constexpr int MIN_STEPS_BEFORE_LANDING = 10;

// One ball in flight. x is to the right, y up and z along the target line, down-range negative.
struct Flight {
    // Positions are in metres and velocities in metres per second. y is the height of the ball's
    // centre, which is why a flight starts at BALL_RADIUS.
    double x = 0.0, y = 0.0, z = 0.0;
    double vx = 0.0, vy = 0.0, vz = 0.0;
    double spin = 0.0;
    // The lift direction is fixed at launch. An axis of 0 puts all lift upward, a positive axis
    // tilts it toward +x, and 90 degrees makes it wholly sideways.
    double lift_x = 0.0, lift_y = 0.0; // sine and cosine of the spin axis
    int step = 0;
};

// Example: 100 mph gives 44.704 m/s. With both angles 0, all of it goes into vz as -44.704, which
// is down-range. A positive hla turns the ball toward +x.
Flight launch(double ball_speed_mph, double vla_deg, double spin_rpm, double spin_axis_deg, double hla_deg) {
    const double speed = ball_speed_mph * MPH_TO_MS;
    const double vla = vla_deg * DEG_TO_RAD;
    const double hla = hla_deg * DEG_TO_RAD;
    const double axis = spin_axis_deg * DEG_TO_RAD;
    Flight f;
    f.vx = speed * std::cos(vla) * std::sin(hla);
    f.vy = speed * std::sin(vla);
    f.vz = -speed * std::cos(vla) * std::cos(hla);
    // Starting at the radius lets the landing test in advance compare against the launch height.
    f.y = BALL_RADIUS;
    f.spin = spin_rpm;
    f.lift_x = std::sin(axis);
    f.lift_y = std::cos(axis);
    return f;
}

// Advances one time step; true when the flight is over (it has landed or run out of steps).
inline bool advance(Flight& f, double spin_decay) {
    // Velocity is updated before position, so each step moves the ball with the new velocity.
    const double v = std::sqrt(f.vx * f.vx + f.vy * f.vy + f.vz * f.vz);
    if (v > AERO_MIN_SPEED) {
        f.spin = f.spin * spin_decay;
        // The rpm is converted to rad/s, and s is the spin ratio, capped at 0.6. Example: at 3000
        // rpm and v = 60 m/s, omega = 314.16 and s is about 0.112. That gives cd of about 0.2625
        // (the speed term is 0 at 60 m/s) and cl of about 0.196.
        const double omega = f.spin * 2.0 * std::numbers::pi / 60.0;
        const double s = std::min(0.6, BALL_RADIUS * omega / v);
        // The speed term grows as the ball slows. v is floored at 10 m/s, so the term is at most
        // 0.05 × 5 = 0.25, and the clamp then bounds cd to 0.12–0.6.
        const double cd = std::clamp(0.22 + 0.38 * s + 0.05 * (60.0 / std::max(v, 10.0) - 1.0), 0.12, 0.6);
        const double cl = std::min(0.27, 0.09 + 0.95 * s);
        const double pressure = 0.5 * AIR_DENSITY * BALL_AREA;
        const double drag = pressure * cd * (v * v);
        const double lift = pressure * cl * (v * v);
        // Drag opposes the velocity, while lift acts only along the fixed lift_x and lift_y. The
        // lift does not turn with the flight path and never acts along z.
        const double ax = -drag * (f.vx / v) / BALL_MASS + lift * f.lift_x / BALL_MASS;
        const double ay = -GRAVITY - drag * (f.vy / v) / BALL_MASS + lift * f.lift_y / BALL_MASS;
        const double az = -drag * (f.vz / v) / BALL_MASS;
        f.vx += ax * DT;
        f.vy += ay * DT;
        f.vz += az * DT;
    } else {
        f.vy -= GRAVITY * DT;
    }
    f.x += f.vx * DT;
    f.y += f.vy * DT;
    f.z += f.vz * DT;
    // The landing test uses the step count before its increment. A landing is caught on the first
    // step at or below the radius, with no interpolation back to the crossing. The MAX_STEPS limit
    // of 2500 equals 25 simulated seconds at DT 0.01.
    const bool landed = f.y <= BALL_RADIUS && f.step > MIN_STEPS_BEFORE_LANDING;
    ++f.step;
    return landed || f.step >= MAX_STEPS;
}

// Sideways distance counts toward carry, since x and z are combined into one horizontal distance.
double carry_of(const Flight& f) {
    return std::sqrt(f.x * f.x + f.z * f.z) * M_TO_YD;
}

const double SPIN_DECAY = std::exp(-DT / SPIN_DECAY_SECONDS);

} // namespace

double carry_yards(double ball_speed_mph, double vla_deg, double spin_rpm, double spin_axis_deg,
                   double hla_deg) {
    Flight f = launch(ball_speed_mph, vla_deg, spin_rpm, spin_axis_deg, hla_deg);
    while (!advance(f, SPIN_DECAY)) {
    }
    return carry_of(f);
}

void carry_yards_straight(std::span<const Launch> launches, std::span<double> carries) {
    if (carries.size() < launches.size())
        throw std::invalid_argument("carry_yards_straight: output too short");
    // One step of one ball is a chain of dependent square roots and divisions; eight balls in
    // turn give the processor independent work to overlap. A lane whose ball lands takes the
    // next launch at once, so short and long flights never wait for each other.
    constexpr size_t LANES = 8;
    std::array<Flight, LANES> flights{};
    std::array<size_t, LANES> owner{};
    std::array<bool, LANES> busy{};
    // next is the index of the next launch to hand out, and in_flight counts the busy lanes. With
    // no launches, every lane stays idle and the loop below never runs.
    size_t next = 0;
    size_t in_flight = 0;
    const auto load = [&](size_t lane) {
        if (next >= launches.size()) {
            busy[lane] = false;
            return;
        }
        const Launch& l = launches[next];
        // An axis and hla of 0 match carry_yards' defaults. With the same launch, advance and
        // SPIN_DECAY, the results are bit-identical.
        flights[lane] = launch(l.ball_speed_mph, l.vla_deg, l.spin_rpm, 0.0, 0.0);
        owner[lane] = next++;
        busy[lane] = true;
        ++in_flight;
    };
    for (size_t lane = 0; lane < LANES; ++lane)
        load(lane);
    while (in_flight > 0) {
        for (size_t lane = 0; lane < LANES; ++lane) {
            if (!busy[lane] || !advance(flights[lane], SPIN_DECAY)) continue;
            // Results go to the launch's own index, so the output order follows the input however
            // the flights finish.
            carries[owner[lane]] = carry_of(flights[lane]);
            --in_flight;
            load(lane);
        }
    }
}

namespace {

// Raw bit patterns make matching exact: 0.0 and -0.0 are different keys, and no tolerance applies.
struct LaunchKey {
    std::uint64_t speed, angle, spin;
    bool operator==(const LaunchKey&) const = default;
};

LaunchKey key_of(const Launch& launch) {
    return {std::bit_cast<std::uint64_t>(launch.ball_speed_mph), std::bit_cast<std::uint64_t>(launch.vla_deg),
            std::bit_cast<std::uint64_t>(launch.spin_rpm)};
}

// Spreads the input bits so that the low bits kept by mask_ depend on all of them. index_of chains
// it over spin, then angle, then speed.
std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
}

// Carries by exact launch values in one flat array with linear probing: a lookup touches one
// cache line, which matters when the whole history is looked up on every read.
class FlightMemory {
public:
    // Probing stops at the first unused slot. Only clear ever empties a slot, so no tombstones are
    // needed. The table is kept at most half full, so the loop always ends.
    const double* find(const LaunchKey& key) const {
        if (slots_.empty()) return nullptr;
        for (size_t i = index_of(key);; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (!slot.used) return nullptr;
            if (slot.key == key) return &slot.carry;
        }
    }

    void insert(const LaunchKey& key, double carry) {
        // Growth happens before the load would pass one half. The first insert grows from 0 to
        // 1024 slots, and sizes stay powers of two so mask_ = size − 1.
        if ((count_ + 1) * 2 > slots_.size()) grow();
        for (size_t i = index_of(key);; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            // An existing key is overwritten in place, leaving count_ unchanged.
            if (slot.used && !(slot.key == key)) continue;
            if (!slot.used) ++count_;
            slot = {key, carry, true};
            return;
        }
    }

    size_t size() const { return count_; }
    void clear() {
        slots_.clear();
        mask_ = 0;
        count_ = 0;
    }

private:
    struct Slot {
        LaunchKey key{};
        double carry = 0.0;
        bool used = false;
    };
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;

    size_t index_of(const LaunchKey& key) const {
        return static_cast<size_t>(mix(key.speed ^ mix(key.angle ^ mix(key.spin)))) & mask_;
    }

    // Rehashes every used slot into twice as many slots. The inner inserts cannot trigger another
    // grow, because the old count fits in half of the new size.
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<size_t>(1024, old.size() * 2), Slot{});
        mask_ = slots_.size() - 1;
        count_ = 0;
        for (const Slot& slot : old) {
            if (slot.used) insert(slot.key, slot.carry);
        }
    }
};

} // namespace

// Looks up under the lock, flies the misses without it, then stores them under the lock again. Two
// threads may fly the same launch at once and both store it, which is harmless because a carry
// depends only on its launch. A launch repeated within one call is flown once for each repeat.
void remembered_carries(std::span<const Launch> launches, std::span<double> carries) {
    if (carries.size() < launches.size()) throw std::invalid_argument("remembered_carries: output too short");
    static std::mutex lock;
    static FlightMemory flown;

    std::vector<Launch> unknown;
    std::vector<size_t> unknown_at;
    {
        const std::lock_guard guard(lock);
        for (size_t i = 0; i < launches.size(); ++i) {
            if (const double* carry = flown.find(key_of(launches[i]))) {
                carries[i] = *carry;
            } else {
                unknown.push_back(launches[i]);
                unknown_at.push_back(i);
            }
        }
    }
    if (unknown.empty()) return;
    // The flights run outside the lock so that another reader is never held up by them.
    std::vector<double> fresh(unknown.size());
    carry_yards_straight(unknown, fresh);
    const std::lock_guard guard(lock);
    // Rather than evicting entries one by one, the whole memory is dropped. Example: with 499,990
    // stored and 20 fresh, it is cleared and only the 20 are kept.
    if (flown.size() + fresh.size() > REMEMBERED_CARRIES_LIMIT) flown.clear();
    for (size_t i = 0; i < unknown.size(); ++i) {
        carries[unknown_at[i]] = fresh[i];
        flown.insert(key_of(unknown[i]), fresh[i]);
    }
}

// The grid has 71 angles from 10 to 45 degrees and 21 spins from 1000 to 6000 rpm, which makes
// 1491 flights per speed.
OptimumLaunch sweep_optimum(double ball_speed_mph) {
    std::vector<Launch> grid;
    grid.reserve(static_cast<size_t>(SWEEP_VLA_COUNT) * SWEEP_SPIN_COUNT);
    for (int a = 0; a < SWEEP_VLA_COUNT; ++a) {
        for (int s = 0; s < SWEEP_SPIN_COUNT; ++s) {
            grid.push_back({ball_speed_mph, SWEEP_VLA_FIRST + SWEEP_VLA_STEP * a,
                            SWEEP_SPIN_FIRST + SWEEP_SPIN_STEP * s});
        }
    }
    std::vector<double> carries(grid.size());
    carry_yards_straight(grid, carries);
    // Starting at a carry of -1 lets the first grid point always win. The strict > keeps the
    // earliest pair on ties.
    OptimumLaunch best{0.0, 0.0, -1.0};
    for (size_t i = 0; i < grid.size(); ++i) {
        if (carries[i] > best.carry_yd) best = {grid[i].vla_deg, grid[i].spin_rpm, carries[i]};
    }
    return best;
}

std::filesystem::path optimum_table_path() {
    return bundle_dir() / "data" / OPTIMUM_TABLE_NAME;
}

namespace {

// The shortest text that reads back as the same double, with ".0" on whole numbers ("31.5",
// "2250.0", "152.734").
std::string number_text(double value) {
    std::string out;
    append_float(out, value);
    return out;
}

} // namespace

// The table has 76 speeds from 40 to 190 mph in steps of 2. Carries are rounded to 3 decimals,
// while angle and spin are grid values.
std::string optimum_table_text() {
    std::string text = "ball_speed_mph,optimal_vla_deg,optimal_spin_rpm,optimal_carry_yd\n";
    for (int i = 0; i < TABLE_SPEED_COUNT; ++i) {
        const int speed = TABLE_SPEED_FIRST + TABLE_SPEED_STEP * i;
        const OptimumLaunch best = sweep_optimum(speed);
        text += std::to_string(speed) + "," + number_text(best.vla_deg) + "," + number_text(best.spin_rpm) +
                "," + number_text(round_decimals(best.carry_yd, 3)) + "\n";
    }
    return text;
}

void generate_table(const std::filesystem::path& path) {
    const std::string text = optimum_table_text();
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    atomic_write_text(path, text);
}

namespace {

// getline drops a trailing empty cell, so it is added back: "a,b," gives three cells. An empty
// line gives none.
std::vector<std::string> split_csv_line(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ','))
        cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

// Trims spaces at both ends and CR at the end. Inner blanks, a leading plus or a non-finite value
// all fail.
std::optional<double> parse_cell(std::string cell) {
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\r'))
        cell.pop_back();
    size_t start = 0;
    while (start < cell.size() && cell[start] == ' ')
        ++start;
    double value = 0.0;
    const char* first = cell.data() + start;
    const char* last = cell.data() + cell.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

OptimumTable OptimumTable::parse(const std::string& text, const std::string& origin) {
    const auto fail = [&](const std::string& why) -> std::runtime_error {
        return std::runtime_error("Optimum carry table " + origin + ": " + why);
    };
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line)) throw fail("the file is empty");
    const std::vector<std::string> header = split_csv_line(line);
    // Only trailing spaces and CR are trimmed from header cells, and the first matching column
    // wins.
    const auto column = [&](const std::string& name) {
        for (size_t i = 0; i < header.size(); ++i) {
            std::string cell = header[i];
            while (!cell.empty() && (cell.back() == '\r' || cell.back() == ' '))
                cell.pop_back();
            if (cell == name) return i;
        }
        throw fail("no column " + name);
    };
    const size_t speed_column = column("ball_speed_mph");
    const size_t carry_column = column("optimal_carry_yd");
    OptimumTable table;
    int line_number = 1;
    while (std::getline(in, line)) {
        ++line_number;
        if (line.empty() || line == "\r") continue;
        const std::vector<std::string> cells = split_csv_line(line);
        if (cells.size() <= std::max(speed_column, carry_column))
            throw fail("line " + std::to_string(line_number) + " has too few columns");
        const auto speed = parse_cell(cells[speed_column]);
        const auto carry = parse_cell(cells[carry_column]);
        if (!speed || !carry || *carry <= 0.0)
            throw fail("line " + std::to_string(line_number) + " does not hold a speed and a positive carry");
        // Speeds must rise strictly, so a repeated speed is rejected. optimum's lower_bound relies
        // on this order.
        if (!table.speeds_.empty() && *speed <= table.speeds_.back())
            throw fail("line " + std::to_string(line_number) + " is out of ascending speed order");
        table.speeds_.push_back(*speed);
        table.carries_.push_back(*carry);
    }
    if (table.speeds_.empty()) throw fail("the file has no rows");
    return table;
}

OptimumTable OptimumTable::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The current errno is reported when set, otherwise a fixed fallback code.
    if (!in) throw OsError(errno != 0 ? errno : ENOENT, path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw OsError(errno != 0 ? errno : EIO, path);
    return parse(bytes.str(), path.string());
}

double OptimumTable::optimum(double ball_speed_mph) const {
    // Speeds outside the table take the end row's carry. Example: with rows from 40 to 190 mph, 30
    // mph gets the 40 mph carry.
    if (ball_speed_mph <= speeds_.front()) return carries_.front();
    if (ball_speed_mph >= speeds_.back()) return carries_.back();
    // The first bracketing pair, both ends inclusive.
    const auto upper = std::lower_bound(speeds_.begin(), speeds_.end(), ball_speed_mph);
    if (upper == speeds_.begin() || upper == speeds_.end())
        throw std::logic_error("optimum table has no rows around " + number_text(ball_speed_mph) + " mph");
    const size_t hi = static_cast<size_t>(upper - speeds_.begin());
    const size_t lo = hi - 1;
    // At a row's own speed the interpolation would land on that row's carry but for rounding.
    if (speeds_[hi] == ball_speed_mph) return carries_[hi];
    const double t = (ball_speed_mph - speeds_[lo]) / (speeds_[hi] - speeds_[lo]);
    return carries_[lo] + t * (carries_[hi] - carries_[lo]);
}

// Tables are keyed by the path as given, so two spellings of one file load separately. Loading
// happens under the lock, so other callers wait. A load that throws stores nothing. The returned
// reference stays valid because no entry is ever erased.
const OptimumTable& cached_optimum_table(const std::filesystem::path& path) {
    static std::mutex lock;
    static std::map<std::filesystem::path, std::unique_ptr<const OptimumTable>> tables;
    const std::lock_guard guard(lock);
    auto found = tables.find(path);
    if (found == tables.end()) {
        auto table = std::make_unique<const OptimumTable>(OptimumTable::load(path));
        found = tables.emplace(path, std::move(table)).first;
    }
    return *found->second;
}

// Uses the table at the shipped path.
double model_optimum(double ball_speed_mph) {
    return cached_optimum_table().optimum(ball_speed_mph);
}

double model_optimum(double ball_speed_mph, const std::filesystem::path& table_path) {
    return cached_optimum_table(table_path).optimum(ball_speed_mph);
}

} // namespace twk
