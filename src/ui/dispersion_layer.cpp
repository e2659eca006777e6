/*
 * Plans and paints the dispersion page's plots. plan_plots works out from the regions and model a
 * trajectory scale, a landing scale, one ellipse per series and the label boxes. paint_plot_layer
 * then draws the background, divider, grids, flight lines, ellipses and shot dots, and
 * paint_labels draws the labels over them. On the landing plot the grid and centre lines are cut
 * around the shown label boxes from the same Plots, so label text is never crossed by a line.
 * plots.ellipses is indexed by series index.
 */
#include "ui/dispersion_page.h"
#include "ui/fonts.h"
#include "ui/range_model.h"
#include "ui/theme.h"

#include <algorithm>

namespace twk::ui::dispersion {

namespace {

using range::Polylines;

// The grid of a plot: four dashed lines across and three down make five by four cells.
template <class Draw> void grid_lines(const Box& plot, Draw&& draw) {
    for (int k = 1; k <= 4; ++k) {
        // Lines at fifths of the width: for a 500-pixel plot, x offsets 100, 200, 300 and 400.
        const double x = plot.x0 + k * plot.width() / 5;
        draw(Point{x, plot.y0}, Point{x, plot.y1});
    }
    for (int k = 1; k <= 3; ++k) {
        // Lines at quarters of the height, three of them.
        const double y = plot.y0 + k * plot.height() / 4;
        draw(Point{plot.x0, y}, Point{plot.x1, y});
    }
}

// A straight line broken where a label sits, with two pixels of air around the label.
void line_around(Canvas& canvas, Point a, Point b, const std::vector<Rect>& labels, const Stroke& stroke) {
    std::vector<Rect> near;
    const Rect span{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    for (const Rect& box : labels) {
        const Rect air{box.x1 - 2, box.y1 - 2, box.x2 + 2, box.y2 + 2};
        // Only labels whose padded box overlaps the segment's bounding box are passed on, so the
        // clip works with nearby labels only.
        if (air.x1 <= span.x2 && span.x1 <= air.x2 && air.y1 <= span.y2 && span.y1 <= air.y2)
            near.push_back(air);
    }
    const Point line[] = {a, b};
    Polylines pieces;
    // The segment is split into the pieces outside the padded label boxes.
    range::clip_outside(line, near, pieces);
    for (size_t i = 0; i < pieces.size(); ++i)
        canvas.line(pieces[i], stroke);
}

} // namespace

Plots plan_plots(const Regions& regions, const Model& model, const Measure& measure) {
    Plots plots;
    plots.regions = regions;
    // An empty model gets its regions but no scales, ellipses or labels, so the painters draw only
    // the background.
    if (model.empty()) return plots;
    if (regions.trajectory) plots.trajectory = trajectory_scale(*regions.trajectory, model);
    if (regions.landing) {
        plots.landing = landing_scale(*regions.landing, model);
        // Ellipses are pushed in series order, so plots.ellipses[s] belongs to model.series[s].
        plots.ellipses.reserve(model.series.size());
        for (const Series& series : model.series)
            plots.ellipses.push_back(series_ellipse(*plots.landing, series));
        plots.labels = place_labels(*plots.landing, model, measure);
    }
    return plots;
}

void paint_plot_layer(Canvas& canvas, const Model& model, const Plots& plots) {
    const Box& main = plots.regions.main;
    const std::string bg = theme::color(theme::Role::BG);
    canvas.rectangle(main.x0, main.y0, main.x1, main.y1, bg);
    if (plots.regions.split_y) {
        canvas.line(main.x0, *plots.regions.split_y, main.x1, *plots.regions.split_y, color::SOFT);
    }
    // A dashed grid of 2 pixels drawn and 5 left blank.
    const Stroke grid(color::SOFT, 1.0, {2, 5});

    if (plots.trajectory) {
        const Box& plot = plots.trajectory->plot;
        grid_lines(plot, [&](Point a, Point b) { canvas.line(a.x, a.y, b.x, b.y, grid); });
        canvas.line(plot.x0, plot.y1, plot.x1, plot.y1, color::AXIS);
        Stroke flight(color::TEXT_3, 1.0);
        flight.smooth = true;
        for (const ShotPoint& shot : model.points)
            canvas.line(flight_points(*plots.trajectory, shot), flight);
    }

    if (plots.landing) {
        const LandingScale& scale = *plots.landing;
        const Box& plot = scale.plot;
        std::vector<Rect> labels;
        for (const Label& label : plots.labels) {
            // Only labels that are shown break the lines; hidden ones leave the grid whole.
            if (label.shown) labels.push_back(label.box);
        }
        grid_lines(plot, [&](Point a, Point b) { line_around(canvas, a, b, labels, grid); });
        const double centre = (plot.x0 + plot.x1) / 2;
        // The target line down the middle of the landing plot is heavier and more broadly dashed
        // than the grid.
        line_around(canvas, {centre, plot.y0}, {centre, plot.y1}, labels, Stroke(color::AXIS, 2.0, {5, 5}));
        for (size_t k = 0; k < model.by_carry.size(); ++k) {
            const size_t s = model.by_carry[k];
            const Series& series = model.series[s];
            const Rect& e = plots.ellipses[s];
            // by_carry orders the series; the first gets a solid 2-pixel outline and the others a
            // thin dashed one, unless the model is split, when every series is solid.
            if (k == 0 || model.split)
                canvas.oval(e.x1, e.y1, e.x2, e.y2, Shape("", series.colour, 2.0));
            else
                canvas.oval(e.x1, e.y1, e.x2, e.y2, Shape("", series.colour, 1.0, {4, 4}));
            // Dots take their series' colour only when split; otherwise every dot is the same grey
            // so only the ellipses tell series apart.
            const std::string dot = model.split ? series.colour : std::string(color::TEXT_2);
            for (size_t i : series.points) {
                const double x = scale.x(model.points[i].offline), y = scale.y(model.points[i].carry);
                canvas.oval(x - 3, y - 3, x + 3, y + 3, Shape(dot, "", 0));
            }
        }
    }
}

void paint_labels(Canvas& canvas, const Model& model, const Plots& plots) {
    const Font font{ui_font(), 9, true};
    for (const Label& label : plots.labels) {
        if (!label.shown) continue;
        // The label of the first series in carry order takes the accent colour when the model is
        // not split.
        const bool first = !model.by_carry.empty() && label.series == model.by_carry.front();
        const std::string colour = model.split ? model.series[label.series].colour
                                   : first     ? std::string(color::ACCENT_TEXT)
                                               : std::string(color::TEXT_2);
        // Anchored at the box's bottom-left corner, so the text fills the box placed for it.
        canvas.text(label.box.x1, label.box.y2, label.text, font, colour, Anchor::sw);
    }
}

} // namespace twk::ui::dispersion
