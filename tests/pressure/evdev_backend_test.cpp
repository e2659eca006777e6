/*
 * Tests EvdevBackend against input devices replayed from recordings, a manual clock and a tool
 * runner that only records its calls. The fixture's options() shares one FakeInputDevices, the
 * clock and the recording lambda with every backend, and opened() registers a recording at BOARD
 * before constructing and opening the backend. The tests cover several areas: reads that assemble
 * cell values from queued events, a read error that closes the backend, which board is found when
 * no path is given, the error messages for each failed open, and shutdown, which hands the board's
 * address to bluetoothctl through the runner.
 */
#include "helpers/fake_input.h"
#include "helpers/scratch.h"
#include "pressure/hardware/evdev_backend.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::FakeInputDevices;
using testing::fixture;
using testing::ManualClock;

// Path that opened() registers its recording under and, by default, hands to the backend.
constexpr const char* BOARD = "/dev/input/event7";

// One call the backend made to the tool runner, kept so shutdown tests can check the command and
// its time-out without running anything.
struct ToolCall {
    std::vector<std::string> argv;
    std::chrono::milliseconds timeout{};
};

class EvdevBoard : public ::testing::Test {
protected:
    // Each call builds fresh options over the same devices, clock and runner; the lambda captures
    // this, so the fixture must outlive every backend built from them. The runner always reports a
    // clean exit with code 0.
    EvdevBackendOptions options() {
        return {
            .devices = devices,
            .clock = clock.board_clock(),
            .run_tool =
                [this](const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
                    tool_calls.push_back({argv, timeout});
                    return ToolResult{.outcome = ToolResult::Outcome::exited, .exit_code = 0};
                },
        };
    }

    // The recording is always added at BOARD, even when a different path is passed; open() grabs
    // the device, which the first test sees as a grab count of 1.
    std::unique_ptr<EvdevBackend> opened(const std::string& recording,
                                         std::optional<std::string> path = std::string(BOARD)) {
        devices->add(BOARD, fixture(recording));
        auto backend = std::make_unique<EvdevBackend>(std::move(path), options());
        backend->open();
        return backend;
    }

    std::shared_ptr<FakeInputDevices> devices = std::make_shared<FakeInputDevices>();
    ManualClock clock;
    std::vector<ToolCall> tool_calls;
};

// Argument order is top-left, top-right, bottom-left, bottom-right, which differs from the order
// RawCounts keeps.
SensorReading cells(double tl, double tr, double bl, double br, double timestamp) {
    return {.top_left = tl, .top_right = tr, .bottom_left = bl, .bottom_right = br, .timestamp = timestamp};
}

// Each reading is stamped with clock.now() at the time of the read, so the second one carries the
// time after the 0.01 advance. The empty third read leaves the backend open, because an empty
// queue is not an error.
TEST_F(EvdevBoard, QueuedReportsComeBackOnePerCallOldestFirst) {
    const auto backend = opened("board_two_reports.evemu");
    EXPECT_EQ(devices->log(BOARD).grabs, 1);
    EXPECT_EQ(backend->read(), cells(15.23, 20.11, 17.50, 24.99, clock.now()));
    clock.advance(0.01);
    EXPECT_EQ(backend->read(), cells(16.00, 21.00, 18.00, 24.00, clock.now()));
    EXPECT_EQ(backend->read(), std::nullopt);
    EXPECT_TRUE(backend->is_open());
}

// Between the second and third reads, only top-right moves from 20.0 to 25.5, so the other three
// cells must keep the values from the first reading.
TEST_F(EvdevBoard, ACellNotReportedKeepsItsLastValue) {
    const auto backend = opened("board_hat0x_only.evemu");
    EXPECT_EQ(backend->read(), cells(10.0, 20.0, 30.0, 40.0, clock.now()));
    EXPECT_EQ(backend->read(), std::nullopt); // nothing ready
    EXPECT_EQ(backend->read(), cells(10.0, 25.5, 30.0, 40.0, clock.now()));
}

// The first read runs into the recording's empty point partway through a report and yields
// nothing. The next read finishes the same report, including the negative -0.3 exactly as
// recorded.
TEST_F(EvdevBoard, AReportCutOffByAnEmptyQueueCompletesOnTheNextCall) {
    const auto backend = opened("board_split_report.evemu");
    EXPECT_EQ(backend->read(), std::nullopt);
    // Other axes and keys are passed over; values are passed on as the device sends them.
    EXPECT_EQ(backend->read(), cells(5.0, 6.0, 7.0, -0.3, clock.now()));
}

// The first read succeeds, and the recorded error then closes and ungrabs the device exactly once.
// Later reads keep returning nothing without reopening it.
TEST_F(EvdevBoard, AReadErrorClosesTheBackend) {
    const auto backend = opened("board_read_error.evemu");
    EXPECT_TRUE(backend->read());
    EXPECT_EQ(backend->read(), std::nullopt);
    EXPECT_FALSE(backend->is_open());
    EXPECT_EQ(devices->log(BOARD).closes, 1);
    EXPECT_EQ(devices->log(BOARD).ungrabs, 1);
    EXPECT_EQ(backend->read(), std::nullopt);
}

// Placeholder ids are rejected before any listing or open, so both counters stay at zero.
TEST_F(EvdevBoard, PlaceholderIdsFailWithoutTouchingADevice) {
    devices->add(BOARD, fixture("board_two_reports.evemu"));
    for (const char* placeholder : {"Board A", "Board B"}) {
        EvdevBackend backend(std::string(placeholder), options());
        try {
            backend.open();
            FAIL() << placeholder;
        } catch (const BoardError& error) {
            EXPECT_EQ(std::string(error.what()), "'" + std::string(placeholder) +
                                                     "' is a placeholder, not a real input device. Only one "
                                                     "balance board was detected.");
        }
    }
    EXPECT_EQ(devices->listings(), 0);
    EXPECT_EQ(devices->open_calls(), 0);
}

// Discovery passes over a keyboard, a device refusing with EACCES and a second non-board device,
// then takes boards in listing order: event3 first, with event4 also enumerated. Because listing
// never grabs, the backend's later grab is the first one.
TEST_F(EvdevBoard, WithoutAPathTheFirstBoardIsOpened) {
    devices->add("/dev/input/event0", fixture("keyboard.evemu"));
    devices->add_unopenable("/dev/input/event1", EACCES);
    devices->add("/dev/input/event2", fixture("wii_remote.evemu"));
    devices->add("/dev/input/event3", fixture("board_hat0x_only.evemu"));
    devices->add("/dev/input/event4", fixture("board_two_reports.evemu"));
    EXPECT_EQ(find_board_device(devices.get()), "/dev/input/event3");
    EXPECT_EQ(enumerate_board_devices(devices.get()),
              (std::vector<std::string>{"/dev/input/event3", "/dev/input/event4"}));
    // Listing opens and closes each device; only a backend grabs one.
    EXPECT_EQ(devices->log("/dev/input/event3").grabs, 0);
    EXPECT_EQ(devices->log("/dev/input/event3").closes, devices->log("/dev/input/event3").opens);

    EvdevBackend backend(std::nullopt, options());
    backend.open();
    EXPECT_EQ(devices->log("/dev/input/event3").grabs, 1);
    EXPECT_EQ(backend.read(), cells(10.0, 20.0, 30.0, 40.0, clock.now()));
}

// With no board present, open() throws the guidance text and enumeration returns an empty list.
TEST_F(EvdevBoard, NoBoardGivesTheGuidance) {
    devices->add("/dev/input/event0", fixture("keyboard.evemu"));
    devices->add_unopenable("/dev/input/event1", EACCES);
    EvdevBackend backend(std::nullopt, options());
    try {
        backend.open();
        FAIL();
    } catch (const BoardError& error) {
        EXPECT_STREQ(error.what(), "Wii Balance Board not found in /dev/input/. Make sure it's paired via "
                                   "Bluetooth and hid-wiimote is loaded. You may need to be in the 'input' "
                                   "group: sudo usermod -a -G input $USER");
    }
    EXPECT_EQ(enumerate_board_devices(devices.get()), std::vector<std::string>{});
}

// Both failures leave the backend closed. When the grab fails, the device that was already opened
// is closed once.
TEST_F(EvdevBoard, ADeviceThatCannotBeOpenedOrGrabbedFailsTheOpen) {
    devices->add_unopenable("/dev/input/event9", EACCES);
    EvdevBackend locked("/dev/input/event9", options());
    EXPECT_THROW(locked.open(), BoardError);
    EXPECT_FALSE(locked.is_open());

    devices->add(BOARD, fixture("board_two_reports.evemu"));
    devices->fail_grab(BOARD, EBUSY);
    EvdevBackend held(std::string(BOARD), options());
    EXPECT_THROW(held.open(), BoardError);
    EXPECT_FALSE(held.is_open());
    EXPECT_EQ(devices->log(BOARD).closes, 1);
}

// A null devices pointer makes open() fail with a "not installed" message, and both discovery
// helpers return empty.
TEST_F(EvdevBoard, WithoutTheInputLibraryThereIsNoBoard) {
    EvdevBackend backend(std::nullopt, {.devices = nullptr});
    try {
        backend.open();
        FAIL();
    } catch (const BoardError& error) {
        EXPECT_NE(std::string(error.what()).find("not installed"), std::string::npos);
    }
    EXPECT_EQ(find_board_device(nullptr), std::nullopt);
    EXPECT_TRUE(enumerate_board_devices(nullptr).empty());
}

// Shutdown ungrabs and closes once each, then runs a single disconnect for the recording's address
// with a 5-second time-out.
TEST_F(EvdevBoard, ShutdownDropsTheBoardsBluetoothLink) {
    const auto backend = opened("board_two_reports.evemu");
    backend->shutdown();
    EXPECT_FALSE(backend->is_open());
    EXPECT_EQ(devices->log(BOARD).ungrabs, 1);
    EXPECT_EQ(devices->log(BOARD).closes, 1);
    ASSERT_EQ(tool_calls.size(), 1u);
    EXPECT_EQ(tool_calls[0].argv,
              (std::vector<std::string>{"bluetoothctl", "disconnect", "00:1E:35:3B:7A:10"}));
    EXPECT_EQ(tool_calls[0].timeout, std::chrono::seconds(5));
}

// The address can come from the physical location instead. A recording without one still closes
// but runs no tool, and shutdown or repeated close on a backend that was never opened runs
// nothing.
TEST_F(EvdevBoard, ShutdownFindsTheAddressInThePhysicalLocationOrRunsNothing) {
    const auto located = opened("board_location_only.evemu");
    located->shutdown();
    ASSERT_EQ(tool_calls.size(), 1u);
    EXPECT_EQ(tool_calls[0].argv.back(), "00:1E:35:AB:CD:EF");

    EvdevBackend unknown("/dev/input/event8", options());
    devices->add("/dev/input/event8", fixture("board_no_address.evemu"));
    unknown.open();
    unknown.shutdown();
    EXPECT_FALSE(unknown.is_open());
    EXPECT_EQ(tool_calls.size(), 1u);

    EvdevBackend never_opened(std::nullopt, options());
    never_opened.shutdown();
    never_opened.close();
    never_opened.close();
    EXPECT_EQ(tool_calls.size(), 1u);
}

// Only the first token with exactly five colons counts, returned in upper case. Tokens with seven
// or four colons, and empty input, give nothing.
TEST(BluetoothAddress, FirstTokenWithExactlyFiveColons) {
    EXPECT_EQ(bluetooth_address_in("00:1e:35:3b:7a:10"), "00:1E:35:3B:7A:10");
    EXPECT_EQ(bluetooth_address_in("usb-1:2 aa:bb:cc:dd:ee:ff 11:22:33:44:55:66"), "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(bluetooth_address_in("a:b:c:d:e:f:g 00:11:22:33:44"), std::nullopt);
    EXPECT_EQ(bluetooth_address_in(""), std::nullopt);
}

} // namespace
} // namespace twk
