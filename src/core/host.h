#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace twk {

// What a save-file dialog offers: where it opens, the name it proposes, the extension a bare
// name gets, and the file types to choose from (label and pattern, "*.csv").
struct SaveFileRequest {
    std::string title;
    std::filesystem::path folder;
    std::string initial_name;
    std::string default_extension; // ".csv"
    std::vector<std::pair<std::string, std::string>> file_types;
};

// The questions components may put to the user. Each call may throw when the dialog cannot
// be shown; callers report that and change nothing.
class Prompts {
public:
    virtual ~Prompts() = default;
    // A single-line answer, or nothing when the user cancelled.
    virtual std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                                  const std::string& initial) = 0;
    virtual bool ask_yes_no(const std::string& title, const std::string& text) = 0;
    virtual void show_error(const std::string& title, const std::string& text) = 0;
    virtual void show_info(const std::string& title, const std::string& text) = 0;
    // The path the user chose, or nothing when the dialog was cancelled.
    virtual std::optional<std::filesystem::path> ask_save_file(const SaveFileRequest& request) = 0;
    // A small multi-line editor window; on_save receives the text when the user saves.
    virtual void edit_text(const std::string& title, const std::string& initial,
                           std::function<void(const std::string&)> on_save) = 0;
};

// What components need from the interface they run in: a redraw, timers on the interface
// thread, notices, and the user's answers. Every call belongs to the interface thread.
class Host {
public:
    virtual ~Host() = default;
    virtual void redraw() = 0;
    // Runs fn on the interface thread after delay_ms (0: on the next turn of the event loop).
    virtual void call_later(int delay_ms, std::function<void()> fn) = 0;
    virtual Prompts& prompts() = 0;
    // Shows a short notice in place of any other; it goes after clear_after_ms (0: it stays
    // until another replaces it). The caller redraws.
    virtual void notify(const std::string& text, int clear_after_ms) = 0;
    // Saving the golfer's data failed with this message: shown until a later save succeeds,
    // which says so with no message.
    virtual void storage_error(const std::optional<std::string>& message) = 0;
};

} // namespace twk
