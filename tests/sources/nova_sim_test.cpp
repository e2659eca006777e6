/*
 * Tests the simulator's shot model directly: every shot carries all the sections and keys, the
 * sections agree with each other, and the numbers follow each club profile with a realistic
 * spread. The NovaSimProgram fixture then runs the real simulator binary on an ephemeral loopback
 * port. It points the link at that port and drives the simulator through commands on its standard
 * input. The fixture watches the simulator's output for connections and the captured console for
 * the link's error lines. A last test checks that bad command lines exit with status 2 and print
 * usage.
 */
#include "analytics/plausibility.h"
#include "helpers/child_process.h"
#include "helpers/link_worker.h"
#include "helpers/loopback.h"
#include "records/shot_record.h"
#include "shot_model.h"
#include "sources/nova/link.h"
#include "support/test_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <thread>

namespace twk {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::ConsoleCapture;
using testing::env_of;
using testing::LinkWorkerTest;
using testing::TempDir;
using testing::wait_until;

// Takes the vector by value, so sorting does not touch the caller's data. For an even count it
// returns the upper of the two middle values, for example index 150 of 300.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

TEST(NovaSimShots, CarryTheLaunchMonitorsWholeShape) {
    // A fixed seed makes the generated shots the same on every run. Each club gets five shots.
    sim::ShotModel model(11);
    std::set<std::string> ids;
    // last_time is not reset between clubs, so timestamps must rise strictly across the whole run.
    std::int64_t last_time = 0;
    for (const sim::ClubProfile& club : sim::club_profiles()) {
        for (int i = 0; i < 5; ++i) {
            const Json shot = model.next_shot(club);
            SCOPED_TRACE(club.name + " " + dump_json(shot, -1));
            EXPECT_EQ(shot["type"], "shot");
            // insert reports false in .second when the id was already present, which marks a
            // duplicate.
            EXPECT_TRUE(ids.insert(shot["shotId"].get<std::string>()).second) << "shot ids are unique";
            EXPECT_GT(shot["timestamp_ns"].get<std::int64_t>(), last_time);
            last_time = shot["timestamp_ns"].get<std::int64_t>();
            // These keys are checked in the shot's own section, the next list in the coach
            // section, and the third in the US-units section.
            for (const char* key : {"ball_speed_meters_per_second", "vertical_launch_angle_degrees",
                                    "horizontal_launch_angle_degrees", "total_spin_rpm", "spin_axis_degrees"})
                EXPECT_TRUE(shot_value(shot, key)) << key;
            for (const char* key :
                 {"carry_distance_meters", "total_distance_meters", "offline_distance_meters",
                  "club_speed_meters_per_second", "smash_factor", "backspin_rpm", "sidespin_rpm",
                  "descent_angle_degrees", "hang_time_seconds", "apex_height_meters",
                  "distance_efficiency_percent", "dynamic_loft_degrees", "angle_of_attack_degrees",
                  "face_closure_rate_dps"})
                EXPECT_TRUE(coach_value(shot, key)) << key;
            for (const char* key :
                 {"carry_distance_yards", "total_distance_yards", "offline_distance_yards", "ball_speed_mph",
                  "club_speed_mph", "peak_height_yards", "apex_height_feet"})
                EXPECT_TRUE(us_value(shot, key)) << key;

            // Handed values read from either side describe the same swing.
            const Json& coach = *coach_section(shot);
            for (const char* key :
                 {"club_path_degrees", "club_face_to_path_degrees", "club_face_to_target_degrees"}) {
                // For each of these angles, the reading with true must be the exact negation of
                // the reading with false.
                EXPECT_EQ(handed_number(&coach.at(key), true), -*handed_number(&coach.at(key), false)) << key;
            }
            const auto right_name = handed_text(&coach.at("shot_name"), false);
            const auto left_name = handed_text(&coach.at("shot_name"), true);
            ASSERT_TRUE(right_name && left_name);
            // Only a Draw under the false reading is checked to read as a Fade under true; other
            // shot names are only required to exist.
            if (right_name->find("Draw") != std::string::npos) {
                EXPECT_NE(left_name->find("Fade"), std::string::npos);
            }
            EXPECT_TRUE(handed_text(&coach.at("shot_rank"), false));
            EXPECT_TRUE(coach.at("shot_color_rgb").is_object());
            EXPECT_TRUE(us_section(shot)->at("optimal_maximum_distance_yards").is_object());

            // The imperial copies agree with the SI values.
            EXPECT_NEAR(*us_value(shot, "ball_speed_mph"),
                        *shot_value(shot, "ball_speed_meters_per_second") * 2.236936, 0.02);
            // 1.09361 yards per metre, with an absolute tolerance of 0.02 yards.
            EXPECT_NEAR(*us_value(shot, "carry_distance_yards"),
                        *coach_value(shot, "carry_distance_meters") * 1.09361, 0.02);
            EXPECT_GT(*us_value(shot, "total_distance_yards"), *us_value(shot, "carry_distance_yards"));
            // Ball speed, smash and club speed agree the way the device's own model derives them.
            OgcModelSync sync;
            EXPECT_TRUE(sync.verify_ogc_model_sync(shot));
        }
    }
}

TEST(NovaSimShots, NumbersDependOnTheClubAndSpreadLikeRealSwings) {
    // 300 shots per club under a fixed seed keep the medians and extremes stable from run to run.
    sim::ShotModel model(2024);
    // Starting far above any real carry lets the first club pass the ordering check.
    double previous_carry = 1e9;
    for (const sim::ClubProfile& club : sim::club_profiles()) {
        std::vector<double> carries, speeds, spins, offlines;
        std::set<std::string> ranks;
        for (int i = 0; i < 300; ++i) {
            const Json shot = model.next_shot(club);
            carries.push_back(*us_value(shot, "carry_distance_yards"));
            speeds.push_back(*us_value(shot, "ball_speed_mph"));
            spins.push_back(*shot_value(shot, "total_spin_rpm"));
            offlines.push_back(*us_value(shot, "offline_distance_yards"));
            ranks.insert(*handed_text(&coach_section(shot)->at("shot_rank"), false));
        }
        SCOPED_TRACE(club.name);
        const double carry = median(carries);
        // This relies on club_profiles() listing clubs from the longest carry to the shortest.
        EXPECT_LT(carry, previous_carry) << "each club down the bag carries shorter";
        previous_carry = carry;
        // Tolerances scale with the profile: a 150-yard profile accepts a median carry from 138 to
        // 162. Ball speed gets 5% and spin 10%.
        EXPECT_NEAR(carry, club.carry_yards, club.carry_yards * 0.08);
        EXPECT_NEAR(median(speeds), club.ball_speed_mph, club.ball_speed_mph * 0.05);
        EXPECT_NEAR(median(spins), club.spin_rpm, club.spin_rpm * 0.1);
        const auto [slowest, fastest] = std::minmax_element(speeds.begin(), speeds.end());
        // The spread between the slowest and fastest swing must exceed 5% of the profile speed,
        // and no swing may exceed the profile speed by 15% or more.
        EXPECT_GT(*fastest - *slowest, club.ball_speed_mph * 0.05) << "swings differ";
        EXPECT_LT(*fastest, club.ball_speed_mph * 1.15);
        // Offline distances must land on both sides of zero, so the misses go both left and right
        // of the target line.
        EXPECT_GT(*std::max_element(offlines.begin(), offlines.end()), 0.0);
        EXPECT_LT(*std::min_element(offlines.begin(), offlines.end()), 0.0);
        EXPECT_GE(ranks.size(), 2u);
    }
}

// The real stand-in binary talking to the real link over loopback.
class NovaSimProgram : public LinkWorkerTest {
protected:
    void start(std::vector<std::string> extra = {}) {
        // Port 0 lets the system pick a free port, and mDNS is off because the link is given the
        // address directly. Any extra arguments are appended after these defaults.
        std::vector<std::string> argv = {NOVA_SIM_BINARY, "--no-mdns", "--port", "0", "--seed", "5"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        sim = std::make_unique<ChildProcess>(ChildProcess::Options{argv, {}, {}, true});
        const auto listening = sim->wait_for_output("listening on ws://127.0.0.1:");
        ASSERT_TRUE(listening) << sim->output();
        // Everything after the last colon of the announced line is taken as the port.
        const std::string port = listening->substr(listening->rfind(':') + 1);
        NovaLinkOptions options;
        options.env = env_of({{"NOVA_IP", "127.0.0.1"}, {"NOVA_PORT", port}});
        // Short retry and frame timeouts let the reconnect tests finish quickly.
        options.retry_delay = 100ms;
        options.frame_timeout = 100ms;
        run_link(options);
    }

    size_t connections() const {
        const std::string all = sim->output();
        size_t count = 0;
        // Each occurrence of " connected\n" in the simulator's output counts as one accepted
        // connection, and the search resumes one character past the last match.
        for (size_t at = all.find(" connected\n"); at != std::string::npos;
             at = all.find(" connected\n", at + 1))
            ++count;
        return count;
    }

    // sim is declared after console, so the child process is destroyed before the capture ends.
    ConsoleCapture console;
    std::unique_ptr<ChildProcess> sim;
};

TEST_F(NovaSimProgram, SendsShotsPingsAndNoiseThatTheLinkHandles) {
    start();
    ASSERT_TRUE(wait_until([&] { return connections() == 1; })) << sim->output();
    // "garbage" and "array" send noise the link must tolerate. "ping hello" must bring back a pong
    // that the simulator logs as ": hello".
    for (const char* command : {"status", "garbage", "array", "ping hello", "shots 2"})
        sim->write_line(command);

    EXPECT_TRUE(sim->wait_for_output(": hello")) << "the pong came back: " << sim->output();
    std::vector<Json> shots;
    ASSERT_TRUE(wait_until([&] {
        // Drains whatever is queued on each poll until exactly two shots have arrived.
        while (auto shot = channels.shot_queue.try_get())
            shots.push_back(*shot);
        return shots.size() == 2;
    }));
    EXPECT_NE(shots[0]["shotId"], shots[1]["shotId"]);
    EXPECT_TRUE(us_value(shots[0], "carry_distance_yards"));
    // No "[!]" error lines and still a single connection show that the noise caused no reconnect.
    EXPECT_EQ(console.count_lines_starting("[!]"), 0u);
    EXPECT_EQ(connections(), 1u);
}

TEST_F(NovaSimProgram, BrokenFramesOnRequestMakeTheLinkReconnect) {
    start();
    ASSERT_TRUE(wait_until([&] { return connections() == 1; })) << sim->output();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"huge", "Nova sent a frame of 9223372036854775808 bytes, more than the 16777216 this link accepts"},
        {"truncate", "Nova closed the connection"},
        {"close", "Nova sent close frame"},
    };
    // Each broken frame must log its own error and cause one more connection, so after case i the
    // count is i + 2.
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [command, error] = cases[i];
        sim->write_line(command);
        EXPECT_TRUE(console.wait_for_line("[!] WebSocket error: " + error + ". Reconnecting in 0.1s..."))
            << command;
        EXPECT_TRUE(wait_until([&] { return connections() == i + 2; })) << command << "\n" << sim->output();
    }
    // After three forced reconnects, a shot must still reach the queue.
    sim->write_line("shot");
    EXPECT_TRUE(channels.shot_queue.get_for(15s));
}

TEST_F(NovaSimProgram, ARejectingSimulatorShowsTheStatusLine) {
    // With --reject the handshake fails, and the link reports the HTTP status line and retries.
    start({"--reject"});
    EXPECT_TRUE(console.wait_for_line("[!] WebSocket error: WebSocket handshake rejected: HTTP/1.1 400 Bad "
                                      "Request. Reconnecting in 0.1s..."));
}

TEST(NovaSimUsage, BadOptionsEndWithStatusTwo) {
    for (const std::vector<std::string>& argv :
         std::vector<std::vector<std::string>>{{NOVA_SIM_BINARY, "--club", "Putter"},
                                               {NOVA_SIM_BINARY, "--port", "x"},
                                               {NOVA_SIM_BINARY, "--bogus"}}) {
        // Each command line must end by itself. stop() then returns the wait status, which must be
        // a normal exit with code 2, and the output must contain the usage text.
        ChildProcess sim({argv, {}, {}, false});
        ASSERT_TRUE(wait_until([&] { return !sim.running(); }));
        const int status = sim.stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << argv[1] << ": " << sim.output();
        EXPECT_NE(sim.output().find("usage: nova-sim"), std::string::npos);
    }
}

} // namespace
} // namespace twk
