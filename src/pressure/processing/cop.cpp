/*
 * Turns the four load-cell readings of one board into a centre-of-pressure sample. Cells below a
 * noise floor are zeroed first. The left/right and front/back shares then become both percentages
 * and an offset from the board's centre, scaled by half the board's width and length.
 */
#include "pressure/processing/cop.h"

#include <algorithm>
#include <cmath>

namespace twk {

CoPCalculator::CoPCalculator(std::optional<double> noise_floor_kg, double board_width, double board_length)
    : board_width_(board_width), board_length_(board_length) {
    set_noise_floor_kg(noise_floor_kg.value_or(DEFAULT_NOISE_FLOOR));
}

void CoPCalculator::set_noise_floor_kg(double kg) {
    // A non-finite floor falls back to the default, and a negative one becomes 0.
    noise_floor_kg_ = std::isfinite(kg) ? std::max(0.0, kg) : DEFAULT_NOISE_FLOOR;
}

void CoPCalculator::set_noise_floor_from_bodyweight(double bodyweight_kg) {
    // The floor is 5% of bodyweight: 80 kg gives 4 kg per cell.
    set_noise_floor_kg(0.05 * bodyweight_kg);
}

std::optional<CoPSample> CoPCalculator::compute(const SensorReading& reading) const {
    // A cell at the floor passes. A cell that is not a finite number carries no load we could
    // place: it would turn every share into NaN.
    const auto gate = [this](double cell) {
        return std::isfinite(cell) && cell >= noise_floor_kg_ ? cell : 0.0;
    };
    const double tl = gate(reading.top_left);
    const double tr = gate(reading.top_right);
    const double bl = gate(reading.bottom_left);
    const double br = gate(reading.bottom_right);

    const double total = tl + tr + bl + br;
    // Written in negated form so that a NaN total also returns nothing, as does a total below the
    // minimum.
    if (!(total >= MIN_TOTAL) || !std::isfinite(total)) return std::nullopt;

    const double left = tl + bl;
    const double right = tr + br;
    const double front = tl + tr;
    const double back = bl + br;

    // With cells tl 10, tr 30, bl 10 and br 30, the total is 80, left is 20 and right is 60. That
    // gives pct_right 75 and cop_x a quarter of the board width towards the right.
    return CoPSample{
        .cop_x = (board_width_ / 2.0) * (right - left) / total,
        .cop_y = (board_length_ / 2.0) * (front - back) / total,
        .total_kg = total,
        .pct_left = 100.0 * left / total,
        .pct_right = 100.0 * right / total,
        .pct_front = 100.0 * front / total,
        .pct_back = 100.0 * back / total,
        .timestamp = reading.timestamp,
        .raw = reading,
        .left_kg = left,
        .right_kg = right,
        .left_pct_front = left > 0.0 ? 100.0 * tl / left : 0.0,
        .left_pct_back = left > 0.0 ? 100.0 * bl / left : 0.0,
        .right_pct_front = right > 0.0 ? 100.0 * tr / right : 0.0,
        .right_pct_back = right > 0.0 ? 100.0 * br / right : 0.0,
        .force_bw = 0.0,
    };
}

} // namespace twk
