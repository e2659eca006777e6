/*
 * Draws the dispersion and gapping page and handles its clicks, caching its work in a memo held in
 * shell state. The Model is rebuilt only when the session revision, active session, aim offset,
 * current club, ball list or split setting changes. The plots, cards and a pre-painted image of
 * both plots are rebuilt only when the model, the page geometry or the view changes. Each frame
 * blits that image, then draws the axis texts, the selected shot, labels and gapping cards over
 * it. Tab and toggle rectangles recorded while drawing are what handle_dispersion_click tests to
 * switch view or split and request a redraw.
 */
#include "ui/dispersion_page.h"

#include "ui/canvas_widget.h"
#include "ui/fonts.h"
#include "ui/number_text.h"
#include "ui/palette.h"
#include "ui/qt_canvas.h"
#include "ui/shell.h"
#include "ui/theme.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace twk::ui {

using namespace dispersion;

namespace {

using theme::Role;

// This catches a stored view value that is none of the three enumerators; the draw function then
// resets it to split.
bool known(DispersionView view) {
    return view == DispersionView::split || view == DispersionView::topdown || view == DispersionView::side;
}

// The session read into series, and the plots with their picture for one size and view; each is
// worked out again only when what it comes from changed, so a redraw reads no shot at all.
struct DispersionMemo {
    // These are the model's inputs: the model counts as current only while each one equals what
    // the shell reports now.
    bool model_valid = false;
    unsigned long long revision = 0;
    size_t active = 0;
    // build_model does not take the aim offset, but a change in it still marks the model stale, so
    // the shots are read again from shell.shots().
    double aim_offset = 0;
    std::string current_club;
    bool split = false;
    std::vector<std::string> balls;
    Model model;

    // These are the geometry and view the plots, cards and layer were built for; clearing
    // plots_valid forces a rebuild.
    bool plots_valid = false;
    double offset_x = 0, avail_w = 0, h = 0;
    DispersionView view = DispersionView::split;
    Plots plots;
    std::vector<Card> cards;
    Image layer;
    // This counts layer repaints and is exposed by dispersion_layers_painted, so a redraw that
    // reuses the layer leaves it unchanged.
    unsigned long long layers_painted = 0;
};

Font font(double size, bool bold = false) {
    return Font{ui_font(), size, bold};
}

// Every input is compared exactly, including the aim offset as a double and the ball list element
// by element.
bool model_current(const DispersionMemo& memo, Shell& shell, bool split) {
    const ShellModel& app = shell.model();
    return memo.model_valid && memo.revision == app.store.sessions().revision() &&
           memo.active == app.store.active_session_index() && memo.aim_offset == app.aim.aim_offset_deg() &&
           memo.current_club == app.equipment.current_club && memo.split == split &&
           memo.balls == app.equipment.balls;
}

// The layer is painted with the real painter whatever canvas the page draws on, so the window,
// the snapshots and the tests all see the same picture.
Image paint_layer(const Model& model, const Plots& plots) {
    // The image covers only the main region. Translating by its top-left corner lets
    // paint_plot_layer draw in page coordinates. Sizes round up and are at least 1, so a collapsed
    // region still gives a valid image.
    const Box& main = plots.regions.main;
    const int w = std::max(1, static_cast<int>(std::ceil(main.width())));
    const int h = std::max(1, static_cast<int>(std::ceil(main.height())));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.translate(-main.x0, -main.y0);
        paint_frame(painter, w, h, [&](Canvas& canvas) {
            PaletteCanvas palette(canvas);
            paint_plot_layer(palette, model, plots);
        });
    }
    Bitmap bitmap = from_qimage(image);
    bitmap.premultiplied = true; // every pixel is opaque: the layer starts with its fill
    bitmap.opaque = true;
    return std::make_shared<const Bitmap>(std::move(bitmap));
}

// Each tab is drawn and its rectangle recorded in the same loop, so the click targets are exactly
// the drawn rectangles. The active tab gets the deep accent fill, the accent outline and a bold
// label.
void draw_tabs(PageContext& page, DispersionView active) {
    Canvas& canvas = page.canvas;
    DispersionHits& hits = page.shell.hits<DispersionHits>();
    for (const Tab& tab : tab_rects(page.offset_x)) {
        const bool on = tab.view == active;
        canvas.rectangle(
            tab.rect.x1, tab.rect.y1, tab.rect.x2, tab.rect.y2,
            Shape(theme::color(on ? Role::ACCENT_DEEP : Role::BG), on ? color::ACCENT_LINE : color::SOFT));
        canvas.text((tab.rect.x1 + tab.rect.x2) / 2, (tab.rect.y1 + tab.rect.y2) / 2, tab.label, font(9, on),
                    on ? color::TEXT : color::TEXT_2, Anchor::center);
        hits.design_dispersion_tab_rects.push_back({tab.rect, tab.view});
    }
}

// The label is measured in the font it is drawn with, which is bold only when on, so the toggle's
// width follows its state.
void draw_split_toggle(PageContext& page, bool on) {
    Canvas& canvas = page.canvas;
    const std::string label = split_toggle_label(on);
    const Font label_font = font(9, on);
    const Rect rect =
        split_toggle_rect(page.offset_x, page.avail_w, page.shell.text_width(canvas, label, label_font));
    canvas.rectangle(
        rect.x1, rect.y1, rect.x2, rect.y2,
        Shape(theme::color(on ? Role::ACCENT_DEEP : Role::BG), on ? color::ACCENT_LINE : color::SOFT));
    canvas.text((rect.x1 + rect.x2) / 2, (rect.y1 + rect.y2) / 2, label, label_font,
                on ? color::TEXT : color::TEXT_2, Anchor::center);
    page.shell.hits<DispersionHits>().dispersion_split_rect = rect;
}

// The title sits 18 below the panel's top and the subtitle 36 below, each cut to the panel's width
// less the inset on both sides.
void draw_title(PageContext& page, const Box& panel, double inset, const char* title, const char* subtitle) {
    Canvas& canvas = page.canvas;
    TextMeasure& text = page.shell.text();
    const double room = panel.width() - 2 * inset;
    canvas.text(panel.x0 + inset, panel.y0 + 18, text.fit(canvas, title, font(11, true), room),
                font(11, true), color::TEXT_2, Anchor::w);
    canvas.text(panel.x0 + inset, panel.y0 + 36, text.fit(canvas, subtitle, font(8), room), font(8),
                color::TEXT_3, Anchor::w);
}

void draw_trajectory_texts(PageContext& page, const Box& panel, const Model& model, const Plots& plots) {
    Canvas& canvas = page.canvas;
    draw_title(page, panel, 18, "Trajectory", "side view \u00b7 session shots");
    // With no trajectory scale, the panel shows only its title and a "No shots in session" note.
    if (!plots.trajectory) {
        canvas.text((panel.x0 + panel.x1) / 2, (panel.y0 + panel.y1) / 2, "No shots in session", font(11),
                    color::TEXT_3, Anchor::center);
        return;
    }
    const TrajectoryScale& s = *plots.trajectory;
    const Font axis = font(8);
    // There are five distance ticks at quarters of the axis and three height ticks at zero, half
    // and full. A 228-yard axis is labelled 0, 57, 114, 171 and 228.
    for (int k = 0; k <= 4; ++k) {
        const double yards = s.distance * k / 4;
        canvas.text(s.at(yards, 0).x, s.plot.y1 + 14, fixed(yards, 0), axis, color::MUTED, Anchor::center);
    }
    for (int k = 0; k <= 2; ++k) {
        const double up = s.height * k / 2;
        canvas.text(s.plot.x0 - 10, s.at(0, up).y, fixed(up, 0) + "y", axis, color::MUTED, Anchor::e);
    }
    // The selected shot is traced only when its index is in range and the shot took part; excluded
    // or carry-less shots hold -1. Drawing it per frame over the cached layer means a selection
    // change needs no repaint.
    const int selected = page.shell.model().store.selected_shot_index();
    if (selected >= 0 && static_cast<size_t>(selected) < model.point_at.size() &&
        model.point_at[selected] >= 0) {
        Stroke highlight(color::HIGHLIGHT, 3.0);
        highlight.smooth = true;
        canvas.line(flight_points(s, model.points[static_cast<size_t>(model.point_at[selected])]), highlight);
    }
}

void draw_landing_texts(PageContext& page, const Box& panel, const Model& model, const Plots& plots) {
    Canvas& canvas = page.canvas;
    draw_title(page, panel, 18, "Landing Pattern", "carry \u00d7 offline \u00b7 90% session spread");
    if (!plots.landing) return;
    const LandingScale& s = *plots.landing;
    const Font axis = font(8);
    const double centre = (s.plot.x0 + s.plot.x1) / 2, half = s.plot.width() / 2;
    // The offline ticks sit at the full and half reach on each side, with no label on the centre
    // line.
    for (double share : {-1.0, -0.5, 0.5, 1.0}) {
        const std::string text = fixed(std::abs(share) * s.lateral, 0) + (share < 0 ? "L" : "R");
        canvas.text(centre + share * half, s.plot.y1 + 15, text, axis, color::MUTED, Anchor::center);
    }
    for (double share : {0.0, 0.5, 1.0}) {
        const double carry = s.carry_low + share * (s.carry_high - s.carry_low);
        canvas.text(s.plot.x0 - 10, s.y(carry), fixed(carry, 0) + "y", axis, color::MUTED, Anchor::e);
    }
    // The ring uses the same point_at checks as the side view, so a shot is highlighted in both
    // panels or in neither.
    const int selected = page.shell.model().store.selected_shot_index();
    if (selected >= 0 && static_cast<size_t>(selected) < model.point_at.size() &&
        model.point_at[selected] >= 0) {
        const ShotPoint& shot = model.points[static_cast<size_t>(model.point_at[selected])];
        const double x = s.x(shot.offline), y = s.y(shot.carry);
        canvas.oval(x - 6, y - 6, x + 6, y + 6, Shape(color::HIGHLIGHT, color::TEXT, 1.0));
    }
    // Labels are painted last, so they sit above the highlight ring.
    paint_labels(canvas, model, plots);
}

// Card positions come already fitted from the memo. The first card's side bar takes the accent and
// the others the guide colour.
void draw_gapping(PageContext& page, const Box& column, const Model& model, const std::vector<Card>& cards) {
    Canvas& canvas = page.canvas;
    TextMeasure& text = page.shell.text();
    canvas.rectangle(column.x0, column.y0, column.x1, column.y1, theme::color(Role::SURFACE));
    draw_title(page, column, 20, "Club Gapping & Spread", "sorted by average carry");
    const double left = column.x0, right = column.x1;
    const Font gap_font = font(8), name_font = font(10, true), count_font = font(8),
               carry_font = font(15, true), detail_font = font(8);
    for (size_t k = 0; k < cards.size(); ++k) {
        const Card& card = cards[k];
        const Series& series = model.series[card.series];
        const double y = card.y;
        // Only cards after the first carry a gap line, drawn in the extra space gapping_cards left
        // above them.
        if (!card.gap.empty()) canvas.text(left + 28, y - 19, card.gap, gap_font, color::TEXT_3, Anchor::w);
        canvas.rectangle(left + 14, y, right - 14, y + CARD_H, theme::color(Role::BG));
        canvas.rectangle(left + 14, y, left + 18, y + CARD_H,
                         k == 0 ? std::string(color::ACCENT_LINE) : theme::color(Role::GUIDE));
        const std::string count = std::to_string(series.points.size()) + " shots";
        // The shot count is measured first, so the series name is fitted into the room to its left
        // with 10 to spare.
        const double count_w = page.shell.text_width(canvas, count, count_font);
        canvas.text(right - 28, y + 18, count, count_font, color::TEXT_3, Anchor::e);
        canvas.text(left + 28, y + 18,
                    text.fit(canvas, series.name, name_font, right - 28 - count_w - 10 - (left + 28)),
                    name_font, color::TEXT, Anchor::w);
        canvas.text(
            left + 28, y + 43,
            text.fit(canvas, fixed(series.mean_carry, 1) + " yds", carry_font, right - 20 - (left + 28)),
            carry_font, color::ACCENT_TEXT, Anchor::w);
        canvas.text(left + 28, y + 65, text.fit(canvas, card.detail, detail_font, right - 20 - (left + 28)),
                    detail_font, color::TEXT_2, Anchor::w);
    }
}

} // namespace

void draw_dispersion_and_gapping(PageContext& page) {
    Canvas& canvas = page.canvas;
    Shell& shell = page.shell;
    DispersionState& state = shell.state<DispersionState>();
    // An unrecognised stored view is reset to split before anything reads it.
    if (!known(state.dispersion_view_submode)) state.dispersion_view_submode = DispersionView::split;
    const DispersionView view = state.dispersion_view_submode;
    const bool has_balls = !shell.model().equipment.balls.empty();
    // Without balls there is nothing to split by, and no toggle to turn the split off again.
    const bool split = state.dispersion_split_by_ball && has_balls;

    canvas.rectangle(page.offset_x, 52, page.offset_x + page.avail_w, page.h, theme::color(Role::BG));
    draw_tabs(page, view);
    if (has_balls) draw_split_toggle(page, split);

    DispersionMemo& memo = shell.state<DispersionMemo>();
    // Rebuilding the model also clears plots_valid, because the scales, labels, cards and layer
    // all read the model.
    if (!model_current(memo, shell, split)) {
        const ShellModel& app = shell.model();
        memo.model = build_model(shell.shots(), app.store.session_shots(), app.equipment.current_club, split,
                                 app.equipment.balls);
        memo.revision = app.store.sessions().revision();
        memo.active = app.store.active_session_index();
        memo.aim_offset = app.aim.aim_offset_deg();
        memo.current_club = app.equipment.current_club;
        memo.split = split;
        memo.balls = app.equipment.balls;
        memo.model_valid = true;
        memo.plots_valid = false;
    }
    // Geometry is compared exactly, so a resize by any amount rebuilds the plots, cards and layer.
    if (!memo.plots_valid || memo.offset_x != page.offset_x || memo.avail_w != page.avail_w ||
        memo.h != page.h || memo.view != view) {
        const Regions regions = page_regions(page.offset_x, page.avail_w, page.h, view);
        const Font label_font = font(9, true);
        // Label widths, fitting and line height are all taken in the bold 9-point font on the
        // current canvas.
        const Measure measure{
            .width = [&](std::string_view text) { return shell.text_width(canvas, text, label_font); },
            .fit = [&](std::string_view text,
                       double room) { return shell.text().fit(canvas, text, label_font, room); },
            .line_height = canvas.line_height(label_font)};
        memo.plots = plan_plots(regions, memo.model, measure);
        memo.cards = gapping_cards(regions.gapping, memo.model);
        memo.layer = paint_layer(memo.model, memo.plots);
        ++memo.layers_painted;
        memo.offset_x = page.offset_x;
        memo.avail_w = page.avail_w;
        memo.h = page.h;
        memo.view = view;
        memo.plots_valid = true;
    }

    // The regions come from the memo rather than being recomputed, so they match the layer just
    // blitted.
    const Regions& regions = memo.plots.regions;
    canvas.image(regions.main.x0, regions.main.y0, memo.layer, Anchor::nw);
    canvas.line(regions.divider_x, regions.main.y0, regions.divider_x, regions.main.y1, color::SOFT);
    if (regions.trajectory) draw_trajectory_texts(page, *regions.trajectory, memo.model, memo.plots);
    if (regions.landing) draw_landing_texts(page, *regions.landing, memo.model, memo.plots);
    draw_gapping(page, regions.gapping, memo.model, memo.cards);
}

unsigned long long dispersion_layers_painted(Shell& shell) {
    return shell.state<DispersionMemo>().layers_painted;
}

// Tabs are tested before the split toggle, against the rectangles the last draw recorded. A hit on
// either changes state, requests a redraw and returns true; any other click returns false.
bool handle_dispersion_click(Shell& shell, double x, double y) {
    DispersionHits& hits = shell.hits<DispersionHits>();
    DispersionState& state = shell.state<DispersionState>();
    if (const auto* tab = item_at(hits.design_dispersion_tab_rects, x, y)) {
        state.dispersion_view_submode = tab->payload;
        shell.model().host.redraw();
        return true;
    }
    if (is_hit(hits.dispersion_split_rect, x, y)) {
        state.dispersion_split_by_ball = !state.dispersion_split_by_ball;
        shell.model().host.redraw();
        return true;
    }
    return false;
}

Page dispersion_page() {
    return Page{.view = View::dispersion,
                .name = "Dispersion and gapping",
                .palette = Palette::page,
                .draw = draw_dispersion_and_gapping,
                .early_click = handle_dispersion_click};
}

} // namespace twk::ui
