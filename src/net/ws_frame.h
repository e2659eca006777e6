#pragma once

#include "net/tcp_connection.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

// The largest frame payload the link accepts. A shot message is 2 to 4 KB; 16 MiB leaves a
// margin of thousands for richer messages, yet a corrupt or hostile length field (up to 2^63)
// can never make the link reserve more than that before the peer has actually sent the bytes.
inline constexpr std::uint64_t MAX_FRAME_PAYLOAD = 16ull * 1024 * 1024;

inline constexpr int OPCODE_TEXT = 1;
inline constexpr int OPCODE_CLOSE = 8;
inline constexpr int OPCODE_PING = 9;
inline constexpr int OPCODE_PONG = 10;

// The peer ended the connection while we were waiting for bytes.
class PeerClosed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes received from the launch monitor that the reader may look at before taking them. A
// frame stays in here until it is complete, so a receive time-out in the middle of one loses
// nothing and the next read carries on where this one stopped.
class ReceiveBuffer {
public:
    explicit ReceiveBuffer(TcpConnection& connection, std::vector<std::uint8_t> seed = {});

    // Receives chunks of up to 4096 bytes until n bytes are buffered. Throws PeerClosed
    // ("Nova closed the connection") when the peer closes and lets ReceiveTimeout through.
    void ensure(size_t n);
    const std::uint8_t* data() const { return bytes_.data() + start_; }
    size_t size() const { return bytes_.size() - start_; }
    void consume(size_t n);

private:
    TcpConnection& connection_;
    std::vector<std::uint8_t> bytes_;
    size_t start_ = 0;
};

struct WsFrame {
    int opcode = 0;
    std::vector<std::uint8_t> payload;
};

// Reads one whole frame, unmasking it when masked. FIN and RSV bits are not looked at. A frame
// longer than MAX_FRAME_PAYLOAD fails the connection before any of its payload is buffered.
WsFrame read_ws_frame(ReceiveBuffer& buffer);

// One client frame with FIN set, the shortest length form and a fresh random mask.
std::vector<std::uint8_t> make_ws_frame(std::span<const std::uint8_t> payload, int opcode = OPCODE_TEXT);
std::vector<std::uint8_t> make_ws_frame(std::string_view text, int opcode = OPCODE_TEXT);

// One server frame: FIN set, the same length forms, never masked.
std::string make_server_ws_frame(std::string_view text, int opcode = OPCODE_TEXT);

// Cryptographically random bytes; throws when the system cannot supply them.
void secure_random_bytes(std::span<std::uint8_t> into);

} // namespace twk
