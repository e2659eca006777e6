#pragma once

#include "pressure/hardware/hid_backend.h"
#include "pressure/hardware/hid_transport.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace twk::testing {

using Bytes = std::vector<std::uint8_t>;

// Raw counts in the order the board sends them.
struct RawCounts {
    std::uint16_t top_right = 0;
    std::uint16_t bottom_right = 0;
    std::uint16_t top_left = 0;
    std::uint16_t bottom_left = 0;
};

RawCounts all_cells(std::uint16_t count);

// Input reports as the board sends them: a 0x32 report is 11 bytes (id, two button bytes, eight
// extension bytes) and a 0x34 report 22; length cuts or pads the report.
Bytes data_report(RawCounts counts, std::uint8_t id = RPT_IN_BTN_EXT8, std::optional<size_t> length = {});
Bytes status_report();
// The 24-byte calibration block the board keeps.
Bytes calibration_block(const BoardCalibration& calibration);
// "16 04 a4 00 f0" for messages.
std::string hex_dump(const Bytes& bytes);

BoardCalibration uniform_calibration(std::uint16_t kg0, std::uint16_t kg17, std::uint16_t kg34);

// A balance board that speaks the report protocol byte for byte. It checks every output report
// it receives (anything else is recorded as a protocol error with a hex dump), answers the
// calibration read with the replies it is told to, and hands out queued input reports. Tests
// make it fail, vanish or go silent. Safe to use from several threads.
class FakeBoard {
public:
    enum class CalibrationAnswer { replies, error_replies, none };

    explicit FakeBoard(std::string path = "/dev/hidraw0");

    // What it answers the calibration read with: the block in replies of these data sizes.
    void set_calibration(const BoardCalibration& calibration, std::vector<int> split = {16, 8});
    void set_calibration_answer(CalibrationAnswer answer);

    void queue(Bytes report);
    // The next read fails, as a read does when the link drops.
    void queue_read_error();
    size_t queued() const;

    void fail_writes(bool fail);
    // Timed reads time out from now on, whatever is queued.
    void stop_answering_timed_reads();
    // The device is gone: every call on an open handle fails and it cannot be opened.
    void vanish();
    void refuse_open();

    const std::string& path() const { return path_; }
    bool can_open() const;
    std::vector<Bytes> writes() const;
    // How often this report was written.
    size_t writes_of(const Bytes& report) const;
    std::vector<std::string> protocol_errors() const;
    std::vector<std::optional<int>> read_timeouts() const;
    int opens() const;
    int closes() const;
    bool nonblocking() const;

    // The handle's side, used by the fake transport's devices.
    void device_opened();
    void device_set_nonblocking(bool nonblocking);
    void device_write(std::span<const std::uint8_t> report);
    size_t device_read(std::span<std::uint8_t> buffer, std::optional<std::chrono::milliseconds> timeout);
    void device_closed();

private:
    void _check_output(const Bytes& report);
    void _answer_calibration_read();

    const std::string path_;
    mutable std::mutex mutex_;
    BoardCalibration calibration_ = uniform_calibration(2400, 2800, 3200);
    std::vector<int> split_ = {16, 8};
    CalibrationAnswer answer_ = CalibrationAnswer::replies;
    std::deque<std::optional<Bytes>> input_; // nothing: a failing read
    std::vector<Bytes> writes_;
    std::vector<std::string> protocol_errors_;
    std::vector<std::optional<int>> read_timeouts_;
    bool fail_writes_ = false;
    bool answers_timed_reads_ = true;
    bool vanished_ = false;
    bool refuses_open_ = false;
    bool nonblocking_ = false;
    int opens_ = 0;
    int closes_ = 0;
    int init_step_ = 0; // 0 nothing, 1 first register written, 2 both
};

// The HID library as the fake boards present it.
class FakeHidTransport : public HidTransport {
public:
    // A board listed with these details; by default under the board's own ids.
    void add(std::shared_ptr<FakeBoard> board, HidDeviceInfo info = {});
    // Another HID device, listed but never opened.
    void add_other_device(HidDeviceInfo info);
    void fail_enumeration(std::string message);

    std::vector<HidDeviceInfo> enumerate(std::uint16_t vendor_id, std::uint16_t product_id) override;
    std::unique_ptr<HidDevice> open(std::uint16_t vendor_id, std::uint16_t product_id) override;
    std::unique_ptr<HidDevice> open_path(const std::string& path) override;

    int enumerations() const { return enumerations_; }

private:
    struct Entry {
        std::shared_ptr<FakeBoard> board;
        HidDeviceInfo info;
    };
    std::vector<Entry> entries_;
    std::optional<std::string> enumeration_error_;
    int enumerations_ = 0;
};

} // namespace twk::testing
