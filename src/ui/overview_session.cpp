/*
 * Draws the overview page's bottom band for the current club. The left 32% holds a summary of the
 * club's session means, and the right part holds six trends over its last sixteen shots. Each
 * trend has a label, an average, a spread line and a sparkline. The means come straight from
 * page.club_shots. The trend values pass through plot_value into vectors that the shell keeps
 * between redraws. Row steps, column widths and where each sparkline starts are all worked out
 * from the band's size, so the band reflows with the window.
 */
#include "ui/number_text.h"
#include "ui/overview_parts.h"
#include "ui/theme.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace twk::ui::overview {

namespace {

// The trend lines' values, kept between redraws so a redraw allocates nothing for them.
struct TrendSeries {
    // One vector per Measure of draw_session_band (CARRY, SPIN, OFFLINE, START, CURVE, BALL),
    // indexed by that enum and refilled on every redraw.
    std::array<std::vector<double>, 6> series;
};

// A trend: up to sixteen values joined by a smoothed line, lowest at the bottom.
void draw_sparkline(Canvas& canvas, const std::vector<double>& values, double x0, double x1, double centre,
                    const char* colour) {
    // With one value, count - 1 below would be zero, so a line needs at least two.
    if (values.size() < 2) return;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    // When every value is equal the range floors at 0.001 and each point sits at centre + 10, the
    // bottom of the line's band.
    const double range = std::max(0.001, *high - *low);
    std::array<Point, 16> points{};
    // Beyond sixteen values only the first sixteen are drawn; the caller passes at most sixteen.
    const size_t count = std::min(values.size(), points.size());
    for (size_t i = 0; i < count; ++i) {
        // x is spread evenly from x0 to x1, and y maps the lowest value to centre + 10 and the
        // highest to centre - 10. With values 150, 160, 170, the middle point lands at centre,
        // halfway across.
        points[i] = {x0 + (x1 - x0) * static_cast<double>(i) / static_cast<double>(count - 1),
                     centre + 10 - (values[i] - *low) / range * 20};
    }
    const std::span<const Point> line(points.data(), count);
    // A 1.5-pixel dot marks each sample on top of the line.
    canvas.line(line, Stroke(colour, 2.0, {}, Arrow::none, true, true));
    for (const Point& p : line)
        canvas.oval(p.x - 1.5, p.y - 1.5, p.x + 1.5, p.y + 1.5, Shape(colour, "", 0));
}

} // namespace

void draw_session_band(PageState& page, const Box& band) {
    Canvas& canvas = page.canvas;
    const double x0 = band.x0, x1 = band.x1, yb = band.y0, y1 = band.y1, band_h = band.height();
    canvas.line(x0, yb, x1, yb, color::SESSION_RULE);

    // Summary: the club's session means.
    const double summary_w = 0.32 * (x1 - x0);
    const double summary_x1 = x0 + summary_w;
    const std::vector<ClubShot>& shots = page.club_shots;
    const Font count_font = page.font(10, true);
    // The shot count is right-aligned 18 pixels inside the summary column, and the title is fitted
    // to what is left of it, with a further 12-pixel gap.
    const std::string count_text = std::to_string(shots.size()) + " shots";
    const double count_w = page.width(count_text, count_font);
    canvas.text(summary_x1 - 18, yb + 18, count_text, count_font, theme::color(theme::Role::TEXT_2),
                Anchor::ne);
    const Font title_font = page.font(15, true);
    canvas.text(x0, yb + 15,
                page.fit("Session \u00b7 " + page.club, title_font, summary_w - 18 - count_w - 12),
                title_font, color::TITLE_TEXT, Anchor::nw);

    // These are sums over every shot of the club in the session, not just the last sixteen.
    double carry = 0, total = 0, ball = 0, club_speed = 0, launch = 0, spin = 0, offline = 0, smash = 0;
    for (const ClubShot& shot : shots) {
        const ShotNumbers& n = shot.numbers;
        carry += n.carry;
        total += n.total;
        ball += n.ball_speed;
        club_speed += n.club_speed;
        launch += n.launch_angle;
        spin += n.total_spin;
        offline += n.offline;
        smash += n.smash;
    }
    // The divisor is floored at 1, so a club without shots shows zero means rather than a division
    // by zero.
    const double count = std::max<double>(1.0, static_cast<double>(shots.size()));
    const bool all_clamped = page.all_clamped;
    struct Item {
        const char* label;
        std::string value;
        bool muted = false;
    };
    // When all_clamped is set, club speed and smash show "--" in the muted colour, because their
    // means would only echo the device's limits.
    const std::array<Item, 8> items = {{
        {"Avg Carry", fixed(carry / count, 1) + " yds"},
        {"Avg Total", fixed(total / count, 1) + " yds"},
        {"Avg Ball Speed", fixed(ball / count, 1) + " mph"},
        {"Avg Club Speed", all_clamped ? "--" : fixed(club_speed / count, 1) + " mph", all_clamped},
        {"Avg VLA", fixed(launch / count, 1) + "\u00b0"},
        {"Avg Spin", fixed(spin / count, 0) + " rpm"},
        {"Avg Offline", side_text(offline / count) + " yds"},
        {"Avg Smash", all_clamped ? "--" : fixed(smash / count, 2), all_clamped},
    }};
    // The eight items sit in two columns that share the summary width less 22 pixels.
    const double item_w = (summary_w - 22) / 2;
    // The row step is a quarter of the band height less 55, kept between 34.5 and 43. A 200-pixel
    // band gives 145 / 4 = 36.25.
    const double row_step = std::min(43.0, std::max(138.0, band_h - 55) / 4);
    const Font item_label = page.font(9, true);
    const Font item_value = page.font(11, true);
    for (size_t i = 0; i < items.size(); ++i) {
        // Even items go left and odd items right, so i / 2 picks one of four rows starting 51
        // pixels below the band's top.
        const double x = x0 + static_cast<double>(i % 2) * item_w;
        const double y = yb + 51 + static_cast<double>(i / 2) * row_step;
        canvas.text(x, y, page.fit(items[i].label, item_label, item_w - 8), item_label,
                    theme::color(theme::Role::TEXT_2), Anchor::nw);
        canvas.text(x, y + 18, page.fit(items[i].value, item_value, item_w - 8), item_value,
                    items[i].muted ? theme::color(theme::Role::TEXT_3) : color::TITLE_TEXT, Anchor::nw);
    }
    canvas.line(summary_x1 + 2, yb + 12, summary_x1 + 2, y1 - 8, color::SESSION_DIVIDER);

    // Trends over the club's last sixteen shots.
    const double tx = summary_x1 + 30;
    // recent never exceeds shots.size(), so shots.size() - recent below cannot wrap; with no shots
    // the loop does not run.
    const size_t recent = std::min<size_t>(16, shots.size());
    const std::string last_text = "Last " + std::to_string(recent) + " shots";
    const double last_w = page.width(last_text, count_font);
    canvas.text(x1, yb + 18, last_text, count_font, theme::color(theme::Role::TEXT_2), Anchor::ne);
    canvas.text(tx, yb + 15, page.fit("Session Trends", title_font, x1 - tx - last_w - 12), title_font,
                color::TITLE_TEXT, Anchor::nw);

    enum Measure { CARRY, SPIN, OFFLINE, START, CURVE, BALL };
    auto& series = page.shell.state<TrendSeries>().series; // kept between redraws
    // clear empties each vector but keeps its capacity, which is what lets the next redraw refill
    // without allocating.
    for (auto& values : series)
        values.clear();
    for (size_t i = shots.size() - recent; i < shots.size(); ++i) {
        const ShotNumbers& n = shots[i].numbers;
        series[CARRY].push_back(plot_value(n.carry));
        series[SPIN].push_back(plot_value(n.total_spin));
        series[OFFLINE].push_back(plot_value(n.offline));
        series[START].push_back(plot_value(n.start_line()));
        series[CURVE].push_back(plot_value(n.curve()));
        series[BALL].push_back(plot_value(n.ball_speed));
    }
    // The curve average is shown as a magnitude with a side letter: a mean of -3.24 reads "Avg
    // 3.2L yds", and zero reads R.
    const double curve_mean = mean_of(series[CURVE]);
    struct Trend {
        const char* label;
        Measure measure;
        std::string average;
        const char* unit;
        int decimals;
        const char* colour;
    };
    const std::array<Trend, 6> trends = {{
        {"Carry", CARRY, "Avg " + fixed(mean_of(series[CARRY]), 1) + " yds", "yds", 1, color::TEAL_LINE},
        {"Spin", SPIN, "Avg " + fixed(mean_of(series[SPIN]), 0) + " rpm", "rpm", 0, color::GOLD},
        {"Offline", OFFLINE, "Avg " + side_text(mean_of(series[OFFLINE])) + " yds", "yds", 1,
         color::TEAL_LINE},
        {"Start Line", START, "Avg " + side_text(mean_of(series[START])) + " yds", "yds", 1, color::GOLD},
        {"Curve Movement", CURVE,
         "Avg " + fixed(std::abs(curve_mean), 1) + (curve_mean < 0 ? "L" : "R") + " yds", "yds", 1,
         color::TEAL_LINE},
        {"Ball Speed", BALL, "Avg " + fixed(mean_of(series[BALL]), 1) + " mph", "mph", 1, color::GOLD},
    }};
    // The six trends sit in two columns with a 28-pixel gap between them.
    const double tw = (x1 - tx - 28) / 2;
    // Each trend row takes a third of the band height less 57, kept between 47 and 56. A 200-pixel
    // band gives 143 / 3 ≈ 47.7.
    const double trend_step = std::min(56.0, std::max(47.0, (band_h - 57) / 3));
    const Font label_font = page.font(10, true);
    const Font average_font = page.font(12, true);
    const Font spread_font = page.font(9);
    for (size_t i = 0; i < trends.size(); ++i) {
        const Trend& trend = trends[i];
        // The first three trends fill the left column and the next three the right; i % 3 picks
        // the row.
        const double cx = tx + static_cast<double>(i / 3) * (tw + 28);
        const double ry = yb + 54 + static_cast<double>(i % 3) * trend_step;
        const std::string spread = spread_text(series[trend.measure], trend.unit, trend.decimals);
        const double spread_w = page.width(spread, spread_font);
        // On a narrow band the sparkline starts after the spread text instead of over it.
        const double spark_x0 = std::max(cx + 0.63 * tw, cx + 128 + spread_w + 12);
        const double spark_x1 = cx + tw - 4;
        canvas.text(cx, ry, page.fit(trend.label, label_font, 124), label_font,
                    theme::color(theme::Role::TEXT_2), Anchor::nw);
        // The average may use at most 120 pixels, and less when the sparkline starts closer than
        // that.
        canvas.text(cx, ry + 21, page.fit(trend.average, average_font, std::min(120.0, spark_x0 - cx - 8)),
                    average_font, color::TITLE_TEXT, Anchor::nw);
        canvas.text(cx + 128, ry + 24, spread, spread_font, theme::color(theme::Role::TEXT_3), Anchor::nw);
        // The sparkline is left out when less than 24 pixels remain for it.
        if (spark_x1 - spark_x0 >= 24)
            draw_sparkline(canvas, series[trend.measure], spark_x0, spark_x1, ry + 23, trend.colour);
    }
}

} // namespace twk::ui::overview
