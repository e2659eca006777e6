/*
 * Draws and drives the bag page: a toolbar with scope pills and action buttons, a row of ball
 * chips, a scrolling rack of club cards grouped by category, and a distance gapping ladder. Each
 * redraw takes a bag::Model from bag_model, which rebuilds it only when the sessions, the active
 * session, the aim offset, the scope or the bag itself change. While drawing, every control
 * appends its rectangle and payload to the shell's BagHits. click_bag then reads those rectangles
 * to turn a click into an equipment change, a dialog or a prompt, and redraws. The rack's scroll
 * offset lives in BagPageState and is clamped both when scrolling and when drawing.
 */
#include "ui/bag_page.h"

#include "core/text.h"
#include "records/shot_record.h"
#include "shots/equipment_manager.h"
#include "ui/autofill_dialog.h"
#include "ui/fonts.h"
#include "ui/number_text.h"
#include "ui/shell.h"
#include "ui/spec_editor.h"
#include "ui/theme.h"

#include <algorithm>
#include <cmath>

namespace twk::ui {

namespace bag {

// Moves ascending values apart so that neighbours are at least `gap` apart and all lie in [low,
// high]. If the values cannot fit, they are spread evenly from low instead. Otherwise a forward
// pass clamps each value and pushes it down past its predecessor, and a backward pass pulls the
// tail back under high. Example: {98, 99}, gap 5, range 0..100 gives 98, 103 forward and then 100,
// 95 backward. The input must already be sorted; both callers sort it.
std::vector<double> spread(const std::vector<double>& wanted, double gap, double low, double high) {
    std::vector<double> placed = wanted;
    if (placed.empty()) return placed;
    const double room = high - low;
    // Safe from unsigned wrap because the empty case has already returned.
    const double needed = gap * static_cast<double>(placed.size() - 1);
    if (needed > room) {
        // A single value needs no room, so it reaches this branch only when high < low; it is then
        // placed at low.
        const double step = placed.size() > 1 ? room / static_cast<double>(placed.size() - 1) : 0.0;
        for (size_t i = 0; i < placed.size(); ++i)
            placed[i] = low + step * static_cast<double>(i);
        return placed;
    }
    for (size_t i = 0; i < placed.size(); ++i) {
        placed[i] = std::clamp(placed[i], low, high);
        if (i > 0) placed[i] = std::max(placed[i], placed[i - 1] + gap);
    }
    // Pushed past the end: pull the tail back up, keeping the gaps.
    placed.back() = std::min(placed.back(), high);
    // Runs i from size-2 down to 0. Because the gaps fit, each value stays at or above low +
    // i*gap, so this pass never drops a value below low.
    for (size_t i = placed.size() - 1; i-- > 0;)
        placed[i] = std::min(placed[i], placed[i + 1] - gap);
    return placed;
}

} // namespace bag

namespace {

using bag::Card;
using bag::Model;
using theme::Role;

// Pixels moved per scroll step.
constexpr int STEP_PX = 30;
// Fixed per-club height used only to size the scroll range. The rack itself lays out cards at 30
// or 62 px plus 5 px gaps, and 22 px per category band.
constexpr int CARD_PX = 72;
constexpr int VISIBLE_PX = 300;
constexpr double TOOLBAR_BOTTOM = 98;
// The content panes start 134 px down, just under the ball row, which ends at 126.
constexpr double CONTENT_TOP = TOOLBAR_BOTTOM + 30 + 6;

std::string c(Role role) {
    return theme::color(role);
}

Font font(double size, bool bold = false) {
    return Font{ui_font(), size, bold};
}

// A box with a border, painted as fills (the inside and four edges): the page has many framed
// boxes, and the painter strokes a rectangle's outline far more slowly than it fills one.
void framed(Canvas& canvas, const Rect& box, const std::string& fill, const std::string& border,
            double width = 1.0) {
    canvas.rectangle(box.x1 + width, box.y1 + width, box.x2 - width, box.y2 - width, fill);
    canvas.rectangle(box.x1, box.y1, box.x2, box.y1 + width, border);
    canvas.rectangle(box.x1, box.y2 - width, box.x2, box.y2, border);
    canvas.rectangle(box.x1, box.y1 + width, box.x1 + width, box.y2 - width, border);
    canvas.rectangle(box.x2 - width, box.y1 + width, box.x2, box.y2 - width, border);
}

// The scroll range is the clubs' nominal height less one visible pane. For example, 10 clubs give
// 720 - 300 = 420 px, while 4 clubs give 0. A bag that is not an array scrolls not at all.
int scroll_limit(const Json& bag) {
    const int clubs = bag.is_array() ? static_cast<int>(bag.size()) : 0;
    return std::max(0, CARD_PX * clubs - VISIBLE_PX);
}

// `step` carries the direction, and the offset stays within 0..scroll_limit. The function always
// reports the scroll as handled.
bool scroll_bag(Shell& shell, int step) {
    int& offset = shell.state<BagPageState>().bag_scroll_offset;
    offset = std::clamp(offset + STEP_PX * step, 0, scroll_limit(shell.model().equipment.bag));
    return true;
}

// Tone::text_3 falls through to the default TEXT_3, as does any value the switch does not list.
std::string tone_color(Tone tone) {
    switch (tone) {
    case Tone::danger:
        return c(Role::DANGER);
    case Tone::warning:
        return c(Role::WARN);
    case Tone::accent_text:
        return c(Role::ACCENT_TEXT);
    case Tone::accent_line:
        return c(Role::ACCENT_LINE);
    case Tone::text_3:
        break;
    }
    return c(Role::TEXT_3);
}

// The byte length of the first `count` characters of UTF-8 text.
size_t utf8_bytes_of(std::string_view text, size_t count) {
    // Counts only lead bytes, that is, bytes not of the 10xxxxxx continuation form. It stops on
    // the lead byte of character number `count`, so the result is that character's byte offset.
    // For "añb" with count 2, the result is 3. Text with count or fewer characters returns its
    // full size.
    size_t bytes = 0;
    for (size_t seen = 0; bytes < text.size(); ++bytes) {
        if ((static_cast<unsigned char>(text[bytes]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    return bytes;
}

// Brand, model and shaft on one line, long makes shortened the way the card always has.
std::string make_line(const Json& record) {
    // Blank parts are skipped, so no separator ever stands at an end or doubled.
    std::string line;
    for (const char* key : {"brand", "model", "shaft"}) {
        const std::string part = trim(member_text(record, key));
        if (part.empty()) continue;
        if (!line.empty()) line += " \u2022 ";
        line += part;
    }
    // Any line longer than 26 characters is cut to 24 characters plus "...". A 30-character line
    // becomes 27 characters. The cut falls on character boundaries, never inside a UTF-8 sequence.
    if (utf8_bytes_of(line, 26) < line.size()) line = line.substr(0, utf8_bytes_of(line, 24)) + "...";
    return line;
}

// Gathers the shots in scope, computes the gapping ladder, and files each named bag record as a
// card under its known category, in BAG_CATEGORIES order.
Model build_model(Shell& shell) {
    ShellModel& app = shell.model();
    const EquipmentState& equipment = app.equipment;
    // Only the exact scope "session" limits the numbers to the current session; any other value
    // means every session.
    const bool all_time = equipment.bag_scope != "session";
    ShotRefs shots;
    if (all_time) {
        const SessionList& sessions = app.store.sessions();
        for (size_t i = 0; i < sessions.size(); ++i) {
            // A session without a "shots" member adds nothing.
            if (const Json* list = find_member(sessions[i], "shots")) {
                const ShotRefs some = shot_refs(*list);
                shots.insert(shots.end(), some.begin(), some.end());
            }
        }
    } else {
        shots = shot_refs(app.store.session_shots());
    }
    const double aim = app.aim.aim_offset_deg();

    Model model;
    // The number of shots gathered for the scope, before any matching to bag clubs.
    model.scope_shots = shots.size();
    const Json& records = equipment.bag;
    // One pass over the shots gives every bag club's numbers: the ladder's clubs carry them,
    // and a club that is not on the ladder has no shots in the scope.
    model.gapping = calculate_bag_gapping(shots, records, aim);
    for (const GappingClub& club : model.gapping.clubs)
        model.gapping_colors.push_back(app.equipment_manager.get_club_color(club.name));
    // A linear search by name. A club absent from the ladder gets default-constructed stats and
    // so, in card_height, counts as having no shots.
    const auto stats_of = [&](const std::string& name) {
        for (const GappingClub& club : model.gapping.clubs) {
            if (club.name == name) return club.stats;
        }
        return ClubStats{};
    };
    for (const std::string& category : BAG_CATEGORIES)
        model.categories.push_back(bag::Category{category, {}});
    if (records.is_array()) {
        for (const Json& record : records) {
            if (!record.is_object()) continue;
            // Counted before the name and category checks. The toolbar's club count therefore
            // includes records that get no card.
            ++model.bag_records;
            const std::string name = member_text(record, "name");
            if (trim(name).empty()) continue;
            std::string category = member_text(record, "category");
            // A record without a category is filed under Irons.
            if (category.empty()) category = "Irons";
            const auto place = std::find_if(model.categories.begin(), model.categories.end(),
                                            [&](const bag::Category& known) { return known.name == category; });
            // Categories outside BAG_CATEGORIES drop the card silently.
            if (place == model.categories.end()) continue;
            const Json* loft = find_member(record, "loft_deg");
            // A missing loft becomes 0.0, which draw_card reads as "no loft".
            place->cards.push_back(Card{.name = name,
                                        .loft = loft != nullptr ? parse_spec_number(*loft) : 0.0,
                                        .make = make_line(record),
                                        .has_notes = !trim(member_text(record, "notes")).empty(),
                                        .color = app.equipment_manager.get_club_color(name),
                                        .stats = stats_of(name)});
        }
    }
    // Removes empty categories so that no band is drawn without cards under it.
    std::erase_if(model.categories, [](const bag::Category& category) { return category.cards.empty(); });
    return model;
}

double card_height(const Card& card) {
    // Cards with shots get a second row of stats. draw_card's "tall" test, height over 40, depends
    // on these two heights.
    return card.stats.shot_count > 0 ? 62 : 30;
}

// ---------------------------------------------------------------------------------------------
// Toolbar and ball row

struct Frame {
    // Per-redraw context shared by the draw helpers. `hits` is appended to as controls are drawn,
    // so it must be fresh for each redraw.
    Canvas& canvas;
    Shell& shell;
    BagHits& hits;
    const Model& model;
    double x0;
    double right;
    double h;

    double width(std::string_view text, const Font& f) { return shell.text_width(canvas, text, f); }
    std::string fit(std::string_view text, const Font& f, double room) {
        return shell.text().fit(canvas, text, f, room);
    }
    // A text left out whole when even its start does not fit the room.
    void fitted_text(double x, double y, std::string_view text, const Font& f, const std::string& color,
                     Anchor anchor, double room, double least = 24) {
        // Skips the text entirely below `least` px of room, rather than drawing a stub of an
        // ellipsis.
        if (room < least) return;
        canvas.text(x, y, fit(text, f, room), f, color, anchor);
    }
};

void draw_button(Frame& frame, const Rect& rect, const std::string& label, const std::string& fill,
                 const std::string& border, const Font& f, const std::string& color) {
    // An empty border means a plain filled button with no frame.
    if (border.empty())
        frame.canvas.rectangle(rect.x1, rect.y1, rect.x2, rect.y2, fill);
    else
        framed(frame.canvas, rect, fill, border);
    // Leaves 3 px of padding on each side; labels with under 8 px of room are not drawn.
    frame.fitted_text((rect.x1 + rect.x2) / 2, (rect.y1 + rect.y2) / 2, label, f, color, Anchor::center,
                      rect.x2 - rect.x1 - 6, 8);
}

// Returns the x where the scope pills start, which draw_ball_row uses as the right edge of its
// row.
double draw_toolbar(Frame& frame) {
    Canvas& canvas = frame.canvas;
    const EquipmentState& equipment = frame.shell.model().equipment;
    framed(canvas, Rect{frame.x0, 52, frame.right, TOOLBAR_BOTTOM}, c(Role::SURFACE), c(Role::HAIRLINE));

    // The pills take 110 px each at a 118 px pitch, so they span right-530 to right-302. The
    // auto-fill button sits at right-280..right-156 and the add button at right-146..right-16, so
    // the three groups never overlap.
    const double pills_x = frame.right - 530;
    // The title and count share the room from the left margin to 12 px short of the pills.
    const double text_room = pills_x - 12 - (frame.x0 + 18);
    frame.fitted_text(frame.x0 + 18, 66, "MY BAG MAPPING & GAPPING MATRIX", font(11, true), c(Role::ACCENT_TEXT),
                      Anchor::w, text_room);
    const bool session = equipment.bag_scope == "session";
    const std::string count = std::to_string(frame.model.bag_records) + " Clubs in Bag  \u2022  " +
                              std::to_string(frame.model.scope_shots) + " Shots (" +
                              (session ? "Current Session" : "All-Time History") + ")";
    frame.fitted_text(frame.x0 + 18, 84, count, font(8), c(Role::TEXT_2), Anchor::w, text_room);

    const std::pair<const char*, const char*> scopes[] = {{"session", "Current Session"},
                                                          {"all_time", "All-Time History"}};
    double x = pills_x;
    for (const auto& [scope, label] : scopes) {
        const Rect pill{x, 62, x + 110, 88};
        const bool active = equipment.bag_scope == scope;
        draw_button(frame, pill, label, active ? c(Role::ACCENT_DEEP) : c(Role::SURFACE_2),
                    active ? c(Role::ACCENT_TEXT) : c(Role::HAIRLINE), font(8, active),
                    active ? c(Role::ACCENT_TEXT) : c(Role::TEXT_2));
        // The payload is the scope key that click_bag passes to set_bag_scope.
        frame.hits.scope_pills.push_back({pill, scope});
        x += 118;
    }
    const Rect autofill{frame.right - 280, 62, frame.right - 156, 88};
    draw_button(frame, autofill, "\u26a1 Auto-Fill Set", c(Role::SURFACE_2), c(Role::ACCENT_TEXT), font(8, true),
                c(Role::ACCENT_TEXT));
    frame.hits.autofill_button = autofill;
    const Rect add{frame.right - 146, 62, frame.right - 16, 88};
    // Drawn on an accent fill with no border, with dark text.
    draw_button(frame, add, "+ Add Club to Bag", c(Role::ACCENT_TEXT), "", font(8, true), "#08090C");
    frame.hits.add_club_button = add;
    return pills_x;
}

// The chips of the balls, the ball in play marked; "+ Add ball" keeps its room whatever the
// number of balls, so a ball can always be added.
void draw_ball_row(Frame& frame, double pills_x) {
    Canvas& canvas = frame.canvas;
    const EquipmentState& equipment = frame.shell.model().equipment;
    const Font label_font = font(8, true);
    const Font chip_font = font(8);
    // Chips, the ellipsis and the add chip all end 12 px short of the scope pills.
    const double limit = pills_x - 12;
    const double y1 = 102, y2 = 126, mid = 114;
    canvas.text(frame.x0 + 18, mid, "BALLS", label_font, c(Role::TEXT_3), Anchor::w);
    double x = frame.x0 + 18 + frame.width("BALLS", label_font) + 12;

    const std::string add_label = "+ Add ball";
    const double add_w = frame.width(add_label, chip_font) + 20;
    // Space for the add chip and its 6 px gap is reserved first, so ball chips can never push it
    // out.
    const double chips_limit = limit - add_w - 6;
    const double more_w = frame.width("\u2026", chip_font) + 6;
    for (size_t i = 0; i < equipment.balls.size(); ++i) {
        const std::string& ball = equipment.balls[i];
        if (trim(ball).empty()) continue;
        // Adds 10 px of left padding plus room for the 16-px remove cross at the chip's right end.
        const double chip_w = frame.width(ball, chip_font) + 36;
        const bool last = i + 1 == equipment.balls.size();
        // A chip that leaves no room for the mark saying more follow is cut short too.
        if (x + chip_w > chips_limit || (!last && x + chip_w + 6 + more_w > chips_limit)) {
            // The ellipsis is drawn only if it fits; the loop stops either way.
            if (x + more_w <= chips_limit) {
                canvas.text(x, mid, "\u2026", chip_font, c(Role::TEXT_2), Anchor::w);
                x += more_w;
            }
            break;
        }
        // A ball is in play when its name equals current_ball.
        const bool in_play = equipment.current_ball == ball;
        const Rect chip{x, y1, x + chip_w, y2};
        framed(canvas, chip, in_play ? c(Role::ACCENT_DEEP) : c(Role::SURFACE_2),
               in_play ? c(Role::ACCENT_TEXT) : c(Role::HAIRLINE));
        const std::string text_color = in_play ? c(Role::ACCENT_TEXT) : c(Role::TEXT_2);
        canvas.text(x + 10, mid, ball, chip_font, text_color, Anchor::w);
        // The remove target lies inside the chip. click_bag tests ball_removes before ball_chips,
        // so a click on the cross removes the ball rather than selecting it.
        const Rect remove{chip.x2 - 16, y1, chip.x2, y2};
        canvas.text((remove.x1 + remove.x2) / 2, mid, "\u2715", font(7, true), text_color);
        frame.hits.ball_removes.push_back({remove, ball});
        frame.hits.ball_chips.push_back({chip, ball});
        x = chip.x2 + 6;
    }
    // Since chips stop at chips_limit, this fails only when the row already starts past the room,
    // as in a very narrow window.
    if (x + add_w > limit) return;
    const Rect add{x, y1, x + add_w, y2};
    framed(canvas, add, "#10252E", c(Role::ACCENT_TEXT));
    canvas.text((add.x1 + add.x2) / 2, mid, add_label, chip_font, "#E3BC70");
    frame.hits.add_ball_chip = add;
    // The hint appears only with no balls at all, and only with at least 60 px free.
    if (equipment.balls.empty()) {
        frame.fitted_text(add.x2 + 12, mid, "Add a ball to split dispersion by ball", chip_font, c(Role::TEXT_3),
                          Anchor::w, limit - add.x2 - 12, 60);
    }
}

// ---------------------------------------------------------------------------------------------
// Rack of cards

void draw_card(Frame& frame, const Card& card, const Rect& box) {
    Canvas& canvas = frame.canvas;
    // The card is highlighted when its name matches current_club.
    const bool current = frame.shell.model().equipment.current_club == card.name;
    const bool tall = box.y2 - box.y1 > 40;
    if (current)
        framed(canvas, box, c(Role::ACCENT_DEEP), c(Role::ACCENT_LINE), 1.5);
    else
        framed(canvas, box, c(Role::SURFACE), c(Role::HAIRLINE));
    // A 4-px strip in the club's colour along the left edge.
    canvas.rectangle(box.x1, box.y1, box.x1 + 4, box.y2, card.color);

    const double mid = (box.y1 + box.y2) / 2;
    // Edit, up and down sit vertically centred at the right: 66, 20 and 20 px wide with 6 and 4 px
    // gaps.
    const Rect edit{box.x2 - 120, mid - 10, box.x2 - 54, mid + 10};
    const Rect up{box.x2 - 48, mid - 10, box.x2 - 28, mid + 10};
    const Rect down{box.x2 - 24, mid - 10, box.x2 - 4, mid + 10};

    // Whatever stands at the right of the top line: the badge, the notes mark or the buttons.
    double top_line_end = edit.x1 - 8;
    if (current) {
        const double badge_y = tall ? box.y1 + 4 : mid - 7.5;
        // The 54-px badge ends 10 px left of the Edit button, at the card's top on tall cards and
        // centred on short ones.
        const Rect badge{box.x2 - 130 - 54, badge_y, box.x2 - 130, badge_y + 15};
        framed(canvas, badge, c(Role::ACCENT_DEEP), c(Role::ACCENT_TEXT));
        canvas.text((badge.x1 + badge.x2) / 2, (badge.y1 + badge.y2) / 2, "ACTIVE", font(7, true),
                    c(Role::ACCENT_TEXT));
        top_line_end = badge.x1 - 8;
    } else if (card.has_notes) {
        const Font mark = font(9);
        const double mark_w = frame.width("\U0001f4dd", mark);
        canvas.text(box.x2 - 136, box.y1 + 12, "\U0001f4dd", mark, c(Role::TEXT_2));
        top_line_end = box.x2 - 136 - mark_w / 2 - 8;
    }

    const double name_x = box.x1 + 12;
    const double name_y = box.y1 + (tall ? 12 : 15);
    const bool has_loft = card.loft != 0.0;
    const double loft_x = name_x + 95;
    const double make_x = name_x + 135;
    // The name may run up to the loft column, or to the make column when there is no loft, and
    // never past whatever stands at the right of the top line.
    const double name_end = std::min(has_loft ? loft_x - 6 : make_x - 8, top_line_end);
    frame.fitted_text(name_x, name_y, card.name, font(10, true), c(Role::TEXT), Anchor::w, name_end - name_x, 12);
    if (has_loft)
        frame.fitted_text(loft_x, name_y, fixed(card.loft, 1) + "\u00b0", font(8, true), c(Role::ACCENT_TEXT),
                          Anchor::w, std::min(make_x - 6, top_line_end) - loft_x, 12);
    if (!card.make.empty())
        frame.fitted_text(make_x, name_y, card.make, font(8), c(Role::TEXT_2), Anchor::w, top_line_end - make_x);

    draw_button(frame, edit, "Edit Specs", c(Role::SURFACE_2), "", font(7, true), c(Role::ACCENT_TEXT));
    draw_button(frame, up, "\u25b2", c(Role::SURFACE), c(Role::HAIRLINE), font(7), c(Role::TEXT_2));
    draw_button(frame, down, "\u25bc", c(Role::SURFACE), c(Role::HAIRLINE), font(7), c(Role::TEXT_2));
    frame.hits.edit_buttons.push_back({edit, card.name});
    frame.hits.up_buttons.push_back({up, card.name});
    frame.hits.down_buttons.push_back({down, card.name});
    // The whole card is registered last. click_bag checks the button lists before club_cards, so a
    // click on a button never selects the card.
    frame.hits.club_cards.push_back({box, card.name});

    // Short cards, those without shots, end after the top line.
    if (!tall) return;
    const ClubStats& s = card.stats;
    std::vector<std::pair<const char*, std::string>> cells = {
        {"CARRY", fixed(s.avg_carry, 1) + " yds"},
        {"SPREAD", "\u00b1" + fixed(s.std_carry, 1)},
        {"TOTAL", fixed(s.avg_total, 1) + " yds"},
        {"BALL", fixed(s.avg_ball_speed, 1) + " mph"},
    };
    // Smash is left out when the stats mark it clamped, and the remaining cells close up.
    if (!s.smash_clamped) cells.emplace_back("SMASH", fixed(s.avg_smash, 2));
    cells.emplace_back("LAUNCH", fixed(s.avg_launch, 1) + "\u00b0");
    cells.emplace_back("SPIN", fixed(s.avg_spin, 0) + " rpm");
    cells.emplace_back("SHOTS", std::to_string(s.shot_count));
    double x = name_x;
    for (const auto& [label, value] : cells) {
        // Cells sit 96 px apart and stop at the first one that would cross the Edit button's gap.
        // With 400 px of room, four cells fit, the last at x+288, and the fifth would end at 480.
        if (x + 96 > edit.x1 - 8) break;
        canvas.text(x, box.y1 + 30, label, font(7), c(Role::TEXT_3), Anchor::w);
        frame.fitted_text(x, box.y1 + 41 + 4, value, font(11), c(Role::TEXT), Anchor::w, 90, 12);
        x += 96;
    }
}

void draw_rack(Frame& frame, const Rect& pane) {
    Canvas& canvas = frame.canvas;
    framed(canvas, pane, c(Role::SURFACE), c(Role::HAIRLINE));
    const Font heading_font = font(9, true);
    // The heading is shortened to the pane's width less 16 px margins on each side.
    const std::string heading = frame.fit("BAG EQUIPMENT & SHOT AVERAGES", heading_font, pane.x2 - pane.x1 - 32);
    canvas.text(pane.x1 + 16, pane.y1 + 16, heading, heading_font, c(Role::ACCENT_TEXT), Anchor::w);
    const double heading_end = pane.x1 + 16 + frame.width(heading, heading_font);
    // The hint is right-anchored in whatever lies between the heading's end and the right margin.
    // It is dropped under 80 px.
    frame.fitted_text(pane.x2 - 16, pane.y1 + 16, "Click card to Select  \u2022  Edit Specs for Details", font(8),
                      c(Role::TEXT_3), Anchor::e, pane.x2 - 16 - (heading_end + 16), 80);

    // Only whole cards and bands are drawn: the list has no clip, and a card cut by the pane's
    // edge would cover the heading or spill out of the pane.
    const double visible_top = pane.y1 + 26;
    const double visible_bottom = pane.y2 - 4;
    const auto visible = [&](double y1, double y2) { return y1 >= visible_top && y2 <= visible_bottom; };
    int& offset = frame.shell.state<BagPageState>().bag_scroll_offset;
    // Re-clamped every redraw, so a bag that shrank since the last scroll cannot leave the offset
    // past its new limit.
    offset = std::clamp(offset, 0, scroll_limit(frame.shell.model().equipment.bag));
    // The first band starts 4 px below visible_top, so at offset 0 it is always shown.
    double y = pane.y1 + 30 - offset;
    for (const bag::Category& category : frame.model.categories) {
        if (visible(y, y + 18)) {
            const Font band_font = font(8, true);
            const std::string band = category.name + " (" + std::to_string(category.cards.size()) + ")";
            canvas.text(pane.x1 + 12, y + 9, band, band_font, c(Role::TEXT_3), Anchor::w);
            const double line_x = pane.x1 + 12 + frame.width(band, band_font) + 8;
            if (line_x < pane.x2 - 12) canvas.line(line_x, y + 9, pane.x2 - 12, y + 9, c(Role::HAIRLINE));
        }
        // Each band advances 22 px, with an 18-px band and a 4-px gap, whether or not it was
        // drawn.
        y += 22;
        for (const Card& card : category.cards) {
            const double height = card_height(card);
            if (visible(y, y + height)) draw_card(frame, card, Rect{pane.x1 + 8, y, pane.x2 - 8, y + height});
            // Cards advance by their height plus 5 px, even off-screen, so positions stay
            // consistent with the offset.
            y += height + 5;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Gapping ladder

void draw_ladder(Frame& frame, const Rect& pane) {
    Canvas& canvas = frame.canvas;
    // The ladder's clubs and steps come from calculate_bag_gapping in build_model.
    const BagGapping& gapping = frame.model.gapping;
    framed(canvas, pane, c(Role::SURFACE), c(Role::HAIRLINE));
    const double pane_w = pane.x2 - pane.x1;
    const Font heading_font = font(9, true);
    const std::string heading = frame.fit("DISTANCE GAPPING LADDER", heading_font, pane_w - 32);
    canvas.text(pane.x1 + 16, pane.y1 + 16, heading, heading_font, c(Role::ACCENT_TEXT), Anchor::w);
    const Font line_font = font(8, true);
    const std::string consistency = "Consistency: " + gapping.consistency_grade + "  \u2022  Mean Gap: " +
                                    fixed(gapping.mean_gap, 1) + " yds";
    const double line_w = frame.width(consistency, line_font);
    // Beside the heading when both fit, else on the line under it.
    const bool beside = pane.x1 + 16 + frame.width(heading, heading_font) + 16 + line_w <= pane.x2 - 16;
    // The consistency line is drawn at the heading's y when beside it, else 15 px lower.
    frame.fitted_text(pane.x2 - 16, pane.y1 + (beside ? 16 : 31), consistency, line_font,
                      tone_color(gapping.consistency_tone), Anchor::e, pane_w - 32);

    const double top = pane.y1 + 44;
    const double bottom = pane.y2 - 26;
    // The message shows when there are no clubs or the plot would be under 20 px tall.
    if (gapping.clubs.empty() || bottom - top < 20) {
        const Font f = font(10);
        std::vector<std::string> lines;
        for (const char* part : {"No shot data recorded for current scope.",
                                 "Hit shots or switch to All-Time History to view your visual gapping ladder."}) {
            for (std::string& line : frame.shell.text().wrap(canvas, part, f, pane_w - 32))
                lines.push_back(std::move(line));
        }
        const double lh = canvas.line_height(f);
        // Centres the wrapped block: the first line sits half of (lines - 1) line heights above
        // the pane's middle.
        double y = (pane.y1 + pane.y2) / 2 - lh * static_cast<double>(lines.size() - 1) / 2;
        for (const std::string& line : lines) {
            canvas.text((pane.x1 + pane.x2) / 2, y, line, f, c(Role::TEXT_3));
            y += lh;
        }
        return;
    }

    double longest = 0;
    for (const GappingClub& club : gapping.clubs)
        longest = std::max(longest, club.stats.avg_carry);
    // The axis top m is 1.25 x the longest carry, at least 60, or fixed at 320 past 260 yards. For
    // example, 150 yards gives 187.5, 40 gives 60, and 270 gives 320.
    const double m = longest > 260 ? 320 : std::max(60.0, longest * 1.25);
    // Grid step: 50 yards above 240, 25 above 120, else 10. With m = 187.5, lines are drawn at 0,
    // 25, … 175.
    const double step = m > 240 ? 50 : m > 120 ? 25 : 10;
    const double height = bottom - top;
    const auto row_y = [&](double carry) {
        // Dots are kept 10 px inside the plot's top and bottom.
        return std::clamp(bottom - carry / m * height, top + 10, bottom - 10);
    };

    // The bar leaves room at its right for the widest carry and, beyond it, the widest badge.
    const Font name_font = font(8, true);
    const Font carry_font = font(8, true);
    const Font badge_font = font(7, true);
    std::vector<std::string> carries;
    double carry_w = 0;
    for (const GappingClub& club : gapping.clubs) {
        carries.push_back(fixed(club.stats.avg_carry, 1) + " yds");
        carry_w = std::max(carry_w, frame.width(carries.back(), carry_font));
    }
    double badge_w = 0;
    for (const GappingStep& gap : gapping.steps)
        badge_w = std::max(badge_w, frame.width(gap.status_text, badge_font) + 12);
    const double bar_x1 = pane.x1 + 105;
    double bar_x2 = pane.x2 - 145;
    // The bracket column stands at least 75 px right of the bar's end, or far enough to clear the
    // widest carry label and half the widest badge.
    double bracket_x = std::max(bar_x2 + 75, bar_x2 + 10 + carry_w + 8 + badge_w / 2);
    // If the badge would cross the pane's right edge less 6 px, the bracket moves in and the bar
    // shrinks to keep the carry label between them.
    if (bracket_x + badge_w / 2 > pane.x2 - 6) {
        bracket_x = pane.x2 - 6 - badge_w / 2;
        bar_x2 = bracket_x - badge_w / 2 - 8 - carry_w - 10;
    }
    // Without steps, no brackets or badges are drawn. The bar then only needs room for the carry
    // labels.
    if (gapping.steps.empty()) bar_x2 = std::min(pane.x2 - 145, pane.x2 - 6 - carry_w - 10);
    // The bar is kept at least 20 px long even in a very narrow pane.
    bar_x2 = std::max(bar_x2, bar_x1 + 20);
    const auto bar_x = [&](double carry) {
        return std::clamp(bar_x1 + carry / m * (bar_x2 - bar_x1), bar_x1, bar_x2);
    };

    const Font grid_font = font(7);
    // The small epsilon keeps the last grid line despite floating-point drift in the running sum.
    for (double yards = 0; yards <= m + 1e-9; yards += step) {
        const double y = bottom - yards / m * height;
        canvas.line(bar_x1, y, bar_x2, y, Stroke{c(Role::SURFACE_2), 1.0, {2, 4}});
        canvas.text(pane.x1 + 45, y, fixed(yards, 0) + "y", grid_font, c(Role::TEXT_3), Anchor::e);
    }

    // Rows closer than a line of text keep their dots and bars where they are; only their
    // labels move apart.
    std::vector<double> rows;
    for (const GappingClub& club : gapping.clubs)
        rows.push_back(row_y(club.stats.avg_carry));
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting by y keeps ladder order among equal carries, so labels of tied clubs stay in a
    // stable order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rows[a] < rows[b]; });
    std::vector<double> wanted;
    for (size_t i : order)
        wanted.push_back(rows[i]);
    const double text_gap = canvas.line_height(name_font);
    // Labels are spaced one line apart. The lower limit of bottom + 13 lets the lowest labels move
    // into the 26-px margin under the plot.
    const std::vector<double> placed = bag::spread(wanted, text_gap, top + text_gap / 2, bottom + 13);
    std::vector<double> label_y(rows.size());
    // Maps the spread positions back from sorted order to each club's index.
    for (size_t k = 0; k < order.size(); ++k)
        label_y[order[k]] = placed[k];

    for (size_t i = 0; i < gapping.clubs.size(); ++i) {
        const GappingClub& club = gapping.clubs[i];
        const std::string& color = frame.model.gapping_colors[i];
        const double y = rows[i];
        // Names are right-anchored 10 px left of the bar, in at most 44 px, and dropped below 12
        // px.
        frame.fitted_text(pane.x1 + 95, label_y[i], club.name, name_font, color, Anchor::e, 44, 12);
        // The bar runs from the club's minimum to maximum carry, clamped to the bar's ends.
        const double lo = bar_x(club.stats.min_carry);
        const double hi = bar_x(club.stats.max_carry);
        canvas.line(lo, y, hi, y, c(Role::HAIRLINE), 3);
        canvas.line(lo, y - 4, lo, y + 4, c(Role::HAIRLINE));
        canvas.line(hi, y - 4, hi, y + 4, c(Role::HAIRLINE));
        const double dot = bar_x(club.stats.avg_carry);
        canvas.oval(dot - 4, y - 4, dot + 4, y + 4, Shape{color, c(Role::TEXT)});
        // The carry text uses the spread label y, while the dot and bar stay on the true row.
        canvas.text(bar_x2 + 10, label_y[i], carries[i], carry_font, c(Role::TEXT), Anchor::w);
    }

    // Brackets first, then the badges over them, spread like the labels.
    std::vector<double> middles;
    for (const GappingStep& gap : gapping.steps) {
        const auto row_of = [&](const std::string& name) {
            for (size_t i = 0; i < gapping.clubs.size(); ++i) {
                if (gapping.clubs[i].name == name) return rows[i];
            }
            // A step naming a club not on the ladder falls back to the first row; clubs are
            // non-empty here, since the empty case returned above.
            return rows.front();
        };
        const double a = row_of(gap.from_club);
        const double b = row_of(gap.to_club);
        const std::string color = tone_color(gap.tone);
        canvas.line(bracket_x - 5, a, bracket_x, a, color);
        canvas.line(bracket_x, a, bracket_x, b, color);
        canvas.line(bracket_x - 5, b, bracket_x, b, color);
        middles.push_back((a + b) / 2);
    }
    std::vector<size_t> by_middle(middles.size());
    for (size_t i = 0; i < by_middle.size(); ++i)
        by_middle[i] = i;
    std::stable_sort(by_middle.begin(), by_middle.end(), [&](size_t a, size_t b) { return middles[a] < middles[b]; });
    std::vector<double> wanted_middles;
    for (size_t i : by_middle)
        wanted_middles.push_back(middles[i]);
    // Badges are kept 18 px apart between the heading band and 10 px above the pane's bottom.
    const std::vector<double> badge_mid = bag::spread(wanted_middles, 18, pane.y1 + 44, pane.y2 - 10);
    for (size_t k = 0; k < by_middle.size(); ++k) {
        const GappingStep& gap = gapping.steps[by_middle[k]];
        const std::string color = tone_color(gap.tone);
        // Each badge is sized to its own text plus 12 px and centred on the bracket column.
        const double w = frame.width(gap.status_text, badge_font) + 12;
        const Rect badge{bracket_x - w / 2, badge_mid[k] - 8, bracket_x + w / 2, badge_mid[k] + 8};
        framed(canvas, badge, c(Role::BG), color);
        canvas.text(bracket_x, badge_mid[k], gap.status_text, badge_font, color);
    }
}

void draw_my_bag_viewport(PageContext& page) {
    Shell& shell = page.shell;
    BagHits& hits = shell.hits<BagHits>();
    // The cached model, rebuilt only when its key changes.
    const Model& model = bag_model(shell);
    const double x0 = page.offset_x;
    const double right = page.offset_x + page.avail_w;
    page.canvas.rectangle(x0, 52, right, page.h, c(Role::BG));
    Frame frame{page.canvas, shell, hits, model, x0, right, page.h};
    const double pills_x = draw_toolbar(frame);
    draw_ball_row(frame, pills_x);

    const double bottom = page.h - 12;
    // With under 60 px below the toolbar and balls, only those two rows are drawn.
    if (bottom - CONTENT_TOP < 60) return;
    // The rack takes 54% of the width, floored; the ladder takes the rest after a 12-px gap and a
    // 6-px right margin.
    const double rack_w = std::floor(page.avail_w * 0.54);
    const Rect rack{x0 + 6, CONTENT_TOP, x0 + 6 + rack_w, bottom};
    // The ladder takes what is left right of the rack, less its gap and the page margin.
    const Rect ladder{rack.x2 + 12, CONTENT_TOP, right - 6, bottom};
    draw_rack(frame, rack);
    draw_ladder(frame, ladder);
}

// ---------------------------------------------------------------------------------------------
// Clicks

bool click_bag(Shell& shell, double x, double y) {
    // The tests run in a fixed order that matters. Remove crosses come before chips, and card
    // buttons come before the card, because those targets lie inside the larger ones.
    const BagHits& hits = shell.hits<BagHits>();
    ShellModel& app = shell.model();
    EquipmentManager& equipment = app.equipment_manager;
    // What was hit is copied out first: a dialog repaints the window while it is open, and the
    // repaint registers the page's targets afresh.
    const auto hit = [&](const std::vector<HitItem<std::string>>& items) -> std::optional<std::string> {
        if (const auto* item = item_at(items, x, y)) return item->payload;
        return std::nullopt;
    };
    if (const auto scope = hit(hits.scope_pills)) {
        equipment.set_bag_scope(*scope);
    } else if (is_hit(hits.autofill_button, x, y)) {
        open_autofill_modal(shell);
    } else if (is_hit(hits.add_club_button, x, y)) {
        open_club_spec_editor(shell);
    } else if (const auto ball = hit(hits.ball_removes)) {
        confirm_remove_ball(shell, *ball);
    } else if (const auto chip = hit(hits.ball_chips)) {
        const bool in_play = app.equipment.current_ball == *chip;
        // Clicking the ball already in play clears it; any other chip puts its ball in play.
        equipment.set_current_ball(in_play ? std::nullopt : chip);
    } else if (is_hit(hits.add_ball_chip, x, y)) {
        prompt_add_ball(shell);
    } else if (const auto edit = hit(hits.edit_buttons)) {
        open_club_spec_editor(shell, *edit);
    } else if (const auto up = hit(hits.up_buttons)) {
        equipment.reorder_bag_club(*up, "up");
    } else if (const auto down = hit(hits.down_buttons)) {
        equipment.reorder_bag_club(*down, "down");
    } else if (const auto card = hit(hits.club_cards)) {
        // Selecting a card sets current_club directly, with no call into the equipment manager.
        app.equipment.current_club = *card;
        app.host.notify("\u2713 Selected " + *card, 2000);
    } else {
        // A click that hits nothing is not handled and triggers no redraw.
        return false;
    }
    app.host.redraw();
    return true;
}

} // namespace

const bag::Model& bag_model(Shell& shell) {
    ShellModel& app = shell.model();
    BagPageState& state = shell.state<BagPageState>();
    // Compares every part of the key, the whole bag included. Any edit to a club's record
    // therefore rebuilds the model.
    const bool same = state.key && state.key->revision == app.store.sessions().revision() &&
                      state.key->active == app.store.active_session_index() &&
                      state.key->aim_offset == app.aim.aim_offset_deg() &&
                      state.key->scope == app.equipment.bag_scope && state.key->bag == app.equipment.bag;
    if (same) return state.model;
    state.model = build_model(shell);
    state.key = BagPageState::Key{app.store.sessions().revision(), app.store.active_session_index(),
                                  app.aim.aim_offset_deg(), app.equipment.bag_scope, app.equipment.bag};
    // Counts rebuilds, which makes the cache's hits observable.
    ++state.models_built;
    return state.model;
}

void prompt_add_ball(Shell& shell) {
    ShellModel& app = shell.model();
    std::optional<std::string> answer;
    try {
        // Asks for a name with an empty default.
        answer = app.host.prompts().ask_string("Add ball", "Ball name (e.g. Pro V1):", "");
    } catch (const std::exception& error) {
        // A failing prompt is logged and the function ends without a redraw.
        console(std::string("[!] Add ball dialog failed: ") + error.what());
        return;
    }
    // A cancelled or blank answer changes nothing.
    if (!answer || trim(*answer).empty()) return;
    // The notice appears only when add_ball returns a name; the redraw happens either way.
    if (const std::optional<std::string> ball = app.equipment_manager.add_ball(*answer))
        app.host.notify("\u2713 Ball: " + *ball, 2000);
    app.host.redraw();
}

void confirm_remove_ball(Shell& shell, const std::string& name) {
    ShellModel& app = shell.model();
    // Counts shots in every session whose "ball" string equals this name exactly, so the question
    // can say how many keep it.
    size_t stamped = 0;
    const SessionList& sessions = app.store.sessions();
    for (size_t i = 0; i < sessions.size(); ++i) {
        const Json* shots = find_member(sessions[i], "shots");
        if (shots == nullptr || !shots->is_array()) continue;
        for (const Json& shot : *shots) {
            const Json* ball = find_member(shot, "ball");
            // The bool adds as 0 or 1.
            stamped += ball != nullptr && ball->is_string() && ball->get_ref<const std::string&>() == name;
        }
    }
    std::string text = "Remove " + name + " from the picker?";
    // "shot" is made plural for any count other than one.
    if (stamped > 0)
        text += "\n\n" + std::to_string(stamped) + " shot" + (stamped == 1 ? "" : "s") +
                " already stamped with it keep the name.";
    try {
        if (!app.host.prompts().ask_yes_no("Remove ball", text)) return;
    } catch (const std::exception& error) {
        console(std::string("[!] Remove ball dialog failed: ") + error.what());
        return;
    }
    // Only the picker entry is removed; shots in the sessions are left as they are.
    app.equipment_manager.remove_ball(name);
    app.host.redraw();
}

Page bag_page() {
    // Registers the page's draw, click and scroll handlers under View::my_bag.
    return Page{.view = View::my_bag,
                .name = "My Bag",
                .palette = Palette::page,
                .draw = draw_my_bag_viewport,
                .click = click_bag,
                .scroll = scroll_bag};
}

} // namespace twk::ui
