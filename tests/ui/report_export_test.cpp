// The export command with scripted dialogs: what it asks, what it writes, and what it says.
#include "shell_fixture.h"
#include "support/analytics_fixtures.h"
#include "ui/report_export.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::ReportExportState;

// Replaces the export state's worker launcher so each PDF job is queued in jobs instead of run. A
// test starts the background render by calling a queued job, which makes the worker finish exactly
// when the test chooses.
struct ExportFixture : ShellFixture {
    std::vector<std::function<void()>> jobs; // PDF workers, run when the test says
    ExportFixture() {
        shell.state<ReportExportState>().start_worker = [this](std::function<void()> job) {
            jobs.push_back(std::move(job));
        };
    }
    // Appends count 7 Iron shots whose second spec value cycles 112, 113, 114, 115 through i % 4,
    // then saves the history. history.json therefore exists before any export, and tests can
    // compare it afterwards.
    void add_swings(int count) {
        for (int i = 0; i < count; ++i)
            store.append_shot(
                testing::spec_shot(testing::ShotSpec{"7 Iron", 112.0 + (i % 4), 16.5, 6600, 158, 0}, i));
        history.save_session_to_file();
    }
};

TEST(ReportExport, AnEmptySessionIsExplainedAndACancelWritesNothing) {
    ExportFixture f;
    // With no shots the export only shows an info notice, in the host's "title|text" form, and
    // never opens a save dialog.
    ui::export_session_report(f.shell, ReportKind::csv);
    EXPECT_EQ(f.host.scripted.infos, std::vector<std::string>{"Export|This session has no shots to export."});
    EXPECT_TRUE(f.host.scripted.save_requests.empty());

    f.add_swings(3);
    f.store.rename_active_session("Range: Tues / 7i!");
    // No save answer is scripted, so the dialog returns nothing. The request is still recorded,
    // but no job is queued and the folder keeps only history.json.
    ui::export_session_report(f.shell, ReportKind::pdf);
    ASSERT_EQ(f.host.scripted.save_requests.size(), 1u);
    const SaveFileRequest& asked = f.host.scripted.save_requests[0];
    EXPECT_EQ(asked.title, "Export session PDF");
    EXPECT_EQ(asked.folder, f.dir.path());
    // The suggested name ends with the session name reduced to words joined by hyphens: "Range:
    // Tues / 7i!" gives "Range-Tues-7i". Only the underscore before it is checked, not what
    // precedes it.
    EXPECT_TRUE(asked.initial_name.ends_with("_Range-Tues-7i.pdf")) << asked.initial_name;
    EXPECT_EQ(asked.default_extension, ".pdf");
    EXPECT_EQ(asked.file_types,
              (std::vector<std::pair<std::string, std::string>>{{"PDF", "*.pdf"}, {"All files", "*.*"}}));
    EXPECT_TRUE(f.jobs.empty());
    EXPECT_EQ(testing::list_names(f.dir.path()), std::vector<std::string>{"history.json"});
}

TEST(ReportExport, ACsvIsWrittenAtOnceAndTheHistoryStaysAsItWas) {
    ExportFixture f;
    f.add_swings(5);
    const std::string history = testing::read_file(f.dir / "history.json");
    // The dialog's scripted answer picks out.csv, so the export writes there without asking again.
    f.host.scripted.save_answers.push_back(f.dir / "out.csv");
    ui::export_session_report(f.shell, ReportKind::csv);
    EXPECT_EQ(f.ui.copy_feedback, "Saved out.csv");
    const std::string csv = testing::read_file(f.dir / "out.csv");
    EXPECT_TRUE(csv.starts_with("shot,time,club,shot_name,")) << csv.substr(0, 40);
    // Six newlines means one header line plus one line for each of the five shots, each ending in
    // a newline.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6);
    EXPECT_EQ(testing::read_file(f.dir / "history.json"), history);
    // After 2.5 seconds of host time the "Saved" notice has cleared by itself.
    f.host.advance(2500);
    EXPECT_FALSE(f.ui.copy_feedback);
}

TEST(ReportExport, AFailedWriteSaysWhyAndKeepsTheEarlierFile) {
    ExportFixture f;
    f.add_swings(2);
    testing::write_file(f.dir / "reports" / "out.csv", "an earlier report");
    {
        // The folder is read-only only within this block, so the write must fail. It must leave
        // the earlier file as it was and leave no other file beside it, as the listing below
        // checks.
        testing::ReadOnlyFolder read_only(f.dir / "reports");
        // The _to variant skips the save dialog and writes straight to the given path.
        ui::export_session_report_to(f.shell, ReportKind::csv, f.dir / "reports" / "out.csv");
    }
    ASSERT_EQ(f.host.scripted.errors.size(), 1u);
    EXPECT_TRUE(f.host.scripted.errors[0].starts_with("Export failed|")) << f.host.scripted.errors[0];
    EXPECT_NE(f.host.scripted.errors[0].find("Permission denied"), std::string::npos);
    EXPECT_EQ(testing::read_file(f.dir / "reports" / "out.csv"), "an earlier report");
    EXPECT_EQ(testing::list_names(f.dir / "reports"), std::vector<std::string>{"out.csv"});
    EXPECT_NE(f.ui.copy_feedback, "Saved out.csv");
}

TEST(ReportExport, APdfRendersOnTheWorkerWhileTheWindowShowsItsProgress) {
    ExportFixture f;
    f.add_swings(60);
    const std::string history = testing::read_file(f.dir / "history.json");
    // Sixty shots produce a three-page PDF, as the /Count 3 check below confirms.
    ui::export_session_report_to(f.shell, ReportKind::pdf, f.dir / "out.pdf");
    ASSERT_EQ(f.jobs.size(), 1u);
    // A PDF export only queues its job and shows a progress notice; nothing is on disk until the
    // job runs.
    EXPECT_EQ(f.ui.copy_feedback, "Exporting PDF\u2026");

    // A second export while the first runs is refused with a notice.
    ui::export_session_report_to(f.shell, ReportKind::csv, f.dir / "second.csv");
    EXPECT_EQ(f.ui.copy_feedback, "An export is still running");
    EXPECT_FALSE(std::filesystem::exists(f.dir / "second.csv"));

    // The worker's progress reaches the notice on the next poll.
    f.shell.state<ReportExportState>().running->update([](ui::ExportProgress& p) {
        p.page = 2;
        p.pages = 3;
    });
    // Progress set by the worker reaches the notice only when the host's 100 ms poll fires, hence
    // the advance.
    f.host.advance(100);
    EXPECT_EQ(f.ui.copy_feedback, "Exporting PDF \u2014 page 2 of 3");

    // Running the queued job renders and writes the file. The next poll reports "Saved" and clears
    // running so a later export is accepted.
    f.jobs[0]();
    f.host.advance(100);
    EXPECT_EQ(f.ui.copy_feedback, "Saved out.pdf");
    EXPECT_FALSE(f.shell.state<ReportExportState>().running);
    const std::string pdf = testing::read_file(f.dir / "out.pdf");
    EXPECT_TRUE(pdf.starts_with("%PDF-1.4"));
    EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
    EXPECT_EQ(testing::read_file(f.dir / "history.json"), history);
}

TEST(ReportExport, APdfThatCannotBeWrittenSaysWhy) {
    ExportFixture f;
    f.add_swings(2);
    // A plain file named blocked sits where the output folder would have to be, so creating
    // out.pdf inside it fails on the worker, not at queue time.
    testing::write_file(f.dir / "blocked", "a file where a folder must be");
    ui::export_session_report_to(f.shell, ReportKind::pdf, f.dir / "blocked" / "out.pdf");
    ASSERT_EQ(f.jobs.size(), 1u);
    f.jobs[0]();
    f.host.advance(100);
    ASSERT_EQ(f.host.scripted.errors.size(), 1u);
    EXPECT_TRUE(f.host.scripted.errors[0].starts_with("Export failed|"));
    // The worker's failure shows both an error dialog and a short notice, and running is cleared
    // so another export can start.
    EXPECT_EQ(f.ui.copy_feedback, "Export failed");
    EXPECT_FALSE(f.shell.state<ReportExportState>().running);
}

} // namespace
} // namespace twk
