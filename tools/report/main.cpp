// Writes the CSV or PDF report of one session of a history file through the application's own
// report code, with the Index worked out over every session of the file and its trend read
// from the Index history beside it:
//   report --history FILE --out FILE.csv|FILE.pdf [--session N]
// N counts from 1 in the file's order; the last session by default.
#include "analytics/index.h"
#include "analytics/index_history.h"
#include "analytics/session_report.h"
#include "analytics/shot_list.h"
#include "core/json.h"
#include "core/user_data.h"
#include "report/session_pdf.h"

#include <QGuiApplication>
#include <iostream>

namespace {

int usage(const std::string& problem) {
    std::cerr << "report: " << problem << "\n"
              << "usage: report --history FILE --out FILE.csv|FILE.pdf [--session N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Read before Qt sees them: Qt takes "-session" as its own.
    const std::vector<std::string> args(argv + 1, argv + argc);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    std::filesystem::path history, out;
    std::optional<size_t> chosen;
    try {
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (i + 1 >= args.size()) return usage(arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == "--history")
                history = value;
            else if (arg == "--out")
                out = value;
            else if (arg == "--session")
                chosen = std::stoul(value);
            else
                return usage("unknown option " + arg);
        }
    } catch (const std::exception& error) {
        return usage(error.what());
    }
    if (history.empty() || out.empty()) return usage("--history and --out are required");
    const std::string extension = out.extension().string();
    if (extension != ".csv" && extension != ".pdf") return usage("--out must end in .csv or .pdf");

    try {
        const twk::Json document = twk::parse_json(twk::read_text_file(history.string()));
        const twk::Json* sessions = twk::find_member(document, "sessions");
        if (sessions == nullptr || !sessions->is_array() || sessions->empty())
            throw std::runtime_error("the history holds no sessions");
        const size_t index = chosen.value_or(sessions->size());
        if (index < 1 || index > sessions->size())
            throw std::runtime_error("no session " + std::to_string(index));
        const twk::Json& session = (*sessions)[index - 1];
        const twk::Json* left = twk::find_member(document, "is_left_handed");
        const bool left_handed = left != nullptr && left->is_boolean() && left->get<bool>();

        if (extension == ".csv") {
            twk::write_csv(session, out, left_handed);
        } else {
            twk::ShotRefs shots;
            for (const twk::Json& each : *sessions) {
                if (const twk::Json* list = twk::find_member(each, "shots")) {
                    const twk::ShotRefs some = twk::shot_refs(*list);
                    shots.insert(shots.end(), some.begin(), some.end());
                }
            }
            const twk::IndexResult result = twk::player_tarnwick_index(shots, left_handed);
            const auto trend = twk::index_history::trend(
                twk::index_history::load(history.parent_path() / twk::INDEX_HISTORY_NAME));
            const twk::report::ReportInputs inputs =
                twk::report::report_inputs(session, left_handed, &result, trend);
            twk::report::write_pdf(inputs, out, twk::report::load_font_faces());
        }
    } catch (const std::exception& error) {
        std::cerr << "report: " << error.what() << "\n";
        return 1;
    }
    std::cout << "[+] " << out.string() << "\n";
    return 0;
}
