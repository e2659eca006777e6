/*
 * Compresses and decompresses whole gzip streams in memory through zlib, and reads files as raw
 * bytes, so a test can build or inspect a gzip file without the code under test. Each call sets up
 * its own z_stream and ends it before it returns or throws.
 */
#include "helpers/gzip_codec.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <zlib.h>

namespace twk::testing {

std::string gzip_bytes(std::string_view text) {
    z_stream stream{};
    // Level 9, and a window of 15 plus 16, which makes zlib write a gzip header and trailer
    // instead of a zlib one.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives the largest output the input can need, so the single Z_FINISH call below
    // can finish the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int code = deflate(&stream, Z_FINISH);
    // The string is cut to the bytes actually written before the stream is ended; an unfinished
    // stream still throws below.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (code != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

std::string gunzip_bytes(std::string_view bytes) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char chunk[16384];
    int code = Z_OK;
    while (code != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        // When the input runs out before the end marker, inflate can make no progress and returns
        // an error code, which throws instead of looping forever.
        code = inflate(&stream, Z_NO_FLUSH);
        if (code != Z_OK && code != Z_STREAM_END) {
            inflateEnd(&stream);
            throw std::runtime_error("not a complete gzip stream");
        }
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    inflateEnd(&stream);
    return out;
}

std::string read_binary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace twk::testing
