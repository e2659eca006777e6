#include "sources/gspro/poller.h"

#include "core/text.h"
#include "sources/gspro/locate.h"
#include "sources/gspro/mapper.h"
#include "sources/gspro/range_db.h"

#include <algorithm>

namespace twk {

GsproPoller::GsproPoller(GsproShotCallback on_shot, std::string db_path, double poll_interval_s,
                         GsproStatusCallback on_status)
    : on_shot_(std::move(on_shot)), on_status_(std::move(on_status)), db_path_(std::move(db_path)),
      interval_s_(std::max(poll_interval_s, MIN_POLL_INTERVAL_S)) {}

GsproPoller::GsproPoller(GsproShotCallback on_shot)
    : GsproPoller(std::move(on_shot), locate_gspro_database_path()) {}

void GsproPoller::stop() {
    {
        std::lock_guard guard(sleep_lock_);
        stop_ = true;
    }
    wake_.notify_all();
}

void GsproPoller::run() {
    _report("polling " + db_path_ + " every " + format_number("%.1f", interval_s_) + "s");
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(interval_s_));
    while (true) {
        {
            std::unique_lock lock(sleep_lock_);
            wake_.wait_for(lock, interval, [this] { return stop_.load(); });
        }
        if (stopping()) break;
        poll_once();
    }
    _report("polling stopped");
}

void GsproPoller::poll_once() {
    try {
        if (!baseline_) {
            _take_baseline();
        } else {
            _deliver_new_rows();
        }
    } catch (...) {
        // Every expected failure is handled where it happens; this keeps an unexpected one from
        // ending the poller.
        _report("poll failed: " + error_text(std::current_exception()));
    }
}

void GsproPoller::_take_baseline() {
    std::optional<long long> newest;
    try {
        newest = read_newest_id(db_path_);
    } catch (...) {
        if (polls_ % FAILURE_REPORT_EVERY == 0)
            _report("database unavailable (" + error_text(std::current_exception()) + "); retrying");
        ++polls_;
        return;
    }
    ++polls_;
    baseline_ = newest.value_or(0);
    _report("connected \u2014 baseline row " + std::to_string(*baseline_));
}

// Every row newer than the last one handed over is delivered, oldest first, so two shots hit
// within one interval both arrive. A row still waiting for its distances holds back the rows
// behind it, which keeps the shots in the order they were hit.
void GsproPoller::_deliver_new_rows() {
    const long long cursor = std::max(*baseline_, last_emitted_.value_or(*baseline_));
    RowsAfter fresh;
    try {
        fresh = read_rows_after(db_path_, cursor, MAX_ROWS_PER_POLL);
    } catch (...) {
        // GSPro may be rewriting or replacing the file; the next poll simply tries again.
        ++polls_;
        return;
    }
    ++polls_;
    std::erase_if(first_seen_, [cursor](const auto& entry) { return entry.first <= cursor; });

    if (fresh.rows.empty()) {
        if (!fresh.newest_id || *fresh.newest_id <= *baseline_)
            _report_changed("waiting for a fresh GSPro range shot (last row " +
                            std::to_string(fresh.newest_id.value_or(*baseline_)) + ")");
        return;
    }
    const auto now = now_();
    for (const GsproRow& row : fresh.rows)
        first_seen_.try_emplace(row.id, now);

    for (const GsproRow& row : fresh.rows) {
        if (stopping()) return;
        const std::string id = std::to_string(row.id);
        if (!row.shot_data) {
            _report("skipping malformed row " + id + ": DrivingRangeShot.ShotData was not text JSON");
            _mark_emitted(row.id);
            continue;
        }
        ShotFields fields;
        try {
            fields = parse_shot_row(row);
        } catch (const MalformedShotData& error) {
            _report("skipping malformed row " + id + ": " + error.what());
            _mark_emitted(row.id);
            continue;
        }
        if (!is_complete(fields)) {
            const std::chrono::duration<double> waited = now - first_seen_.at(row.id);
            if (waited.count() < PENDING_TIMEOUT_S) {
                _report_changed("row " + id + " still enriching (waiting for distance fields)");
                return;
            }
            // Past the wait the row goes as it is, its missing distances listed, so that a shot
            // is never lost to a GSPro that never finishes it.
        }
        MappedShot mapped;
        try {
            mapped = map_gspro_range_shot_to_twk_payload(row);
        } catch (...) {
            _report("skipping malformed row " + id + ": " + error_text(std::current_exception()));
            return;
        }
        mapped.diagnostics["source"] = "gspro";
        try {
            on_shot_(std::move(mapped.payload), std::move(mapped.diagnostics));
        } catch (...) {
            _report("on_shot failed for row " + id + ": " + error_text(std::current_exception()));
            return;
        }
        _mark_emitted(row.id);
    }
}

void GsproPoller::_mark_emitted(long long id) {
    last_emitted_ = id;
    first_seen_.erase(id);
}

void GsproPoller::_report(const std::string& text) {
    if (!on_status_) return;
    try {
        on_status_(text);
    } catch (...) {
        // A status line that cannot be shown must not stop the shots.
    }
}

void GsproPoller::_report_changed(const std::string& text) {
    if (last_changed_text_ == text) return;
    last_changed_text_ = text;
    _report(text);
}

} // namespace twk
