/*
 * Takes shots, range club picks and combine runs off the channel queues and turns each shot into a
 * stored record. poll_queue drains each queue in turn. It then compares the device connection
 * statuses with the last snapshot and redraws only on a change. A queued shot passes through
 * prepare_shot before it is appended to the store and saved. prepare_shot resolves the club and
 * colour, stamps ball and combine station, adds a local timestamp, runs data-quality checks and
 * model sync. The stored shot then goes to aim calibration while that runs, and to the overlay
 * callback when one is set. The lookups at the end search the store's sessions by trace id and
 * tell whether a past shot is selected.
 */
#include "shots/intake.h"

#include "core/text.h"
#include "records/shot_record.h"
#include "shots/club_match.h"
#include "shots/equipment_manager.h"

#include <cmath>
#include <functional>

namespace twk {

namespace {

// Whole number text of a value, as the quality notes print it ("-471").
std::string whole_number(double value) {
    return format_number("%.0f", value);
}

// An absurd value in a few digits ("1e+308", "412.6").
std::string short_number(double value) {
    return format_number("%.4g", value);
}

// Beyond any golf shot: a ball leaving at 150 m/s (335 mph) or spinning at 30,000 rpm.
constexpr double IMPLAUSIBLE_BALL_SPEED_MPS = 150.0;
constexpr double IMPLAUSIBLE_SPIN_RPM = 30000.0;

// A real shot record is a few kilobytes; anything near this size is not a shot, and storing it
// would slow every later save of the history.
constexpr size_t MAX_SHOT_PAYLOAD_BYTES = 1 << 20;

// Checks one measured value and adds what is wrong with it. Absent and null say nothing.
void check_value(const Json* value, const std::string& name, std::vector<std::string>& issues,
                 const std::function<void(double)>& check_number) {
    // Absent or null values add nothing. A value as_number cannot read adds one issue, and so does
    // a non-finite one; in both cases the range check is skipped.
    if (value == nullptr || value->is_null()) return;
    const auto number = as_number(*value);
    if (!number) {
        issues.push_back(name + " is not a number");
        return;
    }
    if (!std::isfinite(*number)) {
        issues.push_back("non-finite " + name);
        return;
    }
    check_number(*number);
}

// The other measured values of a shot, at the top level, in open_golf_coach or in its imperial
// copy. They are not judged for plausibility, but text, a flag or a non-finite number where
// one of them belongs makes the record suspect. A handed value is judged side by side.
constexpr const char* OTHER_MEASURED_KEYS[] = {
    "vertical_launch_angle_degrees",
    "horizontal_launch_angle_degrees",
    "spin_axis_degrees",
    "sidespin_rpm",
    "club_speed_meters_per_second",
    "club_speed_mph",
    "ball_speed_mph",
    "smash_factor",
    "carry_distance_meters",
    "carry_distance_yards",
    "total_distance_meters",
    "total_distance_yards",
    "offline_distance_meters",
    "offline_distance_yards",
    "apex_height_meters",
    "apex_height_yards",
    "apex_height_feet",
    "peak_height_yards",
    "max_height_meters",
    "max_height_yards",
    "descent_angle_degrees",
    "hang_time_seconds",
    "club_path_degrees",
    "club_face_to_path_degrees",
    "club_face_to_target_degrees",
    "dynamic_loft_degrees",
    "angle_of_attack_degrees",
};

void check_other_measured(const Json& section, std::vector<std::string>& issues) {
    if (!section.is_object()) return;
    for (const char* key : OTHER_MEASURED_KEYS) {
        const Json* value = find_member(section, key);
        if (value == nullptr) continue;
        // Keys containing "speed", such as club_speed_mph or ball_speed_mph, are also checked for
        // negatives; other keys only for type and finiteness.
        const bool speed = std::string_view(key).find("speed") != std::string_view::npos;
        const auto check = [&](const Json* side) {
            check_value(side, key, issues, [&](double number) {
                if (speed && number < 0) issues.push_back("negative " + std::string(key));
            });
        };
        if (value->is_object()) {
            // Reported once, however many sides are wrong.
            const size_t before = issues.size();
            for (const auto& [side, side_value] : value->items()) {
                if (issues.size() == before) check(&side_value);
            }
        } else {
            check(value);
        }
    }
}

} // namespace

Json& validate_shot_payload(Json& shot) {
    // Non-object payloads come back unchanged and unchecked.
    if (!shot.is_object()) return shot;
    std::vector<std::string> issues;
    static const Json empty = Json::object();
    const Json* ogc = find_member(shot, OGC);
    if (ogc != nullptr && !ogc->is_object()) {
        issues.emplace_back("open_golf_coach is not an object");
        // A non-object open_golf_coach is reported and then read as empty, so the nested lookups
        // below find nothing in it.
        ogc = &empty;
    }
    if (ogc == nullptr) ogc = &empty;
    if (const Json* us = find_member(*ogc, US_UNITS); us != nullptr && !us->is_object())
        issues.emplace_back("us_customary_units is not an object");

    // A top-level total_spin_rpm wins whenever the key exists, even when it is null. In that case
    // nothing is checked and the nested value is not consulted.
    const Json* spin = shot.contains("total_spin_rpm") ? find_member(shot, "total_spin_rpm")
                                                       : find_member(*ogc, "total_spin_rpm");
    // For example, -471 gives "negative total_spin_rpm (-471)" and 45000 gives "implausible
    // total_spin_rpm (4.5e+04)".
    check_value(spin, "total_spin_rpm", issues, [&](double value) {
        if (value < 0) issues.push_back("negative total_spin_rpm (" + whole_number(value) + ")");
        if (value > IMPLAUSIBLE_SPIN_RPM)
            issues.push_back("implausible total_spin_rpm (" + short_number(value) + ")");
    });
    check_value(find_member(*ogc, "backspin_rpm"), "backspin_rpm", issues, [&](double value) {
        if (value < 0) issues.push_back("negative backspin_rpm (" + whole_number(value) + ")");
    });
    // Ball speed is read only at the top level and reported as "ball_speed"; zero counts as
    // non-positive.
    check_value(find_member(shot, "ball_speed_meters_per_second"), "ball_speed", issues, [&](double value) {
        if (value <= 0) issues.emplace_back("non-positive ball_speed");
        if (value > IMPLAUSIBLE_BALL_SPEED_MPS)
            issues.push_back("implausible ball_speed (" + short_number(value) + " m/s)");
    });

    // The other keys are checked at all three levels, so one bad key present at two levels is
    // reported twice.
    check_other_measured(shot, issues);
    check_other_measured(*ogc, issues);
    // A us_customary_units that is not an object was reported above; check_other_measured returns
    // at once for it.
    if (const Json* us = find_member(*ogc, US_UNITS); us != nullptr) check_other_measured(*us, issues);

    // A shot with issues gets "_data_quality" with suspect true and the issue list. A clean shot
    // gets nothing added, and any "_data_quality" it arrived with is kept.
    if (!issues.empty()) {
        Json quality = Json::object();
        quality["suspect"] = true;
        quality["issues"] = Json::array();
        std::string joined;
        for (const auto& issue : issues) {
            quality["issues"].push_back(issue);
            joined += (joined.empty() ? "" : "; ") + issue;
        }
        shot["_data_quality"] = std::move(quality);
        console("[!] Shot data quality: " + joined);
    }
    return shot;
}

ShotIntake::ShotIntake(Channels& channels, SessionStore& store, SessionHistory& history,
                       EquipmentState& equipment, AimCalibration& aim, Host& host)
    : channels_(channels), store_(store), history_(history), equipment_(equipment), aim_(aim), host_(host) {}

template <class Item, class Handler> void ShotIntake::drain(FifoQueue<Item>& queue, Handler&& handler) {
    // Each failure is logged and draining goes on, so one bad event does not hold back the rest of
    // its queue.
    while (auto item = queue.try_get()) {
        try {
            handler(std::move(*item));
        } catch (const std::exception& error) {
            console(std::string("[!] Queued event could not be processed: ") + error.what());
        }
    }
}

void ShotIntake::poll_queue() {
    drain(channels_.shot_queue, [this](Json shot) { process_queued_shot(std::move(shot)); });
    drain(channels_.club_select_queue, [this](Json club) { apply_range_club(club); });
    drain(channels_.combine_queue, [this](Json run) {
        // Without a combine callback every run throws here, and drain logs it.
        if (!apply_range_combine) throw std::runtime_error("the combine test is not available");
        apply_range_combine(run);
    });

    try {
        const NovaStatus nova = channels_.nova_status.get();
        const GsproStatus gspro = channels_.gspro_status.get();
        const ConnectionSnapshot now{nova.connected, nova.host, gspro.enabled, gspro.connected,
                                     gspro.db_found};
        // The host redraws only when a status field changes, not on every poll.
        if (!(now == last_connection_)) {
            last_connection_ = now;
            host_.redraw();
        }
    } catch (const std::exception&) {
        // A status that cannot be read now is read on the next poll.
    }
}

std::string ShotIntake::club_for(const Json& shot) const {
    const Json* source = find_member(shot, "_source");
    // Only shots whose _source is exactly "gspro" may name their own club; all others take the
    // current club.
    if (source == nullptr || !source->is_string() || source->get_ref<const std::string&>() != "gspro")
        return equipment_.current_club;
    const Json* gspro = find_member(shot, "_gspro");
    const Json* raw = gspro != nullptr && gspro->is_object() ? find_member(*gspro, "club") : nullptr;
    const std::string raw_club = raw != nullptr && !raw->is_null() ? scalar_text(*raw) : "";
    if (raw_club.empty()) return equipment_.current_club;
    std::vector<std::string> bag_names;
    for (const Json& record : equipment_.bag) {
        const Json* name = find_member(record, "name");
        if (name != nullptr && name->is_string()) bag_names.push_back(name->get<std::string>());
    }
    // GSPro's club text is matched against bag record names, not the club list; no match falls
    // back to the current club.
    return match_gspro_club(raw_club, bag_names).value_or(equipment_.current_club);
}

Json& ShotIntake::stamp_equipment(Json& shot) {
    // With no current ball, any "ball" member the shot arrived with is removed.
    if (equipment_.current_ball) {
        shot["ball"] = *equipment_.current_ball;
    } else {
        shot.erase("ball");
    }
    std::optional<std::string> station;
    const Json* run = active_combine_run ? active_combine_run() : nullptr;
    const Json* stations = run != nullptr ? find_member(*run, "stations") : nullptr;
    const Json* club = find_member(shot, "club");
    if (stations != nullptr && stations->is_array() && club != nullptr) {
        for (const Json& candidate : *stations) {
            const Json* station_club = find_member(candidate, "club");
            const Json* role = find_member(candidate, "role");
            // The station is the first whose club equals the shot's club and whose role is not
            // null. Without one, any incoming combine_station is erased below.
            if (station_club != nullptr && *station_club == *club && role != nullptr && !role->is_null()) {
                station = scalar_text(*role);
                break;
            }
        }
    }
    if (station) {
        shot["combine_station"] = *station;
    } else {
        shot.erase("combine_station");
    }
    return shot;
}

Json ShotIntake::prepare_shot(Json shot) {
    if (!shot.is_object()) throw std::runtime_error("shot payload must be an object");
    // The whole incoming shot is serialized before any stamping. Above 1 MiB (1,048,576 bytes)
    // this throws, drain logs it and the shot is not stored.
    if (const size_t size = dump_json(shot, -1).size(); size > MAX_SHOT_PAYLOAD_BYTES)
        throw std::runtime_error("shot payload too large (" + std::to_string(size) + " bytes)");
    // The club must be set before stamp_equipment, which matches combine stations against the
    // shot's "club".
    const std::string club = club_for(shot);
    shot["club"] = club;
    shot["club_color"] = get_club_color(club, equipment_.balls);
    stamp_equipment(shot);
    // A 12-hour local time with AM or PM, e.g. "02:35 PM".
    shot["timestamp"] = format_local_time("%I:%M %p");
    validate_shot_payload(shot);
    model_sync_.verify_ogc_model_sync(shot);
    return shot;
}

void ShotIntake::process_queued_shot(Json shot) {
    // append_shot returns the stored record, which calibration and the overlay receive. The save
    // runs before the overlay push, so an overlay failure, logged below, does not lose the shot.
    const Json& stored = store_.append_shot(prepare_shot(std::move(shot)));
    history_.save_session_to_file();
    if (aim_.calibrating()) aim_.add_calibration_shot(stored);
    if (push_shot_to_overlay) {
        try {
            push_shot_to_overlay(stored);
        } catch (const std::exception& error) {
            console(std::string("[!] OBS push note: ") + error.what());
        }
    }
    host_.redraw();
}

void ShotIntake::apply_range_club(const Json& club) {
    if (!club.is_string() || is_blank(club.get_ref<const std::string&>())) return;
    const std::string name = trim(club.get_ref<const std::string&>());
    // A pick is ignored if it is not a string, is blank, or names a club found in neither the club
    // list nor the bag.
    if (!equipment_.has_club(name) && equipment_.get_bag_club(name) == nullptr) return;
    // Re-selecting the current club shows no notice and no redraw.
    if (name == equipment_.current_club) return;
    equipment_.current_club = name;
    host_.notify("\u2713 Selected " + name, 2000);
    host_.redraw();
}

std::optional<ShotIntake::ShotPlace> ShotIntake::locate_shot_by_id(const std::optional<std::string>& trace_id) const {
    if (!trace_id) return std::nullopt;
    const SessionList& sessions = store_.sessions();
    // Searches the newest session first and the newest shot first, so a repeated trace id resolves
    // to the latest copy. The s-- > 0 form visits index 0 and stops without unsigned wraparound.
    for (size_t s = sessions.size(); s-- > 0;) {
        const Json* shots = find_member(sessions[s], "shots");
        if (shots == nullptr || !shots->is_array()) continue;
        for (size_t i = shots->size(); i-- > 0;) {
            if (shot_trace_id((*shots)[i]) == trace_id) return ShotPlace{s, i};
        }
    }
    return std::nullopt;
}

const Json* ShotIntake::find_shot_by_id(const std::optional<std::string>& trace_id) const {
    const std::optional<ShotPlace> place = locate_shot_by_id(trace_id);
    if (!place) return nullptr;
    // Indexes the same sessions that locate_shot_by_id just searched, at the place it found.
    return &store_.sessions()[place->session]["shots"][place->shot];
}

bool ShotIntake::is_reviewing_past_shot() const {
    const Json* session =
        store_.sessions().empty() ? nullptr : &store_.sessions()[store_.active_session_index()];
    const Json* shots = session != nullptr ? find_member(*session, "shots") : nullptr;
    if (shots == nullptr || !shots->is_array() || shots->empty()) return false;
    const int selected = store_.selected_shot_index();
    // Any negative index, or the last shot, counts as not reviewing: with 5 shots, index 4 is live
    // and indexes 0 to 3 are past.
    return selected >= 0 && selected != static_cast<int>(shots->size()) - 1;
}

} // namespace twk
