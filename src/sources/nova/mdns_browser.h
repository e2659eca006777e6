#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace twk {

struct ServiceAddress {
    std::string address; // dotted IPv4
    int port = 0;
    bool operator==(const ServiceAddress&) const = default;
};

class MdnsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Browses for one DNS-SD service type (such as "_openlaunch-ws._tcp.local.") through the
// system's Avahi daemon. Avahi calls back on a thread of its own; the callbacks only record
// the first IPv4 address and port resolved, which the owner polls. Closing is destroying.
class MdnsBrowser {
public:
    // Throws MdnsError with Avahi's own text when the daemon cannot be reached.
    explicit MdnsBrowser(const std::string& service_type);
    ~MdnsBrowser();
    MdnsBrowser(const MdnsBrowser&) = delete;
    MdnsBrowser& operator=(const MdnsBrowser&) = delete;

    std::optional<ServiceAddress> found() const;
    // Avahi's text when the browse or the daemon connection failed after it started.
    std::optional<std::string> failure() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// "_x._tcp.local." becomes ("_x._tcp", "local").
std::pair<std::string, std::string> split_service_type(const std::string& service_type);

} // namespace twk
