// What the two after-save steps cost as the history grows: the day's Index snapshot (the Index
// over every stored shot, then the small file) and the combine record (the run scored over the
// active session, then its file), for 10,000 and 50,000 stored shots. Each round adds a shot,
// so the snapshot is worked out and written every time.
// Usage: bench_progress [folder]   (default: a folder under the current directory)
#include "core/atomic_file.h"
#include "core/user_data.h"
#include "shots/combine_session.h"
#include "shots/player_index.h"
#include "support/bench_support.h"
#include "support/test_support.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using twk::bench::Clock;
using twk::bench::median;
using twk::bench::ms_since;

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "bench-progress-data";
    fs::create_directories(folder);
    std::printf("%-7s %10s %10s %10s %12s\n", "shots", "index ms", "combine ms", "both ms", "index cached");
    for (int shots : {10000, 50000}) {
        const fs::path path = folder / twk::HISTORY_NAME;
        twk::atomic_write_text(path, twk::bench::history_text(shots));
        fs::remove(folder / twk::INDEX_HISTORY_NAME);
        fs::remove(folder / twk::COMBINE_HISTORY_NAME);

        twk::EquipmentState equipment;
        twk::testing::ManualHost host;
        twk::testing::SessionParts parts(path, equipment, host);
        parts.history.load_session_history();
        parts.store.switch_session(parts.store.sessions().size() - 1);
        twk::PlayerIndex index(parts.sessions, equipment, folder / twk::INDEX_HISTORY_NAME);
        twk::CombineSession combine(parts.store, equipment, host, folder / twk::COMBINE_HISTORY_NAME);
        combine.apply_range_combine(
            twk::Json{{"stations", twk::Json::array({twk::Json{{"role", "short"}, {"club", "PW"}},
                                                     twk::Json{{"role", "mid"}, {"club", "7 Iron"}},
                                                     twk::Json{{"role", "long"}, {"club", "Driver"}}})},
                      {"session_id", parts.store.get_active_session()["id"]}});

        std::vector<double> index_ms, combine_ms, both_ms, cached_ms;
        for (int run = 0; run < 7; ++run) {
            parts.store.append_shot(twk::bench::generate_shot(shots + run, "7 Iron"));
            auto start = Clock::now();
            index.record_index_snapshot();
            index_ms.push_back(ms_since(start));
            start = Clock::now();
            combine.record_combine_run();
            combine_ms.push_back(ms_since(start));
            both_ms.push_back(index_ms.back() + combine_ms.back());
            // The Index page's next redraw reads the same Index again.
            start = Clock::now();
            index.current();
            cached_ms.push_back(ms_since(start));
        }
        std::printf("%-7d %10.1f %10.2f %10.1f %12.4f\n", shots, median(index_ms), median(combine_ms),
                    median(both_ms), median(cached_ms));
    }
    fs::remove_all(folder);
    return 0;
}
