#pragma once

#include "pressure/hardware/board_id.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace twk {

// One board under both feet, or one board under each foot.
enum class BoardMode { single, dual };

// "single" or "dual", as the file and the status routes spell it.
const char* board_mode_name(BoardMode mode);
// "dual" is dual; any other text is single.
BoardMode parse_board_mode(std::string_view name);

// What the balance-board calibration file keeps between runs.
struct BalanceCalibration {
    BoardMode board_mode = BoardMode::single;
    std::optional<BoardId> assigned_left;
    std::optional<BoardId> assigned_right;
    // Left and right factors from the 50/50 alignment.
    std::array<double, 2> balance_multiplier{1.0, 1.0};
    std::optional<double> stance_width_mm;

    bool operator==(const BalanceCalibration&) const = default;
};

// Reads the file. A missing file gives the defaults quietly; a value of the wrong kind is passed
// over (a multiplier pair must be two positive numbers, a width a number, an id a real board's
// text); a file that cannot be read or parsed keeps every default and says so on the console.
// Dual mode needs a board for each foot, or it loads as single.
BalanceCalibration load_balance_calibration(const std::filesystem::path& file);

// Writes the five values, keeping a host_bt_mac the golfer put in the file. The replacement is
// atomic, and a file that does not parse as an object is moved aside first, never written over:
// it may hold the golfer's host address. A file that cannot be read at all is left alone and
// nothing is written. Reports on the console; true when written.
bool save_balance_calibration(const std::filesystem::path& file, const BalanceCalibration& calibration);

} // namespace twk
