#pragma once

#include <functional>
#include <optional>
#include <string>

namespace twk {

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
    // A small multi-line editor window; on_save receives the text when the user saves.
    virtual void edit_text(const std::string& title, const std::string& initial,
                           std::function<void(const std::string&)> on_save) = 0;
};

// What components need from the interface they run in: a redraw, timers on the interface
// thread, and the user's answers.
class Host {
public:
    virtual ~Host() = default;
    virtual void redraw() = 0;
    // Runs fn on the interface thread after delay_ms (0: on the next turn of the event loop).
    virtual void call_later(int delay_ms, std::function<void()> fn) = 0;
    virtual Prompts& prompts() = 0;
};

} // namespace twk
