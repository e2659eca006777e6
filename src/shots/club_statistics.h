#pragma once

#include "analytics/club_stats.h"
#include "shots/aim_calibration.h"
#include "shots/equipment.h"
#include "shots/session_store.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

// The plain per-club and per-session aggregates the pages show, over the active session or,
// for the bag's all-time scope, every session; every shot the golfer has not excluded, read
// through the aim correction. Lives on the interface thread.
class ClubStatistics {
public:
    ClubStatistics(SessionStore& store, const EquipmentState& equipment, const AimCalibration& aim)
        : store_(store), equipment_(equipment), aim_(aim) {}

    // scope "session" reads the active session, any other every session.
    ClubStats get_bag_club_stats(std::string_view club_name, std::string_view scope);
    BagGapping calculate_bag_gapping(std::string_view scope);
    std::optional<SessionAverages> calculate_session_averages(std::optional<std::string_view> club_filter);
    std::optional<double> session_dispersion_yds();
    std::vector<DispersionGroup> dispersion_groups(std::optional<std::string_view> club_filter,
                                                   bool split_by_ball);
    // The clubs F1 to F5 pick and the fitting page compares.
    std::vector<std::string> get_fitting_clubs();
    std::optional<FittingStats> calculate_club_fitting_stats(std::string_view club);

private:
    SessionStore& store_;
    const EquipmentState& equipment_;
    const AimCalibration& aim_;

    ShotRefs shots_in(std::string_view scope);
    ShotRefs session_shots();
};

} // namespace twk
