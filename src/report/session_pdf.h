#pragma once

#include "analytics/index.h"
#include "analytics/index_history.h"
#include "analytics/session_report.h"
#include "core/json.h"
#include "report/raster_page.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace twk::report {

inline constexpr size_t ROWS_PER_SHOT_PAGE = 50;

// What a report page is drawn from: the session, its rows, the Index over all sessions (or
// nothing when it could not be worked out) and its trend.
struct ReportInputs {
    const Json& session;
    std::vector<ReportRow> rows;
    const IndexResult* index = nullptr;
    std::optional<index_history::Trend> trend;
    std::chrono::system_clock::time_point generated = std::chrono::system_clock::now();
};
ReportInputs report_inputs(const Json& session, bool is_left_handed, const IndexResult* index,
                           std::optional<index_history::Trend> trend);

// The first page: title, session, Index progress, per-club averages over clean shots and the
// dispersion plot.
RasterPage render_summary_page(const ReportInputs& inputs, const FontFaces& faces);
// The shot table, ROWS_PER_SHOT_PAGE rows a page; at least one page, even for no rows.
size_t shot_page_count(const ReportInputs& inputs);
RasterPage render_shot_page(const ReportInputs& inputs, size_t page, const FontFaces& faces);
std::vector<RasterPage> render_shot_pages(const ReportInputs& inputs, const FontFaces& faces);

// Told after each page is drawn: the page's number from 1 and the number of pages.
using PageProgress = std::function<void(size_t page, size_t pages)>;

// The whole PDF. Each page is encoded to JPEG as soon as it is drawn, so memory holds the
// JPEGs, never all the rasters.
std::string pdf_bytes(const ReportInputs& inputs, const FontFaces& faces, const PageProgress& progress = {});
// Writes the PDF in one piece through the atomic writer: nothing is written when rendering
// fails, and a failed write leaves an earlier file as it was. Returns the path.
std::filesystem::path write_pdf(const ReportInputs& inputs, const std::filesystem::path& path,
                                const FontFaces& faces, const PageProgress& progress = {});

} // namespace twk::report
