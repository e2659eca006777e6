/*
 * Draws the overview's club-delivery parts: a club face with the current strike, the golfer's
 * other marks and an estimate when the strike is not located, and a path-and-face table beside a
 * top-down graphic. draw_contact_face records the face geometry and rectangle in ContactFaceHits,
 * and draw_club_delivery adds the clear-mark rectangle there. handle_face_click later reads both
 * to turn a click into a mark or a clear, saving the session and asking for a redraw. Contact data
 * is cached in a ContactMemo kept in the shell state and rebuilt only when shots_key changes.
 */
#include "analytics/pressure_result.h"
#include "analytics/strike.h"
#include "core/text.h"
#include "records/shot_record.h"
#include "ui/overview_page.h"
#include "ui/overview_parts.h"
#include "ui/theme.h"
#include "ui/tokens.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace twk::ui {

using namespace overview;

namespace {

constexpr double FACE_ASPECT = 290.0 / 220.0;

// A missing club, or one that is an object or array, reads as "", so shots without a usable club
// match each other.
std::string club_member(const Json& shot) {
    const Json* club = present(&shot, "club");
    if (club == nullptr || club->is_object() || club->is_array()) return "";
    return scalar_text(*club);
}

// What the face shows for the current shot, worked out once per change of the shots.
struct ContactMemo {
    // The shots key the memo was built for; it is compared by equality before any reuse.
    ShotsKey key;
    // False until the first build, so an untouched memo is never read as current.
    bool valid = false;
    // Only complete "marked" contacts of the other session shots with the same club.
    std::vector<std::pair<double, double>> peers; // millimetres
    ContactLocation contact;
    std::optional<StrikeEstimate> estimate; // when the strike is not located
};

} // namespace

// Pointers to every shot in every stored session's "shots" array, or to the current session's
// shots when no session yields one. They point into the store's Json and hold only while those
// values stay in place.
ShotRefs all_shots(Shell& shell) {
    const SessionList& sessions = shell.model().store.sessions();
    ShotRefs shots;
    for (size_t i = 0; i < sessions.size(); ++i) {
        const Json* list = find_member(sessions[i], "shots");
        if (list == nullptr || !list->is_array()) continue;
        for (const Json& shot : *list)
            shots.push_back(&shot);
    }
    if (shots.empty()) shots = shot_refs(shell.model().store.session_shots());
    return shots;
}

namespace {

// Rebuilds the memo in place: peers are cleared first, so a rebuild never keeps marks from an
// earlier club or shot.
void read_contacts(Shell& shell, const Json& current, ContactMemo& memo) {
    memo.peers.clear();
    const std::string club = club_member(current);
    const int selected = shell.model().store.selected_shot_index();
    const Json& session = shell.model().store.session_shots();
    if (session.is_array()) {
        for (size_t i = 0; i < session.size(); ++i) {
            const Json& shot = session[i];
            // The selected index is the current shot itself, which is drawn separately, so it is
            // left out of the peers.
            if (static_cast<int>(i) == selected || !shot.is_object() || club_member(shot) != club) continue;
            const ContactLocation peer = contact_location(shot);
            if (peer.source() != "marked" || !peer.complete()) continue;
            memo.peers.emplace_back(*peer.horizontal_mm(), *peer.vertical_mm());
        }
    }
    memo.contact = contact_location(current);
    memo.estimate.reset();
    // Only an incomplete location asks for an estimate, and the estimate draws on the shots of all
    // sessions, not just this one.
    if (!memo.contact.complete()) memo.estimate = estimate(current, all_shots(shell));
}

} // namespace

// Draws the face centred near (cx, cy) and returns the estimate when one is drawn, otherwise
// nullopt. When register_face is set it also leaves the hit geometry for handle_face_click;
// face_bottom, when given, receives the lowest drawn point of the face.
std::optional<StrikeEstimate> draw_contact_face(Canvas& canvas, Shell& shell, double cx, double cy,
                                                double size, double left_limit, double right_limit,
                                                bool register_face, double* face_bottom) {
    const bool left_handed = shell.model().equipment.is_left_handed;
    ImageAssets& images = shell.images();
    const Image artwork = images.get_scaled_club_asset(images.path_of("iron_face.png"),
                                                       static_cast<int>(size), left_handed, false);
    // Without artwork the width comes from FACE_ASPECT, so the clamping below still has a width to
    // keep inside the limits.
    const double width = artwork ? artwork->width : size * FACE_ASPECT;
    // The face is pushed inward to stay between the limits; when it is wider than the span, the
    // second clamp wins and the right edge stays inside. Limits 0 and 100 with width 132 give cx =
    // min(max(cx, 66), 34) = 34.
    cx = std::max(cx, left_limit + width / 2);
    cx = std::min(cx, right_limit - width / 2);
    const double top = cy - size / 2;
    if (artwork) {
        canvas.image(cx, cy, artwork, Anchor::center);
        if (face_bottom != nullptr) *face_bottom = top + FACE_OPAQUE_BOTTOM * size;
    } else {
        canvas.rectangle(cx - 0.48 * size, cy - 0.3 * size, cx + 0.48 * size, cy + 0.3 * size,
                         Shape("", tokens::GUIDE, 1.0));
        if (face_bottom != nullptr) *face_bottom = cy + 0.3 * size;
    }

    const FaceGeometry geometry{cx, cy, size, left_handed};
    // The clickable rectangle spans the face's full width but only the opaque band between
    // FACE_OPAQUE_TOP and FACE_OPAQUE_BOTTOM of its height.
    if (register_face) {
        ContactFaceHits& hits = shell.hits<ContactFaceHits>();
        hits.geometry = geometry;
        hits.face = Rect{cx - width / 2, top + FACE_OPAQUE_TOP * size, cx + width / 2,
                         top + FACE_OPAQUE_BOTTOM * size};
    }

    const Json* current = shell.shots().current();
    if (current == nullptr) return std::nullopt;
    ContactMemo& memo = shell.state<ContactMemo>();
    const ShotsKey key = shots_key(shell);
    // Between changes of the shots key, the peers, contact and estimate are reused instead of
    // being read again on every draw.
    if (!memo.valid || !(memo.key == key)) {
        read_contacts(shell, *current, memo);
        memo.key = key;
        memo.valid = true;
    }

    // The golfer's other marks with this club, faint, so the strike reads against the pattern.
    const double peer_r = std::max(2.0, 0.009 * size);
    for (const auto& [h, v] : memo.peers) {
        const auto [x, y] = geometry.mm_to_px(h, v);
        canvas.oval(x - peer_r, y - peer_r, x + peer_r, y + peer_r, Shape("", tokens::PAGE_BG, 1.0));
    }

    const ContactLocation& contact = memo.contact;
    // An estimate is drawn as a stippled disc with an outline and a small cross at its centre, its
    // radius converted from millimetres with the face's scale. It is returned so the caller can
    // label it.
    if (memo.estimate) {
        const StrikeEstimate& guess = *memo.estimate;
        const auto [x, y] = geometry.mm_to_px(guess.horizontal_mm, guess.vertical_mm);
        const double r = guess.radius_mm * geometry.px_per_mm();
        canvas.oval(x - r, y - r, x + r, y + r, Shape(tokens::TEAL, "", 0.0, {}, Stipple::gray25));
        canvas.oval(x - r, y - r, x + r, y + r, Shape("", tokens::TEAL_LINE, 3.0));
        const double arm = std::max(3.0, 0.012 * size);
        canvas.line(x - arm, y, x + arm, y, Stroke(tokens::TEAL_LINE, 2.0));
        canvas.line(x, y - arm, x, y + arm, Stroke(tokens::TEAL_LINE, 2.0));
        return guess;
    }
    const double h = *contact.horizontal_mm(), v = *contact.vertical_mm();
    // A located strike beyond the face limits draws no dot.
    if (std::abs(h) > FACE_MAX_H_MM || std::abs(v) > FACE_MAX_V_MM) return std::nullopt;
    const auto [x, y] = geometry.mm_to_px(h, v);
    // At least 4 px: a size of 120 gives 0.035 × 120 = 4.2.
    const double r = std::max(4.0, 0.035 * size);
    // A "reported" contact fills gold; any other source fills teal.
    const char* fill = contact.source() == "reported" ? tokens::GOLD : tokens::TEAL_TEXT;
    canvas.oval(x - r, y - r, x + r, y + r, Shape(fill, tokens::TEXT, 1.0));
    return std::nullopt;
}

// Returns true when the click belongs to the face or the clear link, so nothing else handles it,
// and false when the face was never registered, no shot is selected, or the click lands elsewhere.
bool handle_face_click(Shell& shell, double x, double y) {
    const ContactFaceHits& hits = shell.hits<ContactFaceHits>();
    if (!hits.face || !hits.geometry) return false;
    SessionStore& store = shell.model().store;
    const Json* current = store.current_shot();
    const int selected = store.selected_shot_index();
    if (current == nullptr || !current->is_object() || selected < 0) return false;

    // The clear link is tested before the face. The session is saved only when a mark was actually
    // removed, but a redraw is asked for either way.
    if (is_hit(hits.clear, x, y)) {
        if (clear_contact_mark(store.edit_shot(static_cast<size_t>(selected))))
            shell.model().history.save_session_to_file();
        shell.model().host.redraw();
        return true;
    }
    // A click outside the face rectangle is left for other handlers.
    if (!hits.face->contains(x, y)) return false;
    const auto mm = hits.geometry->px_to_mm(x, y);
    if (!mm) return true;                                               // off the playable face
    if (contact_location(*current).source() == "reported") return true; // the device knows better
    // The new mark is written into the selected shot; the session is saved only when mark_contact
    // reports a change.
    if (mark_contact(store.edit_shot(static_cast<size_t>(selected)), mm->first, mm->second)) {
        shell.model().history.save_session_to_file();
    }
    shell.model().host.redraw();
    return true;
}

namespace overview {

// Lays out the "Club Delivery" part: the face at the right, the strike headline and detail at the
// left, an optional clear link, then the boards line while it fits above the part's bottom.
void draw_club_delivery(PageState& page, const Box& part) {
    Canvas& canvas = page.canvas;
    Shell& shell = page.shell;
    // The clear rectangle is reset on every draw, so a link from an earlier shot cannot be clicked
    // once it is no longer shown.
    shell.hits<ContactFaceHits>().clear.reset();
    const double x0 = part.x0, x1 = part.x1, top = part.y0, col_w = part.width();
    canvas.text(x0, top, "Club Delivery", page.font(14, true), color::TITLE_TEXT, Anchor::nw);

    // The smallest of 120, 0.42 of the height and 0.32 of the width, but never below 84. A part
    // 300 wide and 250 tall gives min(120, 105, 96) = 96.
    const double size = std::max(84.0, std::min({120.0, 0.42 * part.height(), 0.32 * col_w}));
    const double face_w = size * FACE_ASPECT;
    double face_bottom = top + 20 + size;
    const std::optional<StrikeEstimate> guess = draw_contact_face(
        canvas, shell, x1 - face_w / 2, top + 20 + size / 2, size, x0, x1, true, &face_bottom);

    const Font strike_font = page.font(11, true);
    canvas.text(x0, top + 43, "Strike", strike_font, theme::color(theme::Role::TEXT_2), Anchor::nw);

    const ContactLocation contact = contact_location(page.current);
    std::string headline, detail;
    // With no source, the strike is shown as approximate. The estimate's label is used when
    // draw_contact_face returned one, and "EST" otherwise.
    if (!contact.source()) {
        headline = "Approximate";
        detail = (guess ? guess->label() : std::string("EST")) + " \u00b7 click the face to mark it";
    } else {
        headline = contact.headline();
        detail = contact.detail();
    }
    // The headline wraps in the room left of the face, but in no less than 110.
    const double headline_bottom = page.wrapped(x0, top + 43 + 24, headline, page.font(14, true),
                                                color::TITLE_TEXT, std::max(110.0, col_w - face_w - 12));
    // The detail starts below both the headline and the face, so the column-wide detail never runs
    // over the face.
    const double detail_y = std::max(headline_bottom + 4, face_bottom + 6);
    double last = page.wrapped(x0, detail_y, detail, page.font(10), theme::color(theme::Role::TEXT_3), col_w);

    // Only a golfer's own mark can be cleared. Its hit rectangle is the link text padded by 4 px
    // on each side and 2 px above and below.
    if (contact.source() == "marked") {
        const Font link_font = page.font(9);
        const double link_y = last + 2;
        canvas.text(x0, link_y, "clear mark", link_font, color::TEAL_TEXT, Anchor::nw);
        shell.hits<ContactFaceHits>().clear =
            Rect{x0 - 4, link_y - 2, x0 + page.width("clear mark", link_font) + 4,
                 link_y + page.line_height(link_font) + 2};
        last = link_y + page.line_height(link_font);
    }

    const std::optional<std::string> boards = shot_line(page.current, page.left_handed);
    if (!boards || boards->empty()) return;
    const Font boards_label = page.font(11, true);
    const Font boards_font = page.font(12, true);
    const std::vector<std::string> lines = shell.text().wrap(canvas, *boards, boards_font, col_w);
    const double lines_h = static_cast<double>(lines.size()) * page.line_height(boards_font);
    double y = last + 10;
    const double with_label = y + page.line_height(boards_label) + lines_h;
    // Nothing may run below the part: the label goes first, then the line itself.
    const bool show_label = with_label <= part.y1;
    if (!show_label && y + lines_h > part.y1) return;
    if (show_label) {
        canvas.text(x0, y, "Boards", boards_label, theme::color(theme::Role::TEXT_2), Anchor::nw);
        y += page.line_height(boards_label);
    }
    for (const std::string& line : lines) {
        canvas.text(x0, y, line, boards_font, color::TEAL_TEXT, Anchor::nw);
        y += page.line_height(boards_font);
    }
}

// Lays out the "Path & Face" part: a one-line or two-line takeaway, a four-row table of values,
// and at the right a top-down graphic of target, path and face.
void draw_path_and_face(PageState& page, const Box& part) {
    Canvas& canvas = page.canvas;
    const ShotValues& v = page.values;
    const double x0 = part.x0, x1 = part.x1, yt = part.y0, ht = part.height(), col_w = part.width();
    canvas.text(x0, yt + 2, "Path & Face", page.font(11, true), theme::color(theme::Role::TEXT_2),
                Anchor::nw);

    struct Row {
        const char* label;
        std::string value;
    };
    const Row rows[] = {
        {"Path", path_text(v.club_path, v.club_path_known)},
        {"Face / Path", face_text(v.face_to_path, v.face_to_path_known)},
        {"Face / Target", face_text(v.face_to_target, v.face_to_target_known)},
        {"Spin Axis", axis_text(v.spin_axis)},
    };
    const Font label_font = page.font(9);
    const Font value_font = page.font(10, true);
    // The table is 0.43 of the column with its values at 0.47 of that, widened when its own
    // labels or values would not fit there.
    double label_w = 0, value_w = 0;
    for (const Row& row : rows) {
        label_w = std::max(label_w, page.width(row.label, label_font));
        value_w = std::max(value_w, page.width(row.value, value_font));
    }
    // With a column 400 wide the values start 0.47 × 0.43 × 400 ≈ 80.8 px in, unless the widest
    // label plus 10 is more.
    const double value_x = x0 + std::max(0.47 * 0.43 * col_w, label_w + 10);
    // The table is 172 px at that width, widened to reach the end of the widest value plus 4, and
    // capped at 0.62 × 400 = 248.
    const double table_w = std::min(std::max(0.43 * col_w, value_x - x0 + value_w + 4), 0.62 * col_w);

    const double gx0 = x0 + table_w + 8, gx1 = x1 - 6;
    const Font target_font = page.font(8, true);
    const Font tag_font = page.font(8, true);
    // Centred in its room, but never so far right that the FACE or PATH tag leaves it.
    const double tag_room = 28 + 7 + std::max(page.width("FACE", tag_font), page.width("PATH", tag_font));
    // The lower bound keeps the 28 px half of the face line clear of the table. When the room is
    // too narrow, that bound wins over the tag limit.
    const double cx = std::max(gx0 + 28, std::min((gx0 + gx1) / 2, gx1 - tag_room));
    const double cy = yt + 0.62 * ht;
    // Between 36 and 58 px: a part 180 high gives 0.28 × 180 = 50.4.
    const double length = std::min(58.0, std::max(36.0, 0.28 * ht));
    // The takeaway keeps clear of the graphic's TARGET label when the two would meet.
    const Font takeaway_font = page.font(9, true);
    // These match the TARGET text drawn below, which is anchored at its bottom at cy − length −
    // 22.
    const double target_label_bottom = cy - length - 22;
    const double target_label_top = target_label_bottom - page.line_height(target_font);
    // The label meets the takeaway when its vertical band overlaps the takeaway's first line,
    // which starts at yt + 25.
    const bool meets_target =
        target_label_bottom > yt + 25 && target_label_top < yt + 25 + page.line_height(takeaway_font);
    // When they meet, the takeaway must end 8 px before the left edge of the TARGET label.
    const double takeaway_room = meets_target ? cx - page.width("TARGET", target_font) / 2 - 8 - x0 : col_w;
    // Too long for its room, the takeaway takes two lines, broken after the path rather than
    // inside a phrase, and starts a little higher so the table keeps its distance.
    const std::string takeaway = delivery_takeaway(v);
    const bool two_lines = page.width(takeaway, takeaway_font) > takeaway_room;
    const double takeaway_y = two_lines ? yt + 22 : yt + 25;
    // The separator is a space, a two-byte middle dot and a space, so dot + 3 keeps "… ·" on the
    // first line and dot + 4 starts the second after the final space. Without a separator, the
    // text wraps into at most two lines.
    const size_t dot = takeaway.find(" \u00b7 ");
    if (!two_lines || dot == std::string::npos) {
        page.wrapped(x0, takeaway_y, takeaway, takeaway_font, color::TEAL_TEXT, takeaway_room, 2);
    } else {
        canvas.text(x0, takeaway_y, page.fit(takeaway.substr(0, dot + 3), takeaway_font, takeaway_room),
                    takeaway_font, color::TEAL_TEXT, Anchor::nw);
        canvas.text(x0, takeaway_y + page.line_height(takeaway_font),
                    page.fit(takeaway.substr(dot + 4), takeaway_font, takeaway_room), takeaway_font,
                    color::TEAL_TEXT, Anchor::nw);
    }

    // The rows start 3 px lower under a two-line takeaway, then step down 24 px each.
    double row_y = two_lines ? yt + 58 : yt + 55;
    for (const Row& row : rows) {
        canvas.text(x0, row_y, page.fit(row.label, label_font, value_x - x0 - 4), label_font,
                    theme::color(theme::Role::TEXT_2), Anchor::nw);
        // path_text and face_text give "not measured" for unknown values; those values are shown
        // in the dimmer colour.
        const bool missing = row.value == "not measured";
        canvas.text(value_x, row_y, page.fit(row.value, value_font, x0 + table_w - value_x), value_font,
                    missing ? theme::color(theme::Role::TEXT_3) : color::TITLE_TEXT, Anchor::nw);
        row_y += 24;
    }

    // Top-down: the target straight up, the path as an arrow through impact, the face across it.
    const double m = page.left_handed ? -1.0 : 1.0;
    canvas.line(cx, cy + length + 13, cx, cy - length - 18, Stroke(color::GRID_LINE, 1.0, {3, 5}));
    canvas.text(cx, cy - length - 22, "TARGET", target_font, theme::color(theme::Role::TEXT_3), Anchor::s);
    if (v.club_path_known) {
        // The path is clamped to ±12°. The arrow leans by tan(angle) × length on each side of
        // impact: 4° with length 50 gives dx ≈ 3.5 px.
        const double angle = std::clamp(v.club_path, -12.0, 12.0) * std::numbers::pi / 180.0;
        const double dx = std::tan(angle) * length * m;
        Stroke arrow(color::TEAL_LINE, 3.0, {}, Arrow::last);
        arrow.arrow_shape = ArrowShape{11, 13, 5};
        canvas.line(cx - dx, cy + length, cx + dx, cy - length, arrow);
        canvas.text(cx + dx + 8 * m, cy - length + 8, "PATH", tag_font, color::TEAL_TEXT,
                    page.left_handed ? Anchor::e : Anchor::w);
    } else {
        canvas.line(cx, cy + length, cx, cy - length, Stroke(theme::color(theme::Role::TEXT_3), 2.0, {3, 5}));
        canvas.text(cx + 10 * m, cy - length + 8, "PATH N/A", tag_font, theme::color(theme::Role::TEXT_3),
                    page.left_handed ? Anchor::e : Anchor::w);
    }
    if (v.face_to_target_known) {
        // The face is clamped to ±16° and mirrored for left-handed golfers. It is drawn as a 56 px
        // line centred on impact.
        const double a = std::clamp(v.face_to_target, -16.0, 16.0) * m * std::numbers::pi / 180.0;
        const double fx = 28 * std::cos(a), fy = 28 * std::sin(a);
        canvas.line(cx - fx, cy - fy, cx + fx, cy + fy, Stroke(color::GOLD, 4.0));
        canvas.oval(cx - 4, cy - 4, cx + 4, cy + 4,
                    Shape(theme::color(theme::Role::TEXT_2), theme::color(theme::Role::BG), 1.0));
        canvas.text(cx + fx + 7, cy + fy, "FACE", tag_font, color::GOLD, Anchor::w);
    }
}

} // namespace overview

} // namespace twk::ui
