/*
 * Draws a session report as raster pages and packs them into a PDF. A summary page shows the
 * session heading, Index progress, a per-club table and a carry/offline dispersion plot. Shot
 * pages then list up to ROWS_PER_SHOT_PAGE rows each. Each page is drawn top-down with a running y
 * that each block advances by its text size plus a gap. page_jpegs renders the summary page first
 * and then every shot page, encoding each one to JPEG at once. pdf_bytes packs those JPEGs into
 * one string, and write_pdf hands them to the atomic writer.
 */
#include "report/session_pdf.h"

#include "analytics/shot_gate.h"
#include "core/atomic_file.h"
#include "core/text.h"
#include "records/shot_record.h"
#include "report/pdf_container.h"

#include <algorithm>
#include <cmath>

namespace twk::report {

namespace {

// The x of the right margin, used to right-align footer text and to wrap the legend.
constexpr double RIGHT = PAGE_W - MARGIN;
// Plot colours are handed out by each club's position in first-seen order, and cycle after the
// sixth club.
constexpr Rgb DISPERSION_COLOURS[] = {colour::GOLD,    colour::TEAL,    {163, 201, 120},
                                      {232, 140, 140}, {200, 170, 230}, {240, 200, 120}};
// Notes longer than this many characters are cut on the summary page.
constexpr size_t NOTES_LENGTH = 140;

// A missing or empty "name" member gets the fallback heading.
std::string session_name(const Json& session, const char* fallback) {
    const std::string name = member_text(session, "name");
    return name.empty() ? fallback : name;
}

// Counts only the object entries of "shots", so the shot count ignores any other element types in
// the array; a missing or non-array member counts 0.
size_t shot_maps(const Json& session) {
    const Json* shots = find_member(session, "shots");
    if (shots == nullptr || !shots->is_array()) return 0;
    return static_cast<size_t>(
        std::count_if(shots->begin(), shots->end(), [](const Json& s) { return s.is_object(); }));
}

// The first `count` characters of a UTF-8 text, never cutting one in half.
std::string first_characters(const std::string& text, size_t count) {
    // end walks over lead bytes and skips each run of continuation bytes (10xxxxxx). Example:
    // "h\xC3\xA9llo" with count 2 stops at end 3, giving "hé".
    size_t end = 0;
    for (size_t seen = 0; end < text.size() && seen < count; ++seen) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return text.substr(0, end);
}

// A rounded value as the shortest text that reads back as it: "150.2", "150.0", "6800".
std::string shortest(double value, bool whole) {
    // Whole values such as spin are printed with no decimals.
    if (whole) return format_number("%.0f", value);
    std::string out;
    append_float(out, value);
    return out;
}

// A missing value shows as an em dash, so the columns stay aligned.
std::string cell_of(const std::optional<double>& value, bool whole = false) {
    return value ? shortest(*value, whole) : "\u2014";
}

std::string signed_cell(const std::optional<double>& value) {
    return value ? format_number("%+.1f", *value) : "\u2014";
}

// Advances the caller's y past the headings, the rows, an empty-table line and the left-out note,
// so the next section starts below the table.
void club_table(RasterPage& page, const ReportInputs& inputs, double& y) {
    // Left edges of the eight columns, measured from the margin; headings and values share them
    // index by index.
    constexpr double offsets[] = {0, 240, 350, 480, 600, 730, 870, 990};
    const char* headings[] = {"Club", "Shots", "Carry", "\u00b1SD", "Offline", "Ball mph", "Spin", "Launch"};
    for (size_t i = 0; i < std::size(headings); ++i)
        page.text(MARGIN + offsets[i], y, headings[i], 18, colour::TEXT_3);
    y += 28;
    const std::vector<ClubSummary> summary = club_summary(inputs.rows);
    for (const ClubSummary& club : summary) {
        const std::string values[] = {club.club,
                                      std::to_string(club.shots),
                                      cell_of(club.avg_carry_yds),
                                      cell_of(club.carry_sd_yds),
                                      signed_cell(club.avg_offline_yds),
                                      cell_of(club.avg_ball_speed_mph),
                                      cell_of(club.avg_spin_rpm, true),
                                      cell_of(club.avg_launch_deg)};
        // Each row is also kept as one two-space-joined string for read-back, because the cells
        // are drawn separately.
        std::string line;
        for (size_t i = 0; i < std::size(values); ++i) {
            page.text(MARGIN + offsets[i], y, values[i], 20, i == 0 ? colour::TEXT : colour::TEXT_2);
            line += (i > 0 ? "  " : "") + values[i];
        }
        page.note(line);
        y += 30;
        // Stops once the cursor passes 260 pixels above the foot of the page, after drawing the
        // row that crossed it, so later clubs are dropped rather than running into the plot.
        if (y > PAGE_H - 260) break;
    }
    if (summary.empty()) {
        page.text(MARGIN, y, "No clean shots in this session", 20, colour::TEXT_3);
        y += 30;
    }
    const ExcludedCounts left_out = excluded_count(inputs.rows);
    // The note appears only when something was excluded; each count's clause is added only when it
    // is above 0.
    if (left_out.flagged > 0 || left_out.partial_or_misread > 0) {
        y += 8;
        std::string parts;
        if (left_out.flagged > 0) parts = std::to_string(left_out.flagged) + " flagged suspect/excluded";
        if (left_out.partial_or_misread > 0) {
            if (!parts.empty()) parts += "; ";
            parts += std::to_string(left_out.partial_or_misread) +
                     " partial swings or misreads (below the full-swing floor)";
        }
        page.text(MARGIN, y, "Left out of the averages: " + parts, 18, colour::TEXT_3);
        y += 28;
    }
}

struct Point {
    std::string club;
    double carry, offline;
};

// The legend's entries, 160 pixels apart from the box's left edge; an entry that would run
// past the right margin starts a further row 24 pixels lower, so every plotted club is named.
struct LegendEntry {
    double x;
    int row;
};
// Checking x > left places a row's first entry even when it alone is wider than the space, so
// wrapping never produces an empty row. Example: a 60-pixel name gives width 78, and the next
// entry moves by max(160, 94) = 160.
std::vector<LegendEntry> legend_layout(const std::vector<std::string>& clubs, const RasterPage& page,
                                       double left) {
    std::vector<LegendEntry> entries;
    double x = left;
    int row = 0;
    for (const std::string& club : clubs) {
        const double width = 18 + page.text_width(club, 16);
        if (x > left && x + width > RIGHT) {
            x = left;
            ++row;
        }
        entries.push_back({x, row});
        x += std::max(160.0, width + 16);
    }
    return entries;
}

// Keeps only clean rows that have both carry and offline. The legend rows are laid out first
// because each extra row lifts the plot's bottom by 24 pixels.
void dispersion(RasterPage& page, const ReportInputs& inputs, double top) {
    constexpr double left = 130, right = 1150;
    std::vector<Point> points;
    std::vector<std::string> clubs;
    for (const ReportRow& row : inputs.rows) {
        const auto carry = row.number(Column::carry_yds);
        const auto offline = row.number(Column::offline_yds);
        if (!row.clean() || !carry || !offline) continue;
        points.push_back({row.cell(Column::club), *carry, *offline});
        if (std::find(clubs.begin(), clubs.end(), points.back().club) == clubs.end())
            clubs.push_back(points.back().club);
    }
    const std::vector<LegendEntry> legend = legend_layout(clubs, page, left);
    const int extra_rows = legend.empty() ? 0 : legend.back().row;
    const double bottom = PAGE_H - 150 - 24.0 * extra_rows;
    // The plot is skipped when there is nothing to plot or when less than 100 pixels of height
    // would remain.
    if (points.empty() || bottom - top <= 100) {
        page.text(left, top + 20, "No plottable shots", 18, colour::TEXT_3);
        return;
    }
    const auto [low_it, high_it] = std::minmax_element(
        points.begin(), points.end(), [](const Point& a, const Point& b) { return a.carry < b.carry; });
    // Pads the carry range by 10% of its span but at least 5 yards, so high - low is never 0.
    // Example: carries 140 to 180 give a widen of max(5, 4) = 5, so the axis runs from 135 to 185.
    const double widen = std::max(5.0, 0.1 * (high_it->carry - low_it->carry));
    const double low = low_it->carry - widen, high = high_it->carry + widen;
    double widest = 0;
    for (const Point& point : points)
        widest = std::max(widest, std::abs(point.offline));
    // The offline half-width is 15% wider than the widest miss and at least 10 yards, so it is
    // never 0. Example: a widest miss of 20 gives 23.
    const double half = std::max(10.0, 1.15 * widest);
    const double height = bottom - top, width = right - left, centre = (left + right) / 2;

    page.rectangle_outline(left, top, right, bottom, colour::HAIRLINE, 2);
    page.line(centre, top, centre, bottom, colour::HAIRLINE, 1);
    // Gridlines at a quarter, a half and three quarters of the height, each labelled with the
    // carry it stands for.
    for (const double share : {0.25, 0.5, 0.75}) {
        const double y = bottom - share * height;
        page.line(left, y, right, y, colour::HAIRLINE, 1);
        page.text(left - 8, y, format_number("%.0f", low + share * (high - low)), 16, colour::TEXT_3, false,
                  TextAnchor::right_middle);
    }
    page.text(left, bottom + 6, format_number("%.0f", -half), 16, colour::TEXT_3);
    page.text(right, bottom + 6, format_number("%.0f", half), 16, colour::TEXT_3, false,
              TextAnchor::right_ascender);
    // Offline maps linearly from -half..half onto left..right. Carry maps from low..high onto
    // bottom..top. Example: width 1020, half 23 and offline 20 put the disc 443.5 pixels right of
    // centre.
    for (const Point& point : points) {
        const size_t index =
            static_cast<size_t>(std::find(clubs.begin(), clubs.end(), point.club) - clubs.begin());
        page.disc(centre + point.offline / half * (width / 2),
                  bottom - (point.carry - low) / (high - low) * height, 6,
                  DISPERSION_COLOURS[index % std::size(DISPERSION_COLOURS)]);
    }
    // Legend entries follow legend_layout's rows below the plot, so legend[i] is indexed together
    // with clubs[i].
    for (size_t i = 0; i < clubs.size(); ++i) {
        const double row_y = bottom + 24.0 * legend[i].row;
        page.disc(legend[i].x + 6, row_y + 34 + 6, 6, DISPERSION_COLOURS[i % std::size(DISPERSION_COLOURS)]);
        page.text(legend[i].x + 18, row_y + 30, clubs[i], 16, colour::TEXT_2);
    }
}

} // namespace

ReportInputs report_inputs(const Json& session, bool is_left_handed, const IndexResult* index,
                           std::optional<index_history::Trend> trend) {
    // The rows are built here from the session and handedness; generated keeps its default of the
    // current time.
    return ReportInputs{session, shot_rows(session, is_left_handed), index, std::move(trend)};
}

RasterPage render_summary_page(const ReportInputs& inputs, const FontFaces& faces) {
    RasterPage page(faces);
    const Json& session = inputs.session;
    double y = MARGIN;
    // Each heading advances y by its text size plus a gap, for example 20-pixel text followed by
    // 34 pixels.
    page.text(MARGIN, y, "TARNWICK DOZIZAZERID AZUVUD", 20, colour::GOLD, true);
    y += 34;
    page.text(MARGIN, y, session_name(session, "Session"), 40, colour::TEXT, true);
    y += 56;
    page.text(MARGIN, y,
              member_text(session, "created_at") + "   \u00b7   " + std::to_string(shot_maps(session)) +
                  " shots",
              22, colour::TEXT_3);
    y += 40;
    // Notes are trimmed first, so notes that are only whitespace leave no line.
    if (const std::string notes = trim(member_text(session, "notes")); !notes.empty()) {
        page.text(MARGIN, y, "Notes: " + first_characters(notes, NOTES_LENGTH), 20, colour::TEXT_2);
        y += 34;
    }
    page.hairline(y);
    y += 24;
    page.text(MARGIN, y, "PROGRESS", 18, colour::TEXT_3);
    y += 30;
    const IndexResult* index = inputs.index;
    // A score is shown only when the status reads "available" and a score is present; otherwise a
    // reason is shown, or a default reason when there is no index.
    if (index != nullptr && index->status == "available" && index->score) {
        page.text(MARGIN, y, "Tarnwick Index " + format_number("%.1f", *index->score), 34, colour::GOLD,
                  true);
        y += 46;
        // A delta of 0 or more is drawn in teal. The best date shows the first ten characters of
        // best_at.
        if (inputs.trend && inputs.trend->delta) {
            const double delta = *inputs.trend->delta;
            page.text(MARGIN, y, format_number("%+.1f", delta) + " vs last snapshot", 22,
                      delta >= 0 ? colour::TEAL : colour::TEXT_2, true);
            page.text(MARGIN + 330, y,
                      "best " + format_number("%.1f", inputs.trend->best) + " on " +
                          inputs.trend->best_at.substr(0, 10),
                      20, colour::TEXT_3);
            y += 32;
        }
    } else {
        const std::string reason =
            index != nullptr && index->reason ? *index->reason : "Index needs more established clubs";
        page.text(MARGIN, y, "Tarnwick Index: " + reason, 20, colour::TEXT_3);
        y += 32;
    }
    y += 10;
    page.hairline(y);
    y += 24;
    page.text(MARGIN, y, "PER CLUB (clean shots only)", 18, colour::TEXT_3);
    y += 30;
    club_table(page, inputs, y);
    y += 14;
    page.hairline(y);
    y += 24;
    page.text(MARGIN, y, "DISPERSION  (offline yds \u2192 , carry yds \u2191)", 18, colour::TEXT_3);
    y += 26;
    dispersion(page, inputs, y);
    // The footer is placed at a fixed height above the foot of the page, not at y.
    page.text(MARGIN, PAGE_H - 60,
              "Nova measures ball flight, not face contact. Club speed and smash are model-derived.", 16,
              colour::TEXT_3);
    page.text(RIGHT, PAGE_H - 60, format_local_time("Generated %Y-%m-%d %H:%M", inputs.generated), 16,
              colour::TEXT_3, false, TextAnchor::right_ascender);
    return page;
}

size_t shot_page_count(const ReportInputs& inputs) {
    // Ceiling division with a floor of 1. Example: 0 rows gives 1 page, 50 gives 1, 51 gives 2 and
    // 120 gives 3.
    return std::max<size_t>(1, (inputs.rows.size() + ROWS_PER_SHOT_PAGE - 1) / ROWS_PER_SHOT_PAGE);
}

RasterPage render_shot_page(const ReportInputs& inputs, size_t page_index, const FontFaces& faces) {
    RasterPage page(faces);
    const size_t total = inputs.rows.size();
    // Rows [first, last) go on this page. Example: page_index 2 of 120 rows covers rows 100 to
    // 119, titled "shots 101–120 of 120".
    const size_t first = page_index * ROWS_PER_SHOT_PAGE;
    const size_t last = std::min(first + ROWS_PER_SHOT_PAGE, total);
    double y = MARGIN;
    page.text(MARGIN, y,
              session_name(inputs.session, "Session") + " \u2014 shots " + std::to_string(first + 1) +
                  "\u2013" + std::to_string(std::min(first + ROWS_PER_SHOT_PAGE, total)) + " of " +
                  std::to_string(total),
              24, colour::TEXT, true);
    y += 44;
    struct Cell {
        const char* heading;
        double offset;
        Column column;
    };
    constexpr Cell cells[] = {
        {"#", 0, Column::shot},
        {"Time", 55, Column::time},
        {"Club", 150, Column::club},
        {"Shape", 250, Column::shot_name},
        {"Ball", 420, Column::ball_speed_mph},
        {"Launch", 500, Column::launch_deg},
        {"Spin", 585, Column::spin_rpm},
        {"Axis", 665, Column::spin_axis_deg},
        {"Carry", 745, Column::carry_yds},
        {"Total", 830, Column::total_yds},
        {"Offline", 915, Column::offline_yds},
        {"Flag", 1000, Column::flag},
    };
    for (const Cell& cell : cells)
        page.text(MARGIN + cell.offset, y, cell.heading, 16, colour::TEXT_3);
    y += 24;
    page.hairline(y);
    y += 8;
    // The room from the Flag column's left edge to the right margin.
    constexpr double flag_room = PAGE_W - 2 * MARGIN - 1000;
    for (size_t i = first; i < last; ++i) {
        const ReportRow& row = inputs.rows[i];
        for (const Cell& cell : cells) {
            std::string text = row.cell(cell.column);
            if (cell.column == Column::shot_name) text = first_characters(text, 18);
            // A flag is cut at its first ':' and then shortened one UTF-8 character at a time
            // until it fits flag_room.
            if (cell.column == Column::flag) {
                text = text.substr(0, text.find(':'));
                while (!text.empty() && page.text_width(text, 16) > flag_room) {
                    text.pop_back();
                    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
                        text.pop_back();
                }
            }
            // Empty cells draw nothing, but the row still advances by 30 pixels.
            if (text.empty()) continue;
            page.text(MARGIN + cell.offset, y, text, 16,
                      cell.column == Column::flag ? colour::GOLD : colour::TEXT_2);
        }
        y += 30;
    }
    return page;
}

// Unlike page_jpegs, this keeps every raster in memory at once.
std::vector<RasterPage> render_shot_pages(const ReportInputs& inputs, const FontFaces& faces) {
    std::vector<RasterPage> pages;
    for (size_t i = 0; i < shot_page_count(inputs); ++i)
        pages.push_back(render_shot_page(inputs, i, faces));
    return pages;
}

namespace {

std::vector<std::string> page_jpegs(const ReportInputs& inputs, const FontFaces& faces,
                                    const PageProgress& progress) {
    // Counts the summary page plus every shot page, so progress reports 1 for the summary and i +
    // 2 for shot page i.
    const size_t pages = 1 + shot_page_count(inputs);
    std::vector<std::string> jpegs;
    jpegs.reserve(pages);
    // Each raster is a temporary that is dropped once it is encoded, so only the JPEGs pile up.
    jpegs.push_back(render_summary_page(inputs, faces).jpeg());
    if (progress) progress(1, pages);
    for (size_t i = 0; i + 1 < pages; ++i) {
        jpegs.push_back(render_shot_page(inputs, i, faces).jpeg());
        if (progress) progress(i + 2, pages);
    }
    return jpegs;
}

} // namespace

std::string pdf_bytes(const ReportInputs& inputs, const FontFaces& faces, const PageProgress& progress) {
    return pdf_from_pages(page_jpegs(inputs, faces, progress));
}

std::filesystem::path write_pdf(const ReportInputs& inputs, const std::filesystem::path& path,
                                const FontFaces& faces, const PageProgress& progress) {
    // Every page is rendered and encoded before anything reaches the writer, and the pieces from
    // pdf_pieces are handed over rather than joined into one string.
    const std::vector<std::string> jpegs = page_jpegs(inputs, faces, progress);
    const PdfPieces file = pdf_pieces(jpegs);
    atomic_write_pieces(path, file.pieces);
    return path;
}

} // namespace twk::report
