/*
 * Tests run_tool and the evdev backend's shutdown against shell scripts written to a scratch
 * folder that PathPrefix makes reachable by bare name, so each test controls which program a name
 * runs. The scripts write their arguments or their process id into files the test reads back,
 * showing what the child received and whether it survived. run_tool reports an outcome of exited,
 * not_started or timed_out, with an exit code or error number, instead of throwing. The shutdown
 * tests open a backend over fake input devices loaded from a recorded fixture, so neither a board
 * nor Bluetooth is needed.
 */
#include "helpers/fake_input.h"
#include "helpers/scratch.h"
#include "pressure/hardware/evdev_backend.h"
#include "pressure/hardware/tool_runner.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace twk {
namespace {

using testing::FakeInputDevices;
using testing::fixture;
using testing::PathPrefix;
using testing::read_text;
using testing::ScratchDir;
using testing::write_script;

TEST(RunTool, PassesArgumentsAsTheyAreWithoutAShell) {
    ScratchDir scratch;
    const auto record = scratch.path() / "arguments";
    // The script writes each argument on its own line, prints to stdout and exits with 3, so the
    // test can compare the exact argument list and the exit code.
    write_script(scratch.path() / "recorder",
                 "printf '%s\\n' \"$@\" > '" + record.string() + "'\necho noise\nexit 3");
    PathPrefix path(scratch.path());
    // These arguments would be split, expanded or run by a shell. Passed straight through, each
    // must arrive unchanged, and no pwned file may appear in the working folder.
    const ToolResult result =
        run_tool({"recorder", "a b", "$(touch pwned)", "*", "; exit 0"}, std::chrono::seconds(5));
    EXPECT_EQ(result.outcome, ToolResult::Outcome::exited);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(read_text(record), "a b\n$(touch pwned)\n*\n; exit 0\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(RunTool, AMissingToolIsReportedNotThrown) {
    ScratchDir empty;
    PathPrefix path(empty.path());
    const ToolResult result = run_tool({"twk-no-such-tool-here"}, std::chrono::seconds(1));
    EXPECT_EQ(result.outcome, ToolResult::Outcome::not_started);
    EXPECT_NE(result.error_number, 0);
    // An empty argument list also counts as not started.
    EXPECT_EQ(run_tool({}, std::chrono::seconds(1)).outcome, ToolResult::Outcome::not_started);
}

TEST(RunTool, ATimeOutEndsTheToolAndWhatItStarted) {
    ScratchDir scratch;
    const auto marker = scratch.path() / "finished";
    write_script(scratch.path() / "slow", "sleep 1\ntouch '" + marker.string() + "'");
    PathPrefix path(scratch.path());
    // The tool needs a full second, so the 100 ms limit ends it first.
    const ToolResult result = run_tool({"slow"}, std::chrono::milliseconds(100));
    EXPECT_EQ(result.outcome, ToolResult::Outcome::timed_out);
    // Had the shell's sleep survived, the marker would appear after its second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

class EvdevShutdownTool : public ::testing::Test {
protected:
    std::unique_ptr<EvdevBackend> opened_board(std::chrono::milliseconds timeout) {
        // The fake device at event4 replays a recorded board, and the backend is built over those
        // fake devices with the given disconnect timeout.
        devices->add("/dev/input/event4", fixture("board_two_reports.evemu"));
        auto backend = std::make_unique<EvdevBackend>(
            std::string("/dev/input/event4"),
            EvdevBackendOptions{.devices = devices, .disconnect_timeout = timeout});
        backend->open();
        return backend;
    }

    std::shared_ptr<FakeInputDevices> devices = std::make_shared<FakeInputDevices>();
    ScratchDir scratch;
};

TEST_F(EvdevShutdownTool, RunsBluetoothctlFromThePath) {
    const auto record = scratch.path() / "bluetoothctl-arguments";
    write_script(scratch.path() / "bluetoothctl", "printf '%s\\n' \"$@\" > '" + record.string() + "'");
    PathPrefix path(scratch.path());
    const auto backend = opened_board(std::chrono::seconds(5));
    backend->shutdown();
    // bluetoothctl receives the word disconnect and the board's address as two separate arguments.
    EXPECT_EQ(read_text(record), "disconnect\n00:1E:35:3B:7A:10\n");
    EXPECT_FALSE(backend->is_open());
}

TEST_F(EvdevShutdownTool, ABluetoothctlThatHangsIsEndedAfterTheTimeOut) {
    // It would never end on its own: a shutdown that waited for it would never return.
    const auto pid_file = scratch.path() / "bluetoothctl-pid";
    // exec keeps the pid written by echo $$ as the sleep's own pid, so the pid checked below is
    // the process that would hang.
    write_script(scratch.path() / "bluetoothctl", "echo $$ > '" + pid_file.string() + "'\nexec sleep 100000");
    PathPrefix path(scratch.path());
    const auto backend = opened_board(std::chrono::milliseconds(200));
    backend->shutdown();
    EXPECT_FALSE(backend->is_open());
    const pid_t pid = std::stoi(read_text(pid_file));
    // kill with signal 0 only probes. ESRCH means no such process remains, so the timeout ended
    // it.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(EvdevShutdownTool, AMissingBluetoothctlIsIgnored) {
    PathPrefix path(scratch.path());
    ::setenv("PATH", scratch.path().c_str(), 1);
    // PATH was just replaced by the empty scratch folder alone, so no bluetoothctl can be found
    // when shutdown runs.
    const auto backend = opened_board(std::chrono::seconds(5));
    EXPECT_NO_THROW(backend->shutdown());
    EXPECT_FALSE(backend->is_open());
}

} // namespace
} // namespace twk
