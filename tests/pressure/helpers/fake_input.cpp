/*
 * Replays small text recordings as input devices for tests. load_recording parses the tagged lines
 * into a Recording of identity strings and read steps. FakeInputDevices keeps paths in the order
 * they were added, and each path has an Entry with a recording or an open error, a grab error, and
 * a log and mutex shared by every handle opened on it. open() builds a ReplayDevice that counts
 * opens, closes, grabs and ungrabs into that log. Because read progress is kept in the shared log,
 * a second handle resumes at the first step the previous one did not read.
 */
#include "helpers/fake_input.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace twk::testing {

namespace {

// Skips spaces after the two-character tag; for example, "N:  name" gives "name", and a bare tag
// gives an empty string.
std::string rest_of(const std::string& line) {
    const size_t start = line.find_first_not_of(' ', 2);
    return start == std::string::npos ? "" : line.substr(start);
}

// A recorded device: its steps are handed out once each, in order; after the last one the
// queue stays empty.
class ReplayDevice : public InputDevice {
public:
    // Starts at the log's steps_read. A listing that opens and closes without reading leaves it at
    // 0, so the backend that opens afterwards still replays from the first step.
    ReplayDevice(Recording recording, int grab_error, std::shared_ptr<DeviceLog> log,
                 std::shared_ptr<std::mutex> lock)
        : recording_(std::move(recording)), grab_error_(grab_error), log_(std::move(log)),
          lock_(std::move(lock)) {
        std::lock_guard guard(*lock_);
        ++log_->opens;
        next_ = log_->steps_read;
    }
    ~ReplayDevice() override {
        std::lock_guard guard(*lock_);
        ++log_->closes;
    }

    std::string name() const override { return recording_.name; }
    std::string physical_location() const override { return recording_.physical_location; }
    std::string unique_id() const override { return recording_.unique_id; }

    // A grab error is thrown without counting a grab; ungrab is always counted.
    void grab() override {
        if (grab_error_ != 0) throw std::system_error(grab_error_, std::generic_category(), "grab");
        std::lock_guard guard(*lock_);
        ++log_->grabs;
    }
    void ungrab() override {
        std::lock_guard guard(*lock_);
        ++log_->ungrabs;
    }

    // steps_read is updated under the shared lock, so log() reflects whichever handle read last.
    InputRead next_event() override {
        std::lock_guard guard(*lock_);
        if (next_ >= recording_.steps.size()) return {};
        log_->steps_read = next_ + 1;
        return recording_.steps[next_++];
    }

private:
    Recording recording_;
    int grab_error_;
    std::shared_ptr<DeviceLog> log_;
    std::shared_ptr<std::mutex> lock_;
    size_t next_ = 0;
};

} // namespace

// Blank lines and lines starting with '#' are skipped, and any unknown tag throws. An E: line
// needs seconds, a hex type, a hex code and a decimal value, or it throws. std::stoi throws on an
// X: line without a number.
Recording load_recording(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("no recording at " + file.string());
    Recording recording;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::string tag = line.substr(0, 2);
        if (tag == "N:") {
            recording.name = rest_of(line);
        } else if (tag == "L:") {
            recording.physical_location = rest_of(line);
        } else if (tag == "U:") {
            recording.unique_id = rest_of(line);
        } else if (tag == "W:") {
            recording.steps.push_back({.status = InputRead::Status::none_ready});
        } else if (tag == "X:") {
            recording.steps.push_back(
                {.status = InputRead::Status::error, .error_number = std::stoi(rest_of(line))});
        } else if (tag == "E:") {
            std::istringstream fields(rest_of(line));
            double seconds = 0;
            std::string type;
            std::string code;
            int value = 0;
            if (!(fields >> seconds >> type >> code >> value))
                throw std::runtime_error("bad event line: " + line);
            InputRead step{.status = InputRead::Status::event};
            step.event.input_event_sec = static_cast<decltype(step.event.input_event_sec)>(seconds);
            // Adding 0.5 rounds the fraction to the nearest microsecond; for example, 1.3 seconds
            // becomes 1 second and 300000 microseconds instead of 299999.
            step.event.input_event_usec = static_cast<decltype(step.event.input_event_usec)>(
                (seconds - static_cast<double>(step.event.input_event_sec)) * 1e6 + 0.5);
            step.event.type = static_cast<std::uint16_t>(std::stoi(type, nullptr, 16));
            step.event.code = static_cast<std::uint16_t>(std::stoi(code, nullptr, 16));
            step.event.value = value;
            recording.steps.push_back(step);
        } else {
            throw std::runtime_error("unknown recording line: " + line);
        }
    }
    return recording;
}

Recording fixture(const std::string& name) {
    return load_recording(std::filesystem::path(TWK_PRESSURE_FIXTURES) / name);
}

// Each call appends to order_, so adding the same path twice lists it twice while keeping one
// entry and its log.
void FakeInputDevices::add(const std::string& path, Recording recording) {
    std::lock_guard lock(mutex_);
    order_.push_back(path);
    entries_[path].recording = std::move(recording);
}

void FakeInputDevices::add_unopenable(const std::string& path, int error_number) {
    std::lock_guard lock(mutex_);
    order_.push_back(path);
    entries_[path].open_error = error_number;
}

// at() throws if the path was never added.
void FakeInputDevices::fail_grab(const std::string& path, int error_number) {
    std::lock_guard lock(mutex_);
    entries_.at(path).grab_error = error_number;
}

std::vector<std::string> FakeInputDevices::device_paths() {
    std::lock_guard lock(mutex_);
    ++listings_;
    return order_;
}

// Every call is counted, failures included. An unknown path fails with ENOENT, and a set
// open_error is thrown before the recording is used. Each handle gets a copy of the recording and
// shares the entry's log and lock.
std::unique_ptr<InputDevice> FakeInputDevices::open(const std::string& path) {
    std::lock_guard lock(mutex_);
    ++open_calls_;
    const auto entry = entries_.find(path);
    if (entry == entries_.end()) throw std::system_error(ENOENT, std::generic_category(), path);
    if (entry->second.open_error != 0)
        throw std::system_error(entry->second.open_error, std::generic_category(), path);
    return std::make_unique<ReplayDevice>(*entry->second.recording, entry->second.grab_error,
                                          entry->second.log, entry->second.lock);
}

// Takes the container lock and then the device lock, and returns a snapshot copy of the log; an
// unknown path throws.
DeviceLog FakeInputDevices::log(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const Entry& entry = entries_.at(path);
    std::lock_guard guard(*entry.lock);
    return *entry.log;
}

int FakeInputDevices::listings() const {
    std::lock_guard lock(mutex_);
    return listings_;
}

int FakeInputDevices::open_calls() const {
    std::lock_guard lock(mutex_);
    return open_calls_;
}

} // namespace twk::testing
