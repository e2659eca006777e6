// Renders one frame of the application offscreen to a PNG, through the same drawing code as
// the window:
//   snapshot --out page.png [--history FILE | --demo N] [--mode N] [--size 1920x1080]
//            [--left-handed] [--collapsed] [--menu session|filter] [--aim-dialog D,L]
//            [--select N] [--aim-offset DEG] [--toast TEXT] [--banner TEXT] [--assets DIR]
//            [--index-history FILE] [--combine-history FILE] [--combine-run FILE]
//            [--layout FILE] [--dispersion-view split|topdown|side] [--split-by-ball]
//            [--table-sort KEY[,desc]] [--table-scroll ROWS] [--bag-scope session|all_time]
//            [--bag-scroll PX] [--editor spec|spec:CLUB|autofill|custom] [--type TEXT]
//            [--fitting-view split|topdown|side] [--print-hits]
// --print-hits prints the page's click targets, one "name x1 y1 x2 y2" a line.
#include "core/atomic_file.h"
#include "snapshot.h"

#include <QApplication>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace {

// Prints the problem and the usage text to stderr and returns 2, which main returns as is, keeping
// argument errors apart from the 1 it returns when rendering or writing fails.
int usage(const std::string& problem) {
    std::cerr
        << "snapshot: " << problem << "\n"
        << "usage: snapshot --out FILE.png [--history FILE | --demo N] [--mode N] [--size WxH] "
           "[--left-handed]\n"
        << "                [--collapsed] [--menu session|filter] [--aim-dialog DIST,LAT] [--select N]\n"
        << "                [--aim-offset DEG] [--toast TEXT] [--banner TEXT] [--assets DIR]\n"
        << "                [--index-history FILE] [--combine-history FILE] [--combine-run FILE]\n"
        << "                [--layout FILE] [--dispersion-view split|topdown|side] [--split-by-ball]\n"
        << "                [--table-sort KEY[,desc]] [--table-scroll ROWS] [--bag-scope session|all_time]\n"
        << "                [--bag-scroll PX] [--editor spec|spec:CLUB|autofill|custom] [--type TEXT]\n"
        << "                [--fitting-view split|topdown|side] [--pressure-demo SECONDS]\n"
        << "                [--pressure-traces N[,N...]] [--print-hits]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication below so rendering uses the offscreen platform and needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    twk::snapshot::Options options;
    std::string out;
    // -1 means no --demo; --demo 0 still writes a history, one without shots.
    int demo = -1;
    bool print_hits = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Fetches the next argument and steps i past it, so a value is never read as an
            // option; a flag at the end throws, which the catch below turns into usage.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            // stoi and stod throw on values that do not start with a number, and those errors also
            // end in usage.
            if (arg == "--out")
                out = value();
            else if (arg == "--history")
                options.history = value();
            else if (arg == "--demo")
                demo = std::stoi(value());
            else if (arg == "--mode")
                options.mode = std::stoi(value());
            else if (arg == "--size") {
                const std::string size = value();
                // "1920x1080" splits at the first x into 1920 and 1080; "x1080" throws because
                // stoi gets an empty string.
                const auto x = size.find('x');
                if (x == std::string::npos) throw std::invalid_argument("size must read WxH");
                options.width = std::stoi(size.substr(0, x));
                options.height = std::stoi(size.substr(x + 1));
                // Each side must be 1 to 8000 pixels.
                if (options.width < 1 || options.height < 1 || options.width > 8000 ||
                    options.height > 8000) {
                    throw std::invalid_argument("size out of range");
                }
            } else if (arg == "--left-handed")
                options.left_handed = true;
            else if (arg == "--collapsed")
                options.drawer_collapsed = true;
            else if (arg == "--menu")
                options.menu = value();
            else if (arg == "--aim-dialog") {
                const std::string typed = value();
                // "150,-3" sets distance "150" and lateral "-3"; without a comma the whole text is
                // the distance and aim_lateral keeps what it had. Both stay text here.
                const auto comma = typed.find(',');
                options.aim_dialog = true;
                options.aim_distance = typed.substr(0, comma);
                if (comma != std::string::npos) options.aim_lateral = typed.substr(comma + 1);
            } else if (arg == "--select")
                options.select = std::stoi(value());
            else if (arg == "--aim-offset")
                options.aim_offset = std::stod(value());
            else if (arg == "--toast")
                options.toast = value();
            else if (arg == "--banner")
                options.banner = value();
            else if (arg == "--assets")
                options.assets = value();
            else if (arg == "--index-history")
                options.index_history = value();
            else if (arg == "--combine-history")
                options.combine_history = value();
            else if (arg == "--combine-run")
                options.combine_run = value();
            else if (arg == "--layout")
                options.layout = value();
            else if (arg == "--dispersion-view")
                options.dispersion_view = value();
            else if (arg == "--split-by-ball")
                options.split_by_ball = true;
            else if (arg == "--table-sort") {
                const std::string sort = value();
                const auto comma = sort.find(',');
                options.table_sort = sort.substr(0, comma);
                // "carry,desc" sorts descending; "carry" alone or any other suffix sorts
                // ascending.
                options.table_descending = comma != std::string::npos && sort.substr(comma + 1) == "desc";
            } else if (arg == "--table-scroll")
                options.table_scroll = std::stoi(value());
            else if (arg == "--bag-scope")
                options.bag_scope = value();
            else if (arg == "--bag-scroll")
                options.bag_scroll = std::stoi(value());
            else if (arg == "--editor")
                options.editor = value();
            else if (arg == "--type")
                options.editor_typed = value();
            else if (arg == "--fitting-view")
                options.fitting_view = value();
            else if (arg == "--pressure-demo")
                options.pressure_demo = std::stod(value());
            else if (arg == "--pressure-traces") {
                std::stringstream list(value());
                // "0,2,5" appends 0, 2 and 5; an empty piece, as in "0,,5", makes stoi throw.
                for (std::string index; std::getline(list, index, ',');)
                    options.pressure_traces.push_back(std::stoi(index));
            } else if (arg == "--print-hits")
                print_hits = true;
            else
                return usage("unknown option " + arg);
        }
    } catch (const std::exception& error) {
        return usage(error.what());
    }
    if (out.empty()) return usage("--out is required");

    std::optional<std::filesystem::path> staged;
    try {
        if (demo >= 0) {
            // The demo history goes beside the output with its extension replaced, page.png
            // becoming page.history.json, and it takes the place of any --history given.
            staged = std::filesystem::path(out).replace_extension(".history.json");
            // Written through atomic_write_json, then handed to render through options.history
            // like any history file.
            twk::atomic_write_json(*staged,
                                   twk::snapshot::demo_history(demo, options.left_handed.value_or(false)));
            options.history = staged;
        }
        std::vector<twk::snapshot::NamedRect> hits;
        // Click targets are collected only for --print-hits; otherwise render receives nullptr.
        const QImage image = twk::snapshot::render(options, print_hits ? &hits : nullptr);
        // Targets go to stdout before the image is saved, so they appear even when saving fails.
        for (const auto& rect : hits)
            std::cout << rect.name << " " << rect.x1 << " " << rect.y1 << " " << rect.x2 << " " << rect.y2 << "\n";
        // The staged history is removed as soon as rendering ends, before saving, so a failed save
        // leaves none behind; the catch below removes it when rendering throws.
        if (staged) std::filesystem::remove(*staged);
        // QImage::save reports failure only through its return value, which becomes exit status 1.
        if (!image.save(QString::fromStdString(out), "PNG")) {
            std::cerr << "snapshot: cannot write " << out << "\n";
            return 1;
        }
    } catch (const std::exception& error) {
        if (staged) std::filesystem::remove(*staged);
        std::cerr << "snapshot: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
