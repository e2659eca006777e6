#include "ui/pages.h"

#include "ui/fonts.h"
#include "ui/overview_page.h"
#include "ui/theme.h"
#include "ui/tokens.h"

#include <array>

namespace twk::ui {

void draw_page_frame(PageContext& page, const char* name) {
    Canvas& canvas = page.canvas;
    canvas.rectangle(page.offset_x, 52, page.offset_x + page.avail_w, page.h, tokens::PAGE_BG);
    canvas.text(page.offset_x + page.avail_w / 2, (page.h + 52) / 2, name, Font{ui_font(), 18, true},
                tokens::TEXT_3);
}

namespace {

// The overview without a shot: the invitation to hit one, centred below where the club
// studio's toolbar would end.
void draw_ready_for_shot(PageContext& page) {
    const double top = studio_top_bar_h(page.avail_w);
    page.canvas.text(page.offset_x + static_cast<int>(page.avail_w) / 2, static_cast<int>(page.h + top) / 2,
                     "READY FOR SHOT", Font{ui_font(), 26}, "#1D2621");
}

void draw_overview(PageContext& page) {
    if (page.shell.shots().current() == nullptr) {
        draw_ready_for_shot(page);
        return;
    }
    draw_overview_viewport(page);
}

template <const char* Name> void frame_of(PageContext& page) {
    draw_page_frame(page, Name);
}

constexpr char CLUB_STUDIO[] = "Club studio";
constexpr char RANGE[] = "Range";
constexpr char DISPERSION[] = "Dispersion and gapping";
constexpr char SHOT_TABLE[] = "Shot table";
constexpr char BIG_NUMBERS[] = "Big numbers";
constexpr char MY_BAG[] = "My Bag";
constexpr char FITTING[] = "Fitting";
constexpr char SWING_LAB[] = "Swing lab";
constexpr char SETUP[] = "Setup";
constexpr char INDEX[] = "Tarnwick Index";
constexpr char DIVOT_FOCUS[] = "Divot focus";

// One line per page: a page replaces its frame here when it lands.
const std::array<PageEntry, 12> PAGES = {{
    {9, "Shot overview", false, draw_overview, handle_face_click, nullptr},
    {1, CLUB_STUDIO, false, frame_of<CLUB_STUDIO>, nullptr, nullptr},
    {2, RANGE, false, frame_of<RANGE>, nullptr, nullptr},
    {3, DISPERSION, true, frame_of<DISPERSION>, nullptr, nullptr},
    {4, SHOT_TABLE, false, frame_of<SHOT_TABLE>, nullptr, nullptr},
    {5, BIG_NUMBERS, false, frame_of<BIG_NUMBERS>, nullptr, nullptr},
    {6, MY_BAG, true, frame_of<MY_BAG>, nullptr, nullptr},
    {7, FITTING, true, frame_of<FITTING>, nullptr, nullptr},
    {8, SWING_LAB, true, frame_of<SWING_LAB>, nullptr, nullptr},
    {10, SETUP, true, frame_of<SETUP>, nullptr, nullptr},
    {11, INDEX, true, frame_of<INDEX>, nullptr, nullptr},
    {0, DIVOT_FOCUS, false, frame_of<DIVOT_FOCUS>, nullptr, nullptr},
}};

} // namespace

const PageEntry& page_for_mode(int mode) {
    for (const PageEntry& page : PAGES) {
        if (page.mode == mode) return page;
    }
    return PAGES[1]; // the club studio
}

} // namespace twk::ui
