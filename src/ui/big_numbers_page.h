#pragma once

#include "ui/pages.h"
#include "ui/shot_values.h"

#include <array>
#include <string>

namespace twk::ui {

// The current shot as sixteen large tiles, readable from the hitting position.
Page big_numbers_page();
void draw_big_numbers_viewport(PageContext& page);

namespace big_numbers {

inline constexpr const char* TILE = "#0E2631";
inline constexpr const char* UNAVAILABLE_TILE = "#0B2029";
inline constexpr const char* TEXT = "#F0F2EF";
inline constexpr const char* MUTED = "#7B929A";
inline constexpr const char* LABEL = "#90A6AC";
inline constexpr const char* GOLD_LIGHT = "#E3BC70";
inline constexpr const char* TEAL_TEXT = "#78C4C1";
inline constexpr const char* UNAVAILABLE_LABEL = "#788D94";
inline constexpr const char* UNAVAILABLE_STATUS = "#667D85";
inline constexpr const char* TILE_RULE = "#29434E";
inline constexpr const char* UNAVAILABLE_RULE = "#28414B";

enum class ValueColour { text, muted, gold };

struct Tile {
    std::string label;
    std::string value;
    std::string unit;   // "" without a unit
    std::string status; // "" without a status
    ValueColour colour = ValueColour::text;
    bool unavailable = false;
    // "DRAW", "FADE", "STRAIGHT" and "ON TARGET" read in teal.
    bool teal_status() const;
};

// The sixteen tiles in reading order. smash_clamped says the shot's smash and club speed sit on
// a limit of the impact model (false without a shot).
std::array<Tile, 16> tiles(const ShotValues& values, bool smash_clamped, bool left_handed);

// The tiles' frame for a page size.
struct Grid {
    double u = 0.9;
    double x0 = 0, y0 = 58;
    int tile_w = 0, tile_h = 0, gap = 0;
    int label_pt = 9, status_pt = 7, unit_pt = 8;
    // The tile's top-left corner.
    double left(int i) const { return x0 + (i % 4) * (tile_w + gap); }
    double top(int i) const { return y0 + (i / 4) * (tile_h + gap); }
};
Grid grid(double offset_x, double avail_w, double h);

// The value's size in points by its length in characters.
int value_size(const std::string& value, double u);

} // namespace big_numbers

} // namespace twk::ui
