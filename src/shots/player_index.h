#pragma once

#include "analytics/flight_model.h"
#include "analytics/index.h"
#include "analytics/shot_list.h"
#include "shots/equipment.h"
#include "shots/session_list.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace twk {

// The wall clock the dated records read; tests set their own.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The golfer's Tarnwick Index over every shot of every session, with its dated series. The
// Index costs tens of milliseconds over years of shots, so it is kept until a session changes
// or the golfer's hand does: the snapshot after a save and the Index page's next redraw share
// one computation. Lives on the interface thread.
class PlayerIndex {
public:
    PlayerIndex(const SessionList& sessions, const EquipmentState& equipment,
                std::filesystem::path history_path, std::filesystem::path table_path = optimum_table_path());

    // Dates the snapshots; the system clock unless a test sets another.
    WallClock clock = [] { return std::chrono::system_clock::now(); };

    // Every shot of every session, in session order.
    const ShotRefs& all_shots();
    // Throws when the optimum-carry table cannot be read.
    const IndexResult& current();

    // After a good save: records a snapshot when the Index is available and the shot count
    // changed. A failure is reported on the console and never reaches the save.
    void record_index_snapshot();

    const std::filesystem::path& history_path() const { return history_path_; }

private:
    const SessionList& sessions_;
    const EquipmentState& equipment_;
    std::filesystem::path history_path_;
    std::filesystem::path table_path_;

    struct Key {
        unsigned long long revision = ~0ull;
        bool left_handed = false;
        bool operator==(const Key&) const = default;
    };
    Key shots_key_;
    ShotRefs shots_;
    Key index_key_;
    std::optional<IndexResult> index_;
};

} // namespace twk
