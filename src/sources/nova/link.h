#pragma once

#include "core/channels.h"
#include "core/user_data.h"
#include "net/tcp_connection.h"
#include "sources/settings.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace twk {

struct NovaLinkOptions {
    EnvLookup env = getenv_value;
    std::chrono::milliseconds retry_delay{3000};
    // Connecting, and every receive until the handshake is done.
    std::chrono::milliseconds handshake_timeout{5000};
    // How long the frame loop waits for bytes before it looks around again.
    std::chrono::milliseconds frame_timeout{1000};
    // The process never stops the link; tests do, through this flag.
    const std::atomic<bool>* stop = nullptr;
};

// A handshake response larger than this is not a WebSocket server talking.
inline constexpr size_t MAX_HANDSHAKE_RESPONSE = 64 * 1024;

struct HandshakeResult {
    std::string status_line;
    // Bytes that came after the response's blank line: the start of the first frame.
    std::vector<std::uint8_t> leftover;
};

// Sends the opening handshake and reads the response up to its blank line. Throws "Nova closed
// during handshake" or "WebSocket handshake rejected: {status line}".
HandshakeResult websocket_handshake(TcpConnection& connection, const std::string& address, int port);

// Invalid UTF-8 sequences become U+FFFD, so text from the wire can always be parsed.
std::string utf8_lossy(std::string_view bytes);

// The link to the launch monitor, for the life of the process: discover, connect, read frames,
// queue every "shot" message while Nova shots are enabled, and after any failure report it,
// wait 3 seconds and start again from discovery.
void websocket_worker(Channels& channels, ShotSourceSettings& settings, const NovaLinkOptions& options = {});

// Runs websocket_worker on a detached thread that lives as long as the process.
void start_nova_link(Channels& channels, ShotSourceSettings& settings);

} // namespace twk
