// From a shot record put on the shot queue to its save returning, for histories of 1,000,
// 10,000 and 50,000 shots, and what the intake itself costs beside the file write.
// Usage: bench_intake [folder]
#include "core/atomic_file.h"
#include "core/channels.h"
#include "core/user_data.h"
#include "shots/intake.h"
#include "support/bench_support.h"
#include "support/test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using twk::bench::Clock;
using twk::bench::median;
using twk::bench::ms_since;

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "bench-intake-data";
    fs::create_directories(folder);
    std::printf("%-7s %12s %10s %14s %14s\n", "shots", "queue->saved", "save ms", "prepare us",
                "prepare/save");
    for (int shots : {1000, 10000, 50000}) {
        const fs::path path = folder / twk::HISTORY_NAME;
        twk::atomic_write_text(path, twk::bench::history_text(shots));

        twk::Channels channels;
        twk::EquipmentState equipment;
        twk::testing::ManualHost host;
        twk::testing::SessionParts parts(path, equipment, host);
        twk::SessionStore& store = parts.store;
        twk::AimCalibration aim(host, folder / "aim.json");
        twk::ShotIntake intake(channels, store, parts.history, equipment, aim, host);
        parts.history.load_session_history();
        store.switch_session(store.sessions().size() - 1);
        channels.shot_queue.put(twk::bench::generate_shot(shots, "7 Iron"));
        intake.poll_queue(); // the first save writes every session's text once

        std::vector<double> steps;
        std::vector<double> saves;
        for (int run = 0; run < 7; ++run) {
            channels.shot_queue.put(twk::bench::generate_shot(shots + run + 1, "7 Iron"));
            auto start = Clock::now();
            intake.poll_queue();
            steps.push_back(ms_since(start));
            start = Clock::now();
            parts.history.save_session_to_file();
            saves.push_back(ms_since(start));
        }

        // The intake's own work, without storing: many rounds for a stable figure.
        const twk::Json sample = twk::bench::generate_shot(shots + 100, "7 Iron");
        constexpr int ROUNDS = 2000;
        const auto start = Clock::now();
        size_t keys = 0;
        for (int i = 0; i < ROUNDS; ++i)
            keys += intake.prepare_shot(sample).size();
        const double prepare_us = ms_since(start) * 1000.0 / ROUNDS;
        const double save = median(saves);
        std::printf("%-7d %12.1f %10.1f %14.1f %13.3f%%%s\n", shots, median(steps), save, prepare_us,
                    100.0 * prepare_us / 1000.0 / save, keys == 0 ? "?" : "");
    }
    fs::remove_all(folder);
    return 0;
}
