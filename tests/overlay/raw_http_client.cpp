/*
 * Provides a blocking loopback HTTP and WebSocket client for server tests, plus a helper that
 * captures stdout. RawClient owns one TCP socket and a pending_ buffer: fill waits with poll until
 * a deadline and appends one recv chunk, and the read methods consume from pending_, so bytes
 * beyond one reply stay for the next read. read_response parses the head and then a Content-Length
 * body; WsClient performs the upgrade handshake through RawClient and then reads and writes frames
 * over the same buffer. Each wait is one total deadline computed at the start of the call, not a
 * timeout per read.
 */
#include "raw_http_client.h"

#include "core/text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace twk::testing {

using Clock = std::chrono::steady_clock;

// Compares names case-insensitively and returns the first matching header's value, or nullopt if
// there is none.
std::optional<std::string> HttpReply::header(std::string_view name) const {
    const std::string wanted = to_lower_ascii(name);
    for (const auto& [key, value] : headers)
        if (to_lower_ascii(key) == wanted) return value;
    return std::nullopt;
}

// Returns the body's "message" member when it is a string; a body that fails to parse, lacks the
// member or holds a non-string gives an empty string.
std::string HttpReply::message() const {
    try {
        const Json parsed = json();
        const Json* message = find_member(parsed, "message");
        return message != nullptr && message->is_string() ? message->get<std::string>() : std::string();
    } catch (...) {
        return {};
    }
}

// A receive_buffer of zero or less keeps the system default; TCP_NODELAY sends small writes at
// once, so tests can split a request across several sends.
RawClient::RawClient(std::uint16_t port, int receive_buffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Saved before close, which may change errno, so the thrown message reports the connect
        // failure.
        const int error = errno;
        ::close(fd_);
        throw std::runtime_error("connect failed: " + std::to_string(error));
    }
}

RawClient::~RawClient() {
    if (fd_ >= 0) ::close(fd_);
}

// The moved-from client gets -1, so its destructor closes nothing.
RawClient::RawClient(RawClient&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)), ended_(other.ended_) {}

// Loops until every byte is written, retrying on EINTR; MSG_NOSIGNAL makes a peer that has gone
// away an error instead of a SIGPIPE, and a zero-byte send also throws.
void RawClient::send(std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("send failed: " + std::to_string(errno));
        sent += static_cast<std::size_t>(n);
    }
}

// Shuts only the write side, so the server sees end of input while the reply can still be read.
void RawClient::half_close() {
    ::shutdown(fd_, SHUT_WR);
}

void RawClient::reset() {
    // Linger on with a zero timeout makes close abort the connection with a reset instead of the
    // normal close handshake.
    const linger abort{.l_onoff = 1, .l_linger = 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd_);
    // Marks the socket gone, so the destructor does not close it a second time.
    fd_ = -1;
}

// Returns true after appending one chunk; false on deadline, poll failure or peer close, and a
// close or receive error sets ended_, so every later call returns false at once.
bool RawClient::fill(Clock::time_point until) {
    if (ended_) return false;
    while (true) {
        // Time left is recomputed on each loop, so EINTR retries cannot stretch the deadline;
        // under one millisecond left truncates to zero and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        pending_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

std::optional<HttpReply> RawClient::read_response(std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    std::size_t head_end = 0;
    // Keeps filling until the blank line that ends the head is buffered, giving up on deadline or
    // close.
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos)
        if (!fill(until)) return std::nullopt;
    HttpReply reply;
    const std::string head = pending_.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string status_line = head.substr(0, line_end);
    // A status line needs the HTTP/1. prefix and at least 12 characters so the code at offset 9
    // exists; "HTTP/1.1 200 OK" gives 200.
    if (status_line.rfind("HTTP/1.", 0) != 0 || status_line.size() < 12)
        throw std::runtime_error("not a status line: " + status_line);
    reply.status = std::stoi(status_line.substr(9, 3));
    // Walks the remaining head lines, skipping any without a colon and trimming values; the final
    // line has no CRLF and runs to the end of the head.
    while (line_end != std::string::npos && line_end < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line =
            head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        reply.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    }
    // Drops the head and its four-byte blank line; anything after it belongs to the body or to
    // later replies.
    pending_.erase(0, head_end + 4);
    std::size_t length = 0;
    // Without Content-Length the body is empty and any extra bytes stay in pending_.
    if (const auto declared = reply.header("Content-Length")) length = std::stoul(*declared);
    while (pending_.size() < length)
        if (!fill(until)) return std::nullopt;
    reply.body = pending_.substr(0, length);
    pending_.erase(0, length);
    return reply;
}

// Drains until the server closes or the deadline passes, then returns everything buffered and
// leaves pending_ empty.
std::string RawClient::read_until_closed(std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    while (fill(until)) {
    }
    return std::exchange(pending_, {});
}

// True only if the server closed or the receive failed before the deadline; buffered data is kept
// for later reads.
bool RawClient::closed_by_server(std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    while (fill(until)) {
    }
    return ended_;
}

// Returns fewer than n bytes if the deadline passes or the connection ends first.
std::string RawClient::read_bytes(std::size_t n, std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    while (pending_.size() < n && fill(until)) {
    }
    const std::size_t taken = std::min(n, pending_.size());
    std::string out = pending_.substr(0, taken);
    pending_.erase(0, taken);
    return out;
}

std::string http_request(const std::string& method, const std::string& target, std::uint16_t port,
                         const std::string& body, const std::vector<std::string>& extra_headers) {
    std::string request = method + " " + target + " HTTP/1.1\r\n";
    // Only the first five characters are checked, case-insensitively, so a caller-supplied Host
    // header replaces the default one.
    const bool own_host =
        std::any_of(extra_headers.begin(), extra_headers.end(),
                    [](const std::string& header) { return to_lower_ascii(header.substr(0, 5)) == "host:"; });
    if (!own_host) request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const std::string& header : extra_headers)
        request += header + "\r\n";
    // An empty POST still gets "Content-Length: 0"; other methods send the header only when there
    // is a body.
    if (!body.empty() || method == "POST")
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n";
    request += body;
    return request;
}

// Opens a new connection per request and throws if no complete reply arrives within
// read_response's default wait.
HttpReply fetch(std::uint16_t port, const std::string& method, const std::string& target,
                const std::string& body, const std::vector<std::string>& extra_headers) {
    RawClient client(port);
    client.send(http_request(method, target, port, body, extra_headers));
    std::optional<HttpReply> reply = client.read_response();
    if (!reply) throw std::runtime_error("no response to " + method + " " + target);
    return std::move(*reply);
}

WsClient::WsClient(std::uint16_t port, const std::string& path, const std::vector<std::string>& extra_headers,
                   int receive_buffer)
    : client_(port, receive_buffer) {
    // The standard upgrade headers come first and the caller's extras are appended after them.
    std::vector<std::string> headers = {"Upgrade: websocket", "Connection: Upgrade",
                                        std::string("Sec-WebSocket-Key: ") + SAMPLE_KEY,
                                        "Sec-WebSocket-Version: 13"};
    headers.insert(headers.end(), extra_headers.begin(), extra_headers.end());
    client_.send(http_request("GET", path, port, {}, headers));
    std::optional<HttpReply> reply = client_.read_response();
    if (!reply) throw std::runtime_error("no handshake answer");
    handshake_ = std::move(*reply);
    // Any status other than 101 throws; the handshake reply is kept either way until then.
    if (handshake_.status != 101)
        throw std::runtime_error("handshake refused: " + std::to_string(handshake_.status));
}

// head collects the raw header bytes as read, and nullopt means the frame did not fully arrive in
// time.
std::optional<ServerFrame> WsClient::read_frame(std::chrono::milliseconds wait) {
    ServerFrame frame;
    const std::string first = client_.read_bytes(2, wait);
    if (first.size() < 2) return std::nullopt;
    frame.head.assign(first.begin(), first.end());
    const auto b0 = static_cast<std::uint8_t>(first[0]);
    const auto b1 = static_cast<std::uint8_t>(first[1]);
    frame.fin = (b0 & 0x80) != 0;
    frame.opcode = b0 & 0x0F;
    frame.masked = (b1 & 0x80) != 0;
    std::uint64_t length = b1 & 0x7F;
    // A 7-bit length of 126 means two more big-endian length bytes follow and 127 means eight;
    // bytes 0x01 0x00 give 256.
    const std::size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
    if (extra > 0) {
        const std::string bytes = client_.read_bytes(extra, wait);
        if (bytes.size() < extra) return std::nullopt;
        frame.head.insert(frame.head.end(), bytes.begin(), bytes.end());
        length = 0;
        for (char c : bytes)
            length = (length << 8) | static_cast<std::uint8_t>(c);
    }
    if (frame.masked) return std::nullopt; // a server never masks; the caller checks this field
    frame.payload = client_.read_bytes(static_cast<std::size_t>(length), wait);
    if (frame.payload.size() < length) return std::nullopt;
    return frame;
}

Json WsClient::read_json(std::chrono::milliseconds wait) {
    const std::optional<ServerFrame> frame = read_frame(wait);
    // Opcode 1 is a text frame; a timeout or any other opcode gives a null Json.
    if (!frame || frame->opcode != 1) return Json();
    return parse_json(frame->payload);
}

// Client frames must be masked: FIN is always set, the length uses the same 7, 16 or 64-bit forms
// as read_frame, and each payload byte is XORed with mask[i % 4].
void WsClient::send_frame(int opcode, std::string_view payload) {
    std::string frame;
    frame.push_back(static_cast<char>(0x80 | opcode));
    const std::uint8_t mask_bit = 0x80;
    if (payload.size() <= 125) {
        frame.push_back(static_cast<char>(mask_bit | payload.size()));
    } else if (payload.size() <= 65535) {
        frame.push_back(static_cast<char>(mask_bit | 126));
        frame.push_back(static_cast<char>(payload.size() >> 8));
        frame.push_back(static_cast<char>(payload.size() & 0xFF));
    } else {
        frame.push_back(static_cast<char>(mask_bit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFF));
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    client_.send(frame);
}

// Points fd 1 at a temporary file, runs fn, then rereads the file every 10 ms until until accepts
// the text or wait passes, and restores stdout before returning.
std::string stdout_until(const std::function<void()>& fn,
                         const std::function<bool(const std::string&)>& until,
                         std::chrono::milliseconds wait) {
    char name[] = "/tmp/twk-stdout-XXXXXX";
    const int file = ::mkstemp(name);
    if (file < 0) throw std::runtime_error("mkstemp failed");
    // Flushing first keeps output buffered before the redirect from landing in the file.
    std::cout.flush();
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(file, STDOUT_FILENO);
    const auto read_all = [&name] {
        std::FILE* in = std::fopen(name, "rb");
        std::string text;
        if (in == nullptr) return text;
        char chunk[4096];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
            text.append(chunk, n);
        std::fclose(in);
        return text;
    };
    std::string printed;
    try {
        fn();
        const auto deadline = Clock::now() + wait;
        while (!until(printed = read_all()) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } catch (...) {
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        ::close(file);
        ::unlink(name);
        throw;
    }
    // Flushing again pushes fn's buffered output into the file before the final read.
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(file);
    // Read once more after the flush, so the result includes output the polling loop may have
    // missed.
    printed = read_all();
    ::unlink(name);
    return printed;
}

} // namespace twk::testing
