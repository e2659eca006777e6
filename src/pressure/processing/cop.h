#pragma once

#include "pressure/hardware/base.h"

#include <optional>

namespace twk {

// Where the golfer's weight acts on the board, and how it splits between the feet and between
// toes and heels. Millimetres from the board's centre: x towards the golfer's right, y towards
// the toes.
struct CoPSample {
    double cop_x = 0.0;
    double cop_y = 0.0;
    // Gated kilograms: cells under the noise floor count as empty.
    double total_kg = 0.0;
    double pct_left = 0.0;
    double pct_right = 0.0;
    double pct_front = 0.0;
    double pct_back = 0.0;
    double timestamp = 0.0;
    // The reading exactly as it was handed over, before the gate.
    SensorReading raw{};
    double left_kg = 0.0;
    double right_kg = 0.0;
    // Each foot's own load split between its front and back cell.
    double left_pct_front = 0.0;
    double left_pct_back = 0.0;
    double right_pct_front = 0.0;
    double right_pct_back = 0.0;
    // Total load in body weights. The calculator leaves it at 0.0.
    double force_bw = 0.0;
};

class CoPCalculator {
public:
    static constexpr double DEFAULT_NOISE_FLOOR = 0.3;
    // Below this gated total nobody is standing on the board and the position means nothing.
    static constexpr double MIN_TOTAL = 2.0;

    explicit CoPCalculator(std::optional<double> noise_floor_kg = std::nullopt,
                           double board_width = BOARD_WIDTH, double board_length = BOARD_LENGTH);

    // Nothing when the gated total is below MIN_TOTAL.
    std::optional<CoPSample> compute(const SensorReading& reading) const;

    double noise_floor_kg() const { return noise_floor_kg_; }
    // A negative floor would let negative cells through; it is taken as 0.
    void set_noise_floor_kg(double kg);
    // 5 % of the golfer's weight: a heavier golfer's resting sway stays out of the signal.
    void set_noise_floor_from_bodyweight(double bodyweight_kg);

    double board_width() const { return board_width_; }
    double board_length() const { return board_length_; }

private:
    double noise_floor_kg_ = DEFAULT_NOISE_FLOOR;
    double board_width_;
    double board_length_;
};

} // namespace twk
