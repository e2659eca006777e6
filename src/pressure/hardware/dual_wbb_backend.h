#pragma once

#include "pressure/hardware/base.h"
#include "pressure/hardware/clock.h"

#include <memory>
#include <mutex>
#include <optional>

namespace twk {

// Two boards, one under each foot, read as one plate: the merged corners are left-foot front,
// right-foot front, left-foot back and right-foot back.
class DualWbbBackend : public BoardBackend {
public:
    DualWbbBackend(std::unique_ptr<BoardBackend> left, std::unique_ptr<BoardBackend> right,
                   BoardClock clock = {});
    ~DualWbbBackend() override;

    // Opens whichever board is not open yet.
    void open() override;
    void close() override;
    void shutdown() override;
    // Nothing until both boards have reported; after that a reading on every call, from the
    // latest values of each.
    std::optional<SensorReading> read() override;
    // Open only while both boards are.
    bool is_open() const override;

    BoardOrientation orientation() const;
    void set_orientation(BoardOrientation orientation);
    std::optional<DualPlateReading> last_dual_reading() const;

    BoardBackend& left() { return *left_; }
    BoardBackend& right() { return *right_; }

private:
    const std::unique_ptr<BoardBackend> left_;
    const std::unique_ptr<BoardBackend> right_;
    BoardClock clock_;

    mutable std::mutex mutex_;
    std::optional<SensorReading> latest_left_;
    std::optional<SensorReading> latest_right_;
    std::optional<DualPlateReading> last_dual_;
    BoardOrientation orientation_ = BoardOrientation::landscape;
};

} // namespace twk
