/*
 * Works out where the launch monitor's WebSocket server is. discover_nova_device tries four
 * sources in order: an address forced by the environment, an mDNS browse through MdnsBrowser, the
 * configured host name through a replaceable resolver, and finally a fixed fallback host. Only the
 * first two can give a port other than FALLBACK_NOVA_PORT. The browse turns every discovery error
 * into a console note, so the later steps still run.
 */
#include "sources/nova/discovery.h"

#include "core/text.h"

#include <arpa/inet.h>
#include <charconv>
#include <netdb.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>

namespace twk {

int parse_nova_port(const std::string& text) {
    const std::string value = trim(text);
    const char* first = value.data();
    const char* last = value.data() + value.size();
    // A leading plus is allowed because from_chars rejects one; "+80" gives 80, while "+" alone
    // leaves nothing to parse and fails as not an integer.
    if (first != last && *first == '+') ++first;
    long long port = 0;
    const auto [end, error] = std::from_chars(first, last, port);
    if (value.empty() || error == std::errc::invalid_argument || end != last)
        throw std::runtime_error("NOVA_PORT is not an integer: '" + text + "'");
    // On overflow from_chars still moves end past the digits, so 99999999999999999999 reaches this
    // range message rather than the integer one; "0" and "-5" also land here.
    if (error == std::errc::result_out_of_range || port < 1 || port > 65535)
        throw std::runtime_error("NOVA_PORT is not a port number from 1 to 65535: '" + text + "'");
    return static_cast<int>(port);
}

std::optional<std::string> resolve_ipv4(const std::string& host_name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host_name.c_str(), nullptr, &hints, &result) != 0 || result == nullptr)
        return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    // Only the first result is used; with AF_INET as the family, its address is a sockaddr_in.
    const auto* address = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(result);
    if (!ok) return std::nullopt;
    return std::string(text);
}

namespace {

std::optional<NovaEndpoint> browse(const DiscoveryOptions& options) {
    try {
        MdnsBrowser browser(NOVA_SERVICE_TYPE);
        // With the defaults, 20 polls 100 ms apart give the daemon about two seconds, and a result
        // is returned as soon as the callback thread records it.
        for (int poll = 0; poll < options.browse_polls; ++poll) {
            if (auto found = browser.found()) return found;
            if (auto failure = browser.failure()) throw MdnsError(*failure);
            std::this_thread::sleep_for(options.poll_interval);
        }
        // A service resolved during the last pause still counts.
        return browser.found();
    } catch (const std::exception& error) {
        // Constructor errors and browse failures both end here, so an absent or broken mDNS daemon
        // costs only a log line before discovery moves on.
        console(std::string("[!] mDNS discovery note: ") + error.what());
    }
    return std::nullopt;
}

} // namespace

NovaEndpoint discover_nova_device(const DiscoveryOptions& options) {
    // NOVA_IP is taken verbatim without resolving or checking it, and a bad NOVA_PORT throws here
    // instead of falling back.
    if (const auto forced = options.env("NOVA_IP")) {
        const auto port_text = options.env("NOVA_PORT");
        const int port = port_text ? parse_nova_port(*port_text) : FALLBACK_NOVA_PORT;
        console("[+] Using NOVA_IP environment variable: " + *forced + ":" + std::to_string(port));
        return {*forced, port};
    }
    if (auto found = browse(options)) {
        console(std::string("[+] Discovered Nova via mDNS (") + NOVA_SERVICE_TYPE + "): " + found->address +
                ":" + std::to_string(found->port));
        return *found;
    }
    if (auto address = options.resolve(options.host_name)) {
        console("[+] Resolved " + options.host_name + ": " + *address);
        return {*address, FALLBACK_NOVA_PORT};
    }
    return {options.fallback_host, FALLBACK_NOVA_PORT};
}

} // namespace twk
