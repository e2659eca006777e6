/*
 * Exports the active session as CSV or PDF. CSV is written at once on the calling thread. PDF
 * rendering is handed to a worker that reads shared copies of its inputs and reports progress
 * through a SharedStatus, while poll reschedules itself on the interface thread every POLL_MS
 * until the worker sets done. ReportExportState, kept on the Shell, holds the running job, the
 * worker launcher and the cached font faces, and a new export is refused while running is set.
 */
#include "ui/report_export.h"

#include "analytics/index_history.h"
#include "core/named_thread.h"
#include "core/text.h"
#include "report/session_pdf.h"
#include "ui/shell.h"

namespace twk::ui {

namespace {

// Milliseconds between progress checks; it is also the delay before the first check.
constexpr int POLL_MS = 100;

// If the error dialog itself throws, both the export error and the dialog's failure go to the
// console, so neither is lost.
void report_failure(Shell& shell, const std::string& error) {
    try {
        shell.model().host.prompts().show_error("Export failed", error);
    } catch (const std::exception& failure) {
        console(std::string("[!] Export failed: ") + error + " (" + failure.what() + ")");
    }
}

void saved(Shell& shell, const std::filesystem::path& path) {
    shell.model().host.notify("Saved " + path.filename().string(), 2500);
    shell.model().host.redraw();
}

// Follows the worker from the interface thread until it is done.
void poll(Shell& shell, std::shared_ptr<SharedStatus<ExportProgress>> job, std::filesystem::path path) {
    // One snapshot, so every field read below comes from the same moment of the worker's progress.
    const ExportProgress progress = job->get();
    Host& host = shell.model().host;
    if (!progress.done) {
        // The page count is zero until write_pdf first reports. Until then the initial "Exporting
        // PDF…" notice stays as it is.
        if (progress.pages > 0)
            host.notify("Exporting PDF \u2014 page " + std::to_string(progress.page) + " of " +
                            std::to_string(progress.pages),
                        0);
        host.redraw();
        // Shell is captured by reference, so it must outlive the job. job and path are copied, so
        // each rescheduled poll keeps the status alive.
        host.call_later(POLL_MS, [&shell, job, path] { poll(shell, job, path); });
        return;
    }
    ReportExportState& state = shell.state<ReportExportState>();
    // Clears running only while it still holds this job. That reset is what lets
    // export_session_report_to accept the next export.
    if (state.running == job) state.running.reset();
    // A worker error still ends with done set, so the failure is shown here after the short
    // notice.
    if (progress.error) {
        host.notify("Export failed", 2500);
        host.redraw();
        report_failure(shell, *progress.error);
        return;
    }
    saved(shell, path);
}

void start_pdf(Shell& shell, const std::filesystem::path& path) {
    ShellModel& app = shell.model();
    ReportExportState& state = shell.state<ReportExportState>();
    // Font faces load on the first PDF export and are kept for later exports. Each job copies them
    // in its capture.
    if (!state.faces) state.faces = report::load_font_faces();
    // A launcher set beforehand, for example by tests, is kept. Otherwise the pages render on a
    // named thread.
    if (!state.start_worker)
        state.start_worker = [](std::function<void()> job) {
            start_named_thread("report-export", std::move(job));
        };

    // The worker reads only copies: the session, the Index and its trend as they are now.
    auto session = std::make_shared<const Json>(app.store.get_active_session());
    // The index stays null if computing it throws, and the report is then built without it rather
    // than abandoning the export.
    std::shared_ptr<const IndexResult> index;
    try {
        index = std::make_shared<const IndexResult>(app.player_index.current());
    } catch (const std::exception& error) {
        console(std::string("[!] Tarnwick Index unavailable for the report: ") + error.what());
    }
    // The history is loaded and reduced to a trend here, so the worker does no file reading for
    // it.
    const auto trend = index_history::trend(index_history::load(app.player_index.history_path()));
    const bool left_handed = app.equipment.is_left_handed;
    auto job = std::make_shared<SharedStatus<ExportProgress>>();
    // Set before the worker starts, so an export requested straight after this one is already
    // refused.
    state.running = job;
    // Every capture is by value. The shared pointers keep the session, the index and the status
    // alive for as long as the worker runs.
    state.start_worker([job, session, index, trend, left_handed, faces = *state.faces, path] {
        try {
            const report::ReportInputs inputs =
                report::report_inputs(*session, left_handed, index.get(), trend);
            // Runs on the worker and writes the counts through update, while poll reads them from
            // the interface thread.
            report::write_pdf(inputs, path, faces, [&job](size_t page, size_t pages) {
                job->update([&](ExportProgress& p) {
                    p.page = page;
                    p.pages = pages;
                });
            });
        } catch (const std::exception& error) {
            job->update([&](ExportProgress& p) { p.error = error.what(); });
        }
        // Set last, after any error has been stored, so poll never sees done without the error
        // that goes with it.
        job->update([](ExportProgress& p) { p.done = true; });
    });
    app.host.notify("Exporting PDF\u2026", 0);
    app.host.redraw();
    app.host.call_later(POLL_MS, [&shell, job, path] { poll(shell, job, path); });
}

} // namespace

void export_session_report_to(Shell& shell, ReportKind kind, const std::filesystem::path& path) {
    // running is only ever set by PDF jobs, but it blocks a CSV request as well.
    if (shell.state<ReportExportState>().running) {
        shell.model().host.notify("An export is still running", 2500);
        shell.model().host.redraw();
        return;
    }
    // Returns at once; poll reports the outcome later.
    if (kind == ReportKind::pdf) return start_pdf(shell, path);
    try {
        // CSV is written synchronously. A failure shows the error dialog and skips the saved
        // notice.
        write_csv(shell.model().store.get_active_session(), path, shell.model().equipment.is_left_handed);
    } catch (const std::exception& error) {
        report_failure(shell, error.what());
        return;
    }
    saved(shell, path);
}

void export_session_report(Shell& shell, ReportKind kind) {
    ShellModel& app = shell.model();
    Prompts& prompts = app.host.prompts();
    try {
        const Json& session = app.store.get_active_session();
        // Checked before the dialog opens, so an empty session never asks for a file name.
        if (app.store.session_shots().empty()) {
            prompts.show_info("Export", "This session has no shots to export.");
            return;
        }
        const std::string extension(report_extension(kind));
        // The dialog opens in the folder that holds the history file, with the kind's extension as
        // the default and an all-files filter as a fallback.
        const std::optional<std::filesystem::path> path = prompts.ask_save_file(SaveFileRequest{
            "Export session " + to_upper_ascii(extension),
            app.history.history_path().parent_path(),
            default_filename(session, kind),
            "." + extension,
            {{to_upper_ascii(extension), "*." + extension}, {"All files", "*.*"}},
        });
        // A cancelled dialog gives no path and nothing is written.
        if (!path) return;
        export_session_report_to(shell, kind, *path);
    } catch (const std::exception& error) {
        console(std::string("[!] Export dialog failed: ") + error.what());
    }
}

} // namespace twk::ui
