#pragma once

#include "analytics/club_stats.h"
#include "core/json.h"
#include "ui/canvas.h"
#include "ui/hit_rects.h"
#include "ui/pages.h"
#include "ui/theme.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace twk::ui {

// The table's eighteen columns, in the order they stand left to right.
enum class TableColumn {
    index,
    excluded,
    club,
    carry,
    total,
    ball_speed,
    club_speed,
    smash,
    launch,
    push_pull,
    spin,
    sidespin,
    axis,
    path,
    face,
    apex,
    descent,
    offline,
};
inline constexpr size_t TABLE_COLUMN_COUNT = 18;

// "index", "carry", "push_pull": the name a column goes by outside the program.
std::string_view column_key(TableColumn column);

// The shot table's view state; none of it is saved.
struct ShotTableState {
    TableColumn table_sort_col = TableColumn::index;
    bool table_sort_asc = true;
    int table_scroll_offset = 0; // first visible row of the sorted list
};

// What the table registered on its last redraw: each drawn header with its column, and each
// visible row's exclusion cell and whole row with the shot's index in the session.
struct ShotTableHits {
    std::vector<HitItem<TableColumn>> table_header_rects;
    std::vector<HitItem<size_t>> table_checkbox_rects;
    std::vector<HitItem<size_t>> table_row_rects;
};

// The sortable table of the session's shots.
Page shot_table_page();
void draw_shot_table_viewport(PageContext& page);

// The table's clicks, in this order: an exclusion cell flips the shot's exclusion and saves,
// a header sorts by its column (or turns the direction round), a row makes its shot current.
// True when the click landed on one of them.
bool handle_shot_table_click(Shell& shell, double x, double y);

// How many times the table read the session's shots since the start: tests and benchmarks
// watch it.
unsigned long long shot_table_rows_read(Shell& shell);

// The table's own colours: while it draws, the theme's roles take these values.
class TablePaletteScope {
public:
    TablePaletteScope();
    ~TablePaletteScope();
    TablePaletteScope(const TablePaletteScope&) = delete;
    TablePaletteScope& operator=(const TablePaletteScope&) = delete;

private:
    std::array<std::pair<theme::Role, std::optional<std::string>>, 14> saved_;
};

// What the table shows, worked out without drawing.
namespace table {

inline constexpr const char* HEADER_BAND = "#122C37";
inline constexpr const char* SELECTED_ROW = "#1B2E33";
inline constexpr const char* ODD_ROW = "#132E39";
inline constexpr const char* ROW_RULE = "#2A444D";
// The wheel stops when the last eight shots are the first rows shown.
inline constexpr int WHEEL_ROWS = 8;
// Every text sits this far inside its column's edge.
inline constexpr double CELL_INSET = 9;
// A left-aligned text stops this short of its column's right edge and a centred one this short
// of either edge. A right-aligned text may reach its left edge: the column before keeps its own
// texts that far clear of it.
inline constexpr double LEFT_SPARE = 3;
inline constexpr double CENTRE_SPARE = 1;

enum class Align { center, left, right };

struct Column {
    TableColumn key;
    const char* title;
    const char* unit; // "" without a unit line
    int width;        // at a table 1164 pixels wide or narrower
    Align align;
};
const std::array<Column, TABLE_COLUMN_COUNT>& table_columns();
const Column& column(TableColumn key);

// One shot as the table shows it, read once from its aim-corrected view: every column's
// number with the defaults applied (finite, so sorting is always well defined).
struct Row {
    size_t position = 0; // in the session
    bool excluded = false;
    bool clamped = false; // smash and club speed sit on a limit of the impact model
    std::optional<std::string> club;
    std::array<double, TABLE_COLUMN_COUNT> values{};
    double value(TableColumn key) const { return values[static_cast<size_t>(key)]; }
};

// stored is the record as saved (exclusion and the smash check read it), view its
// aim-corrected copy.
Row read_row(const Json& stored, const Json& view, size_t position, bool left_handed);

// "+2.4", "-1.0", "+0.0": a leading "+" at 0 or above.
std::string signed_text(double value, int decimals);
// The text of one cell: "#3", "×" or "✓", the club ("Club" without one), the numbers in
// their formats, "--" for club speed and smash of a clamped shot.
std::string cell_text(const Row& row, TableColumn key);

// The session positions of the rows sorted by the column, ties in session order.
std::vector<size_t> sorted_order(const std::vector<Row>& rows, TableColumn key, bool ascending);

// The summary's items for the averages: carry and ball speed, club speed and smash unless
// every shot is clamped, launch, spin, apex and offline.
std::vector<std::string> summary_items(const SessionAverages& averages, bool all_clamped);
// As many whole items as fit the width, from the first, joined by "   ·   ".
std::string fitted_summary(const std::vector<std::string>& items, double room,
                           const std::function<double(std::string_view)>& width);

// The table's frame for a page size.
struct Layout {
    double u = 0.9; // scale of the bands and rows
    double q = 0.9; // scale of the texts
    double x1 = 0, x2 = 0;
    double summary_top = 60, summary_bottom = 0;
    double header_top = 0, header_bottom = 0;
    double rows_top = 0;
    double row_h = 0;
    int visible_rows = 1;
    int title_pt = 9;   // "Session · n shots", bold
    int items_pt = 8;   // the summary's items
    int header_pt = 8;  // column titles, bold
    int unit_pt = 7;    // unit lines
    int arrow_pt = 6;   // "▲" and "▼", bold
    int cell_pt = 8;    // cells
    int mark_pt = 8;    // the exclusion mark, bold
    double scale = 1.0; // column widths over their base widths
};
Layout table_layout(double offset_x, double avail_w, double h);

struct ColumnBox {
    TableColumn key;
    double x1 = 0, x2 = 0;
    bool cut = false; // narrower than its scaled width: it reached the table's right edge
};
// The columns laid out from the left edge, each cut at the right edge. A column with no width
// left is not there; nor is a cut one narrower than need(column) says its texts take.
std::vector<ColumnBox> column_boxes(const Layout& layout, const std::function<double(TableColumn)>& need);

// The centres of a header's title and unit lines: 13 and 28 pixels below the band's top
// while texts that tall fit there, else stacked in the middle of the band.
struct HeaderLines {
    double title_y = 0;
    double unit_y = 0;
};
HeaderLines header_lines(const Layout& layout, double title_height, double unit_height);

// Where a text of the column is anchored, and the room it has.
double text_x(const ColumnBox& box, Align align);
double text_room(const ColumnBox& box, Align align);
// What a column's width gives up around its texts.
double text_overhead(Align align);

// The first row shown: the offset kept within the wheel's limit for that many shots.
int clamped_offset(int offset, size_t shots);

} // namespace table

} // namespace twk::ui
