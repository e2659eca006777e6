/*
 * Runs an external command with its standard streams on /dev/null, in a new process group, and
 * polls it every POLL_INTERVAL until it exits or the time-out passes. On time-out it kills the
 * whole group and reaps the child. The result tells whether the tool never started, exited with a
 * code, died of a signal or timed out.
 */
#include "pressure/hardware/tool_runner.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace twk {

namespace {

constexpr std::chrono::milliseconds POLL_INTERVAL{5};

// posix_spawn's attribute and file-action records, released however the spawn went.
struct SpawnSetup {
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};

    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

ToolResult result_of(int status) {
    if (WIFEXITED(status)) return {.outcome = ToolResult::Outcome::exited, .exit_code = WEXITSTATUS(status)};
    return {.outcome = ToolResult::Outcome::killed_by_signal};
}

} // namespace

ToolResult run_tool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    if (argv.empty()) return {.outcome = ToolResult::Outcome::not_started, .error_number = EINVAL};
    std::vector<char*> arguments;
    // The pointers borrow argv's strings, which outlive the spawn; the trailing null ends the list
    // as exec requires.
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    SpawnSetup setup;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null",
                                         fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    // Its own process group, so a time-out ends whatever the tool started as well.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    // An empty signal mask keeps the child from inheriting signals the caller has blocked.
    posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
    // Group 0 makes the child's group id equal its pid, which kill(-pid) below relies on.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int spawn_error =
        posix_spawnp(&pid, arguments[0], &setup.actions, &setup.attributes, arguments.data(), environ);
    if (spawn_error != 0) return {.outcome = ToolResult::Outcome::not_started, .error_number = spawn_error};

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (true) {
        // WNOHANG returns 0 while the tool still runs; with a zero time-out the tool is checked
        // once and then killed.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return result_of(status);
        if (done < 0 && errno != EINTR)
            return {.outcome = ToolResult::Outcome::not_started, .error_number = errno};
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    ::kill(-pid, SIGKILL);
    // The blocking wait reaps the killed child so it does not remain a zombie, retrying whenever a
    // signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {.outcome = ToolResult::Outcome::timed_out};
}

} // namespace twk
