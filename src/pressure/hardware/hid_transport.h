#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace twk {

// What the operating system tells about one HID device.
struct HidDeviceInfo {
    std::string path{}; // the bytes the system names the device by
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::string product_string{}; // UTF-8
};

// A HID call that failed: the device went away, or the system refused.
class HidIoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One open HID device. Destroying it closes it.
class HidDevice {
public:
    virtual ~HidDevice() = default;

    virtual void set_nonblocking(bool nonblocking) = 0;
    // Sends one output report; the first byte is the report id. Throws HidIoError.
    virtual void write(std::span<const std::uint8_t> report) = 0;
    // Reads one input report into buffer and returns its length; 0 when none came (at once
    // without a time-out in non-blocking mode, else within the time-out). Throws HidIoError.
    virtual size_t read(std::span<std::uint8_t> buffer, std::optional<std::chrono::milliseconds> timeout) = 0;
    virtual void close() = 0;
};

// The HID library as the board backend uses it.
class HidTransport {
public:
    virtual ~HidTransport() = default;

    // Every device with these ids; 0 and 0 list every HID device. Throws HidIoError.
    virtual std::vector<HidDeviceInfo> enumerate(std::uint16_t vendor_id, std::uint16_t product_id) = 0;
    // The first device with these ids, or nothing.
    virtual std::unique_ptr<HidDevice> open(std::uint16_t vendor_id, std::uint16_t product_id) = 0;
    // Exactly the device at path, or nothing.
    virtual std::unique_ptr<HidDevice> open_path(const std::string& path) = 0;
};

// The system's HID library (hidapi over hidraw), shared by the whole process.
std::shared_ptr<HidTransport> hidapi_transport();

} // namespace twk
