// The adapters over the system's HID and input libraries, on a machine without a board (and
// here without Bluetooth or /dev/input at all): they list nothing, open nothing and do not crash.
#include "pressure/hardware/evdev_backend.h"
#include "pressure/hardware/hid_backend.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

TEST(HidapiAdapter, EnumeratesAndFindsNoBoard) {
    std::vector<HidDeviceInfo> all;
    EXPECT_NO_THROW(all = hidapi_transport()->enumerate(0, 0));
    EXPECT_NO_THROW(hidapi_transport()->enumerate(WBB_VID, WBB_PID));
    if (!enumerate_boards().empty()) GTEST_SKIP() << "a balance board is connected";
    EXPECT_EQ(hidapi_transport()->open_path("/dev/twk-no-such-hidraw"), nullptr);
    HidBackend backend;
    try {
        backend.open();
        FAIL() << "opened a board that is not there";
    } catch (const BoardError& error) {
        EXPECT_STREQ(error.what(),
                     "Wii Balance Board not found via HID. Please verify Bluetooth connection.");
    }
    EXPECT_FALSE(backend.is_open());
}

TEST(LibevdevAdapter, ListsTheInputDevicesWithoutABoard) {
    const auto devices = libevdev_input_devices();
    for (const std::string& path : devices->device_paths()) {
        EXPECT_TRUE(path.starts_with("/dev/input/event")) << path;
        try {
            const auto device = devices->open(path);
            device->name();
            device->physical_location();
        } catch (const std::system_error&) {
            // No permission for this one: a board listing skips it.
        }
    }
    if (find_board_device()) GTEST_SKIP() << "a balance board is connected";
    EXPECT_TRUE(enumerate_board_devices().empty());
    EvdevBackend backend;
    EXPECT_THROW(backend.open(), BoardError);
    EXPECT_FALSE(backend.is_open());
    EXPECT_THROW(devices->open("/dev/input/twk-no-such-event"), std::system_error);
}

} // namespace
} // namespace twk
