#pragma once

#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace twk::testing {

// A program the test starts and always stops again: SIGTERM when the object goes (SIGKILL if
// it does not end), then reaped. Standard output and error are collected together.
class ChildProcess {
public:
    struct Options {
        std::vector<std::string> argv;
        std::map<std::string, std::string> set_env;
        std::vector<std::string> unset_env;
        bool pipe_stdin = false;
    };

    explicit ChildProcess(Options options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void write_line(const std::string& line);
    std::string output() const;
    // The first output line containing text, once it has appeared.
    std::optional<std::string>
    wait_for_output(const std::string& text,
                    std::chrono::milliseconds limit = std::chrono::seconds(15)) const;
    bool running();
    // Ends the program (the given signal, then SIGKILL) and returns its wait status. Its output
    // is complete by then: the pipe is read to its end (unless a program it started holds it).
    int stop(int signal = SIGTERM);

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    std::optional<int> status_;
    mutable std::mutex lock_;
    std::string output_;
    bool output_ended_ = false;
    std::thread reader_;
};

// The full path of a program on PATH or in the system folders, if it is installed.
std::optional<std::string> find_program(const std::string& name);

} // namespace twk::testing
