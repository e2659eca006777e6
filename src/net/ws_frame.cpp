/*
 * Reads and writes WebSocket frames over a TcpConnection. ReceiveBuffer keeps received bytes
 * behind a read offset. read_ws_frame asks it for just enough bytes for each header part and then
 * the payload, copies the frame out, and consumes it only at the end, so an exception partway
 * through leaves the buffer untouched. Outgoing frames are a head from append_frame_head followed
 * by either a random key and masked bytes (client) or the plain text (server).
 */
#include "net/ws_frame.h"

#include <cstring>
#include <openssl/rand.h>
#include <string>

namespace twk {

namespace {

constexpr size_t CHUNK = 4096;

// Most significant byte first: {0x01, 0x2C} gives 300.
std::uint64_t big_endian(const std::uint8_t* bytes, size_t count) {
    std::uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

ReceiveBuffer::ReceiveBuffer(TcpConnection& connection, std::vector<std::uint8_t> seed)
    : connection_(connection), bytes_(std::move(seed)) {}

void ReceiveBuffer::ensure(size_t n) {
    while (size() < n) {
        if (start_ > 0 && start_ >= size()) {
            // Slide the unread bytes to the front only when they are fewer than the ones
            // already taken, so a large frame is moved at most a few times while it arrives.
            std::memmove(bytes_.data(), bytes_.data() + start_, size());
            bytes_.resize(size());
            start_ = 0;
        }
        const size_t old_size = bytes_.size();
        bytes_.resize(old_size + CHUNK);
        size_t got = 0;
        try {
            // The chunk is appended after the existing bytes, so data() stays valid only until the
            // next ensure.
            got = connection_.receive(std::span(bytes_.data() + old_size, CHUNK));
        } catch (...) {
            // The unfilled chunk is dropped before rethrowing, so a ReceiveTimeout leaves only
            // real bytes behind.
            bytes_.resize(old_size);
            throw;
        }
        bytes_.resize(old_size + got);
        // recv returning 0 means the peer shut the connection down in order.
        if (got == 0) throw PeerClosed("Nova closed the connection");
    }
}

void ReceiveBuffer::consume(size_t n) {
    start_ += n;
    // Once everything has been taken, the storage is emptied and the offset reset, so the vector
    // does not keep growing across frames.
    if (start_ >= bytes_.size()) {
        bytes_.clear();
        start_ = 0;
    }
}

WsFrame read_ws_frame(ReceiveBuffer& buffer) {
    buffer.ensure(2);
    WsFrame frame;
    // The opcode is the low four bits of the first byte.
    frame.opcode = buffer.data()[0] & 0x0F;
    const bool masked = (buffer.data()[1] & 0x80) != 0;
    std::uint64_t length = buffer.data()[1] & 0x7F;
    size_t header = 2;
    // Length codes 126 and 127 mean a 16-bit or 64-bit length follows. Example: a second byte of
    // 0x7E followed by 0x01 0x2C gives length 300 and a 4-byte header.
    if (length == 126) {
        buffer.ensure(4);
        // data() is read afresh after each ensure, because ensure may resize and move the storage.
        length = big_endian(buffer.data() + 2, 2);
        header = 4;
    } else if (length == 127) {
        buffer.ensure(10);
        length = big_endian(buffer.data() + 2, 8);
        header = 10;
    }
    // The limit is checked before the payload is awaited, so the buffer never grows toward an
    // oversized length.
    if (length > MAX_FRAME_PAYLOAD)
        throw std::runtime_error("Nova sent a frame of " + std::to_string(length) + " bytes, more than the " +
                                 std::to_string(MAX_FRAME_PAYLOAD) + " this link accepts");
    std::uint8_t key[4] = {0, 0, 0, 0};
    if (masked) {
        buffer.ensure(header + 4);
        std::memcpy(key, buffer.data() + header, 4);
        header += 4;
    }
    const size_t size = static_cast<size_t>(length);
    buffer.ensure(header + size);
    const std::uint8_t* payload = buffer.data() + header;
    frame.payload.assign(payload, payload + size);
    if (masked) {
        // Unmasking XORs each byte with the key byte at its index modulo 4.
        for (size_t i = 0; i < size; ++i)
            frame.payload[i] ^= key[i % 4];
    }
    buffer.consume(header + size);
    return frame;
}

void secure_random_bytes(std::span<std::uint8_t> into) {
    // RAND_bytes signals success with 1; any other result throws.
    if (RAND_bytes(into.data(), static_cast<int>(into.size())) != 1)
        throw std::runtime_error("the system's secure random source failed");
}

namespace {

// FIN, the opcode and the shortest of the three length forms; the mask bit says whether a key
// follows.
void append_frame_head(std::vector<std::uint8_t>& frame, int opcode, std::uint64_t length, bool masked) {
    const std::uint8_t mask_bit = masked ? 0x80 : 0x00;
    // 0x80 is the FIN bit, and only the low four bits of opcode are kept.
    frame.push_back(static_cast<std::uint8_t>(0x80 | (opcode & 0x0F)));
    if (length <= 125) {
        frame.push_back(static_cast<std::uint8_t>(mask_bit | length));
    } else if (length <= 0xFFFF) {
        // Example: a masked 300-byte payload gets the bytes 0xFE, 0x01, 0x2C.
        frame.push_back(mask_bit | 126);
        frame.push_back(static_cast<std::uint8_t>(length >> 8));
        frame.push_back(static_cast<std::uint8_t>(length));
    } else {
        frame.push_back(mask_bit | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<std::uint8_t>(length >> shift));
    }
}

} // namespace

std::vector<std::uint8_t> make_ws_frame(std::span<const std::uint8_t> payload, int opcode) {
    std::vector<std::uint8_t> frame;
    // The extra 14 bytes cover the longest head (10 bytes) plus the 4-byte key.
    frame.reserve(payload.size() + 14);
    append_frame_head(frame, opcode, payload.size(), true);
    std::uint8_t key[4];
    // Each frame gets a new key, since client frames are masked.
    secure_random_bytes(key);
    frame.insert(frame.end(), key, key + 4);
    for (size_t i = 0; i < payload.size(); ++i)
        frame.push_back(payload[i] ^ key[i % 4]);
    return frame;
}

std::string make_server_ws_frame(std::string_view text, int opcode) {
    std::vector<std::uint8_t> head;
    head.reserve(10);
    append_frame_head(head, opcode, text.size(), false);
    std::string frame(head.begin(), head.end());
    frame.append(text);
    return frame;
}

std::vector<std::uint8_t> make_ws_frame(std::string_view text, int opcode) {
    return make_ws_frame(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), opcode);
}

} // namespace twk
