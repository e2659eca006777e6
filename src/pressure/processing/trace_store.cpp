/*
 * Keeps one pressure trace per shot as a gzip-compressed JSON file and reads it back. save builds
 * the document text with trace_document_text, compresses it with gzip_compress and passes it to
 * atomic_write_text under the name path_for gives. load reads the file, inflates it with
 * gzip_decompress, parses it and returns only its frames array. Both catch every exception, log it
 * to the console and return nothing, so callers see a failed write or read as a missing trace.
 * gzip_compress and gzip_decompress use gzip rather than zlib framing through the window-bits
 * setting, and they share zlib_message for their errors.
 */
#include "pressure/processing/trace_store.h"

#include "core/atomic_file.h"
#include "core/text.h"
#include "records/shot_record.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <zlib.h>

namespace twk {

namespace {

// A stored trace is under a megabyte of JSON; anything that inflates past this is not one of ours.
constexpr std::size_t MAX_INFLATED_BYTES = 64u * 1024u * 1024u;
// zlib's window bits plus 16: a gzip header and trailer instead of a zlib one.
constexpr int GZIP_WINDOW_BITS = 15 + 16;

// Prefers zlib's own text in msg, which is null for many failures, and falls back to the numeric
// return code.
std::string zlib_message(const z_stream& stream, int code) {
    if (stream.msg != nullptr) return stream.msg;
    return "zlib error " + std::to_string(code);
}

} // namespace

std::string gzip_compress(std::string_view bytes) {
    z_stream stream{};
    int code =
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GZIP_WINDOW_BITS, 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK) throw std::runtime_error(zlib_message(stream, code));

    std::string out;
    // deflateBound is the worst-case compressed size for this input, so one deflate call with
    // Z_FINISH has room to finish and no output loop is needed.
    out.resize(deflateBound(&stream, static_cast<uLong>(bytes.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    code = deflate(&stream, Z_FINISH);
    // total_out is read before deflateEnd frees the stream state; it is the real compressed length
    // that out is shrunk to.
    const std::size_t written = stream.total_out;
    deflateEnd(&stream);
    // Anything but Z_STREAM_END means the stream did not complete; deflateEnd has already run
    // before the throw.
    if (code != Z_STREAM_END) throw std::runtime_error(zlib_message(stream, code));
    out.resize(written);
    return out;
}

std::string gzip_decompress(std::string_view bytes) {
    // The two gzip magic bytes are checked first, so a plain or very short file gets a clear
    // message instead of a zlib header error.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x1f ||
        static_cast<unsigned char>(bytes[1]) != 0x8b)
        throw std::runtime_error("Not a gzipped file");

    std::string out;
    std::array<char, 64 * 1024> chunk{};
    std::size_t offset = 0;
    // A file may hold several gzip members one after the other; each is read in turn.
    while (offset < bytes.size()) {
        z_stream stream{};
        // A fresh stream is made for each member: inflate stops at the end of one member with
        // Z_STREAM_END, and the next member needs its own header parse.
        int code = inflateInit2(&stream, GZIP_WINDOW_BITS);
        if (code != Z_OK) throw std::runtime_error(zlib_message(stream, code));
        const std::string_view rest = bytes.substr(offset);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
        stream.avail_in = static_cast<uInt>(rest.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = static_cast<uInt>(chunk.size());
            // Each pass fills at most one 64 KiB chunk, and the inner loop repeats until this
            // member's end marker. When the input runs out first, inflate reports Z_BUF_ERROR,
            // which becomes the truncation message.
            code = inflate(&stream, Z_NO_FLUSH);
            if (code != Z_OK && code != Z_STREAM_END) {
                const std::string message =
                    code == Z_BUF_ERROR ? "Compressed file ended before the end-of-stream marker was reached"
                                        : zlib_message(stream, code);
                inflateEnd(&stream);
                throw std::runtime_error(message);
            }
            out.append(chunk.data(), chunk.size() - stream.avail_out);
            // Checked after every chunk, so inflation stops once the running total passes 64 MiB,
            // whether the file is corrupt or simply inflates to far more than a trace.
            if (out.size() > MAX_INFLATED_BYTES) {
                inflateEnd(&stream);
                throw std::runtime_error("Decompressed trace is implausibly large");
            }
        } while (code != Z_STREAM_END);
        // avail_in is what inflate left unread, so offset moves to the first byte after this
        // member.
        offset += rest.size() - stream.avail_in;
        inflateEnd(&stream);
        // Zero padding after the last member is tolerated, as gzip itself does.
        const std::string_view tail = bytes.substr(offset);
        // An empty tail also passes all_of and ends the loop. A tail with any non-zero byte is
        // taken as another member, and if it is not valid gzip, inflate's error is thrown.
        if (std::all_of(tail.begin(), tail.end(), [](char c) { return c == '\0'; })) break;
    }
    return out;
}

std::string trace_document_text(std::string_view trace_id, const Json& frames) {
    // get_ref throws when frames is not an array; save checks is_array before calling.
    const auto& items = frames.get_ref<const Json::array_t&>();
    // frame_count records the full list length, while only the first MAX_FRAMES frames are
    // written: for 2500 frames the file says 2500 and holds 2000.
    const std::size_t kept = std::min(items.size(), PressureTraceStore::MAX_FRAMES);
    std::string text = "{\"shot_id\":";
    append_json_no_spaces(text, Json(std::string(trace_id)));
    text += ",\"frame_count\":";
    text += std::to_string(items.size());
    text += ",\"frames\":[";
    // Appended one by one: copying up to 2000 frames into a new document would cost more than
    // writing them.
    for (std::size_t i = 0; i < kept; ++i) {
        if (i > 0) text.push_back(',');
        append_json_no_spaces(text, items[i]);
    }
    text += "]}";
    return text;
}

PressureTraceStore::PressureTraceStore(std::filesystem::path base_dir)
    : directory_(std::move(base_dir) / TRACE_DIR_NAME) {}

std::filesystem::path PressureTraceStore::path_for(std::string_view trace_id) const {
    // The name always passes through safe_trace_id, so an id such as "a/b" becomes "a_b.json.gz"
    // inside directory_.
    return directory_ / (safe_trace_id(std::string(trace_id)) + ".json.gz");
}

bool PressureTraceStore::has(std::string_view trace_id) const {
    std::error_code ignored;
    // The error_code overload makes a missing folder or a permission problem read as false instead
    // of throwing.
    return std::filesystem::is_regular_file(path_for(trace_id), ignored);
}

std::optional<std::filesystem::path> PressureTraceStore::save(std::string_view trace_id,
                                                              const Json& frames) const {
    // A non-array or an empty list writes nothing and returns nothing, leaving any earlier file in
    // place.
    if (!frames.is_array() || frames.empty()) return std::nullopt;
    try {
        const std::filesystem::path path = path_for(trace_id);
        // create_directories does nothing when the folder exists and throws on failure, which the
        // catch below turns into a logged nullopt.
        std::filesystem::create_directories(directory_);
        // Written beside the final name and renamed over it: a crash or a full disk never
        // leaves half a trace under the name readers look for.
        atomic_write_text(path, gzip_compress(trace_document_text(trace_id, frames)));
        return path;
    } catch (...) {
        console("[!] Could not save pressure trace for " + std::string(trace_id) + ": " +
                error_text(std::current_exception()));
        return std::nullopt;
    }
}

std::optional<Json> PressureTraceStore::load(std::string_view trace_id) const {
    try {
        const std::filesystem::path path = path_for(trace_id);
        std::error_code missing;
        // A missing file returns quietly, without a console line; a failing exists check also
        // lands here, because it reads as false.
        if (!std::filesystem::exists(path, missing)) return std::nullopt;
        Json document = parse_json(gzip_decompress(read_text_file(path.string())));
        // A file that parses but has no object with a frames array is treated like a missing one,
        // and no line is logged.
        if (!document.is_object()) return std::nullopt;
        const auto frames = document.find("frames");
        if (frames == document.end() || !frames->is_array()) return std::nullopt;
        // Moves the frames out of the local document instead of copying up to 2000 frames.
        return std::move(*frames);
    } catch (...) {
        console("[!] Could not read pressure trace for " + std::string(trace_id) + ": " +
                error_text(std::current_exception()));
        return std::nullopt;
    }
}

} // namespace twk
