#pragma once

#include "core/host.h"
#include "core/notices.h"
#include "ui/qt_prompts.h"

#include <QWidget>

namespace twk {

// Host services on the Qt event loop: a redraw is a repaint request, delayed calls are
// single-shot timers, questions are Qt dialogs, and notices go to the window's notice strip.
class QtHost : public Host {
public:
    QtHost(QWidget& window, QWidget*& canvas, Notices& notices)
        : window_(window), canvas_(canvas), notices_(notices), prompts_(&window) {}

    void redraw() override;
    void call_later(int delay_ms, std::function<void()> fn) override;
    Prompts& prompts() override { return answers_ != nullptr ? *answers_ : prompts_; }
    void notify(const std::string& text, int clear_after_ms) override {
        show_notice(notices_, *this, text, clear_after_ms);
    }
    void storage_error(const std::optional<std::string>& message) override {
        show_storage_error(notices_, message);
    }
    // Lets a test answer the dialogs instead of a person.
    void answer_prompts_with(Prompts* answers) { answers_ = answers; }

private:
    QWidget& window_;
    QWidget*& canvas_;
    Notices& notices_;
    ui::QtPrompts prompts_;
    Prompts* answers_ = nullptr;
};

// Runs body every interval_ms on the interface thread, re-arming after each run whatever
// happened in it. The first run comes one interval from now.
void arm_repeating(QObject& owner, int interval_ms, std::function<void()> body, const char* name);

} // namespace twk
