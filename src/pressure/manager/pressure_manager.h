#pragma once

#include "core/json.h"
#include "core/user_data.h"
#include "pressure/hardware/assignment_wizard.h"
#include "pressure/hardware/base.h"
#include "pressure/hardware/board_id.h"
#include "pressure/hardware/clock.h"
#include "pressure/hardware/device_path.h"
#include "pressure/hardware/evdev_backend.h"
#include "pressure/hardware/hid_transport.h"
#include "pressure/hardware/input_device.h"
#include "pressure/processing/buffer.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace twk {

// Where the manager gets its boards. The system's own set opens input devices and HID boards;
// tests and the snapshot tool hand in fakes.
struct PressureBackends {
    std::function<std::unique_ptr<BoardBackend>()> simulator;
    // One board through the input-device layer; nothing for the first board found.
    std::function<std::unique_ptr<BoardBackend>(const std::optional<std::string>& path)> evdev;
    // One board over HID, by its path bytes; nothing for the first board found.
    std::function<std::unique_ptr<BoardBackend>(const std::optional<std::string>& path_bytes)> hid;
    std::function<std::unique_ptr<BoardBackend>(std::unique_ptr<BoardBackend> left,
                                                std::unique_ptr<BoardBackend> right)>
        dual;
    // The boards the system lists now (HID paths on Windows, input devices elsewhere). Throws
    // when the system cannot be asked.
    std::function<std::vector<BoardId>()> enumerate;
};
PressureBackends system_pressure_backends(Platform platform = HOST_PLATFORM);

// The pieces of the system the boards are reached through.
struct BoardAccess {
    std::shared_ptr<InputDevices> input_devices; // nothing: no input-event library
    std::shared_ptr<HidTransport> hid_transport; // nothing: no HID library
    BoardClock clock{};
    Platform platform = HOST_PLATFORM;
    ToolRunner run_tool = twk::run_tool;
};
// The real backends over these pieces; the system's own set is this over the system's pieces,
// so tests run the very same wiring over fake devices.
PressureBackends pressure_backends_over(BoardAccess access);

// ~/.tarnwick/wbb_calibration.json
std::filesystem::path default_balance_calibration_file();

struct PressureManagerOptions {
    std::filesystem::path calibration_file = default_balance_calibration_file();
    Platform platform = HOST_PLATFORM;
    PressureBackends backends = system_pressure_backends(HOST_PLATFORM);
    // now: monotonic seconds, the clock of every frame; wait: the worker's pause between passes.
    BoardClock clock{};
    // Without the worker a test drives worker_pass() itself.
    bool start_worker = true;
};

// Everything that happens on the balance boards while the program runs: the open backend, the
// worker that reads it through the processing chain, tare, 50/50 alignment, stance width,
// single or dual mode with its assignment, and the live status. One per process.
class PressureManager {
public:
    explicit PressureManager(PressureManagerOptions options = {});
    ~PressureManager(); // stops the worker (the program itself never does)
    PressureManager(const PressureManager&) = delete;
    PressureManager& operator=(const PressureManager&) = delete;

    // --- operations; each takes the manager's lock for its whole run ---
    bool tare();
    Json start_stance_alignment(double delay_sec = 5.0, double duration_sec = 4.0);
    Json get_alignment_status() const;
    Json start_stance_width_calibration();
    Json cancel_stance_width_calibration();
    Json get_stance_width_status() const;
    bool set_simulator(bool enabled);
    bool toggle_demo_swing();
    bool reopen_backend();
    std::string set_board_mode(const std::string& mode);
    std::vector<BoardId> enumerate_boards(double max_age_sec = 1.0);
    Json assign_boards(const std::optional<BoardId>& left, const std::optional<BoardId>& right);
    Json start_assignment_wizard();
    Json update_assignment_wizard(double weight_a, double weight_b);
    Json reset_assignment_wizard();
    // The wizard's status, or {phase "idle", message "", is_complete false} without one.
    Json assignment_wizard_status() const;
    Json get_status();

    // --- what readers use without the lock: whole values, swapped never edited ---
    std::shared_ptr<const Json> latest_frame() const;
    std::shared_ptr<const Json> last_shot_trace() const;
    void set_last_shot_trace(Json frames);
    bool is_simulator() const;
    std::array<double, 2> balance_multiplier() const;

    // --- read under the lock ---
    std::string board_mode() const;
    std::optional<BoardId> assigned_left() const;
    std::optional<BoardId> assigned_right() const;
    std::optional<double> stance_width_mm() const;
    bool backend_open() const;
    // The capture buffer; nothing when the subsystem failed to start.
    ShotSynchronizedPressureBuffer* buffer() const;

    // Where the live "pressure" messages go; the overlay server fills it.
    void set_broadcast(std::function<void(const Json& message)> broadcast);

    // One pass of the worker loop without its pause.
    void worker_pass();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace twk
