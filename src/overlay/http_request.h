#pragma once

#include "core/json.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace twk::overlay {

// A request head larger than this is refused before it is parsed: no page or API call comes
// near it, and a client that never ends its head must not make the server buffer without end.
inline constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;

// Where the head in buffer ends: the number of bytes up to and including the blank line, once
// it has arrived. Blank lines in front of a request line (some clients send one after a body)
// are part of the head and skipped by its parser.
std::optional<std::size_t> find_head_end(std::string_view buffer);

// One parsed request head. Field names keep their case as sent; lookups ignore it.
struct RequestHead {
    std::string method;
    std::string target;
    unsigned version = 11; // 10 for HTTP/1.0
    bool keep_alive = true;
    std::vector<std::pair<std::string, std::string>> fields;

    // The first field of that name, its value trimmed.
    std::optional<std::string> field(std::string_view name) const;
    std::size_t count(std::string_view name) const;
};

// The status and message a request is turned away with; the connection is closed after it.
struct Rejection {
    int status = 400;
    std::string message;
};

struct FramedRequest {
    RequestHead head;
    std::size_t body_length = 0;
};

// Reads the head (the bytes find_head_end measured) and decides how long its body is before a
// single body byte is read. The framing headers are scanned in the raw bytes: a body length is
// a promise about where the next request starts, so two lengths, a transfer coding or a length
// that is not a plain number are refused, never guessed at. The rest of the head goes through
// the HTTP parser; a head it cannot read is "Bad Request".
std::variant<Rejection, FramedRequest> frame_request(std::string_view head_bytes);

// A file opened to be sent as a body straight from the page cache; closed with its last owner.
class OpenFile {
public:
    OpenFile(int fd, std::size_t size) : fd_(fd), size_(size) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }
    std::size_t size() const { return size_; }

private:
    int fd_;
    std::size_t size_;
};

// An answer, written with its Content-Length (none for 101, 204 and 1xx). The body is either
// the text in body or, for a static file, the whole of file.
struct HttpResponse {
    int status = 200;
    std::string content_type;
    std::string body;
    std::shared_ptr<const OpenFile> file;
    std::vector<std::pair<std::string, std::string>> headers;
    bool close = false;

    // The status line and headers, followed by the body unless it is a file.
    std::string serialize() const;
};

HttpResponse content_response(int status, std::string content_type, std::string body);
// A JSON answer; non-finite numbers go out as null, which every browser can parse.
HttpResponse json_response(const Json& payload, int status = 200);
// JSON already encoded as strict text.
inline HttpResponse json_text(std::string text, int status = 200) {
    return content_response(status, "application/json", std::move(text));
}
// {"status": "error", "message": message} as a JSON answer.
HttpResponse json_error(int status, std::string_view message, bool close = false);
// A short plain-text page for errors of pages, files and the handshake.
HttpResponse plain_error(int status, std::string_view text = {}, bool close = false);

// Percent-decodes a path: "%2e" becomes ".", a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

} // namespace twk::overlay
