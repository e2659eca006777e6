/*
 * Draws the index page in two steps: model_of rebuilds the page's Model from the shell's stores
 * only when its cache key of inputs changes, and IndexDrawing lays that model out on the canvas.
 * The model and key are kept in the shell's IndexPageState between redraws. Each redraw draws, in
 * order, the header band, a left score pane with the score, the progress chart and the combine
 * block, and a right detail pane with the game areas and per-club rows. IndexDrawing holds
 * references to the page context and the model, so it lives only for one draw call.
 */
#include "ui/index_page.h"

#include "analytics/index_history.h"
#include "analytics/pressure_result.h"
#include "core/text.h"
#include "ui/fonts.h"
#include "ui/shell.h"
#include "ui/theme.h"

#include <algorithm>
#include <cmath>

namespace twk::ui {

namespace {

using index_model::CombineLine;
using index_model::Model;
using index_model::Progress;
using theme::Role;

// Stamps a file by its write time and size, so that a rewritten history file changes the key. When
// the write time cannot be read, the stamp stays empty (no time, size 0), so two missing files
// compare equal. A failed size read leaves the value std::filesystem::file_size returns on error.
IndexPageState::FileStamp stamp_of(const std::filesystem::path& path) {
    std::error_code error;
    IndexPageState::FileStamp stamp;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return stamp;
    stamp.written = written;
    stamp.size = std::filesystem::file_size(path, error);
    return stamp;
}

// Works the page out again when anything it reads changed since the last redraw.
const Model& model_of(Shell& shell) {
    ShellModel& app = shell.model();
    IndexPageState& state = shell.state<IndexPageState>();
    const Json* run = app.combine.combine_run();
    // The key holds a full copy of the combine run, so any change in its content forces a rebuild,
    // not only a change of pointer. The state starts with no key, so the first call always builds.
    IndexPageState::Key key{
        app.store.sessions().revision(),      app.store.active_session_index(),
        app.equipment.is_left_handed,         stamp_of(app.player_index.history_path()),
        stamp_of(app.combine.history_path()), run != nullptr ? std::optional<Json>(*run) : std::nullopt};
    // On a match the cached model is returned by reference. It stays valid until a later rebuild
    // overwrites state.model.
    if (state.key == key) return state.model;

    index_model::Inputs inputs;
    try {
        // If reading the current index throws, inputs.index stays null and the per-club sentences
        // below are skipped.
        inputs.index = &app.player_index.current();
    } catch (const std::exception& error) {
        console(std::string("[!] Tarnwick Index unavailable: ") + error.what());
    }
    // The history is loaded into the page state, and inputs.history points at that copy.
    state.history = index_history::load(app.player_index.history_path());
    inputs.history = &state.history;
    try {
        inputs.combine_summary = combine::summary(combine::load(app.combine.history_path()));
    } catch (const std::exception&) {
        // A combine history that cannot be read counts as none.
    }
    try {
        inputs.live_run = app.combine.combine_result();
    } catch (const std::exception& error) {
        console(std::string("[!] Combine progress unavailable: ") + error.what());
    }
    if (inputs.index != nullptr) {
        const ShotRefs& shots = app.player_index.all_shots();
        // Only clubs with a composite get a sentence. A comparison without a headline adds
        // nothing, and sentences are keyed by club.
        for (const auto& [club, card] : inputs.index->clubs) {
            if (!card.composite) continue;
            try {
                if (auto headline = compare(club, shots, app.equipment.is_left_handed).headline)
                    inputs.sentences.emplace(club, std::move(*headline));
            } catch (const std::exception&) {
                // A club whose comparison fails simply has no sentence.
            }
        }
    }
    state.model = index_model::build_model(inputs);
    // The key is stored only after build_model returns, so a throw there leaves the old key in
    // place and the next redraw tries again.
    state.key = std::move(key);
    return state.model;
}

struct Box {
    double x0, y0, x1, y1;
};

// Lays the model out in one pass, in canvas pixels. Several helpers return the y just below what
// they drew, so the next block can start there.
class IndexDrawing {
public:
    IndexDrawing(PageContext& page, const Model& model) : page_(page), canvas_(page.canvas), model_(model) {
        const double measured = canvas_.line_height(font(9));
        // The row step is the height of a 9-point line plus 4 pixels. It falls back to 12 plus 4
        // when the canvas reports a height that is not finite or not positive.
        line_h_ = (std::isfinite(measured) && measured > 0 ? measured : 12.0) + 4;
    }

    void draw() {
        const double left = page_.offset_x;
        const double width = page_.avail_w;
        const double h = page_.h;
        canvas_.rectangle(left, 52, left + width, h, color(Role::BG));
        canvas_.rectangle(left, 52, left + width, 98,
                          Shape{color(Role::SURFACE), color(Role::HAIRLINE), 1.0});
        canvas_.text(left + 18, 66, "TARNWICK INDEX", font(11, true), color(Role::ACCENT_TEXT), Anchor::w);
        canvas_.text(left + 18, 84, model_.subtitle, font(8), color(Role::TEXT_2), Anchor::w);

        // With a width of 1000 the score pane is 320 wide, from left+6 to left+326. The detail
        // pane starts at left+332 and is 662 wide, ending 6 pixels short of the right edge, so
        // both margins and the gap are 6.
        const double score_w = std::floor(0.32 * width);
        draw_score_pane(Box{left + 6, 104, left + 6 + score_w, h - 12});
        const double detail_x = left + score_w + 12;
        draw_detail_pane(Box{detail_x, 104, detail_x + (width - score_w - 18), h - 12});
    }

private:
    PageContext& page_;
    Canvas& canvas_;
    const Model& model_;
    double line_h_;

    static Font font(double size, bool bold = false) { return Font{ui_font(), size, bold}; }
    static std::string color(Role role) { return theme::color(role); }

    double height_of(const Font& f) { return canvas_.line_height(f); }

    void pane(const Box& box) {
        canvas_.rectangle(box.x0, box.y0, box.x1, box.y1,
                          Shape{color(Role::SURFACE), color(Role::HAIRLINE), 1.0});
    }

    // The text whole when it fits, else wrapped at its blanks (which folds the double blanks
    // around a "·" into one).
    std::vector<std::string> lines_of(const std::string& text, const Font& f, double width) {
        // Width is measured through the shell, and only text that does not fit is passed to wrap.
        if (page_.shell.text_width(canvas_, text, f) <= width) return {text};
        return page_.shell.text().wrap(canvas_, text, f, width);
    }

    // Draws the text wrapped to width from y down; returns the bottom of the last line.
    double wrapped(double x, double y, const std::string& text, const Font& f, const std::string& colour,
                   double width, Anchor anchor = Anchor::nw) {
        for (const std::string& line : lines_of(text, f, width)) {
            canvas_.text(x, y, line, f, colour, anchor);
            y += height_of(f);
        }
        return y;
    }

    void draw_score_pane(const Box& box) {
        pane(box);
        const double x0 = box.x0 + 18, x1 = box.x1 - 18;
        canvas_.text(x0, box.y0 + 16, "OVERALL SCORE", font(8), color(Role::TEXT_3), Anchor::w);
        if (!model_.available) {
            const Font f = font(10);
            const auto lines = lines_of(model_.reason, f, box.x1 - box.x0 - 40);
            // The reason is centred vertically: y starts half the block's height above the pane's
            // middle. For example, three 14-pixel lines start 21 pixels above it. Each line is
            // also centred horizontally.
            double y = (box.y0 + box.y1) / 2 - height_of(f) * static_cast<double>(lines.size()) / 2;
            for (const std::string& line : lines) {
                canvas_.text((box.x0 + box.x1) / 2, y, line, f, color(Role::TEXT_3), Anchor::n);
                y += height_of(f);
            }
            return;
        }
        const Font score_font = font(42, true);
        canvas_.text(x0, box.y0 + 48, model_.score, score_font, color(Role::ACCENT_TEXT), Anchor::w);
        // The score is anchored by its vertical middle at y0+48, so the tier starts half the score
        // font's height below that, plus 6.
        double y = box.y0 + 48 + height_of(score_font) / 2 + 6;
        const Font tier_font = font(10, true);
        canvas_.text(x0, y, model_.tier, tier_font, color(Role::TEXT_2), Anchor::nw);
        y += height_of(tier_font) + 10;
        const Font small = font(8);
        for (size_t i = 0; i < model_.coverage.size(); ++i) {
            // Coverage lines are 4 pixels apart, with no gap before the first.
            if (i > 0) y += 4;
            canvas_.text(x0, y, model_.coverage[i], small, color(Role::TEXT_3), Anchor::nw);
            y += height_of(small);
        }
        // Progress starts 18 pixels below the coverage, and the combine block starts 18 below
        // whatever progress returns. Both are bounded 18 pixels above the pane's bottom.
        const double bottom = draw_progress(x0, x1, y + 18, box.y1 - 18);
        draw_combine(x0, x1, bottom + 18, box.y1 - 18);
    }

    double draw_progress(double x0, double x1, double y0, double y1) {
        // A hairline 10 pixels above the block separates it from the coverage.
        canvas_.line(x0, y0 - 10, x1, y0 - 10, color(Role::HAIRLINE));
        canvas_.text(x0, y0, "PROGRESS", font(8), color(Role::TEXT_3), Anchor::nw);
        double y = y0 + line_h_;
        if (!model_.progress) {
            return wrapped(x0, y, index_model::NO_HISTORY, font(9), color(Role::TEXT_3), x1 - x0);
        }
        const Progress& progress = *model_.progress;
        // The first entry is drawn in the neutral colour and an upward change in the accent
        // colour. Any other tone is drawn as a warning.
        const Role tone = progress.tone == Progress::Tone::first ? Role::TEXT_2
                          : progress.tone == Progress::Tone::up  ? Role::ACCENT_TEXT
                                                                 : Role::WARN;
        canvas_.text(x0, y, progress.change, font(10, true), color(tone), Anchor::nw);
        y += line_h_;
        const Font small = font(8);
        canvas_.text(x0, y, page_.shell.text().fit(canvas_, progress.best, small, x1 - x0), small,
                     color(Role::TEXT_3), Anchor::nw);
        y += line_h_ + 6;
        // The chart needs at least two scores, since the x spacing divides by n-1, and at least 24
        // pixels of height. Otherwise the block ends under the best line.
        if (progress.scores.size() < 2 || y1 - y < 24) return y;

        // The plot is at most 90 pixels high and leaves 18 below it for the date labels.
        const double plot_h = std::min(90.0, y1 - y - 18);
        const std::string lo = format_number("%.1f", progress.lo), hi = format_number("%.1f", progress.hi);
        double label_w = std::max(canvas_.text_width(lo, small), canvas_.text_width(hi, small)) + 8;
        // If the labels cannot be measured, or both measure as zero, the width falls back to 34 so
        // the plot still leaves room for them.
        if (!std::isfinite(label_w) || label_w <= 8) label_w = 34;
        const double plot_x1 = x1 - label_w;
        const size_t n = progress.scores.size();
        std::vector<Point> points;
        points.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            // Points are spread evenly from x0 to plot_x1; with three scores they sit at x0, the
            // middle and plot_x1. The share maps lo to the plot's bottom and hi to its top.
            const double x = x0 + (plot_x1 - x0) * static_cast<double>(i) / static_cast<double>(n - 1);
            const double share = (progress.scores[i] - progress.lo) / (progress.hi - progress.lo);
            points.push_back({x, y + plot_h - share * plot_h});
        }
        canvas_.line(points, Stroke(color(Role::ACCENT_LINE), 2.0));
        canvas_.text(x1, y, hi, small, color(Role::TEXT_3), Anchor::ne);
        canvas_.text(x1, y + plot_h, lo, small, color(Role::TEXT_3), Anchor::se);
        const Font tiny = font(7);
        canvas_.text(x0, y + plot_h + 3, progress.first_date, tiny, color(Role::TEXT_3), Anchor::nw);
        canvas_.text(plot_x1, y + plot_h + 3, progress.last_date, tiny, color(Role::TEXT_3), Anchor::ne);
        // The best score is marked by a dot of radius 3 on its point.
        const Point best = points[progress.best_index];
        canvas_.oval(best.x - 3, best.y - 3, best.x + 3, best.y + 3, Shape(color(Role::ACCENT_TEXT)));
        // Returns the bottom of the date labels.
        return y + plot_h + 3 + height_of(tiny);
    }

    struct Styled {
        Font font;
        Role role;
    };
    // Latest results are bold, best results small and the empty case muted. Run lines, and any
    // value outside the enum, reach the final return and get the accent colour.
    static Styled style_of(CombineLine::Kind kind) {
        switch (kind) {
        case CombineLine::Kind::latest:
            return {font(10, true), Role::TEXT_2};
        case CombineLine::Kind::best:
            return {font(8), Role::TEXT_3};
        case CombineLine::Kind::none:
            return {font(9), Role::TEXT_3};
        case CombineLine::Kind::run:
            break;
        }
        return {font(9), Role::ACCENT_TEXT};
    }

    // The block is laid out first, so that it can move up as a whole when it would run past
    // the pane's bottom.
    void draw_combine(double x0, double x1, double y_top, double y_max) {
        // The wrapping width never drops below 60 pixels, even in a very narrow pane.
        const double width = std::max(60.0, x1 - x0);
        struct Placed {
            std::string text;
            Styled style;
            double y;
        };
        std::vector<Placed> placed;
        const Font title = font(8);
        double y = y_top + 10;
        // Each entry records its y before the shift is known.
        placed.push_back({"COMBINE", {title, Role::TEXT_3}, y});
        y += height_of(title);
        for (const CombineLine& line : model_.combine) {
            const Styled style = style_of(line.kind);
            y += 4;
            for (const std::string& part : lines_of(line.text, style.font, width)) {
                placed.push_back({part, style, y});
                y += height_of(style.font);
            }
        }
        // When the laid-out block ends below y_max, everything moves up by the overshoot, the
        // hairline included. For example, ending at 520 with y_max 500 shifts it 20 up; a block
        // that fits is not moved.
        const double shift = std::max(0.0, y - y_max);
        canvas_.line(x0, y_top - shift, x1, y_top - shift, color(Role::HAIRLINE));
        for (const Placed& line : placed)
            canvas_.text(x0, line.y - shift, line.text, line.style.font, color(line.style.role), Anchor::nw);
    }

    void draw_detail_pane(const Box& box) {
        pane(box);
        const double left = box.x0, right = box.x1, top = box.y0;
        canvas_.text(left + 16, top + 16, "GAME AREAS", font(9, true), color(Role::ACCENT_TEXT), Anchor::w);
        // Four area boxes share the width left after 16-pixel margins on both sides and three
        // 8-pixel gaps. With a 600-pixel pane each box is 136 wide.
        const double box_w = (right - left - 32 - 24) / 4;
        for (size_t i = 0; i < model_.areas.size(); ++i) {
            const double x = left + 16 + static_cast<double>(i) * (box_w + 8);
            canvas_.rectangle(x, top + 34, x + box_w, top + 94,
                              Shape{color(Role::SURFACE_2), color(Role::HAIRLINE), 1.0});
            const double cx = x + box_w / 2;
            const Font name_font = font(8);
            canvas_.text(cx, top + 34 + 14,
                         page_.shell.text().fit(canvas_, model_.areas[i].name, name_font, box_w - 8),
                         name_font, color(Role::TEXT_2));
            const auto& score = model_.areas[i].score;
            // An area without a score shows "--" in the muted colour.
            canvas_.text(cx, top + 34 + 38, score ? *score : "--", font(16, true),
                         color(score ? Role::ACCENT_TEXT : Role::TEXT_3));
        }
        canvas_.text(left + 16, top + 94 + 22, "PER-CLUB COMPOSITE", font(9, true), color(Role::ACCENT_TEXT),
                     Anchor::w);
        double y = top + 94 + 44;
        // Without club data, only the notice is drawn under the heading.
        if (model_.no_club_data) {
            canvas_.text((left + right) / 2, y + 20, index_model::NO_CLUBS, font(9), color(Role::TEXT_3));
            return;
        }
        const Font row_font = font(9);
        const Font sentence_font = font(8);
        for (const index_model::ClubRow& row : model_.clubs) {
            // Rows stop once y passes 12 pixels above the pane's bottom, so later clubs are cut
            // off rather than drawn over the edge.
            if (y > box.y1 - 12) break;
            const double value_w = canvas_.text_width(row.value, row_font);
            canvas_.text(right - 16, y, row.value, row_font, color(Role::TEXT_2), Anchor::e);
            // The label is cut to fit the space left of the right-aligned value, less a 12-pixel
            // gap.
            canvas_.text(
                left + 16, y,
                page_.shell.text().fit(canvas_, row.label, row_font, right - 32 - value_w - 12 - left),
                row_font, color(Role::TEXT), Anchor::w);
            y += 20;
            // A sentence is drawn indented, and only while there is still room. It adds 18 pixels
            // to its row's 20.
            if (row.sentence && y <= box.y1 - 12) {
                canvas_.text(
                    left + 30, y,
                    page_.shell.text().fit(canvas_, *row.sentence, sentence_font, right - 16 - (left + 30)),
                    sentence_font, color(Role::ACCENT_TEXT), Anchor::w);
                y += 18;
            }
        }
    }
};

} // namespace

// Each draw builds an IndexDrawing over the model that model_of returns, which is rebuilt only
// when its inputs changed.
Page index_page() {
    return Page{.view = View::index,
                .name = "Tarnwick Index",
                .palette = Palette::page,
                .draw = [](PageContext& page) { IndexDrawing(page, model_of(page.shell)).draw(); }};
}

} // namespace twk::ui
