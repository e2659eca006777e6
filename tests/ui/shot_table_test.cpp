// The shot table: its cells, sorting, columns and summary worked out without drawing, and the
// page drawn through the shell with its clicks, wheel, cached rows and layout at every size.
#include "shell_fixture.h"
#include "snapshot.h"
#include "text_boxes.h"
#include "ui/fonts.h"
#include "ui/shot_table_page.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numeric>
#include <set>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::RecordingCanvas;
using ui::TableColumn;
using Call = RecordingCanvas::Call;
namespace tb = ui::table;

// Window size for every page test that draws or clicks without naming one. At this size the
// layouts rebuilt with tb::table_layout(300, 1300, H) match the page's own, with the table
// starting 300 pixels in, beside the open drawer.
constexpr int W = 1600, H = 900;

// Sets the view before anything is drawn, so the shell's drawing, clicks and wheel all reach the
// shot table page. The constructor taking a path hands an artwork folder to ShellFixture; the
// font-measuring tests pass ui::asset_dir().
struct TableFixture : ShellFixture {
    TableFixture() { ui.view_mode = ui::View::shot_table; }
    explicit TableFixture(std::filesystem::path artwork) : ShellFixture(std::move(artwork)) {
        ui.view_mode = ui::View::shot_table;
    }
    // The page's state as the shell holds it: sort column, direction and scroll offset. Tests
    // write it directly to set up the next frame.
    ui::ShotTableState& table() { return shell.state<ui::ShotTableState>(); }
    // Only the hit rectangles of the last frame, so every helper below reflects what was last
    // drawn. A test must draw before it clicks or reads rows.
    const ui::ShotTableHits& hits() { return shell.hits<ui::ShotTableHits>(); }
    // The session positions of the rows shown, top to bottom.
    std::vector<size_t> rows_shown() {
        std::vector<size_t> rows;
        // A row rectangle's payload is the session position of its shot, not the row's place on
        // screen. After a descending sort of six shots, the third row carries 3.
        for (const auto& row : hits().table_row_rects)
            rows.push_back(row.payload);
        return rows;
    }
    // Gives nullopt when the column was left out of the last frame, as happens to columns past the
    // right edge at narrow widths.
    std::optional<ui::Rect> header(TableColumn key) {
        for (const auto& item : hits().table_header_rects) {
            if (item.payload == key) return item.rect;
        }
        return std::nullopt;
    }
    void click_rect(const std::optional<ui::Rect>& rect) {
        // An ASSERT inside a void helper ends only this helper. A missing rectangle fails the test
        // and skips the click, and the caller goes on.
        ASSERT_TRUE(rect.has_value());
        // Clicks the rectangle's centre in a W by H window.
        click((rect->x1 + rect->x2) / 2, (rect->y1 + rect->y2) / 2, W, H);
    }
    // The exclusion cell of the shot at a session position, as last drawn.
    std::optional<ui::Rect> exclusion_cell(size_t position) {
        // Checkbox payloads are session positions too, so position 4 finds the fifth shot's cell
        // wherever sorting put its row.
        for (const auto& cell : hits().table_checkbox_rects) {
            if (cell.payload == position) return cell.rect;
        }
        return std::nullopt;
    }
    std::string summary(const RecordingCanvas& canvas) {
        // rfind with position 0 is a prefix test. The first summary item starts with "Carry ", so
        // this returns the whole fitted summary line, or an empty string when no items were drawn,
        // as in an empty session.
        for (const Call* text : canvas.texts()) {
            if (text->text.rfind("Carry ", 0) == 0) return text->text;
        }
        return "";
    }
};

Json carry_shot(int seed, double carry, const std::string& club = "7 Iron") {
    // Only the carry in yards is overridden; the carry column and its sort read that value.
    Json shot = testing::make_shot(seed, club);
    shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = carry;
    return shot;
}

// Ball speed, launch and spin far enough from the impact model's optimum that its smash sits
// on the limit.
Json clamped_shot(int seed) {
    // read_row flags a record like this as clamped, after which its club speed and smash cells
    // read "--".
    Json shot = testing::make_shot(seed);
    shot["ball_speed_meters_per_second"] = 35.0;
    shot["vertical_launch_angle_degrees"] = 60.0;
    shot["total_spin_rpm"] = 500.0;
    return shot;
}

Json history_of(const Json& shots, bool left_handed = false) {
    return Json{{"sessions",
                 Json::array({Json{
                     {"id", "s"}, {"name", "Range"}, {"created_at", "2024-05-04 09:12"}, {"shots", shots}}})},
                {"is_left_handed", left_handed}};
}

std::vector<std::string> cells_of(const tb::Row& row) {
    // Cell texts in table_columns order, which is the left-to-right order the expected vectors
    // below follow.
    std::vector<std::string> cells;
    for (const tb::Column& c : tb::table_columns())
        cells.push_back(tb::cell_text(row, c.key));
    return cells;
}

TEST(ShotTableModel, CellsReadTheViewWithTheirDefaultsAndSignedFormats) {
    Json shot = testing::make_shot(1, "Sand Wedge");
    Json& ogc = shot["open_golf_coach"];
    Json& us = ogc["us_customary_units"];
    us["carry_distance_yards"] = 152.34;
    us["total_distance_yards"] = 160.06;
    us["ball_speed_mph"] = 118.56;
    us["club_speed_mph"] = 89.12;
    ogc["smash_factor"] = 1.334;
    shot["vertical_launch_angle_degrees"] = 16.46;
    shot["horizontal_launch_angle_degrees"] = -1.04;
    ogc["total_spin_rpm"] = 6900.9;
    ogc["sidespin_rpm"] = -250.7;
    ogc["spin_axis_degrees"] = 0.0;
    ogc["club_path_degrees"] = {{"right_handed", 2.44}, {"left_handed", -3.1}};
    ogc["club_face_to_path_degrees"] = -0.04; // a plain number: a right-handed reading
    us["peak_height_yards"] = 29.5;
    ogc["descent_angle_degrees"] = 48.04;
    us["offline_distance_yards"] = 3.96;
    shot["excluded"] = true;
    // Traced across the columns: position 2 shows as "#3" and excluded shows "×". Distances and
    // speeds round to one decimal (152.34 to "152.3", 160.06 to "160.1"). Smash keeps two
    // decimals, "1.33". Spin 6900.9 and sidespin -250.7 lose their fraction, to "6900" and "-250".
    // Signed columns add "+", so face -0.04 rounds to zero and shows "+0.0". Offline 3.96 becomes
    // "+4.0".
    EXPECT_EQ(cells_of(tb::read_row(shot, shot, 2, false)),
              (std::vector<std::string>{"#3", "\u00d7", "Sand Wedge", "152.3", "160.1", "118.6", "89.1",
                                        "1.33", "16.5", "-1.0", "6900", "-250", "+0.0", "+2.4", "+0.0",
                                        "29.5", "48.0", "+4.0"}));
    // A left-handed golfer: the pair's own entry, and the plain number turned round.
    const tb::Row left = tb::read_row(shot, shot, 2, true);
    // Turned round, -0.04 is 0.04, which still rounds to "+0.0"; the 2.0 set next shows the turn
    // plainly, as "-2.0".
    EXPECT_EQ(tb::cell_text(left, TableColumn::path), "-3.1");
    EXPECT_EQ(tb::cell_text(left, TableColumn::face), "+0.0");
    ogc["club_face_to_path_degrees"] = 2.0;
    EXPECT_EQ(tb::cell_text(tb::read_row(shot, shot, 2, true), TableColumn::face), "-2.0");

    // Nothing measured: every default, and a row that is not a record at all.
    for (const Json& empty : {Json::object(), Json("garbage")}) {
        // A JSON text in place of a record gives the same cells as an empty object: "#1" for
        // position 0, a tick, "Club" as the name, smash "1.00", and signed zeros such as "+0.0"
        // and sidespin's "+0".
        EXPECT_EQ(cells_of(tb::read_row(empty, empty, 0, false)),
                  (std::vector<std::string>{"#1", "\u2713", "Club", "0.0", "0.0", "0.0", "0.0", "1.00", "0.0",
                                            "+0.0", "0", "+0", "+0.0", "+0.0", "+0.0", "0.0", "0.0", "+0.0"}))
            << empty.dump();
    }
    // Values that are not finite numbers read as missing; a club that is not a text is written out.
    Json odd = testing::make_shot(2);
    // NaN falls back to the "0.0" default, as the text "far" does for total; the number 7 as a
    // club is printed as "7".
    odd["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = NAN;
    odd["open_golf_coach"]["us_customary_units"]["total_distance_yards"] = "far";
    odd["club"] = 7;
    const tb::Row odd_row = tb::read_row(odd, odd, 0, false);
    EXPECT_EQ(tb::cell_text(odd_row, TableColumn::carry), "0.0");
    EXPECT_EQ(tb::cell_text(odd_row, TableColumn::total), "0.0");
    EXPECT_EQ(tb::cell_text(odd_row, TableColumn::club), "7");

    // The impact model's limit: club speed and smash say nothing.
    const tb::Row clamped = tb::read_row(clamped_shot(3), clamped_shot(3), 0, false);
    EXPECT_TRUE(clamped.clamped);
    // A clamped row prints "--" in these two cells only; the all-clamped page test counts two per
    // row.
    EXPECT_EQ(tb::cell_text(clamped, TableColumn::club_speed), "--");
    EXPECT_EQ(tb::cell_text(clamped, TableColumn::smash), "--");

    // Exclusion as a flag or a number counts; a text does not.
    const std::pair<Json, bool> exclusions[] = {{true, true}, {false, false}, {1, true},
                                                {0, false},   {"yes", false}, {nullptr, false}};
    for (const auto& [value, excluded] : exclusions) {
        Json marked = testing::make_shot(4);
        marked["excluded"] = value;
        const tb::Row row = tb::read_row(marked, marked, 0, false);
        EXPECT_EQ(row.excluded, excluded) << value.dump();
        EXPECT_EQ(tb::cell_text(row, TableColumn::excluded), excluded ? "\u00d7" : "\u2713");
    }
}

TEST(ShotTableModel, SortingKeepsEqualShotsInSessionOrderBothWays) {
    std::vector<tb::Row> rows;
    const double carries[] = {150, 140, 150, 160, 140};
    const std::optional<std::string> clubs[] = {"PW", std::nullopt, "7 Iron", "PW", "Driver"};
    for (size_t i = 0; i < 5; ++i) {
        Json shot = carry_shot(static_cast<int>(i) + 1, carries[i]);
        if (clubs[i])
            shot["club"] = *clubs[i];
        else
            shot.erase("club");
        rows.push_back(tb::read_row(shot, shot, i, false));
    }
    // Carries {150,140,150,160,140}: ascending lists the 140s at positions 1 and 4, then the 150s
    // at 0 and 2, then 3, giving {1,4,0,2,3}. Descending reverses the groups but not the ties,
    // giving {3,0,2,1,4}.
    EXPECT_EQ(tb::sorted_order(rows, TableColumn::carry, true), (std::vector<size_t>{1, 4, 0, 2, 3}));
    EXPECT_EQ(tb::sorted_order(rows, TableColumn::carry, false), (std::vector<size_t>{3, 0, 2, 1, 4}));
    // A shot without a club sorts as an empty name.
    EXPECT_EQ(tb::sorted_order(rows, TableColumn::club, true), (std::vector<size_t>{1, 2, 4, 0, 3}));
    // Ascending puts the empty name first, then "7 Iron", "Driver" and the two "PW" shots 0 and 3.
    // Descending flips the groups but still keeps 0 before 3.
    EXPECT_EQ(tb::sorted_order(rows, TableColumn::club, false), (std::vector<size_t>{0, 3, 4, 2, 1}));
    // Sorting by index descending is plain reverse session order, since no two shots share an
    // index.
    EXPECT_EQ(tb::sorted_order(rows, TableColumn::index, false), (std::vector<size_t>{4, 3, 2, 1, 0}));
}

TEST(ShotTableModel, SummaryItemsAndWholeItemsThatFit) {
    // count is set, but no item below shows it. Items round to one decimal, except smash to two
    // and spin, which is cut to a whole 6899.
    SessionAverages a;
    a.count = 3;
    a.carry = 152.36;
    a.ball_speed = 118.04;
    a.club_speed = 88.75;
    a.smash = 1.331;
    a.launch_angle = 16.44;
    a.total_spin = 6899.9;
    a.apex = 29.5;
    a.offline = -1.26;
    // Offline keeps its sign, so -1.26 gives "-1.3y".
    EXPECT_EQ(
        tb::summary_items(a, false),
        (std::vector<std::string>{"Carry 152.4y", "Ball 118.0 mph", "Club 88.8 mph", "Smash 1.33",
                                  "Launch 16.4\u00b0", "Spin 6899 rpm", "Apex 29.5y", "Offline -1.3y"}));
    a.offline = 0.0;
    // The clamped flag leaves out the Club and Smash items, and an offline of zero still carries a
    // sign, "+0.0y".
    const std::vector<std::string> clamped = tb::summary_items(a, true);
    EXPECT_EQ(clamped, (std::vector<std::string>{"Carry 152.4y", "Ball 118.0 mph", "Launch 16.4\u00b0",
                                                 "Spin 6899 rpm", "Apex 29.5y", "Offline +0.0y"}));

    // Ten pixels a character: items are left out whole, never cut.
    const auto width = [](std::string_view text) { return 10.0 * ui::character_count(text); };
    // The items joined by the spaced middle-dot separator; at exactly this text's width both items
    // fit.
    const std::string two = "Carry 152.4y   \u00b7   Ball 118.0 mph";
    EXPECT_EQ(tb::fitted_summary(clamped, width(two), width), two);
    // Sixty pixels more is still short of the separator plus "Launch 16.4°", so the third item
    // stays out rather than showing in part.
    EXPECT_EQ(tb::fitted_summary(clamped, width(two) + 60, width), two);
    // "Carry 152.4y" alone takes 120 pixels at ten a character, so 100 pixels leaves nothing at
    // all rather than a cut first item.
    EXPECT_EQ(tb::fitted_summary(clamped, 100, width), "");
    std::string all = clamped[0];
    for (size_t i = 1; i < clamped.size(); ++i)
        all += "   \u00b7   " + clamped[i];
    EXPECT_EQ(tb::fitted_summary(clamped, 10000, width), all);
    // One pixel under the full width drops the last item whole.
    EXPECT_EQ(tb::fitted_summary(clamped, width(all) - 1, width).find("Offline"), std::string::npos);
}

TEST(ShotTableModel, ColumnsScaleAndTheRightEdgeCutsThem) {
    const auto& columns = tb::table_columns();
    // The base widths of the 18 columns add up to 1164 pixels; the narrow layout below, narrower
    // than that, keeps them at scale 1.0.
    EXPECT_EQ(std::accumulate(columns.begin(), columns.end(), 0,
                              [](int sum, const tb::Column& c) { return sum + c.width; }),
              1164);
    // The names outside the program, one each in column order.
    std::set<std::string_view> keys;
    for (const tb::Column& c : columns)
        keys.insert(ui::column_key(c.key));
    EXPECT_EQ(keys.size(), 18u);
    EXPECT_EQ(ui::column_key(TableColumn::push_pull), "push_pull");
    EXPECT_EQ(ui::column_key(TableColumn::offline), "offline");
    // Columns whose texts need no room, so only the layout's width decides what is drawn.
    const auto no_texts = [](TableColumn) { return 0.0; };

    // 1100 x 720 with the drawer open: "Axis" has two pixels left and nothing follows it.
    const tb::Layout small = tb::table_layout(300, 800, 720);
    EXPECT_EQ(small.x2 - small.x1, 776);
    std::vector<tb::ColumnBox> boxes = tb::column_boxes(small, no_texts);
    ASSERT_EQ(boxes.size(), 13u);
    EXPECT_EQ(boxes.back().key, TableColumn::axis);
    EXPECT_TRUE(boxes.back().cut);
    EXPECT_DOUBLE_EQ(boxes.back().x2 - boxes.back().x1, 2);
    // Once texts need 30 pixels, a 2-pixel "Axis" cannot hold them, so it is dropped and sidespin
    // ends the row uncut.
    boxes = tb::column_boxes(small, [](TableColumn) { return 30.0; });
    ASSERT_EQ(boxes.size(), 12u);
    EXPECT_EQ(boxes.back().key, TableColumn::sidespin);
    EXPECT_FALSE(boxes.back().cut);

    // A 1150-pixel window: base widths, "Axis" cut to 52 pixels.
    const tb::Layout narrow = tb::table_layout(300, 850, 780);
    EXPECT_DOUBLE_EQ(narrow.scale, 1.0);
    boxes = tb::column_boxes(narrow, no_texts);
    EXPECT_DOUBLE_EQ(boxes.back().x2 - boxes.back().x1, 52);
    // Texts needing 53 pixels, one more than that, drop "Axis" as well.
    EXPECT_EQ(tb::column_boxes(narrow, [](TableColumn) { return 53.0; }).size(), 12u);

    // Wide enough for all: widths grow with the table and end at its right edge.
    const tb::Layout wide = tb::table_layout(92, 1828, 1080);
    boxes = tb::column_boxes(wide, no_texts);
    ASSERT_EQ(boxes.size(), 18u);
    EXPECT_NEAR(boxes.back().x2, wide.x2, 1e-6);
    EXPECT_NEAR(boxes[3].x2 - boxes[3].x1, 68 * (1804.0 / 1164), 1e-9);
    EXPECT_FALSE(boxes.back().cut);

    // The frame and the scales.
    EXPECT_DOUBLE_EQ(small.u, 0.9);
    EXPECT_EQ(small.summary_bottom, 60 + 39);
    EXPECT_EQ(small.header_top, 107);
    EXPECT_EQ(small.header_bottom, 143);
    EXPECT_EQ(small.rows_top, 146);
    EXPECT_EQ(small.row_h, 28);
    // (720 - 146 - 15) / 28 is 559 / 28, which integer division takes to 19 whole rows; a part row
    // is not counted.
    EXPECT_EQ(small.visible_rows, (720 - 146 - 15) / 28);
    EXPECT_EQ(small.cell_pt, 9);
    EXPECT_DOUBLE_EQ(wide.q, 1.5);
    EXPECT_EQ(wide.header_pt, 15);

    // Title and unit 13 and 28 pixels down while they fit there; stacked in the band when not.
    const tb::HeaderLines fixed_lines = tb::header_lines(small, 15, 12);
    EXPECT_EQ(fixed_lines.title_y, small.header_top + 13);
    EXPECT_EQ(fixed_lines.unit_y, small.header_top + 28);
    const tb::Layout large = tb::table_layout(300, 2260, 1440);
    // For the 2260 by 1440 layout, the checks treat 30 and 24 as heights centred on title_y and
    // unit_y. The two lines touch, and the space left above and below them inside the header band
    // is equal.
    const tb::HeaderLines stacked = tb::header_lines(large, 30, 24);
    EXPECT_DOUBLE_EQ(stacked.unit_y - 12 - (stacked.title_y + 15), 0);
    EXPECT_DOUBLE_EQ(stacked.title_y - 15 - large.header_top, large.header_bottom - (stacked.unit_y + 12));

    // The wheel's limit, and a stale offset held within it.
    EXPECT_EQ(tb::clamped_offset(3, 5), 0);
    EXPECT_EQ(tb::clamped_offset(40, 20), 12);
    EXPECT_EQ(tb::clamped_offset(-2, 20), 0);
    EXPECT_EQ(tb::clamped_offset(7, 0), 0);
}

TEST(ShotTablePage, EmptySessionDrawsTheSummaryAndHeaderOnly) {
    TableFixture f;
    const RecordingCanvas canvas = f.draw(W, H);
    EXPECT_NE(canvas.find_text("Session \u00b7 0 shots"), nullptr);
    EXPECT_EQ(f.summary(canvas), "");
    // At W every column fits, so all 18 headers get rectangles even though there are no rows.
    EXPECT_EQ(f.hits().table_header_rects.size(), 18u);
    EXPECT_TRUE(f.hits().table_row_rects.empty());
    EXPECT_TRUE(f.hits().table_checkbox_rects.empty());
    // The default sort: session order, ascending.
    const Call* mark = canvas.find_text("\u25b2");
    ASSERT_NE(mark, nullptr);
    // The mark's anchor point must fall inside the index header's rectangle. That ties the mark to
    // the sort column without fixing its exact position.
    EXPECT_TRUE(f.header(TableColumn::index)->contains(mark->x1, mark->y1));
}

TEST(ShotTablePage, HeadersSortAndTurnTheDirectionRound) {
    TableFixture f;
    const double carries[] = {150, 140, 150, 160, 140};
    // The same carries as the sorting model test, so the expected orders below match that test's.
    for (int i = 0; i < 5; ++i)
        f.store.append_shot(carry_shot(i + 1, carries[i]));
    RecordingCanvas canvas = f.draw(W, H);
    EXPECT_EQ(f.rows_shown(), (std::vector<size_t>{0, 1, 2, 3, 4}));

    // The first click on a column that is not the sort column sorts ascending.
    f.click_rect(f.header(TableColumn::carry));
    EXPECT_EQ(f.table().table_sort_col, TableColumn::carry);
    EXPECT_TRUE(f.table().table_sort_asc);
    // Redrawn first, because the click only changes state and rows_shown reads the last frame.
    canvas = f.draw(W, H);
    EXPECT_EQ(f.rows_shown(), (std::vector<size_t>{1, 4, 0, 2, 3}));
    const Call* up = canvas.find_text("\u25b2");
    ASSERT_NE(up, nullptr);
    EXPECT_TRUE(f.header(TableColumn::carry)->contains(up->x1, up->y1));
    // Right-aligned: the mark stands before the title, in the accent line colour.
    const Call* title = canvas.find_text("Carry");
    ASSERT_NE(title, nullptr);
    EXPECT_LT(up->x1, title->x1);
    // Only the sorted column's title takes the accent text colour; "Total" keeps the plain header
    // colour.
    EXPECT_EQ(up->fill, "#58B7B4");
    EXPECT_EQ(title->fill, "#E3BC70");
    EXPECT_EQ(canvas.find_text("Total")->fill, "#B5C1C5");

    // A second click on the sorted column flips only the direction.
    f.click_rect(f.header(TableColumn::carry));
    EXPECT_FALSE(f.table().table_sort_asc);
    canvas = f.draw(W, H);
    EXPECT_EQ(f.rows_shown(), (std::vector<size_t>{3, 0, 2, 1, 4}));
    // Only the down mark is drawn, so the two marks never show together.
    EXPECT_NE(canvas.find_text("\u25bc"), nullptr);
    EXPECT_EQ(canvas.find_text("\u25b2"), nullptr);

    // Another column sorts ascending again.
    f.click_rect(f.header(TableColumn::offline));
    EXPECT_EQ(f.table().table_sort_col, TableColumn::offline);
    EXPECT_TRUE(f.table().table_sort_asc);
}

TEST(ShotTablePage, RowsShowSelectionExclusionAndTheirColours) {
    TableFixture f;
    f.add_shots(4);
    Json excluded = carry_shot(9, 140);
    excluded["excluded"] = true;
    f.store.append_shot(excluded);
    f.store.select_shot(1);
    const RecordingCanvas canvas = f.draw(W, H);
    // The page's layout at W by H with the drawer open, rebuilt to predict row rectangles. Row 1
    // spans rows_top + row_h to rows_top + 2 * row_h across the whole table.
    const tb::Layout l = tb::table_layout(300, 1300, H);
    ASSERT_EQ(f.hits().table_row_rects.size(), 5u);
    const ui::Rect selected = f.hits().table_row_rects[1].rect;
    EXPECT_EQ(selected, (ui::Rect{l.x1, l.rows_top + l.row_h, l.x2, l.rows_top + 2 * l.row_h}));
    // Probing 40 pixels in finds the row fill; 2 pixels in finds the gold strip along the selected
    // row's left edge.
    const Call* fill = canvas.top_rectangle_at(selected.x1 + 40, selected.y1 + 5);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->fill, "#1B2E33");
    EXPECT_EQ(canvas.top_rectangle_at(selected.x1 + 2, selected.y1 + 5)->fill, "#D4A24F");
    // Unselected rows alternate: positions 0 and 2 share a fill and 3 differs, with the selected
    // row 1 between them.
    EXPECT_EQ(canvas.top_rectangle_at(selected.x1 + 40, l.rows_top + 5)->fill, "#0E2631");
    EXPECT_EQ(canvas.top_rectangle_at(selected.x1 + 40, l.rows_top + 2 * l.row_h + 5)->fill, "#0E2631");
    EXPECT_EQ(canvas.top_rectangle_at(selected.x1 + 40, l.rows_top + 3 * l.row_h + 5)->fill, "#132E39");

    // The selected row's index is bold and gold, an ordinary one is light, and the excluded shot's
    // "#5" is muted.
    const Call* index = canvas.find_text("#2");
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(index->font.bold);
    EXPECT_EQ(index->fill, "#D4A24F");
    EXPECT_FALSE(canvas.find_text("#1")->font.bold);
    EXPECT_EQ(canvas.find_text("#1")->fill, "#F0F2EF");
    EXPECT_EQ(canvas.find_text("#5")->fill, "#7B929A");
    // The only cross is the excluded shot's, drawn gold inside its own exclusion cell; ticks are
    // muted.
    const Call* cross = canvas.find_text("\u00d7");
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->fill, "#D4A24F");
    EXPECT_TRUE(f.exclusion_cell(4)->contains(cross->x1, cross->y1));
    EXPECT_EQ(canvas.find_text("\u2713")->fill, "#7B929A");
    // The excluded shot stays listed but leaves the summary.
    EXPECT_NE(canvas.find_text("Session \u00b7 4 shots"), nullptr);
    // The table palette is given back.
    EXPECT_EQ(ui::theme::color(ui::theme::Role::BG), "#0E1013");
}

TEST(ShotTablePage, ARowClickSelectsItsShotAndAStaleRowDoesNothing) {
    TableFixture f;
    f.add_shots(6);
    f.draw(W, H);
    f.table().table_sort_asc = false;
    f.draw(W, H);
    const ui::Rect third = f.hits().table_row_rects[2].rect;
    // With six shots sorted descending, the third row shows position 3.
    EXPECT_EQ(f.hits().table_row_rects[2].payload, 3u);
    // Pressed through the shell at window coordinates taken from the last frame's rectangle.
    f.shell.handle_mouse_press(third.x1 + 200, third.y1 + 4);
    EXPECT_EQ(f.store.selected_shot_index(), 3);
    EXPECT_EQ(f.store.current_shot(), &f.store.session_shots()[3]);
    EXPECT_EQ(f.store.session_shots()[3].count("excluded"), 0u); // a row is not an exclusion

    // The session shrank since the frame was drawn: the row's shot is gone.
    f.store.delete_shot(5, false);
    // Deleting from the end first keeps position 4 valid for the second deletion.
    f.store.delete_shot(4, false);
    f.store.select_shot(0);
    // There has been no redraw, so row 0 still carries position 5 from the descending frame. That
    // shot no longer exists, and the press leaves the selection at 0.
    f.shell.handle_mouse_press(f.hits().table_row_rects[0].rect.x1 + 200,
                               f.hits().table_row_rects[0].rect.y1 + 4);
    EXPECT_EQ(f.store.selected_shot_index(), 0);
}

TEST(ShotTablePage, AnExclusionCellFlipsTheFlagSavesAndLeavesTheSummary) {
    TableFixture f;
    Json as_text = testing::make_shot(2);
    as_text["excluded"] = "yes";
    Json as_number = testing::make_shot(3);
    as_number["excluded"] = 1;
    // The plain shot counts, "yes" is not excluded and 1 is, so the title counts two shots.
    f.load(history_of(Json::array({testing::make_shot(1), as_text, as_number})));
    RecordingCanvas canvas = f.draw(W, H);
    EXPECT_NE(canvas.find_text("Session \u00b7 2 shots"), nullptr);

    // Each toggle writes history.json at once, so reading the file back shows the stored flag.
    f.click_rect(f.exclusion_cell(0));
    std::vector<Json> stored = testing::stored_shots(f.dir / "history.json");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0]["excluded"], true);
    EXPECT_EQ(f.store.selected_shot_index(), 2); // the cell does not select the row
    canvas = f.draw(W, H);
    EXPECT_NE(canvas.find_text("Session \u00b7 1 shots"), nullptr);

    // A text or a number there becomes a flag.
    f.click_rect(f.exclusion_cell(1));
    // "yes" was read as not excluded and flips to true; 1 was read as excluded and flips to false.
    // The toggle turns the read state round and stores a boolean.
    f.click_rect(f.exclusion_cell(2));
    stored = testing::stored_shots(f.dir / "history.json");
    EXPECT_EQ(stored[1]["excluded"], true);
    EXPECT_EQ(stored[2]["excluded"], false);

    // Toggling back writes false rather than removing the key.
    f.click_rect(f.exclusion_cell(0));
    stored = testing::stored_shots(f.dir / "history.json");
    EXPECT_EQ(stored[0]["excluded"], false);
    // The key keeps its place in the record, so nothing else in the file moves.
    EXPECT_EQ(std::prev(stored[2].end()).key(), "excluded");
    canvas = f.draw(W, H);
    EXPECT_NE(canvas.find_text("Session \u00b7 2 shots"), nullptr);
}

TEST(ShotTablePage, AReadOnlyFolderKeepsTheToggleAndShowsTheBanner) {
    TableFixture f;
    f.load(history_of(Json::array({testing::make_shot(1), testing::make_shot(2)})));
    const std::string before = testing::read_file(f.dir / "history.json");
    f.draw(W, H);
    {
        // The folder is unwritable only for this block; the click inside it still flips the flag
        // in memory.
        testing::ReadOnlyFolder read_only(f.dir.path());
        f.click_rect(f.exclusion_cell(0));
    }
    EXPECT_EQ(f.store.session_shots()[0]["excluded"], true);
    ASSERT_TRUE(f.ui.persistence_error.has_value());
    EXPECT_NE(f.ui.persistence_error->find("History was not saved"), std::string::npos);
    // The file is byte for byte what it was before the click.
    EXPECT_EQ(testing::read_file(f.dir / "history.json"), before);
    // After the host advances, exactly one error has reached its scripted errors.
    f.host.advance(0);
    EXPECT_EQ(f.host.scripted.errors.size(), 1u);

    // The next change that can be saved carries the first one with it.
    f.click_rect(f.exclusion_cell(1));
    // The folder is writable again here, so this save holds both toggles.
    const std::vector<Json> stored = testing::stored_shots(f.dir / "history.json");
    EXPECT_EQ(stored[0]["excluded"], true);
    EXPECT_EQ(stored[1]["excluded"], true);
    EXPECT_FALSE(f.ui.persistence_error.has_value());
}

TEST(ShotTablePage, TheWheelStopsAtTheLastEightAndAStaleOffsetIsHeldWithinIt) {
    TableFixture f;
    f.add_shots(5);
    // The second argument is the pointer's x: 900 lies over the table, 200 over the drawer. Five
    // shots never exceed eight, so the wheel cannot move.
    f.shell.handle_scroll_delta(1, 900);
    EXPECT_EQ(f.table().table_scroll_offset, 0);

    f.add_shots(15);
    // Thirty steps with 20 shots stop at 20 minus 8.
    for (int i = 0; i < 30; ++i)
        f.shell.handle_scroll_delta(1, 900);
    EXPECT_EQ(f.table().table_scroll_offset, 12);
    f.draw(W, H);
    // The frame starts at position 12 and shows the 8 shots left.
    EXPECT_EQ(f.rows_shown().front(), 12u);
    EXPECT_EQ(f.rows_shown().size(), 8u);
    f.shell.handle_scroll_delta(-1, 900);
    EXPECT_EQ(f.table().table_scroll_offset, 11);
    // Over the open drawer the wheel does nothing here.
    f.shell.handle_scroll_delta(1, 200);
    EXPECT_EQ(f.table().table_scroll_offset, 11);

    // A shorter session: the rows start within it again.
    f.store.create_new_session("Short");
    f.add_shots(3);
    f.draw(W, H);
    // Drawing holds the stale 11 within the new session's 3 shots, bringing it back to 0.
    EXPECT_EQ(f.table().table_scroll_offset, 0);
    EXPECT_EQ(f.rows_shown(), (std::vector<size_t>{0, 1, 2}));
    f.store.clear_session();
    f.draw(W, H);
    EXPECT_TRUE(f.rows_shown().empty());
}

TEST(ShotTablePage, RowsAreReadOncePerChangeOfWhatTheyDependOn) {
    TableFixture f;
    f.add_shots(200, {"7 Iron", "Driver"});
    f.draw(W, H);
    // Baselines after the first frame. Redraws, a sort change, a wheel step and a selection must
    // leave both the row reads and the shot copies unchanged.
    const unsigned long long read = ui::shot_table_rows_read(f.shell);
    const unsigned long long copies = f.shell.shots().copies_made();
    f.draw(W, H);
    f.table().table_sort_col = TableColumn::carry; // sorting reuses the rows
    f.draw(W, H);
    f.shell.handle_scroll_delta(1, 900);
    f.store.select_shot(3);
    f.draw(W, H);
    EXPECT_EQ(ui::shot_table_rows_read(f.shell), read);
    EXPECT_EQ(f.shell.shots().copies_made(), copies);

    f.store.append_shot(carry_shot(500, 200));
    f.draw(W, H);
    // One more for a rebuild of all 201 rows, so the counter counts rebuilds. The handedness, the
    // aim offset and a new session each add exactly one.
    EXPECT_EQ(ui::shot_table_rows_read(f.shell), read + 1);
    f.equipment.is_left_handed = true;
    f.draw(W, H);
    EXPECT_EQ(ui::shot_table_rows_read(f.shell), read + 2);
    f.aim.set_aim_offset(2.0);
    f.draw(W, H);
    EXPECT_EQ(ui::shot_table_rows_read(f.shell), read + 3);
    f.store.create_new_session("Next");
    f.draw(W, H);
    EXPECT_EQ(ui::shot_table_rows_read(f.shell), read + 4);
}

TEST(ShotTablePage, TheAimCorrectionReachesTheDirectionalCells) {
    TableFixture f;
    Json shot = testing::make_shot(1);
    shot["horizontal_launch_angle_degrees"] = 1.0;
    f.store.append_shot(shot);
    f.aim.set_aim_offset(3.0);
    f.shell.shots().refresh();
    // The stored launch is 1.0. After the aim offset and a refresh the view's value differs, and
    // the cell must show the view's number through signed_text with one decimal.
    const double start = *shot_value(f.shell.shots().at(0), "horizontal_launch_angle_degrees");
    EXPECT_NE(start, 1.0);
    const RecordingCanvas canvas = f.draw(W, H);
    EXPECT_NE(canvas.find_text(tb::signed_text(start, 1)), nullptr);
}

TEST(ShotTablePage, EveryShotClampedLeavesClubSpeedAndSmashOut) {
    TableFixture f;
    for (int i = 0; i < 4; ++i)
        f.store.append_shot(clamped_shot(i + 1));
    RecordingCanvas canvas = f.draw(W, H);
    std::string summary = f.summary(canvas);
    EXPECT_EQ(summary.find("Club "), std::string::npos) << summary;
    EXPECT_EQ(summary.find("Smash"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Launch"), std::string::npos) << summary;
    size_t dashes = 0;
    for (const Call* text : canvas.texts())
        dashes += text->text == "--";
    // Eight is four rows with two dashed cells each.
    EXPECT_EQ(dashes, 8u);

    // An excluded shot that is not clamped does not bring them back; one that counts does.
    Json clean = testing::make_shot(9);
    clean["excluded"] = true;
    f.store.append_shot(clean);
    summary = f.summary(f.draw(W, H));
    EXPECT_EQ(summary.find("Smash"), std::string::npos) << summary;
    // One included shot with a real impact reading is enough to bring Smash back.
    f.store.append_shot(testing::make_shot(10));
    summary = f.summary(f.draw(W, H));
    EXPECT_NE(summary.find("Smash"), std::string::npos) << summary;
}

TEST(ShotTablePage, ThePaletteIsGivenBackAlsoWhenDrawingFails) {
    using ui::theme::Role;
    // Colours before the scope; GOLD is absent outside the table palette, before and after.
    const std::string bg = ui::theme::color(Role::BG);
    ASSERT_FALSE(ui::theme::has(Role::GOLD));
    try {
        // The scope swaps in the table palette when built, and its destructor restores the
        // previous one, also while the throw below unwinds it.
        ui::TablePaletteScope palette;
        EXPECT_EQ(ui::theme::color(Role::BG), "#091B24");
        EXPECT_EQ(ui::theme::color(Role::ACCENT_TEXT), "#E3BC70");
        throw std::runtime_error("drawing failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ui::theme::color(Role::BG), bg);
    EXPECT_FALSE(ui::theme::has(Role::GOLD));
}

// Records whose damage the table must survive: long names, absurd and missing numbers, texts
// where numbers belong, and entries that are not records.
Json damaged_shots() {
    Json shots = Json::array();
    shots.push_back(testing::make_shot(1, std::string(200, 'C')));
    Json huge = testing::make_shot(2, std::string(200, 'W') + " Wedge");
    // Values near the largest finite double, with the sign varied, to give the longest number
    // texts a cell can hold.
    for (const char* key : {"carry_distance_yards", "total_distance_yards", "ball_speed_mph",
                            "club_speed_mph", "peak_height_yards", "offline_distance_yards"})
        huge["open_golf_coach"]["us_customary_units"][key] = 1e308;
    for (const char* key : {"total_spin_rpm", "sidespin_rpm", "spin_axis_degrees", "descent_angle_degrees"})
        huge["open_golf_coach"][key] = -1e308;
    huge["open_golf_coach"]["club_path_degrees"] = 1e308;
    huge["vertical_launch_angle_degrees"] = 1e308;
    shots.push_back(huge);
    Json texts = testing::make_shot(3);
    texts["open_golf_coach"]["us_customary_units"]["carry_distance_yards"] = "far";
    texts["open_golf_coach"]["smash_factor"] = Json::object();
    texts["excluded"] = "yes";
    // An array as a club, beside an object as smash and a text as exclusion.
    texts["club"] = Json::array({1, 2});
    shots.push_back(texts);
    Json bare = Json::object();
    bare["excluded"] = 1;
    shots.push_back(bare);
    // A text and a null in the list: entries that are not records at all.
    shots.push_back(Json("not a shot"));
    shots.push_back(nullptr);
    return shots;
}

TEST(ShotTablePage, DamagedRecordsDrawWithEveryTextInItsColumn) {
    TableFixture f;
    for (const Json& shot : damaged_shots())
        f.store.append_shot(shot);
    // Each sort column reorders the damaged rows, so the texts are checked in several
    // arrangements.
    for (TableColumn sort : {TableColumn::index, TableColumn::carry, TableColumn::club, TableColumn::spin}) {
        f.table().table_sort_col = sort;
        RecordingCanvas canvas(W, H);
        // console_of captures output during the draw; the drawing error message there would mean
        // the page failed.
        const std::string console = testing::console_of([&] { canvas = f.draw(W, H); });
        EXPECT_EQ(console.find(ui::DRAWING_ERROR), std::string::npos) << console;
        EXPECT_EQ(f.hits().table_row_rects.size(), 6u);
        const tb::Layout l = tb::table_layout(300, 1300, H);
        for (const Call* text : canvas.texts()) {
            const double w = canvas.text_width(text->text, text->font);
            // Turns the text's anchor point into its top-left, so its left edge and width can be
            // compared with the headers.
            const ui::Point at =
                ui::anchored_top_left(text->x1, text->y1, w, canvas.line_height(text->font), text->anchor);
            // Only texts at or below the header top and right of the drawer at x 300 belong to
            // columns. Half a pixel of rounding is allowed on each side.
            if (text->y1 < l.header_top || at.x < 300) continue;
            const bool inside = std::any_of(
                f.hits().table_header_rects.begin(), f.hits().table_header_rects.end(),
                [&](const auto& h) { return at.x >= h.rect.x1 - 0.5 && at.x + w <= h.rect.x2 + 0.5; });
            EXPECT_TRUE(inside) << text->text;
        }
    }
    // A toggle on an entry that is not a record changes nothing and saves nothing.
    f.draw(W, H);
    // Position 4 is the string entry. The store was never saved, so no file exists before or
    // after.
    f.click_rect(f.exclusion_cell(4));
    EXPECT_EQ(f.store.session_shots()[4], Json("not a shot"));
    EXPECT_FALSE(std::filesystem::exists(f.dir / "history.json"));
    // The bare record's number became a flag.
    f.click_rect(f.exclusion_cell(3));
    // Position 3's 1 read as excluded, so one toggle stores false, and this time the file is
    // written.
    EXPECT_EQ(f.store.session_shots()[3]["excluded"], false);
    EXPECT_EQ(testing::stored_shots(f.dir / "history.json").at(3)["excluded"], false);
}

// Every text of the page at or below the header lies inside one column's header rectangle.
void expect_texts_in_columns(const testing::Recording& frame, const ui::ShotTableHits& hits,
                             const tb::Layout& l, double offset_x, const std::string& where) {
    for (const auto& box : frame.boxes) {
        // Texts left of the page offset belong to the drawer, and empty texts have no extent to
        // check.
        if (box.x1 < offset_x || box.y1 < l.header_top || box.text.empty()) continue;
        const bool inside =
            std::any_of(hits.table_header_rects.begin(), hits.table_header_rects.end(), [&](const auto& h) {
                return box.x1 >= h.rect.x1 - 0.5 && box.x2 <= h.rect.x2 + 0.5;
            });
        EXPECT_TRUE(inside) << "'" << box.text << "' leaves its column at " << where;
    }
    for (const auto& box : frame.boxes) {
        // The second pass covers the band from just above the summary top down to the header. Its
        // texts must stay within the table's x1 to x2.
        if (box.x1 < offset_x || box.y1 >= l.header_top || box.y1 < l.summary_top - 2 || box.text.empty())
            continue;
        EXPECT_GE(box.x1, l.x1) << box.text << " at " << where;
        EXPECT_LE(box.x2, l.x2) << "'" << box.text << "' leaves the summary band at " << where;
    }
}

TEST(ShotTablePage, AxisShowsAtFiftyTwoPixelsOnlyWhenItsTextsFit) {
    // Measured with the real fonts: a 1150-pixel window leaves "Axis" 52 pixels, 1100 leaves 2;
    // a spin axis as long as a damaged record makes it needs more than 52.
    Json sessions = snapshot::demo_history(60, false);
    Json damaged = sessions;
    for (Json& session : damaged["sessions"])
        session["shots"][5]["open_golf_coach"]["spin_axis_degrees"] = -123456.7;
    struct Case {
        int w, h;
        const Json& history;
        std::optional<bool> shown; // when the fonts cannot change the answer
    };
    // The expected answer is given only where fonts cannot change it: 2 pixels suit no text, and
    // the damaged axis is too wide for 52.
    const Case cases[] = {
        {1150, 780, sessions, std::nullopt}, {1100, 720, sessions, false}, {1150, 780, damaged, false}};
    for (const Case& c : cases) {
        TableFixture f(ui::asset_dir());
        f.load(c.history);
        // Comparing addresses labels the damaged case.
        const std::string where = std::to_string(c.w) + (&c.history == &damaged ? " damaged" : "");
        const auto frame =
            testing::record_frame(c.w, c.h, [&](ui::Canvas& canvas) { f.shell.draw_screen(canvas); });
        const tb::Layout l = tb::table_layout(300, c.w - 300, c.h);
        const auto axis = f.header(TableColumn::axis);
        // Path follows "Axis", so it is never drawn at these widths.
        EXPECT_FALSE(f.header(TableColumn::path).has_value());
        // What its texts take: the widest of its title, unit and cells, inside their inset.
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        double need = 0;
        ui::paint_frame(painter, 10, 10, [&](ui::Canvas& canvas) {
            need = std::max(canvas.text_width("Axis", {ui::ui_font(), double(l.header_pt), true}),
                            canvas.text_width("deg", {ui::ui_font(), double(l.unit_pt), false}));
            // The view is refreshed before at(i) reads it, since read_row takes the view beside
            // the stored record.
            f.shell.shots().refresh();
            for (size_t i = 0; i < f.store.session_shots().size(); ++i) {
                const tb::Row row = tb::read_row(f.store.session_shots()[i], f.shell.shots().at(i), i, false);
                need = std::max(need, canvas.text_width(tb::cell_text(row, TableColumn::axis),
                                                        {ui::ui_font(), double(l.cell_pt), false}));
            }
        });
        // Adds the padding a right-aligned cell keeps, so need compares directly with the column's
        // width.
        need += tb::text_overhead(tb::Align::right);
        // Room is what the table has left after the first twelve columns' 774 base pixels: 52 at
        // 1150 wide.
        const double room = l.x2 - (l.x1 + 774);
        // "Axis" is drawn exactly when that room covers the widest of its texts.
        EXPECT_EQ(axis.has_value(), room >= need) << where << ": " << room << " pixels for " << need;
        if (c.shown) {
            EXPECT_EQ(axis.has_value(), *c.shown) << where;
        }
        expect_texts_in_columns(frame, f.hits(), l, 300, where);
        testing::expect_clean_layout(frame, 300, 52, c.w, c.h, where);
    }
}

std::vector<std::pair<std::string, Json>> table_states(bool left_handed) {
    // Six shots with alternating clubs, all excluded, beside six clamped ones.
    Json excluded = Json::array(), clamped = Json::array();
    for (int i = 0; i < 6; ++i) {
        Json shot = testing::make_shot(i + 1, i % 2 ? "Driver" : "Pitching Wedge");
        shot["excluded"] = true;
        excluded.push_back(shot);
        clamped.push_back(clamped_shot(i + 1));
    }
    // Stored review histories, given the handedness under test.
    Json si_only = snapshot::review_history("simulator");
    si_only["is_left_handed"] = left_handed;
    Json missing = snapshot::review_history("missing-delivery");
    missing["is_left_handed"] = left_handed;
    return {{"empty session", history_of(Json::array(), left_handed)},
            {"one shot", history_of(Json::array({testing::make_shot(1)}), left_handed)},
            {"2000 shots scrolled", snapshot::demo_history(2000, left_handed)},
            {"only SI values", si_only},
            {"missing values", missing},
            {"all excluded", history_of(excluded, left_handed)},
            {"all clamped", history_of(clamped, left_handed)},
            {"damaged records", history_of(damaged_shots(), left_handed)}};
}

TEST(ShotTablePage, NoTextsMeetEachOtherOrALineAtTheUsualWindowSizes) {
    for (bool left_handed : {false, true}) {
        for (const auto& [state, history] : table_states(left_handed)) {
            TableFixture f(ui::asset_dir());
            f.load(history);
            // The scrolled case sets a deep offset, a descending sidespin sort and a selection far
            // down the list before any frame is drawn.
            if (state == "2000 shots scrolled") {
                f.table().table_scroll_offset = 700;
                f.table().table_sort_col = TableColumn::sidespin;
                f.table().table_sort_asc = false;
                f.store.select_shot(1500);
            } else if (state == "all excluded") {
                // Every shot has the same flag, so this sort falls back on the tie rule and keeps
                // session order.
                f.table().table_sort_col = TableColumn::excluded;
            }
            for (const testing::WindowSize& size : testing::usual_window_sizes()) {
                // Each size says whether the drawer is collapsed, which moves the page's x offset.
                f.ui.sidebar_collapsed = size.collapsed;
                const std::string where = state + " at " + size.name() + (left_handed ? " LH" : "");
                testing::Recording frame;
                const std::string console = testing::console_of([&] {
                    frame =
                        testing::record_frame(size.w, size.h, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
                });
                EXPECT_EQ(console.find(ui::DRAWING_ERROR), std::string::npos) << console;
                // The offset read after drawing is the page's left edge at this size, so the
                // layout is rebuilt from it.
                const double offset = f.shell.page_offset_x();
                const size_t checked = testing::expect_clean_layout(frame, offset, 52, size.w, size.h, where);
                EXPECT_GE(checked, 12u) << where; // the summary title and the headers at least
                // With every shot excluded the count drops to 0, just as in an empty session.
                if (state == "all excluded" || state == "empty session") {
                    EXPECT_TRUE(std::any_of(frame.boxes.begin(), frame.boxes.end(), [](const auto& box) {
                        return box.text == "Session \u00b7 0 shots";
                    })) << where;
                }
                expect_texts_in_columns(frame, f.hits(), tb::table_layout(offset, size.w - offset, size.h),
                                        offset, where);
            }
        }
    }
}

} // namespace
} // namespace twk
