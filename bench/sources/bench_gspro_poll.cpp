// What one poll of GSPro's range database costs as the table grows: a poll that finds nothing
// new, a poll that hands over 100 new rows, and a poll while GSPro holds its write lock (the
// busy wait, then a private copy of the files).
// Usage: bench_gspro_poll [folder]
#include "helpers/range_db_writer.h"
#include "sources/gspro/poller.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using twk::testing::gspro_shot_data;
using twk::testing::RangeDbWriter;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    int rows;
    double mib;
    double baseline_ms;
    double idle_ms;
    double hundred_ms;
};

Figures measure(const fs::path& folder, int rows) {
    const fs::path db = folder / ("GSPro-" + std::to_string(rows) + ".db");
    fs::remove(db);
    RangeDbWriter gspro(db);
    gspro.insert_many(rows, [](int index) { return gspro_shot_data(index, "7i"); });

    size_t delivered = 0;
    twk::GsproPoller poller([&](twk::Json, twk::Json) { ++delivered; }, db.string());
    auto start = Clock::now();
    poller.poll_once();
    Figures figures{rows, static_cast<double>(fs::file_size(db)) / (1 << 20), ms_since(start), 0, 0};
    if (poller.baseline() != rows) throw std::runtime_error("baseline not taken");

    std::vector<double> idle;
    for (int i = 0; i < 200; ++i) {
        start = Clock::now();
        poller.poll_once();
        idle.push_back(ms_since(start));
    }
    figures.idle_ms = median(idle);

    std::vector<double> bursts;
    for (int round = 0; round < 9; ++round) {
        gspro.insert_many(100, [&](int index) { return gspro_shot_data(rows + round * 100 + index, "PW"); });
        const size_t before = delivered;
        start = Clock::now();
        poller.poll_once();
        bursts.push_back(ms_since(start));
        if (delivered - before != 100) throw std::runtime_error("a burst was not delivered whole");
    }
    figures.hundred_ms = median(bursts);
    return figures;
}

// A poll while another connection keeps the database locked: the busy time-out runs out and the
// rows are read from a copy.
double locked_poll_ms(const fs::path& folder, int rows) {
    const fs::path db = folder / ("GSPro-" + std::to_string(rows) + ".db");
    twk::GsproPoller poller([](twk::Json, twk::Json) {}, db.string());
    poller.poll_once();
    sqlite3* writer = nullptr;
    sqlite3_open(db.c_str(), &writer);
    sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    const auto start = Clock::now();
    poller.poll_once();
    const double ms = ms_since(start);
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "bench-gspro-data";
    fs::create_directories(folder);
    std::printf("%-8s %9s %12s %14s %17s\n", "rows", "file MiB", "baseline ms", "idle poll ms",
                "100 new rows ms");
    for (int rows : {1000, 10000, 100000}) {
        const Figures f = measure(folder, rows);
        std::printf("%-8d %9.1f %12.3f %14.3f %17.3f\n", f.rows, f.mib, f.baseline_ms, f.idle_ms,
                    f.hundred_ms);
        std::fflush(stdout);
    }
    std::printf("poll while the 100,000-row database is locked (1 s busy wait + copy): %.1f ms\n",
                locked_poll_ms(folder, 100000));
    fs::remove_all(folder);
}
