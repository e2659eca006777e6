/*
 * Reads a balance board over HID. Open finds the board by vendor and product ids, by a given path
 * or by its name, writes the setup reports, reads the factory calibration and switches the board
 * to continuous reporting; read then converts only the newest data report into kilograms per cell.
 * Without calibration the first converted report becomes a zero baseline at 100 counts per
 * kilogram. Every device that is let go passes through _release, which on Windows may park the
 * handle in a process-wide list instead of closing it. The mutex guards the device, calibration
 * and baseline.
 */
#include "pressure/hardware/hid_backend.h"

#include "core/text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace twk {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds SETTLE_PAUSE{50};
constexpr milliseconds TIMED_READ{100};
constexpr int CALIBRATION_READS = 12;
constexpr int MAX_REPORTS_PER_READ = 64;
constexpr int SETTLE_READS = 20;
// A data report carries the four cell counts at bytes 3 to 10, so it needs eleven bytes.
constexpr size_t MIN_DATA_REPORT = 11;
// A read reply has its data from byte 6, and byte 3's high nibble gives the count less one, so 22
// bytes cover the largest chunk of 16.
constexpr size_t MIN_READ_REPLY = 22;
constexpr size_t READ_REPLY_DATA = 6;
constexpr double ADAPTIVE_COUNTS_PER_KG = 100.0;

// Shared by every enumeration, so only the first failure in the process is logged.
std::atomic<bool> enumeration_error_logged{false};

// Handles a close could not settle. Closing one would let the system finish a pending read
// into freed memory, so they stay open until the process ends; the list is never destroyed.
struct UnsettledHandles {
    std::mutex mutex;
    std::vector<std::unique_ptr<HidDevice>> handles;
};

UnsettledHandles& unsettled_handles() {
    // Releasing the unique_ptr leaves the list with no owner, so no destructor runs at exit and
    // parked handles are never closed.
    static UnsettledHandles& list = *std::make_unique<UnsettledHandles>().release();
    return list;
}

// Example: bytes 0x12 0x34 give 0x1234.
std::uint16_t big_endian(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A match is the board's vendor id alone, or "rvl-wbc" or "balance" in the lower-cased product
// name, or "rvl-wbc" in the lower-cased path.
bool looks_like_board(const HidDeviceInfo& info) {
    const std::string product = to_lower_ascii(info.product_string);
    return info.vendor_id == WBB_VID || contains(product, "rvl-wbc") || contains(product, "balance") ||
           contains(to_lower_ascii(info.path), "rvl-wbc");
}

// Used for reports whose loss the caller can tolerate: a lost one is simply not retried here.
void send_ignoring_errors(HidDevice& device, std::span<const std::uint8_t> report) {
    try {
        device.write(report);
    } catch (const std::exception&) {
    }
}

} // namespace

// The block holds twelve big-endian counts: four 0 kg counts, then four 17 kg counts, then four 34
// kg counts, each group ordered top-right, bottom-right, top-left, bottom-left.
BoardCalibration parse_calibration_block(std::span<const std::uint8_t, CALIBRATION_SIZE> block) {
    const auto count = [&](int index) { return big_endian(block.data() + 2 * index); };
    const auto cell = [&](int index) {
        return CalibrationData{.kg0 = count(index), .kg17 = count(index + 4), .kg34 = count(index + 8)};
    };
    return {.top_right = cell(0), .bottom_right = cell(1), .top_left = cell(2), .bottom_left = cell(3)};
}

// Piecewise linear between the three counts and extended past 34 kg. Example: kg0 1000, kg17 2700,
// kg34 4400; raw 1850 gives 17 × 850 / 1700 = 8.5 kg, raw 4400 gives 34 kg, raw 900 gives 0.
double interpolate_kg(std::uint16_t raw, const CalibrationData& calibration) {
    const double r = raw;
    const double k0 = calibration.kg0;
    const double k17 = calibration.kg17;
    const double k34 = calibration.kg34;
    if (r <= k0) return 0.0;
    if (r < k17) return 17.0 * (r - k0) / (k17 - k0);
    // Equal 17 kg and 34 kg counts would divide by zero, so every load from the 17 kg count up
    // reads as 17 kg.
    if (k34 == k17) return 17.0;
    // A block with the 34 kg count below the 17 kg one would slope downwards into negative
    // loads; a cell never carries less than nothing.
    return std::max(0.0, 17.0 + 17.0 * (r - k17) / (k34 - k17));
}

// Writes one byte: bytes 2 to 4 hold the 24-bit address high byte first and byte 5 the length of
// one; the rest of the 22 bytes stay zero.
std::array<std::uint8_t, 22> write_register_report(std::uint32_t address, std::uint8_t value) {
    std::array<std::uint8_t, 22> report{};
    report[0] = RPT_WRITE_REG;
    report[1] = 0x04;
    report[2] = static_cast<std::uint8_t>(address >> 16);
    report[3] = static_cast<std::uint8_t>(address >> 8);
    report[4] = static_cast<std::uint8_t>(address);
    report[5] = 1;
    report[6] = value;
    return report;
}

// Asks for length bytes starting at a 24-bit address; both go high byte first.
std::array<std::uint8_t, 7> read_register_report(std::uint32_t address, std::uint16_t length) {
    return {RPT_READ_REG,
            0x04,
            static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address),
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length)};
}

// A null transport means the HID library is absent, so there are no boards.
std::vector<HidDeviceInfo> enumerate_boards(HidTransport* transport) {
    if (transport == nullptr) return {};
    try {
        std::vector<HidDeviceInfo> boards = transport->enumerate(WBB_VID, WBB_PID);
        // The full listing is scanned only when the exact ids found nothing.
        if (!boards.empty()) return boards;
        // Some stacks report the board under other ids; its name or path still gives it away.
        for (HidDeviceInfo& info : transport->enumerate(0, 0))
            if (looks_like_board(info)) boards.push_back(std::move(info));
        return boards;
    } catch (const std::exception& error) {
        // exchange makes the message one-shot even when several threads fail at once.
        if (!enumeration_error_logged.exchange(true))
            console("[!] Error enumerating HID boards: " + std::string(error.what()) +
                    " (further errors suppressed)");
        return {};
    }
}

std::vector<HidDeviceInfo> enumerate_boards() {
    return enumerate_boards(hidapi_transport().get());
}

// Counts handles parked by _release; the list only grows.
size_t unsettled_hid_handle_count() {
    UnsettledHandles& list = unsettled_handles();
    std::lock_guard lock(list.mutex);
    return list.handles.size();
}

// Empty and placeholder paths become nothing here, so open searches instead of failing on them.
HidBackend::HidBackend(std::optional<std::string> device_path, HidBackendOptions options)
    : device_path_(explicit_device_path(device_path)), options_(std::move(options)) {}

HidBackend::~HidBackend() {
    close();
}

// Transport failures turn into null so the next fallback can be tried; only the final BoardError
// escapes.
std::unique_ptr<HidDevice> HidBackend::_open_device() {
    HidTransport* transport = options_.transport.get();
    const auto attempt = [](auto&& open) -> std::unique_ptr<HidDevice> {
        try {
            return open();
        } catch (const std::exception&) {
            return nullptr;
        }
    };
    if (device_path_) {
        // A board asked for by path is that board or none: another one would be the wrong foot.
        if (auto device = attempt([&] { return transport->open_path(*device_path_); })) return device;
        throw BoardError("Wii Balance Board at " +
                         quoted_device_path(*device_path_, options_.platform == Platform::windows) +
                         " could not be opened. It may be disconnected, or already held by another handle.");
    }
    // Without a path: open by ids first, then the first enumerated board by its path.
    if (auto device = attempt([&] { return transport->open(WBB_VID, WBB_PID); })) return device;
    const std::vector<HidDeviceInfo> boards = enumerate_boards(transport);
    if (!boards.empty())
        if (auto device = attempt([&] { return transport->open_path(boards.front().path); })) return device;
    throw BoardError("Wii Balance Board not found via HID. Please verify Bluetooth connection.");
}

void HidBackend::_read_calibration(HidDevice& device) {
    std::vector<std::uint8_t> block;
    try {
        device.write(read_register_report(EXT_CALIB_ADDR, CALIBRATION_SIZE));
        options_.clock.wait(SETTLE_PAUSE);
        std::array<std::uint8_t, HID_REPORT_SIZE> reply{};
        // The reply may arrive in chunks; up to twelve timed reads gather it, skipping short
        // replies and other report types, and stop once the block is full.
        for (int attempt = 0; attempt < CALIBRATION_READS && block.size() < CALIBRATION_SIZE; ++attempt) {
            const size_t length = std::min(device.read(reply, TIMED_READ), reply.size());
            if (length < MIN_READ_REPLY || reply[0] != RPT_IN_READ_DATA) continue;
            // Example: byte 3 of 0xF0 gives 16 data bytes, 0x30 gives 4.
            const size_t data_bytes = (reply[3] >> 4) + 1;
            block.insert(block.end(), reply.begin() + READ_REPLY_DATA,
                         reply.begin() + static_cast<std::ptrdiff_t>(READ_REPLY_DATA + data_bytes));
        }
    } catch (const std::exception&) {
        // A board that will not tell its calibration still streams; the adaptive baseline serves.
    }
    // Also reached after a throw part-way, so a partial block is discarded and any earlier
    // calibration is cleared.
    if (block.size() < CALIBRATION_SIZE) {
        calibration_.reset();
        console("[!] Using adaptive calibration baseline (100 counts/kg)");
        return;
    }
    calibration_ = parse_calibration_block(
        std::span<const std::uint8_t, CALIBRATION_SIZE>(block.data(), CALIBRATION_SIZE));
    // Only the top-left cell's three counts are logged.
    console("[+] Loaded factory calibration: 0kg=" + std::to_string(calibration_->top_left.kg0) +
            ", 17kg=" + std::to_string(calibration_->top_left.kg17) +
            ", 34kg=" + std::to_string(calibration_->top_left.kg34));
}

void HidBackend::open() {
    std::lock_guard lock(mutex_);
    if (device_) return;
    if (!options_.transport)
        throw BoardError(
            "The HID library (hidapi) is not installed, so the balance board cannot be read over HID.");
    // _open_device either returns a device or throws, so the setup below always has one.
    std::unique_ptr<HidDevice> device = _open_device();
    try {
        // Setup runs in blocking mode; the switch to non-blocking comes last, so read afterwards
        // never waits.
        device->set_nonblocking(false);
        // The two register writes come before the calibration read, and continuous reporting is
        // requested last; each write is followed by the same pause.
        device->write(write_register_report(EXT_INIT_ADDR1, 0x55));
        options_.clock.wait(SETTLE_PAUSE);
        device->write(write_register_report(EXT_INIT_ADDR2, 0x00));
        options_.clock.wait(SETTLE_PAUSE);
        _read_calibration(*device);
        device->write(LED_ONE_REPORT);
        options_.clock.wait(SETTLE_PAUSE);
        device->write(CONTINUOUS_EXT8_REPORT);
        options_.clock.wait(SETTLE_PAUSE);
        device->set_nonblocking(true);
    } catch (const std::exception& error) {
        // A board that stops answering half-way is let go, so the backend is plainly closed.
        _release(std::move(device));
        throw BoardError(std::string("Wii Balance Board stopped answering while being set up: ") +
                         error.what());
    }
    // device_ is set only after every step succeeded, so a failure part-way leaves is_open false.
    device_ = std::move(device);
    console(std::string("[+] Wii Balance Board connected and streaming via HID (calibrated=") +
            (calibration_ ? "yes" : "adaptive") + ")!");
}

std::optional<SensorReading> HidBackend::read() {
    std::unique_ptr<HidDevice> failed;
    std::optional<SensorReading> reading;
    {
        std::lock_guard lock(mutex_);
        if (!device_) return std::nullopt;
        std::array<std::uint8_t, HID_REPORT_SIZE> report{};
        std::optional<std::array<std::uint16_t, 4>> newest;
        // Only the newest report counts: the board may stream faster than this is called, and
        // a backlog would make every reading late.
        for (int count = 0; count < MAX_REPORTS_PER_READ; ++count) {
            size_t length = 0;
            try {
                // A throw from the device drops it from the backend; it is released outside the
                // lock.
                length = std::min(device_->read(report, std::nullopt), report.size());
            } catch (const std::exception&) {
                failed = std::move(device_);
                break;
            }
            // In non-blocking mode zero bytes means nothing is waiting, so the backlog has been
            // drained.
            if (length == 0) break;
            if (report[0] == RPT_IN_STATUS) {
                // A status report means the board dropped back to its default mode.
                send_ignoring_errors(*device_, CONTINUOUS_EXT8_REPORT);
                continue;
            }
            // Other report types and data reports too short to hold all four counts are skipped.
            if ((report[0] != RPT_IN_BTN_EXT8 && report[0] != RPT_IN_BTN_EXT19) || length < MIN_DATA_REPORT)
                continue;
            newest = {big_endian(&report[3]), big_endian(&report[5]), big_endian(&report[7]),
                      big_endian(&report[9])};
        }
        // Conversion happens once per call, for the newest report only, and nothing is returned
        // when no data report arrived.
        if (newest) reading = _to_reading(*newest);
    }
    // Released outside the lock because on Windows the release may wait through timed reads.
    if (failed) _release(std::move(failed));
    return reading;
}

SensorReading HidBackend::_to_reading(const std::array<std::uint16_t, 4>& raw) {
    // raw holds top-right, bottom-right, top-left, bottom-left, as the board sends them.
    if (!baseline_) baseline_ = raw;
    std::array<double, 4> kg{};
    for (size_t cell = 0; cell < raw.size(); ++cell) {
        if (calibration_) {
            const CalibrationData* cells[] = {&calibration_->top_right, &calibration_->bottom_right,
                                              &calibration_->top_left, &calibration_->bottom_left};
            kg[cell] = interpolate_kg(raw[cell], *cells[cell]);
        } else {
            // Example: baseline 1500 and raw 3500 give (3500 − 1500) / 100 = 20 kg; a count below
            // the baseline gives 0.
            kg[cell] =
                std::max(0.0, (static_cast<double>(raw[cell]) - (*baseline_)[cell]) / ADAPTIVE_COUNTS_PER_KG);
        }
    }
    // Reorders the board's top-right, bottom-right, top-left, bottom-left into named corners,
    // stamped with the conversion time.
    return {.top_left = kg[2],
            .top_right = kg[0],
            .bottom_left = kg[3],
            .bottom_right = kg[1],
            .timestamp = options_.clock.now()};
}

// True once any read returns bytes or throws; false after twenty timed reads of nothing, at most
// about two seconds at 100 ms each.
bool HidBackend::_settle(HidDevice& device) {
    std::array<std::uint8_t, HID_REPORT_SIZE> report{};
    for (int attempt = 0; attempt < SETTLE_READS; ++attempt) {
        try {
            if (device.read(report, TIMED_READ) > 0) return true;
        } catch (const std::exception&) {
            return true;
        }
    }
    return false;
}

void HidBackend::_release(std::unique_ptr<HidDevice> device) {
    // On Windows a non-blocking read that found nothing leaves an overlapped read pending, and
    // closing cancels only the calling thread's I/O. When close comes from another thread than
    // the last read, the system would later complete that read into freed memory. The board
    // streams all the time, so one timed read normally finishes it at once.
    if (options_.platform == Platform::windows && !_settle(*device)) {
        // The handle that would not settle is parked in the process-wide list rather than closed.
        UnsettledHandles& list = unsettled_handles();
        {
            std::lock_guard lock(list.mutex);
            list.handles.push_back(std::move(device));
        }
        console("[!] Balance board read did not finish; handle left open to avoid a crash");
        return;
    }
    try {
        // Close errors are ignored; the backend no longer holds the device either way.
        device->close();
    } catch (const std::exception&) {
    }
}

void HidBackend::close() {
    std::unique_ptr<HidDevice> device;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock so a concurrent read sees the backend closed; the release runs
        // outside it.
        device = std::move(device_);
    }
    if (device) _release(std::move(device));
}

void HidBackend::shutdown() {
    {
        std::lock_guard lock(mutex_);
        // A closed backend has nothing to power down, and close would do nothing either.
        if (!device_) return;
        // The LEDs-off and reporting-off reports go out while the device is still held; their
        // failure does not stop the close.
        send_ignoring_errors(*device_, LEDS_OFF_REPORT);
        send_ignoring_errors(*device_, REPORTING_OFF_REPORT);
    }
    // close takes the lock again, so it runs only after the scope above has released it.
    close();
}

bool HidBackend::is_open() const {
    std::lock_guard lock(mutex_);
    return device_ != nullptr;
}

// Empty before any open and whenever open fell back to the adaptive baseline.
std::optional<BoardCalibration> HidBackend::calibration() const {
    std::lock_guard lock(mutex_);
    return calibration_;
}

} // namespace twk
