/*
 * Tests the Nova launch-monitor link against a fake device that listens on loopback.
 * NovaLink::start points the link at that listener through NOVA_IP and NOVA_PORT. accept_link
 * takes the link's connection and reads its upgrade request, and DeviceSide then writes raw server
 * frames and reads the link's frames. Results come from channels.shot_queue, channels.nova_status
 * and the console lines the link prints, which ConsoleCapture collects. The link runs on the
 * fixture's worker thread until TearDown sets stop.
 */
#include "helpers/link_worker.h"
#include "helpers/loopback.h"
#include "net/ws_frame.h"
#include "sources/nova/link.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <thread>

namespace twk {
namespace {

using namespace std::chrono_literals;
using testing::ConsoleCapture;
using testing::env_of;
using testing::LinkWorkerTest;
using testing::LoopbackListener;
using testing::make_shot;
using testing::TempDir;
using testing::wait_until;
using testing::write_file;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* SWITCHING = "HTTP/1.1 101 Switching Protocols\r\n"
                                  "Upgrade: websocket\r\n"
                                  "Connection: Upgrade\r\n"
                                  "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Builds an unmasked server frame with FIN set. A payload of up to 125 bytes puts its length in
// the second byte; a longer one puts 126 there, followed by a 16-bit big-endian length. For
// example, 300 bytes gives 126, 0x01, 0x2C.
Bytes device_frame(int opcode, const std::string& payload) {
    Bytes frame = {static_cast<std::uint8_t>(0x80 | opcode)};
    if (payload.size() <= 125) {
        frame.push_back(static_cast<std::uint8_t>(payload.size()));
    } else {
        frame.push_back(126);
        frame.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
        frame.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    }
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

Bytes shot_frame(const Json& shot) {
    return device_frame(1, dump_json(shot, -1));
}

// Concatenates frames so that several arrive in one send, as when the 101 reply and a shot share a
// segment.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The device's side of one connection from the link.
struct DeviceSide {
    TcpConnection connection;
    std::string request;

    void send(const Bytes& bytes) { connection.send_all(bytes); }
    void send(const std::string& text) { send(bytes_of(text)); }

    // The next frame the link sent, with its mask bit.
    std::pair<bool, WsFrame> read_frame() {
        std::uint8_t head[2];
        receive_exactly(head, 2);
        // The length is taken from the 7-bit field only. A masked frame's four key bytes come
        // first in rest.
        const bool masked = (head[1] & 0x80) != 0;
        Bytes rest((masked ? 4u : 0u) + (head[1] & 0x7F));
        receive_exactly(rest.data(), rest.size());
        WsFrame frame{head[0] & 0x0F, {}};
        for (size_t i = masked ? 4 : 0; i < rest.size(); ++i)
            frame.payload.push_back(masked ? rest[i] ^ rest[(i - 4) % 4] : rest[i]);
        return {masked, frame};
    }

    // receive may return fewer bytes than asked for, so this loops. A return of 0 means the peer
    // closed, which becomes an exception rather than a short read.
    void receive_exactly(std::uint8_t* into, size_t n) {
        for (size_t got = 0; got < n;) {
            const size_t more = connection.receive(std::span(into + got, n - got));
            if (more == 0) throw std::runtime_error("the link closed the connection");
            got += more;
        }
    }
};

class NovaLink : public LinkWorkerTest {
protected:
    // An empty env means the default, which points the link at this fixture's listener. The 100 ms
    // retry delay appears as "0.1s" in the expected console lines, and the 100 ms frame timeout
    // keeps the partial-frame tests short.
    void start(std::map<std::string, std::string> env = {}, std::chrono::milliseconds retry = 100ms) {
        if (env.empty()) env = {{"NOVA_IP", "127.0.0.1"}, {"NOVA_PORT", std::to_string(device.port())}};
        NovaLinkOptions options;
        options.env = env_of(env);
        options.retry_delay = retry;
        options.frame_timeout = 100ms;
        run_link(options);
    }

    // Takes the link's next connection and reads its handshake request.
    DeviceSide accept_link() {
        auto connection = device.accept();
        if (!connection) throw std::runtime_error("the link did not connect");
        DeviceSide side{std::move(*connection), {}};
        std::uint8_t byte;
        // Reading one byte at a time stops exactly at the blank line, so no bytes the link sends
        // after its request end up in request.
        while (!side.request.ends_with("\r\n\r\n")) {
            side.receive_exactly(&byte, 1);
            side.request.push_back(static_cast<char>(byte));
        }
        return side;
    }

    DeviceSide connected_link() {
        DeviceSide side = accept_link();
        side.send(std::string(SWITCHING));
        // The wait makes sure the link has processed the 101 before the test sends frames.
        EXPECT_TRUE(wait_until([&] { return channels.nova_status.get().connected; }));
        return side;
    }

    // The condition drains the queue each time it runs. On a time-out, the shots gathered so far
    // are returned, which is why callers check the size.
    std::vector<Json> wait_for_shots(size_t count) {
        std::vector<Json> shots;
        wait_until([&] {
            while (auto shot = channels.shot_queue.try_get())
                shots.push_back(std::move(*shot));
            return shots.size() >= count;
        });
        return shots;
    }

    std::string where() const { return "127.0.0.1:" + std::to_string(device.port()); }

    LoopbackListener device;
    ConsoleCapture console;
};

TEST_F(NovaLink, HandshakesAndQueuesTheShotThatCameInTheSameSegment) {
    start();
    DeviceSide side = accept_link();

    std::vector<std::string> lines;
    // Splits on CRLF. The request's closing blank line yields a final empty entry, so six header
    // lines give seven entries.
    for (size_t at = 0; at < side.request.size();) {
        const size_t end = side.request.find("\r\n", at);
        lines.push_back(side.request.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "GET / HTTP/1.1");
    EXPECT_EQ(lines[1], "Host: " + where());
    EXPECT_EQ(lines[2], "Upgrade: websocket");
    EXPECT_EQ(lines[3], "Connection: Upgrade");
    EXPECT_EQ(lines[5], "Sec-WebSocket-Version: 13");
    EXPECT_EQ(lines[6], "");
    ASSERT_TRUE(lines[4].starts_with("Sec-WebSocket-Key: "));
    // 19 is the length of "Sec-WebSocket-Key: ".
    const std::string key = lines[4].substr(19);
    unsigned char decoded[32];
    ASSERT_EQ(key.size(), 24u);
    // EVP_DecodeBlock keeps padding in its count, so 24 Base64 characters always decode to 18
    // bytes. The "==" check shows that the last two of those are padding.
    EXPECT_EQ(EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(key.data()), 24), 18)
        << "16 random bytes in Base64";
    EXPECT_TRUE(key.ends_with("=="));

    const Json shot = make_shot(7);
    // The 101 reply and the first shot frame go out in one send, so the link must keep the bytes
    // after the handshake for frame parsing.
    side.send(joined({bytes_of(SWITCHING), shot_frame(shot)}));
    const auto shots = wait_for_shots(1);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0], shot);

    const NovaStatus status = channels.nova_status.get();
    EXPECT_TRUE(status.connected);
    EXPECT_EQ(status.host, where());
    EXPECT_TRUE(console.has_line("[+] Using NOVA_IP environment variable: " + where()));
    EXPECT_TRUE(console.has_line("[*] Connecting to OpenLaunch Nova at ws://" + where() + "..."));
    EXPECT_TRUE(console.has_line("[+] Connected to Nova WebSocket on " + where() + "!"));
}

TEST_F(NovaLink, MessagesThatAreNotShotsArePassedOverAndTheConnectionStays) {
    start();
    DeviceSide side = connected_link();
    Json odd_text = make_shot(2);
    odd_text["device_note"] = "ok";
    std::string odd_frame = dump_json(odd_text, -1);
    // The "ok" value gets a raw 0xFF byte, which is not valid UTF-8. The expected document has
    // U+FFFD in its place, encoded as EF BF BD.
    odd_frame.replace(odd_frame.find("\"ok\""), 4, "\"o\xFFk\"");
    odd_text["device_note"] = "o\xEF\xBF\xBDk";

    // Seven messages that are not shots come first: broken JSON, JSON that is not an object, and
    // objects whose type is missing, another string or an array. Then come the odd shot and a
    // regular one, and only these two are expected on the queue, in that order.
    side.send(joined({device_frame(1, "this is {not JSON"), device_frame(1, "[1, 2, 3]"),
                      device_frame(1, "42"), device_frame(1, R"({"type": "status", "battery": 80})"),
                      device_frame(1, R"({"shot": true})"), device_frame(1, R"({"type": ["shot"]})"),
                      device_frame(1, ""), device_frame(1, odd_frame), shot_frame(make_shot(3))}));
    const auto shots = wait_for_shots(2);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0], odd_text) << "undecodable bytes are replaced, the shot kept";
    EXPECT_EQ(shots[1], make_shot(3));
    EXPECT_EQ(console.count_lines_starting("[!] WebSocket error"), 0u);
    // No new connection within 300 ms shows that none of those messages made the link drop the
    // connection.
    EXPECT_FALSE(device.accept(300ms)) << "the link reconnected";
    EXPECT_TRUE(channels.nova_status.get().connected);
}

TEST_F(NovaLink, APingIsAnsweredByAMaskedPongCarryingItsPayload) {
    start();
    DeviceSide side = connected_link();
    // Each ping is sent once with a payload and once empty. A pong from the link must be masked
    // because the link is the client side.
    for (const std::string payload : {"hello-42", ""}) {
        side.send(device_frame(OPCODE_PING, payload));
        const auto [masked, pong] = side.read_frame();
        EXPECT_TRUE(masked);
        EXPECT_EQ(pong.opcode, OPCODE_PONG);
        EXPECT_EQ(std::string(pong.payload.begin(), pong.payload.end()), payload);
    }
}

TEST_F(NovaLink, ShotsAreDroppedWhileTheSourceIsGspro) {
    // The file goes into the data folder that settings_places_in gives the fixture, so the link
    // starts with source gspro.
    write_file(dir / "data" / SETTINGS_FILENAME, R"({"source": "gspro"})");
    start();
    DeviceSide side = connected_link();
    // The ping after the shot works as a marker. Once its pong is back, the link has read the shot
    // frame, so the empty queue means the shot was dropped, not that it was still unread.
    side.send(joined({shot_frame(make_shot(1)), device_frame(OPCODE_PING, "after")}));
    const auto [masked, pong] = side.read_frame();
    EXPECT_EQ(pong.opcode, OPCODE_PONG) << "the connection is still up";
    EXPECT_EQ(channels.shot_queue.size(), 0u);

    // The next shot is queued on the same connection, so the new source takes effect without a
    // reconnect.
    settings.save_settings(std::string("both"));
    side.send(shot_frame(make_shot(2)));
    const auto shots = wait_for_shots(1);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0], make_shot(2));
}

TEST_F(NovaLink, AFrameSplitAcrossReceiveTimeoutsArrivesWhole) {
    start();
    DeviceSide side = connected_link();
    const Bytes frame = shot_frame(make_shot(5));
    // The first send is a single byte, so even the frame header is split.
    const size_t third = frame.size() / 3;
    side.send(Bytes(frame.begin(), frame.begin() + 1));
    std::this_thread::sleep_for(300ms); // three receive time-outs of the link
    side.send(Bytes(frame.begin() + 1, frame.begin() + static_cast<std::ptrdiff_t>(third)));
    std::this_thread::sleep_for(300ms);
    side.send(Bytes(frame.begin() + static_cast<std::ptrdiff_t>(third), frame.end()));
    const auto shots = wait_for_shots(1);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0], make_shot(5));
    EXPECT_EQ(console.count_lines_starting("[!]"), 0u);
}

TEST_F(NovaLink, EveryFailureIsReportedAndFollowedByANewConnection) {
    struct Case {
        std::string name;
        std::function<void(DeviceSide&)> device;
        std::string error;
    };
    // A frame header that announces a length far above the link's limit, as spelled out in the
    // expected error line.
    Bytes absurd = {0x81, 127, 0x80, 0, 0, 0, 0, 0, 0, 0};
    // The cases run in this order against the one link started below. Each failure must be
    // reported and followed by a new connection, which the next case accepts after the 0.1 s
    // retry.
    const std::vector<Case> cases = {
        {"400", [](DeviceSide& side) { side.send(std::string("HTTP/1.1 400 Bad Request\r\n\r\n")); },
         "WebSocket handshake rejected: HTTP/1.1 400 Bad Request"},
        {"closed in handshake",
         [](DeviceSide& side) {
             side.send(std::string("HTTP/1.1 101 Switching Protocols\r\n"));
             side.connection.close();
         },
         "Nova closed during handshake"},
        {"close frame",
         [](DeviceSide& side) {
             side.send(joined({bytes_of(SWITCHING), device_frame(OPCODE_CLOSE, "\x03\xE8")}));
         },
         "Nova sent close frame"},
        {"closed mid-frame",
         [](DeviceSide& side) {
             const Bytes frame = shot_frame(make_shot(1));
             side.send(joined({bytes_of(SWITCHING), Bytes(frame.begin(), frame.begin() + 40)}));
             side.connection.close();
         },
         "Nova closed the connection"},
        {"absurd length",
         [&](DeviceSide& side) {
             side.send(joined({bytes_of(SWITCHING), absurd}));
         },
         "Nova sent a frame of 9223372036854775808 bytes, more than the 16777216 this link accepts"},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSide side = accept_link();
        c.device(side);
        const std::string line = "[!] WebSocket error: " + c.error + ". Reconnecting in 0.1s...";
        EXPECT_TRUE(console.wait_for_line(line)) << ::testing::PrintToString(console.lines());
        EXPECT_FALSE(channels.nova_status.get().connected);
    }
    // After the last failure the link is back once more, and works.
    DeviceSide side = connected_link();
    side.send(shot_frame(make_shot(9)));
    EXPECT_EQ(wait_for_shots(1).size(), 1u);
    EXPECT_EQ(channels.nova_status.get().host, where());
}

TEST_F(NovaLink, ARejectedHandshakeIsRetriedThreeSecondsLater) {
    // NovaLinkOptions{}.retry_delay is the default delay, which the expected line prints as 3s.
    // wait_for_line's 15 s limit covers it.
    start({}, NovaLinkOptions{}.retry_delay);
    DeviceSide first = accept_link();
    first.send(std::string("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_TRUE(console.wait_for_line("[!] WebSocket error: WebSocket handshake rejected: HTTP/1.1 400 Bad "
                                      "Request. Reconnecting in 3s..."));
    DeviceSide second = connected_link();
    // Exactly two attempts: the rejected one and the one accepted after the delay.
    EXPECT_EQ(console.count_lines_starting("[*] Connecting to OpenLaunch Nova"), 2u);
}

TEST_F(NovaLink, UnreachableOrMisconfiguredDevicesAreRetried) {
    // Connections to this port are refused, and the link reports that with errno 111.
    const int closed = testing::closed_loopback_port();
    start({{"NOVA_IP", "127.0.0.1"}, {"NOVA_PORT", std::to_string(closed)}});
    EXPECT_TRUE(console.wait_for_line(
        "[!] WebSocket error: [Errno 111] Connection refused. Reconnecting in 0.1s..."));
    EXPECT_TRUE(
        wait_until([&] { return console.count_lines_starting("[!] WebSocket error: [Errno 111]") >= 2; }));
    // The worker must be joined before start assigns a new thread to it, since assigning to a
    // joinable std::thread calls std::terminate. stop must also be reset first, or the second link
    // would end at once.
    stop = true;
    worker.join();

    // The attempts so far are counted so that the bad-port run can be shown to add none.
    const size_t attempts = console.count_lines_starting("[*] Connecting");
    stop = false;
    // "29x" is not a whole number, so every try fails before a connection attempt is printed.
    start({{"NOVA_IP", "127.0.0.1"}, {"NOVA_PORT", "29x"}});
    EXPECT_TRUE(wait_until([&] {
        return console.count_lines_starting(
                   "[!] WebSocket error: NOVA_PORT is not an integer: '29x'. Reconnecting") >= 2;
    }));
    EXPECT_EQ(console.count_lines_starting("[*] Connecting"), attempts)
        << "a bad port fails before connecting";
    EXPECT_FALSE(channels.nova_status.get().connected);
}

} // namespace
} // namespace twk
