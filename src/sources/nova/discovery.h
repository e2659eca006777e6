#pragma once

#include "core/user_data.h"
#include "sources/nova/mdns_browser.h"
#include "sources/settings.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace twk {

inline constexpr int FALLBACK_NOVA_PORT = 2920;
inline constexpr const char* NOVA_SERVICE_TYPE = "_openlaunch-ws._tcp.local.";

using NovaEndpoint = ServiceAddress;

// The first IPv4 address the system resolver gives for a host name, if any.
std::optional<std::string> resolve_ipv4(const std::string& host_name);

struct DiscoveryOptions {
    EnvLookup env = getenv_value;
    // The device's .local name, asked of the system resolver when mDNS found nothing.
    std::string host_name = DEFAULT_NOVA_HOST_NAME;
    // Where the device is assumed to be when nothing else worked.
    std::string fallback_host = DEFAULT_FALLBACK_NOVA_HOST;
    // The system resolver; replaceable so that a test never sends a query off this machine.
    std::function<std::optional<std::string>(const std::string&)> resolve = resolve_ipv4;
    // The browse is polled this many times, this far apart (about 2 seconds in all).
    int browse_polls = 20;
    std::chrono::milliseconds poll_interval{100};
};

// Where to find the launch monitor right now: NOVA_IP (with NOVA_PORT), else an mDNS browse,
// else the .local host name through the system resolver, else the fallback address. Throws
// only when NOVA_IP is set and NOVA_PORT is not a usable port number.
NovaEndpoint discover_nova_device(const DiscoveryOptions& options);

// NOVA_PORT as a port number: an integer (blanks around it allowed) from 1 to 65535.
int parse_nova_port(const std::string& text);

} // namespace twk
