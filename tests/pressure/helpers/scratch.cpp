/*
 * Test helpers for the file system, the environment and time: a temporary folder that removes
 * itself, helpers for writing scripts and reading text files, a scoped PATH prefix, and a clock
 * that moves only when told or when something waits on it. ManualClock hands out a BoardClock
 * whose callbacks capture this, so the clock must outlive every backend given that BoardClock.
 */
#include "helpers/scratch.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace twk::testing {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "twk-pressure-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is held in a
    // writable string.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Errors are collected and ignored so that the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

void write_script(const std::filesystem::path& path, const std::string& body) {
    {
        // The stream closes at the end of this block, so the text is on disk before the
        // permissions change.
        std::ofstream out(path);
        out << "#!/bin/sh\n" << body << "\n";
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

PathPrefix::PathPrefix(const std::filesystem::path& folder) {
    if (const char* path = std::getenv("PATH")) saved_ = path;
    // With PATH unset, the folder alone becomes PATH, and the destructor unsets PATH again.
    const std::string value = folder.string() + (saved_ ? ":" + *saved_ : "");
    ::setenv("PATH", value.c_str(), 1);
}

PathPrefix::~PathPrefix() {
    if (saved_)
        ::setenv("PATH", saved_->c_str(), 1);
    else
        ::unsetenv("PATH");
}

double ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::advance(double seconds) {
    std::lock_guard lock(mutex_);
    now_ += seconds;
}

std::vector<std::chrono::milliseconds> ManualClock::waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
}

BoardClock ManualClock::board_clock() {
    return {
        .now = [this] { return now(); },
        .wait =
            [this](std::chrono::milliseconds delay) {
                std::lock_guard lock(mutex_);
                waits_.push_back(delay);
                // A wait moves the clock forward by the delay instead of sleeping: a 50 ms wait
                // moves now from 1000.0 to 1000.05 and is recorded.
                now_ += std::chrono::duration<double>(delay).count();
            },
    };
}

} // namespace twk::testing
