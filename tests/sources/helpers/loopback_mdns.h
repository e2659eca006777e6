#pragma once

#include "helpers/child_process.h"

#include <map>
#include <memory>
#include <string>

namespace twk::testing {

// The bus every test process of this suite uses as its system bus. libdbus reads the address
// once per process and avahi-daemon keeps a single pid file, so the place is fixed and a lock
// file lets only one test at a time (in any process) run the daemons there.
inline constexpr const char* MDNS_TEST_DIR = "/tmp/twk-mdns-test";
inline constexpr const char* MDNS_TEST_BUS = "unix:path=/tmp/twk-mdns-test/system_bus_socket";

// Held while a test needs to know who runs the test daemons: across processes, only one test
// at a time starts them, and a test that needs them absent can be sure they are.
class MdnsLock {
public:
    MdnsLock();
    ~MdnsLock();
    MdnsLock(const MdnsLock&) = delete;
    MdnsLock& operator=(const MdnsLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A private system bus and an avahi-daemon that uses the loopback interface only, so nothing
// is announced or browsed beyond this machine. Both are stopped when the object goes.
class LoopbackMdns {
public:
    // The running daemons, or nothing with problem saying what is missing or went wrong.
    static std::unique_ptr<LoopbackMdns> start(std::string& problem);
    ~LoopbackMdns();

    // What a child process needs to reach this Avahi.
    std::map<std::string, std::string> child_env() const {
        return {{"DBUS_SYSTEM_BUS_ADDRESS", MDNS_TEST_BUS}};
    }

private:
    LoopbackMdns() = default;
    MdnsLock lock_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> avahi_;
};

} // namespace twk::testing
