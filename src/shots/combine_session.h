#pragma once

#include "analytics/combine.h"
#include "analytics/flight_model.h"
#include "core/host.h"
#include "core/json.h"
#include "shots/equipment.h"
#include "shots/player_index.h"
#include "shots/session_store.h"

#include <filesystem>
#include <optional>

namespace twk {

// The combine test as the desktop runs it: the run started from the range page, scored live
// over the active session, and recorded once every station is complete. Lives on the interface
// thread; runs arrive through the combine queue.
class CombineSession {
public:
    CombineSession(SessionStore& store, const EquipmentState& equipment, Host& host,
                   std::filesystem::path history_path,
                   std::filesystem::path table_path = optimum_table_path());

    // Dates the recorded runs; the system clock unless a test sets another.
    WallClock clock = [] { return std::chrono::system_clock::now(); };

    // The run in progress ({"stations": [...], "session_id": ...}), or nullptr.
    const Json* combine_run() const { return run_ ? &*run_ : nullptr; }
    // Starts a run, or ends it with null; anything else without stations is ignored.
    void apply_range_combine(const Json& run);
    // The run's score so far over the active session, or nothing without a run. Throws when the
    // optimum-carry table cannot be read.
    std::optional<combine::RunResult> combine_result();
    // After a good save: records the run once complete (again after later saves, replacing the
    // session's entry). A failure is reported on the console and never reaches the save.
    void record_combine_run();

    const std::filesystem::path& history_path() const { return history_path_; }

private:
    SessionStore& store_;
    const EquipmentState& equipment_;
    Host& host_;
    std::filesystem::path history_path_;
    std::filesystem::path table_path_;
    std::optional<Json> run_;
};

} // namespace twk
