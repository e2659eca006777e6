#pragma once

#include <linux/input.h>
#include <memory>
#include <string>
#include <vector>

namespace twk {

// What one non-blocking read of an input device gave.
struct InputRead {
    enum class Status { event, none_ready, error };
    Status status = Status::none_ready;
    input_event event{};
    int error_number = 0; // for Status::error
};

// One open Linux input device. Destroying it closes it.
class InputDevice {
public:
    virtual ~InputDevice() = default;

    virtual std::string name() const = 0;
    // The kernel's physical-location text; for a Bluetooth device, an adapter address.
    virtual std::string physical_location() const = 0;
    // The kernel's unique identifier; for a Bluetooth device, the device's own address.
    virtual std::string unique_id() const = 0;
    // Takes the device for this process alone. Throws std::system_error.
    virtual void grab() = 0;
    virtual void ungrab() = 0;
    virtual InputRead next_event() = 0;
};

// The input devices of the system.
class InputDevices {
public:
    virtual ~InputDevices() = default;

    // The event device paths, in the system's numbering order.
    virtual std::vector<std::string> device_paths() = 0;
    // Opens a device for non-blocking reading. Throws std::system_error (no permission, gone).
    virtual std::unique_ptr<InputDevice> open(const std::string& path) = 0;
};

// The system's input devices under /dev/input, read through libevdev.
std::shared_ptr<InputDevices> libevdev_input_devices();

} // namespace twk
