#pragma once

#include <string>
#include <string_view>

// The approved palette of the desktop: gold marks the current or active thing, teal marks
// analytical geometry, slate marks secondary text.
namespace twk::ui::tokens {

inline constexpr const char* GOLD = "#D4A24F";
inline constexpr const char* GOLD_LIGHT = "#E3BC70";
inline constexpr const char* BRONZE = "#A7793A";
inline constexpr const char* TEAL = "#32979A";
inline constexpr const char* TEAL_LINE = "#58B7B4";
inline constexpr const char* TEAL_TEXT = "#78C4C1";
inline constexpr const char* TEAL_SOFT = "#698E96";
inline constexpr const char* PAGE_BG = "#0A2029";
inline constexpr const char* RAIL_BG = "#081923";
inline constexpr const char* SIDEBAR_BG = "#091B24";
inline constexpr const char* SURFACE = "#0D2731";
inline constexpr const char* SURFACE_2 = "#15333D";
inline constexpr const char* ACTIVE_BG = "#18313A";
inline constexpr const char* SECTION_BG = "#173B42";
inline constexpr const char* HAIRLINE = "#2A4C55";
inline constexpr const char* GUIDE = "#456D76";
inline constexpr const char* TEXT = "#F3F6FA";
inline constexpr const char* TEXT_2 = "#B3BEC2";
inline constexpr const char* TEXT_3 = "#70868C";
inline constexpr const char* SUCCESS = "#39A879";
inline constexpr const char* DANGER = "#E34A4A";

inline constexpr int NAV_RAIL_W = 64;
inline constexpr int COLLAPSED_GUTTER_W = 28;

// What a colour says: gold marks the current or active thing, teal analytical geometry,
// success and danger their states, slate secondary text; everything else is structure.
enum class Role {
    hero,
    current,
    selected,
    active,
    primary,
    action,
    chart,
    geometry,
    technical,
    path,
    analysis,
    guide,
    positive,
    success,
    ready,
    danger,
    negative,
    error,
    muted,
    context,
    secondary,
    caption,
    unit,
    structure,
};

const char* role_for(Role role);
// A role by a name from outside the program: trimmed, lower-cased, "-" and blanks read as
// "_". Unknown names are structure.
Role role_named(std::string_view name);

} // namespace twk::ui::tokens
