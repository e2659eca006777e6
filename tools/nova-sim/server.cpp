/*
 * Serves WebSocket connections over IPv4 on a single thread, driven by the caller's poll loop. The
 * caller lets add_poll_entries append the listener and each client socket, polls, and hands the
 * results to handle. handle accepts new connections or reads from clients. Each client's bytes
 * collect in its in buffer: before the handshake they are parsed as an HTTP upgrade request, and
 * after it as masked client frames. Pings are answered, and other frames are reported. Outgoing
 * frames come from server_frame and go to every client past the handshake through broadcast or
 * trickle; any client whose send fails is dropped from the fd-keyed clients_ map.
 */
#include "server.h"

#include "core/text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace twk::sim {

namespace {

// A request whose blank line has not arrived by 16 KiB is given up on and the client dropped.
constexpr size_t MAX_REQUEST = 16 * 1024;
constexpr const char* WEBSOCKET_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Each char is cast to unsigned char first because tolower is undefined for negative values other
// than EOF.
std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Starts after the first CRLF, skipping the request line, and matches names case-insensitively,
// e.g. "sec-websocket-key:  abc " gives "abc". It returns an empty string when no line matches;
// the loop ends once no further CRLF is found.
std::string header_value(const std::string& request, const std::string& name) {
    const std::string wanted = lower(name) + ":";
    size_t start = request.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const size_t end = request.find("\r\n", start);
        const std::string line =
            request.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (lower(line).starts_with(wanted)) {
            return trim(line.substr(wanted.size()));
        }
        start = end;
    }
    return "";
}

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

// Server frames have FIN set and are never masked. Length uses the short form up to 125 bytes;
// beyond that 126 is followed by two big-endian bytes (300 becomes 126, 0x01, 0x2C), or 127 by
// eight.
Bytes server_frame(int opcode, std::string_view payload) {
    Bytes frame;
    frame.push_back(static_cast<std::uint8_t>(0x80 | (opcode & 0x0F)));
    const std::uint64_t length = payload.size();
    if (length <= 125) {
        frame.push_back(static_cast<std::uint8_t>(length));
    } else if (length <= 0xFFFF) {
        frame.push_back(126);
        frame.push_back(static_cast<std::uint8_t>(length >> 8));
        frame.push_back(static_cast<std::uint8_t>(length));
    } else {
        frame.push_back(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// SHA-1 of the client key joined with the protocol's fixed GUID, then base64: the 20-byte digest
// encodes to 28 characters, well inside the 64-byte buffer, and EVP_EncodeBlock's return excludes
// the terminating NUL.
std::string accept_key(const std::string& client_key) {
    const std::string joined = client_key + WEBSOCKET_GUID;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
    unsigned char encoded[64] = {};
    const int length = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
}

// Throws runtime_error for a non-IPv4 address or a failed socket, bind or listen, closing the
// listener first. SO_REUSEADDR lets a restart bind while old connections linger, and getsockname
// reads back the port the kernel chose when 0 was asked for.
WsServer::WsServer(const std::string& address, int port, Report report) : report_(std::move(report)) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(listener_, 8) != 0) {
        const std::string text = std::strerror(errno);
        ::close(listener_);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " + text);
    }
    socklen_t length = sizeof where;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length);
    port_ = ntohs(where.sin_port);
}

WsServer::~WsServer() {
    drop_all();
    if (listener_ >= 0) ::close(listener_);
}

// The listener comes first, then each client; handle looks entries up by fd, so the order is free.
void WsServer::add_poll_entries(std::vector<pollfd>& entries) const {
    entries.push_back({listener_, POLLIN, 0});
    for (const auto& [fd, client] : clients_)
        entries.push_back({fd, POLLIN, 0});
}

// Entries with no events are skipped, as are fds no longer in clients_. Hang-ups and errors also
// go through read_client, where recv returns 0 or less and the client is dropped.
void WsServer::handle(const std::vector<pollfd>& entries) {
    for (const pollfd& entry : entries) {
        if (entry.revents == 0) continue;
        if (entry.fd == listener_) {
            accept_client();
            continue;
        }
        const auto found = clients_.find(entry.fd);
        if (found == clients_.end()) continue;
        if (!read_client(entry.fd, found->second)) drop(entry.fd);
    }
}

// A failed accept is ignored until the next readiness. TCP_NODELAY pushes small frames and
// trickled pieces out at once. With the send timeout, a blocked send gives up after two seconds,
// so send_to fails and the client is dropped.
void WsServer::accept_client() {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) return;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A client that stops reading must not freeze the simulator.
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    clients_[fd] = Client{std::string(text) + ":" + std::to_string(ntohs(peer.sin_port)), false, {}};
}

// One recv per readiness event; 0 means the peer closed. Leaving is reported only for clients that
// completed the handshake.
bool WsServer::read_client(int fd, Client& client) {
    std::uint8_t chunk[4096];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) {
        if (client.open) report_("client " + client.peer + " left");
        return false;
    }
    client.in.insert(client.in.end(), chunk, chunk + got);
    return client.open ? handle_frames(fd, client) : handle_handshake(fd, client);
}

// Waits for the blank line that ends the headers. The slice passed to header_value keeps the last
// header's CRLF so its line is found. With reject set or no key, the reply is 400. Bytes after the
// blank line are frames the client sent early, so they are handled at once.
bool WsServer::handle_handshake(int fd, Client& client) {
    const std::string request(client.in.begin(), client.in.end());
    const size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos) return request.size() < MAX_REQUEST;
    const std::string key = header_value(request.substr(0, end + 2), "Sec-WebSocket-Key");
    if (reject_ || key.empty()) {
        send_to(fd, bytes_of("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
        report_("refused the handshake of " + client.peer);
        return false;
    }
    const std::string response = "HTTP/1.1 101 Switching Protocols\r\n"
                                 "Upgrade: websocket\r\n"
                                 "Connection: Upgrade\r\n"
                                 "Sec-WebSocket-Accept: " +
                                 accept_key(key) + "\r\n\r\n";
    if (!send_to(fd, bytes_of(response))) return false;
    client.in.erase(client.in.begin(), client.in.begin() + static_cast<std::ptrdiff_t>(end + 4));
    client.open = true;
    report_("client " + client.peer + " connected");
    return client.in.empty() || handle_frames(fd, client);
}

// Returns true whenever a frame is still incomplete, leaving the buffer untouched until more bytes
// arrive. The 4-byte mask key follows the length fields, and payload byte i is XORed with key byte
// i % 4. Lengths above 1 MiB end the connection before anything is buffered for them.
bool WsServer::handle_frames(int fd, Client& client) {
    // Client frames are always masked; anything else ends the conversation.
    while (client.in.size() >= 2) {
        const int opcode = client.in[0] & 0x0F;
        if ((client.in[1] & 0x80) == 0) {
            report_("client " + client.peer + " sent an unmasked frame; closing");
            return false;
        }
        std::uint64_t length = client.in[1] & 0x7F;
        size_t header = 2;
        if (length == 126 || length == 127) {
            const size_t count = length == 126 ? 2 : 8;
            if (client.in.size() < 2 + count) return true;
            length = 0;
            for (size_t i = 0; i < count; ++i)
                length = (length << 8) | client.in[2 + i];
            header += count;
        }
        if (length > (1u << 20)) {
            report_("client " + client.peer + " sent an oversized frame; closing");
            return false;
        }
        if (client.in.size() < header + 4 + length) return true;
        const std::uint8_t* key = client.in.data() + header;
        std::string payload(length, '\0');
        for (size_t i = 0; i < length; ++i)
            payload[i] = static_cast<char>(client.in[header + 4 + i] ^ key[i % 4]);
        client.in.erase(client.in.begin(),
                        client.in.begin() + static_cast<std::ptrdiff_t>(header + 4 + length));

        // A close is answered with a close carrying the first two payload bytes, the status code,
        // before the connection ends.
        if (opcode == 8) {
            send_to(fd, server_frame(8, payload.substr(0, 2)));
            report_("client " + client.peer + " closed the connection");
            return false;
        }
        // A ping (9) is answered with a pong (10) carrying the same payload.
        if (opcode == 9) {
            send_to(fd, server_frame(10, payload));
        } else if (opcode == 10) {
            report_("pong from " + client.peer + ": " + payload);
        } else {
            report_("message from " + client.peer + ": " + payload);
        }
    }
    return true;
}

// Loops over partial sends and retries on EINTR. An error or a zero-byte send, including one that
// hits the send timeout, returns false.
bool WsServer::send_to(int fd, const Bytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Erases from clients_, so callers must not be iterating that map; broadcast collects failures
// first for that reason.
void WsServer::drop(int fd) {
    ::close(fd);
    clients_.erase(fd);
}

// Clients still in the handshake are skipped and not counted; the return is the number that took
// every byte.
int WsServer::broadcast(const Bytes& bytes) {
    int reached = 0;
    std::vector<int> failed;
    for (auto& [fd, client] : clients_) {
        if (!client.open) continue;
        if (send_to(fd, bytes))
            ++reached;
        else
            failed.push_back(fd);
    }
    for (int fd : failed)
        drop(fd);
    return reached;
}

// Sleeps between pieces but not after the last one, blocking the caller throughout. The count
// returned is from the final piece, so clients dropped partway through are not included.
int WsServer::trickle(const Bytes& bytes, size_t piece, std::chrono::milliseconds pause) {
    int reached = 0;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const Bytes part(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + piece)));
        reached = broadcast(part);
        if (at + piece < bytes.size()) std::this_thread::sleep_for(pause);
    }
    return reached;
}

// Closes every socket, whether past the handshake or not.
void WsServer::drop_all() {
    for (const auto& [fd, client] : clients_)
        ::close(fd);
    clients_.clear();
}

// Counts only clients that have completed the handshake.
int WsServer::open_clients() const {
    return static_cast<int>(
        std::count_if(clients_.begin(), clients_.end(), [](const auto& entry) { return entry.second.open; }));
}

} // namespace twk::sim
