#pragma once

#include "pressure/hardware/input_device.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace twk::testing {

// An input device as a small evemu-style text file:
//   N: <device name>
//   L: <physical location>
//   U: <unique id>
//   E: <seconds> <type hex> <code hex> <value>     one kernel input_event
//   W:                                              nothing ready at this point
//   X: <errno>                                      the read fails with this error
// Lines starting with # are comments.
struct Recording {
    std::string name;
    std::string physical_location;
    std::string unique_id;
    std::vector<InputRead> steps;
};

Recording load_recording(const std::filesystem::path& file);
// A fixture under tests/pressure/fixtures.
Recording fixture(const std::string& name);

// What the tests see of one device: whether it was grabbed, released and closed.
struct DeviceLog {
    int opens = 0;
    int grabs = 0;
    int ungrabs = 0;
    int closes = 0;
    size_t steps_read = 0;
};

// The system's input devices, replayed from recordings. A path may instead refuse to open
// with an error number (no permission, gone).
class FakeInputDevices : public InputDevices {
public:
    void add(const std::string& path, Recording recording);
    void add_unopenable(const std::string& path, int error_number);
    void fail_grab(const std::string& path, int error_number);

    std::vector<std::string> device_paths() override;
    std::unique_ptr<InputDevice> open(const std::string& path) override;

    DeviceLog log(const std::string& path) const;
    int listings() const;
    int open_calls() const;

private:
    struct Entry {
        std::optional<Recording> recording;
        int open_error = 0;
        int grab_error = 0;
        std::shared_ptr<DeviceLog> log = std::make_shared<DeviceLog>();
        std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    };
    mutable std::mutex mutex_;
    std::vector<std::string> order_;
    std::map<std::string, Entry> entries_;
    int listings_ = 0;
    int open_calls_ = 0;
};

} // namespace twk::testing
