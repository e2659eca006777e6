#pragma once

#include "core/host.h"
#include "core/json.h"
#include "core/notices.h"
#include "shots/session_store.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace twk::testing {

// A fresh folder under the system's temporary directory, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);
std::vector<std::string> list_names(const std::filesystem::path& folder);

// Answers dialogs from a script and records what was asked.
class ScriptedPrompts : public Prompts {
public:
    std::deque<std::optional<std::string>> string_answers;
    std::deque<bool> yes_no_answers;
    bool fail_dialogs = false;
    std::vector<std::string> asked;  // "title|text"
    std::vector<std::string> errors; // "title|text"
    std::vector<std::string> infos;  // "title|text"
    std::vector<SaveFileRequest> save_requests;
    std::deque<std::optional<std::filesystem::path>> save_answers;
    std::function<void(const std::string&)> pending_text_save;

    std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                          const std::string& initial) override;
    bool ask_yes_no(const std::string& title, const std::string& text) override;
    void show_error(const std::string& title, const std::string& text) override;
    void show_info(const std::string& title, const std::string& text) override;
    std::optional<std::filesystem::path> ask_save_file(const SaveFileRequest& request) override;
    void edit_text(const std::string& title, const std::string& initial,
                   std::function<void(const std::string&)> on_save) override;
};

// A host whose timers run only when the test says so, in due order. Its notices are kept the
// way the window keeps them, in its own or in the interface state a test shows.
class ManualHost : public Host {
public:
    explicit ManualHost(Notices* shown = nullptr) : shown_(shown != nullptr ? *shown : notices) {}

    ScriptedPrompts scripted;
    Notices notices;
    int redraws = 0;

    void redraw() override { ++redraws; }
    void call_later(int delay_ms, std::function<void()> fn) override;
    Prompts& prompts() override { return scripted; }
    void notify(const std::string& text, int clear_after_ms) override {
        show_notice(shown_, *this, text, clear_after_ms);
    }
    void storage_error(const std::optional<std::string>& message) override {
        show_storage_error(shown_, message);
    }

    // Runs every call due within the next ms milliseconds.
    void advance(int ms);
    size_t pending() const { return timers_.size(); }

private:
    Notices& shown_;
    long long now_ = 0;
    long long sequence_ = 0;
    std::multimap<std::pair<long long, long long>, std::function<void()>> timers_;
};

// The session components over one history file, wired the way the application wires them.
struct SessionParts {
    SessionParts(const std::filesystem::path& path, EquipmentState& equipment, Host& host)
        : history(path, sessions, equipment, host), store(sessions, history, equipment, host) {}
    SessionList sessions;
    SessionHistory history;
    SessionStore store;
};

// A local wall-clock time, for the dated records tests write.
std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute = 0);

// Every shot in a history file, in session order; empty while there is no readable file yet.
std::vector<Json> stored_shots(const std::filesystem::path& history);

// Runs a shell command and returns its exit status and what it printed (both streams).
std::pair<int, std::string> run_command(const std::string& command);

// Runs fn while standard output is captured and returns what it printed.
// Shared by the two support headers: whichever comes first defines it.
#ifndef TWK_TESTING_CONSOLE_OF
#define TWK_TESTING_CONSOLE_OF
template <class Fn> std::string console_of(Fn&& fn) {
    ::testing::internal::CaptureStdout();
    fn();
    return ::testing::internal::GetCapturedStdout();
}
#endif

// Caps the size of any file this process writes, as a full disk would, until destroyed.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

// Makes a folder read-only until destroyed. Root writes into read-only folders anyway, so
// when the tests run as root this process also takes an unprivileged user's identity for
// file access (and gives it back), so the folder really refuses writes.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::filesystem::path folder_;
    std::filesystem::perms saved_{};
    bool dropped_root_ = false;
};

// A realistic launch-monitor shot record: SI values at the top and in open_golf_coach,
// imperial copies in us_customary_units, handed values, a shot id and a time stamp.
Json make_shot(int seed, const std::string& club = "7 Iron");

} // namespace twk::testing
