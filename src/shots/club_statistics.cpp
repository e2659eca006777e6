/*
 * Gathers shots from the session store and hands them, with the bag, handedness and aim offset, to
 * the free analytics functions of the same names. Each method reads the store again on every call,
 * so results follow the latest appended shots and nothing is cached. Shot selection goes through
 * session_shots or shots_in. Equipment and calibration are read through references at call time,
 * so changes made elsewhere show up on the next call.
 */
#include "shots/club_statistics.h"

namespace twk {

ShotRefs ClubStatistics::session_shots() {
    return shot_refs(store_.session_shots());
}

ShotRefs ClubStatistics::shots_in(std::string_view scope) {
    // Only the exact text "session" selects the active session; "all_time", an empty scope or any
    // other text falls through to the gather over all sessions.
    if (scope == "session") return session_shots();
    ShotRefs all;
    const SessionList& sessions = store_.sessions();
    // Sessions are walked in store order and their shots appended, so the result runs session by
    // session; a session without a "shots" member adds nothing.
    for (size_t i = 0; i < sessions.size(); ++i) {
        if (const Json* shots = find_member(sessions[i], "shots")) {
            const ShotRefs some = shot_refs(*shots);
            all.insert(all.end(), some.begin(), some.end());
        }
    }
    return all;
}

ClubStats ClubStatistics::get_bag_club_stats(std::string_view club_name, std::string_view scope) {
    return twk::get_bag_club_stats(shots_in(scope), club_name, aim_.aim_offset_deg());
}

BagGapping ClubStatistics::calculate_bag_gapping(std::string_view scope) {
    return twk::calculate_bag_gapping(shots_in(scope), equipment_.bag, aim_.aim_offset_deg());
}

std::optional<SessionAverages>
ClubStatistics::calculate_session_averages(std::optional<std::string_view> club_filter) {
    return twk::calculate_session_averages(session_shots(), club_filter, equipment_.is_left_handed,
                                           aim_.aim_offset_deg());
}

std::optional<double> ClubStatistics::session_dispersion_yds() {
    return twk::session_dispersion_yds(session_shots(), aim_.aim_offset_deg());
}

std::vector<DispersionGroup> ClubStatistics::dispersion_groups(std::optional<std::string_view> club_filter,
                                                               bool split_by_ball) {
    return twk::dispersion_groups(session_shots(), club_filter, split_by_ball);
}

std::vector<std::string> ClubStatistics::get_fitting_clubs() {
    return twk::get_fitting_clubs(session_shots(), equipment_.current_club, equipment_.bag);
}

std::optional<FittingStats> ClubStatistics::calculate_club_fitting_stats(std::string_view club) {
    return twk::calculate_club_fitting_stats(session_shots(), club, equipment_.is_left_handed,
                                             aim_.aim_offset_deg());
}

} // namespace twk
