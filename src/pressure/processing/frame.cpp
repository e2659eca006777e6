/*
 * Builds the published pressure frame from a CoP sample, an optional torque sample and a phase,
 * rounding each value once to its published decimals. It also turns a frame into JSON with a fixed
 * key order. The live form and the trace form both go through one shared builder, so their common
 * keys and their order stay the same. The trace form only adds the time from impact at the end.
 */
#include "pressure/processing/frame.h"

#include "analytics/decimal_round.h"

#include <string>

namespace twk {

SynchronizedPressureFrame make_pressure_frame(const CoPSample& sample,
                                              const std::optional<TorqueSample>& torque, SwingPhase phase) {
    // The cells come from the ungated reading, so they can differ from the gated total.
    const SensorReading& raw = sample.raw;
    // Designated initialisers must follow the struct's declaration order. The timestamp is the
    // only value copied without rounding.
    return {
        .timestamp = sample.timestamp,
        .total_kg = round_decimals(sample.total_kg, 2),
        .force_bw = round_decimals(sample.force_bw, 3),
        .pct_left = round_decimals(sample.pct_left, 1),
        .pct_right = round_decimals(sample.pct_right, 1),
        .left_pct_front = round_decimals(sample.left_pct_front, 1),
        .left_pct_back = round_decimals(sample.left_pct_back, 1),
        .right_pct_front = round_decimals(sample.right_pct_front, 1),
        .right_pct_back = round_decimals(sample.right_pct_back, 1),
        .cop_x = round_decimals(sample.cop_x, 1),
        .cop_y = round_decimals(sample.cop_y, 1),
        .torque_nm = torque ? round_decimals(torque->torque_nm, 2) : 0.0,
        .phase = phase,
        .raw_cells = {round_decimals(raw.top_left, 2), round_decimals(raw.top_right, 2),
                      round_decimals(raw.bottom_left, 2), round_decimals(raw.bottom_right, 2)},
    };
}

namespace {

// extra_keys makes room for keys that a caller adds after raw_cells.
Json frame_object(const SynchronizedPressureFrame& frame, std::size_t extra_keys) {
    Json json = Json::object();
    // The order of the emplace_back calls below is the order of the output keys, so moving a line
    // changes the published layout.
    auto& members = json.get_ref<Json::object_t&>();
    // The keys are known to be distinct, so they are appended without the map's look-up.
    members.reserve(14 + extra_keys);
    members.emplace_back("timestamp", frame.timestamp);
    members.emplace_back("total_kg", frame.total_kg);
    members.emplace_back("force_bw", frame.force_bw);
    members.emplace_back("pct_left", frame.pct_left);
    members.emplace_back("pct_right", frame.pct_right);
    members.emplace_back("left_pct_front", frame.left_pct_front);
    members.emplace_back("left_pct_back", frame.left_pct_back);
    members.emplace_back("right_pct_front", frame.right_pct_front);
    members.emplace_back("right_pct_back", frame.right_pct_back);
    members.emplace_back("cop_x", frame.cop_x);
    members.emplace_back("cop_y", frame.cop_y);
    members.emplace_back("torque_nm", frame.torque_nm);
    // The phase is written as its display string, such as "Follow-through", not as a number.
    members.emplace_back("phase", std::string(swing_phase_value(frame.phase)));
    Json cells = Json::array();
    auto& items = cells.get_ref<Json::array_t&>();
    items.reserve(4);
    // The cells keep the array's order: top-left, top-right, bottom-left, bottom-right.
    for (const double cell : frame.raw_cells)
        items.emplace_back(cell);
    members.emplace_back("raw_cells", std::move(cells));
    return json;
}

} // namespace

Json SynchronizedPressureFrame::to_json() const {
    return frame_object(*this, 0);
}

Json SynchronizedPressureFrame::to_trace_json(double seconds_from_impact) const {
    Json json = frame_object(*this, 1);
    // This fills the one slot reserved through extra_keys, so rel_time_s is always the last key.
    json.get_ref<Json::object_t&>().emplace_back("rel_time_s", round_decimals(seconds_from_impact, 3));
    return json;
}

} // namespace twk
