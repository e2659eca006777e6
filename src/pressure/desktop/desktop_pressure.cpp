#include "pressure/desktop/desktop_pressure.h"

#include "core/json.h"
#include "core/text.h"
#include "pressure/processing/shot_metrics.h"
#include "records/shot_record.h"

#include <exception>
#include <utility>

namespace twk {

namespace {

// A frame shared with the trace it belongs to, so it lives as long as the trace.
std::shared_ptr<const Json> last_frame_of(const std::shared_ptr<const Json>& trace) {
    if (!trace || !trace->is_array() || trace->empty()) return nullptr;
    return std::shared_ptr<const Json>(trace, &trace->back());
}

} // namespace

DesktopPressure::DesktopPressure(PressureManager* manager, SessionList& sessions, SessionStore& store,
                                 SessionHistory& history, const ShotIntake& intake, Host& host,
                                 FifoQueue<PressureTraceItem>& trace_queue, const std::filesystem::path& data_dir,
                                 std::function<double()> now)
    : manager_(manager), sessions_(sessions), store_(store), history_(history), intake_(intake), host_(host),
      trace_queue_(trace_queue), trace_store_(data_dir), now_(std::move(now)) {}

void DesktopPressure::poll_pressure_stream() {
    try {
        if (manager_ != nullptr) {
            // The same frame again when nothing new came: the history keeps time with the poll,
            // and the streaming test, not the history, tells a board that stopped.
            if (std::shared_ptr<const Json> latest = manager_->latest_frame()) {
                history_frames_.push_back(std::move(latest));
                while (history_frames_.size() > HISTORY_MAX)
                    history_frames_.pop_front();
            }
        }
        if (tick_setup_flow) tick_setup_flow();
    } catch (...) {
        // A bad frame must not stop the poll; the next one may be fine.
    }
}

void DesktopPressure::poll_pressure_traces() {
    while (std::optional<PressureTraceItem> item = trace_queue_.try_get()) {
        try {
            attach_trace(*item);
        } catch (...) {
            console("[!] Pressure trace not attached: " + error_text(std::current_exception()));
        }
    }
}

void DesktopPressure::attach_trace(const PressureTraceItem& item) {
    // A shot without an id (a simulator range shot) cannot be matched later, so its capture is
    // not kept.
    if (!item.frames.is_array() || item.frames.empty() || !item.trace_id) return;
    const std::string& trace_id = *item.trace_id;

    // The capture ends seconds after its shot was stored, so the shot is found again by id,
    // in whatever session it now sits.
    const std::optional<ShotIntake::ShotPlace> found = intake_.locate_shot_by_id(item.trace_id);

    if (!found) {
        // The shot was deleted before its capture finished: the trace is still the golfer's.
        if (!trace_store_.save(trace_id, item.frames)) history_.report_persistence_error(TRACE_NOT_SAVED);
        return;
    }

    std::optional<Json> metrics = derive_pressure_metrics(item.frames);
    const bool saved = trace_store_.save(trace_id, item.frames).has_value();
    if (metrics || saved) {
        Json& shot = sessions_.edit(found->session)["shots"][found->shot];
        if (metrics) shot["pressure_metrics"] = std::move(*metrics);
        if (saved) {
            shot["has_pressure_trace"] = true;
            remember_trace(trace_id, std::make_shared<const Json>(item.frames));
        }
        const bool shown = store_.current_shot() == &shot;
        history_.save_session_to_file();
        if (shown) host_.redraw();
    }
    if (!saved) history_.report_persistence_error(TRACE_NOT_SAVED);
}

void DesktopPressure::remember_trace(const std::string& trace_id, std::shared_ptr<const Json> frames) {
    std::erase_if(trace_cache_, [&](const auto& entry) { return entry.first == trace_id; });
    trace_cache_.emplace_back(trace_id, std::move(frames));
    while (trace_cache_.size() > TRACE_CACHE_MAX)
        trace_cache_.pop_front();
}

bool DesktopPressure::board_is_streaming(double max_age_s) const {
    if (manager_ == nullptr) return false;
    const std::shared_ptr<const Json> latest = manager_->latest_frame();
    if (!latest) return false;
    // Frame times are monotonic seconds; a frame without a readable one is taken as fresh.
    const Json* timestamp = find_member(*latest, "timestamp");
    const std::optional<double> stamp = timestamp != nullptr ? as_number(*timestamp) : std::nullopt;
    if (!stamp) return true;
    return now_() - *stamp <= max_age_s;
}

std::shared_ptr<const Json> DesktopPressure::get_pressure_trace(const Json* shot) {
    if (shot == nullptr || !shot->is_object()) return nullptr;
    if (const Json* inline_trace = find_member(*shot, "pressure_trace");
        inline_trace != nullptr && inline_trace->is_array() && !inline_trace->empty()) {
        // Borrowed from the shot, which outlives any draw that asks.
        return std::shared_ptr<const Json>(std::shared_ptr<const Json>{}, inline_trace);
    }
    const Json* flag = find_member(*shot, "has_pressure_trace");
    if (flag == nullptr || !flag->is_boolean() || !flag->get<bool>()) return nullptr;
    const std::optional<std::string> trace_id = shot_trace_id(*shot);
    if (!trace_id) return nullptr;

    for (auto entry = trace_cache_.begin(); entry != trace_cache_.end(); ++entry) {
        if (entry->first != *trace_id) continue;
        trace_cache_.splice(trace_cache_.end(), trace_cache_, entry);
        return trace_cache_.back().second;
    }
    std::optional<Json> frames = trace_store_.load(*trace_id);
    if (!frames || frames->empty()) return nullptr;
    auto trace = std::make_shared<const Json>(std::move(*frames));
    remember_trace(*trace_id, trace);
    return trace;
}

PressureTrail DesktopPressure::pressure_display_trail() {
    const auto stored = [](std::shared_ptr<const Json> trace) {
        PressureTrail trail;
        trail.stored = true;
        trail.frames.reserve(trace->size());
        for (const Json& frame : *trace)
            trail.frames.push_back(&frame);
        trail.trace = std::move(trace);
        return trail;
    };
    const auto live = [this] {
        PressureTrail trail;
        trail.live.assign(history_frames_.begin(), history_frames_.end());
        trail.frames.reserve(trail.live.size());
        for (const auto& frame : trail.live)
            trail.frames.push_back(frame.get());
        return trail;
    };

    std::shared_ptr<const Json> trace = get_pressure_trace(store_.current_shot());
    if (trace && intake_.is_reviewing_past_shot()) return stored(std::move(trace));
    // Live frames win over the newest shot's trace while the boards stream; otherwise the
    // panels would freeze on the last trace as soon as one is saved.
    if (board_is_streaming() && history_frames_.size() > 1) return live();
    if (trace) return stored(std::move(trace));
    return live();
}

std::shared_ptr<const Json> DesktopPressure::page_frame() {
    std::shared_ptr<const Json> trace = get_pressure_trace(store_.current_shot());
    if (trace && intake_.is_reviewing_past_shot()) return last_frame_of(trace);
    if (manager_ != nullptr) {
        if (std::shared_ptr<const Json> latest = manager_->latest_frame()) return latest;
    }
    return last_frame_of(trace);
}

} // namespace twk
