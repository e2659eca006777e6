/*
 * Applies edits to the golfer's bag, club list, current club and balls in the shared
 * EquipmentState. Most changes are saved through SessionHistory, and the host is asked to redraw
 * or notify. Bag records are JSON objects keyed by their "name" member, while the club list and
 * current club are plain names that several methods keep in step with the bag. Specs can also be
 * looked up by brand and model in a JSON table file. They are then applied through the same update
 * and add paths, with club names first normalized to the table's spelling. Balls are matched
 * through a folded key but stored in the spelling first added.
 */
#include "shots/equipment_manager.h"

#include "core/text.h"
#include "records/shot_record.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace twk {

namespace fs = std::filesystem;

const std::vector<std::string> AUTOFILL_CLUBS = {"4 Iron", "5 Iron", "6 Iron", "7 Iron", "8 Iron",
                                                 "9 Iron", "PW",     "AW",     "GW",     "SW"};

namespace {

std::string ball_key(const std::string& name) {
    // Balls compare by this key, so names that differ only in ASCII letter case count as the same
    // ball.
    return to_lower_ascii(collapse_whitespace(name));
}

} // namespace

double parse_spec_number(const Json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        // Infinite or NaN numbers become 0.0, just like values that are neither numbers nor text.
        return std::isfinite(number) ? number : 0.0;
    }
    if (!value.is_string()) return 0.0;
    const std::string text = trim(value.get_ref<const std::string&>());
    if (text.empty()) return 0.0;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // The whole trimmed text must parse: "31.5" gives 31.5, while "31.5°" or "abc" give 0.0
    // because strtod stops before the end.
    if (end != text.c_str() + text.size() || !std::isfinite(number)) return 0.0;
    return number;
}

std::string normalize_club_name(const std::string& name) {
    const std::string folded = to_lower_ascii(collapse_whitespace(name));
    if (folded.empty()) return "";
    // Aliases must match the whole folded name, so single letters count: "p" gives PW, and "sand
    // wedge" gives SW.
    static const std::vector<std::pair<std::vector<std::string>, std::string>> wedges = {
        {{"p", "pw", "pitching", "pitching wedge"}, "PW"}, {{"a", "aw", "approach", "approach wedge"}, "AW"},
        {{"g", "gw", "gap", "gap wedge"}, "GW"},           {{"s", "sw", "sand", "sand wedge"}, "SW"},
        {{"l", "lw", "lob", "lob wedge"}, "LW"},
    };
    for (const auto& [aliases, canonical] : wedges) {
        if (std::find(aliases.begin(), aliases.end(), folded) != aliases.end()) return canonical;
    }
    // Digits with an optional "i" or "iron", spaces allowed before it: "7i", "7 Iron", "7I" and a
    // bare "7" all give "7 Iron".
    static const std::regex iron(R"(^([0-9]+)\s*(?:i|iron)?$)");
    std::smatch match;
    if (std::regex_match(folded, match, iron)) return std::string(match[1]) + " Iron";
    // Unmatched names come back trimmed but in their original case, e.g. "Driver".
    return trim(name);
}

EquipmentManager::EquipmentManager(EquipmentState& state, SessionHistory& history, Host& host,
                                   fs::path specs_table)
    : state_(state), history_(history), host_(host), specs_table_(std::move(specs_table)) {}

void EquipmentManager::init_default_bag() {
    state_.bag = default_bag();
}

void EquipmentManager::update_club_specs(const std::string& name, const ClubSpecUpdate& update) {
    Json* record = state_.get_bag_club(name);
    // For an unknown name nothing changes, and nothing is saved or redrawn.
    if (record == nullptr) return;
    if (update.brand) (*record)["brand"] = *update.brand;
    if (update.model) (*record)["model"] = *update.model;
    if (update.shaft) (*record)["shaft"] = *update.shaft;
    if (update.category) (*record)["category"] = *update.category;
    if (update.notes) (*record)["notes"] = *update.notes;
    if (update.loft) (*record)["loft_deg"] = parse_spec_number(*update.loft);
    if (update.lie) (*record)["lie_deg"] = parse_spec_number(*update.lie);
    // A rename moves the name in the record, the club list and the current club together. If the
    // old name was not in the club list, the new one is appended unless it is already there. A
    // blank new name is ignored.
    if (update.new_name && !is_blank(*update.new_name)) {
        const std::string new_name = trim(*update.new_name);
        (*record)["name"] = new_name;
        auto old_position = std::find(state_.clubs.begin(), state_.clubs.end(), name);
        if (old_position != state_.clubs.end()) {
            *old_position = new_name;
        } else if (!state_.has_club(new_name)) {
            state_.clubs.push_back(new_name);
        }
        if (state_.current_club == name) state_.current_club = new_name;
    }
    // Saves and redraws even when no field was set.
    history_.save_session_to_file();
    host_.redraw();
}

void EquipmentManager::add_club_to_bag(const std::string& raw_name, const ClubSpecUpdate& values) {
    const std::string name = trim(raw_name);
    if (name.empty()) return;
    if (state_.get_bag_club(name) != nullptr) {
        // For an existing club, unset text fields become empty strings, so the update clears
        // brand, model, shaft and notes. Category, loft and lie change only when given, and a
        // rename is dropped.
        ClubSpecUpdate update = values;
        for (auto* text : {&update.brand, &update.model, &update.shaft, &update.notes}) {
            if (!*text) *text = std::string();
        }
        update.new_name.reset();
        update_club_specs(name, update);
        return;
    }
    Json record = Json::object();
    record["name"] = name;
    // A missing or empty category is inferred from the name, e.g. "56" gives Wedges.
    record["category"] =
        values.category && !values.category->empty() ? *values.category : infer_club_category(name);
    record["brand"] = values.brand.value_or("");
    record["model"] = values.model.value_or("");
    record["loft_deg"] = values.loft ? parse_spec_number(*values.loft) : 0.0;
    record["lie_deg"] = values.lie ? parse_spec_number(*values.lie) : 0.0;
    record["shaft"] = values.shaft.value_or("");
    record["notes"] = values.notes.value_or("");
    state_.bag.push_back(std::move(record));
    if (!state_.has_club(name)) state_.clubs.push_back(name);
    // Adding a club always makes it the current club.
    state_.current_club = name;
    history_.save_session_to_file();
    host_.notify("\u2713 Added " + name + " to Bag", 2500);
    host_.redraw();
}

void EquipmentManager::remove_club_from_bag(const std::string& name) {
    Json kept = Json::array();
    for (Json& record : state_.bag) {
        // Every record with this name is dropped, not just the first. Moving records out of the
        // old bag is fine because the bag is replaced whole on the next line.
        if (member_text(record, "name") != name) kept.push_back(std::move(record));
    }
    state_.bag = std::move(kept);
    // Default clubs stay in the club list even when their bag record is gone.
    if (!is_default_club(name)) std::erase(state_.clubs, name);
    if (state_.current_club == name) {
        // The new current club is the first bag record's name, or "Driver" if that record has no
        // name, or the first listed club when the bag is empty. With both empty, the removed name
        // stays current.
        if (!state_.bag.empty()) {
            const std::string first = member_text(state_.bag[0], "name");
            state_.current_club = first.empty() ? "Driver" : first;
        } else if (!state_.clubs.empty()) {
            state_.current_club = state_.clubs.front();
        }
    }
    history_.save_session_to_file();
    host_.notify("\u2713 Removed " + name, 2500);
    host_.redraw();
}

void EquipmentManager::reorder_bag_club(const std::string& name, const std::string& direction) {
    auto& bag = state_.bag;
    // bag.size() marks "not found" until the loop finds the name.
    size_t index = bag.size();
    for (size_t i = 0; i < bag.size(); ++i) {
        if (member_text(bag[i], "name") == name) {
            index = i;
            break;
        }
    }
    if (index == bag.size()) return;
    // An unknown direction, or a move past either end, leaves the order as it was but still saves
    // and redraws.
    if (direction == "up" && index > 0) std::swap(bag[index], bag[index - 1]);
    if (direction == "down" && index + 1 < bag.size()) std::swap(bag[index], bag[index + 1]);
    history_.save_session_to_file();
    host_.redraw();
}

void EquipmentManager::set_bag_scope(const std::string& scope) {
    // Unknown scopes are ignored with no redraw; a valid scope is not saved here.
    if (scope != "session" && scope != "all_time") return;
    state_.bag_scope = scope;
    host_.redraw();
}

bool EquipmentManager::add_custom_club(const std::string& raw_name) {
    const std::string name = trim(raw_name);
    if (name.empty()) return false;
    if (!state_.has_club(name)) state_.clubs.push_back(name);
    const bool new_to_bag = state_.get_bag_club(name) == nullptr;
    // add_club_to_bag saves and notifies on its own, so a club new to the bag is saved twice and
    // shows two notices.
    if (new_to_bag) add_club_to_bag(name);
    state_.current_club = name;
    history_.save_session_to_file();
    host_.notify("\u2713 Added & Selected '" + name + "'", 2500);
    host_.redraw();
    return new_to_bag;
}

std::map<std::string, Json> EquipmentManager::fetch_club_specs(const std::string& brand,
                                                               const std::string& model,
                                                               const std::vector<std::string>& clubs) const {
    std::map<std::string, Json> found;
    const std::string wanted_brand = to_lower_ascii(collapse_whitespace(brand));
    const std::string wanted_model = to_lower_ascii(collapse_whitespace(model));
    // Brand and model must both be non-empty after folding; otherwise the map is empty and the
    // file is not read.
    if (wanted_brand.empty() || wanted_model.empty()) return found;
    std::vector<std::string> wanted;
    for (const auto& club : clubs) {
        std::string normalised = normalize_club_name(club);
        if (!normalised.empty()) wanted.push_back(std::move(normalised));
    }
    if (wanted.empty()) return found;

    Json table;
    // An unreadable or unparsable table gives an empty map, not an error.
    try {
        table = parse_json(read_text_file(specs_table_.string()));
    } catch (const std::exception&) {
        return found;
    }
    const Json* sets = find_member(table, "sets");
    if (sets == nullptr || !sets->is_array()) return found;
    for (const Json& set : *sets) {
        // Brand and model are compared folded, and only the first matching set is used: the return
        // below ends the search even when that set lacks some clubs.
        if (to_lower_ascii(collapse_whitespace(member_text(set, "brand"))) != wanted_brand ||
            to_lower_ascii(collapse_whitespace(member_text(set, "model"))) != wanted_model)
            continue;
        const Json* set_clubs = find_member(set, "clubs");
        for (const auto& club : wanted) {
            // Table clubs are keyed by normalized name. Entries without both a numeric loft and
            // lie are left out of the result.
            const Json* entry = set_clubs != nullptr ? find_member(*set_clubs, club) : nullptr;
            if (entry == nullptr || !entry->is_object()) continue;
            const Json* loft = find_member(*entry, "loft_deg");
            const Json* lie = find_member(*entry, "lie_deg");
            if (loft == nullptr || lie == nullptr || !as_number(*loft) || !as_number(*lie)) continue;
            found[club] = Json{{"loft_deg", loft->get<double>()}, {"lie_deg", lie->get<double>()}};
        }
        return found;
    }
    return found;
}

std::set<std::string> EquipmentManager::apply_fetched_club_specs(const std::string& brand,
                                                                 const std::string& model,
                                                                 const std::vector<std::string>& names) {
    const auto specs = fetch_club_specs(brand, model, names);
    std::set<std::string> applied;
    for (const auto& requested : names) {
        // Each requested name is normalized again to find its result. Two names that normalize
        // alike are applied twice but appear once in the returned set.
        const std::string club = normalize_club_name(requested);
        const auto found = specs.find(club);
        if (found == specs.end()) continue;
        ClubSpecUpdate values;
        values.brand = brand;
        values.model = model;
        values.loft = found->second["loft_deg"];
        values.lie = found->second["lie_deg"];
        // Existing records get brand, model, loft and lie updated. Other clubs are added with
        // those values and each becomes current in turn, so the last added stays current. Each
        // club triggers its own save.
        if (state_.get_bag_club(club) != nullptr) {
            update_club_specs(club, values);
        } else {
            add_club_to_bag(club, values);
        }
        applied.insert(club);
    }
    return applied;
}

const std::string* EquipmentManager::find_ball(const std::string& name) const {
    const std::string key = ball_key(name);
    // An empty key never matches, so blank names find no ball.
    if (key.empty()) return nullptr;
    for (const auto& ball : state_.balls) {
        if (ball_key(ball) == key) return &ball;
    }
    return nullptr;
}

std::optional<std::string> EquipmentManager::add_ball(const std::string& raw_name) {
    const std::string name = collapse_whitespace(raw_name);
    if (name.empty()) return std::nullopt;
    const std::string* existing = find_ball(name);
    // An existing ball keeps its stored spelling: adding "pro v1" when "Pro V1" is listed selects
    // "Pro V1" without adding another.
    const std::string stored = existing != nullptr ? *existing : name;
    if (existing == nullptr) state_.balls.push_back(name);
    state_.current_ball = stored;
    history_.save_session_to_file();
    return stored;
}

bool EquipmentManager::remove_ball(const std::string& name) {
    const std::string* found = find_ball(name);
    if (found == nullptr) return false;
    const std::string stored = *found;
    // Removes by the stored spelling found above, not by the name as passed.
    std::erase(state_.balls, stored);
    if (state_.current_ball == stored) state_.current_ball.reset();
    history_.save_session_to_file();
    return true;
}

void EquipmentManager::set_current_ball(const std::optional<std::string>& name) {
    if (!name) {
        state_.current_ball.reset();
    } else {
        const std::string* found = find_ball(*name);
        // An unknown name clears the current ball instead of leaving it unchanged.
        state_.current_ball = found != nullptr ? std::optional<std::string>(*found) : std::nullopt;
    }
    history_.save_session_to_file();
}

std::string EquipmentManager::get_club_color(const std::string& name) const {
    // Passes the ball list so series colours follow the balls' order in it.
    return twk::get_club_color(name, state_.balls);
}

} // namespace twk
