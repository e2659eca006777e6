#pragma once

#include "analytics/session_report.h"
#include "core/sync.h"
#include "report/raster_page.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace twk::ui {

class Shell;

// How far a PDF export has come: written by the worker that renders the pages, read by the
// interface thread.
struct ExportProgress {
    size_t page = 0;
    size_t pages = 0;
    bool done = false;
    std::optional<std::string> error;
};

struct ReportExportState {
    // The export under way, or nothing.
    std::shared_ptr<SharedStatus<ExportProgress>> running;
    // Runs the page rendering off the interface thread; tests may run it where they like.
    std::function<void(std::function<void()>)> start_worker;
    std::optional<report::FontFaces> faces;
};

// The tools menu's export: asks where to save the active session as CSV or PDF and writes it.
// The CSV is written at once; the PDF's pages render on a worker from a copy of the session,
// with the page count in the notice, and the window stays responsive. Only reads: no state
// changes and nothing is saved.
void export_session_report(Shell& shell, ReportKind kind);
// The same to a chosen path, without the save dialog.
void export_session_report_to(Shell& shell, ReportKind kind, const std::filesystem::path& path);

} // namespace twk::ui
