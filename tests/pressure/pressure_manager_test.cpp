/*
 * Tests the pressure manager over its real backends, which run on fake input devices, a fake HID
 * transport and a manual clock, plus a faulty backend defined here. With the worker thread not
 * started, each test drives the manager one worker_pass at a time and advances the clock itself,
 * so retries, broadcast spacing, lead-ins and cache ages are checked exactly. The fixture wraps
 * the backend factories to count builds, records broadcasts and the start-up log, and keeps the
 * calibration file under a temporary home folder. The last tests start the real worker thread and
 * call the manager from several threads at once.
 */
#include "core/json.h"
#include "helpers/fake_board.h"
#include "helpers/fake_input.h"
#include "helpers/scratch.h"
#include "pressure/hardware/dual_wbb_backend.h"
#include "pressure/manager/calibration_file.h"
#include "pressure/manager/pressure_manager.h"
#include "support/test_support.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace twk {
namespace {

namespace fs = std::filesystem;
using testing::console_of;
using testing::data_report;
using testing::FakeBoard;
using testing::FakeHidTransport;
using testing::FakeInputDevices;
using testing::fixture;
using testing::ManualClock;
using testing::RawCounts;
using testing::TempDir;
using testing::uniform_calibration;

// The default board's path; a board added again under this path counts as the same board coming
// back.
constexpr const char* HID_PATH = "/dev/hidraw3";
// Printed the first time a board cannot be found; later failures print nothing until a board has
// been opened again.
constexpr const char* NOT_FOUND_VIA_HID =
    "[!] Balance board not connected (Wii Balance Board not found via HID. Please verify Bluetooth "
    "connection.). Retrying quietly in the background; further errors suppressed.\n";
constexpr const char* STARTED = "[+] Swing Lab Pressure Subsystem initialized (Hardware Mode / Demo OFF)\n";

// Kilograms per cell as the raw counts of a board calibrated at 100 counts per kilogram.
RawCounts kg(double top_left, double top_right, double bottom_left, double bottom_right) {
    // Values are rounded to the nearest count: 20.1 kg becomes 2010 and 2.45 kg becomes 245.
    const auto counts = [](double value) { return static_cast<std::uint16_t>(value * 100.0 + 0.5); };
    return {.top_right = counts(top_right),
            .bottom_right = counts(bottom_right),
            .top_left = counts(top_left),
            .bottom_left = counts(bottom_left)};
}

std::shared_ptr<FakeBoard> hundred_counts_per_kg(const std::string& path) {
    auto board = std::make_shared<FakeBoard>(path);
    // Points at 0, 1700 and 3400 counts for 0, 17 and 34 kg make every cell read 100 counts per
    // kilogram, which kg() assumes.
    board->set_calibration(uniform_calibration(0, 1700, 3400));
    return board;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Counts occurrences that do not overlap, because each search resumes after the end of the
    // previous match.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    // Keys are collected in the order the object holds them, which the status and file tests
    // compare.
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// A board whose driver fails the ways real ones do: on open, on read, or on close.
class FaultyBoard : public BoardBackend {
public:
    // Which of open, read and close throw; each can be set on its own.
    struct Faults {
        bool open = false;
        bool read = false;
        bool close = false;
    };
    FaultyBoard(Faults faults, BoardClock clock) : faults_(faults), clock_(std::move(clock)) {}
    void open() override {
        if (faults_.open) throw std::runtime_error("open refused");
        open_ = true;
    }
    void close() override {
        // Close throws only when it actually closed something, so a second close after a failure
        // passes quietly.
        const bool was_open = std::exchange(open_, false);
        if (faults_.close && was_open) throw std::runtime_error("close failed");
    }
    std::optional<SensorReading> read() override {
        if (faults_.read) throw std::runtime_error("read failed");
        // Every read gives 20 kg per cell, 80 kg in all, stamped with the clock the board was
        // given.
        return SensorReading{.top_left = 20,
                             .top_right = 20,
                             .bottom_left = 20,
                             .bottom_right = 20,
                             .timestamp = clock_.now()};
    }
    bool is_open() const override { return open_; }

private:
    Faults faults_;
    BoardClock clock_;
    bool open_ = false;
};

class PressureManagerTest : public ::testing::Test {
protected:
    // The calibration file lives under the temporary home folder, so every test starts without
    // one.
    fs::path calibration_file() const { return home.path() / ".tarnwick" / "wbb_calibration.json"; }

    void write_calibration(const std::string& text) {
        fs::create_directories(calibration_file().parent_path());
        testing::write_file(calibration_file(), text);
    }
    Json stored_calibration() const { return parse_json(testing::read_file(calibration_file())); }

    // The real backends over the fake devices, counting what the manager builds.
    PressureBackends backends() {
        // Any external tool the backends run reports a clean exit at once.
        PressureBackends real = pressure_backends_over({
            .input_devices = input,
            .hid_transport = hid,
            .clock = clock.board_clock(),
            .platform = platform,
            .run_tool =
                [](const std::vector<std::string>&, std::chrono::milliseconds) {
                    return ToolResult{.outcome = ToolResult::Outcome::exited, .exit_code = 0};
                },
        });
        // Each factory is wrapped so that tests can count builds and see when, and for which path,
        // HID backends were built; the wrapped factory still does the work.
        real.evdev = [this, inner = real.evdev](const std::optional<std::string>& path) {
            ++evdev_builds;
            return inner(path);
        };
        real.hid = [this, inner = real.hid](const std::optional<std::string>& path) {
            hid_builds.push_back({path, clock.now()});
            return inner(path);
        };
        real.enumerate = [this, inner = real.enumerate] {
            ++enumerations;
            return inner();
        };
        return real;
    }

    PressureManagerOptions options() {
        // With start_worker false, no thread is started and the tests call worker_pass themselves.
        return {
            .calibration_file = calibration_file(),
            .platform = platform,
            .backends = backends(),
            .clock = clock.board_clock(),
            .start_worker = false,
        };
    }

    std::unique_ptr<PressureManager> start(std::optional<PressureManagerOptions> given = {}) {
        std::unique_ptr<PressureManager> manager;
        start_log =
            console_of([&] { manager = std::make_unique<PressureManager>(given ? *given : options()); });
        // The broadcast callback is set only after construction, so broadcasts holds only what is
        // sent from then on.
        manager->set_broadcast([this](const Json& message) { broadcasts.push_back(message); });
        return manager;
    }

    // A board plugged in over HID, read at 100 counts per kilogram.
    void plug_in_board() { hid->add(board); }

    // One pass of the worker after its pause, with one report waiting on the board.
    void pass(PressureManager& manager, std::optional<RawCounts> report = {}, double pause = 0.012) {
        if (report) board->queue(data_report(*report));
        // The clock moves before the pass, so each pass sees the time a real worker would see
        // after its pause; the default pause is 12 ms.
        clock.advance(pause);
        manager.worker_pass();
    }

    Json latest(const PressureManager& manager) const {
        const std::shared_ptr<const Json> frame = manager.latest_frame();
        // An empty Json stands for no frame yet.
        return frame ? *frame : Json();
    }

    // When the HID factory was called, in manual-clock seconds, and with which path.
    struct Build {
        std::optional<std::string> path;
        double at = 0.0;
    };

    TempDir home;
    ManualClock clock;
    Platform platform = Platform::other;
    std::shared_ptr<FakeBoard> board = hundred_counts_per_kg(HID_PATH);
    std::shared_ptr<FakeHidTransport> hid = std::make_shared<FakeHidTransport>();
    std::shared_ptr<FakeInputDevices> input = std::make_shared<FakeInputDevices>();
    int evdev_builds = 0;
    int enumerations = 0;
    std::vector<Build> hid_builds;
    std::vector<Json> broadcasts;
    std::string start_log;
};

// --- start-up and the calibration file ---

TEST_F(PressureManagerTest, StartsWithoutABoardSaysSoOnceAndRetriesEveryTwoSeconds) {
    const auto manager = start();
    // The not-found line is printed before the initialized line.
    EXPECT_EQ(start_log, std::string(NOT_FOUND_VIA_HID) + STARTED);
    ASSERT_NE(manager->buffer(), nullptr);
    EXPECT_FALSE(manager->backend_open());
    // Starting without a file does not create one.
    EXPECT_FALSE(fs::exists(calibration_file()));
    ASSERT_EQ(hid_builds.size(), 1u);

    // The clock is the monotonic one the manager was given; the wall clock has hardly moved.
    const std::string later = console_of([&] {
        for (int step = 0; step < 20; ++step)
            pass(*manager, std::nullopt, 0.5);
    });
    EXPECT_EQ(later, "");
    ASSERT_EQ(hid_builds.size(), 6u); // at start, then at 2, 4, 6, 8 and 10 s
    for (size_t i = 1; i < hid_builds.size(); ++i)
        EXPECT_DOUBLE_EQ(hid_builds[i].at - hid_builds[i - 1].at, 2.0);
    EXPECT_EQ(evdev_builds, 6); // elsewhere than Windows the input device is tried first
}

TEST_F(PressureManagerTest, CalibrationFileValuesAndTheirFallbacks) {
    struct Case {
        std::string name;
        std::string file;
        BalanceCalibration expected;
        bool loaded = true;
    };
    // Builds a text id from a path, for the expected values.
    const auto text_id = [](const char* path) { return std::optional<BoardId>(BoardId::text(path)); };
    const auto values = [](BoardMode mode, std::optional<BoardId> left, std::optional<BoardId> right,
                           std::array<double, 2> factors = {1.0, 1.0}, std::optional<double> width = {}) {
        BalanceCalibration calibration;
        calibration.board_mode = mode;
        calibration.assigned_left = std::move(left);
        calibration.assigned_right = std::move(right);
        calibration.balance_multiplier = factors;
        calibration.stance_width_mm = width;
        return calibration;
    };
    const BalanceCalibration defaults;
    // A dual mode with only one foot falls back to single but keeps the left id, and an unknown
    // mode keeps both ids. A value of the wrong type or shape, or a zero or endless multiplier, is
    // replaced by its default. Placeholder and empty ids are dropped, even in printed byte form,
    // while a broken byte literal is kept as plain text. host_bt_mac never appears in the result.
    const std::vector<Case> cases = {
        {"complete dual",
         R"({"board_mode": "dual", "assigned_left": "/dev/input/event5", "assigned_right": "/dev/input/event6",
             "balance_multiplier": [1.25, 0.8], "stance_width_mm": 412.5, "host_bt_mac": "00:1A:7D:DA:71:13"})",
         values(BoardMode::dual, text_id("/dev/input/event5"), text_id("/dev/input/event6"), {1.25, 0.8},
                412.5)},
        {"dual with one foot only", R"({"board_mode": "dual", "assigned_left": "/dev/input/event5"})",
         values(BoardMode::single, text_id("/dev/input/event5"), {})},
        {"unknown mode", R"({"board_mode": "triple", "assigned_left": "/a", "assigned_right": "/b"})",
         values(BoardMode::single, text_id("/a"), text_id("/b"))},
        {"wrong types",
         R"({"board_mode": 2, "assigned_left": 5, "assigned_right": ["x"], "balance_multiplier": "1,1",
             "stance_width_mm": "wide"})",
         defaults},
        {"multiplier of one number", R"({"balance_multiplier": [1.2]})", defaults},
        {"multiplier of three numbers", R"({"balance_multiplier": [1.2, 0.9, 1.0]})", defaults},
        {"multiplier holding a text", R"({"balance_multiplier": [1.2, "0.9"]})", defaults},
        {"multiplier holding a boolean", R"({"balance_multiplier": [1.2, true]})", defaults},
        {"zero multiplier", R"({"balance_multiplier": [0, 1.0]})", defaults},
        {"endless multiplier", R"({"balance_multiplier": [Infinity, 1.0]})", defaults},
        {"null width", R"({"stance_width_mm": null})", defaults},
        {"placeholders and empty ids",
         R"({"board_mode": "dual", "assigned_left": "Board A", "assigned_right": ""})", defaults},
        {"a placeholder in printed byte form", R"({"assigned_left": "b'Board B'"})", defaults},
        {"a broken byte literal is still an id", R"({"assigned_left": "b'\\x4'"})",
         values(BoardMode::single, text_id(R"(b'\x4')"), {})},
        {"not json", "{\"board_mode\": \"dual\",", defaults, false},
        {"not an object", "[1.3, 0.8]", defaults, false},
    };
    for (const Case& c : cases) {
        write_calibration(c.file);
        BalanceCalibration loaded;
        const std::string log = console_of([&] { loaded = load_balance_calibration(calibration_file()); });
        EXPECT_EQ(loaded, c.expected) << c.name;
        // A file that parses as an object prints the loaded line even when every value fell back;
        // text that is not JSON, or not an object, prints the could-not-load line.
        if (c.loaded) {
            EXPECT_TRUE(log.starts_with("[+] Loaded balance calibration from " + calibration_file().string() +
                                        ": multipliers=["))
                << c.name << ": " << log;
        } else {
            EXPECT_TRUE(log.starts_with("[!] Could not load calibration: ")) << c.name << ": " << log;
        }
    }
    write_calibration(R"({"balance_multiplier": [1.3333, 0.8]})");
    // The multipliers are printed as stored, 1.3333 with no further rounding.
    EXPECT_EQ(console_of([&] { load_balance_calibration(calibration_file()); }),
              "[+] Loaded balance calibration from " + calibration_file().string() +
                  ": multipliers=[1.3333, 0.8]\n");
    fs::remove(calibration_file());
    // A missing file gives the defaults and prints nothing.
    EXPECT_EQ(
        console_of([&] { EXPECT_EQ(load_balance_calibration(calibration_file()), BalanceCalibration{}); }),
        "");
}

TEST_F(PressureManagerTest, AManagerStartsFromTheFile) {
    write_calibration(R"({"board_mode": "dual", "assigned_left": "/dev/input/event5",
                          "balance_multiplier": [1.1, 0.9], "stance_width_mm": 380.0})");
    const auto manager = start();
    // The stored dual mode has no right board, so the manager runs in single mode.
    EXPECT_EQ(manager->board_mode(), "single");
    EXPECT_EQ(manager->assigned_left(), BoardId::text("/dev/input/event5"));
    EXPECT_EQ(manager->assigned_right(), std::nullopt);
    EXPECT_EQ(manager->balance_multiplier(), (std::array<double, 2>{1.1, 0.9}));
    EXPECT_EQ(manager->stance_width_mm(), 380.0);
    EXPECT_EQ(manager->get_stance_width_status()["stance_width_mm"], 380.0);
    EXPECT_EQ(manager->get_alignment_status()["multipliers"], Json::array({1.1, 0.9}));
}

class PressureManagerPlatforms : public PressureManagerTest,
                                 public ::testing::WithParamInterface<Platform> {};

// An earlier build stored byte paths in their printed form; the boards at those bytes still open.
TEST_P(PressureManagerPlatforms, APrintedByteIdOpensTheBoardAtThoseBytes) {
    platform = GetParam();
    // A Windows-style path that holds a non-ASCII byte and a control byte.
    const std::string left_path = "\\\\?\\hid#vid_057e&pid_0306#\xe9\x01";
    const std::string right_path = "\\\\?\\hid#vid_057e&pid_0306#'2'";
    auto left = hundred_counts_per_kg(left_path);
    auto right = hundred_counts_per_kg(right_path);
    hid->add(left);
    hid->add(right);
    // The file stores both paths as printed byte literals; the right one uses double quotes
    // because it contains single quotes.
    write_calibration(
        R"({"board_mode": "dual", "assigned_left": "b'\\\\\\\\?\\\\hid#vid_057e&pid_0306#\\xe9\\x01'",
                          "assigned_right": "b\"\\\\\\\\?\\\\hid#vid_057e&pid_0306#'2'\""})");
    const auto manager = start();

    EXPECT_EQ(left->opens(), 1);
    EXPECT_EQ(right->opens(), 1);
    ASSERT_GE(hid_builds.size(), 2u);
    // Left is built first, then right, each with the path decoded back to its bytes.
    EXPECT_EQ(hid_builds[0].path, left_path);
    EXPECT_EQ(hid_builds[1].path, right_path);
    const Json status = manager->get_status();
    EXPECT_EQ(status["connected"], true);
    EXPECT_EQ(status["dual_ready"], true);

    left->queue(data_report(kg(30, 30, 30, 30)));
    right->queue(data_report(kg(10, 10, 10, 10)));
    pass(*manager);
    // 120 kg on the left board against 40 kg on the right gives 75 percent on the left.
    EXPECT_EQ(latest(*manager)["pct_left"], 75.0);
}

INSTANTIATE_TEST_SUITE_P(PressureManager, PressureManagerPlatforms,
                         ::testing::Values(Platform::windows, Platform::other), [](const auto& info) {
                             return info.param == Platform::windows ? "Windows" : "Linux";
                         });

// --- the worker over real backends ---

TEST_F(PressureManagerTest, AHidBoardStreamsFramesAndTheyAreBroadcastAtMostEvery33Ms) {
    plug_in_board();
    const auto manager = start();
    EXPECT_NE(start_log.find("[+] Wii Balance Board connected and streaming via HID (calibrated=yes)!\n"),
              std::string::npos);
    ASSERT_TRUE(manager->backend_open());
    // There is no frame until the worker has run.
    EXPECT_EQ(manager->latest_frame(), nullptr);

    for (int i = 0; i < 10; ++i)
        pass(*manager, kg(20, 20, 20, 20));
    const Json frame = latest(*manager);
    // With 20 kg on each cell: 80 kg, an even split, and a centre of pressure with x at zero.
    EXPECT_EQ(frame["total_kg"], 80.0);
    EXPECT_EQ(frame["pct_left"], 50.0);
    EXPECT_EQ(frame["cop_x"], 0.0);
    EXPECT_EQ(frame["raw_cells"], Json::array({20.0, 20.0, 20.0, 20.0}));
    EXPECT_EQ(frame["timestamp"], clock.now());
    // Each of the ten passes added one frame to the buffer.
    EXPECT_EQ(manager->buffer()->size(), 10u);

    // 10 passes 12 ms apart: broadcasts at the 1st, 4th, 7th and 10th.
    ASSERT_EQ(broadcasts.size(), 4u);
    // A broadcast wraps the frame under data, with the type pressure.
    EXPECT_EQ(broadcasts.back(), (Json{{"type", "pressure"}, {"data", frame}}));
    EXPECT_EQ(manager->get_status()["latest"], frame);
}

TEST_F(PressureManagerTest, AnEmptyBoardShowsAnEvenSplitAndAGatedLoadShowsNothingNew) {
    plug_in_board();
    const auto manager = start();
    pass(*manager, kg(0.2, 0.2, 0.2, 0.3)); // 0.9 kg: nobody there
    const Json empty = latest(*manager);
    // Under the empty-board test, the total shows 0 and the split 50/50, while raw_cells keep the
    // real cell loads.
    EXPECT_EQ(empty["total_kg"], 0.0);
    EXPECT_EQ(empty["pct_left"], 50.0);
    EXPECT_EQ(empty["pct_right"], 50.0);
    EXPECT_EQ(empty["cop_y"], 0.0);
    EXPECT_EQ(empty["phase"], "Address");
    EXPECT_EQ(empty["raw_cells"], Json::array({0.2, 0.2, 0.2, 0.3}));

    // 1.6 kg passes the empty-board test but not the centre of pressure's gate: no new frame.
    pass(*manager, kg(0.4, 0.4, 0.4, 0.4));
    // The latest frame is unchanged and the buffer still holds just one frame.
    EXPECT_EQ(latest(*manager), empty);
    EXPECT_EQ(manager->buffer()->size(), 1u);
}

TEST_F(PressureManagerTest, ARecordedInputDeviceStreamsReportByReport) {
    // A recorded event stream of two reports, replayed one report per read.
    input->add("/dev/input/event7", fixture("board_two_reports.evemu"));
    const auto manager = start();
    EXPECT_TRUE(manager->backend_open());
    // Outside Windows the input device is tried first, and when it opens no HID backend is built.
    EXPECT_TRUE(hid_builds.empty());

    pass(*manager);
    EXPECT_EQ(latest(*manager)["raw_cells"], Json::array({15.23, 20.11, 17.5, 24.99}));
    // The total is the sum of the four cells: 15.23 + 20.11 + 17.5 + 24.99 = 77.83.
    EXPECT_EQ(latest(*manager)["total_kg"], 77.83);
    pass(*manager);
    EXPECT_EQ(latest(*manager)["raw_cells"], Json::array({16.0, 21.0, 18.0, 24.0}));
    const Json status = manager->get_status();
    EXPECT_EQ(status["devices"], Json::array({"/dev/input/event7"}));
    EXPECT_EQ(status["device_count"], 1);
}

TEST_F(PressureManagerTest, AnInputDeviceThatDropsItsLinkIsReopenedAfterTwoSeconds) {
    input->add("/dev/input/event7", fixture("board_read_error.evemu"));
    const auto manager = start();
    ASSERT_EQ(evdev_builds, 1);
    pass(*manager, std::nullopt, 0.25);
    EXPECT_EQ(latest(*manager)["total_kg"], 80.0);
    pass(*manager, std::nullopt, 0.25); // the read fails and the backend closes itself
    EXPECT_FALSE(manager->backend_open());

    // The reopen waits 2 s from the last build, not from the failure. The start-up build was at 0
    // s and the failure came at 0.5 s; at 1.75 s there is still one build, and the pass at 2.0 s
    // makes the second.
    for (int step = 0; step < 5; ++step)
        pass(*manager, std::nullopt, 0.25);
    EXPECT_EQ(evdev_builds, 1); // 2 s after the start-up build...
    pass(*manager, std::nullopt, 0.25);
    EXPECT_EQ(evdev_builds, 2); // ...it is opened again
    EXPECT_TRUE(manager->backend_open());
    // The closed device released its grab exactly once.
    EXPECT_EQ(input->log("/dev/input/event7").ungrabs, 1);
}

TEST_F(PressureManagerTest, AVanishedBoardIsReportedOnceAndComesBackWhenPluggedIn) {
    plug_in_board();
    const auto manager = start();
    for (int i = 0; i < 3; ++i)
        pass(*manager, kg(20, 20, 20, 20), 0.25);
    // From here the board reads as gone and the backend closes on its next read.
    board->vanish();
    const size_t builds_before = hid_builds.size();

    const std::string log = console_of([&] {
        for (int step = 0; step < 40; ++step) // 10 s
            pass(*manager, std::nullopt, 0.25);
    });
    EXPECT_FALSE(manager->backend_open());
    // Forty failed retries over 10 s print a single line.
    EXPECT_EQ(log, NOT_FOUND_VIA_HID);
    // At least four rebuilds, each 2.0 s after the one before.
    ASSERT_GE(hid_builds.size() - builds_before, 4u);
    for (size_t i = builds_before + 1; i < hid_builds.size(); ++i)
        EXPECT_DOUBLE_EQ(hid_builds[i].at - hid_builds[i - 1].at, 2.0);

    // The board is back under the same path.
    auto again = hundred_counts_per_kg(HID_PATH);
    hid->add(again);
    const std::string back = console_of([&] {
        for (int step = 0; step < 8; ++step)
            pass(*manager, std::nullopt, 0.25);
    });
    // Within the next 2 s the manager opens the returned board and prints its connect line.
    EXPECT_NE(back.find("streaming via HID"), std::string::npos);
    ASSERT_TRUE(manager->backend_open());
    again->queue(data_report(kg(10, 30, 10, 30)));
    pass(*manager);
    // The left cells carry 10 + 10 = 20 kg and the right cells 30 + 30 = 60 kg, so 75 percent is
    // on the right.
    EXPECT_EQ(latest(*manager)["pct_right"], 75.0);

    // A second loss is reported again: the first success ended the silence.
    again->vanish();
    EXPECT_EQ(console_of([&] {
                  for (int step = 0; step < 12; ++step)
                      pass(*manager, std::nullopt, 0.25);
              }),
              NOT_FOUND_VIA_HID);
}

TEST_F(PressureManagerTest, BackendsThatFailOnOpenReadOrCloseNeverStopTheWorker) {
    FaultyBoard::Faults faults;
    PressureManagerOptions given = options();
    given.backends.hid = [&](const std::optional<std::string>&) -> std::unique_ptr<BoardBackend> {
        // Each HID build gets a FaultyBoard with the faults as they stand at build time, because
        // faults is captured by reference.
        return std::make_unique<FaultyBoard>(faults, clock.board_clock());
    };

    faults.open = true;
    auto manager = start(given);
    // The failed open is reported with the exception's own message.
    EXPECT_EQ(start_log,
              "[!] Balance board not connected (open refused). Retrying quietly in the background; further "
              "errors suppressed.\n" +
                  std::string(STARTED));

    // A read that throws is reported at most once every 5 s.
    faults = {.open = false, .read = true, .close = true};
    const std::string log = console_of([&] {
        // Rebuilds the backend so that the new faults apply.
        manager->reopen_backend();
        for (int step = 0; step < 24; ++step) // 12 s
            pass(*manager, std::nullopt, 0.5);
    });
    // A throwing read leaves the backend open. Failures over 12 s print three lines, no closer
    // together than 5 s.
    EXPECT_TRUE(manager->backend_open());
    EXPECT_EQ(log, "[!] Pressure worker error: std::runtime_error: read failed\n"
                   "[!] Pressure worker error: std::runtime_error: read failed\n"
                   "[!] Pressure worker error: std::runtime_error: read failed\n");

    // Its close throws too: the demo takes over all the same.
    EXPECT_TRUE(manager->set_simulator(true));
    EXPECT_EQ(manager->get_status()["mode"], "simulator");
    EXPECT_TRUE(manager->backend_open());
    pass(*manager);
    // The demo's first frame already carries its 80 kg.
    EXPECT_EQ(latest(*manager)["total_kg"], 80.0);

    // A factory that throws is a board that could not be opened.
    given.backends.hid = [](const std::optional<std::string>&) -> std::unique_ptr<BoardBackend> {
        throw std::runtime_error("no HID library");
    };
    // The old manager is destroyed before the new one starts.
    manager.reset();
    start(given);
    EXPECT_EQ(start_log,
              "[!] Balance board not connected (no HID library). Retrying quietly in the background; further "
              "errors suppressed.\n" +
                  std::string(STARTED));
}

TEST_F(PressureManagerTest, TheDemoSwingsThroughEveryPhaseWithEightyKilograms) {
    const auto manager = start();
    EXPECT_TRUE(manager->toggle_demo_swing());
    EXPECT_TRUE(manager->is_simulator());
    const Json status = manager->get_status();
    EXPECT_EQ(status["mode"], "simulator");
    EXPECT_EQ(status["connected"], true);

    std::set<std::string> phases;
    for (int i = 0; i < 600; ++i) { // about 7 s
        pass(*manager);
        const Json frame = latest(*manager);
        // The demo's load stays at 80 kg, within 0.011.
        ASSERT_NEAR(frame["total_kg"].get<double>(), 80.0, 0.011);
        phases.insert(frame["phase"].get<std::string>());
    }
    EXPECT_EQ(phases, (std::set<std::string>{"Address", "Backswing", "Transition", "Downswing", "Impact",
                                             "Follow-through"}));

    // Toggling again turns the demo off, and no board is open because none is plugged in.
    EXPECT_FALSE(manager->toggle_demo_swing());
    EXPECT_FALSE(manager->backend_open());
    EXPECT_EQ(manager->get_status()["mode"], "hardware");
}

TEST_F(PressureManagerTest, AShotCaptureIsCompletedByTheWorker) {
    const auto manager = start();
    manager->set_simulator(true);
    // 500 passes of 12 ms give six seconds of demo frames before the impact.
    for (int i = 0; i < 500; ++i)
        pass(*manager);
    const double impact = latest(*manager)["timestamp"].get<double>();
    int calls = 0;
    // The callback runs later, during a worker pass, and stores the captured frames as the last
    // shot trace.
    manager->buffer()->trigger_shot_impact(std::nullopt, [&](const Json& frames) {
        ++calls;
        manager->set_last_shot_trace(frames);
    });
    // Up to 400 more passes, 4.8 s, stopping as soon as the callback has run.
    for (int i = 0; i < 400 && calls == 0; ++i)
        pass(*manager);
    ASSERT_EQ(calls, 1);
    const std::shared_ptr<const Json> trace = manager->last_shot_trace();
    ASSERT_NE(trace, nullptr);
    ASSERT_GT(trace->size(), 400u);
    // The trace begins no more than 5 s before the impact and ends between 3.18 and 3.2 s after
    // it.
    EXPECT_GE(trace->front()["rel_time_s"].get<double>(), -5.0);
    EXPECT_GE(trace->back()["rel_time_s"].get<double>(), 3.18);
    EXPECT_LE(trace->back()["timestamp"].get<double>() - impact, 3.2);
}

// --- tare, alignment, stance width ---

TEST_F(PressureManagerTest, TareZeroesTheLoadAndASecondTareReplacesTheFirst) {
    plug_in_board();
    const auto manager = start();
    pass(*manager, kg(20, 25, 15, 20));
    const size_t sent = broadcasts.size();

    // Tare takes the current cells, 20, 25, 15 and 20 kg, as the new zero.
    EXPECT_TRUE(manager->tare());
    // The views see zero at once.
    const Json zero = latest(*manager);
    EXPECT_EQ(zero["total_kg"], 0.0);
    EXPECT_EQ(zero["pct_left"], 50.0);
    EXPECT_EQ(zero["timestamp"], clock.now());
    EXPECT_EQ(zero["raw_cells"], Json::array({0.0, 0.0, 0.0, 0.0}));
    // Tare sends one broadcast of the zeroed frame at once.
    ASSERT_EQ(broadcasts.size(), sent + 1);
    EXPECT_EQ(broadcasts.back()["data"], zero);
    EXPECT_EQ(manager->get_status()["tare"],
              (Json{{"top_left", 20.0}, {"top_right", 25.0}, {"bottom_left", 15.0}, {"bottom_right", 20.0}}));

    pass(*manager, kg(20.1, 25, 15, 20.2)); // the same golfer, swaying a little
    // After subtracting the tare of 20 kg on each of those cells, 20.1 and 20.2 leave 0.3 kg,
    // which the frame shows as no load.
    EXPECT_EQ(latest(*manager)["total_kg"], 0.0);

    // Someone adds 10 kg on the left: only that shows.
    pass(*manager, kg(25, 25, 20, 20));
    EXPECT_EQ(latest(*manager)["total_kg"], 10.0);
    // With the tare subtracted, each left cell carries 5 kg and the right cells nothing: 10 kg,
    // all of it on the left.
    EXPECT_EQ(latest(*manager)["pct_left"], 100.0);

    // The second tare replaces the first instead of adding to it.
    EXPECT_TRUE(manager->tare());
    EXPECT_EQ(manager->get_status()["tare"],
              (Json{{"top_left", 25.0}, {"top_right", 25.0}, {"bottom_left", 20.0}, {"bottom_right", 20.0}}));
    pass(*manager, kg(25, 25, 20, 20));
    EXPECT_EQ(latest(*manager)["total_kg"], 0.0);
}

TEST_F(PressureManagerTest, AlignmentEvensOutTheFeetAndKeepsTheHostAddress) {
    // The host address and an unknown key are in the file before the first save.
    write_calibration(R"({"host_bt_mac": "00:1A:7D:DA:71:13", "board_mode": "single", "extra": 1})");
    plug_in_board();
    const auto manager = start();
    EXPECT_EQ(manager->get_alignment_status(), (Json{{"active", false},
                                                     {"in_lead_in", false},
                                                     {"remaining_sec", 0.0},
                                                     {"progress", 0.0},
                                                     {"message", "Idle"},
                                                     {"multipliers", {1.0, 1.0}}}));

    EXPECT_EQ(manager->start_stance_alignment(5.0, 5.0),
              (Json{{"status", "started"}, {"delay_sec", 5.0}, {"duration_sec", 5.0}}));
    Json status = manager->get_alignment_status();
    EXPECT_EQ(status["active"], true);
    EXPECT_EQ(status["in_lead_in"], true);
    // The remaining time covers the lead-in plus the sampling: 5 + 5 s.
    EXPECT_EQ(status["remaining_sec"], 10.0);
    EXPECT_EQ(status["progress"], 0.0);
    EXPECT_EQ(status["message"], "\u23f3 Step onto boards & take stance (5.0s)...");

    // Readings during the lead-in are not collected.
    for (int step = 0; step < 19; ++step)
        pass(*manager, kg(50, 10, 50, 10), 0.25);
    // 19 passes of 0.25 s plus this advance reach exactly 5 s: the end of the lead-in and half of
    // the whole run.
    clock.advance(0.25);
    status = manager->get_alignment_status();
    EXPECT_EQ(status["in_lead_in"], false);
    EXPECT_EQ(status["message"], "\U0001F3AF Hold stance still... (5.0s)");
    EXPECT_EQ(status["progress"], 0.5);

    // 20 readings, 30 kg left and 50 kg right, the last one at the end.
    const std::string log = console_of([&] {
        for (int step = 0; step < 20; ++step)
            pass(*manager, kg(15, 25, 15, 25), 0.25);
    });
    // The save is printed once, when sampling ends.
    EXPECT_EQ(log, "[+] Saved balance calibration to " + calibration_file().string() + "\n");
    // Left 15 + 15 = 30 kg and right 25 + 25 = 50 kg average to 40 kg, so the factors are 40/30 =
    // 1.3333 and 40/50 = 0.8, rounded to four places.
    EXPECT_EQ(manager->balance_multiplier(), (std::array<double, 2>{1.3333, 0.8}));
    status = manager->get_alignment_status();
    EXPECT_EQ(status["active"], false);
    EXPECT_EQ(status["progress"], 1.0);
    // The message rounds the factors to two places.
    EXPECT_EQ(status["message"], "\u2713 50/50 Stance Calibrated (L:1.33, R:0.80)");
    EXPECT_EQ(status["multipliers"], Json::array({1.3333, 0.8}));

    // The file: five keys, the golfer's address kept, two-space indentation.
    const Json stored = stored_calibration();
    // Keys are written in a fixed order; host_bt_mac is kept from the old file and the unknown key
    // is dropped.
    EXPECT_EQ(keys_of(stored),
              (std::vector<std::string>{"board_mode", "assigned_left", "assigned_right", "balance_multiplier",
                                        "stance_width_mm", "host_bt_mac"}));
    EXPECT_EQ(stored["balance_multiplier"], Json::array({1.3333, 0.8}));
    EXPECT_EQ(stored["host_bt_mac"], "00:1A:7D:DA:71:13");
    EXPECT_TRUE(testing::read_file(calibration_file()).starts_with("{\n  \"board_mode\": \"single\",\n"));
    // No temporary or backup file is left beside the saved one.
    EXPECT_EQ(testing::list_names(calibration_file().parent_path()),
              std::vector<std::string>{"wbb_calibration.json"});

    // The factors act on the frames from now on.
    pass(*manager, kg(15, 25, 15, 25));
    // 30 × 1.3333 and 50 × 0.8 both come to about 40 kg.
    EXPECT_EQ(latest(*manager)["pct_left"], 50.0);

    // A new alignment measures the tared readings before the factors: the factors are replaced.
    manager->start_stance_alignment(0.0, 4.75);
    for (int step = 0; step < 20; ++step)
        pass(*manager, kg(20, 20, 20, 20), 0.25);
    // Equal tared sides of 40 kg each give factors of 1.0 again.
    EXPECT_EQ(manager->balance_multiplier(), (std::array<double, 2>{1.0, 1.0}));
}

TEST_F(PressureManagerTest, AlignmentFailsOnTooFewPairsOrAnEmptySide) {
    plug_in_board();
    const auto manager = start();
    struct Case {
        std::string name;
        int good_readings;
        int light_readings;
        RawCounts good;
        std::string message;
    };
    // Fourteen readings are too few; six light readings added to them are not counted; and a side
    // under 5 kg fails even with twenty readings.
    const std::vector<Case> cases = {
        {"14 pairs", 14, 0, kg(15, 25, 15, 25), "Alignment failed: Stand still during countdown."},
        {"light readings are not collected", 14, 6, kg(15, 25, 15, 25),
         "Alignment failed: Stand still during countdown."},
        {"one side empty", 20, 0, kg(0, 40, 0, 40), "Alignment failed: Under 5kg detected on boards."},
    };
    for (const Case& c : cases) {
        const int readings = c.good_readings + c.light_readings;
        // The first reading comes at the sampling start, the last at the end.
        manager->start_stance_alignment(1.0, 0.25 * (readings - 1));
        // With a 1 s lead-in, advancing 0.75 s makes the first 0.25 s pass land exactly at the
        // start of sampling.
        clock.advance(0.75);
        for (int step = 0; step < readings; ++step)
            pass(*manager, step < c.good_readings ? c.good : kg(2.45, 2.5, 2.45, 2.5), 0.25);
        const Json status = manager->get_alignment_status();
        EXPECT_EQ(status["active"], false) << c.name;
        EXPECT_EQ(status["message"], c.message) << c.name;
        EXPECT_EQ(status["progress"], 0.0) << c.name;
        EXPECT_EQ(manager->balance_multiplier(), (std::array<double, 2>{1.0, 1.0})) << c.name;
    }
    // No failed alignment wrote the file.
    EXPECT_FALSE(fs::exists(calibration_file()));

    // Without readings an alignment stays open past its end, showing at least 0.1 s.
    manager->start_stance_alignment(1.0, 1.0);
    clock.advance(5.0);
    const Json waiting = manager->get_alignment_status();
    EXPECT_EQ(waiting["active"], true);
    EXPECT_EQ(waiting["remaining_sec"], 0.0);
    EXPECT_EQ(waiting["progress"], 1.0);
    // The countdown shows 0.1 s instead of zero while it waits for readings.
    EXPECT_EQ(waiting["message"], "\U0001F3AF Hold stance still... (0.1s)");
}

TEST_F(PressureManagerTest, StanceWidthIsMeasuredAndSavedOnce) {
    plug_in_board();
    const auto manager = start();
    EXPECT_EQ(
        manager->get_stance_width_status(),
        (Json{{"state", "idle"}, {"active", false}, {"instruction", ""}, {"stance_width_mm", nullptr}}));
    EXPECT_EQ(manager->start_stance_width_calibration(),
              (Json{{"state", "waiting_left"},
                    {"active", true},
                    {"instruction", "Shift weight to LEFT foot (>85%)"},
                    {"stance_width_mm", nullptr}}));

    const std::string log = console_of([&] {
        // 36 of 40 kg on the left is 90 percent, above the 85 percent the instruction asks for.
        for (int step = 0; step < 5; ++step)
            pass(*manager, kg(36, 4, 36, 4), 0.25);
        EXPECT_EQ(manager->get_stance_width_status()["state"], "waiting_right");
        for (int step = 0; step < 5; ++step)
            pass(*manager, kg(4, 36, 4, 36), 0.25);
        // Readings after the measurement is done do not save the file again.
        for (int step = 0; step < 10; ++step)
            pass(*manager, kg(4, 36, 4, 36), 0.25);
    });
    // The measurement saves the file exactly once.
    EXPECT_EQ(count_of(log, "[+] Saved balance calibration"), 1u);
    EXPECT_EQ(manager->get_stance_width_status(), (Json{{"state", "done"},
                                                        {"active", false},
                                                        {"instruction", "Calibration complete!"},
                                                        {"stance_width_mm", 346.4}}));
    EXPECT_EQ(stored_calibration()["stance_width_mm"], 346.4);

    // Cancelling keeps the measured width; starting again forgets it.
    EXPECT_EQ(manager->cancel_stance_width_calibration()["stance_width_mm"], 346.4);
    EXPECT_EQ(manager->get_stance_width_status()["state"], "idle");
    // Starting a new measurement clears the stored width.
    EXPECT_EQ(manager->start_stance_width_calibration()["stance_width_mm"], nullptr);
    EXPECT_EQ(manager->stance_width_mm(), std::nullopt);
}

// --- the calibration file is never lost ---

TEST_F(PressureManagerTest, AnUnreadableFileIsSetAsideBeforeItIsReplaced) {
    // A JSON text cut off midway, which cannot be loaded.
    const std::string broken = "{\"host_bt_mac\": \"00:1A:7D:DA:71:13\", \"board_mode\": \"du";
    write_calibration(broken);
    const auto manager = start();
    EXPECT_TRUE(start_log.starts_with("[!] Could not load calibration: ")) << start_log;

    std::string log = console_of([&] {
        // The first save after a failed load moves the old file aside and then writes a fresh one.
        manager->assign_boards(BoardId::text("/dev/input/event5"), BoardId::text("/dev/input/event6"));
    });
    const fs::path aside = calibration_file().string() + ".corrupt";
    EXPECT_EQ(log, "[!] Balance calibration file could not be read; kept as " + aside.string() + "\n" +
                       "[+] Saved balance calibration to " + calibration_file().string() + "\n");
    EXPECT_EQ(testing::read_file(aside), broken);
    EXPECT_EQ(stored_calibration()["board_mode"], "dual");
    // Nothing from the set-aside file is carried over, so the host address is missing from the new
    // file.
    EXPECT_EQ(stored_calibration().contains("host_bt_mac"), false);

    // A file that parses but is no object goes aside as well, beside the first one.
    write_calibration("[\"00:1A:7D:DA:71:13\"]");
    log = console_of([&] {
        manager->assign_boards(BoardId::text("/dev/input/event6"), BoardId::text("/dev/input/event5"));
    });
    // The second set-aside file gets the next free name, .corrupt-2, and the first stays
    // untouched.
    EXPECT_EQ(testing::read_file(calibration_file().string() + ".corrupt-2"), "[\"00:1A:7D:DA:71:13\"]");
    EXPECT_EQ(testing::read_file(aside), broken);
    EXPECT_EQ(stored_calibration()["assigned_left"], "/dev/input/event6");
}

TEST_F(PressureManagerTest, AFailedSaveLeavesTheFileAsItWas) {
    const std::string before = "{\"host_bt_mac\": \"00:1A:7D:DA:71:13\"}";
    write_calibration(before);
    const auto manager = start();
    std::string log;
    {
        // The folder is read-only only inside this block, so the save fails and the folder can be
        // cleaned up afterwards.
        testing::ReadOnlyFolder locked(calibration_file().parent_path());
        log = console_of([&] {
            // The assignment itself still succeeds; only the save is reported as failed.
            EXPECT_EQ(manager->assign_boards(BoardId::text("/dev/input/event5"),
                                             BoardId::text("/dev/input/event6"))["status"],
                      "ok");
        });
    }
    EXPECT_TRUE(log.starts_with("[!] Could not save calibration: ")) << log;
    // The old file is intact and no partial file was left in the folder.
    EXPECT_EQ(testing::read_file(calibration_file()), before);
    EXPECT_EQ(testing::list_names(calibration_file().parent_path()),
              std::vector<std::string>{"wbb_calibration.json"});
}

// --- modes, devices, assignment ---

TEST_F(PressureManagerTest, BoardModeIsSingleOrDualAndNotSaved) {
    const auto manager = start();
    const size_t builds = hid_builds.size();
    EXPECT_EQ(manager->set_board_mode("dual"), "dual");
    EXPECT_EQ(manager->get_status()["is_dual"], true);
    EXPECT_EQ(manager->set_board_mode("triple"), "single");
    // Modes must match exactly: anything other than dual, including DUAL, means single.
    EXPECT_EQ(manager->set_board_mode("DUAL"), "single");
    EXPECT_EQ(manager->board_mode(), "single");
    EXPECT_EQ(hid_builds.size(), builds + 3); // each change rebuilds the backend
    // Board mode changes are never written to the file.
    EXPECT_FALSE(fs::exists(calibration_file()));
}

TEST_F(PressureManagerTest, BoardListsAreCachedForASecondAndHoldNoPlaceholders) {
    // Two real paths, mixed with placeholders written both as text and as raw ids.
    std::vector<BoardId> listed = {BoardId::text("/dev/input/event5"), BoardId::text("Board A"),
                                   BoardId::text(""), BoardId::raw("Board B"),
                                   BoardId::text("/dev/input/event6")};
    bool fail = false;
    PressureManagerOptions given = options();
    given.backends.enumerate = [&] {
        ++enumerations;
        if (fail) throw std::runtime_error("no input devices");
        return listed;
    };
    const auto manager = start(given);
    const std::vector<BoardId> boards = {BoardId::text("/dev/input/event5"),
                                         BoardId::text("/dev/input/event6")};
    EXPECT_EQ(manager->enumerate_boards(), boards);
    clock.advance(0.5);
    // Lists are reused for one second: at 0.5 s the cached list comes back without a new
    // enumeration.
    EXPECT_EQ(manager->enumerate_boards(), boards);
    EXPECT_EQ(enumerations, 1);
    clock.advance(0.5);
    // At 1.0 s the cache has expired and the list is enumerated again.
    manager->enumerate_boards();
    EXPECT_EQ(enumerations, 2);
    // A maximum age of 0 always enumerates again.
    manager->enumerate_boards(0.0);
    manager->enumerate_boards(0.0);
    EXPECT_EQ(enumerations, 4);

    fail = true;
    // A failing enumeration gives an empty list, and the status then shows no devices.
    EXPECT_TRUE(manager->enumerate_boards(0.0).empty());
    const Json status = manager->get_status();
    EXPECT_EQ(status["devices"], Json::array());
    EXPECT_EQ(status["device_count"], 0);
}

TEST_F(PressureManagerTest, WindowsListsHidPathsAsBytes) {
    platform = Platform::windows;
    auto second = hundred_counts_per_kg("\\\\?\\hid#board\xff");
    hid->add(board);
    hid->add(second);
    const auto manager = start();
    // On Windows the input-device backend is never tried.
    EXPECT_EQ(evdev_builds, 0);
    EXPECT_EQ(manager->enumerate_boards(),
              (std::vector<BoardId>{BoardId::raw(HID_PATH), BoardId::raw("\\\\?\\hid#board\xff")}));
    // In the status, the raw byte 0xFF appears as the character U+00FF.
    EXPECT_EQ(manager->get_status()["devices"], Json::array({HID_PATH, "\\\\?\\hid#board\u00ff"}));
}

TEST_F(PressureManagerTest, AssigningBoardsRefusesWhatCannotBeRight) {
    input->add("/dev/input/event5", fixture("board_two_reports.evemu"));
    input->add("/dev/input/event6", fixture("board_two_reports.evemu"));
    const auto manager = start();
    const auto error = [](const std::string& message) {
        return Json{{"status", "error"}, {"message", message}};
    };
    const BoardId five = BoardId::text("/dev/input/event5");
    const BoardId six = BoardId::text("/dev/input/event6");
    struct Case {
        std::optional<BoardId> left, right;
        std::string message;
    };
    // Placeholder, missing and empty ids are refused. The same path given as text and as a raw id
    // counts as the same board. A path missing from the device list is reported by its side.
    const std::vector<Case> cases = {
        {BoardId::text("Board A"), six, "Both boards must be real devices."},
        {five, std::nullopt, "Both boards must be real devices."},
        {five, BoardId::text(""), "Both boards must be real devices."},
        {five, five, "Left and right must be different boards."},
        {five, BoardId::raw("/dev/input/event5"), "Left and right must be different boards."},
        {BoardId::text("/dev/input/event9"), six, "The left board is no longer connected."},
        {five, BoardId::text("/dev/input/event9"), "The right board is no longer connected."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager->assign_boards(c.left, c.right), error(c.message)) << c.message;
    EXPECT_EQ(manager->board_mode(), "single");
    EXPECT_FALSE(fs::exists(calibration_file()));

    // The result shows the ids as plain paths, and connected reports whether both boards opened.
    EXPECT_EQ(manager->assign_boards(six, five), (Json{{"status", "ok"},
                                                       {"assigned_left", "/dev/input/event6"},
                                                       {"assigned_right", "/dev/input/event5"},
                                                       {"connected", true}}));
    const Json status = manager->get_status();
    EXPECT_EQ(status["board_mode"], "dual");
    EXPECT_EQ(status["dual_ready"], true);
    const Json stored = stored_calibration();
    EXPECT_EQ(stored["board_mode"], "dual");
    EXPECT_EQ(stored["assigned_left"], "/dev/input/event6");
    EXPECT_EQ(stored["assigned_right"], "/dev/input/event5");

    // Both boards' reports merge into one reading: each foot's front and back.
    pass(*manager);
    EXPECT_EQ(latest(*manager)["raw_cells"], Json::array({37.0, 37.0, 42.0, 42.0}));
}

TEST_F(PressureManagerTest, WithoutADeviceListAnyTwoRealBoardsAreTakenOnTrust) {
    auto manager = start();
    // The unlisted event9 is taken as given, and the result says the pair is not connected.
    EXPECT_EQ(manager->assign_boards(BoardId::text("/dev/input/event5"), BoardId::text("/dev/input/event9")),
              (Json{{"status", "ok"},
                    {"assigned_left", "/dev/input/event5"},
                    {"assigned_right", "/dev/input/event9"},
                    {"connected", false}}));
    manager.reset();
    // A new manager reads the saved dual assignment back from the file.
    manager = start();
    EXPECT_EQ(manager->board_mode(), "dual");
    EXPECT_EQ(manager->assigned_right(), BoardId::text("/dev/input/event9"));
    // The right board is not there, so dual is not ready.
    EXPECT_EQ(manager->get_status()["dual_ready"], false);
}

// --- the assignment wizard ---

TEST_F(PressureManagerTest, TheWizardNeedsTwoBoardsWithoutTheDemo) {
    input->add("/dev/input/event5", fixture("board_two_reports.evemu"));
    const auto manager = start();
    const Json refusal = {{"phase", "idle"},
                          {"is_complete", false},
                          {"detected", 1},
                          {"message",
                           "1 of 2 boards detected. Pair the second board over Bluetooth first \u2014 a "
                           "blinking light means it has not finished pairing with this PC."}};
    // Only one board is listed, so the wizard refuses to start.
    EXPECT_EQ(manager->start_assignment_wizard(), refusal);
    EXPECT_EQ(evdev_builds, 2); // closed for the wizard, then rebuilt
    EXPECT_TRUE(manager->backend_open());
    EXPECT_EQ(manager->get_status()["assignment_wizard"],
              (Json{{"phase", "idle"}, {"message", ""}, {"is_complete", false}}));
    // An update without a wizard tries to start one first.
    EXPECT_EQ(manager->update_assignment_wizard(20, 0), refusal);
}

TEST_F(PressureManagerTest, TheDemoWizardRunsOnPlaceholdersThatAreNeverLoadedAgain) {
    auto manager = start();
    manager->set_simulator(true);
    pass(*manager);
    const std::shared_ptr<const Json> before = manager->latest_frame();
    ASSERT_NE(before, nullptr);

    EXPECT_EQ(manager->start_assignment_wizard(),
              (Json{{"phase", "waiting_left"},
                    {"message", "Step on the board under your LEFT foot (>5kg)"},
                    {"board_a_weight", 0.0},
                    {"board_b_weight", 0.0},
                    {"is_complete", false}}));
    // While the wizard waits the main backend stays closed.
    EXPECT_FALSE(manager->backend_open());
    for (int i = 0; i < 300; ++i)
        pass(*manager);
    // After 300 passes there is still no new frame: while the wizard waits, the demo does not feed
    // the main view.
    EXPECT_EQ(manager->latest_frame(), before);

    // In demo mode the weights are given by hand. Board A reaching 12 kg first makes it the left
    // board, and board B at 8 kg then makes it the right one.
    EXPECT_EQ(manager->update_assignment_wizard(12, 3)["phase"], "waiting_right");
    const Json done = manager->update_assignment_wizard(12, 8);
    EXPECT_EQ(done["phase"], "complete");
    EXPECT_EQ(done["message"], "\u2713 Both boards successfully assigned!");
    EXPECT_EQ(manager->assigned_left(), BoardId::text("Board A"));
    EXPECT_EQ(manager->assigned_right(), BoardId::text("Board B"));
    EXPECT_EQ(stored_calibration()["assigned_left"], "Board A");
    // The placeholders are written to the file while the mode stays single.
    EXPECT_EQ(stored_calibration()["board_mode"], "single");

    // The demo streams again.
    EXPECT_TRUE(manager->backend_open());
    pass(*manager);
    EXPECT_NE(manager->latest_frame(), before);

    // A fresh manager drops the placeholders when loading, so no board is assigned.
    manager.reset();
    manager = start();
    EXPECT_EQ(manager->assigned_left(), std::nullopt);
    EXPECT_EQ(manager->assigned_right(), std::nullopt);
}

// A wizard started and skipped with the demo on must not leave the demo dark for good.
TEST_F(PressureManagerTest, ResettingTheWizardBringsTheDemoBack) {
    const auto manager = start();
    manager->set_simulator(true);
    manager->start_assignment_wizard();
    EXPECT_FALSE(manager->backend_open());
    // Resetting the wizard reopens the demo backend it had closed.
    EXPECT_EQ(manager->reset_assignment_wizard(), (Json{{"phase", "idle"}, {"message", ""}}));
    EXPECT_TRUE(manager->backend_open());
    EXPECT_EQ(manager->get_status()["assignment_wizard"]["phase"], "idle");
    for (int i = 0; i < 5; ++i)
        pass(*manager);
    ASSERT_NE(manager->latest_frame(), nullptr);
    // The frames carry the current time, so they are new ones.
    EXPECT_EQ(latest(*manager)["timestamp"], clock.now());
}

class PressureManagerWizard : public PressureManagerTest {
protected:
    void SetUp() override {
        // On Windows the boards are found over HID only.
        platform = Platform::windows;
        hid->add(board_a);
        hid->add(board_b);
    }
    std::shared_ptr<FakeBoard> board_a = hundred_counts_per_kg("\\\\?\\hid#board-a");
    std::shared_ptr<FakeBoard> board_b = hundred_counts_per_kg("\\\\?\\hid#board-b");
};

TEST_F(PressureManagerWizard, StepsOnTheBoardsAndHandsThemOverAsOnePlate) {
    const auto manager = start();
    manager->set_board_mode("dual");
    EXPECT_EQ(manager->start_assignment_wizard()["phase"], "waiting_left");

    // The golfer steps on board B first: it is the left one.
    board_b->queue(data_report(kg(10, 10, 10, 10)));
    pass(*manager);
    EXPECT_EQ(manager->assignment_wizard_status()["phase"], "waiting_right");
    EXPECT_EQ(manager->assignment_wizard_status()["board_b_weight"], 40.0);
    const int opens_a = board_a->opens();
    const int opens_b = board_b->opens();

    const std::string log = console_of([&] {
        // Board A's 8 + 8 + 7 + 7 = 30 kg makes it the right board and completes the wizard, which
        // saves once.
        board_a->queue(data_report(kg(8, 8, 7, 7)));
        pass(*manager);
    });
    EXPECT_EQ(log, "[+] Saved balance calibration to " + calibration_file().string() + "\n");
    const Json status = manager->get_status();
    EXPECT_EQ(status["assignment_wizard"], (Json{{"phase", "complete"},
                                                 {"message", "\u2713 Both boards successfully assigned!"},
                                                 {"board_a_weight", 30.0},
                                                 {"board_b_weight", 40.0},
                                                 {"is_complete", true}}));
    EXPECT_EQ(status["assigned_left"], "\\\\?\\hid#board-b");
    EXPECT_EQ(status["assigned_right"], "\\\\?\\hid#board-a");
    EXPECT_EQ(status["dual_ready"], true);
    EXPECT_EQ(stored_calibration()["assigned_left"], "\\\\?\\hid#board-b");

    // The boards the wizard opened are the plates now; nothing was opened again.
    board_b->queue(data_report(kg(15, 15, 15, 15)));
    board_a->queue(data_report(kg(5, 5, 5, 5)));
    pass(*manager);
    // Left board B at 60 kg against board A at 20 kg gives 75 percent on the left.
    EXPECT_EQ(latest(*manager)["pct_left"], 75.0);
    EXPECT_EQ(board_a->opens(), opens_a);
    EXPECT_EQ(board_b->opens(), opens_b);

    // Further weights change nothing.
    manager->update_assignment_wizard(0, 50);
    EXPECT_EQ(manager->assigned_left(), BoardId::raw("\\\\?\\hid#board-b"));
}

TEST_F(PressureManagerWizard, InSingleModeTheAssignmentIsStoredAndTheBoardReopened) {
    const auto manager = start();
    manager->start_assignment_wizard();
    // Board A at 20 kg is taken as the left board.
    manager->update_assignment_wizard(20, 0);
    // A streaming board answers the read that is settled before its handle is closed.
    board_b->queue(data_report(kg(2, 2, 2, 3)));
    // Board B's 9 kg finishes the wizard.
    EXPECT_EQ(manager->update_assignment_wizard(20, 9)["phase"], "complete");
    EXPECT_EQ(manager->assigned_left(), BoardId::raw("\\\\?\\hid#board-a"));
    EXPECT_EQ(manager->board_mode(), "single");
    const Json status = manager->get_status();
    EXPECT_EQ(status["connected"], true);
    EXPECT_EQ(status["dual_ready"], false);
    EXPECT_EQ(board_b->closes(), 1); // the wizard's handle on B is let go
}

TEST_F(PressureManagerTest, ABoardThatCannotBeOpenedStopsTheWizard) {
    input->add("/dev/input/event5", fixture("board_two_reports.evemu"));
    input->add("/dev/input/event6", fixture("board_two_reports.evemu"));
    // The grab of event6 fails with EBUSY.
    input->fail_grab("/dev/input/event6", EBUSY); // held by another program
    const auto manager = start();
    const std::string log = console_of([&] {
        EXPECT_EQ(
            manager->start_assignment_wizard(),
            (Json{{"phase", "idle"},
                  {"is_complete", false},
                  {"detected", 2},
                  {"message",
                   "Both boards are listed but one could not be opened. Reconnect it and try again."}}));
    });
    EXPECT_TRUE(log.starts_with("[!] Balance board not connected (")) << log;
    // Board 5 was opened for the wizard and let go again; only the main backend holds it now.
    const testing::DeviceLog five = input->log("/dev/input/event5");
    // Three grabs against two ungrabs leave exactly one grab held, by the main backend.
    EXPECT_EQ(five.grabs, 3);
    EXPECT_EQ(five.ungrabs, 2);
    EXPECT_TRUE(manager->backend_open());
    EXPECT_EQ(manager->assignment_wizard_status(),
              (Json{{"phase", "idle"}, {"message", ""}, {"is_complete", false}}));
}

// The demo stays on while it is selected; the assigned boards take over once it is switched off.
TEST_F(PressureManagerWizard, UnderTheDemoTheBoardsWaitForTheDemoToEnd) {
    const auto manager = start();
    manager->set_board_mode("dual");
    manager->set_simulator(true);
    manager->start_assignment_wizard();
    // Board B at 20 kg becomes left; board A at 9 kg then becomes right.
    manager->update_assignment_wizard(0, 20);
    EXPECT_EQ(manager->update_assignment_wizard(9, 20)["phase"], "complete");
    Json status = manager->get_status();
    // The demo keeps running and the assigned boards wait for it to end.
    EXPECT_EQ(status["mode"], "simulator");
    EXPECT_EQ(status["connected"], true);
    EXPECT_EQ(status["dual_ready"], false);
    EXPECT_EQ(status["assigned_left"], "\\\\?\\hid#board-b");

    // Switching the demo off opens the assigned pair.
    manager->set_simulator(false);
    status = manager->get_status();
    EXPECT_EQ(status["dual_ready"], true);
    EXPECT_EQ(status["connected"], true);
}

TEST_F(PressureManagerWizard, AssigningDirectlyEndsARunningWizard) {
    const auto manager = start();
    manager->start_assignment_wizard();
    const Json result =
        manager->assign_boards(BoardId::raw("\\\\?\\hid#board-a"), BoardId::raw("\\\\?\\hid#board-b"));
    EXPECT_EQ(result["status"], "ok");
    EXPECT_EQ(result["connected"], true);
    // The direct assignment leaves the wizard idle.
    EXPECT_EQ(manager->assignment_wizard_status()["phase"], "idle");
    EXPECT_EQ(manager->get_status()["dual_ready"], true);
}

// --- the status ---

TEST_F(PressureManagerTest, StatusKeysComeInTheirOrder) {
    const auto manager = start();
    const Json status = manager->get_status();
    // The status keys always come in this order.
    EXPECT_EQ(keys_of(status),
              (std::vector<std::string>{"connected", "mode", "board_mode", "is_dual", "assigned_left",
                                        "assigned_right", "devices", "device_count", "dual_ready",
                                        "assignment_wizard", "latest", "tare"}));
    // A compact dump in which the tare values print as 0.0.
    EXPECT_EQ(
        status.dump(),
        R"({"connected":false,"mode":"hardware","board_mode":"single","is_dual":false,"assigned_left":null,)"
        R"("assigned_right":null,"devices":[],"device_count":0,"dual_ready":false,)"
        R"("assignment_wizard":{"phase":"idle","message":"","is_complete":false},"latest":null,)"
        R"("tare":{"top_left":0.0,"top_right":0.0,"bottom_left":0.0,"bottom_right":0.0}})");
}

TEST_F(PressureManagerTest, AFailedStartLeavesNoBufferAndNoWorker) {
    plug_in_board();
    PressureManagerOptions given = options();
    // A clock with no now function makes construction fail.
    given.clock.now = nullptr;
    const auto manager = start(given);
    EXPECT_EQ(
        start_log,
        "[!] Warning: Could not initialize Pressure subsystem: the pressure manager was given no clock\n");
    // After a failed start every call does nothing harmful: there is no buffer, tare returns
    // false, and worker_pass makes no frame.
    EXPECT_EQ(manager->buffer(), nullptr);
    EXPECT_FALSE(manager->tare());
    EXPECT_FALSE(manager->backend_open());
    board->queue(data_report(kg(20, 20, 20, 20)));
    manager->worker_pass();
    EXPECT_EQ(manager->latest_frame(), nullptr);
    EXPECT_EQ(manager->get_status()["connected"], false);
}

// --- the real worker thread ---

std::set<std::string> thread_names() {
    std::set<std::string> names;
    // Linux lists each thread of this process under /proc/self/task, with the thread's name in its
    // comm file.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

template <class Condition> bool eventually(Condition condition) {
    // Polls every 5 ms for up to 30 s of real time, then checks once more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

TEST_F(PressureManagerTest, TheWorkerThreadStreamsTheDemo) {
    PressureManagerOptions given = options();
    given.clock = BoardClock{};
    given.backends =
        pressure_backends_over({.input_devices = input, .hid_transport = hid, .clock = BoardClock{}});
    // This time the worker thread is started, and it appears under the name pressure-worker.
    given.start_worker = true;
    auto manager = start(given);
    EXPECT_TRUE(thread_names().contains("pressure-worker"));
    manager->set_simulator(true);
    EXPECT_TRUE(eventually([&] { return manager->buffer()->size() >= 20; }));
    const std::shared_ptr<const Json> frame = manager->latest_frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_NEAR((*frame)["total_kg"].get<double>(), 80.0, 0.011);
    // Destroying the manager ends the worker thread.
    manager.reset();
    EXPECT_FALSE(thread_names().contains("pressure-worker"));
}

// Everything that enters the manager at once: the worker, the overlay's requests and the desktop.
TEST_F(PressureManagerTest, CallersOnManyThreadsMeetTheWorkerSafely) {
    platform = Platform::windows;
    auto board_b = hundred_counts_per_kg("\\\\?\\hid#board-b");
    hid->add(board);
    hid->add(board_b);
    // Real monotonic time, with 200 µs waits that keep the backends' set-up short while the
    // threads run.
    const BoardClock quick{.now = monotonic_seconds, .wait = [](std::chrono::milliseconds) {
                               std::this_thread::sleep_for(std::chrono::microseconds(200));
                           }};
    PressureManagerOptions given = options();
    given.clock = quick;
    given.backends = pressure_backends_over(
        {.input_devices = input, .hid_transport = hid, .clock = quick, .platform = platform});
    given.start_worker = true;
    std::atomic<int> sent{0};
    const auto manager = start(given);
    manager->set_broadcast([&](const Json&) { ++sent; });

    std::atomic<bool> done{false};
    // Feeds both boards about once a millisecond until the other threads have finished.
    std::thread feeder([&] {
        for (int i = 0; !done; ++i) {
            board->queue(data_report(kg(10 + i % 20, 20, 15, 20)));
            board_b->queue(data_report(kg(5, 5, 5, 5 + i % 7)));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Overlay requests, wizard and assignment calls, and desktop reads all run alongside the
    // worker. The test passes only if none of them crashes or hangs and the manager still streams
    // afterwards.
    std::thread overlay([&] {
        for (int i = 0; i < 60; ++i) {
            manager->tare();
            manager->get_status();
            manager->get_alignment_status();
            manager->start_stance_alignment(0.0, 0.01);
            manager->start_stance_width_calibration();
            manager->enumerate_boards(0.0);
            manager->set_board_mode(i % 2 == 0 ? "dual" : "single");
        }
    });
    std::thread setup([&] {
        for (int i = 0; i < 40; ++i) {
            manager->start_assignment_wizard();
            manager->update_assignment_wizard(i % 3 == 0 ? 20 : 0, 0);
            manager->reset_assignment_wizard();
            manager->assign_boards(BoardId::raw(HID_PATH), BoardId::raw("\\\\?\\hid#board-b"));
            manager->cancel_stance_width_calibration();
        }
    });
    std::thread desktop([&] {
        for (int i = 0; i < 200; ++i) {
            if (const auto frame = manager->latest_frame()) {
                EXPECT_TRUE(frame->contains("phase"));
            }
            manager->balance_multiplier();
            manager->is_simulator();
            manager->set_last_shot_trace(Json::array({i}));
            manager->last_shot_trace();
            // The demo is toggled every 25 rounds.
            if (i % 25 == 0) manager->toggle_demo_swing();
            manager->buffer()->trigger_shot_impact(
                std::nullopt, [&](const Json& frames) { manager->set_last_shot_trace(frames); });
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    overlay.join();
    setup.join();
    desktop.join();

    // Still serving: the demo streams frames that are new.
    manager->set_simulator(true);
    // Only frames stamped after this moment count as new.
    const double from = monotonic_seconds();
    EXPECT_TRUE(eventually([&] {
        const auto frame = manager->latest_frame();
        return frame && (*frame)["timestamp"].get<double>() > from;
    }));
    EXPECT_GT(sent.load(), 0);
    // The feeder stops last, so the boards had data the whole time.
    done = true;
    feeder.join();
}

} // namespace
} // namespace twk
