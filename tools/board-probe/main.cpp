// board-probe: opens one balance board (or the simulator), prints its four cells and the total
// about ten times a second, and powers the board down again on exit or Ctrl+C. A golfer checks
// a board with it before a session; CI checks the simulator with it.

#include "core/text.h"
#include "pressure/hardware/evdev_backend.h"
#include "pressure/hardware/hid_backend.h"
#include "pressure/hardware/simulator.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto POLL_INTERVAL = std::chrono::milliseconds(12);
constexpr auto PRINT_INTERVAL = std::chrono::milliseconds(100);

// Written only by on_stop_signal and polled once per loop pass in main, so a signal ends the loop
// at its next check instead of ending the process.
volatile std::sig_atomic_t stop_requested = 0;
void on_stop_signal(int) {
    stop_requested = 1;
}

const char* USAGE = R"(usage: board-probe [--backend hid|evdev|sim] [--path PATH] [--seconds N] [--list]

Reads one Wii Balance Board and prints its four cells and the total in kg about ten
times a second until Ctrl+C (or for N seconds), then switches the board off.

options:
  --backend NAME   hid (Bluetooth HID, the default), evdev (Linux input device, needs
                   the hid-wiimote driver) or sim (a simulated swing, no board needed)
  --path PATH      the board's HID path or /dev/input/eventN (default: the first board)
  --seconds N      stop after N seconds
  --list           list the boards the system shows and exit
  -h, --help       show this help
)";

struct Options {
    std::string backend = "hid";
    std::optional<std::string> path;
    std::optional<double> seconds;
    bool list = false;
};

// Returns nullopt for an unknown argument, for an option given last with no value (it falls
// through to the final else), for a backend other than hid, evdev or sim, and for a bad --seconds.
// The help flags are handled in main before this runs.
std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool has_value = i + 1 < argc;
        if (argument == "--backend" && has_value) {
            options.backend = argv[++i];
            if (options.backend != "hid" && options.backend != "evdev" && options.backend != "sim")
                return std::nullopt;
        } else if (argument == "--path" && has_value) {
            options.path = argv[++i];
        } else if (argument == "--seconds" && has_value) {
            char* end = nullptr;
            const double seconds = std::strtod(argv[++i], &end);
            // Rejects text with nothing parsed, trailing characters and negative values. The
            // negated comparison also rejects NaN: "2.5x" stops at 'x', and "nan" fails the >=
            // test.
            if (end == argv[i] || *end != '\0' || !(seconds >= 0.0)) return std::nullopt;
            options.seconds = seconds;
        } else if (argument == "--list") {
            options.list = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Any name other than sim or evdev gets the HID backend, though parse_options lets only the three
// names through.
std::unique_ptr<twk::BoardBackend> make_backend(const Options& options) {
    if (options.backend == "sim") return std::make_unique<twk::SimulatorBackend>();
    if (options.backend == "evdev") return std::make_unique<twk::EvdevBackend>(options.path);
    return std::make_unique<twk::HidBackend>(options.path);
}

void list_boards() {
    const auto hid = twk::enumerate_boards();
    std::printf("HID boards: %zu\n", hid.size());
    for (const twk::HidDeviceInfo& board : hid)
        std::printf("  %s  %04x:%04x  %s\n", board.path.c_str(), board.vendor_id, board.product_id,
                    board.product_string.c_str());
    const auto input = twk::enumerate_board_devices();
    std::printf("Input-device boards: %zu\n", input.size());
    for (const std::string& path : input)
        std::printf("  %s\n", path.c_str());
}

void print_reading(const twk::SensorReading& reading) {
    std::printf("TL %6.2f  TR %6.2f  BL %6.2f  BR %6.2f  total %6.2f kg\n", reading.top_left,
                reading.top_right, reading.bottom_left, reading.bottom_right, reading.total());
    // Flushes each line so the readings show up at once even when stdout is a pipe.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // Help is looked for in every argument first, so "--backend foo -h" prints help with status 0
    // instead of failing parsing.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "-h" || std::string(argv[i]) == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
    }
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    if (options->list) {
        list_boards();
        return 0;
    }

    // Handlers are set before the board opens, so Ctrl+C or SIGTERM ends the loop and still
    // reaches shutdown.
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);

    std::unique_ptr<twk::BoardBackend> backend = make_backend(*options);
    // A failed open throws; the program reports it and exits with status 1 without calling
    // shutdown.
    try {
        backend->open();
    } catch (const std::exception& error) {
        twk::console(std::string("[!] ") + error.what());
        return 1;
    }
    twk::console("[+] Reading the board (" + options->backend + "); Ctrl+C stops.");

    const Clock::time_point start = Clock::now();
    // Converts the fractional seconds to the steady clock's own tick type, so 2.5 becomes a
    // deadline 2.5 s after start; without --seconds the loop has no deadline.
    const auto deadline = options->seconds
                              ? std::optional(start + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(*options->seconds)))
                              : std::nullopt;
    // Starting at start makes the first reading print as soon as one arrives.
    Clock::time_point next_print = start;
    std::optional<twk::SensorReading> latest;
    int status = 0;
    while (stop_requested == 0 && (!deadline || Clock::now() < *deadline)) {
        // A pass with no new sample keeps the last one, so printing keeps its beat between
        // samples.
        if (std::optional<twk::SensorReading> reading = backend->read()) latest = reading;
        // Checked after each read: a board that closed itself ends the loop with status 1.
        if (!backend->is_open()) {
            twk::console("[!] The board stopped answering.");
            status = 1;
            break;
        }
        const Clock::time_point now = Clock::now();
        if (latest && now >= next_print) {
            print_reading(*latest);
            // Keep the beat, but never print a burst to catch up after a slow start.
            next_print = std::max(next_print + PRINT_INTERVAL, now + PRINT_INTERVAL / 2);
        }
        // At 12 ms per pass, roughly eight reads happen between two printed lines.
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    // Reached on every way out of the loop: a signal, the deadline or a lost board.
    backend->shutdown();
    twk::console("[+] Board switched off.");
    return status;
}
