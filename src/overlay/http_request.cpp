/*
 * Turns the raw bytes of a request head into a FramedRequest and turns HttpResponse values back
 * into bytes. find_head_end measures a head in the receive buffer. frame_request then removes the
 * framing headers, settles the body length from Content-Length alone, and hands the remaining head
 * to Beast's request parser to fill the RequestHead. The response helpers fill an HttpResponse,
 * and serialize writes its status line, headers and any text body.
 */
#include "overlay/http_request.h"

#include "core/text.h"
#include "overlay/obs_server.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <unistd.h>

namespace twk::overlay {

namespace http = boost::beast::http;

namespace {

// Beast's table of standard phrases, used both in the status line and in plain_error bodies.
std::string reason_phrase(int status) {
    const boost::beast::string_view reason = http::obsolete_reason(static_cast<http::status>(status));
    return std::string(reason.data(), reason.size());
}

// The token characters of HTTP field names: letters, digits and these fifteen symbols. Space and
// colon fail, so a name such as "Host " is refused.
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool is_token(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!is_token_char(c)) return false;
    return true;
}

// ASCII only, so name comparison does not depend on the locale.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Field names compare without case: "Content-Length" matches "content-length".
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// True for empty text as well; frame_request tests emptiness on its own.
bool all_digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// -1 marks a non-hex character, so callers test for >= 0.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The lines of a head without their line ends ("\r\n", or a bare "\n").
std::vector<std::string_view> head_lines(std::string_view head) {
    // A last line with no newline is still returned. For "a\r\n\r\n" the result is "a" followed by
    // one empty line.
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < head.size()) {
        std::size_t end = head.find('\n', at);
        if (end == std::string_view::npos) end = head.size();
        std::string_view line = head.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

Rejection bad_request() {
    return {400, "Bad Request"};
}

} // namespace

std::optional<std::size_t> find_head_end(std::string_view buffer) {
    std::size_t at = 0;
    // Blank lines before the request line do not end the head.
    while (at < buffer.size() && (buffer[at] == '\r' || buffer[at] == '\n'))
        ++at;
    while (at < buffer.size()) {
        const std::size_t newline = buffer.find('\n', at);
        if (newline == std::string_view::npos) return std::nullopt;
        const std::size_t next = newline + 1;
        // A bare "\n\n" ends the head as well as "\r\n\r\n". For "GET / HTTP/1.1\r\n\r\n" the
        // newline at 15 is followed by "\r\n", so 18 is returned.
        if (next < buffer.size() && buffer[next] == '\n') return next + 1;
        if (next + 1 < buffer.size() && buffer[next] == '\r' && buffer[next + 1] == '\n') return next + 2;
        // When the bytes after a newline have not arrived, or only a '\r' has, the end cannot be
        // told yet, so nothing is returned.
        if (next >= buffer.size() || (buffer[next] == '\r' && next + 1 >= buffer.size())) return std::nullopt;
        at = next;
    }
    return std::nullopt;
}

// Only the first of duplicate fields is returned; count() tells whether there were more.
std::optional<std::string> RequestHead::field(std::string_view name) const {
    for (const auto& [key, value] : fields)
        if (same_name(key, name)) return trim(value);
    return std::nullopt;
}

std::size_t RequestHead::count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& entry : fields)
        if (same_name(entry.first, name)) ++n;
    return n;
}

std::variant<Rejection, FramedRequest> frame_request(std::string_view head_bytes) {
    // Checked before splitting, so an oversized head costs no parsing.
    if (head_bytes.size() > MAX_HEAD_BYTES) return Rejection{431, "request head too large"};
    const std::vector<std::string_view> lines = head_lines(head_bytes);
    std::size_t first = 0;
    // Leading blank lines are skipped here just as find_head_end skipped them.
    while (first < lines.size() && lines[first].empty())
        ++first;
    if (first == lines.size()) return bad_request();
    const std::string_view request_line = lines[first];

    // The framing headers are taken out here and judged by these rules alone; the parser gets
    // the head without them, so its own view of the body can never differ from ours.
    bool transfer_encoding = false;
    std::vector<std::string_view> lengths;
    // The head is rebuilt with "\r\n" line ends whatever the client sent.
    std::string rest(request_line);
    rest += "\r\n";
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // An empty line ends the head; anything after it is ignored.
        if (line.empty()) break;
        // A folded continuation line could hide a second length; nothing we serve needs one.
        if (line.front() == ' ' || line.front() == '\t') return bad_request();
        const std::size_t colon = line.find(':');
        // A space before the colon fails the token test, so "Host : x" is refused.
        if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return bad_request();
        const std::string_view name = line.substr(0, colon);
        if (same_name(name, "transfer-encoding")) {
            transfer_encoding = true;
            continue;
        }
        if (same_name(name, "content-length")) {
            lengths.push_back(line.substr(colon + 1));
            continue;
        }
        rest += line;
        rest += "\r\n";
    }
    rest += "\r\n";

    if (transfer_encoding) return Rejection{400, "Transfer-Encoding is not supported"};
    if (lengths.size() > 1) return Rejection{400, "multiple Content-Length headers"};
    // No Content-Length means a body of zero bytes.
    const std::string length_text = lengths.empty() ? std::string("0") : trim(lengths.front());
    if (length_text.empty() || !all_digits(length_text)) return Rejection{400, "bad Content-Length"};
    // Counted with a stop at the limit, so a length of any number of digits can never wrap.
    std::size_t length = 0;
    for (char digit : length_text) {
        length = length * 10 + static_cast<std::size_t>(digit - '0');
        // Checked after every digit, so the running value never exceeds MAX_POST_BODY by more than
        // one digit's step before refusal.
        if (length > MAX_POST_BODY) return Rejection{413, "body too large"};
    }
    // With no space, find gives npos and the whole line is taken as the method.
    const std::string_view method = request_line.substr(0, request_line.find(' '));
    if (method == "GET" && length != 0) return Rejection{400, "GET request bodies are not supported"};

    http::request_parser<http::empty_body> parser;
    // Set just above the rebuilt head's size so Beast never refuses it for size; the size was
    // already bounded above.
    parser.header_limit(static_cast<std::uint32_t>(rest.size() + 1));
    boost::beast::error_code error;
    parser.put(boost::asio::buffer(rest), error);
    // Also refuses text that parsed cleanly but did not form a complete head.
    if (error || !parser.is_header_done()) return bad_request();

    const http::request<http::empty_body>& message = parser.get();
    FramedRequest framed;
    framed.body_length = length;
    framed.head.method = std::string(message.method_string());
    framed.head.target = std::string(message.target());
    framed.head.version = message.version();
    // Beast derives this from the version and any Connection header.
    framed.head.keep_alive = message.keep_alive();
    // Fields keep their order and the case they were sent in; the two framing headers are absent
    // from them.
    for (const auto& field : message)
        framed.head.fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
    return framed;
}

std::string HttpResponse::serialize() const {
    // The status line always says HTTP/1.1, whatever version the request used.
    std::string out = "HTTP/1.1 " + std::to_string(status) + " ";
    out += reason_phrase(status);
    out += "\r\n";
    if (!content_type.empty()) out += "Content-Type: " + content_type + "\r\n";
    // 1xx, 204 and 304 carry no body and no Content-Length, so a 101 handshake answer gets none.
    const bool has_body = status >= 200 && status != 204 && status != 304;
    // For a file the length is the file's size, even though its bytes are not in the returned
    // text.
    if (has_body) out += "Content-Length: " + std::to_string(file ? file->size() : body.size()) + "\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    if (close) out += "Connection: close\r\n";
    out += "\r\n";
    if (has_body && !file) out += body;
    return out;
}

// The object owns the descriptor; copying is deleted, so it is closed exactly once.
OpenFile::~OpenFile() {
    ::close(fd_);
}

HttpResponse content_response(int status, std::string content_type, std::string body) {
    HttpResponse response;
    response.status = status;
    response.content_type = std::move(content_type);
    response.body = std::move(body);
    return response;
}

HttpResponse json_response(const Json& payload, int status) {
    return json_text(dump_json_strict(payload), status);
}

HttpResponse json_error(int status, std::string_view message, bool close) {
    HttpResponse response =
        json_response(Json{{"status", "error"}, {"message", std::string(message)}}, status);
    response.close = close;
    return response;
}

// For 404 with "no such page" the body is "404 Not Found: no such page\n".
HttpResponse plain_error(int status, std::string_view text, bool close) {
    std::string body = std::to_string(status) + " ";
    body += reason_phrase(status);
    if (!text.empty()) {
        body += ": ";
        body += text;
    }
    body += "\n";
    HttpResponse response = content_response(status, "text/plain; charset=utf-8", std::move(body));
    response.close = close;
    return response;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 2 < size requires both hex digits to be present: "a%2eb" becomes "a.b", while a
        // trailing "%2" is kept as it is. '+' is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace twk::overlay
