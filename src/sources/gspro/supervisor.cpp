/*
 * Runs a loop for the life of the process that keeps one GsproPoller on its own thread in line
 * with the shot-source settings. Each pass publishes enabled, path and found to gspro_status. It
 * stops the poller when GSPro is disabled or the path has changed, and starts a new poller when
 * none is alive. A poller that does not end within join_limit is kept in abandoned_ until it ends,
 * or until shut_down waits for it. A generation counter, bumped on each stop and start, makes
 * status texts from a replaced poller unable to change status.connected. Shots go straight from
 * the poller's callback into shot_queue.
 */
#include "sources/gspro/supervisor.h"

#include "core/named_thread.h"
#include "core/text.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace twk {

namespace {

// One poller and the daemon thread it runs on.
class PollerThread {
public:
    explicit PollerThread(std::shared_ptr<GsproPoller> poller) : poller_(std::move(poller)) {}

    static std::shared_ptr<PollerThread> start(std::shared_ptr<GsproPoller> poller) {
        auto running = std::make_shared<PollerThread>(std::move(poller));
        // The thread keeps its own share, so a poller that is abandoned still has an object to
        // run on until it notices its stop flag.
        start_named_thread("gspro-poller", [running] {
            // run returns only once stop() has been called, so finished_ becomes true only after
            // the poller has wound down.
            running->poller_->run();
            {
                std::lock_guard guard(running->lock_);
                running->finished_ = true;
            }
            running->ended_.notify_all();
        });
        return running;
    }

    bool alive() const {
        std::lock_guard guard(lock_);
        return !finished_;
    }
    const GsproPoller& poller() const { return *poller_; }
    void stop() { poller_->stop(); }

    // True when the thread ended within the limit.
    template <class Duration> bool wait_for(Duration limit) {
        std::unique_lock lock(lock_);
        return ended_.wait_for(lock, limit, [this] { return finished_; });
    }
    // Has no time limit; only shut_down uses it, which waits for every poller it started.
    void wait() {
        std::unique_lock lock(lock_);
        ended_.wait(lock, [this] { return finished_; });
    }

private:
    std::shared_ptr<GsproPoller> poller_;
    mutable std::mutex lock_;
    std::condition_variable ended_;
    bool finished_ = false;
};

bool starts_with(const std::string& text, std::string_view prefix) {
    return text.starts_with(prefix);
}

class Supervisor {
public:
    Supervisor(Channels& channels, ShotSourceSettings& settings, const GsproWorkerOptions& options)
        : channels_(channels), settings_(settings), options_(options) {}

    // Runs on every wake. For example, when the path changes from A to B, the alive poller on A is
    // stopped, current_ becomes empty, and a poller on B is started in the same pass. A poller
    // whose thread has already ended is simply replaced.
    void pass() {
        const bool enabled = settings_.gspro_enabled();
        // When disabled, the path stays empty and found is false, so status shows no database at
        // all.
        const std::string path = enabled ? settings_.effective_db_path() : std::string();
        std::error_code error;
        const bool found = !path.empty() && std::filesystem::is_regular_file(path, error);
        channels_.gspro_status.update([&](GsproStatus& status) {
            status.enabled = enabled;
            status.db_path = path;
            status.db_found = found;
        });

        if (current_ && current_->alive() && (!enabled || current_->poller().db_path() != path))
            stop_current();
        if (enabled && !(current_ && current_->alive())) start_poller(path);
    }

    // Used only when a test stops the supervisor: every poller it started has ended afterwards.
    void shut_down() {
        if (current_) {
            current_->stop();
            abandoned_.push_back(std::move(current_));
        }
        for (const auto& thread : abandoned_)
            thread->wait();
        abandoned_.clear();
        channels_.gspro_status.update([](GsproStatus& status) { status.connected = false; });
    }

private:
    void stop_current() {
        current_->stop();
        // The stop request is already set. A poller still running after join_limit is kept in
        // abandoned_ so it stays reachable for shut_down, and the pass is not blocked waiting for
        // it.
        if (!current_->wait_for(options_.join_limit)) abandoned_.push_back(current_);
        current_.reset();
        // Whatever the old poller still says about its connection is no longer ours to show.
        channels_.gspro_status.update([this](GsproStatus& status) {
            ++generation_;
            status.connected = false;
        });
        // Threads that have since ended are dropped here, so abandoned_ holds only pollers still
        // running.
        std::erase_if(abandoned_, [](const auto& thread) { return !thread->alive(); });
    }

    void start_poller(const std::string& path) {
        // Each poller remembers the generation it was started under; its status texts count only
        // while generation_ still equals it.
        const unsigned long long generation = ++generation_;
        Channels& channels = channels_;
        // The diagnostics argument is dropped; only the payload goes on to the queue, after the
        // shot count is raised.
        auto on_shot = [&channels](Json payload, Json) {
            channels.gspro_status.update([](GsproStatus& status) { ++status.shots; });
            channels.shot_queue.put(std::move(payload));
        };
        // Matched on how the poller's texts begin, so that a database path or an error that
        // happens to hold one of the words cannot flip the state.
        auto on_status = [this, &channels, generation](const std::string& text) {
            std::optional<bool> connected;
            if (starts_with(text, "connected")) {
                connected = true;
            } else if (starts_with(text, "database unavailable") || starts_with(text, "polling stopped")) {
                connected = false;
            }
            if (connected) {
                channels.gspro_status.update([&](GsproStatus& status) {
                    // For example, a poller started at generation 3 is stopped, which bumps the
                    // counter to 4, and its successor takes 5. A late "polling stopped" from the
                    // first poller carries 3 and leaves connected alone.
                    if (generation == generation_.load()) status.connected = *connected;
                });
            }
            console("[gspro] " + text);
        };
        current_ = PollerThread::start(
            std::make_shared<GsproPoller>(on_shot, path, options_.poll_interval_s, on_status));
    }

    Channels& channels_;
    ShotSourceSettings& settings_;
    const GsproWorkerOptions& options_;
    std::shared_ptr<PollerThread> current_;
    std::vector<std::shared_ptr<PollerThread>> abandoned_;
    std::atomic<unsigned long long> generation_{0};
};

// Without a flag the worker never leaves its loop.
bool stopping(const GsproWorkerOptions& options) {
    return options.stop != nullptr && options.stop->load();
}

} // namespace

void gspro_worker(Channels& channels, ShotSourceSettings& settings, const GsproWorkerOptions& options) {
    Supervisor supervisor(channels, settings, options);
    while (!stopping(options)) {
        try {
            // An exception from a pass is logged and the next pass runs after the usual wait, so
            // the worker keeps going.
            supervisor.pass();
        } catch (...) {
            console("[gspro] supervisor error: " + error_text(std::current_exception()));
        }
        channels.gspro_reconfigure.wait_for(options.pass_wait);
        // Cleared after the wait, so a request made during the wait is handled by the next pass,
        // and the following wait blocks again for pass_wait.
        channels.gspro_reconfigure.clear();
    }
    supervisor.shut_down();
}

void start_gspro_worker(Channels& channels, ShotSourceSettings& settings) {
    // channels and settings are captured by reference, so both must stay alive as long as the
    // thread runs.
    start_named_thread("gspro-worker", [&channels, &settings] { gspro_worker(channels, settings); });
}

} // namespace twk
