#include "pressure/processing/shot_metrics.h"

#include "analytics/decimal_round.h"
#include "core/text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

namespace {

// Only a real, finite JSON number counts: text that looks like a number was never written by
// the capture and is not trusted here.
std::optional<double> finite(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// What one frame holds, read in a single pass over its keys.
struct FrameValues {
    std::optional<double> rel_time_s, pct_left, pct_right, force_bw, torque_nm, cop_x, cop_y;
    std::string phase; // trimmed and lower case; empty when there is none

    explicit FrameValues(const Json& frame) {
        if (!frame.is_object()) return;
        for (const auto& [key, value] : frame.get_ref<const Json::object_t&>()) {
            if (key == "rel_time_s")
                rel_time_s = finite(value);
            else if (key == "pct_left")
                pct_left = finite(value);
            else if (key == "pct_right")
                pct_right = finite(value);
            else if (key == "force_bw")
                force_bw = finite(value);
            else if (key == "torque_nm")
                torque_nm = finite(value);
            else if (key == "cop_x")
                cop_x = finite(value);
            else if (key == "cop_y")
                cop_y = finite(value);
            else if (key == "phase" && value.is_string())
                phase = to_lower_ascii(trim(value.get_ref<const std::string&>()));
        }
    }

    bool in_phase(std::string_view name) const { return phase.compare(0, name.size(), name) == 0; }
};

// Keeps the largest value offered; empty until something was offered.
class Peak {
public:
    void offer(std::optional<double> value) {
        if (value && (!peak_ || *value > *peak_)) peak_ = value;
    }
    std::optional<double> value() const { return peak_; }

private:
    std::optional<double> peak_;
};

// A metric that overflowed (a trace from disk with absurd times) is as unknown as a missing one.
std::optional<double> rounded(std::optional<double> value, int decimals) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return round_decimals(*value, decimals);
}

// Largest minus smallest rel_time_s among the phase's frames; a phase seen twice is measured
// from its first frame to its last.
std::optional<double> phase_duration(const std::vector<FrameValues>& frames, std::string_view phase) {
    std::optional<double> first;
    std::optional<double> last;
    int seen = 0;
    for (const FrameValues& frame : frames) {
        if (!frame.in_phase(phase) || !frame.rel_time_s) continue;
        const double t = *frame.rel_time_s;
        first = first ? std::min(*first, t) : t;
        last = last ? std::max(*last, t) : t;
        ++seen;
    }
    if (seen < 2) return std::nullopt;
    return *last - *first;
}

} // namespace

std::optional<Json> derive_pressure_metrics(const Json& frames) {
    if (!frames.is_array() || frames.empty()) return std::nullopt;

    std::vector<FrameValues> list;
    list.reserve(frames.size());
    for (const Json& frame : frames)
        list.emplace_back(frame);

    // The load of the backswing; without any backswing frame, everything up to impact.
    Peak peak_right;
    const bool has_backswing =
        std::any_of(list.begin(), list.end(), [](const FrameValues& f) { return f.in_phase("backswing"); });
    for (const FrameValues& frame : list) {
        const bool in_load =
            has_backswing ? frame.in_phase("backswing") : frame.rel_time_s && *frame.rel_time_s <= 0.0;
        if (in_load) peak_right.offer(frame.pct_right);
    }

    // The first frame the detector called impact; else the one nearest the shot's time.
    const FrameValues* impact = nullptr;
    for (const FrameValues& frame : list) {
        if (frame.in_phase("impact")) {
            impact = &frame;
            break;
        }
    }
    if (impact == nullptr) {
        for (const FrameValues& frame : list) {
            if (!frame.rel_time_s) continue;
            const double t = *frame.rel_time_s;
            // On a tie the earlier moment wins, and between equal moments the earlier frame.
            const bool closer = impact == nullptr || std::fabs(t) < std::fabs(*impact->rel_time_s) ||
                                (std::fabs(t) == std::fabs(*impact->rel_time_s) && t < *impact->rel_time_s);
            if (closer) impact = &frame;
        }
    }

    Peak peak_force;
    Peak peak_torque;
    double finish_sum = 0.0;
    int finish_count = 0;
    Peak peak_speed;
    const FrameValues* previous = nullptr;
    for (const FrameValues& frame : list) {
        peak_force.offer(frame.force_bw);
        if (frame.torque_nm) peak_torque.offer(std::fabs(*frame.torque_nm));
        if (frame.rel_time_s && *frame.rel_time_s >= 2.5 && frame.pct_left) {
            finish_sum += *frame.pct_left;
            ++finish_count;
        }

        if (!frame.rel_time_s || !frame.cop_x || !frame.cop_y) continue;
        if (previous != nullptr) {
            const double dt = *frame.rel_time_s - *previous->rel_time_s;
            // Frames at the same moment give no speed, and still become the previous frame.
            if (dt > 0.0) {
                const double speed =
                    std::hypot(*frame.cop_x - *previous->cop_x, *frame.cop_y - *previous->cop_y) / dt;
                if (std::isfinite(speed)) peak_speed.offer(speed);
            }
        }
        previous = &frame;
    }

    std::optional<double> finish;
    if (finish_count > 0) finish = finish_sum / finish_count;

    const std::optional<double> values[] = {
        rounded(peak_right.value(), 1),
        impact != nullptr ? rounded(impact->pct_left, 1) : std::nullopt,
        rounded(finish, 1),
        rounded(peak_force.value(), 3),
        rounded(peak_torque.value(), 2),
        impact != nullptr ? rounded(impact->torque_nm, 2) : std::nullopt,
        rounded(peak_speed.value(), 1),
        rounded(phase_duration(list, "backswing"), 3),
        rounded(phase_duration(list, "transition"), 3),
        rounded(phase_duration(list, "downswing"), 3),
    };
    if (std::none_of(std::begin(values), std::end(values), [](const auto& v) { return v.has_value(); }))
        return std::nullopt;

    static constexpr const char* KEYS[] = {
        "peak_pct_right_backswing", "pct_left_at_impact",   "pct_left_at_finish",  "peak_force_bw",
        "peak_torque_nm",           "torque_at_impact_nm",  "peak_cop_speed_mm_s", "backswing_duration_s",
        "transition_duration_s",    "downswing_duration_s",
    };
    Json metrics = Json::object();
    for (std::size_t i = 0; i < std::size(KEYS); ++i)
        metrics[KEYS[i]] = number_or_null(values[i]);
    metrics["frame_count"] = frames.size();
    return metrics;
}

} // namespace twk
