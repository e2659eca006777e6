/*
 * Wraps a POSIX TCP socket with blocking reads and writes under time-outs. connect resolves the
 * host and tries each address with a non-blocking connect bounded by the time-out. It returns a
 * blocking socket with Nagle's delay off and a send time-out set. receive and send_all then turn
 * errno values into ReceiveTimeout or SocketError. The descriptor has one owner: a move hands it
 * over and leaves -1 behind, and close may be called repeatedly.
 */
#include "net/tcp_connection.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace twk {

namespace {

std::string errno_text(int error_number) {
    return "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number);
}

struct AddressList {
    addrinfo* head = nullptr;
    // Frees the resolver's list on every exit from connect, including a throw.
    ~AddressList() {
        if (head != nullptr) ::freeaddrinfo(head);
    }
};

// Waits for a non-blocking connect to finish; returns 0 or the errno it ended with.
int finish_connect(int fd, std::chrono::milliseconds timeout) {
    pollfd waiting{fd, POLLOUT, 0};
    int ready;
    do {
        // An interrupted poll starts again with the full time-out, so signals can stretch the
        // total wait.
        ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    int error = 0;
    socklen_t length = sizeof error;
    // Writability only says the attempt ended. SO_ERROR holds 0 for success or the errno it failed
    // with.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

} // namespace

SocketError::SocketError(int error_number) : std::runtime_error(errno_text(error_number)) {}
SocketError::SocketError(int error_number, const std::string& text)
    : std::runtime_error("[Errno " + std::to_string(error_number) + "] " + text) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    if (this != &other) {
        // The current descriptor is closed before the other's is taken. The self-check keeps a
        // self-move from closing its own socket.
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void TcpConnection::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

TcpConnection TcpConnection::connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    AddressList addresses;
    const std::string service = std::to_string(port);
    if (const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses.head); status != 0)
        throw SocketError(status, ::gai_strerror(status));

    // This value is kept only when the resolver returns no address at all. Otherwise it ends up
    // holding the error of the last attempt.
    int last_error = ECONNREFUSED;
    for (const addrinfo* entry = addresses.head; entry != nullptr; entry = entry->ai_next) {
        // The wrapper closes a failed socket as the loop moves on to the next address.
        TcpConnection connection(
            ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol));
        if (connection.fd_ < 0) {
            last_error = errno;
            continue;
        }
        const int flags = ::fcntl(connection.fd_, F_GETFL);
        ::fcntl(connection.fd_, F_SETFL, flags | O_NONBLOCK);
        int error = 0;
        if (::connect(connection.fd_, entry->ai_addr, entry->ai_addrlen) != 0)
            error = errno == EINPROGRESS ? finish_connect(connection.fd_, timeout) : errno;
        if (error != 0) {
            last_error = error;
            continue;
        }
        ::fcntl(connection.fd_, F_SETFL, flags);
        const int on = 1;
        ::setsockopt(connection.fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A peer that stops reading must not hang a send (a pong) for ever.
        timeval limit{};
        // A time-out of 2500 ms becomes 2 s and 500000 µs.
        limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
        limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
        ::setsockopt(connection.fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        return connection;
    }
    // A time-out is worded plainly, without the errno prefix.
    if (last_error == ETIMEDOUT) throw std::runtime_error("timed out");
    throw SocketError(last_error);
}

void TcpConnection::set_receive_timeout(std::chrono::milliseconds timeout) {
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) throw SocketError(errno);
}

size_t TcpConnection::receive(std::span<std::uint8_t> into) {
    while (true) {
        const ssize_t got = ::recv(fd_, into.data(), into.size(), 0);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno == EINTR) continue;
        // With SO_RCVTIMEO set, an expired wait shows up as EAGAIN or EWOULDBLOCK.
        if (errno == EAGAIN || errno == EWOULDBLOCK) throw ReceiveTimeout();
        throw SocketError(errno);
    }
}

void TcpConnection::send_all(std::span<const std::uint8_t> bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer give an error instead of raising SIGPIPE. A partial
        // send is resumed from the first unsent byte.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SocketError(errno);
        }
        sent += static_cast<size_t>(n);
    }
}

} // namespace twk
