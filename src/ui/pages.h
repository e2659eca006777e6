#pragma once

#include "ui/canvas.h"
#include "ui/key.h"
#include "ui/layers.h"
#include "ui/shot_values.h"
#include "ui/ui_state.h"

#include <functional>
#include <map>

namespace twk::ui {

class Shell;

// Where a page draws and what it is given.
struct PageContext {
    Canvas& canvas;
    Shell& shell;
    double offset_x;
    double avail_w;
    double h;
    int top_bar_h;
    const ShotValues& values;
    bool smash_clamped;
};

using PageClick = std::function<bool(Shell&, double x, double y)>;

// One page of the window, registered once from its own file. Its rectangles and view state
// live in structs of that file, reached through Shell::hits<T>() and Shell::state<T>().
struct Page {
    View view;
    const char* name;
    Palette palette = Palette::own;
    std::function<void(PageContext&)> draw{};
    // Tried before the drawer, the rail and the header (the contact face, view tabs); true
    // when the page took the click.
    PageClick early_click{};
    // Tried after everything else.
    PageClick click{};
    // One wheel step (-1 away from the golfer, +1 towards) over the page; true when something
    // moved.
    std::function<bool(Shell&, int step)> scroll{};
    // A key no dialog took, before the shortcuts; true when the page took it.
    std::function<bool(Shell&, const KeyPress&)> key{};
};

// The pages by view.
class PageRegistry {
public:
    // Throws when the view has a page already.
    void add(Page page);
    // The page of a view; a view without a page of its own shows the club studio.
    const Page& page_for(View view) const;

private:
    std::map<View, Page> pages_;
};

// Every page of the window: one line each.
void register_pages(PageRegistry& pages);

// A page that does not draw anything of its own yet: its frame and its name.
void draw_page_frame(PageContext& page, const char* name);

} // namespace twk::ui
