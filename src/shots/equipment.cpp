/*
 * Defines the default club list and bag, guesses a bag category from a club name, picks chart
 * colours for clubs and club-ball series, and gives lookups on EquipmentState. A "club · ball"
 * colour is the club's own colour scaled channel by channel by a factor picked from the ball, so a
 * club's balls share its hue at different brightness. Bag records are JSON objects found by their
 * "name" member.
 */
#include "shots/equipment.h"

#include "core/text.h"

#include <algorithm>
#include <cstdio>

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
    // The rows follow DEFAULT_CLUBS name for name and in the same order, so the default bag and
    // club list match one to one; every record also gets brand "Generic".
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
    // The tests run in this order and the first hit wins, so "Blade Wedge" is filed as a Putter
    // because "blade" is tested before "wedge".
    if (contains_any({"putter", "blade", "mallet"})) return "Putter";
    if (contains_any({"driver", "wood", "mini"})) return "Woods & Drivers";
    if (contains_any({"hybrid", "rescue", "utility", "driving iron"})) return "Hybrids & Utilities";
    // These are substring tests, so any name containing "gap", "sand", "deg" or a degree sign
    // lands in Wedges.
    if (contains_any({"pw", "gw", "sw", "lw", "wedge", "\u00b0", "deg", "pitching", "gap", "sand", "lob"}))
        return "Wedges";
    std::string number = trim(name);
    if (number.ends_with("\u00b0")) number.resize(number.size() - std::string("\u00b0").size());
    // A name made only of digits is read as a loft: "52" gives Wedges, "7" or "30" fall through to
    // Irons. The length limit keeps stoi within int range.
    if (!number.empty() && number.size() < 10 &&
        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int value = std::stoi(number);
        if (value >= 44 && value <= 72) return "Wedges";
    }
    // Everything unmatched defaults to Irons, including an empty name.
    return "Irons";
}

namespace {
// COLOUR_ORDER is DEFAULT_CLUBS without the Putter, paired index for index with the 14 COLOUR_RAMP
// entries running from cool to warm.
const std::vector<std::string> COLOUR_ORDER = {"Driver", "3 Wood", "5 Wood", "3 Hybrid", "4 Iron",
                                               "5 Iron", "6 Iron", "7 Iron", "8 Iron",   "9 Iron",
                                               "PW",     "GW",     "SW",     "LW"};
const std::vector<std::string> COLOUR_RAMP = {"#7FB3C8", "#84BBC0", "#89C2B4", "#8FC9A6", "#96CE99",
                                              "#A5D394", "#B7D690", "#C9D78D", "#D8D28A", "#E0C689",
                                              "#E4B788", "#E6A587", "#E59187", "#E27D88"};

// The sum of the character codes of a text, as the colour rules count them (code points).
long long code_point_sum(const std::string& text) {
    long long sum = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    // The lead byte alone picks the length: 0xF0 and up takes four bytes, 0xE0 three, 0xC0 two. A
    // lead byte without enough bytes after it is summed as its raw value and steps one byte.
    // Example: "°" is C2 B0, giving (0x02 << 6) | 0x30 = 0xB0 = 176.
    for (size_t i = 0; i < n;) {
        unsigned cp = p[i];
        size_t length = 1;
        if (cp >= 0xF0 && i + 3 < n) {
            cp = ((cp & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) | ((p[i + 2] & 0x3Fu) << 6) |
                 (p[i + 3] & 0x3Fu);
            length = 4;
        } else if (cp >= 0xE0 && i + 2 < n) {
            cp = ((cp & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            length = 3;
        } else if (cp >= 0xC0 && i + 1 < n) {
            cp = ((cp & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
            length = 2;
        }
        sum += cp;
        i += length;
    }
    return sum;
}

} // namespace

std::string get_club_color(const std::string& name, const std::vector<std::string>& balls) {
    // The name splits at the first space, middle dot, space; the club part before it is coloured
    // on its own.
    static const std::string separator = " \u00b7 ";
    if (const size_t at = name.find(separator); at != std::string::npos) {
        const std::string club = name.substr(0, at);
        const std::string ball = name.substr(at + separator.size());
        static const double factors[] = {0.78, 1.15, 0.62, 1.3, 0.5, 0.9};
        double factor = 0.0;
        const auto position = std::find(balls.begin(), balls.end(), ball);
        // "no ball" always takes the sixth factor, 0.9. Listed balls cycle through the first five
        // by position, so the sixth listed ball reuses the first's 0.78. Unlisted balls pick by
        // code-point sum modulo 5.
        if (ball == "no ball") {
            factor = factors[5];
        } else if (position != balls.end()) {
            factor = factors[(position - balls.begin()) % 5];
        } else {
            factor = factors[code_point_sum(ball) % 5];
        }
        // The club part holds no separator, so this recursive call always takes the plain lookup
        // below.
        const std::string base = get_club_color(club, balls);
        const auto channel = [&](int offset) {
            // Channels are the hex pairs at offsets 1, 3 and 5 of "#RRGGBB". For "#7FB3C8" with
            // factor 0.5: 127→63, 179→89, 200→100, giving "#3F5964". The clamp keeps factors above
            // 1 within 255.
            const int value = std::stoi(base.substr(static_cast<size_t>(1 + 2 * offset), 2), nullptr, 16);
            return std::clamp(static_cast<int>(value * factor), 0, 255);
        };
        char text[8];
        // Eight bytes hold "#", six hex digits and the terminator.
        std::snprintf(text, sizeof text, "#%02X%02X%02X", channel(0), channel(1), channel(2));
        return text;
    }
    const auto found = std::find(COLOUR_ORDER.begin(), COLOUR_ORDER.end(), name);
    if (found != COLOUR_ORDER.end()) return COLOUR_RAMP[static_cast<size_t>(found - COLOUR_ORDER.begin())];
    // Names outside the order still get a ramp colour from their code-point sum modulo 14, so a
    // given name always gets the same colour.
    return COLOUR_RAMP[static_cast<size_t>(code_point_sum(name) % 14)];
}

bool is_default_club(const std::string& name) {
    return std::find(DEFAULT_CLUBS.begin(), DEFAULT_CLUBS.end(), name) != DEFAULT_CLUBS.end();
}

bool EquipmentState::has_club(const std::string& name) const {
    return std::find(clubs.begin(), clubs.end(), name) != clubs.end();
}

const Json* EquipmentState::get_bag_club(const std::string& name) const {
    // Records without a string "name" are skipped; when names repeat, the first record in bag
    // order is returned.
    for (const Json& record : bag) {
        const Json* record_name = find_member(record, "name");
        if (record_name != nullptr && record_name->is_string() &&
            record_name->get_ref<const std::string&>() == name)
            return &record;
    }
    return nullptr;
}

Json* EquipmentState::get_bag_club(const std::string& name) {
    // Reuses the const search and removes const from its result; the record belongs to this
    // non-const object.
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
