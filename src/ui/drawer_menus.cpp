/*
 * Draws the drawer's session menu and club-filter menu as layers and acts on their clicks. Each
 * draw works the layout out again from the sessions, the equipment's clubs and the sidebar width.
 * It pushes one hit item per clickable row into the shell's hit store for that menu, with a
 * payload naming what the row does. The click handler finds the item under the pointer and carries
 * its payload out on the session store, closing the menu when the operation went ahead.
 */
#include "ui/drawer_menus.h"

#include "records/shot_record.h"
#include "ui/drawer_style.h"
#include "ui/fonts.h"
#include "ui/shell.h"
#include "ui/theme.h"
#include "ui/tokens.h"

#include <algorithm>

namespace twk::ui {

namespace {

using Action = SessionMenuRow::Action;

// The height is counted before anything is drawn: one row per session, one for clearing empty
// sessions when needed, and three for notes, rename and new. Three sessions with one inactive
// empty give 3 + 1 + 3 = 7 rows, so the box runs from 88 to 88 + 7 × 28 + 10 = 294.
void draw_session_menu(Canvas& canvas, Shell& shell) {
    ShellModel& model = shell.model();
    TextMeasure& text = shell.text();
    SessionMenuHits& hits = shell.hits<SessionMenuHits>();
    const SessionList& sessions = model.store.sessions();
    const size_t active = model.store.active_session_index();
    bool other_empty = false;
    for (size_t i = 0; i < sessions.size(); ++i) {
        const Json* shots = find_member(sessions[i], "shots");
        // The active session is skipped, so the clear row appears only when some other session has
        // no shots array or an empty one.
        if (i != active && (shots == nullptr || !shots->is_array() || shots->empty())) other_empty = true;
    }
    const size_t rows = sessions.size() + (other_empty ? 1 : 0) + 3;
    const double left = 10;
    const double right = 10 + (model.ui.sidebar_width - 20);
    const double top = 88;
    const double bottom = top + static_cast<double>(rows) * 28 + 10;
    canvas.rectangle(left + 3, top + 3, right + 3, bottom + 3, drawer_style::MENU_SHADOW);
    canvas.rectangle(left, top, right, bottom, drawer_style::MENU_BG, drawer_style::LINE);

    const Font font{ui_font(), 9};
    // The delete cross takes the 22 pixels before an 8-pixel inset. The count is right-aligned 8
    // pixels left of the cross, and the name gets whatever room remains.
    const double delete_right = right - 8;
    const double delete_left = delete_right - 22;
    double y = top + 5;
    for (size_t i = 0; i < sessions.size(); ++i) {
        const bool is_active = i == active;
        canvas.rectangle(left + 4, y, right - 4, y + 26,
                         is_active ? drawer_style::SELECTED : drawer_style::ROW);
        if (is_active)
            canvas.rectangle(left + 4, y, left + 7, y + 26, theme::color(theme::Role::ACCENT_LINE));
        const Json* shots = find_member(sessions[i], "shots");
        const size_t count = shots != nullptr && shots->is_array() ? shots->size() : 0;
        const std::string count_text = std::to_string(count);
        const double count_right = delete_left - 8;
        canvas.text(count_right, y + 13, count_text, font,
                    count == 0 ? "#5A7078" : theme::color(theme::Role::TEXT_3), Anchor::e);
        std::string name = plain_member_text(sessions[i], "name");
        // A session without a name is shown by its one-based position, so index 0 reads "Session
        // 1".
        if (name.empty()) name = "Session " + std::to_string(i + 1);
        // The name runs from left + 14 to 10 pixels short of the count's measured text, so a long
        // name is cut instead of running into the count.
        const double name_room = count_right - text.width(canvas, count_text, font) - 10 - (left + 14);
        canvas.text(left + 14, y + 13, text.fit(canvas, name, font, name_room), font,
                    theme::color(is_active ? theme::Role::TEXT : theme::Role::TEXT_2), Anchor::w);
        canvas.text((delete_left + delete_right) / 2, y + 13, "\u2715", font,
                    theme::color(theme::Role::TEXT_3));
        // Each session row gives two hit items carrying its index. The row up to 2 pixels before
        // the cross switches to the session, and the cross removes it.
        hits.items.push_back({Rect{left + 4, y, delete_left - 2, y + 26}, {Action::switch_to, i}});
        hits.items.push_back({Rect{delete_left, y, delete_right, y + 26}, {Action::remove, i}});
        y += 28;
    }
    // The fixed rows keep the 26-pixel height and 28-pixel pitch of session rows. y carries on
    // from where the sessions ended.
    auto plain_row = [&](const char* label, const std::string& color, Action action) {
        canvas.rectangle(left + 4, y, right - 4, y + 26, drawer_style::ROW);
        canvas.text(left + 14, y + 13, label, font, color, Anchor::w);
        hits.items.push_back({Rect{left + 4, y, right - 4, y + 26}, {action}});
        y += 28;
    };
    if (other_empty)
        plain_row("Clear empty sessions", theme::color(theme::Role::TEXT_3), Action::clear_empty);
    plain_row("\U0001F4DD Session notes", theme::color(theme::Role::TEXT_2), Action::notes);
    plain_row("Rename session", theme::color(theme::Role::TEXT_2), Action::rename);
    // The new-session row is drawn last, gold on its own fill, and its hit item carries no session
    // index.
    canvas.rectangle(left + 4, y, right - 4, y + 26, drawer_style::NEW_BUTTON, tokens::GOLD);
    canvas.text(left + 14, y + 13, "\uFF0B  New session", Font{ui_font(), 9, true}, tokens::GOLD_LIGHT,
                Anchor::w);
    hits.items.push_back({Rect{left + 4, y, right - 4, y + 26}, SessionMenuRow{Action::new_session}});
}

// Lists "ALL" and then the equipment's clubs, stopping at 15 entries, so at most 14 clubs appear.
// Each row's payload is the option's own text, "ALL" included, and the store's club filter
// receives it as is.
void draw_filter_menu(Canvas& canvas, Shell& shell) {
    ShellModel& model = shell.model();
    TextMeasure& text = shell.text();
    FilterMenuHits& hits = shell.hits<FilterMenuHits>();
    std::vector<std::string> options = {"ALL"};
    for (const std::string& club : model.equipment.clubs) {
        if (options.size() >= 15) break;
        options.push_back(club);
    }
    const double left = 10, top = 125, right = left + 180;
    // The box grows 22 pixels per option plus 10, up to 360. Three options make it 76 high.
    const double bottom = top + std::min(360.0, static_cast<double>(options.size()) * 22 + 10);
    canvas.rectangle(left + 3, top + 3, right + 3, bottom + 3, drawer_style::MENU_SHADOW);
    canvas.rectangle(left, top, right, bottom, theme::color(theme::Role::SURFACE),
                     theme::color(theme::Role::HAIRLINE));
    const Font font{ui_font(), 9};
    const std::string& current = model.store.club_filter();
    double y = 130;
    for (const std::string& option : options) {
        // The row equal to the store's current filter gets the raised fill and an accent strip on
        // its left.
        const bool is_current = option == current;
        canvas.rectangle(left + 4, y, right - 4, y + 20,
                         theme::color(is_current ? theme::Role::SURFACE_2 : theme::Role::SURFACE));
        if (is_current)
            canvas.rectangle(left + 4, y, left + 7, y + 20, theme::color(theme::Role::ACCENT_LINE));
        const std::string label = option == "ALL" ? "All clubs" : option;
        canvas.text(left + 14, y + 10, text.fit(canvas, label, font, right - 8 - (left + 14)), font,
                    theme::color(is_current ? theme::Role::TEXT : theme::Role::TEXT_2), Anchor::w);
        hits.items.push_back({Rect{left + 4, y, right - 4, y + 20}, option});
        y += 22;
    }
}

// A row acts and closes the menu when its operation went ahead; a question the golfer
// cancelled leaves the menu open.
bool click_session_menu(Shell& shell, double x, double y) {
    // Only the session menu's items are searched. A click on none of them returns false and leaves
    // the click to the caller.
    const HitItem<SessionMenuRow>* row = item_at(shell.hits<SessionMenuHits>().items, x, y);
    if (row == nullptr) return false;
    SessionStore& store = shell.model().store;
    UiState& ui = shell.ui();
    const auto close = [&ui] { close_layer(ui, Menu::session); };
    switch (row->payload.action) {
    case Action::switch_to:
        if (store.switch_session(row->payload.session)) close();
        break;
    case Action::remove:
        if (store.delete_session(row->payload.session)) close();
        break;
    case Action::clear_empty:
        // Clearing closes the menu only when at least one session was deleted.
        if (store.delete_empty_sessions() > 0) close();
        break;
    case Action::notes:
        // The notes row does not close the menu here: the store is handed the close action
        // instead.
        store.edit_session_notes(close);
        break;
    case Action::rename:
        if (store.rename_active_session()) close();
        break;
    case Action::new_session:
        // Creating a session closes the menu whatever happens, since no result is consulted.
        store.create_new_session();
        close();
        break;
    }
    // Any row that was hit counts as handled, whether or not the menu closed.
    return true;
}

bool click_filter_menu(Shell& shell, double x, double y) {
    const HitItem<std::string>* row = item_at(shell.hits<FilterMenuHits>().items, x, y);
    if (row == nullptr) return false;
    // Any option, "ALL" included, sets the filter and closes the menu.
    shell.model().store.set_club_filter(row->payload);
    close_layer(shell.ui(), Menu::filter);
    return true;
}

} // namespace

Layer session_menu_layer() {
    return Layer{.id = Menu::session,
                 .draw = draw_session_menu,
                 .click = click_session_menu,
                 .closes_on_outside_click = true};
}

Layer filter_menu_layer() {
    return Layer{.id = Menu::filter,
                 .draw = draw_filter_menu,
                 .click = click_filter_menu,
                 .closes_on_outside_click = true};
}

} // namespace twk::ui
