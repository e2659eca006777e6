#pragma once

#include <string>

namespace twk::ui::theme {

// The legacy colour roles. GOOD and GOLD exist only while a page draws in the page palette.
enum class Role {
    BG,
    RAIL,
    SURFACE,
    SURFACE_2,
    HAIRLINE,
    TEXT,
    TEXT_2,
    TEXT_3,
    ACCENT_DEEP,
    ACCENT,
    ACCENT_LINE,
    ACCENT_TEXT,
    GOOD,
    WARN,
    DANGER,
    GOLD,
    GUIDE,
    MUTED,
};
inline constexpr int ROLE_COUNT = static_cast<int>(Role::MUTED) + 1;

// A role's colour, empty for a role the theme does not have. Pages drawn inside the page
// palette see other values for a while, so the roles are looked up, not baked in.
std::string color(Role role);
bool has(Role role);
void set(Role role, std::string value);
void erase(Role role);

// The rail width pages start after: 64, or 92 while a redraw runs with the drawer collapsed
// (the drawer's gutter then sits beside the rail).
int rail_w();

// Makes rail_w() read a different width until the scope ends, also when drawing fails.
class RailWidthScope {
public:
    explicit RailWidthScope(int width);
    ~RailWidthScope();
    RailWidthScope(const RailWidthScope&) = delete;
    RailWidthScope& operator=(const RailWidthScope&) = delete;

private:
    int previous_;
};

inline constexpr int RAIL_W = 64;
inline constexpr int NAV_ITEM_H = 56;
inline constexpr int CORNER = 10;

} // namespace twk::ui::theme
