#pragma once

#include "ui/pages.h"

namespace twk::ui {

// My Bag's view state.
struct BagPageState {
    int bag_scroll_offset = 0; // pixels scrolled
};

// The golfer's bag with each club's loft, lie and make.
Page bag_page();

} // namespace twk::ui
