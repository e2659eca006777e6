#include "core/user_data.h"
#include "helpers/child_process.h"
#include "helpers/loopback.h"
#include "helpers/loopback_mdns.h"
#include "sources/settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <regex>

namespace twk {
namespace {

using testing::ChildProcess;
using testing::LoopbackMdns;
using testing::TempDir;
using testing::wait_until;
using testing::write_file;
namespace fs = std::filesystem;
using testing::stored_shots;

// The stand-in's shot ids, in the order it sent them.
std::vector<std::string> sent_shot_ids(const ChildProcess& sim) {
    static const std::regex line(R"(\[sim\] shot (\S+) \(.*-> sent to 1 client)");
    std::vector<std::string> ids;
    const std::string output = sim.output();
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator();
         ++it)
        ids.push_back((*it)[1]);
    return ids;
}

// The golfer's way in: nova-sim running on loopback, the application started without
// NOVA_IP, the stand-in found over mDNS, and every shot it sends stamped into the history file,
// also after the stand-in was stopped and started again.
TEST(NovaIntoTheApplication, ShotsFromTheStandInLandStampedInTheHistory) {
    std::string problem;
    const auto mdns = LoopbackMdns::start(problem);
    ASSERT_TRUE(mdns) << problem;

    TempDir dir;
    const fs::path data = dir / "home" / ".local" / "share" / "tarnwick";
    const fs::path history = data / HISTORY_NAME;
    // Were discovery ever to fall through, the host name and the fallback stay on this machine.
    write_file(data / SETTINGS_FILENAME,
               R"({"nova_host_name": "localhost", "nova_fallback_host": "127.0.0.1"})");

    auto start_sim = [&] {
        auto sim = std::make_unique<ChildProcess>(
            ChildProcess::Options{{NOVA_SIM_BINARY, "--port", "0"}, mdns->child_env(), {}, true});
        if (!sim->wait_for_output("announced as")) throw std::runtime_error("nova-sim: " + sim->output());
        return sim;
    };
    auto sim = start_sim();

    auto env = mdns->child_env();
    env["HOME"] = (dir / "home").string();
    env["QT_QPA_PLATFORM"] = "offscreen";
    env["TWK_SKIP_SPLASH"] = "1";
    ChildProcess app(
        {{TARNWICK_APP_BINARY, "--no-splash"},
         env,
         {"NOVA_IP", "NOVA_PORT", "XDG_DATA_HOME", "TWK_SHOT_SOURCE", "TWK_SHOT_SOURCE_FILE", "TWK_GSPRO_DB"},
         false});

    ASSERT_TRUE(sim->wait_for_output("connected", std::chrono::seconds(30))) << app.output();
    EXPECT_NE(app.output().find("[+] Discovered Nova via mDNS (_openlaunch-ws._tcp.local.): 127.0.0.1:"),
              std::string::npos)
        << app.output();
    sim->write_line("shots 3");
    ASSERT_TRUE(wait_until([&] { return stored_shots(history).size() == 3; })) << app.output();

    // Killed, not asked to stop: the link must notice a peer that vanished without a goodbye.
    sim->stop(SIGKILL);
    std::vector<std::string> ids = sent_shot_ids(*sim);
    sim = start_sim();
    ASSERT_TRUE(sim->wait_for_output("connected", std::chrono::seconds(30))) << app.output();
    sim->write_line("shots 2");
    ASSERT_TRUE(wait_until([&] { return stored_shots(history).size() == 5; })) << app.output();
    for (const std::string& id : sent_shot_ids(*sim))
        ids.push_back(id);

    const std::vector<Json> shots = stored_shots(history);
    ASSERT_EQ(ids.size(), 5u);
    const std::regex time_of_day("(0[1-9]|1[0-2]):[0-5][0-9] (AM|PM)");
    const std::regex colour("#[0-9A-F]{6}");
    for (size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE(dump_json(shots[i], -1));
        EXPECT_EQ(shots[i]["shotId"], ids[i]);
        EXPECT_EQ(shots[i]["type"], "shot");
        EXPECT_EQ(shots[i]["club"], "7 Iron");
        EXPECT_TRUE(std::regex_match(shots[i]["club_color"].get<std::string>(), colour));
        EXPECT_TRUE(std::regex_match(shots[i]["timestamp"].get<std::string>(), time_of_day));
        EXPECT_TRUE(shots[i]["open_golf_coach"]["us_customary_units"].contains("carry_distance_yards"));
    }
    EXPECT_EQ(app.output().find("Resolved localhost"), std::string::npos)
        << "mDNS found the stand-in each time";
}

} // namespace
} // namespace twk
