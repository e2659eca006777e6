#pragma once

#include "pressure/hardware/base.h"
#include "pressure/hardware/clock.h"
#include "pressure/hardware/input_device.h"
#include "pressure/hardware/tool_runner.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace twk {

// An input device whose name contains this is a balance board (the kernel's Wii remote driver).
inline constexpr const char* EVDEV_DEVICE_NAME = "Nintendo Wii Remote Balance Board";

// The first balance board among the input devices, or nothing. Devices that cannot be opened
// are passed over. Without the input library (devices null) there is none.
std::optional<std::string> find_board_device(InputDevices* devices);
std::optional<std::string> find_board_device();
std::vector<std::string> enumerate_board_devices(InputDevices* devices);
std::vector<std::string> enumerate_board_devices();

// The board's Bluetooth address: the first blank-separated token with exactly five colons,
// upper-cased.
std::optional<std::string> bluetooth_address_in(const std::string& text);

using ToolRunner =
    std::function<ToolResult(const std::vector<std::string>& argv, std::chrono::milliseconds timeout)>;

struct EvdevBackendOptions {
    // The input library; nothing when it is not installed.
    std::shared_ptr<InputDevices> devices = libevdev_input_devices();
    BoardClock clock{};
    ToolRunner run_tool = twk::run_tool;
    std::chrono::milliseconds disconnect_timeout{5000};
};

// A balance board through the kernel's input events: the driver has already turned the cells
// into hundredths of a kilogram.
class EvdevBackend : public BoardBackend {
public:
    explicit EvdevBackend(std::optional<std::string> device_path = std::nullopt,
                          EvdevBackendOptions options = {});
    ~EvdevBackend() override;

    void open() override;
    void close() override;
    // Drops the board's Bluetooth link, which powers it down within a few seconds.
    void shutdown() override;
    std::optional<SensorReading> read() override;
    bool is_open() const override;

private:
    std::unique_ptr<InputDevice> _take_device();

    const std::optional<std::string> device_path_;
    EvdevBackendOptions options_;

    mutable std::mutex mutex_;
    std::unique_ptr<InputDevice> device_;
    // The last value of each cell: a report may update only some of them.
    SensorReading pending_;
};

} // namespace twk
