#pragma once

#include "core/json.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace twk::testing {

// One HTTP response as it came off the wire.
struct HttpReply {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (any case), or nothing.
    std::optional<std::string> header(std::string_view name) const;
    Json json() const { return parse_json(body); }
    std::string message() const; // the "message" of an error object, or ""
};

// A TCP connection to the server under test on 127.0.0.1 that sends exactly the bytes it is
// given and reads responses byte for byte, so framing can be tested with malformed requests.
class RawClient {
public:
    explicit RawClient(std::uint16_t port, int receive_buffer = 0);
    ~RawClient();
    RawClient(RawClient&& other) noexcept;
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    RawClient& operator=(RawClient&&) = delete;

    void send(std::string_view bytes);
    // Ends our sending side; the server reads the end of the stream.
    void half_close();
    // Closes with SO_LINGER 0, so the server sees a reset instead of an orderly end.
    void reset();

    // The next response; nothing when the connection ended first or nothing came in time.
    std::optional<HttpReply> read_response(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // Everything that still arrives until the server closes (or the wait runs out).
    std::string read_until_closed(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // Whether the server has closed the connection: the next read finds the end of the stream.
    bool closed_by_server(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // Up to n bytes from the connection (fewer when it ends or the wait runs out).
    std::string read_bytes(std::size_t n, std::chrono::milliseconds wait = std::chrono::seconds(10));

    int fd() const { return fd_; }

private:
    bool fill(std::chrono::steady_clock::time_point until);

    int fd_ = -1;
    std::string pending_;
    bool ended_ = false;
};

// A request as a browser would send it: the Host header names 127.0.0.1 and the port unless the
// extra headers bring their own.
std::string http_request(const std::string& method, const std::string& target, std::uint16_t port,
                         const std::string& body = {}, const std::vector<std::string>& extra_headers = {});

// One request on a fresh connection.
HttpReply fetch(std::uint16_t port, const std::string& method, const std::string& target,
                const std::string& body = {}, const std::vector<std::string>& extra_headers = {});

// The RFC 6455 sample key and the answer it must get.
inline constexpr const char* SAMPLE_KEY = "dGhlIHNhbXBsZSBub25jZQ==";
inline constexpr const char* SAMPLE_ACCEPT = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

struct ServerFrame {
    int opcode = 0;
    bool fin = false;
    bool masked = false;
    std::vector<std::uint8_t> head; // the frame's header bytes as sent
    std::string payload;
};

// A WebSocket page of our own: the handshake, then server frames read as they come.
class WsClient {
public:
    // Connects and completes the handshake (on path, with extra headers); fails the test when
    // the server does not switch protocols.
    WsClient(std::uint16_t port, const std::string& path = "/",
             const std::vector<std::string>& extra_headers = {}, int receive_buffer = 0);

    // The next frame; nothing when the connection ends or nothing comes in time.
    std::optional<ServerFrame> read_frame(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // The next text frame's JSON; null when none came.
    Json read_json(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // A client frame, masked as RFC 6455 requires.
    void send_frame(int opcode, std::string_view payload);
    RawClient& raw() { return client_; }
    const HttpReply& handshake() const { return handshake_; }

private:
    RawClient client_;
    HttpReply handshake_;
};

// Runs fn while standard output goes to a file, and returns what was printed once `until`
// finds what it waits for in it (or the wait ran out). Unlike a capture that ends with fn, this
// sees lines that other threads print later.
std::string stdout_until(const std::function<void()>& fn,
                         const std::function<bool(const std::string&)>& until,
                         std::chrono::milliseconds wait = std::chrono::seconds(10));

} // namespace twk::testing
