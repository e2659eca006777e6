/*
 * Tests the backend that merges two boards, one per foot, into one four-cell reading.
 * ScriptedBoard hands out queued readings and counts lifecycle calls. The DualBoards fixture keeps
 * raw pointers to both boards before ownership moves into DualWbbBackend, so tests can feed them
 * afterwards. read() drains each board and keeps its latest values, reporting only once both have
 * reported. It sums each board's front pair and back pair into that foot's cells and stamps the
 * result with the backend's own clock. The HID cases run the same merge over two fake HID boards
 * on one transport.
 */
#include "helpers/fake_board.h"
#include "helpers/scratch.h"
#include "pressure/hardware/dual_wbb_backend.h"
#include "pressure/hardware/hid_backend.h"

#include <deque>
#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::all_cells;
using testing::console_of;
using testing::data_report;
using testing::FakeBoard;
using testing::FakeHidTransport;
using testing::ManualClock;

// A board whose readings the test hands in.
class ScriptedBoard : public BoardBackend {
public:
    void open() override {
        ++opens;
        open_ = true;
    }
    void close() override {
        ++closes;
        open_ = false;
    }
    void shutdown() override {
        ++shutdowns;
        close();
    }
    // Pops the oldest queued reading, or reports nothing when the queue is empty.
    std::optional<SensorReading> read() override {
        if (pending.empty()) return std::nullopt;
        const SensorReading next = pending.front();
        pending.pop_front();
        return next;
    }
    bool is_open() const override { return open_; }

    // Readings the test queues, which read() takes oldest first.
    std::deque<SensorReading> pending;
    int opens = 0;
    int closes = 0;
    int shutdowns = 0;

private:
    bool open_ = false;
};

SensorReading cells(double tl, double tr, double bl, double br, double timestamp = 0.0) {
    return {.top_left = tl, .top_right = tr, .bottom_left = bl, .bottom_right = br, .timestamp = timestamp};
}

class DualBoards : public ::testing::Test {
protected:
    DualBoards() {
        // Raw pointers are taken before the boards move into the backend, which then owns them for
        // as long as dual lives.
        auto l = std::make_unique<ScriptedBoard>();
        auto r = std::make_unique<ScriptedBoard>();
        left = l.get();
        right = r.get();
        dual = std::make_unique<DualWbbBackend>(std::move(l), std::move(r), clock.board_clock());
    }

    ManualClock clock;
    ScriptedBoard* left = nullptr;
    ScriptedBoard* right = nullptr;
    std::unique_ptr<DualWbbBackend> dual;
};

TEST_F(DualBoards, NothingUntilBothBoardsHaveReported) {
    dual->open();
    for (int i = 0; i < 3; ++i) {
        left->pending.push_back(cells(1, 2, 3, 4));
        // Only the left board has reported, so each read returns nothing and no dual reading is
        // kept.
        EXPECT_EQ(dual->read(), std::nullopt);
    }
    EXPECT_EQ(dual->last_dual_reading(), std::nullopt);
    right->pending.push_back(cells(5, 6, 7, 8, 2.0));
    clock.advance(0.25);
    // Left foot front and back, right foot front and back.
    EXPECT_EQ(dual->read(), cells(1 + 2, 5 + 6, 3 + 4, 7 + 8, clock.now()));
    // The raw pair keeps each board's own timestamp, such as the right's 2.0, while the pair
    // itself is stamped with the backend clock.
    EXPECT_EQ(dual->last_dual_reading(),
              (DualPlateReading{
                  .left = cells(1, 2, 3, 4), .right = cells(5, 6, 7, 8, 2.0), .timestamp = clock.now()}));
}

TEST_F(DualBoards, EachBoardIsDrainedAndItsLatestValuesKept) {
    dual->open();
    left->pending = {cells(1, 1, 1, 1), cells(2, 2, 2, 2), cells(9, 8, 7, 6)};
    right->pending = {cells(3, 3, 3, 3)};
    // Only the last queued left reading, (9, 8, 7, 6), counts: the left front is 9 + 8 = 17 and
    // the back 7 + 6 = 13. The right is 3 + 3 = 6 front and back.
    EXPECT_EQ(dual->read(), cells(17, 6, 13, 6, clock.now()));
    EXPECT_TRUE(left->pending.empty());
    // Nothing new from either board: the same values, stamped now.
    clock.advance(0.012);
    EXPECT_EQ(dual->read(), cells(17, 6, 13, 6, clock.now()));
    right->pending = {cells(0, 10, 0, 20)};
    // A new right reading of (0, 10, 0, 20) replaces only the right foot, giving front 10 and back
    // 20, while the left keeps 17 and 13.
    EXPECT_EQ(dual->read(), cells(17, 10, 13, 20, clock.now()));
}

TEST_F(DualBoards, PortraitBoardsAreTurnedBeforeMerging) {
    EXPECT_EQ(dual->orientation(), BoardOrientation::landscape);
    dual->set_orientation(BoardOrientation::portrait);
    EXPECT_EQ(dual->orientation(), BoardOrientation::portrait);
    left->pending = {cells(1, 2, 3, 4)};  // as portrait: (3, 1, 4, 2)
    right->pending = {cells(5, 6, 7, 8)}; // as portrait: (7, 5, 8, 6)
    // Turning moves bottom-left to top-left, top-left to top-right, bottom-right to bottom-left
    // and top-right to bottom-right. The usual merge then sums the pairs: left 3 + 1 and 4 + 2.
    EXPECT_EQ(dual->read(), cells(3 + 1, 7 + 5, 4 + 2, 8 + 6, clock.now()));
    // The raw pair is kept as each board reported it.
    EXPECT_EQ(dual->last_dual_reading()->left, cells(1, 2, 3, 4));
}

TEST_F(DualBoards, OpenOnlyWhileBothBoardsAre) {
    EXPECT_FALSE(dual->is_open());
    left->open();
    dual->open();
    EXPECT_EQ(left->opens, 1); // already open: left alone
    EXPECT_EQ(right->opens, 1);
    EXPECT_TRUE(dual->is_open());
    // Closing either board makes the dual backend report closed.
    right->close();
    EXPECT_FALSE(dual->is_open());
    // shutdown() reaches both boards.
    dual->shutdown();
    EXPECT_EQ(left->shutdowns, 1);
    EXPECT_EQ(right->shutdowns, 1);
    // Closing twice is accepted and leaves the backend closed.
    dual->close();
    dual->close();
    EXPECT_FALSE(dual->is_open());
}

TEST(DualHidBoards, ABoardThatDropsOutClosesTheDualBackend) {
    ManualClock clock;
    auto left_board = std::make_shared<FakeBoard>("/dev/hidraw1");
    auto right_board = std::make_shared<FakeBoard>("/dev/hidraw2");
    auto transport = std::make_shared<FakeHidTransport>();
    transport->add(left_board);
    transport->add(right_board);
    const HidBackendOptions options{.transport = transport, .clock = clock.board_clock()};
    // Two HID backends share one transport, each bound to one fake board by its device path.
    DualWbbBackend dual(std::make_unique<HidBackend>("/dev/hidraw1", options),
                        std::make_unique<HidBackend>("/dev/hidraw2", options), clock.board_clock());
    console_of([&] { dual.open(); });
    ASSERT_TRUE(dual.is_open());

    left_board->queue(data_report(all_cells(2800)));
    EXPECT_EQ(dual.read(), std::nullopt); // the right board has not reported yet
    right_board->queue(data_report(all_cells(3200)));
    const auto both = dual.read();
    ASSERT_TRUE(both);
    // top_left is the left board's front pair summed and top_right the right board's, built from
    // the raw cell values of 2800 and 3200.
    EXPECT_DOUBLE_EQ(both->top_left, 34.0);
    EXPECT_DOUBLE_EQ(both->top_right, 68.0);

    // When the right board vanishes, one read closes the whole dual backend, while the left board
    // stays open with no protocol errors.
    right_board->vanish();
    dual.read();
    EXPECT_FALSE(dual.is_open());
    EXPECT_TRUE(dual.left().is_open());
    EXPECT_TRUE(left_board->protocol_errors().empty());
}

TEST(DualHidBoards, NeedsTwoBoards) {
    // A missing board is refused at construction with invalid_argument.
    EXPECT_THROW(DualWbbBackend(std::make_unique<ScriptedBoard>(), nullptr), std::invalid_argument);
}

} // namespace
} // namespace twk
