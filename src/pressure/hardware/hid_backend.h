#pragma once

#include "core/user_data.h"
#include "pressure/hardware/base.h"
#include "pressure/hardware/clock.h"
#include "pressure/hardware/device_path.h"
#include "pressure/hardware/hid_transport.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace twk {

inline constexpr std::uint16_t WBB_VID = 0x057E;
inline constexpr std::uint16_t WBB_PID = 0x0306;

// Report ids: the first byte of every report, sent or received.
inline constexpr std::uint8_t RPT_LED = 0x11;
inline constexpr std::uint8_t RPT_DATA_REPORTING = 0x12;
inline constexpr std::uint8_t RPT_WRITE_REG = 0x16;
inline constexpr std::uint8_t RPT_READ_REG = 0x17;
inline constexpr std::uint8_t RPT_IN_STATUS = 0x20;
inline constexpr std::uint8_t RPT_IN_READ_DATA = 0x21;
inline constexpr std::uint8_t RPT_IN_BTN_EXT8 = 0x32;
inline constexpr std::uint8_t RPT_IN_BTN_EXT19 = 0x34;

// Registers in the extension's address space.
inline constexpr std::uint32_t EXT_INIT_ADDR1 = 0xA400F0;
inline constexpr std::uint32_t EXT_INIT_ADDR2 = 0xA400FB;
inline constexpr std::uint32_t EXT_CALIB_ADDR = 0xA40024;
inline constexpr size_t CALIBRATION_SIZE = 24;

// The largest report the board sends; every read asks for this much.
inline constexpr size_t HID_REPORT_SIZE = 64;

// One cell's raw counts with 0, 17 and 34 kg on it, from the board's factory calibration.
struct CalibrationData {
    std::uint16_t kg0 = 0;
    std::uint16_t kg17 = 0;
    std::uint16_t kg34 = 0;

    bool operator==(const CalibrationData&) const = default;
};

struct BoardCalibration {
    CalibrationData top_right{};
    CalibrationData bottom_right{};
    CalibrationData top_left{};
    CalibrationData bottom_left{};

    bool operator==(const BoardCalibration&) const = default;
};

// The board's 24-byte calibration block: twelve big-endian counts, the 0 kg, 17 kg and 34 kg
// groups each in the cell order top-right, bottom-right, top-left, bottom-left.
BoardCalibration parse_calibration_block(std::span<const std::uint8_t, CALIBRATION_SIZE> block);

// Kilograms for one raw count, linear between the calibration points and beyond 34 kg. Never
// negative, and a calibration with equal points never divides by zero.
double interpolate_kg(std::uint16_t raw, const CalibrationData& calibration);

// The output reports the board is driven with.
std::array<std::uint8_t, 22> write_register_report(std::uint32_t address, std::uint8_t value);
std::array<std::uint8_t, 7> read_register_report(std::uint32_t address, std::uint16_t length);
inline constexpr std::array<std::uint8_t, 2> LED_ONE_REPORT = {RPT_LED, 0x10};
inline constexpr std::array<std::uint8_t, 2> LEDS_OFF_REPORT = {RPT_LED, 0x00};
inline constexpr std::array<std::uint8_t, 3> CONTINUOUS_EXT8_REPORT = {RPT_DATA_REPORTING, 0x04,
                                                                       RPT_IN_BTN_EXT8};
inline constexpr std::array<std::uint8_t, 3> REPORTING_OFF_REPORT = {RPT_DATA_REPORTING, 0x00, 0x30};

// The balance boards the system exposes as HID devices: those with the board's ids, else any
// device that looks like one by vendor, product name or path. Errors give an empty list and
// are reported on the console once per process.
std::vector<HidDeviceInfo> enumerate_boards(HidTransport* transport);
std::vector<HidDeviceInfo> enumerate_boards();

// Handles that were never closed because a read on them did not finish (see HidBackend::close).
size_t unsettled_hid_handle_count();

struct HidBackendOptions {
    // The HID library; nothing when it is not installed.
    std::shared_ptr<HidTransport> transport = hidapi_transport();
    BoardClock clock{};
    Platform platform = HOST_PLATFORM;
};

// A Wii Balance Board over Bluetooth HID, spoken to with the Wiimote report protocol.
class HidBackend : public BoardBackend {
public:
    // device_path: one board's HID path, or nothing (or a placeholder id) for the first board.
    explicit HidBackend(std::optional<std::string> device_path = std::nullopt,
                        HidBackendOptions options = {});
    ~HidBackend() override;

    void open() override;
    void close() override;
    void shutdown() override;
    std::optional<SensorReading> read() override;
    bool is_open() const override;

    const std::optional<std::string>& device_path() const { return device_path_; }
    std::optional<BoardCalibration> calibration() const;

private:
    std::unique_ptr<HidDevice> _open_device();
    void _read_calibration(HidDevice& device);
    SensorReading _to_reading(const std::array<std::uint16_t, 4>& raw);
    void _release(std::unique_ptr<HidDevice> device);
    bool _settle(HidDevice& device);

    const std::optional<std::string> device_path_;
    HidBackendOptions options_;

    mutable std::mutex mutex_;
    std::unique_ptr<HidDevice> device_;
    std::optional<BoardCalibration> calibration_;
    // The counts of the first data report after construction: what the board carried then.
    std::optional<std::array<std::uint16_t, 4>> baseline_;
};

} // namespace twk
