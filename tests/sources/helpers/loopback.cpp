#include "helpers/loopback.h"

#include <arpa/inet.h>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace twk::testing {

// Polls every 10 ms. The condition is tried once more after the deadline, so a zero limit still
// gets one check and a condition that turns true during the last sleep is still seen.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

namespace {

// Port 0 in the zero-initialised address lets the kernel choose a free port, which getsockname
// then reads back into port. SOCK_CLOEXEC keeps the socket out of programs the tests start.
int listen_on_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t length = sizeof where;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
    port = ntohs(where.sin_port);
    return fd;
}

} // namespace

LoopbackListener::LoopbackListener() {
    fd_ = listen_on_loopback(port_);
}

LoopbackListener::~LoopbackListener() {
    ::close(fd_);
}

std::optional<TcpConnection> LoopbackListener::accept(std::chrono::milliseconds limit) {
    pollfd waiting{fd_, POLLIN, 0};
    // A time-out (0) and a poll error (negative) both give nothing.
    if (::poll(&waiting, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    TcpConnection connection(fd);
    // Receives on the accepted socket give up after 15 s, so a silent peer cannot hang a test.
    connection.set_receive_timeout(std::chrono::seconds(15));
    return connection;
}

// The port was bound and released just now, so nothing listens on it unless another program takes
// it in between.
int closed_loopback_port() {
    int port = 0;
    ::close(listen_on_loopback(port));
    return port;
}

// The buffer has no put area, so every character written to std::cout reaches overflow or xsputn
// and is appended under the lock.
ConsoleCapture::ConsoleCapture() : previous_(std::cout.rdbuf(this)) {}

ConsoleCapture::~ConsoleCapture() {
    std::cout.rdbuf(previous_);
}

ConsoleCapture::int_type ConsoleCapture::overflow(int_type c) {
    if (c != traits_type::eof()) {
        std::lock_guard guard(lock_);
        text_.push_back(static_cast<char>(c));
    }
    return c;
}

std::streamsize ConsoleCapture::xsputn(const char* s, std::streamsize n) {
    std::lock_guard guard(lock_);
    text_.append(s, static_cast<size_t>(n));
    return n;
}

// The text is copied under the lock and split outside it. A final line without a newline is still
// returned, and a trailing newline adds no empty line.
std::vector<std::string> ConsoleCapture::lines() const {
    std::string copy;
    {
        std::lock_guard guard(lock_);
        copy = text_;
    }
    std::vector<std::string> lines;
    std::istringstream in(copy);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool ConsoleCapture::has_line(const std::string& line) const {
    for (const std::string& seen : lines()) {
        if (seen == line) return true;
    }
    return false;
}

size_t ConsoleCapture::count_lines_starting(const std::string& prefix) const {
    size_t count = 0;
    for (const std::string& seen : lines())
        count += seen.starts_with(prefix) ? 1 : 0;
    return count;
}

bool ConsoleCapture::wait_for_line(const std::string& line, std::chrono::milliseconds limit) const {
    return wait_until([&] { return has_line(line); }, limit);
}

EnvLookup env_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

} // namespace twk::testing
