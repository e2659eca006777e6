/*
 * Decides from the Host and Origin headers whether a request should be served. parse_authority
 * splits a host[:port] text, handling userinfo and bracketed IPv6. is_cross_origin compares an
 * http Origin's authority with Host, and treats an explicit cross-site fetch marker as
 * cross-origin. HostGuard admits a Host that names loopback or one of the machine's own names;
 * that list comes from a source such as machine_host_names, is brought to one canonical spelling,
 * and is refetched after NAMES_KEPT_FOR.
 */
#include "overlay/request_guards.h"

#include "core/text.h"
#include "overlay/obs_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <boost/asio/ip/address.hpp>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace twk::overlay {

namespace {

// Empty text means no port and still sets ok. A non-digit, or a value past 65535, clears ok. The
// bound is checked after every digit so the value cannot wrap: "65536" fails on its last digit,
// and "080" gives 80.
std::optional<unsigned> parse_port(std::string_view digits, bool& ok) {
    ok = true;
    if (digits.empty()) return std::nullopt;
    unsigned port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            ok = false;
            return std::nullopt;
        }
        port = port * 10 + static_cast<unsigned>(c - '0');
        if (port > 65535) {
            ok = false;
            return std::nullopt;
        }
    }
    return port;
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The one spelling of a name or address that two mentions of it are compared in.
std::string canonical_name(std::string name) {
    // Lowercases, trims, strips IPv6 brackets and a trailing dot. A valid IP address is rewritten
    // in its standard form, and an IPv6 scope is dropped, so "[::0001]" and "::1%2" both compare
    // as "::1".
    name = to_lower_ascii(trim(name));
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    if (!name.empty() && name.back() == '.') name.pop_back();
    boost::system::error_code error;
    boost::asio::ip::address address = boost::asio::ip::make_address(name, error);
    if (error) return name;
    if (address.is_v6()) {
        boost::asio::ip::address_v6 v6 = address.to_v6();
        v6.scope_id(0);
        return v6.to_string();
    }
    return address.to_string();
}

bool is_loopback_name(const std::string& name) {
    if (name == "localhost" || ends_with(name, ".localhost")) return true;
    boost::system::error_code error;
    const boost::asio::ip::address address = boost::asio::ip::make_address(name, error);
    if (error) return false;
    if (address.is_v4()) return address.to_v4().to_bytes()[0] == 127;
    const boost::asio::ip::address_v6 v6 = address.to_v6();
    if (v6.is_loopback()) return true;
    return v6.is_v4_mapped() &&
           boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_bytes()[0] == 127;
}

} // namespace

std::optional<Authority> parse_authority(std::string_view text) {
    std::string_view rest = text;
    // Userinfo ends at the last '@', so "a@b@host" keeps only "host".
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    Authority authority;
    std::string_view port_text;
    // Inside brackets the host is kept as written, and anything after ']' must be ':' plus a port.
    // For example, "[::1]:8080" gives host "::1" and port 8080.
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        authority.host = std::string(rest.substr(1, close - 1));
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port_text = after.substr(1);
        }
    } else {
        const std::size_t colon = rest.find(':');
        if (colon != std::string_view::npos) {
            // A second colon outside brackets, as in an unbracketed IPv6 address, makes the text
            // unparsable.
            if (rest.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
            port_text = rest.substr(colon + 1);
            rest = rest.substr(0, colon);
        }
        authority.host = std::string(rest);
    }
    bool ok = true;
    authority.port = parse_port(port_text, ok);
    if (!ok) return std::nullopt;
    authority.host = to_lower_ascii(authority.host);
    return authority;
}

bool is_cross_origin(const RequestHead& head) {
    // The browser's cross-site marker decides on its own, whatever Origin says.
    if (const auto site = head.field("Sec-Fetch-Site"); site && to_lower_ascii(*site) == "cross-site")
        return true;
    const std::optional<std::string> origin = head.field("Origin");
    // Without an Origin header, the request counts as same-origin.
    if (!origin) return false;
    const std::optional<std::string> host = head.field("Host");
    const std::size_t scheme_end = origin->find("://");
    if (scheme_end == std::string::npos) return true;
    // Only http origins can match; https, a missing scheme or a missing Host all count as
    // cross-origin.
    if (to_lower_ascii(origin->substr(0, scheme_end)) != "http" || !host) return true;
    std::string_view netloc = std::string_view(*origin).substr(scheme_end + 3);
    netloc = netloc.substr(0, netloc.find_first_of("/?#"));
    const std::optional<Authority> from = parse_authority(netloc);
    const std::optional<Authority> to = parse_authority(*host);
    if (!from || !to || from->host.empty() || to->host.empty()) return true;
    return from->host != to->host || from->port.value_or(80) != to->port.value_or(80);
}

HostGuard::HostGuard(NamesSource own_names) : source_(std::move(own_names)) {
    // Without a source, the machine's own names are used.
    if (!source_) source_ = machine_host_names;
}

bool HostGuard::allows(const RequestHead& head) {
    const std::size_t hosts = head.count("Host");
    // A request with no Host, or an empty Host value, is admitted; a repeated Host header is
    // refused.
    if (hosts == 0) return true;
    if (hosts > 1) return false;
    const std::string value = head.field("Host").value_or("");
    if (value.empty()) return true;
    const std::optional<Authority> authority = parse_authority(value);
    if (!authority || authority->host.empty()) return false;
    const std::string name = canonical_name(authority->host);
    return is_loopback_name(name) || is_own_name(name);
}

bool HostGuard::is_own_name(const std::string& name) {
    const std::lock_guard guard(lock_);
    const auto now = std::chrono::steady_clock::now();
    // The list is refetched under the lock when it has never been fetched or is at least
    // NAMES_KEPT_FOR old. fetched_at_ is set even after a failure, so the next attempt waits the
    // full period.
    if (!fetched_at_ || now - *fetched_at_ >= NAMES_KEPT_FOR) {
        names_.clear();
        try {
            for (const std::string& own : source_())
                if (const std::string canonical = canonical_name(own); !canonical.empty())
                    names_.push_back(canonical);
        } catch (...) {
            // Without a list only loopback names pass until the next look.
        }
        fetched_at_ = now;
    }
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

std::vector<std::string> machine_host_names() {
    std::vector<std::string> names;
    // Blank names and repeats are skipped.
    const auto add = [&names](std::string name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    };
    char host[256] = {};
    // Passing one byte less than the buffer leaves the last zeroed byte in place as a terminator.
    if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
        const std::string name(host);
        add(name);
        // The .local form is added unless the hostname already ends with it, compared without
        // regard to case.
        if (!ends_with(to_lower_ascii(name), ".local")) add(name + ".local");
    }
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
            // Interfaces without an address, or not up, are skipped. Only IPv4 and IPv6 addresses
            // are added, as text.
            if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) continue;
            char text[INET6_ADDRSTRLEN] = {};
            if (entry->ifa_addr->sa_family == AF_INET) {
                const auto* v4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
                if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) != nullptr) add(text);
            } else if (entry->ifa_addr->sa_family == AF_INET6) {
                const auto* v6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
                if (::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) != nullptr) add(text);
            }
        }
        ::freeifaddrs(interfaces);
    }
    return names;
}

} // namespace twk::overlay
