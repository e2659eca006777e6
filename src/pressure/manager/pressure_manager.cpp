/*
 * Owns the balance-board connection and turns its readings into pressure frames. A worker thread
 * calls worker_pass about every 12 ms; each pass reopens a missing backend, feeds the assignment
 * wizard and reads one reading. That reading passes through tare, alignment collection, side
 * multipliers, centre of pressure, torque and swing detection into the shot buffer. The latest
 * frame is broadcast at most about 30 times a second. Public methods take the recursive mutex,
 * which guards the state table and every backend call. Values read per reading sit in Swapped
 * cells so the worker reads them without that lock. Calibration changes go to the calibration
 * file.
 */
#include "pressure/manager/pressure_manager.h"

#include "analytics/decimal_round.h"
#include "core/text.h"
#include "pressure/hardware/dual_wbb_backend.h"
#include "pressure/hardware/hid_backend.h"
#include "pressure/hardware/simulator.h"
#include "pressure/manager/calibration_file.h"
#include "pressure/processing/cop.h"
#include "pressure/processing/stance.h"
#include "pressure/processing/swing.h"
#include "pressure/processing/torque.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <pthread.h>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace twk {

namespace fs = std::filesystem;

namespace {

// Pacing for the worker: it retries a missing backend every 2 s, sends a frame at most once per
// 0.033 s (about 30 a second), logs its own errors at most once per 5 s, and pauses 12 ms between
// passes.
constexpr double REBUILD_INTERVAL_S = 2.0;
constexpr double BROADCAST_INTERVAL_S = 0.033;
constexpr double ERROR_LOG_INTERVAL_S = 5.0;
constexpr std::chrono::milliseconds WORKER_PAUSE{12};
// Below this the board counts as empty and shows an even split.
constexpr double EMPTY_BOARD_KG = 1.0;
// Alignment rules: a reading counts only at 10 kg total or more, at least 15 such readings are
// needed, and each side must average over 5 kg. The 9 s span is used only for status before any
// alignment has run.
constexpr double ALIGNMENT_MIN_TOTAL_KG = 10.0;
constexpr size_t ALIGNMENT_MIN_PAIRS = 15;
constexpr double ALIGNMENT_MIN_SIDE_KG = 5.0;
constexpr double DEFAULT_ALIGNMENT_SPAN_S = 9.0;

// This text closes the parenthesis that open_hardware opens around the error text.
constexpr const char* NOT_CONNECTED_TAIL =
    "). Retrying quietly in the background; further errors suppressed.";
constexpr const char* TOO_FEW_BOARDS_TAIL =
    " of 2 boards detected. Pair the second board over Bluetooth first \u2014 a blinking light means "
    "it has not finished pairing with this PC.";
constexpr const char* ONE_BOARD_UNOPENED =
    "Both boards are listed but one could not be opened. Reconnect it and try again.";

// A value other threads read without the manager's lock: always replaced as a whole, so a
// reader holds either the old one or the new one, never half of each. The cell's own lock is
// held only for the copy of a pointer. (GCC 12's atomic shared_ptr releases its reader lock
// with relaxed order, which race checkers cannot see as synchronisation.)
template <class T> class Swapped {
public:
    explicit Swapped(std::shared_ptr<const T> value = nullptr) : value_(std::move(value)) {}
    // The caller gets its own shared pointer. The value it read stays alive even if another thread
    // stores a new one right after.
    std::shared_ptr<const T> load() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    // After the swap, the parameter holds the previous value and drops it when the function
    // returns.
    void store(std::shared_ptr<const T> value) {
        {
            std::lock_guard lock(mutex_);
            value_.swap(value);
        }
        // The old value, if this was its last holder, goes here, outside the cell's lock.
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const T> value_;
};

// When the 50/50 alignment collects and when it ends, on the frames' monotonic clock.
struct AlignmentWindow {
    // active stays true until finish_alignment stores an inactive copy. For example, a start at
    // t=100 with a 3 s delay and 6 s duration gives sampling_start 103 and end 109.
    bool active = false;
    double start = 0.0;
    double sampling_start = 0.0;
    double end = 0.0;
};

using Multipliers = std::array<double, 2>;
// process skips the scaling step entirely while the factors equal this pair.
constexpr Multipliers NEUTRAL_MULTIPLIERS{1.0, 1.0};

// Nobody on the board: no position, an even split.
CoPSample empty_board_sample(const SensorReading& reading) {
    // The reading is kept as raw so the frame still carries what the board sent.
    return {
        .cop_x = 0.0,
        .cop_y = 0.0,
        .total_kg = 0.0,
        .pct_left = 50.0,
        .pct_right = 50.0,
        .pct_front = 50.0,
        .pct_back = 50.0,
        .timestamp = reading.timestamp,
        .raw = reading,
        .left_kg = 0.0,
        .right_kg = 0.0,
    };
}

// "std::runtime_error: what it says": the error's kind and text for the worker's console line.
std::string kind_and_text(std::exception_ptr error) {
    // Rethrowing is the only way to recover the exception's dynamic type. Demangling status 0
    // means success; otherwise the mangled name is shown. The buffer from __cxa_demangle is freed
    // in either case.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const char* mangled = typeid(e).name();
        int status = 0;
        char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        std::string kind = status == 0 && readable != nullptr ? readable : mangled;
        std::free(readable);
        return kind + ": " + e.what();
    } catch (...) {
        return "unknown error: " + error_text(error);
    }
}

// A null backend is allowed and does nothing.
void close_quietly(BoardBackend* backend) {
    if (backend == nullptr) return;
    try {
        backend->close();
    } catch (...) {
        // A board that has gone away may complain on the way out; it is let go all the same.
    }
}

// A factory that returns no backend throws like a failed open, so callers handle both in the same
// catch. An exception from open() passes through unchanged.
std::unique_ptr<BoardBackend> opened(std::unique_ptr<BoardBackend> backend) {
    if (!backend) throw BoardError("no backend for this board");
    backend->open();
    return backend;
}

// Names no device: a placeholder, also in the printed byte form an earlier build stored.
bool names_no_board(const std::optional<BoardId>& id) {
    // The id is checked as given and again re-read as raw bytes, so a placeholder stored in either
    // form is caught.
    if (is_placeholder_board(id)) return true;
    return is_placeholder_board(BoardId::raw(board_id_to_bytes(id).value_or("")));
}

Json text_or_null(const std::optional<BoardId>& id) {
    return id ? Json(board_id_to_text(id)) : Json();
}

// Returned whenever no wizard exists, from both the wizard status call and get_status.
Json idle_wizard_status() {
    return Json{{"phase", "idle"}, {"message", ""}, {"is_complete", false}};
}

} // namespace

fs::path default_balance_calibration_file() {
    return home_dir() / ".tarnwick" / "wbb_calibration.json";
}

// Every factory captures the same shared BoardAccess, so all backends use one clock, device list
// and transport. The access lives as long as any copy of a factory.
PressureBackends pressure_backends_over(BoardAccess access) {
    const auto system = std::make_shared<const BoardAccess>(std::move(access));
    return {
        .simulator = [system]() -> std::unique_ptr<BoardBackend> {
            return std::make_unique<SimulatorBackend>(system->clock);
        },
        .evdev = [system](const std::optional<std::string>& path) -> std::unique_ptr<BoardBackend> {
            return std::make_unique<EvdevBackend>(path, EvdevBackendOptions{.devices = system->input_devices,
                                                                            .clock = system->clock,
                                                                            .run_tool = system->run_tool});
        },
        .hid = [system](const std::optional<std::string>& path_bytes) -> std::unique_ptr<BoardBackend> {
            return std::make_unique<HidBackend>(path_bytes,
                                                HidBackendOptions{.transport = system->hid_transport,
                                                                  .clock = system->clock,
                                                                  .platform = system->platform});
        },
        .dual = [system](std::unique_ptr<BoardBackend> left,
                         std::unique_ptr<BoardBackend> right) -> std::unique_ptr<BoardBackend> {
            return std::make_unique<DualWbbBackend>(std::move(left), std::move(right), system->clock);
        },
        .enumerate =
            [system] {
                // On Windows the ids are raw HID paths; elsewhere they are input device paths in
                // text form. This matches how open_hardware picks HID first on Windows and evdev
                // first elsewhere.
                std::vector<BoardId> ids;
                if (system->platform == Platform::windows) {
                    for (HidDeviceInfo& info : enumerate_boards(system->hid_transport.get()))
                        ids.push_back(BoardId::raw(std::move(info.path)));
                } else {
                    for (std::string& path : enumerate_board_devices(system->input_devices.get()))
                        ids.push_back(BoardId::text(std::move(path)));
                }
                return ids;
            },
    };
}

// The real system: libevdev input devices, the hidapi transport and run_tool. The clock is left
// default-built here.
PressureBackends system_pressure_backends(Platform platform) {
    return pressure_backends_over({
        .input_devices = libevdev_input_devices(),
        .hid_transport = hidapi_transport(),
        .clock = {},
        .platform = platform,
        .run_tool = twk::run_tool,
    });
}

struct PressureManager::Impl {
    explicit Impl(PressureManagerOptions given) : options(std::move(given)) {}

    // A manager built without a clock fails to start but still answers on the process's clock.
    double now() const { return options.clock.now ? options.clock.now() : monotonic_seconds(); }

    // A snapshot of the five saved values. The multipliers come from their cell, so the caller
    // must hold the manager's lock for the other four.
    BalanceCalibration calibration_locked() const {
        return {
            .board_mode = board_mode,
            .assigned_left = assigned_left,
            .assigned_right = assigned_right,
            .balance_multiplier = *multipliers.load(),
            .stance_width_mm = stance_width_mm,
        };
    }
    // The save's result is not checked. A failed write shows only on the console, and the values
    // in memory stay as set.
    void save_locked() { save_balance_calibration(options.calibration_file, calibration_locked()); }

    std::unique_ptr<BoardBackend> open_hardware(const std::optional<BoardId>& id);
    void rebuild_locked();
    void close_wizard_boards_locked();
    std::vector<BoardId> enumerate_locked(double max_age_sec);
    Json start_wizard_locked();
    Json update_wizard_locked(double weight_a, double weight_b);

    void run_pass();
    void process(const SensorReading& reading);
    void collect_alignment(const std::shared_ptr<const AlignmentWindow>& window, const SensorReading& tared);
    void finish_alignment(const std::shared_ptr<const AlignmentWindow>& window);
    void send(const Json& frame) const;
    void report_worker_error(std::exception_ptr error);

    PressureManagerOptions options;

    // The state table and every backend call.
    mutable std::recursive_mutex mutex;
    // The main board the worker reads. It is replaced only under the mutex, and the worker
    // compares its pointer before each read.
    std::unique_ptr<BoardBackend> backend;
    BoardMode board_mode = BoardMode::single;
    std::optional<BoardId> assigned_left;
    std::optional<BoardId> assigned_right;
    // The wizard opens its two boards separately from the main backend, which is closed while the
    // wizard holds them.
    std::unique_ptr<BoardAssignmentWizard> wizard;
    std::unique_ptr<BoardBackend> wizard_a;
    std::unique_ptr<BoardBackend> wizard_b;
    StanceCalibrator stance_cal;
    std::optional<double> stance_width_mm;
    std::string alignment_message = "Idle";
    // The last untared reading; tare() takes its offsets from it.
    std::optional<SensorReading> latest_raw;
    // The time of the scan together with its already filtered ids.
    std::optional<std::pair<double, std::vector<BoardId>>> scan_cache;
    // Keeps the not-connected message to once, until an open succeeds or reopen_backend clears the
    // flag.
    bool backend_error_logged = false;

    // Set once at start and never replaced; absent when the start failed.
    std::unique_ptr<ShotSynchronizedPressureBuffer> buffer;
    // False until the constructor finishes; while false, worker_pass does nothing.
    bool started = false;

    // Read by the worker without the lock.
    std::atomic<bool> simulator{false};
    Swapped<TareOffsets> tare_offsets{std::make_shared<const TareOffsets>()};
    Swapped<Multipliers> multipliers{std::make_shared<const Multipliers>(NEUTRAL_MULTIPLIERS)};
    Swapped<AlignmentWindow> alignment;
    Swapped<Json> latest_frame;
    Swapped<Json> last_shot_trace;
    Swapped<std::function<void(const Json&)>> broadcast;

    // The worker's own: one pass at a time.
    std::mutex pass_mutex;
    CoPCalculator cop_calc;
    TorqueCalculator torque_calc;
    SwingDetector swing_det;
    // The window the collected pairs belong to. A different pointer means a new alignment, so the
    // pairs start over.
    std::shared_ptr<const AlignmentWindow> pairs_window;
    std::vector<std::pair<double, double>> pairs; // (left kg, right kg)
    // The time of the last reopen attempt, which sets the 2 s retry spacing; the constructor sets
    // it for its own first build.
    std::optional<double> last_rebuild_attempt;
    std::optional<double> last_broadcast;
    std::optional<double> last_error_log;

    std::atomic<bool> stopping{false};
    std::thread worker;
};

// An id that names no board gives nothing without a try. No id means the first board the backend
// finds. Any failure, including a factory that returns nothing, ends in nullptr.
std::unique_ptr<BoardBackend> PressureManager::Impl::open_hardware(const std::optional<BoardId>& id) {
    if (id && names_no_board(id)) return nullptr;
    const PressureBackends& backends = options.backends;
    try {
        std::unique_ptr<BoardBackend> board;
        // Windows goes straight to HID using the id's bytes. Elsewhere evdev is tried with the
        // id's text, and any failure falls back to HID.
        if (options.platform == Platform::windows) {
            board = opened(backends.hid(board_id_to_bytes(id)));
        } else {
            try {
                board = opened(backends.evdev(id ? std::optional(board_id_to_text(id)) : std::nullopt));
            } catch (...) {
                board = opened(backends.hid(board_id_to_bytes(id)));
            }
        }
        // A successful open re-arms the not-connected message, so a later disconnect is reported
        // once more.
        backend_error_logged = false;
        return board;
    } catch (...) {
        // Running without a board is how many golfers use the program: say it once.
        if (!backend_error_logged) {
            console("[!] Balance board not connected (" + error_text(std::current_exception()) +
                    NOT_CONNECTED_TAIL);
            backend_error_logged = true;
        }
        return nullptr;
    }
}

// The current backend is always closed first, so every call starts from nothing. Afterwards the
// backend may still be empty, or present but not open.
void PressureManager::Impl::rebuild_locked() {
    close_quietly(backend.get());
    backend.reset();
    try {
        // The demo is kept even if its open fails. It then reads as not open, and the worker does
        // not retry while the demo is selected.
        if (simulator.load()) {
            std::unique_ptr<BoardBackend> demo = options.backends.simulator();
            if (demo) {
                try {
                    demo->open();
                } catch (...) {
                }
            }
            backend = std::move(demo);
        } else if (board_mode == BoardMode::dual && assigned_left && assigned_right) {
            // Dual mode needs both assignments; otherwise the first board found is opened.
            std::unique_ptr<BoardBackend> left = open_hardware(assigned_left);
            std::unique_ptr<BoardBackend> right = open_hardware(assigned_right);
            // If only one board opens, it runs alone. For example, with the right board unplugged,
            // the left board becomes the whole backend. With neither open, there is no backend.
            if (left && right)
                backend = options.backends.dual(std::move(left), std::move(right));
            else
                backend = left ? std::move(left) : std::move(right);
        } else {
            backend = open_hardware(std::nullopt);
        }
    } catch (...) {
        close_quietly(backend.get());
        backend.reset();
    }
}

void PressureManager::Impl::close_wizard_boards_locked() {
    close_quietly(wizard_a.get());
    close_quietly(wizard_b.get());
    wizard_a.reset();
    wizard_b.reset();
}

// A scan younger than max_age_sec is reused. With a scan at t=10.0 and a 1.0 s limit, a call at
// 10.5 reuses it, and a call at 11.0 scans again.
std::vector<BoardId> PressureManager::Impl::enumerate_locked(double max_age_sec) {
    const double at = now();
    if (scan_cache && at - scan_cache->first < max_age_sec) return scan_cache->second;
    std::vector<BoardId> ids;
    try {
        if (options.backends.enumerate) ids = options.backends.enumerate();
    } catch (...) {
        ids.clear();
    }
    // A failed scan counts as an empty list and is cached like any other.
    std::erase_if(ids, [](const BoardId& id) { return names_no_board(id); });
    scan_cache.emplace(at, ids);
    return ids;
}

// The main backend is closed first so the wizard can open the boards itself. Every refusal drops
// the wizard and rebuilds the main backend.
Json PressureManager::Impl::start_wizard_locked() {
    close_quietly(backend.get());
    backend.reset();
    close_wizard_boards_locked();
    const std::vector<BoardId> ids = enumerate_locked(1.0);
    const auto detected = static_cast<long long>(ids.size());
    const auto refuse = [&](const std::string& message) {
        wizard.reset();
        rebuild_locked();
        return Json{{"phase", "idle"}, {"is_complete", false}, {"detected", detected}, {"message", message}};
    };

    BoardId board_a = BoardId::text("Board A");
    BoardId board_b = BoardId::text("Board B");
    // The first two listed boards become A and B. If either fails to open, both are closed and the
    // start is refused.
    if (ids.size() >= 2) {
        wizard_a = open_hardware(ids[0]);
        wizard_b = open_hardware(ids[1]);
        if (!wizard_a || !wizard_b) {
            close_wizard_boards_locked();
            return refuse(ONE_BOARD_UNOPENED);
        }
        board_a = ids[0];
        board_b = ids[1];
    } else if (!simulator.load()) {
        return refuse(std::to_string(detected) + TOO_FEW_BOARDS_TAIL);
    }
    // With the demo and fewer than two boards the wizard runs on placeholders: its weights
    // then come only from update calls.
    wizard =
        std::make_unique<BoardAssignmentWizard>(board_a, board_b, BoardAssignmentWizard::WEIGHT_THRESHOLD);
    wizard->start();
    return wizard->get_status();
}

// With no wizard, one is started first. If that start is refused, its idle reply is returned and
// no weights are applied.
Json PressureManager::Impl::update_wizard_locked(double weight_a, double weight_b) {
    if (!wizard) {
        Json started = start_wizard_locked();
        if (!wizard) return started;
    }
    // Once complete, further updates change nothing, so the assignment is saved only once.
    if (wizard->phase() == AssignmentPhase::COMPLETE) return wizard->get_status();
    wizard->update(weight_a, weight_b);
    if (wizard->phase() != AssignmentPhase::COMPLETE) return wizard->get_status();

    // Only the assignments are stored; the board mode is left as it was. Dual must be chosen
    // separately for both boards to be used together.
    assigned_left = wizard->left_board();
    assigned_right = wizard->right_board();
    save_locked();
    // If the wizard's boards are still open, they are reused directly as the dual backend rather
    // than closed and reopened.
    const bool both_open = wizard_a && wizard_b && wizard_a->is_open() && wizard_b->is_open();
    // The demo keeps running while it is selected: the boards then wait for it to be switched off.
    if (board_mode == BoardMode::dual && both_open && !simulator.load()) {
        // The wizard reports which of A and B is the left board, and the open handles are swapped
        // to match.
        const bool a_is_left = wizard->left_board() == wizard->board_a();
        std::unique_ptr<BoardBackend> left = std::move(a_is_left ? wizard_a : wizard_b);
        std::unique_ptr<BoardBackend> right = std::move(a_is_left ? wizard_b : wizard_a);
        wizard_a.reset();
        wizard_b.reset();
        close_quietly(backend.get());
        backend.reset();
        try {
            backend = options.backends.dual(std::move(left), std::move(right));
        } catch (...) {
            rebuild_locked();
        }
    } else {
        close_wizard_boards_locked();
        rebuild_locked();
    }
    return wizard->get_status();
}

// The lock is held only briefly for each step: to copy pointers and flags, for each reopen, for
// each wizard read, and for the main read. The processing in process() runs without it.
void PressureManager::Impl::run_pass() {
    const BoardBackend* main_board = nullptr;
    bool main_open = false;
    bool wizard_waiting = false;
    BoardBackend* board_a = nullptr;
    BoardBackend* board_b = nullptr;
    double weight_a = 0.0;
    double weight_b = 0.0;
    {
        std::lock_guard lock(mutex);
        main_board = backend.get();
        main_open = backend && backend->is_open();
        if (wizard) {
            wizard_waiting = wizard->phase() == AssignmentPhase::WAITING_LEFT ||
                             wizard->phase() == AssignmentPhase::WAITING_RIGHT;
            weight_a = wizard->board_a_weight();
            weight_b = wizard->board_b_weight();
        }
        board_a = wizard_a.get();
        board_b = wizard_b.get();
    }

    // Nothing open: try again every 2 s, but never under the demo or a waiting wizard, which
    // hold the boards themselves.
    if (!simulator.load() && !wizard_waiting && !main_open) {
        // With the last attempt at t=10.0, a pass at 11.5 skips the retry and one at 12.0 retries.
        const double at = now();
        if (!last_rebuild_attempt || at - *last_rebuild_attempt >= REBUILD_INTERVAL_S) {
            last_rebuild_attempt = at;
            std::lock_guard lock(mutex);
            try {
                rebuild_locked();
            } catch (...) {
            }
        }
    }

    if (wizard_waiting && board_a != nullptr && board_b != nullptr) {
        std::lock_guard lock(mutex);
        // Another thread may have restarted or closed the wizard since the snapshot, so the boards
        // are used only if they are still the same objects.
        if (wizard_a.get() == board_a && wizard_b.get() == board_b) {
            // A board that gives no reading keeps the weight the wizard last had. The wizard is
            // fed only if either weight is above zero.
            if (const auto reading = board_a->read()) weight_a = reading->total();
            if (const auto reading = board_b->read()) weight_b = reading->total();
            if (weight_a > 0.0 || weight_b > 0.0) update_wizard_locked(weight_a, weight_b);
        }
    }

    if (!main_open) return;
    std::optional<SensorReading> reading;
    {
        std::lock_guard lock(mutex);
        // The main backend may have been replaced since the snapshot. If so, this pass reads
        // nothing and the next pass picks up the new one.
        if (backend.get() == main_board && backend->is_open()) {
            reading = backend->read();
            if (reading) latest_raw = reading;
        }
    }
    if (reading) process(*reading);
}

void PressureManager::Impl::process(const SensorReading& reading) {
    // Tare offsets are taken off first, so alignment and everything after work in tared kilograms.
    SensorReading cells = tare_offsets.load()->apply(reading);
    if (const std::shared_ptr<const AlignmentWindow> window = alignment.load(); window && window->active)
        collect_alignment(window, cells);

    // The factors act after the alignment has seen the reading, so a new alignment replaces
    // the old factors instead of compounding them.
    const Multipliers factors = *multipliers.load();
    // Each factor scales the front and back cells of its side: the first factor scales the left
    // pair, the second the right pair.
    if (factors != NEUTRAL_MULTIPLIERS) {
        cells.top_left *= factors[0];
        cells.bottom_left *= factors[0];
        cells.top_right *= factors[1];
        cells.bottom_right *= factors[1];
    }

    std::optional<SynchronizedPressureFrame> frame;
    // Under 1 kg an even-split frame is pushed, and the CoP, torque and swing calculators are not
    // fed.
    if (cells.total() < EMPTY_BOARD_KG) {
        frame = buffer->push(empty_board_sample(cells));
    } else if (const std::optional<CoPSample> sample = cop_calc.compute(cells)) {
        const TorqueSample torque = torque_calc.update(*sample);
        const SwingPhase phase = swing_det.update(*sample);
        frame = buffer->push(*sample, torque, std::nullopt, phase);
        // The stance calibrator and the stored width belong to the state table, so only this part
        // takes the lock.
        std::lock_guard lock(mutex);
        const CalibrationState before = stance_cal.state();
        if (before != CalibrationState::IDLE) {
            stance_cal.update(*sample);
            // Stored and saved once, when the measurement completes.
            if (before != CalibrationState::DONE && stance_cal.state() == CalibrationState::DONE &&
                stance_cal.stance_width_mm()) {
                // Rounded to one decimal; for example, 412.37 mm is stored as 412.4.
                stance_width_mm = round_decimals(*stance_cal.stance_width_mm(), 1);
                save_locked();
            }
        }
    }
    if (frame) latest_frame.store(std::make_shared<const Json>(frame->to_json()));

    const double at = now();
    // This sends the latest frame, not necessarily this reading's. With the last send at 5.000 s,
    // a reading at 5.020 sends nothing and one at 5.040 sends.
    if (last_broadcast && at - *last_broadcast < BROADCAST_INTERVAL_S) return;
    if (const std::shared_ptr<const Json> latest = latest_frame.load()) {
        last_broadcast = at;
        send(*latest);
    }
}

void PressureManager::Impl::collect_alignment(const std::shared_ptr<const AlignmentWindow>& window,
                                              const SensorReading& tared) {
    // Comparing pointers means a restarted alignment never mixes its pairs with those of the one
    // it replaced.
    if (window != pairs_window) {
        pairs_window = window;
        pairs.clear();
    }
    const double at = now();
    // Readings during the lead-in or under 10 kg are skipped. Each pair is left cells summed
    // against right cells summed.
    if (at >= window->sampling_start && tared.total() >= ALIGNMENT_MIN_TOTAL_KG)
        pairs.emplace_back(tared.top_left + tared.bottom_left, tared.top_right + tared.bottom_right);
    // The first reading at or after the end closes the alignment. If no reading arrives, it stays
    // active past its end.
    if (at >= window->end) finish_alignment(window);
}

void PressureManager::Impl::finish_alignment(const std::shared_ptr<const AlignmentWindow>& window) {
    std::lock_guard lock(mutex);
    // Restarted meanwhile: the new alignment collects afresh.
    if (alignment.load() != window) return;
    // An inactive copy stops process() from collecting and makes the status show the alignment as
    // finished.
    alignment.store(
        std::make_shared<const AlignmentWindow>(AlignmentWindow{.active = false,
                                                                .start = window->start,
                                                                .sampling_start = window->sampling_start,
                                                                .end = window->end}));

    // Failed alignments leave the current factors as they are.
    if (pairs.size() < ALIGNMENT_MIN_PAIRS) {
        alignment_message = "Alignment failed: Stand still during countdown.";
    } else {
        double left = 0.0;
        double right = 0.0;
        for (const auto& [l, r] : pairs) {
            left += l;
            right += r;
        }
        left /= static_cast<double>(pairs.size());
        right /= static_cast<double>(pairs.size());
        if (left > ALIGNMENT_MIN_SIDE_KG && right > ALIGNMENT_MIN_SIDE_KG) {
            // Each side is scaled toward the mean of the two. For example, left 40 kg and right 60
            // kg give a target of 50, so the factors are 1.25 and 0.8333, bringing both sides to
            // 50.
            const double target = (left + right) / 2.0;
            const Multipliers factors{round_decimals(target / left, 4), round_decimals(target / right, 4)};
            multipliers.store(std::make_shared<const Multipliers>(factors));
            save_locked();
            alignment_message = "\u2713 50/50 Stance Calibrated (L:" + format_number("%.2f", factors[0]) +
                                ", R:" + format_number("%.2f", factors[1]) + ")";
        } else {
            alignment_message = "Alignment failed: Under 5kg detected on boards.";
        }
    }
    pairs.clear();
}

// Frames go out wrapped as {"type": "pressure", "data": frame}. An unset cell or an empty function
// sends nothing.
void PressureManager::Impl::send(const Json& frame) const {
    const std::shared_ptr<const std::function<void(const Json&)>> to = broadcast.load();
    if (to && *to) (*to)(Json{{"type", "pressure"}, {"data", frame}});
}

void PressureManager::Impl::report_worker_error(std::exception_ptr error) {
    try {
        const double at = now();
        // At most one line per 5 s, however many passes fail; the errors in between are dropped.
        if (last_error_log && at - *last_error_log < ERROR_LOG_INTERVAL_S) return;
        last_error_log = at;
        console("[!] Pressure worker error: " + kind_and_text(error));
    } catch (...) {
        // Nothing more can be said; the next pass tries again.
    }
}

PressureManager::PressureManager(PressureManagerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
    Impl& m = *impl_;
    // The file is read before the clock check, so even a manager that fails to start reports the
    // stored values.
    const BalanceCalibration stored = load_balance_calibration(m.options.calibration_file);
    m.board_mode = stored.board_mode;
    m.assigned_left = stored.assigned_left;
    m.assigned_right = stored.assigned_right;
    m.stance_width_mm = stored.stance_width_mm;
    m.multipliers.store(std::make_shared<const Multipliers>(stored.balance_multiplier));

    try {
        // Both functions are needed: now stamps every frame and timing check, and wait paces the
        // worker loop.
        if (!m.options.clock.now || !m.options.clock.wait)
            throw std::invalid_argument("the pressure manager was given no clock");
        // While the buffer is absent, tare() returns false and buffer() returns null.
        m.buffer = std::make_unique<ShotSynchronizedPressureBuffer>(
            ShotSynchronizedPressureBuffer::DEFAULT_CAPACITY, m.options.clock);
        {
            std::lock_guard lock(m.mutex);
            // The first build runs before the worker exists, so no pass can read a half-built
            // backend.
            m.rebuild_locked();
        }
        // The start-up build was the first attempt; the worker's retries count from it.
        m.last_rebuild_attempt = m.now();
        m.started = true;
        if (m.options.start_worker) {
            // The loop reads stopping after each pass and pause, so a stop takes effect within one
            // pass and one pause. A pause that throws is ignored, and the loop goes straight on.
            m.worker = std::thread([this] {
                Impl& worker = *impl_;
                while (!worker.stopping.load()) {
                    worker_pass();
                    try {
                        worker.options.clock.wait(WORKER_PAUSE);
                    } catch (...) {
                    }
                }
            });
            ::pthread_setname_np(m.worker.native_handle(), "pressure-worker");
        }
        console("[+] Swing Lab Pressure Subsystem initialized (Hardware Mode / Demo OFF)");
    } catch (...) {
        // Cleanup runs in reverse: the worker is stopped and joined before the buffer and backend
        // it uses are dropped.
        m.stopping = true;
        if (m.worker.joinable()) m.worker.join();
        m.started = false;
        m.buffer.reset();
        {
            std::lock_guard lock(m.mutex);
            close_quietly(m.backend.get());
            m.backend.reset();
        }
        console("[!] Warning: Could not initialize Pressure subsystem: " +
                error_text(std::current_exception()));
    }
}

// The worker is joined before the boards are closed, so no pass can read from a board while it
// closes.
PressureManager::~PressureManager() {
    impl_->stopping = true;
    if (impl_->worker.joinable()) impl_->worker.join();
    std::lock_guard lock(impl_->mutex);
    close_quietly(impl_->backend.get());
    impl_->close_wizard_boards_locked();
}

void PressureManager::worker_pass() {
    Impl& m = *impl_;
    if (!m.started) return;
    // Only one pass runs at a time, even if worker_pass is called from outside the worker thread.
    std::lock_guard pass(m.pass_mutex);
    try {
        m.run_pass();
    } catch (...) {
        m.report_worker_error(std::current_exception());
    }
}

// Offsets come from the last raw reading. Without one, they come from the latest frame's four
// raw_cells values, where a non-number counts as 0. With neither, all offsets are zero, which
// clears the tare. Returns false only when the start failed.
bool PressureManager::tare() {
    Impl& m = *impl_;
    std::shared_ptr<const Json> frame;
    {
        std::lock_guard lock(m.mutex);
        if (!m.buffer) return false;
        TareOffsets offsets;
        if (m.latest_raw) {
            offsets = {m.latest_raw->top_left, m.latest_raw->top_right, m.latest_raw->bottom_left,
                       m.latest_raw->bottom_right};
        } else if (const std::shared_ptr<const Json> latest = m.latest_frame.load()) {
            // Here the offsets follow the frame's cell order, while the branch above names the
            // cells.
            const Json* cells = find_member(*latest, "raw_cells");
            if (cells != nullptr && cells->is_array() && cells->size() == 4) {
                offsets = {as_number((*cells)[0]).value_or(0.0), as_number((*cells)[1]).value_or(0.0),
                           as_number((*cells)[2]).value_or(0.0), as_number((*cells)[3]).value_or(0.0)};
            }
        }
        m.tare_offsets.store(std::make_shared<const TareOffsets>(offsets));
        // The views show zero at once instead of waiting for the next reading.
        const SensorReading nothing{.timestamp = m.now()};
        // The even-split frame is stamped with the current time and goes into the shot buffer like
        // any other.
        frame = std::make_shared<const Json>(m.buffer->push(empty_board_sample(nothing)).to_json());
        m.latest_frame.store(frame);
    }
    // The frame is sent after the lock is released.
    m.send(*frame);
    return true;
}

// A new window replaces any running alignment; collect_alignment sees the new pointer and starts
// its pairs afresh. The new factors are only set when the window ends.
Json PressureManager::start_stance_alignment(double delay_sec, double duration_sec) {
    Impl& m = *impl_;
    std::lock_guard lock(m.mutex);
    const double start = m.now();
    m.alignment.store(std::make_shared<const AlignmentWindow>(AlignmentWindow{
        .active = true,
        .start = start,
        .sampling_start = start + delay_sec,
        .end = start + delay_sec + duration_sec,
    }));
    m.alignment_message =
        "\u23f3 Step onto boards & take stance in " + format_number("%.0f", delay_sec) + "s...";
    return Json{{"status", "started"}, {"delay_sec", delay_sec}, {"duration_sec", duration_sec}};
}

Json PressureManager::get_alignment_status() const {
    const Impl& m = *impl_;
    std::lock_guard lock(m.mutex);
    // The window is read under the manager's lock, so a finish on another thread cannot change the
    // message halfway through this read.
    const std::shared_ptr<const AlignmentWindow> window = m.alignment.load();
    const double at = m.now();
    const bool active = window && window->active;
    const bool lead_in = active && at < window->sampling_start;
    // For example, with start 100 and end 109, at t=104 the remaining time is 5 and the total is
    // 9, so progress is 0.44. The lead-in counts as part of the progress.
    const double remaining = active ? std::max(0.0, window->end - at) : 0.0;
    // The 0.01 floor keeps the division below finite when the delay and duration are both zero.
    const double total = window ? std::max(0.01, window->end - window->start) : DEFAULT_ALIGNMENT_SPAN_S;

    double progress = 0.0;
    std::string message = m.alignment_message;
    if (active) {
        // While active, the stored message is replaced by a countdown, to the end of the lead-in
        // or to the window's end. The countdown never shows less than 0.1 s.
        progress = std::clamp((total - remaining) / total, 0.0, 1.0);
        if (lead_in)
            message = "\u23f3 Step onto boards & take stance (" +
                      format_number("%.1f", std::max(0.1, window->sampling_start - at)) + "s)...";
        else
            message = "\U0001F3AF Hold stance still... (" +
                      format_number("%.1f", std::max(0.1, window->end - at)) + "s)";
    } else if (message.starts_with("\u2713")) {
        progress = 1.0;
    }
    const Multipliers factors = *m.multipliers.load();
    return Json{
        {"active", active},
        {"in_lead_in", lead_in},
        {"remaining_sec", round_decimals(remaining, 1)},
        {"progress", round_decimals(progress, 2)},
        {"message", message},
        {"multipliers", Json::array({factors[0], factors[1]})},
    };
}

// The old width is cleared at once, so the status shows null until the new measurement completes
// and process() stores and saves it.
Json PressureManager::start_stance_width_calibration() {
    std::lock_guard lock(impl_->mutex);
    impl_->stance_cal.start();
    impl_->stance_width_mm.reset();
    return get_stance_width_status();
}

// A width cleared by a start stays cleared; cancelling does not bring back the old value.
Json PressureManager::cancel_stance_width_calibration() {
    std::lock_guard lock(impl_->mutex);
    impl_->stance_cal.reset();
    return get_stance_width_status();
}

Json PressureManager::get_stance_width_status() const {
    const Impl& m = *impl_;
    std::lock_guard lock(m.mutex);
    const CalibrationState state = m.stance_cal.state();
    return Json{
        {"state", std::string(calibration_state_name(state))},
        {"active", state == CalibrationState::WAITING_LEFT || state == CalibrationState::WAITING_RIGHT},
        {"instruction", std::string(m.stance_cal.instruction())},
        {"stance_width_mm", number_or_null(m.stance_width_mm)},
    };
}

bool PressureManager::set_simulator(bool enabled) {
    std::lock_guard lock(impl_->mutex);
    impl_->simulator = enabled;
    // The backend is rebuilt at once, switching between the demo and the hardware. The requested
    // state is returned, not whether the rebuild opened anything.
    impl_->rebuild_locked();
    return enabled;
}

// The mutex is recursive, so set_simulator can lock it again inside this call.
bool PressureManager::toggle_demo_swing() {
    std::lock_guard lock(impl_->mutex);
    return set_simulator(!impl_->simulator.load());
}

bool PressureManager::reopen_backend() {
    std::lock_guard lock(impl_->mutex);
    // The next scan and the next open failure are both fresh: the cache is emptied and the
    // not-connected message re-armed. The demo flag is returned, not whether a board opened.
    impl_->scan_cache.reset();
    impl_->backend_error_logged = false;
    impl_->rebuild_locked();
    return impl_->simulator.load();
}

std::string PressureManager::set_board_mode(const std::string& mode) {
    std::lock_guard lock(impl_->mutex);
    // Unknown text gives single. The mode is not saved here; it reaches the file with the next
    // save from another change.
    impl_->board_mode = parse_board_mode(mode);
    impl_->rebuild_locked();
    return board_mode_name(impl_->board_mode);
}

std::vector<BoardId> PressureManager::enumerate_boards(double max_age_sec) {
    std::lock_guard lock(impl_->mutex);
    return impl_->enumerate_locked(max_age_sec);
}

Json PressureManager::assign_boards(const std::optional<BoardId>& left, const std::optional<BoardId>& right) {
    Impl& m = *impl_;
    std::lock_guard lock(m.mutex);
    const auto refuse = [](const std::string& message) {
        return Json{{"status", "error"}, {"message", message}};
    };
    // Ids are checked first as real boards, then compared by their text form, so the same board
    // given in two forms counts as one.
    if (names_no_board(left) || names_no_board(right)) return refuse("Both boards must be real devices.");
    const std::string left_text = board_id_to_text(left);
    const std::string right_text = board_id_to_text(right);
    if (left_text == right_text) return refuse("Left and right must be different boards.");

    // An empty list means the system could not tell: any two real ids are taken on trust.
    const std::vector<BoardId> listed = m.enumerate_locked(1.0);
    // An id must appear in a non-empty scan; a scan up to 1 s old may be used.
    if (!listed.empty()) {
        const auto is_listed = [&](const std::string& text) {
            return std::any_of(listed.begin(), listed.end(),
                               [&](const BoardId& id) { return board_id_to_text(id) == text; });
        };
        if (!is_listed(left_text)) return refuse("The left board is no longer connected.");
        if (!is_listed(right_text)) return refuse("The right board is no longer connected.");
    }

    // Assigning boards switches to dual mode, drops any wizard in progress and its boards, then
    // reopens and saves. connected reports whether that reopen succeeded.
    m.assigned_left = left;
    m.assigned_right = right;
    m.board_mode = BoardMode::dual;
    if (m.wizard) {
        m.wizard->reset();
        m.close_wizard_boards_locked();
    }
    m.rebuild_locked();
    m.save_locked();
    return Json{{"status", "ok"},
                {"assigned_left", left_text},
                {"assigned_right", right_text},
                {"connected", m.backend && m.backend->is_open()}};
}

Json PressureManager::start_assignment_wizard() {
    std::lock_guard lock(impl_->mutex);
    return impl_->start_wizard_locked();
}

Json PressureManager::update_assignment_wizard(double weight_a, double weight_b) {
    std::lock_guard lock(impl_->mutex);
    return impl_->update_wizard_locked(weight_a, weight_b);
}

// The reply has only two keys, unlike the idle status that get_status and assignment_wizard_status
// report.
Json PressureManager::reset_assignment_wizard() {
    Impl& m = *impl_;
    std::lock_guard lock(m.mutex);
    if (m.wizard) m.wizard->reset();
    m.close_wizard_boards_locked();
    // Starting the wizard closed the main backend. The worker's own retry never runs under
    // the demo, so the demo would stay dark: bring the backend back here.
    if (!m.backend || !m.backend->is_open()) m.rebuild_locked();
    return Json{{"phase", "idle"}, {"message", ""}};
}

Json PressureManager::assignment_wizard_status() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->wizard ? impl_->wizard->get_status() : idle_wizard_status();
}

Json PressureManager::get_status() {
    Impl& m = *impl_;
    std::lock_guard lock(m.mutex);
    const bool dual = m.board_mode == BoardMode::dual;
    Json devices = Json::array();
    // Uses a scan up to 1 s old, so calling this often does not rescan each time.
    for (const BoardId& id : m.enumerate_locked(1.0))
        devices.push_back(board_id_to_text(id));
    const auto device_count = static_cast<long long>(devices.size());
    const std::shared_ptr<const Json> latest = m.latest_frame.load();
    const TareOffsets tare = *m.tare_offsets.load();
    // dual_ready is true only when the backend really is the combined dual one. If one side failed
    // to open and the other runs alone, it is false.
    return Json{
        {"connected", m.backend && m.backend->is_open()},
        {"mode", m.simulator.load() ? "simulator" : "hardware"},
        {"board_mode", board_mode_name(m.board_mode)},
        {"is_dual", dual},
        {"assigned_left", text_or_null(m.assigned_left)},
        {"assigned_right", text_or_null(m.assigned_right)},
        {"devices", std::move(devices)},
        {"device_count", device_count},
        {"dual_ready", dual && m.assigned_left && m.assigned_right &&
                           dynamic_cast<const DualWbbBackend*>(m.backend.get()) != nullptr},
        {"assignment_wizard", m.wizard ? m.wizard->get_status() : idle_wizard_status()},
        {"latest", latest ? *latest : Json()},
        {"tare", Json{{"top_left", tare.top_left},
                      {"top_right", tare.top_right},
                      {"bottom_left", tare.bottom_left},
                      {"bottom_right", tare.bottom_right}}},
    };
}

// The accessors that read a Swapped cell take no lock and can be called from any thread.
std::shared_ptr<const Json> PressureManager::latest_frame() const {
    return impl_->latest_frame.load();
}

std::shared_ptr<const Json> PressureManager::last_shot_trace() const {
    return impl_->last_shot_trace.load();
}

// The stored trace is only kept and handed back by last_shot_trace; this code does not read it
// otherwise.
void PressureManager::set_last_shot_trace(Json frames) {
    impl_->last_shot_trace.store(std::make_shared<const Json>(std::move(frames)));
}

bool PressureManager::is_simulator() const {
    return impl_->simulator.load();
}

std::array<double, 2> PressureManager::balance_multiplier() const {
    return *impl_->multipliers.load();
}

std::string PressureManager::board_mode() const {
    std::lock_guard lock(impl_->mutex);
    return board_mode_name(impl_->board_mode);
}

std::optional<BoardId> PressureManager::assigned_left() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->assigned_left;
}

std::optional<BoardId> PressureManager::assigned_right() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->assigned_right;
}

std::optional<double> PressureManager::stance_width_mm() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stance_width_mm;
}

bool PressureManager::backend_open() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->backend && impl_->backend->is_open();
}

ShotSynchronizedPressureBuffer* PressureManager::buffer() const {
    return impl_->buffer.get();
}

// The new callback is used from the next send on; a send already running finishes with the old
// one.
void PressureManager::set_broadcast(std::function<void(const Json& message)> broadcast) {
    impl_->broadcast.store(std::make_shared<const std::function<void(const Json&)>>(std::move(broadcast)));
}

} // namespace twk
