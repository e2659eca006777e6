/*
 * Builds the window's table of pages. register_pages adds one Page per view, PageRegistry keeps
 * them in a map keyed by view, and page_for resolves a view to its page. draw_page_frame is the
 * drawer for pages that only show their frame: a filled background with the page's name in its
 * centre.
 */
#include "ui/pages.h"

#include "ui/bag_page.h"
#include "ui/big_numbers_page.h"
#include "ui/club_studio_page.h"
#include "ui/dispersion_page.h"
#include "ui/fitting_page.h"
#include "ui/divot_focus_page.h"
#include "ui/fonts.h"
#include "ui/index_page.h"
#include "ui/overview_page.h"
#include "ui/range_page.h"
#include "ui/shot_table_page.h"
#include "ui/swing_lab_page.h"
#include "ui/tokens.h"

#include <stdexcept>
#include <string>

namespace twk::ui {

void draw_page_frame(PageContext& page, const char* name) {
    Canvas& canvas = page.canvas;
    // The background covers everything from row 52 to the bottom, and the name is centred
    // horizontally and vertically within it.
    canvas.rectangle(page.offset_x, 52, page.offset_x + page.avail_w, page.h, tokens::PAGE_BG);
    canvas.text(page.offset_x + page.avail_w / 2, (page.h + 52) / 2, name, Font{ui_font(), 18, true},
                tokens::TEXT_3);
}

namespace {

// A page that has only its frame so far; it is replaced by its own file when it lands.
Page frame_page(View view, const char* name, Palette palette) {
    // The lambda captures the name pointer, so the text must outlive the Page; the one caller
    // passes a string literal.
    return Page{.view = view, .name = name, .palette = palette, .draw = [name](PageContext& page) {
                    draw_page_frame(page, name);
                }};
}

} // namespace

// add throws on a repeated view, so each view may appear only once in this list.
void register_pages(PageRegistry& pages) {
    pages.add(overview_page());
    pages.add(club_studio_page());
    pages.add(range_page());
    pages.add(dispersion_page());
    pages.add(shot_table_page());
    pages.add(big_numbers_page());
    pages.add(bag_page());
    pages.add(fitting_page());
    pages.add(swing_lab_page());
    pages.add(frame_page(View::setup, "Setup", Palette::page));
    pages.add(index_page());
    pages.add(divot_focus_page());
}

void PageRegistry::add(Page page) {
    const View view = page.view;
    // emplace reports false when the view is already present; the earlier page stays, and the new
    // one is dropped with the exception.
    if (!pages_.emplace(view, std::move(page)).second)
        throw std::logic_error("view " + std::to_string(static_cast<int>(view)) + " has two pages");
}

const Page& PageRegistry::page_for(View view) const {
    if (const auto found = pages_.find(view); found != pages_.end()) return found->second;
    // at throws std::out_of_range when no page is registered for View::club_studio itself.
    return pages_.at(View::club_studio);
}

} // namespace twk::ui
