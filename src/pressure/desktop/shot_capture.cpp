#include "pressure/desktop/shot_capture.h"

#include "records/shot_record.h"

#include <utility>

namespace twk {

bool capture_shot_pressure(PressureManager& manager, const Json& shot, TraceDone on_trace) {
    ShotSynchronizedPressureBuffer* buffer = manager.buffer();
    if (buffer == nullptr) return false;
    // No impact time: the buffer takes its newest frame's, on the frames' own clock.
    buffer->trigger_shot_impact(
        std::nullopt, [&manager, trace_id = shot_trace_id(shot), on_trace = std::move(on_trace)](const Json& frames) {
            manager.set_last_shot_trace(frames);
            if (on_trace) on_trace(trace_id, frames);
        });
    return true;
}

} // namespace twk
