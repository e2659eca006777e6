// The overlay's read-only views of the history file (bag, Index, combine status) at 10,000 and
// 50,000 shots: the first request after the desktop saves, which parses the file and works the
// view out, and the requests after it, which find the same version of the file.
// Usage: bench_overlay_history [folder]   (default: a folder under the current directory)
#include "core/atomic_file.h"
#include "core/user_data.h"
#include "overlay/obs_state.h"
#include "state_in_folder.h"
#include "support/bench_support.h"

#include <cstdio>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using twk::bench::Clock;
using twk::bench::median;
using twk::bench::ms_since;

namespace {

double ms_of(const std::function<void()>& request) {
    const auto start = Clock::now();
    request();
    return ms_since(start);
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "bench-overlay-history";
    fs::create_directories(folder);
    twk::overlay::OBSStateOptions options = twk::bench::state_options_in(folder);
    twk::overlay::OBSState state(std::move(options));
    const fs::path history = state.options().history_path;

    struct Route {
        const char* name;
        std::function<void()> request;
    };
    const Route routes[] = {
        {"/api/bag", [&] { state.load_bag(); }},
        {"/api/index", [&] { state.load_index(); }},
        {"/api/combine", [&] { state.combine_status(); }},
    };

    std::printf("%-7s %8s %-13s %16s %14s\n", "shots", "file MB", "route", "after save ms", "unchanged ms");
    for (int shots : {10000, 50000}) {
        const std::string text = twk::bench::history_text(shots);
        for (const Route& route : routes) {
            std::vector<double> first;
            std::vector<double> again;
            for (int round = 0; round < 3; ++round) {
                // Each round is a fresh save, as the desktop makes after every shot.
                twk::atomic_write_text(history, text);
                first.push_back(ms_of(route.request));
                for (int i = 0; i < 20; ++i)
                    again.push_back(ms_of(route.request));
            }
            std::printf("%-7d %8.1f %-13s %16.1f %14.3f\n", shots, static_cast<double>(text.size()) / 1e6,
                        route.name, median(first), median(again));
        }
    }
    fs::remove_all(folder);
    return 0;
}
