#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>

namespace twk::session_log {

inline constexpr std::uintmax_t MAX_BYTES = 2097152;
inline constexpr int KEEP = 3;

// ~/.tarnwick/logs and the log file in it.
std::filesystem::path log_dir();
std::filesystem::path log_path();

// Moves tarnwick.log to .1 (and .1 to .2, .2 to .3) when it has reached MAX_BYTES.
// File-system errors are ignored.
void rotate(const std::filesystem::path& dir);

// Starts mirroring standard output and standard error into the log file, time-stamping each
// line. Returns the log path, or nothing when the folder or file could not be opened (the
// program then runs without a log). A second call returns the same answer and does nothing.
std::optional<std::string> install();

// The log file shared by both tees: one lock, so lines from the two streams never interleave.
class LogSink {
public:
    explicit LogSink(int fd) : fd_(fd) {}
    void write_stamped(std::string_view text, bool& at_line_start);
    void write_raw(std::string_view text);
    int fd() const { return fd_; }

private:
    void write_locked(std::string_view text);

    std::mutex mutex_;
    int fd_;
};

// A stream buffer that passes every write to the previous buffer unchanged and writes it,
// stamped with the local time at the start of each line, to the log.
class TeeBuffer : public std::streambuf {
public:
    TeeBuffer(std::streambuf* previous, LogSink& sink) : previous_(previous), sink_(sink) {}

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    std::streambuf* previous_;
    LogSink& sink_;
    bool at_line_start_ = true;
};

} // namespace twk::session_log
