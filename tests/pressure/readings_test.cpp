/*
 * Checks the plain data rules of a board reading: that the three total accessors agree with the
 * sum of the four cells, that tare offsets subtract per cell and stop at zero, that a tare taken
 * from samples is the mean of each cell, and how the board orientation remaps the corners, sets
 * the board size and converts to and from its name.
 */
#include "pressure/hardware/base.h"

#include <gtest/gtest.h>
#include <vector>

namespace twk {
namespace {

// Builds a reading from the cells in the order top left, top right, bottom left, bottom right,
// with the timestamp defaulting to zero.
SensorReading cells(double tl, double tr, double bl, double br, double timestamp = 0.0) {
    return {.top_left = tl, .top_right = tr, .bottom_left = bl, .bottom_right = br, .timestamp = timestamp};
}

TEST(SensorReading, TheThreeTotalsAreTheSumOfTheCells) {
    const SensorReading reading = cells(1.25, 2.5, 3.75, 10.0);
    EXPECT_DOUBLE_EQ(reading.total(), 17.5);
    EXPECT_EQ(reading.total_kg(), reading.total());
    EXPECT_EQ(reading.total_weight(), reading.total());
}

TEST(TareOffsets, EachCellStopsAtZeroOnItsOwn) {
    struct Case {
        TareOffsets offsets;
        SensorReading expected;
    };
    // Every case tares cells of 10 at time 5.5: an offset of 12 leaves that cell at 0 rather than
    // -2, a negative offset raises the cell, and the timestamp passes through.
    const std::vector<Case> cases = {
        {{.top_left = 12}, cells(0, 10, 10, 10, 5.5)},
        {{.top_right = 12}, cells(10, 0, 10, 10, 5.5)},
        {{.bottom_left = 12}, cells(10, 10, 0, 10, 5.5)},
        {{.bottom_right = 12}, cells(10, 10, 10, 0, 5.5)},
        {{.top_left = 1, .top_right = 2, .bottom_left = 3, .bottom_right = 4}, cells(9, 8, 7, 6, 5.5)},
        {{.top_left = -2}, cells(12, 10, 10, 10, 5.5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.offsets.apply(cells(10, 10, 10, 10, 5.5)), c.expected)
            << c.offsets.top_left << " " << c.offsets.top_right << " " << c.offsets.bottom_left << " "
            << c.offsets.bottom_right;
}

TEST(TareOffsets, FromReadingsIsTheMeanOfEachCell) {
    // An empty list of samples gives the default offsets.
    EXPECT_EQ(TareOffsets::from_readings({}), TareOffsets{});
    const std::vector<SensorReading> readings = {cells(1, 2, 3, 4), cells(3, 4, 5, 6)};
    EXPECT_EQ(TareOffsets::from_readings(readings),
              (TareOffsets{.top_left = 2, .top_right = 3, .bottom_left = 4, .bottom_right = 5}));
}

TEST(BoardOrientation, PortraitTurnsTheCornersAndLandscapeKeepsThem) {
    const SensorReading reading = cells(1, 2, 3, 4, 7.25);
    // In portrait each corner takes the value of a neighbour: top left from bottom left, top right
    // from top left, bottom left from bottom right, and bottom right from top right.
    EXPECT_EQ(remap_for_orientation(reading, BoardOrientation::portrait), cells(3, 1, 4, 2, 7.25));
    EXPECT_EQ(remap_for_orientation(reading, BoardOrientation::landscape), reading);
}

TEST(BoardOrientation, DimensionsAndNames) {
    EXPECT_EQ(get_board_dimensions(), std::make_pair(433.0, 238.0));
    EXPECT_EQ(get_board_dimensions(BoardOrientation::portrait), std::make_pair(238.0, 433.0));
    for (const BoardOrientation orientation : {BoardOrientation::landscape, BoardOrientation::portrait})
        EXPECT_EQ(parse_board_orientation(orientation_name(orientation)), orientation);
    EXPECT_STREQ(orientation_name(BoardOrientation::portrait), "portrait");
    // The name must match exactly, including case.
    EXPECT_EQ(parse_board_orientation("Portrait"), std::nullopt);
}

} // namespace
} // namespace twk
