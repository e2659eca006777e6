#include "ui/shot_table_page.h"

#include "ui/shell.h"

#include <algorithm>

namespace twk::ui {

namespace {

constexpr int VISIBLE_ROWS = 8;

// The wheel moves the table a row a step, never past the last screenful.
bool scroll_table(Shell& shell, int step) {
    const Json& shots = shell.model().store.session_shots();
    const int count = shots.is_array() ? static_cast<int>(shots.size()) : 0;
    int& offset = shell.state<ShotTableState>().table_scroll_offset;
    offset = std::clamp(offset + step, 0, std::max(0, count - VISIBLE_ROWS));
    return true;
}

} // namespace

Page shot_table_page() {
    return Page{.view = View::shot_table,
                .name = "Shot table",
                .draw = [](PageContext& page) { draw_page_frame(page, "Shot table"); },
                .scroll = scroll_table};
}

} // namespace twk::ui
