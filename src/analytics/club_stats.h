#pragma once

#include "analytics/shot_list.h"
#include "core/json.h"
#include "records/shot_record.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

// The plain per-club and per-session aggregates the bag, table, dispersion and fitting pages
// show. Unlike the Index they gate nothing: every shot the golfer has not excluded counts.
// Directional values are read as the aim-corrected view holds them, without copying records:
// each reader picks the few members it needs and turns the landing point itself, exactly as
// aim_corrected_view would. A value that is not a finite JSON number (null, a text, a flag, a
// map, NaN, an infinity) is treated as missing.

// What a readout's colour says; each page maps it to its own design token.
enum class Tone { danger, warning, accent_text, accent_line, text_3 };

inline constexpr double GAP_COLLISION_BELOW_YDS = 7.0;
inline constexpr double GAP_WIDE_ABOVE_YDS = 18.0;
// The club selection that stands for every club.
inline constexpr std::string_view ALL_CLUBS = "ALL";

// True when the golfer took the shot out of charts and statistics.
bool is_excluded(const Json& shot);

// The eight flat metrics of one shot (carry, total, ball and club speed, smash, launch, total
// spin, offline; yards, mph, degrees, rpm) read from its aim-corrected view with every fallback
// key. Anything the shot lacks reads 0.0, and a record that is not an object reads all 0.0. The
// other fields of ShotNumbers are not read and stay 0.0.
ShotNumbers extract_shot_metrics(const Json& shot, double aim_offset_deg);

// One club's averages over the shots passed (the active session or every session, as the bag
// scope says). Without shots every number is 0.0 and smash_clamped is true.
struct ClubStats {
    size_t shot_count = 0;
    double avg_carry = 0.0;
    double min_carry = 0.0;
    double max_carry = 0.0;
    double std_carry = 0.0; // population deviation
    double avg_total = 0.0;
    double avg_ball_speed = 0.0;
    double avg_club_speed = 0.0;
    double avg_smash = 0.0;
    double avg_launch = 0.0;
    double avg_spin = 0.0;
    double avg_offline = 0.0;
    // Every shot's smash factor and club speed sit on a limit of the device's impact model.
    bool smash_clamped = true;
};

// Statistics of the shots whose club matches club_name, ignoring case and surrounding blanks.
ClubStats get_bag_club_stats(ShotSpan shots, std::string_view club_name, double aim_offset_deg);

enum class GapStatus { collision, wide, healthy };

// The carry gap between two neighbouring clubs of the ladder.
struct GappingStep {
    std::string from_club;
    std::string to_club;
    double delta = 0.0; // the longer club's average carry minus the shorter one's
    GapStatus status = GapStatus::healthy;
    std::string status_text; // "Collision (2.0y)", "Wide Gap (+23.0y)", "+12.0y gap"
    Tone tone = Tone::accent_text;
};

// A rung of the ladder; the page colours it with the club's chart colour.
struct GappingClub {
    std::string name;     // as the bag spells it
    std::string category; // "Irons" when the bag record has none
    double loft_deg = 0.0;
    ClubStats stats;
};

struct BagGapping {
    std::vector<GappingClub> clubs; // clubs with shots, longest average carry first
    std::vector<GappingStep> steps; // one per neighbouring pair
    double mean_gap = 0.0;
    std::string consistency_grade = "Insufficient Data";
    Tone consistency_tone = Tone::text_3;
};

// The gapping ladder of the bag (a list of bag-club records, in bag order) over the shots
// passed: each bag club with shots, sorted by average carry, the step to its neighbour, and a
// grade for how even the steps are once there are three of them.
BagGapping calculate_bag_gapping(ShotSpan shots, const Json& bag, double aim_offset_deg);

// Means of one session's shots for the summary lines of the overview and the shot table.
// Missing values count as 0, a missing smash factor as 1.0.
struct SessionAverages {
    size_t count = 0;
    double ball_speed = 0.0;
    double club_speed = 0.0;
    double smash = 0.0;
    double launch_angle = 0.0;
    double total_spin = 0.0;
    double carry = 0.0;
    double total = 0.0;
    double push_pull = 0.0; // corrected start line, degrees
    double sidespin = 0.0;
    double spin_axis = 0.0;
    double club_path = 0.0;    // for the golfer's hand
    double face_to_path = 0.0; // for the golfer's hand
    double descent = 0.0;
    double apex = 0.0; // yards
    double offline = 0.0;
};

// The averages of the session's shots of one club (every club when the filter is absent or
// ALL_CLUBS); nothing when no shot remains.
std::optional<SessionAverages> calculate_session_averages(ShotSpan session_shots,
                                                          std::optional<std::string_view> club_filter,
                                                          bool is_left_handed, double aim_offset_deg);

// How widely the session's shots land left and right: the population deviation of their
// corrected offline yards; nothing with fewer than two shots that have one.
std::optional<double> session_dispersion_yds(ShotSpan session_shots, double aim_offset_deg);

struct PlacedShot {
    size_t position = 0; // index in the session's shot list
    const Json* shot = nullptr;
};

struct DispersionGroup {
    std::string key; // the club, or "club · ball" ("club · no ball") when split by ball
    std::vector<PlacedShot> shots;
};

// The series of the dispersion page, in order of first appearance. A shot without a club
// counts as a 7 Iron; shots without a ball form their own series.
std::vector<DispersionGroup>
dispersion_groups(ShotSpan session_shots, std::optional<std::string_view> club_filter, bool split_by_ball);

// The clubs the fitting page offers (F1 to F5 switch to the first five): the session's clubs
// in first-seen order, the current club, then bag clubs until there are five names.
std::vector<std::string> get_fitting_clubs(ShotSpan session_shots, const std::string& current_club,
                                           const Json& bag);

// One club's numbers for the fitting comparison. A metric no shot reports has mean 0.0; a
// metric with fewer than two values takes its default deviation.
struct FittingStats {
    std::string name;
    size_t count = 0;
    std::vector<double> carries;
    std::vector<double> offlines;
    std::vector<double> apexes; // feet
    double avg_carry = 0.0;
    double std_carry = 0.0;
    double min_carry = 0.0;
    double max_carry = 0.0;
    double avg_total = 0.0;
    double std_total = 0.0;
    double avg_ball_speed = 0.0;
    double std_ball_speed = 0.0;
    double avg_club_speed = 0.0;
    double std_club_speed = 0.0;
    double avg_smash = 0.0;
    double std_smash = 0.0;
    bool smash_clamped = false;
    double avg_launch = 0.0;
    double std_launch = 0.0;
    double avg_spin = 0.0;
    double std_spin = 0.0;
    double avg_spin_axis = 0.0;
    double std_spin_axis = 0.0;
    double avg_apex_ft = 0.0;
    double std_apex_ft = 0.0;
    double avg_offline = 0.0;
    double std_offline = 0.0;
    double avg_closure_rate = 0.0;
    double std_closure_rate = 0.0;
    double avg_attack = 0.0;
    double std_attack = 0.0;
    double avg_dyn_loft = 0.0;
    double std_dyn_loft = 0.0;
    // Square yards of the landing spread: pi times two deviations of offline (at least 1.5 yards
    // each) times two of carry (at least 2.5).
    double ellipse_area = 0.0;
};

// Fitting statistics of the session's shots of exactly that club; nothing when it has none.
std::optional<FittingStats> calculate_club_fitting_stats(ShotSpan session_shots, std::string_view club,
                                                         bool is_left_handed, double aim_offset_deg);

} // namespace twk
