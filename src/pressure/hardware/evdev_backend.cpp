/*
 * Reads a balance board through Linux input events. Discovery walks the input library's device
 * paths and keeps those whose name contains the board driver's name; the backend opens a given or
 * discovered path, grabs it, and collects absolute-axis events into cell values, handing out one
 * reading at each sync report. The mutex guards the device and the pending cells; close and a
 * failing read take the device out under the lock and ungrab it outside. Shutdown also asks
 * bluetoothctl to disconnect the board's address, read from the device before it is closed.
 */
#include "pressure/hardware/evdev_backend.h"

#include "core/text.h"
#include "pressure/hardware/device_path.h"

#include <algorithm>
#include <sstream>

namespace twk {

namespace {

// A device that floods events without ever closing a report must not hold the worker.
constexpr int MAX_EVENTS_PER_READ = 4096;

// Maps the driver's four hat axes to corners; any other axis code gives null, and read then
// ignores the event.
double* cell_for(SensorReading& reading, std::uint16_t code) {
    switch (code) {
    case ABS_HAT1X:
        return &reading.top_left;
    case ABS_HAT0X:
        return &reading.top_right;
    case ABS_HAT1Y:
        return &reading.bottom_left;
    case ABS_HAT0Y:
        return &reading.bottom_right;
    default:
        return nullptr;
    }
}

// Each candidate is opened only to read its name. A throw while listing gives an empty result, and
// a throw while opening skips that path, so a device that vanished or is not readable is passed
// over. first_only stops at the first match.
std::vector<std::string> board_paths(InputDevices* devices, bool first_only) {
    std::vector<std::string> found;
    if (devices == nullptr) return found;
    std::vector<std::string> paths;
    try {
        paths = devices->device_paths();
    } catch (const std::exception&) {
        return found;
    }
    for (const std::string& path : paths) {
        try {
            // The handle opened here lives only for this expression and is released at once.
            if (devices->open(path)->name().find(EVDEV_DEVICE_NAME) == std::string::npos) continue;
        } catch (const std::exception&) {
            continue;
        }
        found.push_back(path);
        if (first_only) break;
    }
    return found;
}

// Runs a cleanup step whose failure cannot change the outcome; only std::exception is caught,
// anything else still propagates.
void ignore_errors(auto&& action) {
    try {
        action();
    } catch (const std::exception&) {
    }
}

} // namespace

std::optional<std::string> find_board_device(InputDevices* devices) {
    std::vector<std::string> found = board_paths(devices, true);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::optional<std::string> find_board_device() {
    return find_board_device(libevdev_input_devices().get());
}

std::vector<std::string> enumerate_board_devices(InputDevices* devices) {
    return board_paths(devices, false);
}

std::vector<std::string> enumerate_board_devices() {
    return enumerate_board_devices(libevdev_input_devices().get());
}

// Tokens are split on whitespace; one with exactly five colons is returned upper-cased, and one
// with four or six colons is skipped.
std::optional<std::string> bluetooth_address_in(const std::string& text) {
    std::istringstream tokens(text);
    std::string token;
    while (tokens >> token)
        if (std::count(token.begin(), token.end(), ':') == 5) return to_upper_ascii(token);
    return std::nullopt;
}

EvdevBackend::EvdevBackend(std::optional<std::string> device_path, EvdevBackendOptions options)
    : device_path_(std::move(device_path)), options_(std::move(options)) {}

EvdevBackend::~EvdevBackend() {
    close();
}

void EvdevBackend::open() {
    std::lock_guard lock(mutex_);
    // Opening an already open backend keeps the device it holds.
    if (device_) return;
    if (!options_.devices)
        throw BoardError(
            "The input-event library (libevdev) is not installed, so the balance board cannot be "
            "read as an input device.");
    // A placeholder is rejected before any lookup, so the golfer is told that only one board was
    // detected rather than that none was found.
    if (device_path_ && is_placeholder_board_id(*device_path_))
        throw BoardError(quoted_device_path(*device_path_) +
                         " is a placeholder, not a real input device. Only one balance board was detected.");
    // An empty given path is treated like no path: the first board found is used.
    const std::optional<std::string> path =
        device_path_ && !device_path_->empty() ? device_path_ : find_board_device(options_.devices.get());
    if (!path)
        throw BoardError(
            "Wii Balance Board not found in /dev/input/. Make sure it's paired via Bluetooth and "
            "hid-wiimote is loaded. You may need to be in the 'input' group: sudo usermod -a -G "
            "input $USER");
    std::unique_ptr<InputDevice> device;
    // A failed open or grab becomes a BoardError with the library's message; the local unique_ptr
    // drops a device that opened but would not grab, and device_ stays empty so the backend reads
    // as closed.
    try {
        device = options_.devices->open(*path);
        // Exclusive, so the desktop does not take the board's axes for a joystick.
        device->grab();
    } catch (const std::exception& error) {
        throw BoardError(error.what());
    }
    device_ = std::move(device);
}

// Moving the device out under the lock lets the ungrab and the destruction run outside it.
std::unique_ptr<InputDevice> EvdevBackend::_take_device() {
    std::lock_guard lock(mutex_);
    return std::move(device_);
}

void EvdevBackend::close() {
    std::unique_ptr<InputDevice> device = _take_device();
    // The device is ungrabbed and then destroyed when close returns; ignoring errors keeps close
    // harmless for a device that has gone away.
    if (device) ignore_errors([&] { device->ungrab(); });
}

void EvdevBackend::shutdown() {
    std::optional<std::string> address;
    {
        std::lock_guard lock(mutex_);
        if (device_) {
            // The physical location of a Bluetooth input device names the host's adapter; the
            // board's own address is its unique id. The location is the fallback for drivers
            // that put the device there.
            address = bluetooth_address_in(device_->unique_id());
            if (!address) address = bluetooth_address_in(device_->physical_location());
        }
    }
    // The address had to be read while the device was still held; close then releases it before
    // the disconnect is requested.
    close();
    if (!address) return;
    ignore_errors([&] {
        // A failed or timed-out bluetoothctl run is ignored; the backend is closed either way.
        options_.run_tool({"bluetoothctl", "disconnect", *address}, options_.disconnect_timeout);
    });
}

std::optional<SensorReading> EvdevBackend::read() {
    std::unique_ptr<InputDevice> failed;
    {
        std::lock_guard lock(mutex_);
        if (!device_) return std::nullopt;
        // Events are taken until a report completes, nothing is ready, or the cap is reached; at
        // the cap nothing is returned but the cells gathered so far stay in pending_ for the next
        // call.
        for (int count = 0; count < MAX_EVENTS_PER_READ; ++count) {
            const InputRead next = device_->next_event();
            if (next.status == InputRead::Status::none_ready) return std::nullopt;
            if (next.status == InputRead::Status::error) {
                // An error drops the device from the backend, so is_open turns false; the ungrab
                // follows outside the lock.
                failed = std::move(device_);
                break;
            }
            const input_event& event = next.event;
            if (event.type == EV_ABS) {
                // The driver reports hundredths of a kilogram: a value of 6250 becomes 62.5 kg.
                if (double* cell = cell_for(pending_, event.code)) *cell = event.value / 100.0;
            } else if (event.type == EV_SYN && event.code == SYN_REPORT) {
                // One report per call, the oldest first; later ones wait for the next call.
                SensorReading reading = pending_;
                reading.timestamp = options_.clock.now();
                return reading;
            }
        }
    }
    // Also reached when the cap ends the loop without an error, and then does nothing.
    if (failed) ignore_errors([&] { failed->ungrab(); });
    return std::nullopt;
}

bool EvdevBackend::is_open() const {
    std::lock_guard lock(mutex_);
    return device_ != nullptr;
}

} // namespace twk
