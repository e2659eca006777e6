#pragma once

#include "analytics/plausibility.h"
#include "core/channels.h"
#include "core/host.h"
#include "shots/aim_calibration.h"
#include "shots/equipment.h"
#include "shots/session_store.h"

#include <functional>
#include <optional>
#include <string>

namespace twk {

// Marks impossible values of a shot in its _data_quality key; measured values never change.
// Returns the same record.
Json& validate_shot_payload(Json& shot);

// Where shot records and range-page picks, made on worker threads, enter the application:
// every 100 ms the interface thread drains the queues in a fixed order, completes each shot
// with the application's keys, stores and saves it, and notices connection changes.
class ShotIntake {
public:
    ShotIntake(Channels& channels, SessionStore& store, SessionHistory& history, EquipmentState& equipment,
               AimCalibration& aim, Host& host);

    void poll_queue();
    void process_queued_shot(Json shot);
    // Everything a shot goes through before it is stored: club, colour, ball, station, time,
    // validation and the model check. Throws for an item that is not a shot.
    Json prepare_shot(Json shot);
    Json& stamp_equipment(Json& shot);
    void apply_range_club(const Json& club);

    // Hooks for the parts of the program that join later; each is optional.
    std::function<void(const Json& run)> apply_range_combine;   // starts or ends a combine run
    std::function<const Json*()> active_combine_run;            // the run in progress, or nullptr
    std::function<void(const Json& shot)> push_shot_to_overlay; // broadcasts to browser overlays

    // The shot with this trace id, the newest first over every session, and where it sits.
    struct ShotPlace {
        size_t session = 0;
        size_t shot = 0;
    };
    std::optional<ShotPlace> locate_shot_by_id(const std::optional<std::string>& trace_id) const;
    const Json* find_shot_by_id(const std::optional<std::string>& trace_id) const;
    bool is_reviewing_past_shot() const;
    OgcModelSync& model_sync() { return model_sync_; }

private:
    Channels& channels_;
    SessionStore& store_;
    SessionHistory& history_;
    EquipmentState& equipment_;
    AimCalibration& aim_;
    Host& host_;
    OgcModelSync model_sync_;

    struct ConnectionSnapshot {
        bool nova_connected = false;
        std::string nova_host;
        bool gspro_enabled = false;
        bool gspro_connected = false;
        bool gspro_db_found = false;
        bool operator==(const ConnectionSnapshot&) const = default;
    };
    ConnectionSnapshot last_connection_;

    std::string club_for(const Json& shot) const;
    template <class Item, class Handler> void drain(FifoQueue<Item>& queue, Handler&& handler);
};

} // namespace twk
