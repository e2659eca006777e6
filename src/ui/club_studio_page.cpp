/*
 * Draws the club studio view: the six-value toolbar across the top, then either a ready message
 * when no shot is current or four quadrants for path and face, launch and loft, spin, and contact,
 * split by hairlines. draw_club_studio holds a ClubPaletteScope for the whole draw so every
 * theme::color lookup sees the club palette. The three quadrant drawers here share one Studio,
 * built once per redraw from the geometry, which holds fonts, line heights and helpers that cut
 * texts to their room through the shell's fitter. club_studio_page registers the view with its
 * draw function and handle_face_click for early clicks.
 */
#include "ui/club_studio_page.h"

#include "records/shot_record.h"
#include "ui/contact_panel.h"
#include "ui/fonts.h"
#include "ui/overview_page.h"
#include "ui/shell.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace twk::ui {

using namespace studio;
using theme::Role;

namespace {

// What one redraw of the studio works from, with the texts it draws and how they fit.
struct Studio {
    // References only: a Studio must not outlive the draw call that built it.
    Canvas& canvas;
    Shell& shell;
    const ShotValues& v;
    const Geometry& g;
    // Taken from the model's equipment once per redraw, so every panel draws for the same hand.
    bool left_handed;
    Font caption;
    Font value;
    double caption_h;
    double value_h;
    double pair_step; // from one annotation's caption to the next's

    // Member order matters: caption and value are declared before caption_h and value_h, which
    // measure them in this initializer list.
    Studio(Canvas& canvas_, Shell& shell_, const ShotValues& v_, const Geometry& g_)
        : canvas(canvas_), shell(shell_), v(v_), g(g_), left_handed(shell_.model().equipment.is_left_handed),
          caption{ui_font(), static_cast<double>(g_.caption_pt)}, value{ui_font(),
                                                                        static_cast<double>(g_.value_pt)},
          caption_h(canvas_.line_height(caption)), value_h(canvas_.line_height(value)),
          pair_step(caption_h + 1 + value_h) {}

    double width(std::string_view text, const Font& font) { return shell.text_width(canvas, text, font); }
    std::string fit(std::string_view text, const Font& font, double room) {
        return shell.text().fit(canvas, text, font, room);
    }
    // Scales by the text factor f, not the drawing factor s: px(16) at f 1.2 is 19.2.
    double px(double k) const { return k * g.f; }

    // A caption with its value one caption line (and a pixel) below, from (x, y) down: left
    // aligned at x, or right aligned at x when right is set. Both are cut to the room.
    void annotate(double x, double y, std::string_view label, std::string_view reading,
                  const std::string& colour, bool right, double room) {
        // A right-aligned pair hangs down-left of x, a left-aligned one down-right.
        const Anchor anchor = right ? Anchor::ne : Anchor::nw;
        canvas.text(x, y, fit(label, caption, room), caption, theme::color(Role::TEXT_3), anchor);
        canvas.text(x, y + caption_h + 1, fit(reading, value, room), value, colour, anchor);
    }
    double annotation_width(std::string_view label, std::string_view reading) {
        // The pair is as wide as the wider of its caption and reading, each in its own font.
        return std::max(width(label, caption), width(reading, value));
    }
};

// How far a box must move down so that no opaque pixel of the picture (drawn with its top-left
// corner at left, top) lies inside it: 0 when it is clear already.
double clear_of(const Image& picture, double left, double top, double x0, double y0, double x1, double y1) {
    // With no picture nothing can overlap, so no move is needed.
    if (!picture) return 0.0;
    const Bitmap& art = *picture;
    // The box is taken into the picture's pixel grid and clamped to the bitmap; a box wholly
    // outside leaves an empty range and the loops do nothing.
    const int c0 = std::max(0, static_cast<int>(std::floor(x0 - left)));
    const int c1 = std::min(art.width, static_cast<int>(std::ceil(x1 - left)));
    const int r0 = std::max(0, static_cast<int>(std::floor(y0 - top)));
    const int r1 = std::min(art.height, static_cast<int>(std::ceil(y1 - top)));
    // Scanning from the bottom row up finds the lowest opaque row first, and moving below that
    // clears the whole box: picture top 100, box top 150 and row 60 give 100 + 60 + 1 - 150 = 11.
    for (int r = r1 - 1; r >= r0; --r) {
        for (int c = c0; c < c1; ++c) {
            // A pixel whose top byte is 0x80 or more counts as opaque.
            if ((art.at(c, r) >> 24) >= 0x80) return top + r + 1 - y0;
        }
    }
    return 0.0;
}

void draw_path_panel(Studio& st) {
    Canvas& canvas = st.canvas;
    const Geometry& g = st.g;
    const ShotValues& v = st.v;
    const double top = g.top_bar_h;
    const Point q1 = g.q1;
    const double s = g.s;
    // The width of the left column; each annotation gets half of it.
    const double half_room = g.gr - g.gl;

    // Caption and the tag saying these are the device's derived numbers.
    const double caption_y = top + st.px(16);
    canvas.text(g.gl, caption_y, "CLUB PATH & FACE", st.caption, theme::color(Role::TEXT_3), Anchor::w);
    const int f16 = static_cast<int>(16 * g.f);
    const Font tag_font{ui_font(), static_cast<double>(std::max(6, static_cast<int>(7 * g.f))), true};
    // At f 1 the tag spans gl + 128 to gl + 180 and is centred on the caption's line.
    const double tag_x0 = g.gl + static_cast<int>(128 * g.f), tag_x1 = g.gl + static_cast<int>(180 * g.f);
    canvas.rectangle(tag_x0, top + f16 - static_cast<int>(7 * g.f), tag_x1,
                     top + f16 + static_cast<int>(8 * g.f), theme::color(Role::SURFACE_2));
    canvas.text((tag_x0 + tag_x1) / 2, top + f16, "DERIVED", tag_font, theme::color(Role::TEXT_3),
                Anchor::center);

    // The delivery in words, right of the CLUB PATH caption it shares its line with.
    const Font takeaway_font{ui_font(), static_cast<double>(std::max(7, static_cast<int>(8 * g.f))), true};
    const bool delivery_known = v.club_path_known || v.face_to_path_known;
    // The takeaway, right aligned at gr, may use what lies right of the CLUB PATH caption plus a
    // 12 px gap.
    const double takeaway_room = g.gr - (g.gl + st.width("CLUB PATH", st.caption) + 12);
    const std::string delivery = st.fit(takeaway(v, st.left_handed), takeaway_font, takeaway_room);
    // Where the panels are short for their width, the path arrow reaches up into the takeaway's
    // line: the takeaway then moves up just clear of the arrow's tip, staying under the tag.
    const double path_angle = v.club_path_known ? drawable_angle(v.club_path) : 0.0;
    // The arrow's tip is 75 times s above the club's centre, turned by the path; an unknown path
    // is drawn straight up.
    const Point tip = rotate_point(q1.x, q1.y - 75 * s, q1.x, q1.y, path_angle);
    const double takeaway_h = canvas.line_height(takeaway_font);
    const double tag_bottom = top + f16 + static_cast<int>(8 * g.f);
    // head is how far either side of the tip the arrowhead is taken to reach, and clear_above is
    // the top of the stroke there less 2 px of spacing.
    const double stroke = std::max(3, static_cast<int>(3.5 * s));
    const double head = 5 * s + stroke;
    const double clear_above = tip.y - stroke / 2 - 2;
    double takeaway_y = top + st.px(39);
    // The right-aligned text spans gr minus its width to gr; it is over the tip when that span
    // meets tip.x plus or minus head.
    const bool over_tip = g.gr - st.width(delivery, takeaway_font) < tip.x + head && g.gr > tip.x - head;
    // It only ever moves up, and its centre stays at least half a line below the tag: tag bottom
    // 60 and line height 12 hold it at 67 or lower.
    if (over_tip && takeaway_y + takeaway_h / 2 > clear_above)
        takeaway_y = std::max(clear_above - takeaway_h / 2, tag_bottom + 1 + takeaway_h / 2);
    canvas.text(g.gr, takeaway_y, delivery, takeaway_font,
                delivery_known ? READING_TEAL : theme::color(Role::TEXT_3), Anchor::e);

    st.annotate(g.gl, top + st.px(34), "CLUB PATH",
                path_reading(v.club_path, v.club_path_known, st.left_handed),
                theme::color(v.club_path_known ? Role::TEXT : Role::TEXT_3), false, half_room / 2);

    // A dashed target line through the club's centre, 300 times s long.
    canvas.line(q1.x - 150 * s, q1.y, q1.x + 150 * s, q1.y, Stroke(theme::color(Role::GUIDE), 1.0, {4, 4}));

    // The club from above, turned by the face angle and drawn for the golfer's hand.
    const double face_angle = v.face_to_target_known ? drawable_angle(v.face_to_target) : 0.0;
    // The picture may be empty; every later use checks it first.
    const Image club =
        st.shell.images().get_rotated_overhead_asset(static_cast<int>(140 * s), face_angle, st.left_handed);
    canvas.image(q1.x, q1.y, club, Anchor::center);
    // The picture's top-left corner, which clear_of takes as the origin of its pixels; without a
    // picture clear_of ignores these zeros.
    const double club_left = club ? q1.x - club->width / 2.0 : 0,
                 club_top = club ? q1.y - club->height / 2.0 : 0;

    // A known path gets a solid arrow from tail to tip; an unknown one a dashed muted vertical
    // line with no head.
    if (v.club_path_known) {
        const Point tail = rotate_point(q1.x, q1.y + 75 * s, q1.x, q1.y, path_angle);
        Stroke arrow(theme::color(Role::ACCENT_TEXT), stroke, {}, Arrow::last);
        arrow.arrow_shape = ArrowShape{12 * s, 15 * s, 5 * s};
        canvas.line(tail.x, tail.y, tip.x, tip.y, arrow);
    } else {
        canvas.line(q1.x, q1.y + 75 * s, q1.x, q1.y - 75 * s,
                    Stroke(theme::color(Role::TEXT_3), std::max(2, static_cast<int>(2.5 * s)), {3, 4}));
    }

    const double ball_r = static_cast<int>(9 * s);
    // The ball sits 50 times s out from the club's centre: to the right for a right-handed golfer,
    // to the left for a left-handed one.
    const double ball_x = q1.x + (st.left_handed ? -50 : 50) * s;
    canvas.oval(ball_x - ball_r, q1.y - ball_r, ball_x + ball_r, q1.y + ball_r,
                Shape(theme::color(Role::TEXT), theme::color(Role::TEXT_2), 1.0));

    // The two face angles at the bottom-left, moved down only as far as the club's picture
    // needs (a club turned far enough reaches them in a small window).
    const std::string to_path = face_reading(v.face_to_path, v.face_to_path_known);
    const std::string to_target = face_reading(v.face_to_target, v.face_to_target_known);
    // The two pairs are placed to end 14 times f above the mid line.
    double faces_y = g.mid_y - 2 * st.pair_step - static_cast<int>(14 * g.f);
    const double faces_w = std::max(st.annotation_width("FACE TO PATH", to_path),
                                    st.annotation_width("FACE TO TARGET", to_target));
    // slack is how far they may still move and stay 3 px above the mid line: at f 1 that is 14 - 3
    // = 11 px.
    const double faces_slack = std::max(0.0, g.mid_y - 3 - (faces_y + 2 * st.pair_step));
    // They move by whichever is smaller, the move that clears the club's picture or the slack, so
    // a large picture can still overlap them.
    faces_y += std::min(faces_slack, clear_of(club, club_left, club_top, g.gl, faces_y, g.gl + faces_w,
                                              faces_y + 2 * st.pair_step));
    st.annotate(g.gl, faces_y, "FACE TO PATH", to_path,
                theme::color(v.face_to_path_known ? Role::TEXT : Role::TEXT_3), false, half_room / 2);
    st.annotate(g.gl, faces_y + st.pair_step, "FACE TO TARGET", to_target,
                theme::color(v.face_to_target_known ? Role::TEXT : Role::TEXT_3), false, half_room / 2);

    // Side spin on the right, moved below the club's toe or hosel where the picture reaches it,
    // but never out of the panel.
    const std::string sidespin = whole(std::abs(v.side_spin)) + " rpm";
    // The box tested against the picture is no wider than the room the annotation is cut to.
    const double side_w = std::min(half_room / 2, st.annotation_width("SIDESPIN", sidespin));
    double side_y = q1.y + st.px(12);
    // slack keeps the pair ending at least 3 px above the mid line.
    const double side_slack = std::max(0.0, g.mid_y - 3 - st.pair_step - side_y);
    side_y += std::min(
        side_slack, clear_of(club, club_left, club_top, g.gr - side_w, side_y, g.gr, side_y + st.pair_step));
    st.annotate(g.gr, side_y, "SIDESPIN", sidespin, theme::color(Role::TEXT), true, half_room / 2);
}

const Json* bag_club_of(Shell& shell) {
    const EquipmentState& equipment = shell.model().equipment;
    const Json* current = shell.shots().current();
    // Empty when there is no current shot or the shot names no club; then the equipment's current
    // club is looked up instead.
    std::string club = current != nullptr ? plain_member_text(*current, "club") : "";
    if (club.empty()) club = equipment.current_club;
    return equipment.get_bag_club(club);
}

void draw_launch_panel(Studio& st) {
    Canvas& canvas = st.canvas;
    const Geometry& g = st.g;
    const ShotValues& v = st.v;
    const Point q2 = g.q2;
    const double s = g.s, gy = g.ground_y;
    const double half_room = g.gr - g.gl;

    canvas.text(g.gl, g.mid_y + st.px(16), "LAUNCH & LOFT", st.caption, theme::color(Role::TEXT_3),
                Anchor::w);
    // Launch angle sits directly under the caption; static loft, when shown, takes the next pair's
    // place.
    st.annotate(g.gl, g.mid_y + st.px(34), "LAUNCH ANGLE", degrees_text(v.vertical_launch),
                theme::color(Role::TEXT), false, half_room / 2);
    if (const Json* club = bag_club_of(st.shell)) {
        const Json* loft = find_member(*club, "loft_deg");
        const std::optional<double> degrees = loft != nullptr ? as_number(*loft) : std::nullopt;
        // Only a finite, positive loft_deg from the bag entry is shown; a missing, non-numeric or
        // zero loft leaves the slot empty.
        if (degrees && std::isfinite(*degrees) && *degrees > 0) {
            st.annotate(g.gl, g.mid_y + st.px(34) + st.pair_step, "STATIC LOFT", degrees_text(*degrees),
                        theme::color(Role::TEXT), false, half_room / 2);
        }
    }

    // The ground line is 320 times s long, centred on the quadrant, at ground_y.
    canvas.line(q2.x - 160 * s, gy, q2.x + 160 * s, gy, Stroke(theme::color(Role::GUIDE), 2.0, {4, 4}));
    ImageAssets& images = st.shell.images();
    canvas.image(
        q2.x - 95 * s, gy - 24 * s,
        images.get_scaled_club_asset(images.path_of("iron_side.png"), static_cast<int>(115 * s), false, true),
        Anchor::center);

    const int rise = arc_height(v.apex, s);
    std::array<Point, 26> arc;
    // 26 points at t = 0, 4, ..., 100 run 240 times s to the right of the ball along a sine
    // half-wave, from the ground up to about rise near the middle and back down.
    for (int i = 0; i <= 25; ++i) {
        const double t = 4.0 * i;
        arc[static_cast<size_t>(i)] =
            Point{q2.x - 95 * s + static_cast<int>(240 * s * t / 100),
                  gy - static_cast<int>(std::sin(std::numbers::pi * t / 100) * rise)};
    }
    Stroke flight(theme::color(Role::ACCENT_TEXT), std::max(3, static_cast<int>(3.5 * s)));
    flight.smooth = true;
    canvas.line(arc, flight);
    const double ball_r = static_cast<int>(7 * s);
    const double ball_x = q2.x - 95 * s;
    canvas.oval(ball_x - ball_r, gy - ball_r, ball_x + ball_r, gy + ball_r,
                Shape(theme::color(Role::TEXT), "", 0.0));

    // Top right: the delivery's loft and attack when the device gave them, else the back spin.
    const std::vector<Reading> readings = launch_readings(v);
    // Back spin is shown only when neither loft nor attack was given, in the slot those readings
    // would use.
    if (readings.empty()) {
        st.annotate(g.gr, g.mid_y + st.px(34), "BACKSPIN", whole(v.back_spin) + " rpm",
                    theme::color(Role::TEXT), true, half_room / 2);
    }
    double reading_y = g.mid_y + st.px(34);
    // Readings are stacked 40 times f apart, each value 16 times f below its caption, spaced apart
    // from annotate's pair_step.
    for (const Reading& reading : readings) {
        canvas.text(g.gr, reading_y, st.fit(reading.caption, st.caption, half_room / 2), st.caption,
                    theme::color(Role::TEXT_3), Anchor::ne);
        canvas.text(g.gr, reading_y + st.px(16), st.fit(reading.value, st.value, half_room / 2), st.value,
                    theme::color(Role::TEXT), Anchor::ne);
        reading_y += st.px(40);
    }

    // Descent sits at the bottom right, its pair ending 14 times f above the panel's bottom at h -
    // 10.
    st.annotate(g.gr, g.h - 10 - st.pair_step - static_cast<int>(14 * g.f), "DESCENT",
                degrees_text(v.descent), theme::color(Role::TEXT), true, half_room / 2);
    canvas.text(g.gl, g.h - 10 - static_cast<int>(14 * g.f),
                st.fit("Attack angle not measured", st.caption, half_room / 2), st.caption,
                theme::color(Role::TEXT_3), Anchor::nw);
}

void draw_spin_panel(Studio& st) {
    Canvas& canvas = st.canvas;
    const Geometry& g = st.g;
    const ShotValues& v = st.v;
    const Point q3 = g.q3;
    const double s = g.s, top = g.top_bar_h;
    const double room = g.gr3 - g.gl3;

    canvas.text(g.gl3, top + st.px(16), "SPIN", st.caption, theme::color(Role::TEXT_3), Anchor::w);
    // The name is centred over the ball and kept clear of the caption on its left.
    const Font name_font{ui_font(), static_cast<double>(std::max(10, static_cast<int>(12 * g.f)))};
    // A centred name of width w reaches q3.x - w / 2 on the left, so keeping it 8 px clear of the
    // SPIN caption limits w to twice the distance between them.
    const double name_room = std::min(room, 2 * (q3.x - (g.gl3 + st.width("SPIN", st.caption) + 8)));
    canvas.text(q3.x, top + st.px(32), st.fit(v.shot_name, name_font, name_room), name_font, READING_TEAL,
                Anchor::center);

    // The ball is drawn 6 times s above the quadrant's centre, so the arrow is centred there too.
    const double cy = q3.y - 6 * s;
    const double r = static_cast<int>(23 * s);
    canvas.oval(q3.x - r, cy - r, q3.x + r, cy + r,
                Shape(theme::color(Role::TEXT), theme::color(Role::TEXT_2), 2.0));
    const double axis = drawable_angle(v.spin_axis);
    // The arrow runs 76 times s through the ball, pointing up when the axis is 0 and leaning right
    // for a positive axis.
    const Point low = rotate_point(q3.x, cy + 38 * s, q3.x, cy, axis);
    const Point high = rotate_point(q3.x, cy - 38 * s, q3.x, cy, axis);
    Stroke arrow(theme::color(Role::ACCENT_LINE), std::max(3, static_cast<int>(4 * s)), {}, Arrow::last);
    arrow.arrow_shape = ArrowShape{12 * s, 15 * s, 5 * s};
    canvas.line(low.x, low.y, high.x, high.y, arrow);

    const double info_y = q3.y + st.px(36);
    const Font& c = st.caption;
    // Each side of the info row gets half the column less 8 px, so the two texts cannot meet.
    canvas.text(g.gl3, info_y, st.fit("SPIN AXIS", c, room / 2 - 8), c, theme::color(Role::TEXT_3),
                Anchor::nw);
    canvas.text(g.gl3, info_y + st.px(16), st.fit(spin_axis_reading(v.spin_axis), st.value, room / 2 - 8),
                st.value, theme::color(Role::TEXT), Anchor::nw);
    canvas.text(g.gr3, info_y, st.fit("TOTAL / BACKSPIN", c, room / 2 - 8), c, theme::color(Role::TEXT_3),
                Anchor::ne);
    canvas.text(g.gr3, info_y + st.px(16),
                st.fit(total_and_backspin(v.total_spin, v.back_spin), st.value, room / 2 - 8), st.value,
                theme::color(Role::TEXT), Anchor::ne);
}

void draw_ready_for_shot(PageContext& page) {
    // Centred in width and halfway between the top bar and the bottom: h 800 and bar 108 give y
    // 454.
    page.canvas.text(page.offset_x + static_cast<int>(page.avail_w) / 2,
                     static_cast<int>(page.h + page.top_bar_h) / 2, "READY FOR SHOT",
                     Font{ui_font(), 32, true}, "#282C38");
}

void draw_club_studio(PageContext& page) {
    // The scope has to be built before any drawing and is destroyed only after the whole page is
    // drawn, restoring the theme for other pages.
    ClubPaletteScope palette;
    // The toolbar is drawn whether or not a shot is current.
    draw_top_metric_toolbar(page);
    if (page.shell.shots().current() == nullptr)
        draw_ready_for_shot(page);
    else
        draw_4_quadrant_studio(page);
}

} // namespace

void draw_top_metric_toolbar(PageContext& page) {
    Canvas& canvas = page.canvas;
    const Toolbar bar = toolbar_geometry(page.offset_x, page.avail_w);
    // The bar's background runs from y 52 to its bottom, with a hairline under it.
    canvas.rectangle(page.offset_x, 52, page.offset_x + page.avail_w, bar.bottom, theme::color(Role::BG));
    canvas.line(page.offset_x, bar.bottom, page.offset_x + page.avail_w, bar.bottom,
                theme::color(Role::HAIRLINE));
    const Font label_font{ui_font(), static_cast<double>(bar.label_pt), true};
    const Font value_font{ui_font(), static_cast<double>(bar.value_pt), true};
    const std::array<ToolbarCell, 6> cells = toolbar_cells(page.values, page.smash_clamped);
    for (int i = 0; i < 6; ++i) {
        const double x = bar.column_x(i);
        // A value as long as a damaged record makes it is cut at the next column.
        const double room = std::min(bar.column_x(i + 1) - 8, page.offset_x + page.avail_w - 8) - x;
        const ToolbarCell& cell = cells[static_cast<size_t>(i)];
        canvas.text(x, bar.label_y, page.shell.text().fit(canvas, cell.label, label_font, room), label_font,
                    theme::color(Role::TEXT_3), Anchor::w);
        canvas.text(x, bar.value_y, page.shell.text().fit(canvas, cell.value, value_font, room), value_font,
                    theme::color(cell.colour), Anchor::w);
    }
}

void draw_4_quadrant_studio(PageContext& page) {
    // Geometry is computed once here and the same values feed every panel and the contact panel's
    // box.
    const Geometry g = geometry(page.offset_x, page.avail_w, page.h, page.top_bar_h);
    Canvas& canvas = page.canvas;
    // The background stops 10 px above the bottom, matching the geometry's bottom margin.
    canvas.rectangle(g.offset_x, g.top_bar_h, g.offset_x + g.avail_w, g.h - 10, theme::color(Role::BG));
    Studio st(canvas, page.shell, page.values, g);
    draw_path_panel(st);
    draw_launch_panel(st);
    draw_spin_panel(st);
    // The contact panel fills the bottom-right quadrant inset by 2 px from the hairlines and the
    // bottom margin.
    draw_contact_panel(canvas, page.shell, g.mid_x + 2, g.mid_y + 2, g.offset_x + g.avail_w - 2, g.h - 12);
    // The hairlines are drawn last so they lie over anything a panel drew across the quadrant
    // edges.
    canvas.line(g.mid_x, g.top_bar_h, g.mid_x, g.h - 10, Stroke(theme::color(Role::HAIRLINE), 2.0));
    canvas.line(g.offset_x, g.mid_y, g.offset_x + g.avail_w, g.mid_y,
                Stroke(theme::color(Role::HAIRLINE), 2.0));
}

Page club_studio_page() {
    return Page{.view = View::club_studio,
                .name = "Club studio",
                .palette = Palette::own,
                .draw = draw_club_studio,
                .early_click = handle_face_click};
}

} // namespace twk::ui
