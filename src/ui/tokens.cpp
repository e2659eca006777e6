#include "ui/tokens.h"

#include "core/text.h"

#include <algorithm>
#include <array>

namespace twk::ui::tokens {

std::string role_for(std::string_view name) {
    std::string key = to_lower_ascii(trim(std::string(name)));
    std::replace_if(
        key.begin(), key.end(), [](char c) { return c == '-' || c == ' '; }, '_');
    struct Group {
        std::array<const char*, 6> names;
        const char* color;
    };
    static constexpr std::array<Group, 5> groups = {{
        {{"hero", "current", "selected", "active", "primary", "action"}, GOLD},
        {{"chart", "geometry", "technical", "path", "analysis", "guide"}, TEAL_LINE},
        {{"positive", "success", "ready", "", "", ""}, SUCCESS},
        {{"danger", "negative", "error", "", "", ""}, DANGER},
        {{"muted", "context", "secondary", "caption", "unit", ""}, TEXT_3},
    }};
    for (const Group& group : groups) {
        for (const char* candidate : group.names) {
            if (*candidate != '\0' && key == candidate) return group.color;
        }
    }
    return HAIRLINE;
}

} // namespace twk::ui::tokens
