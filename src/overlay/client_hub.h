#pragma once

#include "core/json.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twk::overlay {

// The overlay pages connected over WebSocket. A broadcast only queues its frame: each client has
// its own queue and a writer thread that sends it in order, so a page that stops reading holds
// up nobody. Every broadcast is numbered under one lock and handed to the clients in that order,
// so all of them receive the messages in one and the same order. A client that falls too far behind, or whose socket takes
// no byte for WRITE_STALL_LIMIT, is dropped: its socket is shut down, which also ends the
// connection's reading thread.
class ClientHub {
public:
    static constexpr std::size_t MAX_QUEUED_BYTES = 8 * 1024 * 1024;
    static constexpr std::size_t MAX_QUEUED_MESSAGES = 1024;
    static constexpr std::chrono::milliseconds WRITE_STALL_LIMIT{2000};

    class Client;

    ClientHub();
    ~ClientHub();
    ClientHub(const ClientHub&) = delete;
    ClientHub& operator=(const ClientHub&) = delete;

    // A connection whose handshake has been answered starts collecting broadcasts from now on;
    // nothing is sent to it until admit() gives it its first message.
    std::shared_ptr<Client> join(int socket_fd);
    // Puts the first message ahead of everything collected since join() and makes the client a
    // member. A state change that raced with building that message is therefore always followed
    // by its broadcast. False when the client was dropped meanwhile.
    bool admit(const std::shared_ptr<Client>& client, std::string first_frame);
    // Takes the client out, shuts its socket down and waits for its writer. The socket stays
    // open for its owner to close.
    void leave(const std::shared_ptr<Client>& client);

    // Encodes the message as one text frame and numbers it; the hub's own thread queues it to
    // every client that joined before it. Returns at once.
    void broadcast(const Json& message);
    // Refuses every later join and broadcast (the server is stopping).
    void close();

    // The admitted clients still connected.
    std::size_t client_count() const;

private:
    // True when the client's writer may be asleep and needs waking.
    bool queue_locked(Client& client, const std::shared_ptr<const std::string>& frame);
    void drop_locked(Client& client);
    void write_loop(Client& client);
    void dispatch_loop();

    struct Numbered {
        std::uint64_t seq;
        std::shared_ptr<const std::string> frame;
    };

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Client>> clients_;
    std::vector<Numbered> pending_;
    std::uint64_t next_seq_ = 0;
    std::condition_variable dispatch_wake_;
    bool closed_ = false;
    std::thread dispatcher_;
};

} // namespace twk::overlay
