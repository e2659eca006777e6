/*
 * Keeps one colour per theme role in a table built on first use, so color, has, set and erase all
 * read and write the same slots through slot(). A role given no default starts empty: color()
 * returns an empty string and has() false until set() fills it. The rail width is one shared value
 * that RailWidthScope swaps in and puts back when it ends, so nested scopes unwind in reverse
 * order.
 */
#include "ui/theme.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

namespace twk::ui::theme {

namespace {

using Table = std::array<std::optional<std::string>, ROLE_COUNT>;

Table& roles() {
    // Built once, on the first call; GOOD and GOLD get no entry here and stay empty until set.
    static Table table = [] {
        Table defaults;
        for (const auto& [role, value] : std::initializer_list<std::pair<Role, const char*>>{
                 {Role::BG, "#0E1013"},
                 {Role::RAIL, "#121418"},
                 {Role::SURFACE, "#16191E"},
                 {Role::SURFACE_2, "#1D2127"},
                 {Role::HAIRLINE, "#252A32"},
                 {Role::TEXT, "#F2F4F7"},
                 {Role::TEXT_2, "#9BA3AF"},
                 {Role::TEXT_3, "#646C79"},
                 {Role::ACCENT_DEEP, "#22402C"},
                 {Role::ACCENT, "#4C8C5E"},
                 {Role::ACCENT_LINE, "#6FA880"},
                 {Role::ACCENT_TEXT, "#9CC9AC"},
                 {Role::WARN, "#F5A524"},
                 {Role::DANGER, "#F04438"},
                 {Role::GUIDE, "#3A424E"},
                 {Role::MUTED, "#646C79"},
             })
            defaults[static_cast<size_t>(role)] = value;
        return defaults;
    }();
    return table;
}

std::optional<std::string>& slot(Role role) {
    return roles()[static_cast<size_t>(role)];
}

int current_rail_w = RAIL_W;
} // namespace

std::string color(Role role) {
    return slot(role).value_or(std::string());
}

bool has(Role role) {
    return slot(role).has_value();
}

void set(Role role, std::string value) {
    slot(role) = std::move(value);
}

void erase(Role role) {
    slot(role).reset();
}

int rail_w() {
    return current_rail_w;
}

RailWidthScope::RailWidthScope(int width) : previous_(current_rail_w) {
    // The constructor has already saved the old width in previous_, which the destructor restores
    // even when drawing throws.
    current_rail_w = width;
}
RailWidthScope::~RailWidthScope() {
    current_rail_w = previous_;
}

} // namespace twk::ui::theme
