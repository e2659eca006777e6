/*
 * Helpers for tests that run a program as a child process. find_program searches PATH followed by
 * fixed system folders. ChildProcess spawns a program with an edited copy of the environment and
 * an optional input pipe, and merges stdout and stderr into one pipe. A reader thread appends that
 * pipe's data to a buffer under lock_, which output() and wait_for_output read. running() reaps
 * the child without blocking and caches its status, and stop(), also called by the destructor,
 * ends the child and waits for the reader to reach end of file.
 */
#include "helpers/child_process.h"

#include "helpers/loopback.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace twk::testing {

namespace fs = std::filesystem;

// Empty PATH entries give a candidate with no parent folder and are skipped. For example, with
// PATH "a::b" only a and b are searched.
std::optional<std::string> find_program(const std::string& name) {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    size_t start = 0;
    // Using <= also visits the segment after the last colon. After it, start becomes size + 1 and
    // the loop ends.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const fs::path candidate = fs::path(path.substr(start, end - start)) / name;
        if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

// Variables are copied from environ. Entries without '=' are dropped, unset_env is applied before
// set_env, so a name in both ends up set.
ChildProcess::ChildProcess(Options options) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& name : options.unset_env)
        env.erase(name);
    for (const auto& [name, value] : options.set_env)
        env[name] = value;
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : env)
        env_texts.push_back(name + "=" + value);
    // These pointers point into env_texts, which must stay alive until the spawn.
    std::vector<char*> envp;
    for (auto& text : env_texts)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& arg : options.argv)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec leaves the child only the dup2 copies, so the pipe reaches end of file once
    // the child's copies close.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    int in[2] = {-1, -1};
    if (options.pipe_stdin && ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.pipe_stdin)
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so a signal meant for the test runner does not reach it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // posix_spawn does not search PATH, so argv[0] must be a path such as the one find_program
    // returns.
    const int error = ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    if (options.pipe_stdin) ::close(in[0]);
    if (error != 0) {
        ::close(out[0]);
        if (options.pipe_stdin) ::close(in[1]);
        throw std::runtime_error("cannot start " + options.argv[0] + ": " + std::strerror(error));
    }
    stdin_fd_ = options.pipe_stdin ? in[1] : -1;
    stdout_fd_ = out[0];
    reader_ = std::thread([this] {
        char chunk[4096];
        while (true) {
            // A read error ends output the same way end of file does.
            const ssize_t got = ::read(stdout_fd_, chunk, sizeof chunk);
            std::lock_guard guard(lock_);
            if (got <= 0) {
                output_ended_ = true;
                break;
            }
            output_.append(chunk, static_cast<size_t>(got));
        }
    });
}

ChildProcess::~ChildProcess() {
    stop();
    if (reader_.joinable()) reader_.join();
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

void ChildProcess::write_line(const std::string& line) {
    const std::string text = line + "\n";
    // A short write counts as failure, like a closed input.
    if (stdin_fd_ < 0 || ::write(stdin_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write to the child's input");
}

std::string ChildProcess::output() const {
    std::lock_guard guard(lock_);
    return output_;
}

// Returns the whole line holding the first match, or nullopt on time-out. For example, output
// "a\nready 5\n" with text "ready" yields "ready 5".
std::optional<std::string> ChildProcess::wait_for_output(const std::string& text,
                                                         std::chrono::milliseconds limit) const {
    std::optional<std::string> line;
    wait_until(
        [&] {
            const std::string all = output();
            const size_t at = all.find(text);
            if (at == std::string::npos) return false;
            const size_t start = all.rfind('\n', at);
            const size_t end = all.find('\n', at);
            line = all.substr(start == std::string::npos ? 0 : start + 1,
                              (end == std::string::npos ? all.size() : end) -
                                  (start == std::string::npos ? 0 : start + 1));
            return true;
        },
        limit);
    return line;
}

bool ChildProcess::running() {
    // The cached status is needed because a reaped pid cannot be waited for again.
    if (status_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

int ChildProcess::stop(int signal) {
    // Closing input first lets a program that reads its input end by itself.
    if (stdin_fd_ >= 0) {
        ::close(stdin_fd_);
        stdin_fd_ = -1;
    }
    if (running()) {
        ::kill(pid_, signal);
        // The child gets 10 s after the signal, then SIGKILL and a blocking wait.
        if (!wait_until([&] { return !running(); }, std::chrono::seconds(10))) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            status_ = status;
        }
    }
    // A program that has just ended may still have output in the pipe that the reader has not
    // taken yet; callers read output() right after this.
    wait_until(
        [&] {
            std::lock_guard guard(lock_);
            return output_ended_;
        },
        std::chrono::seconds(5));
    return *status_;
}

} // namespace twk::testing
