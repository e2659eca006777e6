#include "overlay/client_hub.h"

#include "net/ws_frame.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>

namespace twk::overlay {

class ClientHub::Client {
public:
    explicit Client(int socket_fd) : fd(socket_fd) {}

    const int fd;
    std::condition_variable wake;
    std::deque<std::shared_ptr<const std::string>> queue;
    std::size_t queued_bytes = 0;
    // Broadcasts numbered from here on reach this client; earlier ones were made before it joined.
    std::uint64_t first_seq = 0;
    bool admitted = false;
    bool gone = false;
    std::thread writer;
};

namespace {

// Sends all of bytes, waiting at most `stall` for each step forward. False when the socket
// failed or took nothing for that long.
bool send_all(int fd, const std::string& bytes, std::chrono::milliseconds stall) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(stall.count()));
            if (polled == 0) return false;
            if (polled < 0 && errno != EINTR) return false;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

ClientHub::ClientHub() {
    dispatcher_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "obs-ws-fanout");
        dispatch_loop();
    });
}

ClientHub::~ClientHub() {
    std::vector<std::shared_ptr<Client>> left;
    {
        const std::lock_guard guard(lock_);
        closed_ = true;
        left = clients_;
        for (const auto& client : left)
            drop_locked(*client);
    }
    dispatch_wake_.notify_one();
    dispatcher_.join();
    for (const auto& client : left)
        if (client->writer.joinable()) client->writer.join();
}

std::shared_ptr<ClientHub::Client> ClientHub::join(int socket_fd) {
    auto client = std::make_shared<Client>(socket_fd);
    const std::lock_guard guard(lock_);
    if (closed_) return nullptr;
    client->first_seq = next_seq_;
    client->writer = std::thread([this, client] {
        ::pthread_setname_np(::pthread_self(), "obs-ws-writer");
        write_loop(*client);
    });
    clients_.push_back(client);
    return client;
}

bool ClientHub::admit(const std::shared_ptr<Client>& client, std::string first_frame) {
    auto frame = std::make_shared<const std::string>(std::move(first_frame));
    const std::lock_guard guard(lock_);
    if (client->gone) return false;
    client->queued_bytes += frame->size();
    client->queue.push_front(std::move(frame));
    client->admitted = true;
    client->wake.notify_one();
    return true;
}

void ClientHub::leave(const std::shared_ptr<Client>& client) {
    {
        const std::lock_guard guard(lock_);
        drop_locked(*client);
    }
    if (client->writer.joinable()) client->writer.join();
}

void ClientHub::broadcast(const Json& message) {
    {
        // With nobody listening there is nothing to encode. A page that joins later reads the
        // state this message reports, since the change was made before it was broadcast.
        const std::lock_guard guard(lock_);
        if (closed_ || clients_.empty()) return;
    }
    auto frame = std::make_shared<const std::string>(make_server_ws_frame(dump_json_strict(message)));
    {
        const std::lock_guard guard(lock_);
        if (closed_) return;
        pending_.push_back(Numbered{next_seq_++, std::move(frame)});
    }
    dispatch_wake_.notify_one();
}

// Hands each broadcast, in the order they were numbered, to the queue of every client that had
// joined before it. Done here rather than in broadcast(), so the thread that broadcasts (the
// desktop's, for every shot) pays for one wake, not one per page.
void ClientHub::dispatch_loop() {
    std::unique_lock guard(lock_);
    std::vector<std::shared_ptr<Client>> to_wake;
    while (true) {
        dispatch_wake_.wait(guard, [this] { return closed_ || !pending_.empty(); });
        if (closed_) return;
        const std::vector<Numbered> batch = std::move(pending_);
        pending_.clear();
        // Copied first: a client that overflows leaves the list while it is walked.
        const std::vector<std::shared_ptr<Client>> everyone = clients_;
        for (const Numbered& numbered : batch) {
            for (const auto& client : everyone)
                if (numbered.seq >= client->first_seq && queue_locked(*client, numbered.frame))
                    to_wake.push_back(client);
        }
        // Woken once the lock is free, so a hundred writers do not wake only to wait for it.
        guard.unlock();
        for (const auto& client : to_wake)
            client->wake.notify_one();
        to_wake.clear();
        guard.lock();
    }
}

void ClientHub::close() {
    {
        const std::lock_guard guard(lock_);
        closed_ = true;
    }
    dispatch_wake_.notify_one();
}

std::size_t ClientHub::client_count() const {
    const std::lock_guard guard(lock_);
    return static_cast<std::size_t>(
        std::count_if(clients_.begin(), clients_.end(), [](const auto& client) { return client->admitted; }));
}

bool ClientHub::queue_locked(Client& client, const std::shared_ptr<const std::string>& frame) {
    if (client.gone) return false;
    if (client.queue.size() + 1 > MAX_QUEUED_MESSAGES ||
        client.queued_bytes + frame->size() > MAX_QUEUED_BYTES) {
        drop_locked(client);
        return false;
    }
    client.queued_bytes += frame->size();
    client.queue.push_back(frame);
    // A writer with frames still queued is not waiting and needs no wake.
    return client.queue.size() == 1;
}

void ClientHub::drop_locked(Client& client) {
    if (client.gone) return;
    client.gone = true;
    client.queue.clear();
    client.queued_bytes = 0;
    std::erase_if(clients_, [&client](const auto& member) { return member.get() == &client; });
    // Wakes both the writer (its send fails) and the connection's reading thread (it reads the
    // end), which then leaves and closes the socket.
    ::shutdown(client.fd, SHUT_RDWR);
    client.wake.notify_all();
}

void ClientHub::write_loop(Client& client) {
    std::unique_lock guard(lock_);
    while (true) {
        client.wake.wait(guard,
                         [&client] { return client.gone || (client.admitted && !client.queue.empty()); });
        if (client.gone) return;
        const std::shared_ptr<const std::string> frame = std::move(client.queue.front());
        client.queue.pop_front();
        client.queued_bytes -= frame->size();
        guard.unlock();
        const bool sent = send_all(client.fd, *frame, WRITE_STALL_LIMIT);
        guard.lock();
        if (!sent) {
            drop_locked(client);
            return;
        }
    }
}

} // namespace twk::overlay
