#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace twk {

// The board's platform in millimetres: left edge to right edge, and toe edge to heel edge.
inline constexpr double BOARD_WIDTH = 433.0;
inline constexpr double BOARD_LENGTH = 238.0;

// Landscape: the long side runs left-right under both feet. Portrait: the board turned 90
// degrees clockwise.
enum class BoardOrientation { landscape, portrait };

// "landscape" or "portrait", as settings store it.
const char* orientation_name(BoardOrientation orientation);
std::optional<BoardOrientation> parse_board_orientation(std::string_view name);

// One sample of the four load cells in kilograms. "top" is the toe edge, "left" the golfer's
// left. The timestamp is monotonic seconds taken when the backend produced the sample.
struct SensorReading {
    double top_left = 0.0;
    double top_right = 0.0;
    double bottom_left = 0.0;
    double bottom_right = 0.0;
    double timestamp = 0.0;

    double total() const { return top_left + top_right + bottom_left + bottom_right; }
    double total_kg() const { return total(); }
    double total_weight() const { return total(); }

    bool operator==(const SensorReading&) const = default;
};

// The two boards behind one merged sample, each in its own corner terms.
struct DualPlateReading {
    SensorReading left{};
    SensorReading right{};
    double timestamp = 0.0;
    // No board reports its own clock; this stays 0.
    long long device_timestamp_us = 0;

    bool operator==(const DualPlateReading&) const = default;
};

// Per-cell zero offsets. The live set is replaced as a whole, never edited in place.
struct TareOffsets {
    double top_left = 0.0;
    double top_right = 0.0;
    double bottom_left = 0.0;
    double bottom_right = 0.0;

    // The reading less the offsets. Each cell stops at zero on its own: a negative cell would
    // pull the centre of pressure towards a side nobody stands on.
    SensorReading apply(const SensorReading& reading) const;

    // The mean of each cell over the readings; all zero for none.
    static TareOffsets from_readings(std::span<const SensorReading> readings);

    bool operator==(const TareOffsets&) const = default;
};

// (left-right width, front-back length) in millimetres.
std::pair<double, double> get_board_dimensions(BoardOrientation orientation = BoardOrientation::landscape);

// The reading in landscape corner terms. A portrait board's physical left edge is the front.
SensorReading remap_for_orientation(const SensorReading& reading, BoardOrientation orientation);

// Why a board could not be opened, in words for the golfer.
class BoardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A source of board readings. The pressure manager drives one from its worker thread; close
// may come from another thread.
class BoardBackend {
public:
    virtual ~BoardBackend() = default;
    BoardBackend() = default;
    BoardBackend(const BoardBackend&) = delete;
    BoardBackend& operator=(const BoardBackend&) = delete;

    // Takes the device or starts the source; throws BoardError with a message for the golfer.
    virtual void open() = 0;
    // Lets the device go. Harmless before open, twice, and for a device that has gone away.
    virtual void close() = 0;
    // Powers the hardware down where the backend can, then closes.
    virtual void shutdown() { close(); }
    // The newest sample since the last call, or nothing; never waits. A device that fails
    // here closes the backend.
    virtual std::optional<SensorReading> read() = 0;
    virtual bool is_open() const = 0;
};

} // namespace twk
