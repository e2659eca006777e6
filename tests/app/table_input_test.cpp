// The shot table driven the way the window drives it: Qt key, mouse and wheel events sent to
// the real application's canvas widget, and the exclusions read back from the history file.
#include "pages_window.h"
#include "ui/shot_table_page.h"

namespace twk {
namespace {

using testing::PagesWindow;
using ui::TableColumn;

struct TableWindow : PagesWindow {
    const ui::ShotTableHits& hits() { return shell().hits<ui::ShotTableHits>(); }
    const ui::ShotTableState& table() { return shell().state<ui::ShotTableState>(); }
    std::optional<ui::Rect> header(TableColumn key) {
        paint();
        for (const auto& item : hits().table_header_rects) {
            if (item.payload == key) return item.rect;
        }
        return std::nullopt;
    }
    // The first visible row's exclusion cell and the shot it stands for.
    std::pair<std::optional<ui::Rect>, size_t> first_cell() {
        paint();
        if (hits().table_checkbox_rects.empty()) return {std::nullopt, 0};
        return {hits().table_checkbox_rects.front().rect, hits().table_checkbox_rects.front().payload};
    }
    std::vector<Json> stored() { return testing::stored_shots(dir / "data/tarnwick" / HISTORY_NAME); }
};

TEST(TableInput, CarrySortsThenACellExcludesAndClearsTheShotInTheFile) {
    TableWindow w;
    w.key(Qt::Key_4, "4");
    ASSERT_EQ(w.view(), ui::View::shot_table);

    w.click(w.header(TableColumn::carry));
    EXPECT_EQ(w.table().table_sort_col, TableColumn::carry);
    EXPECT_TRUE(w.table().table_sort_asc);
    w.click(w.header(TableColumn::carry));
    EXPECT_FALSE(w.table().table_sort_asc);

    // Sorted longest first, the top row is the session's longest carry.
    const auto [cell, shot] = w.first_cell();
    std::vector<Json> stored = w.stored();
    ASSERT_FALSE(stored.empty());
    const auto carry = [](const Json& s) {
        return s["open_golf_coach"]["us_customary_units"]["carry_distance_yards"].get<double>();
    };
    for (const Json& other : stored)
        EXPECT_LE(carry(other), carry(stored[shot]));
    EXPECT_EQ(stored[shot].count("excluded"), 0u);

    w.click(cell);
    stored = w.stored();
    EXPECT_EQ(stored[shot]["excluded"], true);
    w.click(w.first_cell().first);
    EXPECT_EQ(w.stored()[shot]["excluded"], false);
    EXPECT_EQ(w.view(), ui::View::shot_table);
}

TEST(TableInput, TheWheelMovesTheRowsAndACellThenExcludesTheShotShown) {
    TableWindow w;
    w.key(Qt::Key_4, "4");
    w.paint();
    ASSERT_EQ(w.hits().table_row_rects.front().payload, 0u);
    // Towards the golfer: down the list, three rows.
    for (int i = 0; i < 3; ++i)
        w.wheel(900, 400, false);
    EXPECT_EQ(w.table().table_scroll_offset, 3);
    w.wheel(900, 400, true);
    EXPECT_EQ(w.table().table_scroll_offset, 2);
    // Over the drawer the wheel leaves the table alone.
    w.wheel(150, 400, false);
    EXPECT_EQ(w.table().table_scroll_offset, 2);

    const auto [cell, shot] = w.first_cell();
    EXPECT_EQ(shot, 2u);
    w.click(cell);
    const std::vector<Json> stored = w.stored();
    EXPECT_EQ(stored[2]["excluded"], true);
    EXPECT_EQ(stored[0].count("excluded"), 0u);
    EXPECT_EQ(stored[1].count("excluded"), 0u);
}

TEST(TableInput, ARowClickMakesItsShotCurrent) {
    TableWindow w;
    w.key(Qt::Key_4, "4");
    w.paint();
    const auto row = w.hits().table_row_rects.at(4);
    // Right of the exclusion cell, on the row's numbers.
    const QPointF at(row.rect.x1 + 300, (row.rect.y1 + row.rect.y2) / 2);
    QMouseEvent event(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w.app->canvas_widget(), &event);
    EXPECT_EQ(w.shell().model().store.selected_shot_index(), static_cast<int>(row.payload));
    EXPECT_EQ(w.stored()[row.payload].count("excluded"), 0u);
}

} // namespace
} // namespace twk
