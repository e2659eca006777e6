#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace twk {

// An event that stays set until someone clears it; waiters wake when it is set.
class ManualResetEvent {
public:
    void set() {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        changed_.notify_all();
    }

    void clear() {
        std::lock_guard lock(mutex_);
        set_ = false;
    }

    bool is_set() const {
        std::lock_guard lock(mutex_);
        return set_;
    }

    // True when the event was set before the time-out ran out.
    template <class Rep, class Period> bool wait_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return set_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

// A small record written by one worker and read by the interface thread. Readers take a
// copy, so they never see a string half-written.
template <class T> class SharedStatus {
public:
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    template <class Change> void update(Change&& change) {
        std::lock_guard lock(mutex_);
        change(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace twk
