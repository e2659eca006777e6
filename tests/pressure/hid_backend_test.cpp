/*
 * Tests the HID board backend against a fake transport and a fake board. They cover the exact
 * bytes written while opening, how calibration replies are gathered, the conversion of raw counts
 * to kilograms, report filtering and draining, read errors and vanished boards, path handling,
 * enumeration, shutdown, the settling of the pending read on Windows before close, and closing
 * from another thread. The fixture adds one board to the transport in SetUp and, in TearDown,
 * fails any test whose board saw a protocol error. All waits go through the manual clock, so no
 * test sleeps, and opened() captures what open printed.
 */
#include "helpers/fake_board.h"
#include "helpers/scratch.h"
#include "pressure/hardware/hid_backend.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace twk {
namespace {

using testing::all_cells;
using testing::Bytes;
using testing::console_of;
using testing::data_report;
using testing::FakeBoard;
using testing::FakeHidTransport;
using testing::ManualClock;
using testing::RawCounts;
using testing::status_report;
using testing::uniform_calibration;

// These bytes are written once while opening and again whenever a status report arrives; tests
// count writes of exactly these bytes.
const Bytes MODE_CONTINUOUS = {0x12, 0x04, 0x32};

class HidBoard : public ::testing::Test {
protected:
    void SetUp() override { transport->add(board); }

    void TearDown() override {
        // Checked after every test, so a test passes only if the backend kept to the fake board's
        // protocol throughout.
        for (const std::string& error : board->protocol_errors())
            ADD_FAILURE() << "protocol error: " << error;
    }

    // The options use this fixture's transport and manual clock; the platform is Platform::other
    // unless a test asks for Windows behaviour.
    HidBackendOptions options(Platform platform = Platform::other) {
        return {.transport = transport, .clock = clock.board_clock(), .platform = platform};
    }

    // A backend that has opened the board, and what it printed while opening.
    std::unique_ptr<HidBackend> opened(std::optional<std::string> path = std::nullopt,
                                       Platform platform = Platform::other) {
        auto backend = std::make_unique<HidBackend>(std::move(path), options(platform));
        // Output is captured so that tests can compare the open log and the run stays quiet.
        open_log = console_of([&] { backend->open(); });
        return backend;
    }

    // The default board. Its default calibration reads 2400, 2800 and 3200 counts at 0, 17 and 34
    // kg, as the expected open log shows.
    std::shared_ptr<FakeBoard> board = std::make_shared<FakeBoard>("/dev/hidraw3");
    std::shared_ptr<FakeHidTransport> transport = std::make_shared<FakeHidTransport>();
    ManualClock clock;
    std::string open_log;
};

TEST_F(HidBoard, OpenSetsTheBoardUpByteForByte) {
    const auto backend = opened();
    ASSERT_TRUE(backend->is_open());
    const std::vector<Bytes> expected = {
        {0x16, 0x04, 0xA4, 0x00, 0xF0, 0x01, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x16, 0x04, 0xA4, 0x00, 0xFB, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x17, 0x04, 0xA4, 0x00, 0x24, 0x00, 0x18},
        {0x11, 0x10},
        MODE_CONTINUOUS,
    };
    // The five set-up writes must arrive in this order; a change of order or of any byte fails
    // here.
    EXPECT_EQ(board->writes(), expected);
    EXPECT_TRUE(board->nonblocking());
    // Every reply is waited for with a 100 ms time-out; the two replies fill the block.
    EXPECT_EQ(board->read_timeouts(), (std::vector<std::optional<int>>{100, 100}));
    // Five 50 ms waits are recorded on the manual clock during open.
    EXPECT_EQ(clock.waits(), std::vector<std::chrono::milliseconds>(5, std::chrono::milliseconds(50)));
    EXPECT_EQ(open_log, "[+] Loaded factory calibration: 0kg=2400, 17kg=2800, 34kg=3200\n"
                        "[+] Wii Balance Board connected and streaming via HID (calibrated=yes)!\n");
}

TEST_F(HidBoard, CalibratedCountsBecomeKilogramsPerCell) {
    const auto backend = opened();
    // top-right 2600, bottom-right 2800, top-left 3000, bottom-left 3600
    board->queue(
        data_report({.top_right = 2600, .bottom_right = 2800, .top_left = 3000, .bottom_left = 3600}));
    // Moving the clock after open shows that the reading's timestamp is taken when read is called.
    clock.advance(0.5);
    const auto reading = backend->read();
    ASSERT_TRUE(reading);
    // Counts are interpolated linearly between the calibration points. 2600 lies halfway from 2400
    // to 2800, giving 8.5 kg. 3600 lies 400 counts beyond 3200, one more 17 kg span, giving 51 kg.
    EXPECT_DOUBLE_EQ(reading->top_right, 8.5);
    EXPECT_DOUBLE_EQ(reading->bottom_right, 17.0);
    EXPECT_DOUBLE_EQ(reading->top_left, 25.5);
    EXPECT_DOUBLE_EQ(reading->bottom_left, 51.0); // beyond the 34 kg point, not capped
    EXPECT_DOUBLE_EQ(reading->timestamp, clock.now());
    // A second read with nothing queued gives no reading instead of repeating the last one.
    EXPECT_EQ(backend->read(), std::nullopt);
}

TEST_F(HidBoard, EachCellUsesItsOwnCalibration) {
    board->set_calibration({
        .top_right = {1000, 1400, 1800},
        .bottom_right = {2000, 2400, 2800},
        .top_left = {3000, 3400, 3800},
        .bottom_left = {4000, 4400, 4800},
    });
    const auto backend = opened();
    // The log prints the top-left cell's points, so the custom calibration must show up with that
    // cell's values.
    EXPECT_NE(open_log.find("0kg=3000, 17kg=3400, 34kg=3800"), std::string::npos) << open_log;
    board->queue(
        data_report({.top_right = 1800, .bottom_right = 2400, .top_left = 3000, .bottom_left = 4200}));
    const auto reading = backend->read();
    ASSERT_TRUE(reading);
    // 1800 is top-right's own 34 kg point, 2400 is bottom-right's 17 kg point, and 3000 is
    // top-left's 0 kg point. 4200 is halfway from bottom-left's 4000 to 4400, giving 8.5 kg.
    EXPECT_DOUBLE_EQ(reading->top_right, 34.0);
    EXPECT_DOUBLE_EQ(reading->bottom_right, 17.0);
    EXPECT_DOUBLE_EQ(reading->top_left, 0.0);
    EXPECT_DOUBLE_EQ(reading->bottom_left, 8.5);
}

TEST(HidCalibration, BlockHoldsTwelveBigEndianCountsInSensorOrder) {
    std::array<std::uint8_t, 24> block{};
    for (size_t i = 0; i < 12; ++i) {
        // Each big-endian pair holds i+1 in its high byte and 0x10+i in its low byte, so count(c)
        // rebuilds the value expected at index c.
        block[2 * i] = static_cast<std::uint8_t>(i + 1);
        block[2 * i + 1] = static_cast<std::uint8_t>(0x10 + i);
    }
    const auto count = [](int c) { return static_cast<std::uint16_t>(((c + 1) << 8) | (0x10 + c)); };
    const BoardCalibration calibration = parse_calibration_block(block);
    // The twelve counts are grouped by load point and then by cell: indexes 0, 4 and 8 are
    // top-right's 0, 17 and 34 kg points, 1, 5 and 9 are bottom-right's, and so on.
    EXPECT_EQ(calibration.top_right, (CalibrationData{count(0), count(4), count(8)}));
    EXPECT_EQ(calibration.bottom_right, (CalibrationData{count(1), count(5), count(9)}));
    EXPECT_EQ(calibration.top_left, (CalibrationData{count(2), count(6), count(10)}));
    EXPECT_EQ(calibration.bottom_left, (CalibrationData{count(3), count(7), count(11)}));
}

TEST(HidCalibration, InterpolationIncludingEqualAndFallingPoints) {
    struct Case {
        CalibrationData calibration;
        std::uint16_t raw;
        double kg;
    };
    // With equal points the result must stay finite. With points 2400, 2400 and 3200, a raw 2800
    // sits halfway up the 17 to 34 kg span, giving 25.5 kg. With a flat upper span, any higher
    // count stays at 17 kg. Counts below the 0 kg point give 0.
    const std::vector<Case> cases = {
        {{2400, 2800, 3200}, 2400, 0.0},
        {{2400, 2800, 3200}, 2600, 8.5},
        {{2400, 2800, 3200}, 2800, 17.0},
        {{2400, 2800, 3200}, 3000, 25.5},
        {{2400, 2800, 3200}, 3600, 51.0},
        {{2400, 2800, 3200}, 100, 0.0},
        {{2400, 2400, 3200}, 2400, 0.0},
        {{2400, 2400, 3200}, 2800, 25.5},
        {{2400, 2800, 2800}, 2800, 17.0},
        {{2400, 2800, 2800}, 65535, 17.0},
        {{0, 0, 0}, 0, 0.0},
        {{0, 0, 0}, 500, 17.0},
        // A block whose 34 kg count lies below its 17 kg count never yields a negative load.
        {{2400, 2800, 2700}, 3000, 0.0},
    };
    for (const Case& c : cases) {
        const double kg = interpolate_kg(c.raw, c.calibration);
        // Checked separately so that a NaN or an infinity is reported clearly and not only as a
        // mismatch.
        EXPECT_TRUE(std::isfinite(kg));
        EXPECT_DOUBLE_EQ(kg, c.kg) << c.calibration.kg0 << "/" << c.calibration.kg17 << "/"
                                   << c.calibration.kg34 << " raw " << c.raw;
    }
}

TEST_F(HidBoard, CalibrationRepliesAreCollectedUntilTheBlockIsWhole) {
    struct Case {
        // The sizes, in bytes, of the successive replies that carry the 24-byte calibration block.
        std::vector<int> split;
        bool calibrated;
        size_t replies_left;
    };
    // 16 plus 8 bytes already fill the block, so the third reply is never read. A single 16-byte
    // reply never completes the block, so the backend goes on without calibration.
    const std::vector<Case> cases = {
        {{16, 8, 16}, true, 1}, // the third reply is never read
        {{8, 8, 8}, true, 0},
        {{4, 4, 4, 4, 4, 4}, true, 0},
        {{16}, false, 0},
    };
    const BoardCalibration factory = uniform_calibration(2000, 2500, 3000);
    for (const Case& c : cases) {
        auto fresh = std::make_shared<FakeBoard>("/dev/hidraw7");
        fresh->set_calibration(factory, c.split);
        auto only = std::make_shared<FakeHidTransport>();
        only->add(fresh);
        // Each case gets its own transport, so this board is the only one that can be found.
        HidBackend backend(std::nullopt, {.transport = only, .clock = clock.board_clock()});
        console_of([&] { backend.open(); });
        EXPECT_EQ(backend.calibration().has_value(), c.calibrated) << c.split.size() << " replies";
        if (c.calibrated) {
            EXPECT_EQ(*backend.calibration(), factory);
        }
        EXPECT_EQ(fresh->queued(), c.replies_left) << c.split.size() << " replies";
        EXPECT_TRUE(fresh->protocol_errors().empty());
    }
}

TEST_F(HidBoard, WithoutAUsableCalibrationItStreamsAdaptively) {
    using Answer = FakeBoard::CalibrationAnswer;
    // Open succeeds whether the board answers the calibration request with error replies or not at
    // all.
    for (const Answer answer : {Answer::error_replies, Answer::none}) {
        auto silent = std::make_shared<FakeBoard>("/dev/hidraw8");
        silent->set_calibration_answer(answer);
        auto only = std::make_shared<FakeHidTransport>();
        only->add(silent);
        HidBackend backend(std::nullopt, {.transport = only, .clock = clock.board_clock()});
        const std::string log = console_of([&] { backend.open(); });
        EXPECT_TRUE(backend.is_open());
        EXPECT_EQ(backend.calibration(), std::nullopt);
        EXPECT_EQ(log, "[!] Using adaptive calibration baseline (100 counts/kg)\n"
                       "[+] Wii Balance Board connected and streaming via HID (calibrated=adaptive)!\n");
        // Twelve tries of 100 ms each, then the board streams anyway.
        EXPECT_EQ(silent->read_timeouts(), std::vector<std::optional<int>>(12, 100));
    }
}

TEST_F(HidBoard, AdaptiveBaselineIsTheFirstReport) {
    board->set_calibration_answer(FakeBoard::CalibrationAnswer::none);
    const auto backend = opened();
    board->queue(data_report(all_cells(3000)));
    // The first report after open becomes the zero baseline, so it reads as an all-zero reading.
    EXPECT_EQ(backend->read(), (SensorReading{.timestamp = clock.now()}));
    board->queue(
        data_report({.top_right = 3150, .bottom_right = 2900, .top_left = 3000, .bottom_left = 3400}));
    const auto reading = backend->read();
    ASSERT_TRUE(reading);
    // Measured against the 3000-count baseline at 100 counts per kg: 3150 gives 1.5 kg, 3400 gives
    // 4.0 kg, and 2900, below the baseline, is held at 0.
    EXPECT_DOUBLE_EQ(reading->top_right, 1.5);
    EXPECT_DOUBLE_EQ(reading->bottom_right, 0.0);
    EXPECT_DOUBLE_EQ(reading->top_left, 0.0);
    EXPECT_DOUBLE_EQ(reading->bottom_left, 4.0);
}

TEST_F(HidBoard, ReadKeepsTheNewestDataReportAndAnswersStatusReports) {
    const auto backend = opened();
    board->queue(data_report(all_cells(2600)));
    board->queue(status_report());
    // The last data report in the batch is the one used, even though it carries a different report
    // id.
    board->queue(data_report(all_cells(3000), RPT_IN_BTN_EXT19));
    const auto reading = backend->read();
    ASSERT_TRUE(reading);
    // 3000 counts is 25.5 kg on each of the four cells.
    EXPECT_DOUBLE_EQ(reading->total(), 4 * 25.5);
    EXPECT_EQ(board->writes_of(MODE_CONTINUOUS), 2u); // once while opening, once for the status report

    // A failing re-send changes nothing about the reading.
    board->fail_writes(true);
    board->queue(status_report());
    board->queue(data_report(all_cells(2800)));
    // 2800 counts is 17 kg per cell; the failed re-send neither loses this reading nor closes the
    // backend.
    EXPECT_DOUBLE_EQ(backend->read()->total(), 4 * 17.0);
    EXPECT_TRUE(backend->is_open());
}

TEST_F(HidBoard, ShortAndForeignReportsAreSkipped) {
    const auto backend = opened();
    // Cut to 10 bytes, this report is too short to give a reading; the random test below requires
    // at least 11 bytes for one.
    board->queue(data_report(all_cells(3000), RPT_IN_BTN_EXT8, 10));
    EXPECT_EQ(backend->read(), std::nullopt);

    board->queue(data_report(all_cells(2600)));
    board->queue(data_report(all_cells(3000), 0x3D));
    board->queue(data_report(all_cells(3000), RPT_IN_READ_DATA, 22));
    board->queue(data_report(all_cells(3000), RPT_IN_BTN_EXT19, 10));
    // Only the 2600-count report is usable: the others have a foreign id, a read-data id or a
    // short length. 2600 counts gives 8.5 kg on top-left.
    EXPECT_DOUBLE_EQ(backend->read()->top_left, 8.5);
}

TEST_F(HidBoard, OneReadDrainsAtMostSixtyFourReports) {
    const auto backend = opened();
    // Report i carries 2400 + 10·i counts on every cell.
    for (std::uint16_t i = 0; i < 70; ++i)
        board->queue(data_report(all_cells(static_cast<std::uint16_t>(2400 + 10 * i))));
    // The first read stops after 64 reports. The 64th report has 2400 + 630 counts, so 17·630/400
    // kg; the remaining six are read on the next call.
    EXPECT_DOUBLE_EQ(backend->read()->top_left, 17.0 * 630 / 400); // the 64th report
    EXPECT_DOUBLE_EQ(backend->read()->top_left, 17.0 * 690 / 400); // the 70th
    EXPECT_EQ(board->queued(), 0u);
}

TEST_F(HidBoard, ReportsOfAnyLengthAndIdNeverCrash) {
    const auto backend = opened();
    // A fixed seed makes the random reports the same on every run.
    std::mt19937 random(17);
    const std::vector<std::uint8_t> ids = {0x20, 0x21, 0x30, 0x32, 0x34, 0x3D, 0x00, 0xFF};
    for (size_t length = 0; length <= HID_REPORT_SIZE; ++length) {
        for (const std::uint8_t id : ids) {
            Bytes report(length);
            for (auto& byte : report)
                byte = static_cast<std::uint8_t>(random());
            // Forcing the first byte tries every listed report id at every length, from an empty
            // report to the full report size.
            if (!report.empty()) report[0] = id;
            board->queue(report);
            const auto reading = backend->read();
            if (reading) {
                EXPECT_GE(length, 11u);
                // Only ids 0x32 and 0x34 may ever produce a reading, and only from reports of 11
                // bytes or more.
                EXPECT_TRUE(id == 0x32 || id == 0x34);
                EXPECT_GE(reading->top_left, 0.0);
                EXPECT_TRUE(std::isfinite(reading->total()));
            }
        }
    }
    EXPECT_TRUE(backend->is_open());
}

TEST_F(HidBoard, AReadErrorClosesTheBackendButKeepsWhatCameBefore) {
    const auto backend = opened();
    board->queue(data_report(all_cells(2800)));
    board->queue_read_error();
    // The report queued before the error is still returned, and the error closes the backend
    // during that same read.
    const auto reading = backend->read();
    ASSERT_TRUE(reading);
    EXPECT_DOUBLE_EQ(reading->top_left, 17.0);
    EXPECT_FALSE(backend->is_open());
    EXPECT_EQ(board->closes(), 1);
    EXPECT_EQ(backend->read(), std::nullopt);
}

TEST_F(HidBoard, AVanishedBoardClosesTheBackend) {
    const auto backend = opened();
    board->vanish();
    EXPECT_EQ(backend->read(), std::nullopt);
    EXPECT_FALSE(backend->is_open());
    // Closing and shutting down a backend that is already closed must not close the board a second
    // time.
    backend->close();
    backend->shutdown();
    EXPECT_EQ(board->closes(), 1);
}

TEST_F(HidBoard, AnExplicitPathIsThatBoardOrNone) {
    auto other = std::make_shared<FakeBoard>("/dev/hidraw9");
    transport->add(other);
    // The board at the requested path refuses to open, and the backend must not fall back to the
    // other board.
    board->refuse_open();
    HidBackend backend("/dev/hidraw3", options());
    try {
        backend.open();
        FAIL() << "opened another board";
    } catch (const BoardError& error) {
        EXPECT_STREQ(error.what(), "Wii Balance Board at '/dev/hidraw3' could not be opened. It may be "
                                   "disconnected, or already held by another handle.");
    }
    EXPECT_EQ(other->opens(), 0);
    EXPECT_FALSE(backend.is_open());

    // A path that matches a listed board opens exactly that board.
    HidBackend right("/dev/hidraw9", options());
    console_of([&] { right.open(); });
    EXPECT_EQ(other->opens(), 1);
}

TEST_F(HidBoard, WindowsPathsAreShownAsBytes) {
    // A Windows path that ends with a control byte.
    HidBackend backend(std::string("\\\\?\\hid#{1124}\x01"), options(Platform::windows));
    try {
        backend.open();
        FAIL();
    } catch (const BoardError& error) {
        // In the message, backslashes are doubled and the byte is shown as \x01, inside a b'...'
        // form.
        EXPECT_NE(std::string(error.what()).find("at b'\\\\\\\\?\\\\hid#{1124}\\x01' could not"),
                  std::string::npos)
            << error.what();
    }
}

TEST_F(HidBoard, PlaceholderIdsOpenTheFirstBoard) {
    // Placeholder names and the empty string are not paths: device_path stays empty and open takes
    // the first board found.
    for (const char* placeholder : {"Board A", "Board B", ""}) {
        HidBackend backend(std::string(placeholder), options());
        EXPECT_EQ(backend.device_path(), std::nullopt);
        console_of([&] { backend.open(); });
        EXPECT_TRUE(backend.is_open()) << placeholder;
    }
    // Each of the three placeholders opened the default board once.
    EXPECT_EQ(board->opens(), 3);
}

TEST(HidOpen, FallsBackToTheEnumeratedBoardThenGivesUp) {
    ManualClock clock;
    auto board = std::make_shared<FakeBoard>("/dev/hidraw5");
    auto transport = std::make_shared<FakeHidTransport>();
    // A stack that lists the board under other ids: opening by the board's ids finds nothing.
    transport->add(board,
                   {.vendor_id = 0x0001, .product_id = 0x0002, .product_string = "Nintendo RVL-WBC-01"});
    // The board is not found by its ids but is reached through the enumerated list, which matches
    // it by name.
    HidBackend backend(std::nullopt, {.transport = transport, .clock = clock.board_clock()});
    console_of([&] { backend.open(); });
    EXPECT_TRUE(backend.is_open());
    EXPECT_EQ(board->opens(), 1);

    auto nothing = std::make_shared<FakeHidTransport>();
    nothing->add_other_device({.path = "/dev/hidraw0", .vendor_id = 0x046D, .product_id = 0xC52B});
    HidBackend missing(std::nullopt, {.transport = nothing, .clock = clock.board_clock()});
    EXPECT_THROW(
        {
            try {
                missing.open();
            } catch (const BoardError& error) {
                EXPECT_STREQ(error.what(),
                             "Wii Balance Board not found via HID. Please verify Bluetooth connection.");
                throw;
            }
        },
        BoardError);

    // Without a transport, open fails with a message about the HID library, and enumeration over a
    // null transport lists nothing.
    HidBackend no_library(std::nullopt, {.transport = nullptr});
    try {
        no_library.open();
        FAIL();
    } catch (const BoardError& error) {
        EXPECT_NE(std::string(error.what()).find("HID library"), std::string::npos);
    }
    EXPECT_TRUE(enumerate_boards(nullptr).empty());
}

TEST_F(HidBoard, ABoardThatFailsDuringSetUpIsLetGo) {
    // Failing writes make set-up fail, so open throws, yet the handle it had opened is still
    // closed.
    board->fail_writes(true);
    HidBackend backend(std::nullopt, options());
    EXPECT_THROW(backend.open(), BoardError);
    EXPECT_FALSE(backend.is_open());
    EXPECT_EQ(board->closes(), 1);
}

TEST(HidEnumeration, BoardIdsFirstThenAnythingThatLooksLikeABoard) {
    FakeHidTransport by_ids;
    by_ids.add(std::make_shared<FakeBoard>("/dev/hidraw1"));
    by_ids.add_other_device({.path = "/dev/hidraw2", .vendor_id = 0x057E, .product_id = 0x0330});
    const auto boards = enumerate_boards(&by_ids);
    // While a device matches the board ids, only such devices are listed, and the transport is
    // enumerated once.
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].path, "/dev/hidraw1");
    EXPECT_EQ(by_ids.enumerations(), 1);

    FakeHidTransport others;
    others.add_other_device({.path = "/dev/hidraw0",
                             .vendor_id = 0x046D,
                             .product_id = 0xC52B,
                             .product_string = "USB Receiver"});
    others.add_other_device({.path = "/dev/hidraw1", .vendor_id = 0x057E, .product_id = 0x0330});
    others.add_other_device({.path = "/dev/hidraw2", .vendor_id = 0x0001, .product_string = "Balance Board"});
    others.add_other_device(
        {.path = "/dev/hidraw3", .vendor_id = 0x0002, .product_string = "nintendo rvl-wbc-01"});
    others.add_other_device({.path = "\\\\?\\HID#RVL-WBC-01#7", .vendor_id = 0x0003});
    others.add_other_device({.path = "/dev/hidraw5", .vendor_id = 0x0004, .product_string = "Gamepad"});
    std::vector<std::string> paths;
    for (const HidDeviceInfo& info : enumerate_boards(&others))
        paths.push_back(info.path);
    // Without an id match, the fallback keeps devices that resemble a board. hidraw1, passed over
    // above while an exact match existed, now joins; names match whatever their case, and a path
    // carrying the model text also counts. The receiver and the gamepad are left out.
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw3",
                                               "\\\\?\\HID#RVL-WBC-01#7"}));
}

TEST(HidEnumeration, ErrorsGiveNothingAndAreReportedOnce) {
    FakeHidTransport failing;
    failing.fail_enumeration("hidraw went away");
    // The first failure prints one line saying that further errors are suppressed; the second
    // failure prints nothing.
    const std::string first = console_of([&] { EXPECT_TRUE(enumerate_boards(&failing).empty()); });
    EXPECT_EQ(first, "[!] Error enumerating HID boards: hidraw went away (further errors suppressed)\n");
    const std::string second = console_of([&] { EXPECT_TRUE(enumerate_boards(&failing).empty()); });
    EXPECT_EQ(second, "");
}

TEST_F(HidBoard, ShutdownSwitchesTheBoardOffThenCloses) {
    const auto backend = opened();
    const size_t before = board->writes().size();
    // Shutdown writes two commands to the board and only then closes it.
    backend->shutdown();
    const std::vector<Bytes> writes = board->writes();
    EXPECT_EQ(std::vector<Bytes>(writes.begin() + static_cast<std::ptrdiff_t>(before), writes.end()),
              (std::vector<Bytes>{{0x11, 0x00}, {0x12, 0x00, 0x30}}));
    EXPECT_FALSE(backend->is_open());
    EXPECT_EQ(board->closes(), 1);

    // Refused writes do not keep the board open.
    const auto again = opened();
    board->fail_writes(true);
    // Shutdown closes the board even when its writes are refused.
    again->shutdown();
    EXPECT_FALSE(again->is_open());
    EXPECT_EQ(board->closes(), 2);
}

TEST_F(HidBoard, CloseIsHarmlessBeforeOpenAndTwice) {
    HidBackend backend(std::nullopt, options());
    // Calling close and shutdown before open must do nothing to the board.
    backend.close();
    backend.shutdown();
    console_of([&] { backend.open(); });
    backend.close();
    backend.close();
    EXPECT_EQ(board->closes(), 1);
    EXPECT_EQ(board->read_timeouts().size(), 2u); // only the calibration replies: no settling here
}

TEST_F(HidBoard, OnWindowsCloseSettlesThePendingReadFirst) {
    // On Windows, close first performs one more 100 ms read, so that no read is left pending when
    // the handle goes.
    const auto backend = opened(std::nullopt, Platform::windows);
    board->queue(data_report(all_cells(2800)));
    const size_t reads_before = board->read_timeouts().size();
    const std::string log = console_of([&] { backend->close(); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(board->closes(), 1);
    EXPECT_EQ(board->read_timeouts().size(), reads_before + 1);
    EXPECT_EQ(board->read_timeouts().back(), 100);
}

TEST_F(HidBoard, OnWindowsAReadThatFailsCountsAsSettled) {
    const auto backend = opened(std::nullopt, Platform::windows);
    // A read that fails ends the settling just as a read that returns does, so the handle is
    // closed.
    board->queue_read_error();
    backend->close();
    EXPECT_EQ(board->closes(), 1);
}

TEST_F(HidBoard, OnWindowsAnUnsettledHandleIsNeverClosed) {
    const auto backend = opened(std::nullopt, Platform::windows);
    // From here on, timed reads never complete.
    board->stop_answering_timed_reads();
    const size_t reads_before = board->read_timeouts().size();
    const size_t kept_before = unsettled_hid_handle_count();
    const std::string log = console_of([&] { backend->close(); });
    EXPECT_EQ(log, "[!] Balance board read did not finish; handle left open to avoid a crash\n");
    EXPECT_FALSE(backend->is_open());
    EXPECT_EQ(board->closes(), 0);
    // Close gives up after 20 timed reads: it marks the backend closed, leaves the handle open and
    // adds it to a process-wide count of kept handles.
    EXPECT_EQ(board->read_timeouts().size(), reads_before + 20);
    EXPECT_EQ(unsettled_hid_handle_count(), kept_before + 1);
}

TEST_F(HidBoard, CloseFromAnotherThreadWhileReading) {
    const auto backend = opened();
    std::atomic<bool> stop{false};
    std::atomic<int> attempts{0};
    std::atomic<int> readings{0};
    // The worker keeps at most two reports queued and reads in a loop while the main thread closes
    // the backend.
    std::thread worker([&] {
        while (!stop) {
            if (board->queued() < 2) board->queue(data_report(all_cells(2800)));
            if (backend->read()) ++readings;
            ++attempts;
        }
    });
    // Waits until reads are clearly under way before closing.
    while (readings < 50)
        std::this_thread::yield();
    backend->close();
    const int readings_at_close = readings;
    const int attempts_at_close = attempts;
    // Lets the worker make 100 more attempts after the close, so that any read getting through
    // after the close would show.
    while (attempts < attempts_at_close + 100)
        std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_LE(readings - readings_at_close, 1); // a read already under way may finish; none after
    EXPECT_FALSE(backend->is_open());
    // Only the single close from the main thread reached the board.
    EXPECT_EQ(board->closes(), 1);
}

} // namespace
} // namespace twk
