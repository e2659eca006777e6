/*
 * Builds the Big numbers page. tiles() turns the current shot's values into sixteen labelled tiles
 * with status words and colours, grid() sizes a four-by-four frame from the page's width and
 * height, and draw_tile paints one tile into that frame. draw_big_numbers_viewport ties them
 * together on every redraw: it paints a material background below the 52-pixel top band, then the
 * tiles in reading order, left to right and row by row. The Grid's scale u drives every pad,
 * offset and font size, so all spacing grows and shrinks with the page.
 */
#include "ui/big_numbers_page.h"

#include "ui/fonts.h"
#include "ui/materials.h"
#include "ui/number_text.h"
#include "ui/shell.h"

#include <algorithm>
#include <cmath>

namespace twk::ui {

namespace big_numbers {

namespace {

// Colours and finish of the page background, handed to material_surface when the viewport asks for
// its surface.
constexpr Material NUMBERS_MATERIAL{0x0D2732, 0x07151E, 0x0A2933, 0x091923, 0.05, 0.02, 0.015, 227};

// "12.5° R", "6.3 L": a size with one decimal, then which way. A reading that rounds to nothing
// has no side: "0.0° L" would name a direction the shot did not have.
std::string with_side(double value, const char* unit, const char* positive, const char* negative,
                      bool is_positive) {
    // The size is formatted before the test, so a reading such as -0.04 becomes "0.0" and takes no
    // side, while 0.3 gives "0.3° R" with its side.
    const std::string size = fixed(std::abs(value), 1);
    if (size == "0.0") return size + unit;
    return size + unit + " " + (is_positive ? positive : negative);
}

// A clamped reading shows "--" marked UNAVAILABLE in the muted colour, in place of a value that
// sits on the impact model's limit; otherwise the value is marked DERIVED.
Tile derived(std::string label, std::string value, std::string unit, bool clamped) {
    if (clamped) return Tile{std::move(label), "--", "", "UNAVAILABLE", ValueColour::muted, true};
    return Tile{std::move(label), std::move(value), std::move(unit), "DERIVED", ValueColour::text, false};
}

Tile not_measured(std::string label) {
    return Tile{std::move(label), "--", "", "NOT MEASURED", ValueColour::muted, true};
}

} // namespace

bool Tile::teal_status() const {
    return status == "DRAW" || status == "FADE" || status == "STRAIGHT" || status == "ON TARGET";
}

std::array<Tile, 16> tiles(const ShotValues& v, bool smash_clamped, bool left_handed) {
    const double axis = v.spin_axis;
    // A negative axis reads DRAW and a positive one FADE (with_side below names them L and R);
    // exactly zero reads STRAIGHT.
    const char* axis_status = axis < 0 ? "DRAW" : (axis > 0 ? "FADE" : "STRAIGHT");
    // The path's sign is flipped for left-handed players, so a path of -2.0 reads In-Out for a
    // left-hander and Out-In for a right-hander.
    const bool in_out = left_handed ? v.club_path < 0 : v.club_path > 0;
    // Within four either way counts as on target: offline -3.2 shows "3.2 L" with ON TARGET in the
    // plain text colour, while 5.0 shows "5.0 R" in gold with no status.
    const bool on_target = std::abs(v.offline) <= 4;
    // Spin and closure rate are truncated before formatting, so 2999.7 rpm shows as 2999 and is
    // never rounded up; OFFLINE passes !(offline < 0), so zero counts as R, though a zero size
    // drops the side anyway.
    return {{
        {"CARRY DISTANCE", fixed(v.carry, 1), "YARDS", "", ValueColour::gold, false},
        {"TOTAL DISTANCE", fixed(v.total, 1), "YARDS", "", ValueColour::text, false},
        {"BALL SPEED", fixed(v.ball_speed, 1), "MPH", "", ValueColour::text, false},
        derived("CLUB SPEED", fixed(v.club_speed, 1), "MPH", smash_clamped),
        derived("SMASH FACTOR", fixed(v.smash, 2), "RATIO", smash_clamped),
        {"LAUNCH ANGLE", fixed(v.vertical_launch, 1) + "\u00b0", "", "", ValueColour::text, false},
        {"TOTAL SPIN", fixed(std::trunc(v.total_spin), 0), "RPM", "", ValueColour::text, false},
        {"SPIN AXIS", with_side(axis, "\u00b0", "R", "L", axis > 0), "", axis_status, ValueColour::text,
         false},
        {"CLOSURE RATE", fixed(std::trunc(v.closure_rate), 0), "DEG / SEC", "DERIVED", ValueColour::text,
         false},
        {"APEX HEIGHT", fixed(v.apex * 3, 1), "FEET", "", ValueColour::text, false},
        {"CLUB PATH", with_side(v.club_path, "\u00b0", "In-Out", "Out-In", in_out), "", "DERIVED",
         ValueColour::text, false},
        {"FACE TO PATH", with_side(v.face_to_path, "\u00b0", "Open", "Closed", v.face_to_path > 0), "",
         "DERIVED", ValueColour::text, false},
        not_measured("ATTACK ANGLE"),
        not_measured("DYNAMIC LOFT"),
        {"HANG TIME", fixed(v.hang_time, 1) + "s", "", "", ValueColour::text, false},
        {"OFFLINE", with_side(v.offline, "", "R", "L", !(v.offline < 0)), "YARDS",
         on_target ? "ON TARGET" : "", on_target ? ValueColour::text : ValueColour::gold, false},
    }};
}

Grid grid(double offset_x, double avail_w, double h) {
    Grid g;
    // u is the tighter of width against 1100 and height against 720, held between 0.9 and 2.5; a
    // 1650 by 900 page gives min(1.5, 1.25) = 1.25.
    g.u = std::clamp(std::min(avail_w / 1100, h / 720), 0.9, 2.5);
    const int inset = static_cast<int>(14 * g.u);
    g.gap = static_cast<int>(12 * g.u);
    g.x0 = offset_x + inset;
    g.y0 = 58;
    const double grid_w = avail_w - 2 * inset;
    const double grid_h = (h - 16) - g.y0;
    // Four tiles and three gaps fill each axis. At u 1.25, an inset of 17 and a gap of 15 leave
    // 1616 pixels across, so tile_w = floor((1616 - 45) / 4) = 392; tile_h comes from the 826
    // pixels between y0 and 16 above the bottom and is 195. A page too small for tiles gets 0,
    // which the viewport treats as nothing to draw.
    g.tile_w = std::max(0, static_cast<int>(std::floor((grid_w - 3 * g.gap) / 4)));
    g.tile_h = std::max(0, static_cast<int>(std::floor((grid_h - 3 * g.gap) / 4)));
    // Font sizes follow u but never drop below their floors.
    g.label_pt = std::max(9, static_cast<int>(11 * g.u));
    g.status_pt = std::max(7, static_cast<int>(8 * g.u));
    g.unit_pt = std::max(8, static_cast<int>(9 * g.u));
    return g;
}

int value_size(const std::string& value, double u) {
    // Counts code points, not bytes, so "12.5° R" is seven characters and gets the largest size,
    // 38 points at u 1.25; longer values step down to 24u and then to 20u.
    const size_t length = character_count(value);
    if (length > 10) return std::max(15, static_cast<int>(20 * u));
    if (length > 7) return std::max(18, static_cast<int>(24 * u));
    return std::max(21, static_cast<int>(31 * u));
}

} // namespace big_numbers

namespace {

using big_numbers::Grid;
using big_numbers::Tile;
using big_numbers::ValueColour;

// ValueColour::text, and any value the switch does not list, falls through to TEXT.
const char* value_colour(ValueColour colour) {
    switch (colour) {
    case ValueColour::muted:
        return big_numbers::MUTED;
    case ValueColour::gold:
        return big_numbers::GOLD_LIGHT;
    case ValueColour::text:
        break;
    }
    return big_numbers::TEXT;
}

void draw_tile(Canvas& canvas, Shell& shell, const Grid& g, int i, const Tile& tile) {
    namespace bn = big_numbers;
    TextMeasure& measure = shell.text();
    const double left = g.left(i), top = g.top(i), right = left + g.tile_w, bottom = top + g.tile_h;
    canvas.rectangle(left, top, right, bottom, tile.unavailable ? bn::UNAVAILABLE_TILE : bn::TILE);
    canvas.rectangle(left, bottom - 1, right, bottom,
                     tile.unavailable ? bn::UNAVAILABLE_RULE : bn::TILE_RULE);

    // The pad and all offsets are truncated to whole pixels after scaling by u; room is the width
    // left between the two pads, and every string on the tile is fitted to it.
    const double pad = static_cast<int>(15 * g.u);
    const double room = right - left - 2 * pad;
    const double label_y = top + static_cast<int>(17 * g.u);
    const Font label_font{ui_font(), static_cast<double>(g.label_pt), true};
    const std::string label = measure.fit(canvas, tile.label, label_font, room);
    canvas.text(left + pad, label_y, label, label_font, tile.unavailable ? bn::UNAVAILABLE_LABEL : bn::LABEL,
                Anchor::w);
    if (!tile.status.empty()) {
        const Font status_font{ui_font(), static_cast<double>(g.status_pt), true};
        const double label_right = left + pad + measure.width(canvas, label, label_font);
        const double status_w = measure.width(canvas, tile.status, status_font);
        // A status that would run into its label reads on the line under it instead.
        const bool beside = right - pad - status_w >= label_right + 6;
        const double status_y = beside ? label_y : label_y + canvas.line_height(label_font);
        const std::string colour =
            tile.teal_status() ? bn::TEAL_TEXT : (tile.unavailable ? bn::UNAVAILABLE_STATUS : bn::MUTED);
        // A status placed beside its label already fits, so only a status moved to the line below
        // is fitted to the room.
        canvas.text(right - pad, status_y,
                    beside ? tile.status : measure.fit(canvas, tile.status, status_font, room), status_font,
                    colour, Anchor::e);
    }

    const double centre_x = (left + right) / 2;
    // The value's centre sits a little below the middle of the tile, and the unit sits 32u pixels
    // below that.
    const double value_y = top + 0.55 * g.tile_h;
    const Font value_font{ui_font(), static_cast<double>(big_numbers::value_size(tile.value, g.u)), true};
    canvas.text(centre_x, value_y, measure.fit(canvas, tile.value, value_font, room), value_font,
                value_colour(tile.colour), Anchor::center);
    if (!tile.unit.empty()) {
        const Font unit_font{ui_font(), static_cast<double>(g.unit_pt), true};
        canvas.text(centre_x, value_y + static_cast<int>(32 * g.u),
                    measure.fit(canvas, tile.unit, unit_font, room), unit_font,
                    tile.unavailable ? bn::UNAVAILABLE_LABEL : bn::MUTED, Anchor::center);
    }
}

} // namespace

void draw_big_numbers_viewport(PageContext& page) {
    Shell& shell = page.shell;
    // The background covers the viewport under the top 52 pixels; each side is at least one pixel,
    // so a collapsed page still asks for a valid size.
    const Image material =
        shell.surfaces().get("numbers.page", std::max(1, static_cast<int>(page.avail_w)),
                             std::max(1, static_cast<int>(page.h - 52)), [](int w, int h) {
                                 return material_surface(w, h, big_numbers::NUMBERS_MATERIAL);
                             });
    page.canvas.image(page.offset_x, 52, material, Anchor::nw);
    const Grid g = big_numbers::grid(page.offset_x, page.avail_w, page.h);
    // A page too small for any tile keeps only its background.
    if (g.tile_w <= 0 || g.tile_h <= 0) return;
    const auto tiles =
        big_numbers::tiles(page.values, page.smash_clamped, shell.model().equipment.is_left_handed);
    for (int i = 0; i < 16; ++i)
        draw_tile(page.canvas, shell, g, i, tiles[static_cast<size_t>(i)]);
}

Page big_numbers_page() {
    return Page{.view = View::big_numbers, .name = "Big numbers", .draw = draw_big_numbers_viewport};
}

} // namespace twk::ui
