#include "shots/equipment.h"

#include "core/text.h"

#include <algorithm>

namespace twk {

const std::vector<std::string> DEFAULT_CLUBS = {"Driver", "3 Wood", "5 Wood", "3 Hybrid", "4 Iron",
                                                "5 Iron", "6 Iron", "7 Iron", "8 Iron",   "9 Iron",
                                                "PW",     "GW",     "SW",     "LW",       "Putter"};

const std::vector<std::string> BAG_CATEGORIES = {"Woods & Drivers", "Hybrids & Utilities", "Irons", "Wedges",
                                                 "Putter"};

Json default_bag() {
    struct Row {
        const char* name;
        const char* category;
        const char* model;
        double loft;
        double lie;
        const char* shaft;
    };
    static constexpr Row rows[] = {
        {"Driver", "Woods & Drivers", "Driver", 10.5, 56.0, "Stiff"},
        {"3 Wood", "Woods & Drivers", "Fairway", 15.0, 56.5, "Stiff"},
        {"5 Wood", "Woods & Drivers", "Fairway", 18.0, 57.0, "Stiff"},
        {"3 Hybrid", "Hybrids & Utilities", "Hybrid", 19.0, 58.5, "Stiff"},
        {"4 Iron", "Irons", "Iron", 21.0, 61.0, "Steel S"},
        {"5 Iron", "Irons", "Iron", 24.0, 61.5, "Steel S"},
        {"6 Iron", "Irons", "Iron", 27.0, 62.0, "Steel S"},
        {"7 Iron", "Irons", "Iron", 31.0, 62.5, "Steel S"},
        {"8 Iron", "Irons", "Iron", 35.0, 63.0, "Steel S"},
        {"9 Iron", "Irons", "Iron", 40.0, 63.5, "Steel S"},
        {"PW", "Wedges", "Wedge", 45.0, 64.0, "Wedge Flex"},
        {"GW", "Wedges", "Wedge", 50.0, 64.0, "Wedge Flex"},
        {"SW", "Wedges", "Wedge", 54.0, 64.0, "Wedge Flex"},
        {"LW", "Wedges", "Wedge", 58.0, 64.0, "Wedge Flex"},
        {"Putter", "Putter", "Blade", 3.0, 70.0, "Standard"},
    };
    Json bag = Json::array();
    for (const Row& row : rows) {
        Json record = Json::object();
        record["name"] = row.name;
        record["category"] = row.category;
        record["brand"] = "Generic";
        record["model"] = row.model;
        record["loft_deg"] = row.loft;
        record["lie_deg"] = row.lie;
        record["shaft"] = row.shaft;
        bag.push_back(std::move(record));
    }
    return bag;
}

std::string infer_club_category(const std::string& name) {
    const std::string lower = to_lower_ascii(name);
    auto contains_any = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const char* word) { return lower.find(word) != std::string::npos; });
    };
    if (contains_any({"putter", "blade", "mallet"})) return "Putter";
    if (contains_any({"driver", "wood", "mini"})) return "Woods & Drivers";
    if (contains_any({"hybrid", "rescue", "utility", "driving iron"})) return "Hybrids & Utilities";
    if (contains_any({"pw", "gw", "sw", "lw", "wedge", "\u00b0", "deg", "pitching", "gap", "sand", "lob"}))
        return "Wedges";
    std::string number = trim(name);
    if (number.ends_with("\u00b0")) number.resize(number.size() - std::string("\u00b0").size());
    if (!number.empty() && number.size() < 10 && std::all_of(number.begin(), number.end(), [](char c) {
            return c >= '0' && c <= '9';
        })) {
        const int value = std::stoi(number);
        if (value >= 44 && value <= 72) return "Wedges";
    }
    return "Irons";
}

bool is_default_club(const std::string& name) {
    return std::find(DEFAULT_CLUBS.begin(), DEFAULT_CLUBS.end(), name) != DEFAULT_CLUBS.end();
}

bool EquipmentState::has_club(const std::string& name) const {
    return std::find(clubs.begin(), clubs.end(), name) != clubs.end();
}

const Json* EquipmentState::get_bag_club(const std::string& name) const {
    for (const Json& record : bag) {
        const Json* record_name = find_member(record, "name");
        if (record_name != nullptr && record_name->is_string() && record_name->get_ref<const std::string&>() == name)
            return &record;
    }
    return nullptr;
}

Json* EquipmentState::get_bag_club(const std::string& name) {
    return const_cast<Json*>(static_cast<const EquipmentState*>(this)->get_bag_club(name));
}

std::vector<std::string> EquipmentState::custom_clubs() const {
    std::vector<std::string> custom;
    for (const auto& club : clubs) {
        if (!is_default_club(club)) custom.push_back(club);
    }
    return custom;
}

} // namespace twk
