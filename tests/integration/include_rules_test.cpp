// The folders under src are layers: a file may include its own folder and the folders below
// it, never one beside or above it, and only the interface and report layers see Qt. The test
// reads every #include line, so a wrong include fails here, naming the file and the line,
// before it can grow into a link-order puzzle.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Folders = std::set<std::string>;

// What each folder may include besides itself.
const std::map<std::string, Folders> ALLOWED = {
    {"core", {}},
    {"records", {"core"}},
    {"analytics", {"core", "records"}},
    {"shots", {"core", "records", "analytics"}},
    {"net", {"core"}},
    {"sources", {"core", "net"}},
    {"pressure", {"core", "records", "analytics", "shots", "net", "sources"}},
    {"overlay", {"core", "records", "analytics", "shots", "net", "sources", "pressure"}},
    {"report", {"core", "records", "analytics", "shots", "net", "sources"}},
    {"ui", {"core", "records", "analytics", "shots", "net", "sources", "pressure", "overlay", "report"}},
    {"app",
     {"core", "records", "analytics", "shots", "net", "sources", "pressure", "overlay", "report", "ui"}},
};

const Folders QT_FOLDERS = {"ui", "app", "report"};

struct Violation {
    std::string where; // "src/analytics/aim.cpp:3"
    std::string what;
};

std::vector<Violation> violations_in(const fs::path& src) {
    static const std::regex project_include(R"(^\s*#\s*include\s*"([A-Za-z0-9_]+)/)");
    static const std::regex qt_include(R"(^\s*#\s*include\s*<Q)");
    std::vector<Violation> found;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        const std::string folder = entry.path().lexically_relative(src).begin()->string();
        const auto rules = ALLOWED.find(folder);
        const std::string name = "src/" + entry.path().lexically_relative(src).generic_string();
        if (rules == ALLOWED.end()) {
            found.push_back({name, "lies in a folder that has no place among the layers"});
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string where = name + ":" + std::to_string(number);
            std::smatch match;
            if (std::regex_search(line, match, project_include)) {
                const std::string target = match[1];
                if (target != folder && rules->second.count(target) == 0)
                    found.push_back({where, folder + " may not include " + target + ": " + line});
            } else if (std::regex_search(line, qt_include) && QT_FOLDERS.count(folder) == 0) {
                found.push_back({where, folder + " may not use Qt: " + line});
            }
        }
    }
    return found;
}

TEST(IncludeRules, EveryFolderIncludesOnlyTheLayersBelowIt) {
    const fs::path src = TWK_SOURCE_DIR;
    ASSERT_TRUE(fs::is_directory(src / "core")) << src;
    for (const Violation& violation : violations_in(src))
        ADD_FAILURE() << violation.where << ": " << violation.what;
}

} // namespace
