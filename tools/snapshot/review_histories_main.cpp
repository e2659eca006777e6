// Writes the review inputs of the pages' states as NAME.json into a
// folder:
//   review_histories tools/snapshot/histories
#include "core/atomic_file.h"
#include "snapshot.h"

#include <iostream>

// Exactly one argument, the output folder, is required; otherwise the usage is printed and the
// exit code is 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: review_histories FOLDER\n";
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        // Each name in the four lists is built and written in the order the lists are given here.
        for (const auto* names :
             {&twk::snapshot::review_history_names(), &twk::snapshot::index_review_names(),
              &twk::snapshot::report_review_names(), &twk::snapshot::page_review_names()}) {
            for (const std::string& name : *names) {
                const auto path = folder / (name + ".json");
                // Each file is JSON indented by one, with a final newline, written atomically.
                twk::atomic_write_text(path, twk::dump_json(twk::snapshot::review_history(name), 1) + "\n");
                std::cout << "[+] " << path.string() << "\n";
            }
        }
    } catch (const std::exception& error) {
        // The first failure stops the run with exit code 1; files written before it remain.
        std::cerr << "review_histories: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
