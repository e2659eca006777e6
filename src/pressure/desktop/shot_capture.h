#pragma once

#include "core/json.h"
#include "pressure/manager/pressure_manager.h"

#include <functional>
#include <optional>
#include <string>

namespace twk {

// Called once, on the pressure worker, when the capture around a shot is complete.
using TraceDone = std::function<void(const std::optional<std::string>& trace_id, const Json& frames)>;

// Arms the capture around a shot that has just been accepted: the buffer cuts the frames around
// its newest frame once 180 more have come in. The trace becomes the manager's last shot trace,
// then goes to on_trace. False when the boards subsystem has no capture buffer.
bool capture_shot_pressure(PressureManager& manager, const Json& shot, TraceDone on_trace);

} // namespace twk
