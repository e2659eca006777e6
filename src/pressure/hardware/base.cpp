/*
 * Helpers for board geometry and calibration: orientation names both ways, tare offsets averaged
 * from readings and subtracted per corner, board dimensions and corner order for each orientation.
 */
#include "pressure/hardware/base.h"

#include <algorithm>

namespace twk {

const char* orientation_name(BoardOrientation orientation) {
    // Any value other than portrait is named "landscape".
    return orientation == BoardOrientation::portrait ? "portrait" : "landscape";
}

std::optional<BoardOrientation> parse_board_orientation(std::string_view name) {
    if (name == "landscape") return BoardOrientation::landscape;
    if (name == "portrait") return BoardOrientation::portrait;
    // Matching is case-sensitive; any other name gives nothing.
    return std::nullopt;
}

SensorReading TareOffsets::apply(const SensorReading& reading) const {
    // Clamped at zero: a reading of 2.0 with an offset of 3.0 gives 0.0. The timestamp passes
    // through unchanged.
    return {
        .top_left = std::max(0.0, reading.top_left - top_left),
        .top_right = std::max(0.0, reading.top_right - top_right),
        .bottom_left = std::max(0.0, reading.bottom_left - bottom_left),
        .bottom_right = std::max(0.0, reading.bottom_right - bottom_right),
        .timestamp = reading.timestamp,
    };
}

TareOffsets TareOffsets::from_readings(std::span<const SensorReading> readings) {
    // With no readings this returns default offsets and avoids dividing by zero.
    if (readings.empty()) return {};
    TareOffsets sum;
    for (const SensorReading& reading : readings) {
        sum.top_left += reading.top_left;
        sum.top_right += reading.top_right;
        sum.bottom_left += reading.bottom_left;
        sum.bottom_right += reading.bottom_right;
    }
    const double count = static_cast<double>(readings.size());
    // The offset is the mean per corner: readings of 1.0 and 3.0 give 2.0.
    return {
        .top_left = sum.top_left / count,
        .top_right = sum.top_right / count,
        .bottom_left = sum.bottom_left / count,
        .bottom_right = sum.bottom_right / count,
    };
}

std::pair<double, double> get_board_dimensions(BoardOrientation orientation) {
    // Portrait swaps the width and length pair.
    if (orientation == BoardOrientation::portrait) return {BOARD_LENGTH, BOARD_WIDTH};
    return {BOARD_WIDTH, BOARD_LENGTH};
}

SensorReading remap_for_orientation(const SensorReading& reading, BoardOrientation orientation) {
    // Portrait moves each corner one place: the new top left is the old bottom left, and so on
    // around the board.
    if (orientation == BoardOrientation::landscape) return reading;
    return {
        .top_left = reading.bottom_left,
        .top_right = reading.top_left,
        .bottom_left = reading.bottom_right,
        .bottom_right = reading.top_right,
        .timestamp = reading.timestamp,
    };
}

} // namespace twk
