/*
 * Turns club names into comparable keys and matches a simulator's club name to one club in the
 * golfer's bag. club_key lowercases and trims the name, then tries in turn iron, wood and hybrid
 * patterns, a two-digit wedge loft, full wedge names and short aliases. Any other name returns as
 * the lowercased text itself. match_gspro_club compares keys and, for wedges, falls back to
 * finding the loft digits in the bag names.
 */
#include "shots/club_match.h"

#include "core/text.h"

#include <algorithm>
#include <regex>

namespace twk {

namespace {

// Drops leading zeros, so "07" becomes "7".
std::string number_text(const std::string& digits) {
    return std::to_string(std::stoi(digits));
}

const std::regex& wedge_pattern() {
    // Two digits at the start or after a non-digit, an optional "deg" or degree sign, and then
    // the word wedge, a "w" that ends a word, or the end of the name.
    static const std::regex pattern(
        R"((?:^|[^0-9])([0-9]{2})(?:\s*(?:deg|\xC2\xB0))?(?:\s*wedge|\s*w(?![a-z0-9_])|$))");
    return pattern;
}

} // namespace

std::optional<std::string> club_key(const std::string& name) {
    // Because the name is lowercased first, "3W" and "3w" give the same key.
    const std::string key = to_lower_ascii(trim(name));
    if (key.empty()) return std::nullopt;
    std::smatch match;

    static const std::regex iron(R"(^([0-9]{1,2})\s*(?:i|iron)?$)");
    static const std::regex iron_first(R"(^iron\s*([0-9]{1,2})$)");
    if (std::regex_match(key, match, iron) || std::regex_match(key, match, iron_first))
        return number_text(match[1]) + " iron";

    static const std::regex wood(R"(^([0-9])\s*(?:w|wood)$)");
    static const std::regex wood_first(R"(^(?:wood|fairway)\s*([0-9])$)");
    if (std::regex_match(key, match, wood) || std::regex_match(key, match, wood_first))
        return std::string(match[1]) + " wood";

    static const std::regex hybrid(R"(^([0-9])\s*(?:h|hybrid)$)");
    static const std::regex hybrid_first(R"(^hybrid\s*([0-9])$)");
    if (std::regex_match(key, match, hybrid) || std::regex_match(key, match, hybrid_first))
        return std::string(match[1]) + " hybrid";

    // Examples: "56°", "56 deg wedge" and "52w" give "wedge 56", "wedge 56" and "wedge 52".
    if (std::regex_search(key, match, wedge_pattern())) return "wedge " + std::string(match[1]);

    // Full wedge names match as a prefix, so "sand wedge extra" gives "sand wedge".
    for (const char* phrase : {"pitching wedge", "gap wedge", "sand wedge", "lob wedge"}) {
        if (key.starts_with(phrase)) return std::string(phrase);
    }
    static const std::pair<const char*, const char*> aliases[] = {
        {"driver", "driver"}, {"drvr", "driver"},   {"drv", "driver"},   {"pw", "pitching wedge"},
        {"gw", "gap wedge"},  {"sw", "sand wedge"}, {"lw", "lob wedge"}, {"3w", "3 wood"},
        {"5w", "5 wood"},     {"7w", "7 wood"},     {"3h", "3 hybrid"},  {"4h", "4 hybrid"},
        {"5h", "5 hybrid"},
    };
    for (const auto& [alias, canonical] : aliases) {
        if (key == alias) return std::string(canonical);
    }
    // Unrecognised names still compare without regard to case or surrounding spaces.
    return key;
}

std::optional<std::string> match_gspro_club(const std::string& raw_name,
                                            const std::vector<std::string>& bag_names) {
    if (trim(raw_name).empty() || bag_names.empty()) return std::nullopt;
    const auto key = club_key(raw_name);
    if (!key) return std::nullopt;

    std::vector<std::string> hits;
    for (const auto& name : bag_names) {
        if (club_key(name) == key) hits.push_back(name);
    }
    // A club is returned only when exactly one bag name has the same key; none or several fall
    // through.
    if (hits.size() == 1) return hits.front();

    if (key->starts_with("wedge ")) {
        const std::string digits = key->substr(6);
        // The second pass also accepts bag names where the loft digits stand alone, followed by a
        // "w" or the end of the name. Repeated names count once, so a bag holding "56w" twice
        // gives two hits in the first pass but one here.
        const std::regex digits_then_w("(?:^|[^0-9])" + digits + R"((?:\s*w|$))");
        hits.clear();
        for (const auto& name : bag_names) {
            const bool same_key = club_key(name) == key;
            if ((same_key || std::regex_search(to_lower_ascii(name), digits_then_w)) &&
                std::find(hits.begin(), hits.end(), name) == hits.end())
                hits.push_back(name);
        }
        if (hits.size() == 1) return hits.front();
    }
    return std::nullopt;
}

} // namespace twk
