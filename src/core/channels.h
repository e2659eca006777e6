#pragma once

#include "core/fifo_queue.h"
#include "core/json.h"
#include "core/sync.h"

#include <optional>
#include <string>

namespace twk {

struct NovaStatus {
    bool connected = false;
    std::string host;
};

struct GsproStatus {
    bool connected = false;
    std::string db_path;
    bool enabled = false;
    bool db_found = false;
    long long shots = 0;
};

// A finished pressure capture on its way to the interface thread.
struct PressureTraceItem {
    std::optional<std::string> trace_id;
    Json frames = Json::array();
};

// Everything worker threads share with the interface thread: four queues, drained on the
// interface thread's timers, two status records written by one worker each, and the event
// that wakes the GSPro supervisor. Created once at start and never replaced.
struct Channels {
    FifoQueue<Json> shot_queue;
    FifoQueue<PressureTraceItem> pressure_trace_queue;
    FifoQueue<Json> club_select_queue;
    FifoQueue<Json> combine_queue;
    SharedStatus<NovaStatus> nova_status;
    SharedStatus<GsproStatus> gspro_status;
    ManualResetEvent gspro_reconfigure;
};

} // namespace twk
