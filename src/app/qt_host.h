#pragma once

#include "core/host.h"
#include "ui/qt_prompts.h"

#include <QWidget>

namespace twk {

// Host services on the Qt event loop: a redraw is a repaint request, delayed calls are
// single-shot timers, and questions are Qt dialogs.
class QtHost : public Host {
public:
    QtHost(QWidget& window, QWidget*& canvas) : window_(window), canvas_(canvas), prompts_(&window) {}

    void redraw() override;
    void call_later(int delay_ms, std::function<void()> fn) override;
    Prompts& prompts() override { return answers_ != nullptr ? *answers_ : prompts_; }
    // Lets a test answer the dialogs instead of a person.
    void answer_prompts_with(Prompts* answers) { answers_ = answers; }

private:
    QWidget& window_;
    QWidget*& canvas_;
    ui::QtPrompts prompts_;
    Prompts* answers_ = nullptr;
};

// Runs body every interval_ms on the interface thread, re-arming after each run whatever
// happened in it. The first run comes one interval from now.
void arm_repeating(QObject& owner, int interval_ms, std::function<void()> body, const char* name);

} // namespace twk
