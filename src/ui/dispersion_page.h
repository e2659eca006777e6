#pragma once

#include "ui/dispersion_model.h"
#include "ui/hit_rects.h"
#include "ui/pages.h"

#include <optional>
#include <vector>

namespace twk::ui {

// Dispersion and gapping: every club of the session side by side.
Page dispersion_page();
void draw_dispersion_and_gapping(PageContext& page);

// The page's view: which plots show and whether each club is split by the ball in play.
// Neither is saved.
struct DispersionState {
    dispersion::DispersionView dispersion_view_submode = dispersion::DispersionView::split;
    bool dispersion_split_by_ball = false;
};

// What the page registered on its last redraw: the tabs and, when the bag has balls, the split
// toggle.
struct DispersionHits {
    std::vector<HitItem<dispersion::DispersionView>> design_dispersion_tab_rects;
    std::optional<Rect> dispersion_split_rect;
};

// A tab sets the view, the toggle flips the split; true when the click was one of them.
bool handle_dispersion_click(Shell& shell, double x, double y);

// How many times the plots' picture was painted since the start: tests and benchmarks watch it.
unsigned long long dispersion_layers_painted(Shell& shell);

namespace dispersion {

// The plots of one page size, view and split, worked out from the model.
struct Plots {
    Regions regions;
    std::optional<TrajectoryScale> trajectory;
    std::optional<LandingScale> landing;
    std::vector<Rect> ellipses; // by series
    std::vector<Label> labels;
};
Plots plan_plots(const Regions& regions, const Model& model, const Measure& measure);

// Everything of the two plots that depends only on the session and the size: panel fills,
// grids, axes, every shot's flight and landing dot, the series' ellipses. The page keeps it as
// one picture and draws the current shot, the labels and the texts over it. Lines stay clear
// of the labels' places.
void paint_plot_layer(Canvas& canvas, const Model& model, const Plots& plots);
// The series labels of the landing plot.
void paint_labels(Canvas& canvas, const Model& model, const Plots& plots);

} // namespace dispersion

} // namespace twk::ui
