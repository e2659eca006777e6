#pragma once

#include "core/host.h"
#include "core/json.h"
#include "shots/equipment.h"
#include "shots/session_history.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace twk {

// Clubs the autofill dialog offers, in the order they are applied.
extern const std::vector<std::string> AUTOFILL_CLUBS;

// A change to a bag club; only the fields that are set change. Loft and lie may be numbers or
// texts; a text that is not a number is stored as 0.0.
struct ClubSpecUpdate {
    std::optional<std::string> brand;
    std::optional<std::string> model;
    std::optional<Json> loft;
    std::optional<std::string> shaft;
    std::optional<std::string> category;
    std::optional<std::string> new_name;
    std::optional<Json> lie;
    std::optional<std::string> notes;
};

// The golfer's bag, balls, custom clubs and club colours. Every change is written to the
// history file at once.
class EquipmentManager {
public:
    EquipmentManager(EquipmentState& state, SessionHistory& history, Host& host,
                     std::filesystem::path specs_table);

    void init_default_bag();
    void update_club_specs(const std::string& name, const ClubSpecUpdate& update);
    void add_club_to_bag(const std::string& name, const ClubSpecUpdate& values = {});
    void remove_club_from_bag(const std::string& name);
    void reorder_bag_club(const std::string& name, const std::string& direction);
    void set_bag_scope(const std::string& scope);
    // Adds the trimmed name to the club list and, without a record, to the bag, and makes it
    // the current club. True when the club was new to the bag (the golfer is then asked for its
    // loft, lie and make); false also for a blank name, which changes nothing.
    bool add_custom_club(const std::string& name);

    std::map<std::string, Json> fetch_club_specs(const std::string& brand, const std::string& model,
                                                 const std::vector<std::string>& clubs) const;
    std::set<std::string> apply_fetched_club_specs(const std::string& brand, const std::string& model,
                                                   const std::vector<std::string>& names);

    const std::string* find_ball(const std::string& name) const;
    std::optional<std::string> add_ball(const std::string& name);
    bool remove_ball(const std::string& name);
    void set_current_ball(const std::optional<std::string>& name);

    std::string get_club_color(const std::string& name) const;

private:
    EquipmentState& state_;
    SessionHistory& history_;
    Host& host_;
    std::filesystem::path specs_table_;
};

// Club names as the club-specification table writes them: "7i" and "7 iron" become "7 Iron", wedge words
// become PW, AW, GW, SW or LW; anything else is kept as written.
std::string normalize_club_name(const std::string& name);

// A loft or lie typed or stored as a number or text; 0.0 when it is not a number.
double parse_spec_number(const Json& value);

} // namespace twk
