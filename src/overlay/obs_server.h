#pragma once

#include "overlay/obs_state.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace twk::overlay {

inline constexpr std::size_t MAX_POST_BODY = 1048576;

struct ServerOptions {
    // The application listens on every IPv4 interface so a streaming PC or a projector on the
    // LAN can show the pages; tests bind loopback.
    std::string bind_address = "0.0.0.0";
    // 0 takes any free port (see OverlayServer::port()).
    std::uint16_t port = OBS_PORT;
    // The names this machine answers to besides loopback: its host name (also with ".local") and
    // its interface addresses. Asked at most every few seconds (interfaces come and go), and only
    // for a Host header that is not a loopback name or address. Tests replace it to pretend the
    // machine has other names.
    std::function<std::vector<std::string>()> own_host_names;
};

// The names and addresses of this machine: its host name, the same with ".local", and the
// address of every interface that is up.
std::vector<std::string> machine_host_names();

// The overlay pages' HTTP/1.1 server and WebSocket endpoint over one OBSState. Each connection
// has a thread of its own. Broadcasts only queue: every WebSocket client has its own writer, so
// a page that stops reading is dropped after a short stall and never holds up the others, the
// request that caused the broadcast or the desktop.
class OverlayServer {
public:
    OverlayServer(OBSState& state, ServerOptions options = {});
    ~OverlayServer(); // stops accepting, closes every connection and joins every thread
    OverlayServer(const OverlayServer&) = delete;
    OverlayServer& operator=(const OverlayServer&) = delete;

    // Binds and listens; throws std::system_error naming what failed. Installs the state's
    // broadcast sink.
    void start();
    // The bound port, once started.
    std::uint16_t port() const;
    // Accepts connections until stop(); returns at once when start() was not called.
    void serve();
    void stop();

    std::size_t client_count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Starts the server on a daemon thread of its own ("obs-server") that lives as long as the
// process. The thread prints "[+] Started OBS Overlay Server on http://…" and "[+] OBS Web
// Configurator available at http://…/config", or "[!] Error starting OBS Overlay Server: {e}"
// and ends; the caller never sees a failure, and the application runs on without overlays.
void launch_obs_server_thread(OBSState& state, ServerOptions options = {});

} // namespace twk::overlay
