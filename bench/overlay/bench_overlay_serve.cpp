// Serves the overlay for the HTTP benchmark: a real state over a history of the given number of
// shots, one shot pushed, the pages copied from the source tree and a 100 KB script beside them.
// Prints "port N" once it listens and serves until it is stopped.
// Usage: bench_overlay_serve FOLDER SHOTS PAGES_FOLDER
#include "core/atomic_file.h"
#include "core/user_data.h"
#include "overlay/obs_server.h"
#include "overlay/obs_state.h"
#include "state_in_folder.h"
#include "support/bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_overlay_serve FOLDER SHOTS PAGES_FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const int shots = std::atoi(argv[2]);
    const fs::path pages = argv[3];
    const fs::path assets = folder / "assets";
    fs::create_directories(assets / "bench");
    for (const char* page : {"overlay.html", "config.html"})
        fs::copy_file(pages / page, assets / page, fs::copy_options::overwrite_existing);
    std::string script = "// 100 KB of script, served like any other asset.\n";
    while (script.size() < 100 * 1024)
        script += "export const value" + std::to_string(script.size()) + " = " + std::to_string(script.size()) + ";\n";
    script.resize(100 * 1024);
    twk::atomic_write_text(assets / "bench" / "asset-100k.js", script);

    twk::overlay::OBSStateOptions options = twk::bench::state_options_in(folder);
    options.assets_places = [folder] {
        return twk::overlay::AssetsPlaces{twk::overlay::BuildKind::installed, folder, folder, {}};
    };
    twk::atomic_write_text(options.history_path, twk::bench::history_text(shots));
    twk::overlay::OBSState state(std::move(options));
    state.push_shot(twk::bench::generate_shot(1, "7 Iron"));

    twk::overlay::ServerOptions server_options;
    server_options.bind_address = "127.0.0.1";
    server_options.port = 0;
    twk::overlay::OverlayServer server(state, server_options);
    server.start();
    std::printf("port %u\n", server.port());
    std::fflush(stdout);
    server.serve();
    return 0;
}
