#pragma once

#include "ui/shell.h"

namespace twk::ui {

using PageDraw = void (*)(PageContext&);
using PageClick = bool (*)(Shell&, double x, double y);

// One page of the window, chosen by view mode.
struct PageEntry {
    int mode;
    const char* name;
    bool page_palette; // drawn inside the page palette
    PageDraw draw;
    PageClick early_click; // tried before the drawer and the rail (the contact face, view tabs)
    PageClick click;       // tried after everything else
};

// The page of a view mode; modes without a page of their own show the club studio.
const PageEntry& page_for_mode(int mode);

// A page that does not draw anything of its own yet: its frame and its name.
void draw_page_frame(PageContext& page, const char* name);

} // namespace twk::ui
