#pragma once

#include "pressure/hardware/clock.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace twk::testing {

// A folder under the system's temporary directory, removed afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes an executable shell script.
void write_script(const std::filesystem::path& path, const std::string& body);
std::string read_text(const std::filesystem::path& path);

// Puts a folder first on PATH until destroyed.
class PathPrefix {
public:
    explicit PathPrefix(const std::filesystem::path& folder);
    ~PathPrefix();
    PathPrefix(const PathPrefix&) = delete;
    PathPrefix& operator=(const PathPrefix&) = delete;

private:
    std::optional<std::string> saved_;
};

// A clock that moves only when told, or when a backend waits on it. Records every wait.
class ManualClock {
public:
    double now() const;
    void advance(double seconds);
    std::vector<std::chrono::milliseconds> waits() const;
    BoardClock board_clock();

private:
    mutable std::mutex mutex_;
    double now_ = 1000.0;
    std::vector<std::chrono::milliseconds> waits_;
};

// What fn printed on standard output.
// Shared by the two support headers: whichever comes first defines it.
#ifndef TWK_TESTING_CONSOLE_OF
#define TWK_TESTING_CONSOLE_OF
template <class Fn> std::string console_of(Fn&& fn) {
    ::testing::internal::CaptureStdout();
    fn();
    return ::testing::internal::GetCapturedStdout();
}
#endif

} // namespace twk::testing
