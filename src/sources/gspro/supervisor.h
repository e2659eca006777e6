#pragma once

#include "core/channels.h"
#include "sources/gspro/poller.h"
#include "sources/settings.h"

#include <atomic>
#include <chrono>

namespace twk {

struct GsproWorkerOptions {
    // How long a pass waits for gspro_reconfigure before it looks at the settings again.
    std::chrono::milliseconds pass_wait{5000};
    // How long a poller being replaced is waited for before it is left to end on its own.
    std::chrono::milliseconds join_limit{3000};
    double poll_interval_s = DEFAULT_POLL_INTERVAL_S;
    // The process never stops the supervisor; tests do, through this flag (and then set
    // gspro_reconfigure to wake it). On the way out it stops its poller and waits for it.
    const std::atomic<bool>* stop = nullptr;
};

// The GSPro supervisor, for the life of the process: runs exactly one poller while the shot
// source includes GSPro, replaces it when the database path changes, and keeps gspro_status
// up to date. Wakes every 5 seconds, or at once when gspro_reconfigure is set.
void gspro_worker(Channels& channels, ShotSourceSettings& settings, const GsproWorkerOptions& options = {});

// Runs gspro_worker on a detached thread that lives as long as the process.
void start_gspro_worker(Channels& channels, ShotSourceSettings& settings);

} // namespace twk
