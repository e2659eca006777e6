/*
 * Maps each token role to a palette colour and reads roles from outside text. role_for sorts the
 * roles into gold, teal line, success, danger and slate text, and anything else gets the hairline
 * colour. role_named normalises the name and scans a fixed list of 23 names. Structure is not in
 * that list, so "structure" and every unknown name come back as structure.
 */
#include "ui/tokens.h"

#include "core/text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace twk::ui::tokens {

const char* role_for(Role role) {
    switch (role) {
    case Role::hero:
    case Role::current:
    case Role::selected:
    case Role::active:
    case Role::primary:
    case Role::action:
        return GOLD;
    case Role::chart:
    case Role::geometry:
    case Role::technical:
    case Role::path:
    case Role::analysis:
    case Role::guide:
        return TEAL_LINE;
    case Role::positive:
    case Role::success:
    case Role::ready:
        return SUCCESS;
    case Role::danger:
    case Role::negative:
    case Role::error:
        return DANGER;
    case Role::muted:
    case Role::context:
    case Role::secondary:
    case Role::caption:
    case Role::unit:
        return TEXT_3;
    case Role::structure:
        break;
    }
    // Reached by structure, which breaks out of the switch, and by any value outside the named
    // cases.
    return HAIRLINE;
}

Role role_named(std::string_view name) {
    std::string key = to_lower_ascii(trim(name));
    // E.g. " Muted " becomes "muted" and matches. No listed name holds an underscore, so a name
    // with a dash or blank inside ends as structure.
    std::replace_if(
        key.begin(), key.end(), [](char c) { return c == '-' || c == ' '; }, '_');
    static constexpr std::array<std::pair<std::string_view, Role>, 23> names = {{
        {"hero", Role::hero},         {"current", Role::current},   {"selected", Role::selected},
        {"active", Role::active},     {"primary", Role::primary},   {"action", Role::action},
        {"chart", Role::chart},       {"geometry", Role::geometry}, {"technical", Role::technical},
        {"path", Role::path},         {"analysis", Role::analysis}, {"guide", Role::guide},
        {"positive", Role::positive}, {"success", Role::success},   {"ready", Role::ready},
        {"danger", Role::danger},     {"negative", Role::negative}, {"error", Role::error},
        {"muted", Role::muted},       {"context", Role::context},   {"secondary", Role::secondary},
        {"caption", Role::caption},   {"unit", Role::unit},
    }};
    for (const auto& [text, role] : names) {
        if (key == text) return role;
    }
    return Role::structure;
}

} // namespace twk::ui::tokens
