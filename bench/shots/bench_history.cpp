// Load and save of the session-history file for histories of 1,000 to 50,000 shots.
//
// Every shot rewrites the whole file, so a save is compared with writing and syncing the same
// number of bytes raw on the same disk; and a loaded history is compared with its file size.
// Usage: bench_history [folder]   (default: a folder under the current directory)
#include "core/atomic_file.h"
#include "core/user_data.h"
#include "shots/session_store.h"
#include "support/bench_support.h"
#include "support/test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <unistd.h>

namespace fs = std::filesystem;
using twk::bench::Clock;
using twk::bench::median;
using twk::bench::ms_since;

namespace {

// Counts the bytes malloc has handed out: the arena's blocks in use plus the large blocks it
// mapped on its own.
size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Times opening, writing, syncing and closing a file of the given size. The payload is built
// before the clock starts, and the file is removed after the clock stops, so neither step is
// counted.
double raw_write_ms(const fs::path& folder, size_t bytes) {
    const std::string payload(bytes, 'x');
    const fs::path path = folder / "raw.bin";
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop resumes from the offset reached; a return
    // of zero or less ends it.
    while (written < bytes) {
        const ssize_t n = ::write(fd, payload.data() + written, bytes - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    const double elapsed = ms_since(start);
    fs::remove(path);
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "bench-history-data";
    fs::create_directories(folder);
    std::printf("%-7s %8s %8s %11s %9s %9s %8s %7s %9s %10s\n", "shots", "file MB", "load ms", "first save",
                "build ms", "save ms", "raw ms", "ratio", "memory x", "after save");
    for (int shots : {1000, 10000, 50000}) {
        const fs::path path = folder / twk::HISTORY_NAME;
        const std::string text = twk::bench::history_text(shots);
        twk::atomic_write_text(path, text);
        // Megabytes here are decimal and come from the generated text's length.
        const double file_mb = static_cast<double>(text.size()) / 1e6;

        std::vector<double> loads;
        double memory_ratio = 0;
        // Three loads, each into freshly built parts. The heap is sampled before the parts are
        // constructed, so their construction counts toward memory_ratio, which keeps the last
        // run's figure.
        for (int run = 0; run < 3; ++run) {
            twk::EquipmentState equipment;
            twk::testing::ManualHost host;
            const size_t before = heap_in_use();
            auto parts = std::make_unique<twk::testing::SessionParts>(path, equipment, host);
            const auto start = Clock::now();
            parts->history.load_session_history();
            loads.push_back(ms_since(start));
            // For example, 20 MB of heap growth for a 10 MB file gives a ratio of 2.0.
            memory_ratio = static_cast<double>(heap_in_use() - before) / static_cast<double>(text.size());
        }

        twk::EquipmentState equipment;
        twk::testing::ManualHost host;
        const size_t heap_before = heap_in_use();
        twk::testing::SessionParts parts(path, equipment, host);
        twk::SessionStore& store = parts.store;
        twk::SessionHistory& history = parts.history;
        history.load_session_history();
        // Appends go to the newest session.
        store.switch_session(store.sessions().size() - 1);
        // The first save is timed apart from the seven that follow, and includes the append before
        // it.
        auto start = Clock::now();
        store.append_shot(twk::bench::generate_shot(shots, "7 Iron"));
        history.save_session_to_file();
        const double first_save = ms_since(start);
        const double memory_after_save =
            static_cast<double>(heap_in_use() - heap_before) / static_cast<double>(text.size());

        std::vector<double> saves;
        std::vector<double> raws;
        std::vector<double> builds;
        // Seven rounds, reported as medians. start is set once per round, so builds cover the
        // append plus history_pieces, and saves cover the append, history_pieces and the write.
        for (int run = 0; run < 7; ++run) {
            start = Clock::now();
            store.append_shot(twk::bench::generate_shot(shots + run + 1, "7 Iron"));
            {
                // What a save costs besides the write itself: re-serialising the changed session.
                std::string tail;
                const auto pieces = history.history_pieces(tail);
                builds.push_back(ms_since(start));
            }
            history.save_session_to_file();
            saves.push_back(ms_since(start));
            // The raw write uses the file's size just after this save, so both figures move the
            // same number of bytes.
            raws.push_back(raw_write_ms(folder, fs::file_size(path)));
        }
        const double save = median(saves);
        const double raw = median(raws);
        // ratio is save over raw: for example, a 120 ms save against a 40 ms raw write prints
        // 3.00.
        std::printf("%-7d %8.1f %8.1f %11.1f %9.2f %9.1f %8.1f %7.2f %9.2f %10.2f\n", shots, file_mb,
                    median(loads), first_save, median(builds), save, raw, save / raw, memory_ratio,
                    memory_after_save);
    }
    fs::remove_all(folder);
    return 0;
}
