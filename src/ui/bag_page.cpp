#include "ui/bag_page.h"

#include "ui/shell.h"

#include <algorithm>

namespace twk::ui {

namespace {

constexpr int STEP_PX = 30;
constexpr int CARD_PX = 72;
constexpr int VISIBLE_PX = 300;

bool scroll_bag(Shell& shell, int step) {
    const Json& bag = shell.model().equipment.bag;
    const int clubs = bag.is_array() ? static_cast<int>(bag.size()) : 0;
    int& offset = shell.state<BagPageState>().bag_scroll_offset;
    offset = std::clamp(offset + STEP_PX * step, 0, std::max(0, CARD_PX * clubs - VISIBLE_PX));
    return true;
}

} // namespace

Page bag_page() {
    return Page{.view = View::my_bag,
                .name = "My Bag",
                .palette = Palette::page,
                .draw = [](PageContext& page) { draw_page_frame(page, "My Bag"); },
                .scroll = scroll_bag};
}

} // namespace twk::ui
