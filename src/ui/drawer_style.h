#pragma once

// The colours of the recent-shots drawer and the two menus it opens.
namespace twk::ui::drawer_style {

inline constexpr const char* ROW = "#0D1F29";
inline constexpr const char* SELECTED = "#18313A";
inline constexpr const char* LINE = "#24434C";
inline constexpr const char* NEW_BUTTON = "#10252E";
inline constexpr const char* TAB = "#272829";
inline constexpr const char* MENU_BG = "#0B1D27";
inline constexpr const char* MENU_SHADOW = "#08090C";

} // namespace twk::ui::drawer_style
