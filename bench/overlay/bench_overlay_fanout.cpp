// Shots and pressure frames fanned out to many overlay pages over loopback WebSockets.
//
// One 3 KB shot goes through push_shot to 100 connected pages, 200 times: how long push_shot
// itself takes (the desktop's interface thread waits for it), and how long each page waits from
// the push to the whole frame in its socket. Then the same with one page that stops reading. Then
// the 30 Hz pressure stream to the same 100 pages: the CPU it costs the server, measured apart
// from the pages' own reading thread.
// Usage: bench_overlay_fanout [folder]
#include "core/json.h"
#include "core/user_data.h"
#include "overlay/obs_server.h"
#include "overlay/obs_state.h"
#include "state_in_folder.h"
#include "support/bench_support.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using twk::Json;
using twk::bench::Clock;

namespace {

// PAGES and SHOTS size both rounds: push_round waits for SHOTS x PAGES first arrivals, which is
// 20,000 stamps at 100 pages and 200 shots, before its ten-second limit.
constexpr int PAGES = 100;
constexpr int SHOTS = 200;
// SHOT_BYTES is the size numbered_shot pads a dumped record up to; a record already at or past it
// gets no padding.
constexpr size_t SHOT_BYTES = 3072;

// Reads the given POSIX clock as seconds. main reads the process CPU clock and the reader thread
// reads its own thread clock, so the two can be subtracted.
double cpu_seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A page: a socket past its handshake, and the bytes not yet taken as whole frames.
struct Page {
    // pending keeps bytes received past the last whole frame, because a recv can end in the middle
    // of a frame.
    int fd = -1;
    std::string pending;
};

// Sends the WebSocket upgrade request but does not wait for the answer; the caller reads it next.
// A small receive buffer makes the kernel hold little for a page that stops reading.
int connect_page(std::uint16_t port, bool small_receive_buffer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (small_receive_buffer) {
        const int size = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to the overlay server");
    const std::string handshake = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a short send counts as a failure.
    if (::send(fd, handshake.data(), handshake.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(handshake.size()))
        throw std::runtime_error("cannot send the handshake");
    return fd;
}

// Reads the handshake answer byte by byte, so nothing of the first frame is taken with it.
void read_handshake_answer(int fd) {
    // head grows one byte per recv until the blank line that ends the HTTP head appears.
    std::string head;
    char c = 0;
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (::recv(fd, &c, 1, 0) != 1) throw std::runtime_error("the handshake was not answered");
        head.push_back(c);
    }
    // rfind at position 0 is a prefix test: only a 101 status line passes, and anything else is
    // thrown along with the whole head.
    if (head.rfind("HTTP/1.1 101", 0) != 0) throw std::runtime_error("handshake refused: " + head);
}

// Takes every whole frame out of the page's bytes and hands its text on.
template <class OnText>
void take_frames(Page& page, OnText&& on_text) {
    // The low seven bits of the second byte give the length; 126 means a 16-bit length follows and
    // 127 a 64-bit one. No mask key is read and the opcode is not checked. Example: bytes 0x81
    // 0x7E 0x0C 0x00 give length 3072 and head 4.
    for (;;) {
        const std::string& b = page.pending;
        if (b.size() < 2) return;
        std::uint64_t length = static_cast<unsigned char>(b[1]) & 0x7F;
        size_t head = 2;
        if (length == 126) {
            if (b.size() < 4) return;
            length = (static_cast<unsigned char>(b[2]) << 8) | static_cast<unsigned char>(b[3]);
            head = 4;
        } else if (length == 127) {
            if (b.size() < 10) return;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = (length << 8) | static_cast<unsigned char>(b[2 + i]);
            head = 10;
        }
        // An incomplete frame stays in pending until the reader appends more bytes.
        if (b.size() < head + length) return;
        on_text(std::string_view(b).substr(head, length));
        // b refers to pending, so after the erase the next pass parses the following frame from
        // offset 0.
        page.pending.erase(0, head + length);
    }
}

// The pages' side: one thread reads every page through epoll and notes when each numbered shot
// arrived whole at each page.
class Pages {
public:
    // Each page is connected and handshaken while still blocking. It is then made non-blocking so
    // the reader's drain loop ends when no bytes are left. The epoll data carries the page index,
    // so an event finds its Page directly.
    Pages(std::uint16_t port, int count) {
        epoll_ = ::epoll_create1(0);
        pages_.resize(count);
        for (int i = 0; i < count; ++i) {
            pages_[i].fd = connect_page(port, false);
            read_handshake_answer(pages_[i].fd);
            ::fcntl(pages_[i].fd, F_SETFL, ::fcntl(pages_[i].fd, F_GETFL) | O_NONBLOCK);
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u32 = static_cast<std::uint32_t>(i);
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, pages_[i].fd, &event);
        }
        reader_ = std::thread([this] { read_all(); });
    }
    // With running_ false, read_all returns within one 50 ms epoll timeout; joining before closing
    // keeps the reader off closed descriptors.
    ~Pages() {
        running_ = false;
        reader_.join();
        for (Page& page : pages_)
            ::close(page.fd);
        ::close(epoll_);
    }

    // Forget what earlier rounds received.
    void expect(int shots) {
        const std::lock_guard guard(lock_);
        // One stamp per shot and page, row-major by shot; a default time_point means not yet
        // arrived. This must run before a round, since note drops shot numbers beyond the table.
        arrived_.assign(static_cast<size_t>(shots) * pages_.size(), Clock::time_point{});
        received_ = 0;
    }
    Clock::time_point arrival(int shot, int page) {
        const std::lock_guard guard(lock_);
        // This is the same index note uses: shot 3 on page 7 with 100 pages is slot 307.
        return arrived_[static_cast<size_t>(shot) * pages_.size() + static_cast<size_t>(page)];
    }
    long received() const { return received_; }
    double reader_cpu_seconds() const { return reader_cpu_; }
    size_t bytes_read() const { return bytes_; }

private:
    // A single thread serves every page. Each ready page is drained until recv returns nothing,
    // then all its whole frames get the one time taken after the drain.
    void read_all() {
        std::vector<epoll_event> events(64);
        char chunk[65536];
        while (running_) {
            const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 50);
            for (int e = 0; e < n; ++e) {
                const std::uint32_t index = events[e].data.u32;
                Page& page = pages_[index];
                for (;;) {
                    const ssize_t got = ::recv(page.fd, chunk, sizeof chunk, 0);
                    if (got <= 0) break;
                    bytes_ += static_cast<size_t>(got);
                    page.pending.append(chunk, static_cast<size_t>(got));
                }
                const Clock::time_point now = Clock::now();
                take_frames(page, [&](std::string_view text) { note(text, index, now); });
            }
            // The thread's CPU time is stored after every wait so main can read it from its own
            // thread and take it out of the server's figure.
            reader_cpu_ = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        }
    }

    // Only frames starting as shot records and carrying the marker count, so pressure frames are
    // ignored. atoi reads at most 8 characters and stops at the first non-digit: "12, \"clu" gives
    // 12.
    void note(std::string_view text, std::uint32_t page, Clock::time_point now) {
        static constexpr std::string_view marker = "\"bench_seq\": ";
        const size_t at = text.find(marker);
        if (at == std::string_view::npos || !text.starts_with("{\"type\": \"shot\"")) return;
        const int shot = std::atoi(std::string(text.substr(at + marker.size(), 8)).c_str());
        const std::lock_guard guard(lock_);
        const size_t slot = static_cast<size_t>(shot) * pages_.size() + page;
        // A repeat of a shot on one page keeps its first stamp and is not counted again.
        if (slot < arrived_.size() && arrived_[slot] == Clock::time_point{}) {
            arrived_[slot] = now;
            ++received_;
        }
    }

    int epoll_ = -1;
    std::vector<Page> pages_;
    std::thread reader_;
    std::atomic<bool> running_{true};
    std::mutex lock_;
    std::vector<Clock::time_point> arrived_;
    std::atomic<long> received_{0};
    std::atomic<double> reader_cpu_{0.0};
    std::atomic<size_t> bytes_{0};
};

// Nearest rank, no interpolation: the index is floor(p/100 x n), clamped to the last. For 200
// values, p99 is index 198 and p100 is 199, the maximum. An empty set gives 0, and the copy leaves
// the caller's order alone.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(values.size())));
    return values[at];
}

// A numbered shot as the launch monitor sends it, padded to 3 KB (a shot with its aim and notes).
Json numbered_shot(int n) {
    Json record = twk::bench::generate_shot(n, twk::bench::club_for(n));
    record["bench_seq"] = n;
    // Counts the padding member's own key text before adding it: a 1,000-byte dump plus that
    // 15-byte text gets 2,057 x's, landing near 3,072.
    const size_t size = twk::dump_json_strict(record).size() + std::string_view(R"(, "padding": "")").size();
    if (size < SHOT_BYTES) record["padding"] = std::string(SHOT_BYTES - size, 'x');
    return record;
}

// Times each push_shot on this thread. A page's wait is its arrival stamp minus the time taken
// just before that push.
void push_round(twk::overlay::OBSState& state, Pages& pages, const char* title) {
    pages.expect(SHOTS);
    std::vector<Clock::time_point> pushed(SHOTS);
    std::vector<double> push_ms;
    for (int shot = 0; shot < SHOTS; ++shot) {
        Json record = numbered_shot(shot);
        // Taken after numbered_shot, so building and padding the record is not timed.
        pushed[shot] = Clock::now();
        state.push_shot(record);
        push_ms.push_back(twk::bench::ms_since(pushed[shot]));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto wait_until = Clock::now() + std::chrono::seconds(10);
    while (pages.received() < static_cast<long>(SHOTS) * PAGES && Clock::now() < wait_until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::vector<double> receipt_ms;
    // missing counts shot and page pairs still unstamped when the wait ended; the stuck page is
    // not among these pages.
    long missing = 0;
    for (int shot = 0; shot < SHOTS; ++shot) {
        for (int page = 0; page < PAGES; ++page) {
            const Clock::time_point arrived = pages.arrival(shot, page);
            if (arrived == Clock::time_point{}) {
                ++missing;
                continue;
            }
            receipt_ms.push_back(std::chrono::duration<double, std::milli>(arrived - pushed[shot]).count());
        }
    }
    std::printf("%-28s push_shot p50 %6.3f ms  p99 %6.3f ms | receipt p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms"
                " | missing %ld\n",
                title, percentile(push_ms, 50), percentile(push_ms, 99), percentile(receipt_ms, 50),
                percentile(receipt_ms, 99), percentile(receipt_ms, 100), missing);
}

} // namespace

int main(int argc, char** argv) {
    // Port 0 lets the system pick a free port, which server.port() then reports to the pages.
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "bench-overlay-fanout";
    fs::create_directories(folder);
    twk::overlay::OBSStateOptions options = twk::bench::state_options_in(folder);
    twk::overlay::OBSState state(std::move(options));
    twk::overlay::ServerOptions server_options;
    server_options.bind_address = "127.0.0.1";
    server_options.port = 0;
    twk::overlay::OverlayServer server(state, server_options);
    server.start();
    std::thread serving([&server] { server.serve(); });

    // Dumped only to print the padded size of one shot.
    const std::string sample = twk::dump_json_strict(numbered_shot(0));
    std::printf("%d pages, %d shots of %.1f KB each, one every 20 ms\n", PAGES, SHOTS,
                static_cast<double>(sample.size()) / 1024.0);
    {
        // The scope closes every page socket, through the Pages destructor, before the server
        // stops.
        Pages pages(server.port(), PAGES);
        push_round(state, pages, "100 pages");

        // A page that stops reading: a paused browser source, a sleeping tablet.
        const int stuck = connect_page(server.port(), true);
        read_handshake_answer(stuck);
        push_round(state, pages, "100 pages + 1 stuck");
        std::printf("%-28s %zu pages connected at the end\n", "", server.client_count());
        ::close(stuck);

        // The boards' live stream: a frame every 33 ms for 5 s.
        const Json frame = {{"type", "pressure"},
                            {"data",
                             {{"t", 0.0},
                              {"total_kg", 80.2},
                              {"left_kg", 40.1},
                              {"right_kg", 40.1},
                              {"cop_x", 0.01},
                              {"cop_y", -0.02},
                              {"corners", {20.0, 20.1, 20.0, 20.1}}}}};
        // Server CPU is process CPU minus the reader's CPU, as a share of wall time: 0.30 s
        // process and 0.20 s reader over 5.2 s wall is about 1.9 %.
        const double process_before = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double reader_before = pages.reader_cpu_seconds();
        const size_t bytes_before = pages.bytes_read();
        const auto start = Clock::now();
        for (int i = 0; i < 150; ++i) {
            state.broadcast(frame);
            // Sleeping until a time measured from start keeps the frames from drifting: frame i+1
            // is due at 33(i+1) ms, so 150 frames span about 4.95 s.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(33 * (i + 1)));
        }
        // Gives the reader time to drain the last frames and refresh its CPU figure before it is
        // sampled.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double wall = twk::bench::ms_since(start) / 1000.0;
        const double server_cpu = (cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_before) -
                                  (pages.reader_cpu_seconds() - reader_before);
        std::printf("%-28s server CPU %.1f %% of one core over %.1f s (%zu KB delivered)\n",
                    "30 Hz pressure, 100 pages", 100.0 * server_cpu / wall, wall,
                    (pages.bytes_read() - bytes_before) / 1024);
    }
    // stop comes before the join, which waits for serve on its thread to return.
    server.stop();
    serving.join();
    fs::remove_all(folder);
    return 0;
}
