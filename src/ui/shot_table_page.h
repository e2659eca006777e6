#pragma once

#include "ui/pages.h"

namespace twk::ui {

// The shot table's view state.
struct ShotTableState {
    int table_scroll_offset = 0; // first visible row
};

// The sortable table of the session's shots.
Page shot_table_page();

} // namespace twk::ui
