/*
 * Draws the main window's frame (navigation rail, recent-shots drawer, header, the current page,
 * open menus and dialogs, notices) and holds the commands those controls trigger. draw_screen
 * paints back to front in a fixed order each frame. While drawing it records clickable rectangles
 * in chrome_, which is reset at the start of the frame, so the rectangles match the last frame
 * drawn. Each part is drawn inside guarded, so an exception in one part is logged and the others
 * still draw. The commands change model_.ui or the store and then ask the host to redraw.
 */
#include "ui/shell.h"

#include "analytics/plausibility.h"
#include "core/text.h"
#include "records/shot_record.h"
#include "ui/drawer_style.h"
#include "ui/fonts.h"
#include "ui/notices_view.h"
#include "ui/number_text.h"
#include "ui/pages.h"
#include "ui/palette.h"
#include "ui/rail_icons.h"
#include "ui/source_status.h"
#include "ui/theme.h"
#include "ui/tokens.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace twk::ui {

namespace {

// Height of the header band. Pages other than the club studio start below it, and the collapsed
// gutter starts at it.
constexpr int HEADER_H = 52;

// The width a card's shot number may take inside its 26-pixel circle, and the smallest type
// it is shrunk to.
constexpr double BADGE_ROOM = 22;
constexpr double BADGE_SMALLEST_PT = 7;

struct RailItem {
    View view;
    const char* label;
};
struct RailGroup {
    const char* title;
    std::vector<RailItem> items;
};

// A function-local static, built once on first use. Both draw_rail and rail_group_gap read the
// same table, so adding an item changes both together.
const std::array<RailGroup, 3>& rail_groups() {
    static const std::array<RailGroup, 3> groups = {{
        {"SESSION",
         {{View::overview, "Shot"},
          {View::club_studio, "Club"},
          {View::shot_table, "Table"},
          {View::big_numbers, "Numbers"}}},
        {"PRACTICE", {{View::range, "Range"}}},
        {"TOOLS",
         {{View::dispersion, "Dispersion"},
          {View::my_bag, "Bag"},
          {View::fitting, "Fit"},
          {View::swing_lab, "Lab"},
          {View::index, "Index"},
          {View::setup, "Setup"}}},
    }};
    return groups;
}

// The rail's groups are 30 pixels apart, which needs 726 pixels of height down to the foot of
// the last item. A shorter window (720 is the smallest) closes those two gaps just enough to
// keep the last item and its label 4 pixels clear of the bottom edge.
double rail_group_gap(int h) {
    size_t items = 0;
    for (const RailGroup& group : rail_groups())
        items += group.items.size();
    const double groups = static_cast<double>(rail_groups().size());
    // Mirrors draw_rail: start at 62, each band 22 plus 8 below it, a gap between groups, each
    // item 44 plus 3, minus the last item's trailing 3. With 3 groups and 11 items this is 62 + 90
    // + 60 + 517 - 3 = 726.
    const double foot =
        62 + groups * (22 + 8) + (groups - 1) * 30 + static_cast<double>(items) * (44 + 3) - 3;
    // The shortfall is shared between the gaps, and a gap never drops below 8. At h = 720 the
    // shortfall is 726 + 4 - 720 = 10, giving a gap of 30 - 10 / 2 = 25; any h of 730 or more
    // keeps 30.
    const double shortfall = std::max(0.0, foot + 4 - h);
    return std::max(8.0, 30 - shortfall / (groups - 1));
}

} // namespace

int studio_top_bar_h(double avail_w) {
    // A 56-pixel band scaled by width / 1200, clamped between 0.9 and 2 and truncated. Width 1200
    // gives 52 + 56 + 8 = 116, width 600 gives 52 + 50 + 8 = 110, and width 3000 gives 52 + 112 +
    // 8 = 172.
    return HEADER_H + static_cast<int>(56 * std::min(2.0, std::max(0.9, avail_w / 1200))) + 8;
}

Shell::Shell(ShellModel model, WindowActions actions, std::filesystem::path assets_folder)
    : nova_wanted(nova_source_wanted), model_(model), actions_(std::move(actions)),
      images_(std::move(assets_folder)), shots_(model.store, model.aim) {
    // Pages and layers are registered once. draw_page and draw_layers then look them up by view
    // and by id on every frame.
    register_pages(pages_);
    register_layers(layers_);
}

// Catches only std::exception, logs which part failed, and returns so the next part of the frame
// still draws. Anything the failed part drew before throwing stays on the canvas.
void Shell::guarded(std::string_view what, const std::function<void()>& draw) {
    try {
        draw();
    } catch (const std::exception& error) {
        console(std::string(DRAWING_ERROR) + " the " + std::string(what) + ": " + error.what());
    }
}

double Shell::page_offset_x() const {
    // Left edge of the page area: the rail plus the gutter when the drawer is collapsed, otherwise
    // the drawer's right edge at sidebar_width.
    return model_.ui.sidebar_collapsed ? tokens::NAV_RAIL_W + tokens::COLLAPSED_GUTTER_W
                                       : model_.ui.sidebar_width;
}

void Shell::draw_screen(Canvas& canvas) {
    int w = canvas.width();
    int h = canvas.height();
    // A canvas of 10 pixels or less on either side is laid out at a fixed 1150 by 780 instead.
    if (w <= 10 || h <= 10) {
        w = 1150;
        h = 780;
    }
    // Clearing first drops the hit areas of anything not drawn this frame, such as cards that no
    // longer fit or a folded drawer.
    chrome_ = ChromeRects{};
    hits_.reset_all();
    const UiState& ui = model_.ui;
    theme::RailWidthScope rail_width(ui.sidebar_collapsed ? tokens::NAV_RAIL_W + tokens::COLLAPSED_GUTTER_W
                                                          : theme::RAIL_W);
    canvas.rectangle(0, 0, w, h, theme::color(theme::Role::BG));

    shots_.refresh();
    // If the current shot cannot be read, the page gets no_shot_values and an unclamped smash
    // instead of a failed frame.
    ShotValues values = no_shot_values();
    bool smash_clamped = false;
    guarded("shot values", [&] {
        if (const Json* view = shots_.current()) values = shot_values(*view, model_.equipment.is_left_handed);
        if (const Json* native = shots_.current_native())
            smash_clamped = smash_confidence_of(*native).clamped;
    });

    // Back to front: drawer, rail, header, page, layers, then the notice and the storage banner on
    // top. draw_page and draw_layers guard themselves, per page and per layer.
    if (!ui.sidebar_collapsed) guarded("recent-shots drawer", [&] { draw_drawer(canvas, h); });
    guarded("navigation rail", [&] { draw_rail(canvas, h); });
    guarded("header", [&] { draw_header(canvas, w); });
    draw_page(canvas, w, h, values, smash_clamped);
    draw_layers(canvas);
    guarded("notice", [&] { draw_toast(canvas, ui); });
    guarded("storage banner", [&] { draw_storage_banner(canvas, ui); });
}

// Open menus and dialogs, bottom-up: the one that takes input first is drawn last.
void Shell::draw_layers(Canvas& canvas) {
    const std::vector<LayerId> open = open_layers(model_.ui);
    for (auto id = open.rbegin(); id != open.rend(); ++id) {
        // A layer that is open but unregistered, or has no draw function, is logged as a drawing
        // error and skipped, and the other layers still draw.
        guarded(layer_name(*id), [&] {
            const Layer* layer = layers_.find(*id);
            if (layer == nullptr || !layer->draw) throw std::logic_error("it is open but nothing draws it");
            // Layers that use the page palette go through draw_production_page, the same way pages
            // do.
            if (layer->palette == Palette::page)
                draw_production_page(canvas, [&](Canvas& page) { layer->draw(page, *this); });
            else
                layer->draw(canvas, *this);
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Page

void Shell::draw_page(Canvas& canvas, int w, int h, const ShotValues& values, bool smash_clamped) {
    const Page& page = pages_.page_for(model_.ui.view_mode);
    const double offset_x = page_offset_x();
    const double avail_w = w - offset_x;
    // Only the club studio gets the taller top bar that grows with width; every other page uses
    // the plain header height.
    const int top_bar_h = page.view == View::club_studio ? studio_top_bar_h(avail_w) : HEADER_H;
    guarded(page.name, [&] {
        // One closure serves both palettes; only the target canvas differs.
        auto draw = [&](Canvas& target) {
            PageContext context{target,    *this,  offset_x,     avail_w, static_cast<double>(h),
                                top_bar_h, values, smash_clamped};
            page.draw(context);
        };
        if (page.palette == Palette::page)
            draw_production_page(canvas, draw);
        else
            draw(canvas);
    });
}

// ---------------------------------------------------------------------------------------------
// Navigation rail

void Shell::draw_rail(Canvas& canvas, int h) {
    canvas.rectangle(0, 0, tokens::NAV_RAIL_W, h, tokens::RAIL_BG);
    canvas.line(63, 0, 63, h, "#21414A");
    const Font band_font{ui_font(), 8, true};
    // The start at 62 and the band, item and gap sizes below must match rail_group_gap's foot, or
    // the last item can fall off a short window.
    const double group_gap = rail_group_gap(h);
    double y = 62;
    bool first_group = true;
    for (const RailGroup& group : rail_groups()) {
        if (!first_group) y += group_gap;
        first_group = false;
        canvas.rectangle(0, y, tokens::NAV_RAIL_W, y + 22, tokens::SECTION_BG);
        canvas.text(32, y + 11, group.title, band_font, "#E4EAEB");
        y += 22 + 8;
        for (const RailItem& item : group.items) {
            const bool active = item.view == model_.ui.view_mode;
            if (active) {
                canvas.rectangle(5, y, 59, y + 44, tokens::ACTIVE_BG);
                canvas.rectangle(5, y, 9, y + 44, tokens::GOLD);
            }
            draw_rail_icon(canvas, item.view, 32, y + 14, active ? tokens::GOLD_LIGHT : "#6F8990");
            canvas.text(32, y + 35, item.label, Font{ui_font(), 7, active}, active ? "#F2F4F7" : "#87979D");
            // Each click area spans the full rail and reaches 2 pixels past the 44-pixel item, so
            // neighbouring areas overlap by one pixel. It is recorded both by view and in drawing
            // order.
            const Rect hit{0, y - 2, 64, y + 46};
            chrome_.design_mode_rects[item.view] = hit;
            chrome_.mode_pill_rects.push_back({hit, item.view});
            y += 44 + 3;
        }
    }
    // The gutter and its expand button are drawn only while the drawer is folded away.
    if (model_.ui.sidebar_collapsed) draw_collapsed_gutter(canvas, h);
}

void Shell::draw_collapsed_gutter(Canvas& canvas, int h) {
    canvas.rectangle(64, HEADER_H, 92, h, "#0B1D27");
    canvas.line(91, HEADER_H, 91, h, "#29464F");
    canvas.rectangle(66, 58, 90, 94, "#102832", "#31535C");
    draw_chevron(canvas, 78, 76, false, theme::color(theme::Role::TEXT_2));
    // When the drawer is open, the same toggle rectangle is set by its fold tab instead; only one
    // of the two is drawn per frame.
    chrome_.design_sidebar_toggle_rect = Rect{64, 54, 92, 98};
}

// ---------------------------------------------------------------------------------------------
// Header

void Shell::draw_header(Canvas& canvas, int w) {
    // The header bitmap is cached and rebuilt only when the width changes; its height is always
    // HEADER_H.
    if (!header_background_ || header_background_->width != w) {
        header_background_ = std::make_shared<const Bitmap>(header_background(w, HEADER_H));
    }
    canvas.image(0, 0, header_background_, Anchor::nw);

    if (Image shield = images_.shield(40)) canvas.image(8, 6, shield, Anchor::nw);
    // Without the wordmark image, the subtitle assumes a 190-pixel wordmark; with it, the subtitle
    // follows the image's real width.
    double subtitle_x = 58 + 190 + 24;
    if (Image wordmark = images_.wordmark()) {
        canvas.image(58, 10, wordmark, Anchor::nw);
        subtitle_x = 58 + wordmark->width + 24;
    }
    canvas.text(subtitle_x, 26, "PERFORMANCE  GOLF  STUDIO", Font{ui_font(), 9, true}, "#8FD7D3", Anchor::w);

    struct Button {
        std::optional<Rect>* rect;
        double width;
        std::string label;
        bool active;
    };
    const UiState& ui = model_.ui;
    // Laid out right to left from 10 pixels inside the edge, 7 pixels apart, in array order:
    // fullscreen at the far right, the club button leftmost.
    std::array<Button, 4> buttons = {{
        {&chrome_.design_fullscreen_btn_rect, 38, "\u26F6", false},
        {&chrome_.design_tools_btn_rect, 86, "Tools  \u25BC", ui.menu == Menu::tools},
        {&chrome_.design_dexterity_btn_rect, 58, model_.equipment.is_left_handed ? "LH" : "RH", false},
        {&chrome_.design_club_btn_rect, 112, model_.equipment.current_club + "  \u25BC",
         ui.menu == Menu::club},
    }};
    double right = w - 10;
    for (Button& button : buttons) {
        const Rect rect{right - button.width, 7, right, 45};
        canvas.rectangle(rect.x1, rect.y1, rect.x2, rect.y2, button.active ? "#0D181F" : "#0A131C",
                         button.active ? "#313E3E" : "#293036");
        if (button.active) canvas.rectangle(rect.x1, rect.y1, rect.x1 + 2, rect.y2, "#4C8C5E");
        const Font font{display_font(), 10, button.active};
        // Labels are fitted to the button width less 6 pixels on each side, so a long club name is
        // shortened rather than overflowing.
        const std::string label = text_.fit(canvas, button.label, font, button.width - 12);
        canvas.text((rect.x1 + rect.x2) / 2, 26, label, font,
                    theme::color(button.active ? theme::Role::TEXT : theme::Role::TEXT_2));
        *button.rect = rect;
        right = rect.x1 - 7;
    }
    draw_source_status(canvas, chrome_.design_club_btn_rect->x1);
}

void Shell::draw_source_status(Canvas& canvas, double club_button_x1) {
    // These defaults stand for anything not read: not connected, not enabled, and wanted.
    bool nova_connected = false, gspro_enabled = false, gspro_connected = false, wanted = true;
    try {
        const NovaStatus nova = model_.channels.nova_status.get();
        const GsproStatus gspro = model_.channels.gspro_status.get();
        nova_connected = nova.connected;
        gspro_enabled = gspro.enabled;
        gspro_connected = gspro.connected;
        // Without a nova_wanted function, the source counts as wanted.
        wanted = nova_wanted ? nova_wanted() : true;
    } catch (const std::exception& error) {
        // Unreadable statuses show the sources as not connected, and the launch monitor wanted.
        console(std::string("[!] Could not read the shot-source status: ") + error.what());
        nova_connected = gspro_connected = false;
        wanted = true;
    }
    const SourceStatus status = source_status(nova_connected, gspro_enabled, gspro_connected, wanted);
    const Font font{display_font(), 9, true};
    // The dot sits 82 px left of the club button; a label too wide for that gap moves the
    // pair left so it never runs under the button.
    const double label_w = text_width(canvas, status.label, font);
    // Takes the further-left of two positions: the fixed 82-pixel gap, or one that leaves 10
    // pixels to the button after the 14-pixel dot offset and the label. A 50-pixel label gives
    // min(x - 82, x - 74) = x - 82; a 70-pixel label gives x - 94.
    const double dot_x = std::min(club_button_x1 - 82, club_button_x1 - 10 - 14 - label_w);
    canvas.oval(dot_x, 23, dot_x + 8, 31,
                Shape{status.up ? "#39A879" : theme::color(theme::Role::TEXT_3), "", 0});
    canvas.text(dot_x + 14, 27, status.label, font, theme::color(theme::Role::TEXT_2), Anchor::w);
}

// ---------------------------------------------------------------------------------------------
// Recent-shots drawer

void Shell::draw_drawer(Canvas& canvas, int h) {
    const double x0 = 64;
    const double x1 = model_.ui.sidebar_width;
    // Kept at 1 or more, so the texture is never built with zero or negative width when
    // sidebar_width is 64 or less.
    const int width = std::max(1, static_cast<int>(x1 - x0));
    // Cached like the header background, and rebuilt on any change of width or height.
    if (!drawer_texture_ || drawer_texture_->width != width || drawer_texture_->height != h) {
        drawer_texture_ = std::make_shared<const Bitmap>(drawer_texture(width, h));
    }
    canvas.image(x0, 0, drawer_texture_, Anchor::nw);
    canvas.line(x1 - 1, 0, x1 - 1, h, drawer_style::LINE);

    // The hit areas follow sidebar_width. The clear button stays 8 pixels above the bottom edge at
    // any window height.
    chrome_.sidebar_session_btn_rect = Rect{74, 58, x1 - 74, 86};
    chrome_.sidebar_new_sess_btn_rect = Rect{x1 - 46, 69, x1 - 16, 99};
    chrome_.sidebar_filter_btn_rect = Rect{74, 97, x1 - 82, 123};
    chrome_.sidebar_clear_btn_rect =
        Rect{74, static_cast<double>(h - 38), x1 - 10, static_cast<double>(h - 8)};

    // Session row.
    const Rect& session = *chrome_.sidebar_session_btn_rect;
    canvas.rectangle(session.x1, session.y1, session.x2, session.y2, drawer_style::ROW);
    const Json& active = model_.store.get_active_session();
    std::string name = plain_member_text(active, "name");
    const Font name_font{ui_font(), 9, true};
    // The name is fitted to end 6 pixels before the dropdown mark at x1 - 66.
    canvas.text(82, 75, text_.fit(canvas, name, name_font, (x1 - 66) - 82 - 6), name_font,
                theme::color(theme::Role::TEXT_2), Anchor::nw);
    canvas.text(x1 - 66, 76, "\u2304", Font{ui_font(), 10}, theme::color(theme::Role::TEXT_3), Anchor::nw);

    // New-session button.
    const Rect& plus = *chrome_.sidebar_new_sess_btn_rect;
    canvas.rectangle(plus.x1, plus.y1, plus.x2, plus.y2, drawer_style::NEW_BUTTON, tokens::GOLD);
    canvas.text((plus.x1 + plus.x2) / 2, (plus.y1 + plus.y2) / 2, "+", Font{ui_font(), 14, true},
                tokens::GOLD_LIGHT);

    // Club filter.
    const std::string& filter = model_.store.club_filter();
    const Font filter_font{display_font(), 9, true};
    canvas.text(x0 + 18, 111,
                text_.fit(canvas, filter == "ALL" ? "All Clubs" : filter, filter_font, x1 - 46 - x0 - 26),
                filter_font, theme::color(theme::Role::TEXT_2), Anchor::w);
    canvas.text(x1 - 26, 112, "\u2304", Font{display_font(), 10}, theme::color(theme::Role::TEXT_3),
                Anchor::s);

    canvas.line(x0 + 16, 139, x1 - 16, 139, drawer_style::LINE);
    canvas.text(x0 + 18, 154, "Recent Shots", Font{display_font(), 12, true}, theme::color(theme::Role::TEXT),
                Anchor::nw);

    // The tab that folds the drawer away.
    canvas.rectangle(x1 - 30, 146, x1 - 3, 182, drawer_style::TAB);
    draw_chevron(canvas, x1 - 16, 164, true, theme::color(theme::Role::TEXT_2));
    // The hit area is a few pixels larger than the drawn tab on each side.
    chrome_.design_sidebar_toggle_rect = Rect{x1 - 34, 144, x1, 184};

    // Shot cards, newest first, as many as fit.
    const size_t count = shots_.size();
    const int selected = model_.store.selected_shot_index();
    const bool all_clubs = filter == "ALL";
    double y = 184;
    // Cards stop 52 pixels above the bottom, which leaves room for the clear button in the last
    // 38.
    const double limit = h - 52;
    const Json& stored = model_.store.session_shots();
    // Counts down from the last stored shot, so the newest is drawn at the top. The test n-- > 0
    // also handles a count of 0 without unsigned wrap-around.
    for (size_t n = count; n-- > 0;) {
        // The club is not corrected, so the filter reads the stored record and only the cards
        // that are drawn need a corrected view.
        if (!all_clubs && plain_member_text(stored[n], "club") != filter) continue;
        const Json& shot = shots_.at(n);
        const bool is_selected = static_cast<int>(n) == selected;
        const double height = is_selected ? 132 : 52;
        // Stops at the first card that would cross the limit. Older shots after it get neither a
        // card nor hit areas this frame.
        if (y + height > limit) break;
        draw_shot_card(canvas, n, shot, y, height, is_selected);
        // A selected card is 132 pixels instead of 52 to hold its three detail rows, and cards are
        // 8 pixels apart.
        y += height + 8;
    }

    canvas.text((x0 + x1) / 2, h - 25, "Clear session", Font{display_font(), 8},
                theme::color(theme::Role::TEXT_3));
}

void Shell::draw_shot_card(Canvas& canvas, size_t index, const Json& shot, double y, double height,
                           bool selected) {
    const double x0 = 64;
    const double x1 = model_.ui.sidebar_width;
    canvas.rectangle(x0 + 12, y, x1 - 12, y + height, selected ? drawer_style::SELECTED : drawer_style::ROW);
    if (selected) canvas.rectangle(x0 + 12, y, x0 + 15, y + height, tokens::GOLD);
    // Centre line of the 52-pixel top row, at the same height in a selected card.
    const double mid = y + 26;
    // Numbers from 1000 on are wider than the circle in the usual type: they get smaller type,
    // and past the smallest a badge stretched just enough to hold them.
    const std::string number = std::to_string(index + 1);
    Font number_font{display_font(), 8, true};
    // Shrinks the type one point at a time, from 8 down to at most BADGE_SMALLEST_PT, until the
    // number fits BADGE_ROOM.
    while (number_font.size > BADGE_SMALLEST_PT && text_.width(canvas, number, number_font) > BADGE_ROOM)
        number_font.size -= 1;
    // 13 gives the 26-pixel circle; a number still wider than BADGE_ROOM widens the badge by the
    // excess. A 30-pixel number gives 15 + 13 - 11 = 17, so the badge is 34 pixels wide.
    const double half_w = std::max(13.0, text_.width(canvas, number, number_font) / 2 + 13 - BADGE_ROOM / 2);
    canvas.oval(x0 + 35 - half_w, mid - 13, x0 + 35 + half_w, mid + 13,
                selected ? Shape{tokens::GOLD, tokens::GOLD_LIGHT, 1.0}
                         : Shape{"#1A1E23", theme::color(theme::Role::GUIDE), 1.0});
    canvas.text(x0 + 35, mid, number, number_font,
                theme::color(selected ? theme::Role::TEXT : theme::Role::TEXT_2));

    const Font value_font{display_font(), 11, true};
    // A missing carry shows as "0.0 yds" rather than a blank.
    const std::string carry = fixed(us_value(shot, "carry_distance_yards").value_or(0.0), 1) + " yds";
    // The carry is fitted so that at least 40 pixels are left for the club name.
    const std::string carry_text = text_.fit(canvas, carry, value_font, (x1 - 38) - (x0 + 58) - 40);
    const double carry_w = text_.width(canvas, carry_text, value_font);
    canvas.text(x1 - 38, mid, carry_text, value_font,
                theme::color(selected ? theme::Role::TEXT : theme::Role::TEXT_2), Anchor::e);

    std::string club = plain_member_text(shot, "club");
    if (club.empty()) club = "\u2014";
    // The club is fitted between its start and 8 pixels before the carry's measured width.
    canvas.text(x0 + 58, mid, text_.fit(canvas, club, value_font, (x1 - 38 - carry_w - 8) - (x0 + 58)),
                value_font, selected ? theme::color(theme::Role::TEXT) : "#9FA7B3", Anchor::w);

    canvas.text(x1 - 18, mid, "\u2715", Font{display_font(), 9}, theme::color(theme::Role::TEXT_2));
    // Both rectangles carry the shot's stored index, not its position on screen. The delete area
    // lies inside the card's area.
    chrome_.design_shot_delete_rects.push_back({Rect{x1 - 28, mid - 10, x1 - 8, mid + 10}, index});
    chrome_.design_shot_card_rects.push_back({Rect{x0 + 8, y - 2, x1 - 8, y + height + 2}, index});

    // Unselected cards end here; the detail rows fit only in the 132-pixel selected card.
    if (!selected) return;
    const Font row_font{display_font(), 9, true};
    // The shot name is passed through handed_text with the handedness; an absent value shows a
    // dash.
    std::string shape =
        handed_text(present(coach_section(shot), "shot_name"), model_.equipment.is_left_handed).value_or("");
    if (shape.empty()) shape = "\u2014";
    std::string time = plain_member_text(shot, "timestamp");
    if (time.empty()) time = "\u2014";
    const std::array<std::pair<const char*, std::string>, 3> rows = {{
        {"Ball Speed", fixed(us_value(shot, "ball_speed_mph").value_or(0.0), 1) + " mph"},
        {"Shape", shape},
        {"Time", time},
    }};
    // Rows sit at 57, 81 and 105 pixels below the card's top.
    double row_y = y + 57;
    for (const auto& [label, value] : rows) {
        canvas.text(x0 + 28, row_y, label, row_font, theme::color(theme::Role::TEXT_2), Anchor::w);
        const double label_w = text_.width(canvas, label, row_font);
        // Values are right-aligned and fitted to leave 10 pixels after their measured label.
        canvas.text(x1 - 32, row_y, text_.fit(canvas, value, row_font, (x1 - 32) - (x0 + 28 + label_w + 10)),
                    row_font, theme::color(theme::Role::TEXT), Anchor::e);
        row_y += 24;
    }
}

// ---------------------------------------------------------------------------------------------
// Session and club-filter menus

// ---------------------------------------------------------------------------------------------
// Commands

void Shell::set_mode(View view) {
    model_.ui.view_mode = view;
    model_.host.redraw();
}

// Cycling runs through the first eight pages and enters at the club studio from the others.
void Shell::cycle_mode() {
    // Depends on the enum's order. Views from club_studio up to swing_lab step by one; past
    // swing_lab, or from any view below club_studio, the next view is club_studio.
    const int next = static_cast<int>(model_.ui.view_mode) + 1;
    set_mode(next > static_cast<int>(View::swing_lab) || next < static_cast<int>(View::club_studio)
                 ? View::club_studio
                 : static_cast<View>(next));
}

void Shell::toggle_fullscreen() {
    model_.ui.fullscreen = !model_.ui.fullscreen;
    // The flag flips even when no window action is set; the action only applies it to the window.
    if (actions_.set_fullscreen) actions_.set_fullscreen(model_.ui.fullscreen);
    model_.host.redraw();
}

void Shell::toggle_sidebar() {
    UiState& ui = model_.ui;
    ui.sidebar_collapsed = !ui.sidebar_collapsed;
    // The session and filter menus open from drawer buttons, so they are closed along with it.
    close_layer(ui, Menu::session);
    close_layer(ui, Menu::filter);
    model_.host.redraw();
}

void Shell::toggle_design_sidebar() {
    UiState& ui = model_.ui;
    ui.sidebar_collapsed = !ui.sidebar_collapsed;
    // Every toggle, opening or closing, closes any open menu and resets the drawer width to 300.
    ui.menu.reset();
    ui.sidebar_width = 300;
    model_.host.redraw();
}

void Shell::launch_3d_range() {
    try {
        // Without an open_url action nothing happens, and a throwing action is only logged.
        if (actions_.open_url) actions_.open_url("http://localhost:9321/range");
    } catch (const std::exception& error) {
        console(std::string("[!] Could not open the 3D range: ") + error.what());
    }
}

void Shell::copy_to_clipboard(const std::string& text) {
    try {
        // A missing clipboard action is handled like a failure: it is logged and the copied notice
        // is not shown.
        if (!actions_.set_clipboard) throw std::runtime_error("no clipboard");
        actions_.set_clipboard(text);
    } catch (const std::exception& error) {
        console(std::string("[!] Clipboard error: ") + error.what());
        return;
    }
    model_.host.notify("Copied to clipboard!", 2000);
    model_.host.redraw();
}

void Shell::select_shot(size_t index) {
    const Json& shots = model_.store.session_shots();
    // Ignores an index past the stored shots, or any call when shots is not an array.
    if (!shots.is_array() || index >= shots.size()) return;
    model_.store.select_shot(static_cast<int>(index));
    close_header_menus();
    model_.host.redraw();
}

void Shell::close_header_menus() {
    // Closes only the header's two menus; the drawer's session and filter menus stay as they are.
    close_layer(model_.ui, Menu::club);
    close_layer(model_.ui, Menu::tools);
}

} // namespace twk::ui
