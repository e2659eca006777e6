/*
 * Lists and opens Linux event devices through libevdev. LibevdevDevices scans /dev/input for event
 * nodes, sorts them by number, and opens a chosen path read-only and non-blocking, wrapping the
 * descriptor in a LibevdevDevice that owns both the descriptor and the libevdev record. Reads go
 * through next_event, which tracks whether libevdev is replaying a resynchronisation after dropped
 * events.
 */
#include "pressure/hardware/input_device.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <libevdev/libevdev.h>
#include <system_error>
#include <unistd.h>

namespace twk {

namespace {

constexpr const char* INPUT_FOLDER = "/dev/input";

std::string text_or_empty(const char* text) {
    return text != nullptr ? text : "";
}

// event10 after event9, as the system numbers them.
int event_number(const std::string& path) {
    // Parses the digits after the five letters of "event", so event10 gives 10; a name whose
    // remainder is not a number keeps -1 and sorts first.
    const std::string name = std::filesystem::path(path).filename().string();
    int number = -1;
    std::from_chars(name.data() + 5, name.data() + name.size(), number);
    return number;
}

class LibevdevDevice : public InputDevice {
public:
    LibevdevDevice(int fd, libevdev* device) : fd_(fd), device_(device) {}
    // libevdev_free does not close the descriptor it was given, so the destructor closes it after
    // freeing the record.
    ~LibevdevDevice() override {
        libevdev_free(device_);
        ::close(fd_);
    }

    std::string name() const override { return text_or_empty(libevdev_get_name(device_)); }
    std::string physical_location() const override { return text_or_empty(libevdev_get_phys(device_)); }
    std::string unique_id() const override { return text_or_empty(libevdev_get_uniq(device_)); }

    void grab() override {
        const int rc = libevdev_grab(device_, LIBEVDEV_GRAB);
        if (rc < 0) throw std::system_error(-rc, std::generic_category(), "grabbing the input device");
    }

    void ungrab() override { libevdev_grab(device_, LIBEVDEV_UNGRAB); }

    InputRead next_event() override {
        InputRead result;
        // After the kernel dropped events, libevdev hands out the differences first, in sync mode.
        const unsigned flags = syncing_ ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL;
        const int rc = libevdev_next_event(device_, flags, &result.event);
        // A SYNC status means the event came from the resynchronisation queue, so the next read
        // stays in sync mode until that queue runs dry.
        if (rc == LIBEVDEV_READ_STATUS_SUCCESS || rc == LIBEVDEV_READ_STATUS_SYNC) {
            syncing_ = rc == LIBEVDEV_READ_STATUS_SYNC;
            result.status = InputRead::Status::event;
        } else if (rc == -EAGAIN) {
            // An empty sync queue ends the resynchronisation; one more read in normal mode returns
            // the next live event or none_ready, so callers never see EAGAIN from sync mode.
            if (syncing_) {
                syncing_ = false;
                return next_event();
            }
            result.status = InputRead::Status::none_ready;
        } else {
            result.status = InputRead::Status::error;
            result.error_number = -rc;
        }
        return result;
    }

private:
    int fd_;
    libevdev* device_;
    bool syncing_ = false;
};

class LibevdevDevices : public InputDevices {
public:
    std::vector<std::string> device_paths() override {
        std::vector<std::string> paths;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(INPUT_FOLDER, error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("event")) paths.push_back(entry.path().string());
        }
        // Sorting by number first puts event9 before event10, which plain string order would
        // reverse; the path breaks ties.
        std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
            return std::pair(event_number(a), a) < std::pair(event_number(b), b);
        });
        return paths;
    }

    std::unique_ptr<InputDevice> open(const std::string& path) override {
        // Non-blocking, so next_event reports none_ready instead of waiting; if libevdev fails,
        // the descriptor is closed before the error is thrown.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
        libevdev* device = nullptr;
        const int rc = libevdev_new_from_fd(fd, &device);
        if (rc < 0) {
            ::close(fd);
            throw std::system_error(-rc, std::generic_category(), path);
        }
        return std::make_unique<LibevdevDevice>(fd, device);
    }
};

} // namespace

std::shared_ptr<InputDevices> libevdev_input_devices() {
    static const std::shared_ptr<InputDevices> devices = std::make_shared<LibevdevDevices>();
    return devices;
}

} // namespace twk
