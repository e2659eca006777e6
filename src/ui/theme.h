#pragma once

#include <string>
#include <string_view>

namespace twk::ui::theme {

// The legacy colour roles (BG, SURFACE, ACCENT, ...). Pages drawn inside the page palette see
// other values for a while, so the roles are looked up, not baked in.
std::string color(std::string_view role);
bool has(std::string_view role);
void set(std::string_view role, std::string value);
void erase(std::string_view role);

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
