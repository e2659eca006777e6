/*
 * Runs a private D-Bus system bus and a loopback-only avahi-daemon under MDNS_TEST_DIR for the
 * mDNS tests. A global gtest environment points this process's DBUS_SYSTEM_BUS_ADDRESS at that bus
 * before any test runs. start takes the cross-process lock, writes both configuration files,
 * starts the bus and waits for its socket, then starts Avahi and waits until a client sees it
 * running. The destructor stops the daemons in reverse order and removes the folder.
 */
#include "helpers/loopback_mdns.h"

#include "helpers/loopback.h"
#include "support/test_support.h"

#include <avahi-client/client.h>
#include <avahi-common/simple-watch.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace twk::testing {

namespace fs = std::filesystem;

namespace {

// Every test in this suite talks to the test bus, never to the machine's own: a browse can
// then only ever reach the loopback-only Avahi below (or fail because it is not running).
class TestBusEnvironment : public ::testing::Environment {
public:
    // The 1 overwrites any address already set, so libdbus in this process can only reach the test
    // bus.
    void SetUp() override { ::setenv("DBUS_SYSTEM_BUS_ADDRESS", MDNS_TEST_BUS, 1); }
};

// Registering during static initialisation adds the environment before the tests run; gtest takes
// ownership of the object.
[[maybe_unused]] const ::testing::Environment* const test_bus =
    ::testing::AddGlobalTestEnvironment(new TestBusEnvironment);

// The listen path is the socket named by MDNS_TEST_BUS, and the policy lets any user own names and
// send anything on this private bus.
const char* BUS_CONFIG = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/tmp/twk-mdns-test/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

std::string avahi_config() {
    return "[server]\n"
           "host-name=twk-test-" +
           std::to_string(::getpid()) +
           "\n"
           "domain-name=local\n"
           "use-ipv4=yes\n"
           "use-ipv6=no\n"
           "allow-interfaces=lo\n"
           "enable-dbus=yes\n"
           "[wide-area]\n"
           "enable-wide-area=no\n"
           "[publish]\n"
           "publish-hinfo=no\n"
           "publish-workstation=no\n"
           "[reflector]\n"
           "enable-reflector=no\n";
}

bool avahi_running() {
    // The client connects through DBUS_SYSTEM_BUS_ADDRESS, so this asks the test bus. A null
    // client, or any state other than running, counts as not running.
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    int error = 0;
    AvahiClient* client = avahi_client_new(avahi_simple_poll_get(poll), static_cast<AvahiClientFlags>(0),
                                           nullptr, nullptr, &error);
    const bool running = client != nullptr && avahi_client_get_state(client) == AVAHI_CLIENT_S_RUNNING;
    if (client != nullptr) avahi_client_free(client);
    avahi_simple_poll_free(poll);
    return running;
}

} // namespace

std::unique_ptr<LoopbackMdns> LoopbackMdns::start(std::string& problem) {
    const auto bus_program = find_program("dbus-daemon");
    const auto avahi_program = find_program("avahi-daemon");
    if (!bus_program) {
        problem = "mDNS tests need dbus-daemon, which is not installed (Debian package dbus-daemon)";
        return nullptr;
    }
    if (!avahi_program) {
        problem = "mDNS tests need avahi-daemon, which is not installed (Debian package avahi-daemon)";
        return nullptr;
    }
    if (::geteuid() != 0) {
        problem = "mDNS tests must run as root: avahi-daemon keeps its pid file under /run/avahi-daemon";
        return nullptr;
    }

    // Constructing LoopbackMdns constructs its MdnsLock, which blocks until no other process holds
    // the lock. Every early return after this destroys mdns, which stops whatever was started and
    // releases the lock.
    std::unique_ptr<LoopbackMdns> mdns(new LoopbackMdns);
    if (!mdns->lock_.held()) {
        problem = "cannot take the lock /tmp/twk-mdns-test.lock";
        return nullptr;
    }
    const fs::path dir = MDNS_TEST_DIR;
    fs::create_directories(dir);
    // A socket left over from an earlier run would end the wait below before the new bus is up.
    fs::remove(dir / "system_bus_socket");
    write_file(dir / "bus.conf", BUS_CONFIG);
    write_file(dir / "avahi-daemon.conf", avahi_config());

    mdns->bus_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        {*bus_program, "--config-file=" + (dir / "bus.conf").string(), "--nofork", "--nopidfile"},
        {},
        {},
        false});
    // The wait also ends when the daemon exits. The second running() check tells a started bus
    // from one that died, and a dead bus's output goes into problem.
    if (!wait_until([&] { return fs::exists(dir / "system_bus_socket") || !mdns->bus_->running(); }) ||
        !mdns->bus_->running()) {
        problem = "dbus-daemon did not start: " + mdns->bus_->output();
        return nullptr;
    }
    // Avahi also gets the test bus address in its own environment.
    mdns->avahi_ = std::make_unique<ChildProcess>(
        ChildProcess::Options{{*avahi_program, "-f", (dir / "avahi-daemon.conf").string(), "--no-chroot",
                               "--no-drop-root", "--no-rlimits"},
                              {{"DBUS_SYSTEM_BUS_ADDRESS", MDNS_TEST_BUS}},
                              {},
                              false});
    if (!wait_until([&] { return avahi_running() || !mdns->avahi_->running(); }) ||
        !mdns->avahi_->running()) {
        problem = "avahi-daemon did not start: " + mdns->avahi_->output();
        return nullptr;
    }
    return mdns;
}

// Avahi stops first, while the bus it uses is still up. Errors from removing the folder are
// ignored.
LoopbackMdns::~LoopbackMdns() {
    avahi_.reset();
    bus_.reset();
    std::error_code error;
    fs::remove_all(MDNS_TEST_DIR, error);
}

MdnsLock::MdnsLock() {
    fd_ = ::open("/tmp/twk-mdns-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_EX waits for any other holder. If open or flock fails, fd_ ends at -1 and held() is
    // false.
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

MdnsLock::~MdnsLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

} // namespace twk::testing
