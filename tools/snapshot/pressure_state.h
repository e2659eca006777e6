#pragma once

#include "core/json.h"
#include "pressure/manager/pressure_manager.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace twk::snapshot {

// The demo swing run through the boards' real chain on a clock the snapshot moves itself, so a
// picture shows what the swing lab shows some seconds into a demo without waiting for them.
class DemoBoards {
public:
    // The run is to end at the monotonic time end_at.
    DemoBoards(const std::filesystem::path& scratch, double end_at, double seconds);

    PressureManager& manager() { return *manager_; }
    double now() const { return *now_; }
    // Worker passes 12 ms apart until the clock reaches t; each_poll runs every 33 ms of it.
    void run_until(double t, const std::function<void()>& each_poll = {});

private:
    std::shared_ptr<double> now_;
    std::unique_ptr<PressureManager> manager_;
};

// Gives the shots of the history's active (first) session at the given places a stored trace
// of the demo swing, with its metrics, as the program itself would have saved them.
void store_demo_traces(Json& history, const std::vector<int>& shots, const std::filesystem::path& data_dir,
                       const std::filesystem::path& scratch);

} // namespace twk::snapshot
