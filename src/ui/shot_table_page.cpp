/*
 * Builds, caches and draws the shot table page, and handles its clicks and wheel steps. memo_of
 * reads the active session into Rows and summary items once per change in session revision, active
 * session, aim offset or handedness; the sorted order, fitted summary line and widest cut-column
 * cell are cached in the same memo and rebuilt only when that rebuild or their own inputs change.
 * TableDrawing lays out the page from table_layout, keeps only the columns whose texts fit, and
 * records header, checkbox and row rectangles in ShotTableHits on every draw.
 * handle_shot_table_click reads those rectangles, so it only reaches what the last draw put on
 * screen; sort column, direction and scroll offset live in ShotTableState for as long as the
 * window lives.
 */
#include "ui/shot_table_page.h"

#include "analytics/plausibility.h"
#include "records/shot_record.h"
#include "ui/fonts.h"
#include "ui/materials.h"
#include "ui/number_text.h"
#include "ui/shell.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace twk::ui {

namespace {

using table::Align;
using table::ColumnBox;
using table::Layout;
using table::Row;
using theme::Role;

constexpr Material TABLE_MATERIAL{0x0D2732, 0x07151E, 0x0A2933, 0x091923, 0.045, 0.018, 0.014, 221};

// Role colours that TablePaletteScope puts in the theme for the length of one table draw.
constexpr std::array<std::pair<Role, const char*>, 14> TABLE_PALETTE = {{
    {Role::BG, "#091B24"},
    {Role::SURFACE, "#0E2631"},
    {Role::SURFACE_2, "#17343F"},
    {Role::HAIRLINE, "#35515B"},
    {Role::TEXT, "#F0F2EF"},
    {Role::TEXT_2, "#B5C1C5"},
    {Role::TEXT_3, "#7B929A"},
    {Role::ACCENT_DEEP, "#3A2B19"},
    {Role::ACCENT, "#D4A24F"},
    {Role::ACCENT_LINE, "#58B7B4"},
    {Role::ACCENT_TEXT, "#E3BC70"},
    {Role::WARN, "#D4A24F"},
    {Role::GUIDE, "#496F78"},
    {Role::MUTED, "#7B929A"},
}};

// Nominal widths add up to 1164, the divisor table_layout uses for scale, so on a wider page each
// column grows in proportion and the set fills the table exactly.
constexpr std::array<table::Column, TABLE_COLUMN_COUNT> COLUMNS = {{
    {TableColumn::index, "#", "", 40, Align::center},
    {TableColumn::excluded, "Excl", "", 44, Align::center},
    {TableColumn::club, "Club", "", 70, Align::left},
    {TableColumn::carry, "Carry", "yds", 68, Align::right},
    {TableColumn::total, "Total", "yds", 68, Align::right},
    {TableColumn::ball_speed, "Ball Spd", "mph", 74, Align::right},
    {TableColumn::club_speed, "Club Spd", "mph", 74, Align::right},
    {TableColumn::smash, "Smash", "", 60, Align::right},
    {TableColumn::launch, "Launch", "deg", 64, Align::right},
    {TableColumn::push_pull, "Start", "deg", 72, Align::right},
    {TableColumn::spin, "Spin", "rpm", 68, Align::right},
    {TableColumn::sidespin, "Sidespin", "rpm", 72, Align::right},
    {TableColumn::axis, "Axis", "deg", 64, Align::right},
    {TableColumn::path, "Path", "deg", 64, Align::right},
    {TableColumn::face, "Face", "deg", 64, Align::right},
    {TableColumn::apex, "Apex", "yds", 62, Align::right},
    {TableColumn::descent, "Descent", "deg", 64, Align::right},
    {TableColumn::offline, "Offline", "yds", 72, Align::right},
}};

// Indexed by slot, like COLUMNS, so the entries must follow TableColumn's order.
constexpr std::array<std::string_view, TABLE_COLUMN_COUNT> KEYS = {
    "index",     "excluded", "club",     "carry", "total", "ball_speed", "club_speed", "smash",   "launch",
    "push_pull", "spin",     "sidespin", "axis",  "path",  "face",       "apex",       "descent", "offline"};

// The enum's value is the index into COLUMNS, KEYS and Row::values.
size_t slot(TableColumn key) {
    return static_cast<size_t>(key);
}

Font font(int size, bool bold = false) {
    return Font{ui_font(), static_cast<double>(size), bold};
}

// A finite number, or the default: a damaged record must not turn a sort or a sum into NaN.
double number_or(const Json* value, double fallback) {
    if (value == nullptr) return fallback;
    const std::optional<double> number = as_number(*value);
    return number && std::isfinite(*number) ? *number : fallback;
}

// Same rule as number_or, for values already read out of a record.
double finite_or(std::optional<double> value, double fallback) {
    return value && std::isfinite(*value) ? *value : fallback;
}

// The rows read from the session, the averages of its summary and the sorted order, each kept
// until what it depends on changes: a redraw reads no shot and sorts nothing.
struct ShotTableMemo {
    // Cleared by nothing here; it becomes true after the first rebuild and stays so, with the
    // fields below deciding whether the rows still match the store.
    bool valid = false;
    unsigned long long revision = 0;
    size_t active = 0;
    double aim_offset = 0;
    bool left_handed = false;
    std::vector<Row> rows;
    std::optional<SessionAverages> averages;
    std::vector<std::string> items;
    // Counts rebuilds of the rows (not redraws); shot_table_rows_read reports it.
    unsigned long long rows_read = 0;

    // Sort cache: valid only for the key and direction below, and dropped on every rows rebuild.
    bool order_valid = false;
    TableColumn order_key = TableColumn::index;
    bool order_ascending = true;
    std::vector<size_t> order;

    // The summary line fitted to its room.
    bool summary_valid = false;
    double summary_room = 0;
    Font summary_font;
    std::string summary;

    // The widest cell of the column the right edge cuts, which decides whether it is shown.
    bool widest_valid = false;
    // A single slot: column_boxes asks for a width only for the one column that crosses the right
    // edge, so one key and font at a time is enough.
    TableColumn widest_key = TableColumn::index;
    Font widest_font;
    double widest = 0;
};

// Compares the four inputs the rows depend on; when all match, the cached rows are returned
// untouched, otherwise every row is re-read and the dependent caches are marked stale.
ShotTableMemo& memo_of(Shell& shell) {
    ShotTableMemo& memo = shell.state<ShotTableMemo>();
    ShellModel& app = shell.model();
    const unsigned long long revision = app.store.sessions().revision();
    const size_t active = app.store.active_session_index();
    const double aim_offset = app.aim.aim_offset_deg();
    const bool left_handed = app.equipment.is_left_handed;
    if (memo.valid && memo.revision == revision && memo.active == active && memo.aim_offset == aim_offset &&
        memo.left_handed == left_handed)
        return memo;

    const Json& stored = app.store.session_shots();
    DisplayShots& views = shell.shots();
    // The stored records and their display views are read in step; if their counts differ, only
    // the shots present in both become rows.
    const size_t count = stored.is_array() ? std::min(stored.size(), views.size()) : 0;
    memo.rows.clear();
    memo.rows.reserve(count);
    for (size_t i = 0; i < count; ++i)
        memo.rows.push_back(table::read_row(stored[i], views.at(i), i, left_handed));
    // Incremented once per rebuild, whatever the number of rows.
    ++memo.rows_read;

    memo.averages = app.statistics.calculate_session_averages(std::nullopt);
    // The averages leave out excluded shots; whether their club speed and smash mean anything
    // is judged over the same shots.
    const bool any_counted =
        std::any_of(memo.rows.begin(), memo.rows.end(), [](const Row& r) { return !r.excluded; });
    // True only when at least one shot counts and every counted shot is clamped. Example: three
    // rows, one excluded and two clamped gives true, so summary_items leaves out Club and Smash;
    // with every row excluded it is false.
    const bool all_clamped = any_counted && std::all_of(memo.rows.begin(), memo.rows.end(),
                                                        [](const Row& r) { return r.excluded || r.clamped; });
    memo.items =
        memo.averages ? table::summary_items(*memo.averages, all_clamped) : std::vector<std::string>{};

    memo.revision = revision;
    memo.active = active;
    memo.aim_offset = aim_offset;
    memo.left_handed = left_handed;
    memo.valid = true;
    // The order, summary and widest cell were worked out from the old rows, so each is rebuilt on
    // its next use.
    memo.order_valid = false;
    memo.summary_valid = false;
    memo.widest_valid = false;
    return memo;
}

// Sorting runs only when the rows were rebuilt or the golfer picked another column or direction;
// other redraws get the cached vector.
const std::vector<size_t>& order_of(ShotTableMemo& memo, TableColumn key, bool ascending) {
    if (!memo.order_valid || memo.order_key != key || memo.order_ascending != ascending) {
        memo.order = table::sorted_order(memo.rows, key, ascending);
        memo.order_key = key;
        memo.order_ascending = ascending;
        memo.order_valid = true;
    }
    return memo.order;
}

// Measured once per session change and column: every shot's text, so the column does not come
// and go as the table scrolls. The selected row shows a few columns in bold, so those are
// measured in both weights.
double widest_cell(ShotTableMemo& memo, Canvas& canvas, TableColumn key, const Font& cell_font,
                   bool also_bold) {
    // Reused only for the same column and the same cell font; any other request measures every row
    // again, once in the regular weight and, when asked, once in bold.
    if (memo.widest_valid && memo.widest_key == key && memo.widest_font == cell_font) return memo.widest;
    Font bold = cell_font;
    bold.bold = true;
    double widest = 0;
    for (const Row& row : memo.rows) {
        const std::string text = table::cell_text(row, key);
        widest = std::max(widest, canvas.text_width(text, cell_font));
        if (also_bold) widest = std::max(widest, canvas.text_width(text, bold));
    }
    memo.widest = widest;
    memo.widest_key = key;
    memo.widest_font = cell_font;
    memo.widest_valid = true;
    return widest;
}

// The selected row shows these cells in bold and in the warning colour.
bool marked_when_selected(TableColumn key) {
    return key == TableColumn::index || key == TableColumn::club || key == TableColumn::carry ||
           key == TableColumn::offline;
}

class TableDrawing {
public:
    TableDrawing(PageContext& page, ShotTableMemo& memo)
        : page_(page), canvas_(page.canvas), shell_(page.shell), memo_(memo),
          state_(page.shell.state<ShotTableState>()), hits_(page.shell.hits<ShotTableHits>()),
          layout_(table::table_layout(page.offset_x, page.avail_w, page.h)) {}

    void draw() {
        // Cached by SurfaceCache under one key and rebuilt only for a new size; the sizes are held
        // to at least 1 so a collapsed page still asks for a valid image.
        const Image material =
            shell_.surfaces().get("table.page", std::max(1, static_cast<int>(page_.avail_w)),
                                  std::max(1, static_cast<int>(page_.h - 52)),
                                  [](int w, int h) { return material_surface(w, h, TABLE_MATERIAL); });
        // The background begins at y 52 and runs the page's width, matching the height it was
        // built for.
        canvas_.image(page_.offset_x, 52, material, Anchor::nw);
        draw_summary();
        const std::vector<ColumnBox> boxes =
            table::column_boxes(layout_, [&](TableColumn key) { return texts_need(key); });
        draw_header(boxes);
        draw_rows(boxes);
    }

private:
    PageContext& page_;
    Canvas& canvas_;
    Shell& shell_;
    ShotTableMemo& memo_;
    ShotTableState& state_;
    ShotTableHits& hits_;
    Layout layout_;

    double width(std::string_view text, const Font& f) { return shell_.text_width(canvas_, text, f); }
    std::string fit(std::string_view text, const Font& f, double room) {
        return shell_.text().fit(canvas_, text, f, room);
    }

    // A one-pixel rule across the table. Filled, not stroked: twenty of them run the table's
    // width on every redraw, and a filled pixel row costs a fraction of a stroked path.
    void rule(double y, const std::string& colour) {
        canvas_.rectangle(layout_.x1, y, layout_.x2, y + 1, colour);
    }

    // The sort mark's width, used both when sizing a column and when leaving room beside its
    // title.
    double arrow_width() { return width("\u25b2", font(layout_.arrow_pt, true)); }

    // How wide a column must be for its title, sort mark, unit line and widest cell, with their
    // inset and spare room.
    double texts_need(TableColumn key) {
        // Takes the largest of the title (plus 5 px and the arrow on the sorted column), the unit
        // line and every shot's cell, then adds the alignment's inset and spare room.
        const table::Column& c = table::column(key);
        double widest = width(c.title, font(layout_.header_pt, true));
        if (key == state_.table_sort_col) widest += 5 + arrow_width();
        if (*c.unit != '\0') widest = std::max(widest, width(c.unit, font(layout_.unit_pt)));
        // The exclusion column draws its marks in the bold mark font and never gets the selected
        // row's bold, so it is measured once in that font.
        const bool excl = key == TableColumn::excluded;
        widest = std::max(widest, widest_cell(memo_, canvas_, key,
                                              excl ? font(layout_.mark_pt, true) : font(layout_.cell_pt),
                                              !excl && marked_when_selected(key)));
        return widest + table::text_overhead(c.align);
    }

    void draw_summary() {
        const double top = layout_.summary_top, bottom = layout_.summary_bottom, mid = (top + bottom) / 2;
        canvas_.rectangle(layout_.x1, top, layout_.x2, bottom, theme::color(Role::SURFACE));
        rule(bottom, theme::color(Role::HAIRLINE));
        // Truncated to whole pixels: q = 1.1 gives 17.6, drawn as 17.
        const double pad = static_cast<int>(16 * layout_.q);
        const double left = layout_.x1 + pad, right = layout_.x2 - pad;
        const size_t count = memo_.averages ? memo_.averages->count : 0;
        const Font title_font = font(layout_.title_pt, true);
        const std::string title =
            fit("Session \u00b7 " + std::to_string(count) + " shots", title_font, right - left);
        canvas_.text(left, mid, title, title_font, theme::color(Role::ACCENT_TEXT), Anchor::w);
        if (memo_.items.empty()) return;
        // The averages start 26 q pixels after the title actually drawn, which may be shorter than
        // the full title once fitted.
        const double items_x = left + width(title, title_font) + static_cast<int>(26 * layout_.q);
        const Font items_font = font(layout_.items_pt);
        const double room = right - items_x;
        // Only a new room or font refits the line; the rows rebuild marks it stale through
        // summary_valid.
        if (!memo_.summary_valid || memo_.summary_room != room || !(memo_.summary_font == items_font)) {
            memo_.summary = table::fitted_summary(
                memo_.items, room, [&](std::string_view text) { return width(text, items_font); });
            memo_.summary_room = room;
            memo_.summary_font = items_font;
            memo_.summary_valid = true;
        }
        if (!memo_.summary.empty())
            canvas_.text(items_x, mid, memo_.summary, items_font, theme::color(Role::TEXT_2), Anchor::w);
    }

    void draw_header(const std::vector<ColumnBox>& boxes) {
        const double top = layout_.header_top, bottom = layout_.header_bottom;
        canvas_.rectangle(layout_.x1, top, layout_.x2, bottom, table::HEADER_BAND);
        rule(bottom, theme::color(Role::HAIRLINE));
        const Font title_font = font(layout_.header_pt, true);
        const Font unit_font = font(layout_.unit_pt);
        const Font arrow_font = font(layout_.arrow_pt, true);
        const table::HeaderLines lines =
            table::header_lines(layout_, canvas_.line_height(title_font), canvas_.line_height(unit_font));
        for (const ColumnBox& box : boxes) {
            const table::Column& c = table::column(box.key);
            const bool sorted = box.key == state_.table_sort_col;
            const bool has_unit = *c.unit != '\0';
            // A title without a unit line sits in the band's middle; with one, header_lines gives
            // both heights.
            const double title_y = has_unit ? lines.title_y : (top + bottom) / 2;
            const double room = table::text_room(box, c.align);
            // The sort mark and its 5 px gap are taken from the title's room so the fitted title
            // and arrow together stay inside the box.
            const double mark_room = sorted ? 5 + arrow_width() : 0;
            const std::string title = fit(c.title, title_font, room - mark_room);
            const double title_w = width(title, title_font);
            const std::string& colour = theme::color(sorted ? Role::ACCENT_TEXT : Role::TEXT_2);
            double title_left = 0;
            switch (c.align) {
            case Align::left:
                title_left = table::text_x(box, c.align);
                break;
            case Align::right:
                title_left = table::text_x(box, c.align) - title_w;
                break;
            case Align::center:
                // The mark follows the title; a narrow column moves the pair in rather than
                // letting the mark reach the next column.
                title_left = std::max(box.x1 + table::CENTRE_SPARE,
                                      std::min(table::text_x(box, c.align) - title_w / 2,
                                               box.x2 - table::CENTRE_SPARE - mark_room - title_w));
                break;
            }
            canvas_.text(title_left, title_y, title, title_font, colour, Anchor::w);
            if (sorted) {
                const char* mark = state_.table_sort_asc ? "\u25b2" : "\u25bc";
                // In a right-aligned column the arrow goes to the title's left, because the
                // title's right end sits on the inset edge; other alignments put it after the
                // title.
                if (c.align == Align::right)
                    canvas_.text(title_left - 5, title_y, mark, arrow_font, theme::color(Role::ACCENT_LINE),
                                 Anchor::e);
                else
                    canvas_.text(title_left + title_w + 5, title_y, mark, arrow_font,
                                 theme::color(Role::ACCENT_LINE), Anchor::w);
            }
            if (has_unit) {
                const std::string unit = fit(c.unit, unit_font, room);
                canvas_.text(table::text_x(box, c.align), lines.unit_y, unit, unit_font,
                             theme::color(Role::TEXT_3), anchor_for(c.align));
            }
            // One hit rectangle per shown column covering the whole header band; its payload is
            // the column the click sorts by.
            hits_.table_header_rects.push_back({Rect{box.x1, top, box.x2, bottom}, box.key});
        }
    }

    static Anchor anchor_for(Align align) {
        switch (align) {
        case Align::left:
            return Anchor::w;
        case Align::right:
            return Anchor::e;
        case Align::center:
            break;
        }
        return Anchor::center;
    }

    void draw_rows(const std::vector<ColumnBox>& boxes) {
        const std::vector<size_t>& order = order_of(memo_, state_.table_sort_col, state_.table_sort_asc);
        // Clamped on every draw, since the session may have lost shots since the offset was set.
        state_.table_scroll_offset = table::clamped_offset(state_.table_scroll_offset, order.size());
        // A negative index means no shot is selected, so no row matches.
        const int selected = shell_.model().store.selected_shot_index();
        const Font cell_font = font(layout_.cell_pt);
        const Font bold_font = font(layout_.cell_pt, true);
        const Font mark_font = font(layout_.mark_pt, true);
        // Under the header's "#" the shot numbers read as well without their own, which the
        // longest of them needs in a narrow first column; all rows go without it then.
        bool numbers_keep_hash = true;
        // Only checked when the first shown column is the index one; otherwise the flag stays true
        // and no text is touched. Example: with 120 shots, "#120" in bold is measured against the
        // column's centred room.
        if (!boxes.empty() && boxes.front().key == TableColumn::index && !order.empty()) {
            const std::string longest = "#" + std::to_string(order.size());
            numbers_keep_hash = width(longest, bold_font) <= table::text_room(boxes.front(), Align::center);
        }
        for (int r = 0; r < layout_.visible_rows; ++r) {
            const size_t at = static_cast<size_t>(state_.table_scroll_offset) + static_cast<size_t>(r);
            if (at >= order.size()) break;
            const Row& row = memo_.rows[order[at]];
            const double top = layout_.rows_top + r * layout_.row_h, bottom = top + layout_.row_h;
            const double mid = (top + bottom) / 2;
            // Compared with the row's session position, not its place on screen, so the selection
            // follows the shot through any sort.
            const bool is_selected = selected >= 0 && static_cast<size_t>(selected) == row.position;
            // Stripes follow the screen row r rather than the shot, so they stay put while the
            // table scrolls.
            const std::string fill = is_selected
                                         ? table::SELECTED_ROW
                                         : (r % 2 == 0 ? theme::color(Role::SURFACE) : table::ODD_ROW);
            canvas_.rectangle(layout_.x1, top, layout_.x2, bottom, fill);
            rule(bottom - 1, table::ROW_RULE);
            if (is_selected)
                canvas_.rectangle(layout_.x1, top, layout_.x1 + 4, bottom, theme::color(Role::WARN));
            for (const ColumnBox& box : boxes) {
                const table::Column& c = table::column(box.key);
                std::string text = table::cell_text(row, box.key);
                // The exclusion cell draws its mark and records a checkbox rectangle instead of
                // ordinary text; the row rectangle still follows after the loop.
                if (box.key == TableColumn::excluded) {
                    canvas_.text(table::text_x(box, c.align), mid,
                                 fit(text, mark_font, table::text_room(box, c.align)), mark_font,
                                 theme::color(row.excluded ? Role::WARN : Role::TEXT_3), Anchor::center);
                    hits_.table_checkbox_rects.push_back({Rect{box.x1, top, box.x2, bottom}, row.position});
                    continue;
                }
                const bool marked = is_selected && marked_when_selected(box.key);
                const Font& f = marked ? bold_font : cell_font;
                const std::string& colour =
                    theme::color(marked ? Role::WARN : (row.excluded ? Role::TEXT_3 : Role::TEXT));
                const double room = table::text_room(box, c.align);
                // Drops the leading "#" that cell_text always puts first.
                if (box.key == TableColumn::index && !numbers_keep_hash) text.erase(0, 1);
                canvas_.text(table::text_x(box, c.align), mid, fit(text, f, room), f, colour,
                             anchor_for(c.align));
            }
            // Pushed after the cell loop; the click handler tests checkbox rectangles before
            // these, since each checkbox lies inside its row.
            hits_.table_row_rects.push_back({Rect{layout_.x1, top, layout_.x2, bottom}, row.position});
        }
    }
};

// The wheel moves the table a row a step, never past the last screenful.
bool scroll_table(Shell& shell, int step) {
    // Counts the stored shots rather than the memo's rows; both clamp through clamped_offset.
    const Json& shots = shell.model().store.session_shots();
    const size_t count = shots.is_array() ? shots.size() : 0;
    int& offset = shell.state<ShotTableState>().table_scroll_offset;
    offset = table::clamped_offset(offset + step, count);
    // Returns true on every step, so the shell redraws even when the offset was already at a
    // limit.
    return true;
}

bool toggle_exclusion(Shell& shell, size_t index) {
    ShellModel& app = shell.model();
    const Json& shots = app.store.session_shots();
    // An out-of-range index returns false and changes nothing.
    if (!shots.is_array() || index >= shots.size()) return false;
    // A record that is not an object is left as it is, but the call still redraws and reports the
    // click as taken.
    if (shots[index].is_object()) {
        Json& shot = app.store.edit_shot(index);
        // Whatever the record held ("yes", 1), the golfer's choice is stored as a flag.
        shot["excluded"] = !is_excluded(shot);
        // A failed save tells the golfer itself; the choice stays in memory for the next save.
        app.history.save_session_to_file();
    }
    // The exclusion change takes effect in the table on the next draw, because edit_shot is
    // expected to move the session revision that memo_of compares.
    app.host.redraw();
    return true;
}

} // namespace

// Gives the text key for a column from KEYS, which must be kept in TableColumn's order.
std::string_view column_key(TableColumn column) {
    return KEYS[slot(column)];
}

// Saves each role's current colour, or that it had none, before putting the table's colour in its
// place.
TablePaletteScope::TablePaletteScope() {
    for (size_t i = 0; i < TABLE_PALETTE.size(); ++i) {
        const Role role = TABLE_PALETTE[i].first;
        saved_[i] = {role, theme::has(role) ? std::optional(theme::color(role)) : std::nullopt};
        theme::set(role, TABLE_PALETTE[i].second);
    }
}

// Restores every saved role: roles that had a colour get it back, roles that had none are removed
// again.
TablePaletteScope::~TablePaletteScope() {
    for (const auto& [role, value] : saved_) {
        if (value)
            theme::set(role, *value);
        else
            theme::erase(role);
    }
}

namespace table {

const std::array<Column, TABLE_COLUMN_COUNT>& table_columns() {
    return COLUMNS;
}

const Column& column(TableColumn key) {
    return COLUMNS[slot(key)];
}

// Every column gets a number so sorting can compare rows uniformly; the index column holds the
// session position, so sorting by it gives session order.
Row read_row(const Json& stored, const Json& view, size_t position, bool left_handed) {
    Row row;
    row.position = position;
    auto set = [&](TableColumn key, double value) { row.values[slot(key)] = value; };
    set(TableColumn::index, static_cast<double>(position));
    // A record that is not an object yields a row at its position with smash set to 1.0, no club
    // and not excluded.
    if (!stored.is_object()) {
        set(TableColumn::smash, 1.0);
        return row;
    }
    row.excluded = is_excluded(stored);
    row.clamped = smash_confidence_of(stored).clamped;
    if (const Json* club = present(&stored, "club")) row.club = scalar_text(*club);
    set(TableColumn::excluded, row.excluded ? 1.0 : 0.0);

    // Values come from three places in the display view: the coach section, the imperial section
    // and the view's top level; a missing or non-finite value falls back to 0, or to 1.0 for
    // smash.
    const Json* ogc = coach_section(view);
    const Json* us = us_section(view);
    auto coach = [&](std::string_view key, double fallback) {
        return number_or(present(ogc, key), fallback);
    };
    auto imperial = [&](std::string_view key) { return number_or(present(us, key), 0.0); };
    auto top = [&](std::string_view key) { return number_or(present(&view, key), 0.0); };
    set(TableColumn::carry, imperial("carry_distance_yards"));
    set(TableColumn::total, imperial("total_distance_yards"));
    set(TableColumn::ball_speed, imperial("ball_speed_mph"));
    set(TableColumn::club_speed, imperial("club_speed_mph"));
    set(TableColumn::smash, coach("smash_factor", 1.0));
    set(TableColumn::launch, top("vertical_launch_angle_degrees"));
    set(TableColumn::push_pull, top("horizontal_launch_angle_degrees"));
    set(TableColumn::spin, coach("total_spin_rpm", 0.0));
    set(TableColumn::sidespin, coach("sidespin_rpm", 0.0));
    set(TableColumn::axis, coach("spin_axis_degrees", 0.0));
    set(TableColumn::path, finite_or(handed_number(present(ogc, "club_path_degrees"), left_handed), 0.0));
    set(TableColumn::face,
        finite_or(handed_number(present(ogc, "club_face_to_path_degrees"), left_handed), 0.0));
    set(TableColumn::apex, imperial("peak_height_yards"));
    set(TableColumn::descent, coach("descent_angle_degrees", 0.0));
    set(TableColumn::offline, imperial("offline_distance_yards"));
    return row;
}

// Puts a "+" before any finite value whose text does not already start with "-", so 0 shows as
// "+0.0" with one decimal.
std::string signed_text(double value, int decimals) {
    std::string text = fixed(value, decimals);
    if (!text.empty() && text[0] != '-' && std::isfinite(value)) text.insert(text.begin(), '+');
    return text;
}

// The stored number is formatted per column; the index shows position + 1, so the first shot reads
// "#1".
std::string cell_text(const Row& row, TableColumn key) {
    const double v = row.value(key);
    switch (key) {
    case TableColumn::index:
        return "#" + std::to_string(row.position + 1);
    case TableColumn::excluded:
        return row.excluded ? "\u00d7" : "\u2713";
    case TableColumn::club:
        return row.club ? *row.club : "Club";
    case TableColumn::club_speed:
        // Club speed and smash show "--" for a clamped shot; the number stays in the row, so
        // sorting still uses it.
        return row.clamped ? "--" : fixed(v, 1);
    case TableColumn::smash:
        return row.clamped ? "--" : fixed(v, 2);
    case TableColumn::spin:
        // Spin is truncated toward zero, not rounded: 2549.8 rpm shows as "2549".
        return fixed(std::trunc(v), 0);
    case TableColumn::sidespin:
        return signed_text(std::trunc(v), 0);
    case TableColumn::push_pull:
    case TableColumn::axis:
    case TableColumn::path:
    case TableColumn::face:
    case TableColumn::offline:
        return signed_text(v, 1);
    case TableColumn::carry:
    case TableColumn::total:
    case TableColumn::ball_speed:
    case TableColumn::launch:
    case TableColumn::apex:
    case TableColumn::descent:
        return fixed(v, 1);
    }
    return "";
}

// Returns positions into rows in display order; rows themselves are never moved.
std::vector<size_t> sorted_order(const std::vector<Row>& rows, TableColumn key, bool ascending) {
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // A shot without a club sorts as an empty name, so it comes before every named club when
    // ascending.
    static const std::string no_club;
    auto less = [&](size_t a, size_t b) {
        if (key == TableColumn::club) {
            const std::string& x = rows[a].club ? *rows[a].club : no_club;
            const std::string& y = rows[b].club ? *rows[b].club : no_club;
            return x < y;
        }
        return rows[a].value(key) < rows[b].value(key);
    };
    // Turning the comparison round, not the result, keeps equal shots in session order both ways.
    if (ascending)
        std::stable_sort(order.begin(), order.end(), less);
    else
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return less(b, a); });
    return order;
}

// Items are in display order; fitted_summary keeps the leading ones that fit, so Carry and Ball
// are dropped last.
std::vector<std::string> summary_items(const SessionAverages& a, bool all_clamped) {
    std::vector<std::string> items;
    items.push_back("Carry " + fixed(a.carry, 1) + "y");
    items.push_back("Ball " + fixed(a.ball_speed, 1) + " mph");
    if (!all_clamped) {
        items.push_back("Club " + fixed(a.club_speed, 1) + " mph");
        items.push_back("Smash " + fixed(a.smash, 2));
    }
    items.push_back("Launch " + fixed(a.launch_angle, 1) + "\u00b0");
    items.push_back("Spin " + fixed(std::trunc(a.total_spin), 0) + " rpm");
    items.push_back("Apex " + fixed(a.apex, 1) + "y");
    items.push_back("Offline " + signed_text(a.offline, 1) + "y");
    return items;
}

// Grows the line item by item and stops at the first one that would overflow; later, shorter items
// are not tried, and the line is empty when even the first item does not fit.
std::string fitted_summary(const std::vector<std::string>& items, double room,
                           const std::function<double(std::string_view)>& width) {
    static constexpr std::string_view SEPARATOR = "   \u00b7   ";
    std::string line;
    for (const std::string& item : items) {
        std::string longer = line.empty() ? item : line + std::string(SEPARATOR) + item;
        if (width(longer) > room) break;
        line = std::move(longer);
    }
    return line;
}

// u scales heights from the page size and q scales fonts and padding with a lower cap. Example:
// avail_w 1650 and h 900 give u = min(1.5, 1.25) = 1.25, summary 60 to 115, header 123 to 173,
// rows from 176 at 40 px, and floor((900 - 176 - 15) / 40) = 17 visible rows.
Layout table_layout(double offset_x, double avail_w, double h) {
    Layout l;
    l.u = std::clamp(std::min(avail_w / 1100, h / 720), 0.9, 2.4);
    l.q = std::clamp(l.u, 0.9, 1.8);
    l.x1 = offset_x + 12;
    l.x2 = offset_x + avail_w - 12;
    l.summary_top = 60;
    l.summary_bottom = l.summary_top + static_cast<int>(44 * l.u);
    l.header_top = l.summary_bottom + 8;
    l.header_bottom = l.header_top + static_cast<int>(40 * l.u);
    l.rows_top = l.header_bottom + 3;
    l.row_h = static_cast<int>(32 * l.u);
    // At least one row is always laid out, even when the page is too short for it.
    l.visible_rows = std::max(1, static_cast<int>(std::floor((h - l.rows_top - 15) / l.row_h)));
    l.title_pt = std::max(9, static_cast<int>(11 * l.q));
    l.items_pt = std::max(8, static_cast<int>(10 * l.q));
    l.header_pt = std::max(8, static_cast<int>(10 * l.q));
    l.unit_pt = std::max(7, static_cast<int>(8 * l.q));
    l.arrow_pt = std::max(6, static_cast<int>(7 * l.q));
    l.cell_pt = std::max(8, static_cast<int>(11 * l.q));
    l.mark_pt = std::max(8, static_cast<int>(10 * l.q));
    // Never below 1: a narrower table keeps the nominal widths and cuts columns at the right edge
    // instead of squeezing them.
    l.scale = std::max(1.0, (l.x2 - l.x1) / 1164);
    return l;
}

// Lays the columns left to right at their scaled widths. Those starting at or past x2 are dropped;
// the single column crossing x2 is narrowed to it and kept only if its texts still fit, which is
// the only place need is called.
std::vector<ColumnBox> column_boxes(const Layout& layout, const std::function<double(TableColumn)>& need) {
    std::vector<ColumnBox> boxes;
    double x = layout.x1;
    for (const Column& c : COLUMNS) {
        const double full = c.width * layout.scale;
        const double left = x;
        x += full;
        if (left >= layout.x2) continue;
        const double right = std::min(left + full, layout.x2);
        // The small tolerance keeps a column ending exactly at x2, up to rounding, from counting
        // as cut.
        const bool cut = left + full > layout.x2 + 1e-6;
        // A column too narrow for its texts would spill them onto its neighbour.
        if (cut && right - left < need(c.key)) continue;
        boxes.push_back({c.key, left, right, cut});
    }
    return boxes;
}

// Title at 13 px and unit at 28 px below the band's top while their half-heights leave about 2 px
// between them.
HeaderLines header_lines(const Layout& layout, double title_height, double unit_height) {
    const double top = layout.header_top;
    const HeaderLines fixed_lines{top + 13, top + 28};
    // The texts grow faster than the band: once the two lines would meet, they are stacked
    // in the middle of the band instead.
    if (fixed_lines.unit_y - unit_height / 2 >= fixed_lines.title_y + title_height / 2 - 2)
        return fixed_lines;
    // Otherwise the title and unit heights are stacked as one block centred in the band.
    const double start = (layout.header_top + layout.header_bottom - title_height - unit_height) / 2;
    return HeaderLines{start + title_height / 2, start + title_height + unit_height / 2};
}

// Left and right texts sit CELL_INSET inside the box; centred text uses the box's middle.
double text_x(const ColumnBox& box, Align align) {
    switch (align) {
    case Align::left:
        return box.x1 + CELL_INSET;
    case Align::right:
        return box.x2 - CELL_INSET;
    case Align::center:
        break;
    }
    return (box.x1 + box.x2) / 2;
}

// What text_room takes from a box's width: inset plus spare on the left side, only the inset on
// the right, spare on both sides when centred.
double text_overhead(Align align) {
    switch (align) {
    case Align::left:
        return CELL_INSET + LEFT_SPARE;
    case Align::right:
        return CELL_INSET;
    case Align::center:
        break;
    }
    return 2 * CENTRE_SPARE;
}

double text_room(const ColumnBox& box, Align align) {
    return box.x2 - box.x1 - text_overhead(align);
}

// Signed arithmetic keeps a session shorter than WHEEL_ROWS from wrapping; its limit is then 0, so
// the offset is always 0.
int clamped_offset(int offset, size_t shots) {
    const long long limit = std::max(0LL, static_cast<long long>(shots) - WHEEL_ROWS);
    return static_cast<int>(std::clamp(static_cast<long long>(offset), 0LL, limit));
}

} // namespace table

void draw_shot_table_viewport(PageContext& page) {
    // The table colours hold only while this scope lives; the theme gets its own colours back when
    // the draw returns.
    TablePaletteScope palette;
    TableDrawing(page, memo_of(page.shell)).draw();
}

// Checkboxes are tested first because they lie inside row rectangles; then header cells, then
// whole rows.
bool handle_shot_table_click(Shell& shell, double x, double y) {
    const ShotTableHits& hits = shell.hits<ShotTableHits>();
    if (const auto* cell = item_at(hits.table_checkbox_rects, x, y))
        return toggle_exclusion(shell, cell->payload);
    if (const auto* header = item_at(hits.table_header_rects, x, y)) {
        ShotTableState& state = shell.state<ShotTableState>();
        // Clicking the sorted column flips its direction; another column becomes the sort key
        // starting ascending.
        if (state.table_sort_col == header->payload) {
            state.table_sort_asc = !state.table_sort_asc;
        } else {
            state.table_sort_col = header->payload;
            state.table_sort_asc = true;
        }
        shell.model().host.redraw();
        return true;
    }
    if (const auto* row = item_at(hits.table_row_rects, x, y)) {
        shell.select_shot(row->payload);
        return true;
    }
    return false;
}

// How many times the rows have been rebuilt from the session during the window's life.
unsigned long long shot_table_rows_read(Shell& shell) {
    return shell.state<ShotTableMemo>().rows_read;
}

// Registers the table for its view with draw, click and wheel handlers; it has no key or
// early-click handler, so keys go to the shell's shortcuts.
Page shot_table_page() {
    return Page{.view = View::shot_table,
                .name = "Shot table",
                .draw = draw_shot_table_viewport,
                .click = handle_shot_table_click,
                .scroll = scroll_table};
}

} // namespace twk::ui
