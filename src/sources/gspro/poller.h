#pragma once

#include "core/json.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace twk {

inline constexpr double DEFAULT_POLL_INTERVAL_S = 0.5;
inline constexpr double MIN_POLL_INTERVAL_S = 0.1;
// GSPro fills in the distances a moment after the shot; a row is given this long to complete.
inline constexpr double PENDING_TIMEOUT_S = 30.0;
// Before the first successful read, one failed poll in this many is reported.
inline constexpr int FAILURE_REPORT_EVERY = 12;
// A poll hands over at most this many rows; the rest follow on the next polls.
inline constexpr int MAX_ROWS_PER_POLL = 200;

using GsproShotCallback = std::function<void(Json payload, Json meta)>;
using GsproStatusCallback = std::function<void(const std::string& text)>;
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// Reads GSPro's range table for rows that appear after it first looked, waits for each row's
// distances to arrive (at most PENDING_TIMEOUT_S) and hands the rows over as shot records in
// the order GSPro wrote them. Rows that were there before the first read are history, not new
// shots. The database is only ever read.
class GsproPoller {
public:
    GsproPoller(GsproShotCallback on_shot, std::string db_path,
                double poll_interval_s = DEFAULT_POLL_INTERVAL_S, GsproStatusCallback on_status = {});
    // The located GSPro database and the default interval.
    explicit GsproPoller(GsproShotCallback on_shot);

    // Polls once per interval until stop() is called; never throws.
    void run();
    void stop();
    bool stopping() const { return stop_.load(); }

    // One poll, without the wait in front of it. Never throws.
    void poll_once();

    const std::string& db_path() const { return db_path_; }
    double poll_interval_s() const { return interval_s_; }
    std::optional<long long> baseline() const { return baseline_; }
    std::optional<long long> last_emitted() const { return last_emitted_; }

    // Lets tests move time past the enrichment wait.
    void set_clock(MonotonicClock clock) { now_ = std::move(clock); }

private:
    void _take_baseline();
    void _deliver_new_rows();
    void _report(const std::string& text);
    void _report_changed(const std::string& text);
    void _mark_emitted(long long id);

    GsproShotCallback on_shot_;
    GsproStatusCallback on_status_;
    std::string db_path_;
    double interval_s_;
    MonotonicClock now_ = [] { return std::chrono::steady_clock::now(); };

    std::atomic<bool> stop_{false};
    std::mutex sleep_lock_;
    std::condition_variable wake_;

    std::optional<long long> baseline_;
    std::optional<long long> last_emitted_;
    std::map<long long, std::chrono::steady_clock::time_point> first_seen_;
    long long polls_ = 0;
    std::optional<std::string> last_changed_text_;
};

} // namespace twk
