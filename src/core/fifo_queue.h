/*
 * An unbounded queue guarded by one mutex: put appends and wakes one waiter, try_get takes the
 * front item or returns nothing at once, and get_for waits up to a timeout, its predicate
 * absorbing spurious wakeups.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace twk {

// Unbounded thread-safe FIFO: worker threads put, the interface thread takes on its timers.
template <class T> class FifoQueue {
public:
    void put(T item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        // Notifying after the lock is released lets the woken taker acquire the mutex without
        // blocking on it.
        ready_.notify_one();
    }

    std::optional<T> try_get() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    template <class Duration> std::optional<T> get_for(Duration timeout) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, timeout, [&] { return !items_.empty(); })) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
};

} // namespace twk
