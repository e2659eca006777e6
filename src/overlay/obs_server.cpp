/*
 * Runs the overlay HTTP server. One thread polls the listening socket and starts a thread for each
 * accepted connection. Each connection thread parses requests from its buffer and answers them
 * through ApiRoutes, or upgrades to a WebSocket and registers with the ClientHub. Every blocking
 * wait polls the socket together with a shared wake pipe, so the single byte stop() writes ends
 * the accept loop and every connection's wait. Finished connection threads record their id for the
 * accept loop to join, and stop() joins the rest, closes the hub and removes the broadcast sink
 * that start() installed.
 */
#include "overlay/obs_server.h"

#include "core/named_thread.h"
#include "core/text.h"
#include "net/ws_frame.h"
#include "overlay/api_routes.h"
#include "overlay/client_hub.h"
#include "overlay/http_request.h"
#include "overlay/request_guards.h"

#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace twk::overlay {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using std::chrono::milliseconds;

namespace {

// The fixed value that the WebSocket standard (RFC 6455) appends to the client's key before
// hashing.
constexpr std::string_view WEBSOCKET_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// How long a kept-alive connection may sit between requests, and a request may pause between
// two of its bytes, before the connection is let go.
constexpr milliseconds IDLE_BETWEEN_REQUESTS{120'000};
// Applies to each read once a request has begun, not to the request as a whole.
constexpr milliseconds STALL_WITHIN_REQUEST{30'000};
// A response that the client takes no byte of for this long is abandoned.
constexpr milliseconds RESPONSE_WRITE_STALL{30'000};
// The read loop of a WebSocket connection wakes this often; nothing depends on it.
constexpr milliseconds WEBSOCKET_READ_WAKE{2'000};
// WebSocket bytes are only discarded, so each read is capped at this size.
constexpr std::size_t WEBSOCKET_READ_SIZE = 1024;
// Upper bound for one read_some; it is also the size of the stack array each read_more call uses.
constexpr std::size_t READ_CHUNK = 64 * 1024;
// After a refusal the client may still be sending the body we will not read: it is taken and
// thrown away for a moment, so that closing does not reset the connection under the client
// before it has read our answer.
constexpr milliseconds LINGER_AFTER_CLOSE{2'000};
// linger stops after draining this much even if time remains. The bound is checked between reads,
// so it can be passed by up to one READ_CHUNK.
constexpr std::size_t LINGER_MAX_BYTES = 4 * 1024 * 1024;

// The Sec-WebSocket-Accept value is the SHA-1 of key plus GUID, Base64-encoded. The 20-byte digest
// encodes to 28 characters; the buffer holds 4*((20+2)/3)+1 = 29 bytes, the extra byte taking the
// NUL that EVP_EncodeBlock writes, and the returned length leaves it out.
std::string websocket_accept(std::string_view key) {
    std::string joined(key);
    joined += WEBSOCKET_GUID;
    std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
    ::SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest.data());
    std::array<unsigned char, 4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
    const int length = ::EVP_EncodeBlock(encoded.data(), digest.data(), SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
}

// data means bytes arrived or the socket is ready; stopping means stop() was called; closed,
// timed_out and failed end the connection.
enum class ReadOutcome { data, closed, timed_out, stopping, failed };

} // namespace

// Holds everything stop() must reach from other threads: the wake pipe, the stopping flag, the
// serve handshake and the map of connection threads.
struct OverlayServer::Impl {
    // Both pipe ends are non-blocking and close-on-exec; if the pipe cannot be made the
    // constructor throws, so no Impl exists without a way to wake its waits.
    Impl(OBSState& state_, ServerOptions options_)
        : state(state_), options(std::move(options_)), host_guard(options.own_host_names), routes(state_) {
        if (::pipe2(wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot create the server's wake pipe");
    }
    // When ~OverlayServer runs, stop() has already joined every thread that polls the pipe, so
    // closing it here leaves no one waiting on it.
    ~Impl() {
        ::close(wake_pipe[0]);
        ::close(wake_pipe[1]);
    }

    class Connection;

    void accept_one();
    void spawn(tcp::socket socket);
    void reap_finished();
    void serve_connection(Connection& connection);
    void serve_websocket(Connection& connection, const RequestHead& head);
    Json init_message();

    OBSState& state;
    ServerOptions options;
    // Shared so the broadcast sink installed by start() can hold only a weak_ptr to it.
    std::shared_ptr<ClientHub> hub = std::make_shared<ClientHub>();
    HostGuard host_guard;
    ApiRoutes routes;

    asio::io_context io;
    tcp::acceptor acceptor{io};
    // Stays 0 until start() binds; after that it is the real port, which differs from options.port
    // when that is 0.
    std::uint16_t bound_port = 0;
    bool sink_installed = false;
    // Written once by stop(): every poll of the server watches it, so one byte wakes them all.
    std::array<int, 2> wake_pipe{-1, -1};
    std::atomic<bool> started{false};
    // Set once and never cleared, so after stop() serve() returns at once and connections are no
    // longer spawned.
    std::atomic<bool> stopping{false};

    // stop_lock serialises calls to stop(). serve_lock, serve_done and serving let stop() wait
    // until serve() has left its loop before it closes the acceptor that the loop polls.
    std::mutex stop_lock;
    std::mutex serve_lock;
    std::condition_variable serve_done;
    bool serving = false;

    std::mutex threads_lock;
    // Connection ids count up and are never reused, so an id in finished always names the thread
    // that pushed it.
    std::uint64_t next_connection = 0;
    std::map<std::uint64_t, std::thread> threads;
    // Ids of threads that have left their body and wait to be joined by reap_finished.
    std::vector<std::uint64_t> finished;
};

// One accepted socket and the bytes read from it that no request has taken yet. Its I/O waits
// in poll() on the socket and on the server's wake pipe, so stop() ends every wait at once.
class OverlayServer::Impl::Connection {
public:
    // Non-blocking, so read_some and send report would_block instead of sleeping, and every wait
    // happens in poll() next to the wake pipe. no_delay sends small responses and frames at once.
    // A failed option is ignored and the connection is still served.
    Connection(Impl& server, tcp::socket socket) : server_(server), socket_(std::move(socket)) {
        boost::system::error_code ignored;
        socket_.non_blocking(true, ignored);
        socket_.set_option(tcp::no_delay(true), ignored);
    }

    int fd() { return socket_.native_handle(); }
    std::string& buffer() { return buffer_; }

    // Reads what has arrived (up to max bytes) into the buffer, or into nothing when discard.
    ReadOutcome read_more(milliseconds timeout, std::size_t max = READ_CHUNK, bool discard = false) {
        while (true) {
            const ReadOutcome ready = wait_for(POLLIN, timeout);
            // A timeout, stop or poll failure is passed on without reading.
            if (ready != ReadOutcome::data) return ready;
            std::array<char, READ_CHUNK> chunk;
            boost::system::error_code error;
            const std::size_t n =
                socket_.read_some(asio::buffer(chunk.data(), std::min(max, chunk.size())), error);
            // poll said readable but nothing was taken: wait again with the full timeout.
            if (error == asio::error::would_block || error == asio::error::try_again ||
                error == asio::error::interrupted)
                continue;
            if (error == asio::error::eof) return ReadOutcome::closed;
            if (error) return ReadOutcome::failed;
            // With discard, the bytes land only in the stack chunk and are dropped; max caps a
            // single read, not the total.
            if (!discard) buffer_.append(chunk.data(), n);
            return ReadOutcome::data;
        }
    }

    // Sends until every byte is gone. Whenever the socket buffer is full it waits in poll, and the
    // stall limit restarts after each wait, so a slow but steady client is not cut off.
    // MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE. A send returning 0 counts
    // as a failure.
    bool write_all(std::string_view bytes, int flags = 0) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd(), bytes.data() + sent, bytes.size() - sent, flags | MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (wait_for(POLLOUT, RESPONSE_WRITE_STALL) != ReadOutcome::data) return false;
                continue;
            }
            return false;
        }
        return true;
    }

    // The head and body of one response; false when the client went away or stalled.
    bool write_response(const HttpResponse& response) {
        if (!response.file) return write_all(response.serialize());
        // Held back (MSG_MORE), so the head leaves in the same segment as the file's first bytes.
        return write_all(response.serialize(), MSG_MORE) && send_file(*response.file);
    }

    // A file body goes from the page cache to the socket without passing through this process.
    bool send_file(const OpenFile& file) {
        // sendfile advances offset itself, so the loop only has to handle no progress and errors.
        off_t offset = 0;
        while (static_cast<std::size_t>(offset) < file.size()) {
            const ssize_t n = ::sendfile(fd(), file.fd(), &offset, file.size() - static_cast<std::size_t>(offset));
            if (n > 0) continue;
            if (n == 0) return false; // the file shrank under us: the promised length cannot be kept
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            if (wait_for(POLLOUT, RESPONSE_WRITE_STALL) != ReadOutcome::data) return false;
        }
        return true;
    }

    void send(const HttpResponse& response) {
        // Lingers only when the whole response was written and it ends the connection; a failed
        // write just lets the socket close.
        if (write_response(response) && response.close) linger();
    }

    // Ends our side and takes what the client still sends until it closes too (or for a short
    // while), then the socket closes with nothing unread in it.
    void linger() {
        boost::system::error_code ignored;
        // Sends FIN so the client sees the end of our answer while we keep reading its leftovers.
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        const auto until = std::chrono::steady_clock::now() + LINGER_AFTER_CLOSE;
        std::size_t drained = 0;
        while (drained < LINGER_MAX_BYTES) {
            const auto left =
                std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
            // Each read waits only for the time left; for example, 1.5 s into the 2 s linger it
            // waits at most 500 ms. closed, timed_out or stopping ends the linger.
            if (left.count() <= 0) return;
            const std::size_t before = buffer_.size();
            if (read_more(left) != ReadOutcome::data) return;
            drained += buffer_.size() - before;
            buffer_.clear();
        }
    }

private:
    ReadOutcome wait_for(short events, milliseconds timeout) {
        while (true) {
            std::array<pollfd, 2> watched{{{.fd = fd(), .events = events, .revents = 0},
                                           {.fd = server_.wake_pipe[0], .events = POLLIN, .revents = 0}}};
            const int polled = ::poll(watched.data(), watched.size(), static_cast<int>(timeout.count()));
            if (polled < 0 && errno == EINTR) continue;
            if (polled < 0) return ReadOutcome::failed;
            // Stopping wins over readiness and timeout. The wake byte is never read, so after
            // stop() the pipe stays readable and every later poll returns at once.
            if (server_.stopping.load() || watched[1].revents != 0) return ReadOutcome::stopping;
            if (polled == 0) return ReadOutcome::timed_out;
            // An error or hang-up is left for the read or write itself to report.
            return ReadOutcome::data;
        }
    }

    Impl& server_;
    tcp::socket socket_;
    std::string buffer_;
};

void OverlayServer::Impl::serve_connection(Connection& connection) {
    // Only the consumed prefix of the buffer is erased, so bytes of a pipelined next request stay
    // in it for the next pass. Every refusal is sent with close, so it lingers and then ends the
    // connection.
    std::string& buffer = connection.buffer();
    while (true) {
        std::optional<std::size_t> head_end;
        while (!(head_end = find_head_end(buffer))) {
            // The size check runs only while no head end is found, so the buffer can pass
            // MAX_HEAD_BYTES by up to one chunk before the 431 is sent.
            if (buffer.size() > MAX_HEAD_BYTES) {
                connection.send(json_error(431, "request head too large", true));
                return;
            }
            // An empty buffer means we are between requests, so the 120 s idle limit applies; once
            // any byte of a request has arrived, each further read gets 30 s.
            const milliseconds wait = buffer.empty() ? IDLE_BETWEEN_REQUESTS : STALL_WITHIN_REQUEST;
            if (connection.read_more(wait) != ReadOutcome::data) return;
        }

        std::variant<Rejection, FramedRequest> framed =
            frame_request(std::string_view(buffer).substr(0, *head_end));
        if (const Rejection* rejected = std::get_if<Rejection>(&framed)) {
            connection.send(json_error(rejected->status, rejected->message, true));
            return;
        }
        const RequestHead& head = std::get<FramedRequest>(framed).head;
        const std::size_t body_length = std::get<FramedRequest>(framed).body_length;

        if (!host_guard.allows(head)) {
            connection.send(json_error(403, "host not allowed", true));
            return;
        }
        const bool upgrade =
            head.method == "GET" && to_lower_ascii(head.field("Upgrade").value_or("")) == "websocket";
        if (upgrade) {
            // The head is dropped before the upgrade; anything after it is cleared later by
            // serve_websocket.
            buffer.erase(0, *head_end);
            serve_websocket(connection, head);
            return;
        }
        if (head.method != "GET" && head.method != "POST") {
            connection.send(json_error(501, "Unsupported method ('" + head.method + "')", true));
            return;
        }
        const bool post = head.method == "POST";
        // Only POST is checked for cross-origin; a GET needs only to pass the host guard.
        if (post && is_cross_origin(head)) {
            connection.send(json_error(403, "cross-origin request rejected", true));
            return;
        }

        // 100 Continue goes out only while the announced body has not fully arrived; a client that
        // already sent it gets none.
        if (body_length > 0 && buffer.size() - *head_end < body_length &&
            to_lower_ascii(head.field("Expect").value_or("")) == "100-continue") {
            if (!connection.write_all("HTTP/1.1 100 Continue\r\n\r\n")) return;
        }
        while (buffer.size() - *head_end < body_length) {
            const ReadOutcome read = connection.read_more(STALL_WITHIN_REQUEST);
            // At stop no answer is sent; any other read failure is answered with 400.
            if (read == ReadOutcome::stopping) return;
            if (read != ReadOutcome::data) {
                connection.send(json_error(400, "incomplete request body", true));
                return;
            }
        }
        // Exactly body_length bytes are taken, so anything beyond them stays for the next request.
        const std::string body =
            replace_invalid_utf8(std::string_view(buffer).substr(*head_end, body_length));
        buffer.erase(0, *head_end + body_length);

        const std::string path = route_path(head.target);
        HttpResponse response = post ? routes.handle_post(path, body) : routes.handle_get(path);
        if (!head.keep_alive) response.close = true;
        // An HTTP/1.0 client that asked to keep the connection must be told that it may.
        if (head.keep_alive && head.version < 11) response.headers.emplace_back("Connection", "keep-alive");
        if (response.close) {
            connection.send(response);
            return;
        }
        // A kept-alive response is written without lingering, and the loop waits for the next
        // request.
        if (!connection.write_response(response)) return;
    }
}

// The first message a new WebSocket client receives: the layout as the state loads it, the latest
// shot, and the selected club or null.
Json OverlayServer::Impl::init_message() {
    const std::optional<std::string> club = state.selected_club();
    return Json{{"type", "init"},
                {"layout", state.load_layout()},
                {"data", state.latest_shot_for_display()},
                {"club", club ? Json(*club) : Json()}};
}

void OverlayServer::Impl::serve_websocket(Connection& connection, const RequestHead& head) {
    if (is_cross_origin(head)) {
        connection.send(plain_error(403, {}, true));
        return;
    }
    const std::string key = head.field("Sec-WebSocket-Key").value_or("");
    if (key.empty()) {
        connection.send(plain_error(400, "missing Sec-WebSocket-Key", true));
        return;
    }
    // Once this 101 is written, the socket carries WebSocket frames, so no error after it is
    // answered in HTTP.
    HttpResponse switching = content_response(101, {}, {});
    switching.headers = {
        {"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Accept", websocket_accept(key)}};
    if (!connection.write_all(switching.serialize())) return;

    // The hub writes to the client through this descriptor; a null client ends the connection
    // without reading from it.
    const std::shared_ptr<ClientHub::Client> client = hub->join(connection.fd());
    if (!client) return;
    bool admitted = false;
    try {
        // admit is given the init frame; if it returns false or throws, the read loop is skipped
        // and the client leaves at once.
        admitted = hub->admit(client, make_server_ws_frame(dump_json_strict(init_message())));
    } catch (...) {
        console("[!] Could not greet an overlay client: " + error_text(std::current_exception()));
    }
    // Whatever the page sends is read and thrown away until it goes; its frames, pings and
    // close frames included, are never looked at.
    connection.buffer().clear();
    // Timeouts just go round again; the loop ends on close, failure or stop.
    while (admitted) {
        const ReadOutcome read = connection.read_more(WEBSOCKET_READ_WAKE, WEBSOCKET_READ_SIZE, true);
        if (read != ReadOutcome::data && read != ReadOutcome::timed_out) break;
    }
    // Reached whenever the client joined, whatever ended the loop.
    hub->leave(client);
}

void OverlayServer::Impl::spawn(tcp::socket socket) {
    // Holding threads_lock while checking stopping means stop(), which sets stopping and then
    // swaps the map under the same lock, either finds this thread in the map or this call sees
    // stopping and drops the socket, closing it.
    const std::lock_guard guard(threads_lock);
    if (stopping.load()) return;
    const std::uint64_t id = next_connection++;
    try {
        // The thread owns the socket. The Connection is built inside try, so any exception is
        // reported on the console instead of ending the process.
        threads.emplace(id, std::thread([this, id, socket = std::move(socket)]() mutable {
                            ::pthread_setname_np(::pthread_self(), "obs-connection");
                            try {
                                Connection connection(*this, std::move(socket));
                                serve_connection(connection);
                            } catch (...) {
                                console("[!] Overlay connection error: " +
                                        error_text(std::current_exception()));
                            }
                            // Pushing the id is the thread's last step, after the Connection is
                            // destroyed, so a join by reap_finished returns almost at once.
                            const std::lock_guard done(threads_lock);
                            finished.push_back(id);
                        }));
    } catch (const std::system_error& error) {
        console(std::string("[!] Overlay connection refused: ") + error.what());
    }
}

// Threads are moved out under the lock and joined outside it, because a finishing thread needs
// threads_lock to push its id. An id whose thread stop() already swapped out is skipped.
void OverlayServer::Impl::reap_finished() {
    std::vector<std::thread> ended;
    {
        const std::lock_guard guard(threads_lock);
        for (const std::uint64_t id : finished) {
            const auto found = threads.find(id);
            if (found == threads.end()) continue;
            ended.push_back(std::move(found->second));
            threads.erase(found);
        }
        finished.clear();
    }
    for (std::thread& thread : ended)
        thread.join();
}

void OverlayServer::Impl::accept_one() {
    tcp::socket socket(io);
    boost::system::error_code error;
    acceptor.accept(socket, error);
    if (!error) {
        spawn(std::move(socket));
        return;
    }
    // The acceptor is non-blocking, so a connection that went away between poll and accept gives
    // would_block and nothing is done.
    if (error == asio::error::would_block || error == asio::error::try_again ||
        error == asio::error::connection_aborted || error == asio::error::interrupted)
        return;
    // Out of descriptors or memory: give the running connections a moment to finish.
    std::this_thread::sleep_for(milliseconds(50));
}

OverlayServer::OverlayServer(OBSState& state, ServerOptions options)
    : impl_(std::make_unique<Impl>(state, std::move(options))) {}

OverlayServer::~OverlayServer() {
    stop();
}

void OverlayServer::start() {
    Impl& m = *impl_;
    // A second call returns without rebinding. Any bind failure closes the acceptor and throws
    // with started still false, so start() can be tried again.
    if (m.started.load()) return;
    boost::system::error_code error;
    const asio::ip::address address = asio::ip::make_address(m.options.bind_address, error);
    if (error) throw std::system_error(error, "bad bind address '" + m.options.bind_address + "'");
    const tcp::endpoint endpoint(address, m.options.port);
    const std::string where = m.options.bind_address + ":" + std::to_string(m.options.port);
    m.acceptor.open(endpoint.protocol(), error);
    // reuse_address lets a restarted server bind a port whose old connections are still in
    // TIME_WAIT.
    if (!error) m.acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) m.acceptor.bind(endpoint, error);
    if (!error) m.acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (!error) m.acceptor.non_blocking(true, error);
    if (error) {
        boost::system::error_code ignored;
        m.acceptor.close(ignored);
        throw std::system_error(error, "cannot listen on " + where);
    }
    m.bound_port = m.acceptor.local_endpoint().port();
    std::weak_ptr<ClientHub> hub = m.hub;
    // The sink holds only a weak_ptr, so a broadcast arriving after the hub is destroyed does
    // nothing.
    m.state.set_broadcast_sink([hub](const Json& message) {
        if (const std::shared_ptr<ClientHub> live = hub.lock()) live->broadcast(message);
    });
    m.sink_installed = true;
    m.started = true;
}

std::uint16_t OverlayServer::port() const {
    return impl_->bound_port;
}

void OverlayServer::serve() {
    Impl& m = *impl_;
    {
        const std::lock_guard guard(m.serve_lock);
        // Only one caller runs the loop; a second concurrent serve() returns at once.
        if (!m.started.load() || m.stopping.load() || m.serving) return;
        m.serving = true;
    }
    while (!m.stopping.load()) {
        m.reap_finished();
        std::array<pollfd, 2> watched{{{.fd = m.acceptor.native_handle(), .events = POLLIN, .revents = 0},
                                       {.fd = m.wake_pipe[0], .events = POLLIN, .revents = 0}}};
        // The time-out only lets finished connection threads be joined while nobody connects.
        const int polled = ::poll(watched.data(), watched.size(), 1000);
        // EINTR goes round again; any other poll error ends serve() without stop() having been
        // called.
        if (polled < 0 && errno != EINTR) break;
        if (m.stopping.load()) break;
        // Accepts at most one connection per pass.
        if (polled > 0 && watched[0].revents != 0) m.accept_one();
    }
    {
        const std::lock_guard guard(m.serve_lock);
        m.serving = false;
    }
    m.serve_done.notify_all();
}

void OverlayServer::stop() {
    Impl& m = *impl_;
    const std::lock_guard stopping(m.stop_lock);
    // stop() may be called more than once, as the destructor does; the wake byte is written only
    // the first time.
    if (!m.stopping.exchange(true)) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = ::write(m.wake_pipe[1], &wake, 1);
    }
    {
        std::unique_lock guard(m.serve_lock);
        // If serve() never ran, serving is false and this returns at once.
        m.serve_done.wait(guard, [&m] { return !m.serving; });
    }
    boost::system::error_code ignored;
    // The acceptor is closed only after serve() has returned, because until then serve() polls its
    // descriptor.
    m.acceptor.close(ignored);
    std::map<std::uint64_t, std::thread> running;
    {
        const std::lock_guard guard(m.threads_lock);
        running.swap(m.threads);
        m.finished.clear();
    }
    // Connection threads end through the wake pipe and call hub->leave before the hub is closed.
    for (auto& [id, thread] : running)
        thread.join();
    m.hub->close();
    if (m.sink_installed) {
        // The state stops calling into this server once the hub is closed.
        m.state.set_broadcast_sink(nullptr);
        m.sink_installed = false;
    }
}

std::size_t OverlayServer::client_count() const {
    return impl_->hub->client_count();
}

void launch_obs_server_thread(OBSState& state, ServerOptions options) {
    // state is captured by reference, so it must live as long as this thread. The server is local
    // to the thread, and serve() blocks here.
    start_named_thread("obs-server", [&state, options = std::move(options)] {
        OverlayServer server(state, options);
        try {
            server.start();
        } catch (const std::exception& error) {
            console(std::string("[!] Error starting OBS Overlay Server: ") + error.what());
            return;
        }
        // Always printed with localhost and the bound port, whatever bind_address is.
        const std::string address = "http://localhost:" + std::to_string(server.port());
        console("[+] Started OBS Overlay Server on " + address);
        console("[+] OBS Web Configurator available at " + address + "/config");
        server.serve();
    });
}

} // namespace twk::overlay
