/*
 * Checks how the Nova device's address is found. NOVA_IP and NOVA_PORT come first, then an mDNS
 * browse, then resolving a host name, and last a fixed fallback host. The environment and the
 * resolver are injected through DiscoveryOptions, and ConsoleCapture records the status lines each
 * path prints. The mDNS tests run a loopback Avahi daemon with avahi-publish. The last test drives
 * the link worker thread against a simulator process that is restarted on a new port.
 */
#include "helpers/child_process.h"
#include "helpers/link_worker.h"
#include "helpers/loopback.h"
#include "helpers/loopback_mdns.h"
#include "sources/nova/discovery.h"
#include "sources/nova/link.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace twk {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::ConsoleCapture;
using testing::env_of;
using testing::find_program;
using testing::LoopbackMdns;
using testing::MdnsLock;
using testing::settings_places_in;
using testing::TempDir;
using testing::wait_until;
using testing::write_file;

// A resolver that must not be asked: mDNS or NOVA_IP should have answered first.
std::optional<std::string> resolver_not_expected(const std::string& name) {
    // ADD_FAILURE records the failure but lets discovery go on, so the test still reports what was
    // returned.
    ADD_FAILURE() << "the resolver was asked for " << name;
    return std::nullopt;
}

TEST(NovaDiscovery, NovaIpIsUsedWithoutBrowsing) {
    struct Case {
        std::map<std::string, std::string> env;
        NovaEndpoint expected;
    };
    // Without NOVA_PORT the port is 2920. The port text may have surrounding spaces or a leading
    // plus, so " 2921 " gives 2921 and "+65535" gives the top port.
    const std::vector<Case> cases = {
        {{{"NOVA_IP", "127.0.0.1"}}, {"127.0.0.1", 2920}},
        {{{"NOVA_IP", "localhost"}, {"NOVA_PORT", " 2921 "}}, {"localhost", 2921}},
        {{{"NOVA_IP", "127.0.0.5"}, {"NOVA_PORT", "+65535"}}, {"127.0.0.5", 65535}},
    };
    for (const Case& c : cases) {
        ConsoleCapture console;
        DiscoveryOptions options;
        options.env = env_of(c.env);
        // Any fall-through to name resolution fails the test, which shows that NOVA_IP cuts
        // discovery short.
        options.resolve = resolver_not_expected;
        EXPECT_EQ(discover_nova_device(options), c.expected);
        EXPECT_EQ(console.lines(),
                  std::vector<std::string>{"[+] Using NOVA_IP environment variable: " + c.expected.address +
                                           ":" + std::to_string(c.expected.port)});
    }
}

TEST(NovaDiscovery, ANovaPortThatIsNoPortFailsTheAttempt) {
    // Text that is not a whole integer gets the first message. An integer outside 1 to 65535 gets
    // the second, even one too large for any integer type, so overflow is reported as a range
    // error rather than a parse error.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc", "NOVA_PORT is not an integer: 'abc'"},
        {"", "NOVA_PORT is not an integer: ''"},
        {"12.5", "NOVA_PORT is not an integer: '12.5'"},
        {"0", "NOVA_PORT is not a port number from 1 to 65535: '0'"},
        {"70000", "NOVA_PORT is not a port number from 1 to 65535: '70000'"},
        {"99999999999999999999", "NOVA_PORT is not a port number from 1 to 65535: '99999999999999999999'"},
    };
    for (const auto& [port, message] : cases) {
        DiscoveryOptions options;
        options.env = env_of({{"NOVA_IP", "127.0.0.1"}, {"NOVA_PORT", port}});
        try {
            discover_nova_device(options);
            // Reached only if nothing was thrown; an exception of any other type escapes and fails
            // the test.
            ADD_FAILURE() << "NOVA_PORT '" << port << "' was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST(NovaDiscovery, WithoutAvahiTheHostNameAndThenTheFallbackAreTried) {
    MdnsLock no_test_daemons; // nobody runs the loopback Avahi while this is held
    ConsoleCapture console;
    std::vector<std::string> asked;
    DiscoveryOptions options;
    options.env = env_of({});
    options.host_name = "range-nova.local";
    options.fallback_host = "127.0.0.2";
    // Records every name asked, so the test can check that the host name is the only lookup.
    options.resolve = [&](const std::string& name) -> std::optional<std::string> {
        asked.push_back(name);
        return "127.0.0.3";
    };
    EXPECT_EQ(discover_nova_device(options), (NovaEndpoint{"127.0.0.3", 2920}));
    EXPECT_EQ(asked, std::vector<std::string>{"range-nova.local"});
    const auto lines = console.lines();
    // One line comes from the failed browse, since no daemon answers, and one from the successful
    // resolve.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("[!] mDNS discovery note: ")) << lines[0];
    EXPECT_EQ(lines[1], "[+] Resolved range-nova.local: 127.0.0.3");

    // When the resolver answers nothing, the fallback host is returned with the default port.
    options.resolve = [](const std::string&) { return std::optional<std::string>(); };
    EXPECT_EQ(discover_nova_device(options), (NovaEndpoint{"127.0.0.2", 2920}));
    // The capture keeps the first call's two lines, so the second call adds just one line.
    EXPECT_EQ(console.lines().size(), 3u) << "a failed resolve is silent";
}

TEST(NovaDiscovery, TheSystemResolverAnswersForLocalhost) {
    EXPECT_EQ(resolve_ipv4("localhost"), "127.0.0.1");
}

class MdnsDiscovery : public ::testing::Test {
protected:
    // Every test in this fixture needs its own loopback mDNS daemon; without one, the fatal
    // failure in SetUp stops the test before its body runs.
    void SetUp() override {
        std::string problem;
        mdns = LoopbackMdns::start(problem);
        if (!mdns) GTEST_FAIL() << problem;
    }

    // Publishes a service named Range Nova with the given type and port through the loopback
    // daemon. It returns only after avahi-publish reports the service established, so discovery
    // never races the announcement.
    std::unique_ptr<ChildProcess> publish(const std::string& type, int port) {
        const auto program = find_program("avahi-publish");
        if (!program) throw std::runtime_error("mDNS tests need avahi-publish (Debian package avahi-utils)");
        auto child = std::make_unique<ChildProcess>(ChildProcess::Options{
            {*program, "-s", "Range Nova", type, std::to_string(port)}, mdns->child_env(), {}, false});
        if (!child->wait_for_output("Established under name"))
            throw std::runtime_error("avahi-publish did not announce: " + child->output());
        return child;
    }

    std::unique_ptr<LoopbackMdns> mdns;
};

TEST_F(MdnsDiscovery, AnAnnouncedServiceIsFoundWithItsLoopbackAddressAndPort) {
    // The returned process is held in a local for the whole test while discovery browses.
    const auto published = publish("_openlaunch-ws._tcp", 29231);
    ConsoleCapture console;
    DiscoveryOptions options;
    options.env = env_of({});
    options.resolve = resolver_not_expected;
    // The port comes from the announced service rather than the 2920 default, and the resolver is
    // never reached.
    EXPECT_EQ(discover_nova_device(options), (NovaEndpoint{"127.0.0.1", 29231}));
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{
                  "[+] Discovered Nova via mDNS (_openlaunch-ws._tcp.local.): 127.0.0.1:29231"});
}

TEST_F(MdnsDiscovery, OtherServicesAreNotMistakenForTheDevice) {
    const auto published = publish("_http._tcp", 29232);
    ConsoleCapture console;
    DiscoveryOptions options;
    options.env = env_of({});
    options.host_name = "range-nova.local";
    options.fallback_host = "127.0.0.9";
    options.resolve = [](const std::string&) { return std::optional<std::string>(); };
    // Only the _openlaunch-ws service type counts. With nothing else found, discovery falls
    // through to the host name and then to the fallback.
    EXPECT_EQ(discover_nova_device(options), (NovaEndpoint{"127.0.0.9", 2920}));
    EXPECT_TRUE(console.lines().empty()) << "the browse worked and simply found nothing";
}

// The whole way a golfer meets it: no NOVA_IP, the stand-in announced over mDNS, shots
// arriving, and the link finding the stand-in again after it was stopped and restarted.
TEST_F(MdnsDiscovery, TheLinkFindsTheStandInAndFollowsItsRestart) {
    TempDir dir;
    // Should discovery ever fall through, the resolver and the fallback stay on this machine.
    write_file(dir / "data" / SETTINGS_FILENAME,
               R"({"nova_host_name": "localhost", "nova_fallback_host": "127.0.0.1"})");
    ShotSourceSettings settings(settings_places_in(dir.path()));
    Channels channels;
    ConsoleCapture console;

    // Starts the simulator on port 0 so the system picks the port. It waits for both the listening
    // line and the announced line, then returns the process with the host:port text cut from the
    // listening line at its last 127.0.0.1.
    auto start_sim = [&] {
        auto sim = std::make_unique<ChildProcess>(ChildProcess::Options{
            {NOVA_SIM_BINARY, "--port", "0", "--seed", "3"}, mdns->child_env(), {}, true});
        const auto listening = sim->wait_for_output("listening on ws://");
        if (!listening || !sim->wait_for_output("announced as"))
            throw std::runtime_error("nova-sim did not come up: " + sim->output());
        return std::make_pair(std::move(sim), listening->substr(listening->rfind("127.0.0.1:")));
    };
    auto [sim, where] = start_sim();

    std::atomic<bool> stop{false};
    NovaLinkOptions options;
    options.env = env_of({});
    options.stop = &stop;
    // The worker runs discovery and the websocket link until stop is set; every check below goes
    // through the shared Channels.
    std::thread worker([&] { websocket_worker(channels, settings, options); });

    // Waits for the status to show a connection to that exact host:port, so a status left from the
    // old simulator does not pass.
    auto connected_to = [&](const std::string& host) {
        return wait_until([&] {
            const NovaStatus status = channels.nova_status.get();
            return status.connected && status.host == host;
        });
    };
    EXPECT_TRUE(connected_to(where));
    EXPECT_TRUE(console.has_line("[+] Discovered Nova via mDNS (_openlaunch-ws._tcp.local.): " + where));
    // The shot line is written only after the simulator reports a connected client.
    ASSERT_TRUE(sim->wait_for_output("connected"));
    sim->write_line("shot");
    auto shot = channels.shot_queue.get_for(15s);
    ASSERT_TRUE(shot);
    EXPECT_EQ((*shot)["type"], "shot");

    sim->stop();
    EXPECT_TRUE(wait_until([&] { return !channels.nova_status.get().connected; }));
    // The restart gets a new system-chosen port, so connecting to it shows that the worker browsed
    // again instead of reusing the old endpoint.
    auto [restarted, new_where] = start_sim();
    EXPECT_TRUE(connected_to(new_where));
    ASSERT_TRUE(restarted->wait_for_output("connected"));
    restarted->write_line("shot");
    shot = channels.shot_queue.get_for(15s);
    ASSERT_TRUE(shot);
    EXPECT_TRUE((*shot)["open_golf_coach"].is_object());

    EXPECT_TRUE(console.has_line("[+] Discovered Nova via mDNS (_openlaunch-ws._tcp.local.): " + new_where));
    // stop is set before join so the worker's loop can end.
    stop = true;
    worker.join();
}

} // namespace
} // namespace twk
