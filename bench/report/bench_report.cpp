// What a session report costs: the CSV and the PDF of a 2,000-shot and a 10,000-shot session,
// with the PDF's pages per second and the process's peak memory above what it held before.
// Usage: bench_report [folder]   (default: a folder under the current directory)
#include "analytics/index.h"
#include "analytics/session_report.h"
#include "report/session_pdf.h"
#include "support/bench_support.h"

#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>

namespace fs = std::filesystem;
using twk::bench::Clock;
using twk::bench::ms_since;

namespace {

// The resident size the process has reached at most, in megabytes.
double peak_mb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double current_mb() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "bench-report-data";
    fs::create_directories(folder);
    const twk::report::FontFaces faces = twk::report::load_font_faces();
    std::printf("%-7s %8s %8s %6s %10s %12s %10s\n", "shots", "csv ms", "pdf ms", "pages", "pages/s",
                "peak +MB", "pdf MB");
    for (int shots : {2000, 10000}) {
        twk::Json list = twk::Json::array();
        for (int i = 0; i < shots; ++i)
            list.push_back(twk::bench::generate_shot(i, twk::bench::club_for(i)));
        const twk::Json session = {
            {"id", "s"}, {"name", "Benchmark session"}, {"created_at", "2026-12-15 10:00"}, {"shots", list}};
        const twk::ShotRefs refs = twk::shot_refs(list);
        const twk::IndexResult index = twk::player_tarnwick_index(refs, false);

        auto start = Clock::now();
        twk::write_csv(session, folder / "report.csv", false);
        const double csv_ms = ms_since(start);

        const double before = current_mb();
        start = Clock::now();
        const twk::report::ReportInputs inputs =
            twk::report::report_inputs(session, false, &index, std::nullopt);
        size_t pages = 0;
        twk::report::write_pdf(inputs, folder / "report.pdf", faces,
                               [&pages](size_t, size_t n) { pages = n; });
        const double pdf_ms = ms_since(start);
        std::printf("%-7d %8.1f %8.1f %6zu %10.1f %12.1f %10.1f\n", shots, csv_ms, pdf_ms, pages,
                    static_cast<double>(pages) / (pdf_ms / 1000.0), peak_mb() - before,
                    static_cast<double>(fs::file_size(folder / "report.pdf")) / 1048576.0);
    }
    fs::remove_all(folder);
    return 0;
}
