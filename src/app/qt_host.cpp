/*
 * Implements the host's redraws and delayed calls on the Qt event loop, and adds arm_repeating, a
 * chain of single-shot timers that re-arms itself. Scheduled work runs with the owning object as
 * timer context. Exceptions are logged to the console rather than left to escape into the event
 * loop.
 */
#include "app/qt_host.h"

#include "core/text.h"

#include <QPointer>
#include <QTimer>
#include <memory>

namespace twk {

void QtHost::redraw() {
    // canvas_ refers to the pointer slot itself, so redraws requested before the canvas exists are
    // dropped, and later ones reach it.
    if (canvas_ != nullptr) canvas_->update();
}

void QtHost::call_later(int delay_ms, std::function<void()> fn) {
    // With window_ as context, the call is dropped if the window is destroyed first. Only
    // std::exception is caught here, unlike the repeating runs.
    QTimer::singleShot(delay_ms, &window_, [fn = std::move(fn)] {
        try {
            fn();
        } catch (const std::exception& error) {
            console(std::string("[!] Scheduled work failed: ") + error.what());
        }
    });
}

namespace {
void run_and_rearm(QPointer<QObject> owner, int interval_ms, std::shared_ptr<std::function<void()>> body,
                   const char* name) {
    // The QPointer turns null once the owner is destroyed, which ends the chain.
    if (owner.isNull()) return;
    try {
        (*body)();
    } catch (const std::exception& error) {
        console(std::string("[!] ") + name + " failed: " + error.what());
    } catch (...) {
        console(std::string("[!] ") + name + " failed");
    }
    // The next run is armed only after this one finishes, even a failed one, so runs never overlap
    // and the interval counts from each run's end.
    QTimer::singleShot(interval_ms, owner.data(),
                       [owner, interval_ms, body, name] { run_and_rearm(owner, interval_ms, body, name); });
}
} // namespace

void arm_repeating(QObject& owner, int interval_ms, std::function<void()> body, const char* name) {
    // Shared so that each re-armed lambda copies a pointer, not the function.
    auto shared = std::make_shared<std::function<void()>>(std::move(body));
    QPointer<QObject> guard(&owner);
    QTimer::singleShot(interval_ms, &owner, [guard, interval_ms, shared, name] {
        run_and_rearm(guard, interval_ms, shared, name);
    });
}

} // namespace twk
