/*
 * Checks the WebSocket frame writer and reader against frames built byte by byte here, over a real
 * loopback TCP connection. The device end sends the bytes and the client end is read through a
 * ReceiveBuffer. The make_ws_frame test inspects the header, the length form and the masking
 * directly. The read_ws_frame tests feed bursts, single bytes with timeouts, early closes and
 * oversized lengths. They check that frames come out whole, that partial frames leave the buffer
 * untouched and that errors carry the expected messages. utf8_lossy is checked on its own by
 * counting the replacements it makes.
 */
#include "helpers/loopback.h"
#include "net/ws_frame.h"
#include "sources/nova/link.h"

#include <gtest/gtest.h>
#include <thread>

namespace twk {
namespace {

using testing::LoopbackListener;
using Bytes = std::vector<std::uint8_t>;

// Our link's end (client) and the device's end (device) of one loopback connection.
struct Connected {
    // Members initialise in declaration order, so the listener exists before the client connects
    // to its port, and accept runs only after that connect has been made.
    LoopbackListener listener;
    TcpConnection client = TcpConnection::connect("127.0.0.1", listener.port(), std::chrono::seconds(5));
    TcpConnection device = *listener.accept();

    // A reader that waits where it should not fails the test instead of hanging it.
    Connected() { client.set_receive_timeout(std::chrono::seconds(5)); }

    // Writes from the device end; the reader sees these bytes on client.
    void send(const Bytes& bytes) { device.send_all(bytes); }
};

// A frame as the device would write it, built here byte by byte so the reader is checked
// against the wire format rather than against our own writer.
Bytes device_frame(int opcode, const std::string& payload,
                   std::optional<std::array<std::uint8_t, 4>> mask = {}) {
    // The FIN bit is set with the given opcode, so every frame built here is a single,
    // unfragmented frame.
    Bytes frame = {static_cast<std::uint8_t>(0x80 | opcode)};
    const std::uint8_t mask_bit = mask ? 0x80 : 0x00;
    const size_t n = payload.size();
    // Lengths up to 125 fit in the 7-bit field; 126 marks a 16-bit big-endian length and 127 a
    // 64-bit one. For opcode 1 and n = 126 the header is 0x81, 0x7E, 0x00, 0x7E.
    if (n <= 125) {
        frame.push_back(static_cast<std::uint8_t>(mask_bit | n));
    } else if (n <= 0xFFFF) {
        frame.insert(frame.end(), {static_cast<std::uint8_t>(mask_bit | 126),
                                   static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n & 0xFF)});
    } else {
        frame.push_back(static_cast<std::uint8_t>(mask_bit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<std::uint8_t>((n >> shift) & 0xFF));
    }
    if (mask) frame.insert(frame.end(), mask->begin(), mask->end());
    // Byte i is XORed with key byte i % 4; an unmasked frame XORs with 0 and keeps the payload as
    // is.
    for (size_t i = 0; i < n; ++i)
        frame.push_back(static_cast<std::uint8_t>(payload[i]) ^ (mask ? (*mask)[i % 4] : 0));
    return frame;
}

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(MakeWsFrame, UsesTheShortestLengthFormAndAFreshMask) {
    struct Case {
        size_t size;
        size_t length_bytes;
    };
    // Sizes sit on each side of the 125 and 65535 boundaries. length_bytes counts the second
    // header byte plus any extended length: for 126 that is 1 + 2 = 3, giving a frame of 1 + 3 + 4
    // + 126 = 134 bytes.
    for (const Case c : {Case{0, 1}, Case{125, 1}, Case{126, 3}, Case{65535, 3}, Case{65536, 9}}) {
        std::string payload(c.size, '\0');
        for (size_t i = 0; i < c.size; ++i)
            payload[i] = static_cast<char>('a' + i % 26);
        const Bytes frame = make_ws_frame(payload);
        ASSERT_EQ(frame.size(), 1 + c.length_bytes + 4 + c.size) << c.size;
        // 0x81 is FIN plus the text opcode, which the writer uses when no opcode is passed.
        EXPECT_EQ(frame[0], 0x81);
        EXPECT_EQ(frame[1] & 0x80, 0x80) << "client frames are masked";
        std::uint64_t length = frame[1] & 0x7F;
        // In the extended forms the 7-bit field must hold the marker, 126 or 127, and the real
        // length follows it big-endian.
        if (c.length_bytes > 1) {
            EXPECT_EQ(length, c.length_bytes == 3 ? 126u : 127u);
            length = 0;
            for (size_t i = 0; i + 1 < c.length_bytes; ++i)
                length = (length << 8) | frame[2 + i];
        }
        EXPECT_EQ(length, c.size);
        // The 4-byte key follows the length field, and payload byte i is recovered by XOR with key
        // byte i % 4.
        const size_t key_at = 1 + c.length_bytes;
        std::string unmasked;
        for (size_t i = 0; i < c.size; ++i)
            unmasked.push_back(static_cast<char>(frame[key_at + 4 + i] ^ frame[key_at + i % 4]));
        EXPECT_EQ(unmasked, payload);
    }

    const Bytes pong = make_ws_frame(Bytes{1, 2, 3}, OPCODE_PONG);
    EXPECT_EQ(pong[0], 0x8A);
    // With a 64-byte payload the length fits in byte 1, so bytes 2 to 5 are the key; two frames
    // with the same payload must not share it.
    const Bytes first = make_ws_frame(std::string(64, 'x'));
    const Bytes second = make_ws_frame(std::string(64, 'x'));
    EXPECT_NE(Bytes(first.begin() + 2, first.begin() + 6), Bytes(second.begin() + 2, second.begin() + 6));
}

TEST(ReadWsFrame, ReadsEachFrameOfABurstWholeAndUnmasked) {
    Connected link;
    const std::string big(65536, 'b');
    const std::string medium(126, 'm');
    Bytes burst;
    for (const Bytes& frame :
         {device_frame(1, "{\"type\": \"shot\"}"), device_frame(9, ""), device_frame(2, medium),
          device_frame(1, big, std::array<std::uint8_t, 4>{0x12, 0x34, 0x56, 0x78})})
        burst.insert(burst.end(), frame.begin(), frame.end());
    // Our own writer's frames must read back too.
    const Bytes own = make_ws_frame(std::string("round trip"));
    burst.insert(burst.end(), own.begin(), own.end());
    // Sent from another thread, so a send that blocks while this large burst goes out does not
    // stall the reader.
    std::thread sender([&] { link.send(burst); });
    ReceiveBuffer buffer(link.client);

    // Covers each length form: an empty ping (opcode 9), a 126-byte frame in the 16-bit form, a
    // masked 65536-byte frame in the 64-bit form, and our own writer's masked output.
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "{\"type\": \"shot\"}"}, {9, ""}, {2, medium}, {1, big}, {1, "round trip"}};
    for (const auto& [opcode, payload] : expected) {
        const WsFrame frame = read_ws_frame(buffer);
        EXPECT_EQ(frame.opcode, opcode);
        EXPECT_EQ(text_of(frame.payload), payload);
    }
    // With nothing left over, each read took exactly one frame's bytes.
    EXPECT_EQ(buffer.size(), 0u);
    sender.join();
}

TEST(ReadWsFrame, AFrameArrivingByteByByteWithTimeoutsComesOutWhole) {
    Connected link;
    // The short timeout makes each read of a partial frame fail fast with ReceiveTimeout.
    link.client.set_receive_timeout(std::chrono::milliseconds(5));
    // Masked with the 2-byte length form, so every part of the header arrives on its own.
    const std::string payload = std::string(126, 'p');
    // The header is 1 + 1 + 2 + 4 bytes and the payload 126, so 134 bytes in all and 133 reads
    // that time out before the last byte arrives.
    Bytes bytes = device_frame(1, payload, std::array<std::uint8_t, 4>{9, 8, 7, 6});
    const Bytes next = device_frame(1, "next");
    ReceiveBuffer buffer(link.client, {bytes[0]}); // the first byte came with the handshake

    for (size_t i = 1; i < bytes.size(); ++i) {
        EXPECT_THROW(read_ws_frame(buffer), ReceiveTimeout) << "byte " << i;
        EXPECT_EQ(buffer.size(), i) << "nothing is taken before the frame is whole";
        Bytes piece = {bytes[i]};
        // The last piece also carries the next frame, so the read below must stop at the frame
        // boundary and leave "next" in the buffer.
        if (i + 1 == bytes.size()) piece.insert(piece.end(), next.begin(), next.end());
        link.send(piece);
    }
    EXPECT_EQ(text_of(read_ws_frame(buffer).payload), payload);
    EXPECT_EQ(text_of(read_ws_frame(buffer).payload), "next");
}

TEST(ReadWsFrame, APeerThatClosesMidFrameEndsTheRead) {
    // Sending 0 bytes gives nothing; 1 gives only the first header byte; 3 gives the whole 2-byte
    // header (the payload is under 126 bytes) plus one payload byte.
    for (const size_t sent : {size_t{0}, size_t{1}, size_t{3}}) {
        Connected link;
        const Bytes frame = device_frame(1, "{\"type\": \"shot\", \"carry\": 150}");
        link.send(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(sent)));
        // The device closes before the read starts, so the reader meets the close right after
        // whatever bytes were sent.
        link.device.close();
        ReceiveBuffer buffer(link.client);
        try {
            read_ws_frame(buffer);
            ADD_FAILURE() << "a frame was made up from " << sent << " bytes";
        } catch (const PeerClosed& error) {
            EXPECT_STREQ(error.what(), "Nova closed the connection");
        }
    }
}

TEST(ReadWsFrame, AnAbsurdLengthFailsAtOnceWithoutWaitingForThePayload) {
    struct Case {
        std::uint64_t length;
        bool masked;
    };
    // The lengths are one with the top bit set, all ones with a mask, and one past
    // MAX_FRAME_PAYLOAD; each must be rejected from the header alone.
    for (const Case c : {Case{1ull << 63, false}, Case{~0ull, true}, Case{MAX_FRAME_PAYLOAD + 1, false}}) {
        Connected link;
        // Only the header is sent: a reader that believed it would wait for the payload and
        // time out instead of failing.
        Bytes header = {0x81, static_cast<std::uint8_t>((c.masked ? 0x80 : 0) | 127)};
        for (int shift = 56; shift >= 0; shift -= 8)
            header.push_back(static_cast<std::uint8_t>(c.length >> shift));
        if (c.masked) header.insert(header.end(), {1, 2, 3, 4});
        link.send(header);
        ReceiveBuffer buffer(link.client);
        try {
            read_ws_frame(buffer);
            ADD_FAILURE() << "a frame of " << c.length << " bytes was accepted";
        } catch (const ReceiveTimeout&) {
            ADD_FAILURE() << "the reader waited for a payload of " << c.length << " bytes";
        } catch (const std::runtime_error& error) {
            // The message gives the length as it was sent, so 1 << 63 and all ones appear in full
            // decimal.
            EXPECT_EQ(std::string(error.what()), "Nova sent a frame of " + std::to_string(c.length) +
                                                     " bytes, more than the 16777216 this link accepts");
        }
    }
}

TEST(ReadWsFrame, AFrameOfExactlyTheLimitIsRead) {
    Connected link;
    const std::string payload(MAX_FRAME_PAYLOAD, 'z');
    const Bytes frame = device_frame(1, payload);
    // A payload of the full limit is sent from a thread, as in the burst test.
    std::thread sender([&] { link.send(frame); });
    ReceiveBuffer buffer(link.client);
    const WsFrame read = read_ws_frame(buffer);
    sender.join();
    // Checking both the size and the last byte shows the whole limit-sized payload was kept and
    // not cut short.
    EXPECT_EQ(read.payload.size(), MAX_FRAME_PAYLOAD);
    EXPECT_EQ(read.payload.back(), 'z');
}

TEST(Utf8Lossy, ReplacesEachBrokenSequenceOnce) {
    // Valid input passes through byte for byte. A lone bad byte, or a sequence cut off at the end,
    // becomes one replacement sequence. In the last three cases each input byte becomes its own
    // replacement, as the expected outputs count.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x9B\xB3 \xF0\x9F\x8F\x8C", "caf\xC3\xA9 \xE2\x9B\xB3 \xF0\x9F\x8F\x8C"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x9B", "\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(utf8_lossy(input), expected);
}

} // namespace
} // namespace twk
