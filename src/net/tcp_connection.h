#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace twk {

// A receive that waited its whole time-out without data. Whatever was buffered stays put.
class ReceiveTimeout : public std::runtime_error {
public:
    ReceiveTimeout() : std::runtime_error("timed out") {}
};

// A failed socket call, worded "[Errno 111] Connection refused".
class SocketError : public std::runtime_error {
public:
    explicit SocketError(int error_number);
    SocketError(int error_number, const std::string& text);
};

// One TCP connection, closed when the object goes.
class TcpConnection {
public:
    // Connects to host (a dotted address or a name) and port, giving up after timeout.
    static TcpConnection connect(const std::string& host, int port, std::chrono::milliseconds timeout);

    explicit TcpConnection(int fd) : fd_(fd) {}
    TcpConnection(TcpConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    ~TcpConnection() { close(); }

    void set_receive_timeout(std::chrono::milliseconds timeout);
    // The number of bytes received, 0 when the peer closed. Throws ReceiveTimeout when nothing
    // arrived in time and SocketError for anything else.
    size_t receive(std::span<std::uint8_t> into);
    void send_all(std::span<const std::uint8_t> bytes);
    void close() noexcept;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace twk
