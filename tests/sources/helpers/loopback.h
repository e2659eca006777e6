#pragma once

#include "core/user_data.h"
#include "net/tcp_connection.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

namespace twk::testing {

// Waits until the condition holds or the limit passes; true when it held. The limits are
// generous: they only keep a broken test from hanging, they time nothing.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(15));

// A TCP listener on 127.0.0.1 with a port of its own.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    // The next connection, or nothing when none came within the limit.
    std::optional<TcpConnection> accept(std::chrono::milliseconds limit = std::chrono::seconds(15));

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on right now.
int closed_loopback_port();

// Everything written to std::cout while it is installed, safe to read while other threads write.
class ConsoleCapture : public std::streambuf {
public:
    ConsoleCapture();
    ~ConsoleCapture() override;
    std::vector<std::string> lines() const;
    bool has_line(const std::string& line) const;
    size_t count_lines_starting(const std::string& prefix) const;
    bool wait_for_line(const std::string& line,
                       std::chrono::milliseconds limit = std::chrono::seconds(15)) const;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    mutable std::mutex lock_;
    std::string text_;
    std::streambuf* previous_;
};

// An environment made of exactly these variables.
EnvLookup env_of(std::map<std::string, std::string> values);

} // namespace twk::testing
