#pragma once

#include "core/json.h"
#include "pressure/processing/cop.h"
#include "pressure/processing/swing.h"
#include "pressure/processing/torque.h"

#include <array>
#include <optional>

namespace twk {

// One processed sample as the overlays, the swing lab and the traces see it. Values are kept
// already rounded to the decimals the frame is published with, so the live view, the trace and
// the metrics all read the same numbers.
struct SynchronizedPressureFrame {
    // Monotonic seconds, never rounded: the capture window is cut on it.
    double timestamp = 0.0;
    double total_kg = 0.0;
    double force_bw = 0.0;
    double pct_left = 0.0;
    double pct_right = 0.0;
    double left_pct_front = 0.0;
    double left_pct_back = 0.0;
    double right_pct_front = 0.0;
    double right_pct_back = 0.0;
    double cop_x = 0.0;
    double cop_y = 0.0;
    double torque_nm = 0.0;
    SwingPhase phase = SwingPhase::ADDRESS;
    // The ungated reading: top-left, top-right, bottom-left, bottom-right.
    std::array<double, 4> raw_cells{};

    // The live frame, keys in their published order.
    Json to_json() const;
    // A trace frame: the live keys and rel_time_s, seconds from impact to 3 decimals.
    Json to_trace_json(double seconds_from_impact) const;

    bool operator==(const SynchronizedPressureFrame&) const = default;
};

// Without a torque sample the frame's torque is 0.0.
SynchronizedPressureFrame make_pressure_frame(const CoPSample& sample,
                                              const std::optional<TorqueSample>& torque,
                                              SwingPhase phase = SwingPhase::ADDRESS);

} // namespace twk
