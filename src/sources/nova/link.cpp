/*
 * Keeps a WebSocket connection to the launch monitor and feeds its shot messages into the shared
 * channels. websocket_worker loops over connect_once, which discovers the device, opens TCP, runs
 * websocket_handshake and then stays in frame_loop until an error or a stop request. Any error is
 * logged, nova_status is marked disconnected, and the cycle restarts after retry_delay. Frames are
 * answered (ping), ended on (close) or passed to take_message, which decodes them through
 * utf8_lossy and queues shot objects only while the settings enable Nova. The optional stop flag
 * is checked in every loop and pause.
 */
#include "sources/nova/link.h"

#include "core/named_thread.h"
#include "core/text.h"
#include "net/ws_frame.h"
#include "sources/nova/discovery.h"

#include <algorithm>
#include <openssl/evp.h>
#include <optional>
#include <thread>

namespace twk {

namespace {

constexpr std::string_view HEADER_END = "\r\n\r\n";
constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";

// Sixteen random bytes base64-encode to a 24-character key; together with the NUL that
// EVP_EncodeBlock writes, this fits the 32-byte buffer.
std::string handshake_key() {
    std::uint8_t raw[16];
    secure_random_bytes(raw);
    unsigned char encoded[32] = {};
    const int length = EVP_EncodeBlock(encoded, raw, sizeof raw);
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
}

// With no stop flag the link never stops, which is the case for start_nova_link.
bool stopping(const NovaLinkOptions& options) {
    return options.stop != nullptr && options.stop->load();
}

// Sleeps for the delay, but wakes early when a test asks the link to stop.
void pause(const NovaLinkOptions& options, std::chrono::milliseconds delay) {
    const auto until = std::chrono::steady_clock::now() + delay;
    while (!stopping(options)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return;
        // Sleeping in slices of at most 50 ms bounds how long a stop request waits; a 3000 ms
        // retry delay becomes about 60 naps.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(50)));
    }
}

// Formats milliseconds as seconds without trailing zeros. 3000 gives "3s". 1500 gives "1" + "." +
// "500" (1500 with its first digit cut), trimmed to "1.5s". 50 gives "0.050", trimmed to "0.05s";
// adding 1000 is what keeps the leading zeros.
std::string seconds_text(std::chrono::milliseconds delay) {
    if (delay.count() % 1000 == 0) return std::to_string(delay.count() / 1000) + "s";
    std::string text =
        std::to_string(delay.count() / 1000) + "." + std::to_string(delay.count() % 1000 + 1000).substr(1);
    while (text.ends_with('0'))
        text.pop_back();
    return text + "s";
}

// One message from the device. Anything that is not a JSON object of type "shot" is passed
// over without ending the connection.
void take_message(const std::vector<std::uint8_t>& payload, Channels& channels,
                  ShotSourceSettings& settings) {
    if (payload.empty()) return;
    Json message;
    try {
        // Invalid UTF-8 is replaced rather than rejected, so a stray byte does not cost a whole
        // shot message; malformed JSON is still dropped silently.
        message = parse_json(
            utf8_lossy(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size())));
    } catch (const std::exception&) {
        return;
    }
    if (!message.is_object()) return;
    const Json* type = find_member(message, "type");
    if (type == nullptr || as_string(*type) != "shot") return;
    // With the source "gspro" the same swing arrives as a GSPro row, so the device's copy is dropped.
    if (!settings.nova_enabled()) return;
    channels.shot_queue.put(std::move(message));
}

// Returns only when the stop flag is set. Every other way out is an exception, which
// websocket_worker treats as a reason to reconnect.
void frame_loop(TcpConnection& connection, ReceiveBuffer& buffer, Channels& channels,
                ShotSourceSettings& settings, const NovaLinkOptions& options) {
    while (!stopping(options)) {
        WsFrame frame;
        try {
            frame = read_ws_frame(buffer);
        } catch (const ReceiveTimeout&) {
            continue;
        }
        switch (frame.opcode) {
        case OPCODE_CLOSE:
            throw std::runtime_error("Nova sent close frame");
        case OPCODE_PING:
            try {
                // The pong echoes the ping's payload, and a failed send is rethrown with a fixed
                // message so the log names what failed.
                connection.send_all(make_ws_frame(frame.payload, OPCODE_PONG));
            } catch (const std::exception&) {
                throw std::runtime_error("failed to send pong");
            }
            break;
        // Every other opcode, pong and continuation frames included, is offered to take_message,
        // which ignores anything that is not a shot.
        default:
            take_message(frame.payload, channels, settings);
        }
    }
}

// The connection is an out-parameter so that websocket_worker owns it and can drop it after a
// failure at any step. Host name and fallback host are read from the settings on each attempt, so
// a saved change applies at the next reconnect.
void connect_once(Channels& channels, ShotSourceSettings& settings, const NovaLinkOptions& options,
                  std::optional<TcpConnection>& connection) {
    const EffectiveSettings current = settings.load_settings();
    DiscoveryOptions discovery;
    discovery.env = options.env;
    discovery.host_name = current.nova_host_name;
    discovery.fallback_host = current.nova_fallback_host;
    const NovaEndpoint device = discover_nova_device(discovery);
    const std::string where = device.address + ":" + std::to_string(device.port);

    console("[*] Connecting to OpenLaunch Nova at ws://" + where + "...");
    connection.emplace(TcpConnection::connect(device.address, device.port, options.handshake_timeout));
    // The handshake receives use the longer handshake timeout; only after the handshake succeeds
    // does the shorter frame timeout take over.
    connection->set_receive_timeout(options.handshake_timeout);
    HandshakeResult handshake = websocket_handshake(*connection, device.address, device.port);

    console("[+] Connected to Nova WebSocket on " + where + "!");
    // Status becomes connected only after a successful handshake, not when TCP connects.
    channels.nova_status.update([&](NovaStatus& status) {
        status.connected = true;
        status.host = where;
    });
    connection->set_receive_timeout(options.frame_timeout);
    // Bytes read past the handshake's blank line seed the buffer; otherwise a frame sent together
    // with the 101 response would be lost.
    ReceiveBuffer buffer(*connection, std::move(handshake.leftover));
    frame_loop(*connection, buffer, channels, settings, options);
}

} // namespace

// Copies well-formed sequences unchanged. For each lead byte, the first continuation byte gets a
// narrowed range that shuts out overlong forms, surrogates and code points past U+10FFFF; later
// continuation bytes must be 0x80 to 0xBF.
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        int need = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead == 0xE0) {
            need = 2;
            low = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            need = 2;
        } else if (lead == 0xED) {
            need = 2;
            high = 0x9F; // no surrogates
        } else if (lead == 0xF0) {
            need = 3;
            low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            need = 3;
        } else if (lead == 0xF4) {
            need = 3;
            high = 0x8F; // nothing above U+10FFFF
        } else {
            // C0, C1, F5 to FF and a stray continuation byte each become one replacement and
            // consume one byte.
            out += REPLACEMENT;
            ++i;
            continue;
        }
        size_t j = i + 1;
        int matched = 0;
        while (matched < need && j < n) {
            const auto c = static_cast<unsigned char>(bytes[j]);
            if (c < (matched == 0 ? low : 0x80) || c > (matched == 0 ? high : 0xBF)) break;
            ++j;
            ++matched;
        }
        if (matched == need)
            out.append(bytes.substr(i, j - i));
        else
            out += REPLACEMENT; // one replacement for the longest valid start of a sequence
        // Resuming at j rather than i + 1 matters. A truncated E2 82 followed by 'A' gives one
        // replacement and then 'A'. In E0 80, the 80 fails E0's narrowed range at once, so E0 and
        // 80 each get a replacement of their own.
        i = j;
    }
    return out;
}

HandshakeResult websocket_handshake(TcpConnection& connection, const std::string& address, int port) {
    const std::string request = "GET / HTTP/1.1\r\n"
                                "Host: " +
                                address + ":" + std::to_string(port) +
                                "\r\n"
                                "Upgrade: websocket\r\n"
                                "Connection: Upgrade\r\n"
                                "Sec-WebSocket-Key: " +
                                handshake_key() +
                                "\r\n"
                                "Sec-WebSocket-Version: 13\r\n"
                                "\r\n";
    connection.send_all(std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()));

    std::string response;
    size_t end = std::string::npos;
    // Reads until the blank line. The size check comes before each receive, so an endless header
    // stops within one 4096-byte chunk past MAX_HANDSHAKE_RESPONSE.
    while ((end = response.find(HEADER_END)) == std::string::npos) {
        if (response.size() > MAX_HANDSHAKE_RESPONSE)
            throw std::runtime_error("WebSocket handshake response longer than " +
                                     std::to_string(MAX_HANDSHAKE_RESPONSE) + " bytes");
        std::uint8_t chunk[4096];
        const size_t got = connection.receive(chunk);
        // A zero-byte receive means the peer closed before the headers ended.
        if (got == 0) throw std::runtime_error("Nova closed during handshake");
        response.append(reinterpret_cast<const char*>(chunk), got);
    }
    HandshakeResult result;
    // The status line goes through utf8_lossy so the rejection message is valid text; any status
    // line containing " 101" is accepted.
    result.status_line = utf8_lossy(std::string_view(response).substr(0, response.find("\r\n")));
    if (result.status_line.find(" 101") == std::string::npos)
        throw std::runtime_error("WebSocket handshake rejected: " + result.status_line);
    const size_t body = end + HEADER_END.size();
    result.leftover.assign(response.begin() + static_cast<std::ptrdiff_t>(body), response.end());
    return result;
}

// Each pass starts from discovery with a fresh connection. Nova status is set to disconnected on
// both ways out of connect_once: an error or a stop request.
void websocket_worker(Channels& channels, ShotSourceSettings& settings, const NovaLinkOptions& options) {
    while (!stopping(options)) {
        std::optional<TcpConnection> connection;
        std::optional<std::string> failure;
        try {
            connect_once(channels, settings, options, connection);
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unexpected error";
        }
        if (failure) {
            channels.nova_status.update([](NovaStatus& status) { status.connected = false; });
            console("[!] WebSocket error: " + *failure + ". Reconnecting in " +
                    seconds_text(options.retry_delay) + "...");
            // The connection is dropped before the wait rather than kept across it.
            connection.reset();
            pause(options, options.retry_delay);
            continue;
        }
        // Only a stop request ends the frame loop without an error.
        channels.nova_status.update([](NovaStatus& status) { status.connected = false; });
    }
}

void start_nova_link(Channels& channels, ShotSourceSettings& settings) {
    // The default options carry no stop flag, so this thread runs for the life of the process;
    // channels and settings are captured by reference and must outlive it.
    start_named_thread("nova-link", [&channels, &settings] { websocket_worker(channels, settings); });
}

} // namespace twk
