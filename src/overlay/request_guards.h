#pragma once

#include "overlay/http_request.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twk::overlay {

// The host and port of a Host header or of an origin's authority: the host lower-cased and
// without the brackets of an IPv6 literal. Nothing when it cannot be read (a port that is not a
// number up to 65535, an unbracketed IPv6 address, a bracket left open).
struct Authority {
    std::string host;
    std::optional<unsigned> port;
};
std::optional<Authority> parse_authority(std::string_view text);

// A write or a WebSocket upgrade sent by a page of another site: the browser says so
// (Sec-Fetch-Site "cross-site"), or the Origin it sent does not name the host the request was
// sent to. A request without an Origin is not a browser's cross-site request.
bool is_cross_origin(const RequestHead& head);

// Whether a Host header names this machine. A page on some other site can make a browser send
// requests here under a name that its own DNS points at this machine; refusing every name but
// our own keeps such a page from reading or writing the overlay state.
class HostGuard {
public:
    using NamesSource = std::function<std::vector<std::string>()>;
    static constexpr std::chrono::seconds NAMES_KEPT_FOR{3};

    explicit HostGuard(NamesSource own_names);

    // A request with no Host header at all passes: every browser sends one.
    bool allows(const RequestHead& head);

private:
    bool is_own_name(const std::string& name);

    NamesSource source_;
    std::mutex lock_;
    std::optional<std::chrono::steady_clock::time_point> fetched_at_;
    std::vector<std::string> names_;
};

} // namespace twk::overlay
