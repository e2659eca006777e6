#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct pollfd;

namespace twk::sim {

using Bytes = std::vector<std::uint8_t>;

// One unmasked server frame with FIN set.
Bytes server_frame(int opcode, std::string_view payload);

// The Sec-WebSocket-Accept value for a client's key.
std::string accept_key(const std::string& client_key);

// A small WebSocket server for the launch-monitor stand-in: it accepts any number of clients,
// answers their handshakes, reads what they send back (pongs, close frames) and sends frames to
// all of them. Everything runs on the caller's thread from one poll loop.
class WsServer {
public:
    using Report = std::function<void(const std::string&)>;

    // Listens on address:port (port 0 picks a free one). Throws std::runtime_error on failure.
    WsServer(const std::string& address, int port, Report report);
    ~WsServer();
    WsServer(const WsServer&) = delete;
    WsServer& operator=(const WsServer&) = delete;

    int port() const { return port_; }
    // With reject set, every handshake is answered "400 Bad Request".
    void set_reject(bool reject) { reject_ = reject; }

    // The descriptors to wait on, and the handling of whatever became ready.
    void add_poll_entries(std::vector<pollfd>& entries) const;
    void handle(const std::vector<pollfd>& entries);

    // Sends to every client past its handshake; returns how many got the bytes.
    int broadcast(const Bytes& bytes);
    // Sends in pieces of piece bytes with a pause between them, the way a slow network would.
    int trickle(const Bytes& bytes, size_t piece, std::chrono::milliseconds pause);
    // Closes every client connection without a close frame.
    void drop_all();
    int open_clients() const;

private:
    struct Client {
        std::string peer;
        bool open = false; // past the handshake
        Bytes in;
    };

    void accept_client();
    // False when the client is to be dropped.
    bool read_client(int fd, Client& client);
    bool handle_handshake(int fd, Client& client);
    bool handle_frames(int fd, Client& client);
    bool send_to(int fd, const Bytes& bytes);
    void drop(int fd);

    int listener_ = -1;
    int port_ = 0;
    bool reject_ = false;
    Report report_;
    std::map<int, Client> clients_;
};

} // namespace twk::sim
