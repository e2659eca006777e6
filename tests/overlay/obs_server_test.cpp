/*
 * Tests the overlay server end to end over real loopback sockets. Each test builds an Overlay: it
 * lays out a temporary program folder shaped like an installed build and a session history, builds
 * an OBSState over those files, starts an OverlayServer on a free port and runs serve() on its own
 * thread until the fixture stops and joins it. RawClient sends exact bytes to probe request
 * framing, and WsClient speaks WebSocket frames; expect_refused holds the shape every refusal must
 * take. The groups cover framing, Host and Origin checks, static files and pages, the JSON API
 * with and without a pressure manager, WebSocket greeting and broadcast, slow and joining pages,
 * robustness and lifecycle.
 */
#include "overlay/layout.h"
#include "overlay/obs_server.h"
#include "pressure/hardware/simulator.h"
#include "pressure/manager/pressure_manager.h"
#include "raw_http_client.h"
#include "support/test_support.h"

#include <atomic>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace twk {
namespace {

namespace fs = std::filesystem;
using overlay::AssetsPlaces;
using overlay::BuildKind;
using overlay::OBSState;
using overlay::OBSStateOptions;
using overlay::OverlayServer;
using overlay::ServerOptions;
using testing::console_of;
using testing::fetch;
using testing::http_request;
using testing::HttpReply;
using testing::RawClient;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testing::WsClient;
using namespace std::chrono_literals;

// Each page gets a distinct body so a test can tell which file a route actually served.
const std::string OVERLAY_PAGE = "<!doctype html><title>overlay</title>";
const std::string CONFIG_PAGE = "<!doctype html><title>config</title>";
const std::string RANGE_PAGE = "<!doctype html><title>range</title>";
// Planted outside the assets root; every file test checks that no reply body contains this text.
const std::string SECRET = "the golfer's private notes";

// Polls cond until it holds or the (generous) limit runs out.
template <class Cond> bool eventually(Cond cond, std::chrono::milliseconds limit = 10s) {
    // The deadline is fixed once, and cond is polled every 5 ms; a cond that turns true is
    // reported even if it took almost the whole limit.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Counts the entries of /proc/self/task, one per thread of this process on Linux, skipping "." and
// ".."; gives 0 if the folder cannot be opened. Tests compare counts to show connection threads
// are joined.
int thread_count() {
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(tasks);
    }
    return count;
}

// The program folder of an installed build: the pages and assets, a file beside them that must
// never be served, a sibling folder whose name starts like "assets", and links out of the root.
void lay_out_program(const fs::path& program) {
    const fs::path assets = program / "assets";
    write_file(assets / "overlay.html", OVERLAY_PAGE);
    write_file(assets / "config.html", CONFIG_PAGE);
    write_file(assets / "range" / "index.html", RANGE_PAGE);
    write_file(assets / "range" / "range.js", "range();");
    for (const char* name :
         {"app.js", "lib.mjs", "style.css", "data.json", "img.png", "pic.jpg", "pic.jpeg", "icon.svg",
          "fav.ico", "mod.wasm", "font.woff2", "notes.txt", "page.html", "blob.bin", "UPPER.PNG"})
        write_file(assets / name, std::string("content of ") + name);
    write_file(assets / "sub dir" / "a b.txt", "spaced");
    write_file(program / "secret.txt", SECRET);
    // The sibling folder's name begins with "assets", so a root check that only compared string
    // prefixes would wrongly let its secret through.
    write_file(program / "assets-evil" / "secret.txt", SECRET);
    // Both links point outside the root; the tests expect 403 for them, so the server must judge
    // the resolved target rather than the link's own path.
    fs::create_symlink("../secret.txt", assets / "link.txt");
    fs::create_directory_symlink("../assets-evil", assets / "evil-dir");
}

// Every file the state reads or writes lies under the temporary folder, and assets_places is a
// callable that names an installed build rooted at dir/program, so pages resolve inside
// dir/program/assets.
OBSStateOptions state_options(const TempDir& dir, PressureManager* manager = nullptr) {
    OBSStateOptions options;
    options.layout_file = dir / "config" / "overlay_layout.json";
    options.aim_file = dir / "config" / "aim.json";
    options.history_path = dir / "data" / "tarnwick_session_history.json";
    options.legacy_history_path = dir / "program" / "tarnwick_session_history.json";
    options.pressure_manager = manager;
    const fs::path program = dir / "program";
    options.assets_places = [program] {
        return AssetsPlaces{
            .build = BuildKind::installed, .program_dir = program, .working_dir = {}, .unpacked_dir = {}};
    };
    return options;
}

// One empty session and a bag of three clubs; "7 Iron" and "PW" are the exact names a club pick
// must match, and /api/bag later reports these three.
Json bag_history() {
    Json bag = Json::array();
    for (const char* name : {"Driver", "7 Iron", "PW"})
        bag.push_back(Json{{"name", name}, {"category", "Irons"}, {"loft_deg", 33.0}});
    return Json{{"sessions", Json::array({Json{{"id", "s1"}, {"name", "Monday"}, {"shots", Json::array()}}})},
                {"bag", bag},
                {"is_left_handed", false}};
}

// A real state over files in a temporary folder and a real server for it on 127.0.0.1, serving
// on a thread of its own until the end of the test.
struct Overlay {
    // The order matters: the files exist before the state reads them, start() binds the socket
    // before port() is read (port 0 in the options lets the system pick a free one), and serve()
    // then runs on its own thread.
    explicit Overlay(PressureManager* manager = nullptr, ServerOptions options = loopback()) {
        lay_out_program(dir / "program");
        write_file(dir / "data" / "tarnwick_session_history.json", dump_json(bag_history()));
        state = std::make_unique<OBSState>(state_options(dir, manager));
        server = std::make_unique<OverlayServer>(*state, std::move(options));
        server->start();
        port = server->port();
        serving = std::thread([this] { server->serve(); });
    }
    // Stops the server before joining, so the serving thread can finish and the join does not wait
    // forever.
    ~Overlay() {
        server->stop();
        serving.join();
    }

    // own_host_names is replaced so Host checks answer the same on any machine: only
    // "studio-pc.lan" is added to the loopback names.
    static ServerOptions loopback() {
        ServerOptions options;
        options.bind_address = "127.0.0.1";
        options.port = 0;
        options.own_host_names = [] { return std::vector<std::string>{"studio-pc.lan"}; };
        return options;
    }

    fs::path assets() const { return dir / "program" / "assets"; }

    HttpReply get(const std::string& target, const std::vector<std::string>& headers = {}) const {
        return fetch(port, "GET", target, {}, headers);
    }
    HttpReply post(const std::string& target, const std::string& body,
                   const std::vector<std::string>& headers = {}) const {
        return fetch(port, "POST", target, body, headers);
    }

    // dir is the first member, so it is built before and destroyed after the state and server that
    // use its files.
    TempDir dir;
    std::unique_ptr<OBSState> state;
    std::unique_ptr<OverlayServer> server;
    std::uint16_t port = 0;
    std::thread serving;
};

// What every refusal looks like: the error object, Connection: close, and then the end of the
// connection without another byte (no later request on it is ever answered).
void expect_refused(RawClient& client, int status, const std::string& message, const std::string& what) {
    // A reply must arrive with the status and Connection: close; when message is empty (handshake
    // refusals) the body is not checked. Afterwards the server must send nothing more and close
    // its end.
    const std::optional<HttpReply> reply = client.read_response();
    ASSERT_TRUE(reply) << what;
    EXPECT_EQ(reply->status, status) << what;
    EXPECT_EQ(reply->header("Connection"), "close") << what;
    if (!message.empty()) {
        EXPECT_EQ(reply->header("Content-Type"), "application/json") << what;
        EXPECT_EQ(reply->json(), (Json{{"status", "error"}, {"message", message}})) << what;
    }
    EXPECT_EQ(client.read_until_closed(), "") << what;
    EXPECT_TRUE(client.closed_by_server()) << what;
}

// Each refusal uses a fresh connection because a refused connection is closed; the first 160
// characters label any failure.
void expect_refused(std::uint16_t port, const std::string& raw, int status, const std::string& message) {
    RawClient client(port);
    client.send(raw);
    expect_refused(client, status, message, raw.substr(0, 160));
}

std::string head(const std::string& request_line, const std::vector<std::string>& fields) {
    std::string text = request_line + "\r\nHost: 127.0.0.1\r\n";
    for (const std::string& field : fields)
        text += field + "\r\n";
    return text + "\r\n";
}

// --- framing ---

TEST(OverlayServerFraming, EachRuleRefusesWithItsStatusAndMessageAndCloses) {
    // Every case below is sent on its own connection and must be refused before its body could
    // reach the state.
    Overlay o;
    // Transfer-Encoding is refused with any value, even identity or beside a Content-Length; two
    // Content-Length fields are refused even when equal or differing only in case; a length must
    // be plain decimal digits, so a sign, hex, an inner space or an empty value is bad.
    // 18446744073709551617 is 2^64 + 1, which would wrap to 1 in a 64-bit counter, so oversized
    // values must count as too large rather than wrap. A GET with a body is refused, yet an
    // oversized GET length gets 413, so the size check comes first.
    const struct {
        std::string raw;
        int status;
        std::string message;
    } cases[] = {
        {head("POST /api/layout HTTP/1.1", {"Transfer-Encoding: chunked"}) + "2\r\n{}\r\n0\r\n\r\n", 400,
         "Transfer-Encoding is not supported"},
        {head("GET /api/club HTTP/1.1", {"transfer-encoding: identity"}), 400,
         "Transfer-Encoding is not supported"},
        {head("POST /api/layout HTTP/1.1", {"Content-Length: 2", "Transfer-Encoding: chunked"}) + "{}", 400,
         "Transfer-Encoding is not supported"},
        {head("POST /api/layout HTTP/1.1", {"Content-Length: 2", "Content-Length: 2"}) + "{}", 400,
         "multiple Content-Length headers"},
        {head("POST /api/layout HTTP/1.1", {"content-length: 2", "CONTENT-LENGTH: 3"}) + "{}", 400,
         "multiple Content-Length headers"},
        {head("POST /api/layout HTTP/1.1", {"Content-Length: abc"}), 400, "bad Content-Length"},
        {head("POST /api/layout HTTP/1.1", {"Content-Length: -1"}), 400, "bad Content-Length"},
        {head("POST /api/layout HTTP/1.1", {"Content-Length: +2"}) + "{}", 400, "bad Content-Length"},
        {head("POST /api/layout HTTP/1.1", {"Content-Length: 1 2"}), 400, "bad Content-Length"},
        {head("POST /api/layout HTTP/1.1", {"Content-Length:"}), 400, "bad Content-Length"},
        {head("POST /api/layout HTTP/1.1", {"Content-Length: 0x10"}), 400, "bad Content-Length"},
        // Refused from the head alone: no byte of the body is ever sent.
        {head("POST /api/layout HTTP/1.1", {"Content-Length: 1048577"}), 413, "body too large"},
        {head("POST /api/layout HTTP/1.1", {"Content-Length: 18446744073709551617"}), 413, "body too large"},
        {head("POST /api/layout HTTP/1.1", {"Content-Length: 99999999999999999999999999999999"}), 413,
         "body too large"},
        {head("GET /api/club HTTP/1.1", {"Content-Length: 5"}) + "hello", 400,
         "GET request bodies are not supported"},
        {head("GET /api/club HTTP/1.1", {"Content-Length: 2000000"}), 413, "body too large"},
        // Heads the parser cannot read.
        {"\x01\x02 nonsense\r\n\r\n", 400, "Bad Request"},
        {"GET /api/club\r\n\r\n", 400, "Bad Request"},
        {head("POST /api/layout HTTP/1.1", {"Content-Length : 2"}) + "{}", 400, "Bad Request"},
        {head("POST /api/layout HTTP/1.1", {"X-Note: a", " Content-Length: 2"}) + "{}", 400, "Bad Request"},
        {head("GET /api/club HTTP/1.1", {"No colon here"}), 400, "Bad Request"},
    };
    for (const auto& c : cases)
        expect_refused(o.port, c.raw, c.status, c.message);
    // The layout check proves no body from the cases above was saved.
    EXPECT_EQ(o.state->load_layout(), overlay::DEFAULT_LAYOUT); // no refused body was ever saved
}

// The chunked head ends at "0\r\n\r\n" and a complete POST follows on the same connection; because
// the server refuses and closes, the trailing club pick is never run and no club is selected.
TEST(OverlayServerFraming, AChunkedBodyIsNeverReadAsTheNextRequest) {
    Overlay o;
    const std::string smuggled = http_request("POST", "/api/club", o.port, R"({"club": "7 Iron"})");
    RawClient client(o.port);
    client.send(head("POST /api/layout HTTP/1.1", {"Transfer-Encoding: chunked"}) + "0\r\n\r\n" + smuggled);
    const std::optional<HttpReply> reply = client.read_response();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
    EXPECT_EQ(client.read_until_closed(), "");
    EXPECT_EQ(o.state->selected_club(), std::nullopt);
}

TEST(OverlayServerFraming, ABodyOfExactlyTheLimitIsAcceptedAndInvalidUtf8IsReplaced) {
    Overlay o;
    const std::string frame = R"({"name": "a)"
                              "\xFF"
                              R"(b", "pad": ""})";
    std::string body = frame;
    // Inserting two characters before the end puts the padding between the quotes of the empty
    // "pad" string, making the body exactly MAX_POST_BODY bytes; the invalid byte \xFF must come
    // back as U+FFFD, encoded EF BF BD.
    body.insert(body.size() - 2, std::string(overlay::MAX_POST_BODY - frame.size(), 'x'));
    ASSERT_EQ(body.size(), overlay::MAX_POST_BODY);
    const HttpReply reply = o.post("/api/layout", body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), (Json{{"status", "ok"}}));
    const Json saved = o.state->load_layout();
    EXPECT_EQ(saved["name"], "a\xEF\xBF\xBD"
                             "b");
    EXPECT_EQ(saved["pad"].get<std::string>().size(), overlay::MAX_POST_BODY - frame.size());
}

// Content-Length promises 100 bytes but only eight are sent before the client shuts its sending
// side, so the server hits end of stream mid-body and must refuse rather than parse what it has.
TEST(OverlayServerFraming, ABodyCutShortByAHalfCloseIsIncomplete) {
    Overlay o;
    RawClient client(o.port);
    client.send(head("POST /api/layout HTTP/1.1", {"Content-Length: 100"}) + R"({"cut": )");
    client.half_close();
    expect_refused(client, 400, "incomplete request body", "half-closed body");
    EXPECT_EQ(o.state->load_layout(), overlay::DEFAULT_LAYOUT);
}

// Six requests go out in one send; the six replies must come back in order, each without a
// Connection header, since HTTP/1.1 stays open by default, and neither the 204 nor the 404 closes
// the connection.
TEST(OverlayServerFraming, KeptAliveConnectionsAnswerPipelinedRequestsInOrder) {
    Overlay o;
    RawClient client(o.port);
    client.send(http_request("GET", "/api/club", o.port) +
                http_request("POST", "/api/layout", o.port, R"({"n": 1})") +
                http_request("GET", "/api/layout", o.port) + http_request("GET", "/favicon.ico", o.port) +
                http_request("GET", "/nowhere", o.port) + http_request("GET", "/api/layout?again=1", o.port));
    const std::vector<std::pair<int, std::string>> expected = {
        {200, R"({"club": null})"},
        {200, R"({"status": "ok"})"},
        {200, R"({"n": 1})"},
        {204, ""},
        {404, R"({"status": "error", "message": "Not Found"})"},
        {200, R"({"n": 1})"},
    };
    for (const auto& [status, body] : expected) {
        const std::optional<HttpReply> reply = client.read_response();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, status);
        EXPECT_EQ(reply->body, body);
        EXPECT_EQ(reply->header("Connection"), std::nullopt);
    }
    // Still open for more, and a 204 carries no length and no body.
    client.send(http_request("GET", "/api/club", o.port));
    const std::optional<HttpReply> later = client.read_response();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->status, 200);

    // HTTP/1.0 asking to keep the connection is told it may, and is answered again on it.
    RawClient old_client(o.port);
    // Two rounds on the same connection show the HTTP/1.0 keep-alive answer really leaves it open.
    for (int round = 0; round < 2; ++round) {
        old_client.send("GET /api/club HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
        const std::optional<HttpReply> reply = old_client.read_response();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header("Connection"), "keep-alive");
    }

    // HTTP/1.0 without keep-alive, and a client that asks to close, are answered and closed.
    for (const std::string& raw : {std::string("GET /api/club HTTP/1.0\r\n\r\n"),
                                   head("GET /api/club HTTP/1.1", {"Connection: close"})}) {
        // Each case gets its own connection, which must be answered and then closed by the server.
        RawClient once(o.port);
        once.send(raw);
        const std::optional<HttpReply> reply = once.read_response();
        ASSERT_TRUE(reply) << raw;
        EXPECT_EQ(reply->json(), (Json{{"club", nullptr}}));
        EXPECT_EQ(reply->header("Connection"), "close");
        EXPECT_TRUE(once.closed_by_server());
    }
}

// --- host and origin ---

TEST(OverlayServerHost, OnlyNamesOfThisMachineAreServed) {
    // lookups counts calls to own_host_names; the names mix case, an IPv4 address and a bracketed
    // IPv6 address to show each form matches.
    std::atomic<int> lookups{0};
    ServerOptions options = Overlay::loopback();
    options.own_host_names = [&lookups] {
        ++lookups;
        return std::vector<std::string>{"Studio-PC.lan", "192.0.2.7", "[2001:db8::7]"};
    };
    Overlay o(nullptr, options);
    const std::string port = std::to_string(o.port);
    const struct {
        std::string host;
        bool allowed;
    } cases[] = {
        {"localhost", true},
        {"LOCALHOST:" + port, true},
        {"overlay.localhost:" + port, true},
        {"localhost.", true},
        {"127.0.0.1:" + port, true},
        {"127.8.9.10", true},
        {"[::1]:" + port, true},
        {"[0:0:0:0:0:0:0:1]", true},
        {"studio-pc.lan:9321", true},
        {"STUDIO-PC.LAN", true},
        {"192.0.2.7:" + port, true},
        {"[2001:DB8::7]:80", true},
        {"evil.example", false},
        {"evil.example:" + port, false},
        {"localhost.evil.example", false},
        {"127.0.0.1.evil.example", false},
        {"0.0.0.0:" + port, false},
        {"[::]", false},
        {"192.0.2.8", false},
        {"localhost:notaport", false},
        {"::1", false},
    };
    for (const auto& c : cases) {
        RawClient client(o.port);
        client.send("GET /api/club HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n");
        if (c.allowed) {
            const std::optional<HttpReply> reply = client.read_response();
            ASSERT_TRUE(reply) << c.host;
            EXPECT_EQ(reply->status, 200) << c.host;
        } else {
            expect_refused(client, 403, "host not allowed", c.host);
        }
    }
    // No Host header at all: only non-browser clients do that.
    RawClient bare(o.port);
    bare.send("GET /api/club HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(bare.read_response());
    expect_refused(o.port, "GET /api/club HTTP/1.1\r\nHost: localhost\r\nHost: evil.example\r\n\r\n", 403,
                   "host not allowed");

    // The page handshake is held to the same rule.
    expect_refused(o.port,
                   "GET / HTTP/1.1\r\nHost: evil.example\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: " +
                       std::string(testing::SAMPLE_KEY) + "\r\n\r\n",
                   403, "host not allowed");
    // A listed name with any port also passes the WebSocket handshake.
    WsClient accepted(o.port, "/", {"Host: studio-pc.lan:" + port});
    EXPECT_EQ(accepted.handshake().status, 101);

    // The machine's names are looked up once for all these requests, not once per request.
    EXPECT_GE(lookups.load(), 1);
    // About twenty-five connections used at most three lookups, so the names are kept rather than
    // fetched for every request.
    EXPECT_LE(lookups.load(), 3);
}

// The buffer keeps a final zero byte, so the name is terminated even if it is cut short.
TEST(OverlayServerHost, TheMachineKnowsItsOwnNameAndLoopbackAddress) {
    const std::vector<std::string> names = overlay::machine_host_names();
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_NE(std::find(names.begin(), names.end(), std::string(host)), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "127.0.0.1"), names.end());
}

TEST(OverlayServerOrigin, CrossOriginWritesAndUpgradesAreRefused) {
    Overlay o;
    const std::string here = "127.0.0.1:" + std::to_string(o.port);
    // Same origin means scheme http in any case with host and port equal to the request's own, or
    // no Origin at all. https, "null", an empty host, a missing or out-of-range port, another name
    // for the same machine, or Sec-Fetch-Site cross-site in any case each count as cross-origin.
    const struct {
        std::vector<std::string> headers;
        bool cross;
    } cases[] = {
        {{}, false},
        {{"Origin: http://" + here}, false},
        {{"Origin: http://" + here, "Sec-Fetch-Site: same-origin"}, false},
        {{"Origin: HTTP://" + here}, false},
        {{"Origin: http://evil.example"}, true},
        {{"Sec-Fetch-Site: Cross-Site"}, true},
        {{"Origin: https://" + here}, true},
        {{"Origin: null"}, true},
        {{"Origin: http://127.0.0.1"}, true},
        {{"Origin: http://127.0.0.1:99999"}, true},
        {{"Origin: http://"}, true},
        {{"Origin: http://localhost:" + std::to_string(o.port)}, true},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const std::string& header : c.headers)
            what += header + "; ";
        // Refused picks ask for the driver, accepted ones for the wedge: the driver is never picked.
        RawClient client(o.port);
        // The body depends on the case, so a refused write would show up as the driver being
        // selected.
        client.send(http_request("POST", "/api/club", o.port,
                                 c.cross ? R"({"club": "Driver"})" : R"({"club": "PW"})", c.headers));
        if (c.cross) {
            expect_refused(client, 403, "cross-origin request rejected", what);
            EXPECT_NE(o.state->selected_club(), "Driver") << what;
        } else {
            const std::optional<HttpReply> reply = client.read_response();
            ASSERT_TRUE(reply) << what;
            EXPECT_EQ(reply->json(), (Json{{"status", "ok"}, {"club", "PW"}})) << what;
        }

        // The same headers on an upgrade: a cross-origin handshake gets 403 with a non-JSON error
        // page and is closed, a same-origin one gets 101.
        RawClient upgrade(o.port);
        std::vector<std::string> headers = {"Upgrade: websocket", "Connection: Upgrade",
                                            std::string("Sec-WebSocket-Key: ") + testing::SAMPLE_KEY};
        headers.insert(headers.end(), c.headers.begin(), c.headers.end());
        upgrade.send(http_request("GET", "/", o.port, {}, headers));
        const std::optional<HttpReply> answer = upgrade.read_response();
        ASSERT_TRUE(answer) << what;
        EXPECT_EQ(answer->status, c.cross ? 403 : 101) << what;
        if (c.cross) {
            EXPECT_NE(answer->header("Content-Type"), "application/json") << what; // a plain error page
            EXPECT_TRUE(upgrade.closed_by_server()) << what;
        }
    }

    // Default ports on both sides compare equal; a missing Host with an Origin is refused.
    RawClient default_port(o.port);
    // No port on the Host and :80 on the Origin compare equal, 80 being the http default, so this
    // write is answered.
    default_port.send("POST /api/club HTTP/1.1\r\nHost: localhost\r\nOrigin: http://localhost:80\r\n"
                      "Content-Length: 2\r\n\r\n{}");
    ASSERT_TRUE(default_port.read_response());
    // With an Origin but no Host there is nothing to compare it to, so the write is refused.
    expect_refused(o.port,
                   "POST /api/club HTTP/1.0\r\nOrigin: http://localhost\r\nContent-Length: 2\r\n\r\n{}", 403,
                   "cross-origin request rejected");
    // Reads are not writes: another site's GET is answered.
    EXPECT_EQ(o.get("/api/club", {"Origin: http://evil.example", "Sec-Fetch-Site: cross-site"}).status, 200);
}

// --- static files and pages ---

TEST(OverlayServerFiles, StaticFilesAreServedWithTheirTypesAndNothingOutsideTheRoot) {
    // Types follow the extension in any case, query strings are dropped, and percent escapes are
    // decoded once. Dot-dot segments that stay inside the root are allowed; any path that resolves
    // outside it is 403, however encoded, including double slashes, the assets-prefixed sibling
    // and both symlinks. Folders, paths through a file and missing files are 404; an encoded NUL
    // byte or a 5000-character name is 400.
    Overlay o;
    const struct {
        std::string target;
        int status;
        std::string type; // for 200
    } cases[] = {
        {"/assets/app.js", 200, "text/javascript"},
        {"/assets/lib.mjs", 200, "text/javascript"},
        {"/assets/style.css", 200, "text/css"},
        {"/assets/data.json", 200, "application/json"},
        {"/assets/img.png", 200, "image/png"},
        {"/assets/UPPER.PNG", 200, "image/png"},
        {"/assets/pic.jpg", 200, "image/jpeg"},
        {"/assets/pic.jpeg", 200, "image/jpeg"},
        {"/assets/icon.svg", 200, "image/svg+xml"},
        {"/assets/fav.ico", 200, "image/x-icon"},
        {"/assets/mod.wasm", 200, "application/wasm"},
        {"/assets/font.woff2", 200, "font/woff2"},
        {"/assets/notes.txt", 200, "text/plain; charset=utf-8"},
        {"/assets/page.html", 200, "text/html; charset=utf-8"},
        {"/assets/blob.bin", 200, "application/octet-stream"},
        {"/assets/app.js?v=3", 200, "text/javascript"},
        {"/assets/sub%20dir/a%20b.txt", 200, "text/plain; charset=utf-8"},
        {"/assets/sub%20dir/../app.js", 200, "text/javascript"},
        {"/range/range.js", 200, "text/javascript"},
        {"/assets/missing.js", 404, ""},
        {"/assets/sub%20dir", 404, ""},
        {"/assets/app.js/inside", 404, ""},
        // Out of the root, however it is written.
        {"/assets/../secret.txt", 403, ""},
        {"/assets/%2e%2e/secret.txt", 403, ""},
        {"/assets/%2E%2E%2Fsecret.txt", 403, ""},
        {"/assets/..%2f..%2f..%2f..%2f..%2f..%2fetc%2fpasswd", 403, ""},
        {"/assets/sub%20dir/../../secret.txt", 403, ""},
        {"/assets//etc/passwd", 403, ""},
        {"/assets/%2fetc%2fpasswd", 403, ""},
        {"/assets/../assets-evil/secret.txt", 403, ""},
        {"/assets/%2e%2e%2fassets-evil%2fsecret.txt", 403, ""},
        {"/assets/link.txt", 403, ""},
        {"/assets/evil-dir/secret.txt", 403, ""},
        {"/range/../app.js", 403, ""},
        // Decoded once only: what is left is just a strange name inside the root.
        {"/assets/%252e%252e/secret.txt", 404, ""},
        {"/assets/..%5csecret.txt", 404, ""},
        {"/assets/app.js%00.png", 400, ""},
        {"/assets/" + std::string(5000, 'a'), 400, ""},
    };
    // Every reply, whatever its status, is searched for the secret text; for 200 the
    // Content-Length must equal the body size.
    for (const auto& c : cases) {
        const HttpReply reply = o.get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_EQ(reply.body.find(SECRET), std::string::npos) << c.target;
        if (c.status == 200) {
            EXPECT_EQ(reply.header("Content-Type"), c.type) << c.target;
            EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size())) << c.target;
        }
    }
    EXPECT_EQ(o.get("/assets/app.js").body, "content of app.js");
    EXPECT_EQ(o.get("/assets/sub%20dir/a%20b.txt").body, "spaced");
}

// Several routes and their query forms share the overlay page; /config and /range have their own
// pages.
TEST(OverlayServerFiles, PagesComeFromTheAssetsFolderLookedUpOnEveryRequest) {
    Overlay o;
    const struct {
        std::string target;
        std::string page;
    } cases[] = {
        {"/", OVERLAY_PAGE},          {"/overlay", OVERLAY_PAGE},    {"/divot?mode=projector", OVERLAY_PAGE},
        {"/projector", OVERLAY_PAGE}, {"/tiles/", OVERLAY_PAGE},     {"/overlay?edit=true", OVERLAY_PAGE},
        {"/config", CONFIG_PAGE},     {"/config.html", CONFIG_PAGE}, {"/range", RANGE_PAGE},
        {"/range/", RANGE_PAGE},
    };
    for (const auto& c : cases) {
        const HttpReply reply = o.get(c.target);
        EXPECT_EQ(reply.status, 200) << c.target;
        EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=utf-8") << c.target;
        EXPECT_EQ(reply.body, c.page) << c.target;
    }
    // The favicon gets an empty 204 with no Content-Length.
    const HttpReply icon = o.get("/favicon.ico");
    EXPECT_EQ(icon.status, 204);
    EXPECT_EQ(icon.header("Content-Length"), std::nullopt);

    // The page is read on each request: removing config.html turns /config into 404 and rewriting
    // it changes the body at once, with no restart.
    fs::remove(o.assets() / "config.html");
    EXPECT_EQ(o.get("/config").status, 404);
    write_file(o.assets() / "config.html", "edited");
    EXPECT_EQ(o.get("/config").body, "edited");
}

// --- the JSON API ---

TEST(OverlayServerApi, ReadsAnswerTheStateWithExactShapes) {
    Overlay o;
    // Beside equality, the compact dumps are compared so the key order of each reply must match as
    // well.
    const auto expect_json = [&o](const std::string& target, const Json& expected) {
        const HttpReply reply = o.get(target);
        EXPECT_EQ(reply.status, 200) << target;
        EXPECT_EQ(reply.header("Content-Type"), "application/json") << target;
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size())) << target;
        EXPECT_EQ(reply.json(), expected) << target;
        EXPECT_EQ(dump_json(reply.json(), -1), dump_json(expected, -1)) << target; // key order too
    };
    expect_json("/api/layout", overlay::DEFAULT_LAYOUT);
    expect_json("/api/bag", o.state->load_bag());
    // The bag reply holds the three clubs from the history written by the fixture.
    EXPECT_EQ(o.state->load_bag()["clubs"].size(), 3u);
    expect_json("/api/club", Json{{"club", nullptr}});
    expect_json("/api/shot", Json::object());
    expect_json("/api/shot/", Json::object());
    expect_json("/api/index", o.state->load_index());
    expect_json("/api/combine", o.state->combine_status());

    Json shot = testing::make_shot(3);
    shot["smash_factor"] = std::numeric_limits<double>::quiet_NaN();
    o.state->push_shot(shot);
    ASSERT_EQ(o.state->set_selected_club("7 Iron").status, 200);
    Json expected_shot = shot;
    expected_shot["smash_factor"] = nullptr; // browsers cannot parse NaN
    // Trailing slashes and query strings do not change the shot route.
    for (const char* target : {"/api/shot", "/api/shot/", "/api/shot?fresh=1", "/api/shot//?x=y"})
        expect_json(target, expected_shot);
    expect_json("/api/club", Json{{"club", "7 Iron"}});
    EXPECT_EQ(o.get("/api/nothing").status, 404);
    EXPECT_EQ(o.get("/api/pressure/status").status, 404); // no boards subsystem
}

TEST(OverlayServerApi, WritesValidateTheirBodies) {
    Overlay o;
    // The layout route echoes the parser's own message for bad JSON, so the test captures that
    // text first; club and combine answer a generic "invalid JSON".
    std::string parser_says;
    try {
        parse_json("{bad");
    } catch (const std::exception& error) {
        parser_says = error.what();
    }
    // Club names are trimmed but case-sensitive, so "  7 Iron " is picked and "7 iron" is not in
    // the bag. An empty club body reads as having no club; ending a combine run when none is
    // active still answers ok with a null run.
    const struct {
        std::string target;
        std::string body;
        int status;
        Json answer;
    } cases[] = {
        {"/api/layout", "[1, 2]", 400, {{"status", "error"}, {"message", "layout must be a JSON object"}}},
        {"/api/layout", "{bad", 400, {{"status", "error"}, {"message", parser_says}}},
        {"/api/club", "", 400, {{"status", "error"}, {"message", "club must be a non-empty string"}}},
        {"/api/club", "{bad", 400, {{"status", "error"}, {"message", "invalid JSON"}}},
        {"/api/club", "[1]", 400, {{"status", "error"}, {"message", "body must be a JSON object"}}},
        {"/api/club",
         R"({"club": 7})",
         400,
         {{"status", "error"}, {"message", "club must be a non-empty string"}}},
        {"/api/club", R"({"club": "7 iron"})", 400, {{"status", "error"}, {"message", "club not in bag"}}},
        {"/api/club", R"({"club": "  7 Iron "})", 200, {{"status", "ok"}, {"club", "7 Iron"}}},
        {"/api/combine", "{bad", 400, {{"status", "error"}, {"message", "invalid JSON"}}},
        {"/api/combine", "3", 400, {{"status", "error"}, {"message", "body must be a JSON object"}}},
        {"/api/combine",
         R"({"action": "dance"})",
         400,
         {{"status", "error"}, {"message", "action must be start or end"}}},
        {"/api/combine",
         R"({"action": "end"})",
         200,
         {{"status", "ok"}, {"active", false}, {"run", nullptr}}},
        {"/api/nothing", "{}", 404, {{"status", "error"}, {"message", "Not Found"}}},
    };
    for (const auto& c : cases) {
        const HttpReply reply = o.post(c.target, c.body);
        EXPECT_EQ(reply.status, c.status) << c.target << " " << c.body;
        EXPECT_EQ(reply.header("Content-Type"), "application/json") << c.target;
        EXPECT_EQ(reply.json(), c.answer) << c.target << " " << c.body;
    }
    // No layout case succeeded, so the default remains, and the trimmed pick left "7 Iron"
    // selected.
    EXPECT_EQ(o.state->load_layout(), overlay::DEFAULT_LAYOUT);
    EXPECT_EQ(o.state->selected_club(), "7 Iron");

    // An empty POST to the layout saves an empty layout.
    EXPECT_EQ(o.post("/api/layout", "").json(), (Json{{"status", "ok"}}));
    EXPECT_EQ(o.state->load_layout(), Json::object());
    EXPECT_EQ(o.post("/api/layout", R"({"widgets": {}})").json(), (Json{{"status", "ok"}}));
    EXPECT_EQ(o.state->load_layout(), (Json{{"widgets", Json::object()}}));

    // Methods the server has no use for.
    RawClient other(o.port);
    // A method the server does not handle is refused with 501 naming that method, and the
    // connection closes.
    other.send(head("PUT /api/layout HTTP/1.1", {"Content-Length: 2"}) + "{}");
    expect_refused(other, 501, "Unsupported method ('PUT')", "PUT");
}

// A balance-board manager without boards: the simulator stands in, and one input device is
// listed so the device routes have something to say.
std::unique_ptr<PressureManager> boardless_manager(const TempDir& dir) {
    PressureBackends backends;
    backends.simulator = [] { return std::make_unique<SimulatorBackend>(); };
    backends.evdev = [](const std::optional<std::string>&) -> std::unique_ptr<BoardBackend> {
        throw std::runtime_error("no input devices here");
    };
    backends.hid = [](const std::optional<std::string>&) -> std::unique_ptr<BoardBackend> {
        throw std::runtime_error("no HID boards here");
    };
    backends.dual = [](std::unique_ptr<BoardBackend>,
                       std::unique_ptr<BoardBackend>) -> std::unique_ptr<BoardBackend> { return nullptr; };
    backends.enumerate = [] { return std::vector<BoardId>{BoardId::text("/dev/input/event7")}; };
    PressureManagerOptions options;
    options.calibration_file = dir / "home" / ".tarnwick" / "wbb_calibration.json";
    options.platform = Platform::other;
    options.backends = std::move(backends);
    options.start_worker = false;
    std::unique_ptr<PressureManager> manager;
    console_of([&] { manager = std::make_unique<PressureManager>(std::move(options)); });
    return manager;
}

TEST(OverlayServerApi, PressureRoutesCallTheManager) {
    TempDir home;
    const std::unique_ptr<PressureManager> manager = boardless_manager(home);
    Overlay o(manager.get());
    const auto get = [&o](const std::string& target) { return o.get(target); };
    const auto post = [&o](const std::string& target, const std::string& body) {
        return o.post(target, body);
    };

    const HttpReply status = get("/api/pressure/status");
    EXPECT_EQ(status.status, 200);
    const Json status_json = status.json();
    std::vector<std::string> keys;
    for (const auto& [key, value] : status_json.items())
        keys.push_back(key);
    // The status keys are checked in order, so the reply's key order is part of the contract, not
    // just its content.
    EXPECT_EQ(keys, (std::vector<std::string>{"connected", "mode", "board_mode", "is_dual", "assigned_left",
                                              "assigned_right", "devices", "device_count", "dual_ready",
                                              "assignment_wizard", "latest", "tare"}));
    EXPECT_EQ(status.json(), manager->get_status());
    EXPECT_EQ(status.json()["devices"], Json::array({"/dev/input/event7"}));

    EXPECT_EQ(get("/api/pressure/mode").json(), (Json{{"board_mode", "single"}, {"is_dual", false}}));
    EXPECT_EQ(get("/api/pressure/assign").json(), (Json{{"phase", "idle"}, {"message", ""}}));
    EXPECT_EQ(get("/api/pressure/shot").json(), (Json{{"trace", Json::array()}}));
    // After the trace is set on the manager the route reports it, so the route reads the manager
    // on each request.
    manager->set_last_shot_trace(Json::array({Json{{"total_kg", 71.5}}}));
    EXPECT_EQ(get("/api/pressure/shot").json(), (Json{{"trace", Json::array({Json{{"total_kg", 71.5}}})}}));
    EXPECT_EQ(get("/api/pressure/align_stance").json(), manager->get_alignment_status());
    EXPECT_EQ(get("/api/pressure/stance").json(), manager->get_stance_width_status());
    // Not built here, and write-only routes have no GET.
    for (const char* target : {"/api/pressure/pin", "/api/pressure/tare", "/api/pressure/simulator",
                               "/api/pressure/open_bt_settings", "/api/pressure/nothing"})
        EXPECT_EQ(get(target).status, 404) << target;
    EXPECT_EQ(post("/api/pressure/open_bt_settings", "").status, 404);
    EXPECT_EQ(post("/api/pressure/pin", "").status, 404);

    // Tare ignores its body entirely.
    EXPECT_EQ(post("/api/pressure/tare", "ignored").json(), (Json{{"status", "ok"}}));

    // A readable duration is echoed; unreadable JSON or a non-number falls back to 4.0 instead of
    // being refused.
    const Json aligned = post("/api/pressure/align_stance", R"({"duration_sec": 2.5})").json();
    EXPECT_EQ(aligned["status"], "started");
    EXPECT_EQ(aligned["delay_sec"], 5.0);
    EXPECT_EQ(aligned["duration_sec"], 2.5);
    EXPECT_EQ(post("/api/pressure/align_stance", "{bad").json()["duration_sec"], 4.0);
    EXPECT_EQ(post("/api/pressure/align_stance", R"({"duration_sec": "soon"})").json()["duration_sec"], 4.0);

    // An empty body starts the stance measurement and {"action": "cancel"} stops it; the start
    // reply equals the manager's own status.
    const Json started = post("/api/pressure/stance", "").json();
    EXPECT_EQ(started["active"], true);
    EXPECT_EQ(started, manager->get_stance_width_status());
    const Json cancelled = post("/api/pressure/stance", R"({"action": "cancel"})").json();
    EXPECT_EQ(cancelled["active"], false);

    // An empty body switches the simulator on and {"enabled": false} back to hardware; unlike
    // align_stance, bad JSON here is refused with 400.
    EXPECT_EQ(post("/api/pressure/simulator", "").json(), (Json{{"status", "ok"}, {"mode", "simulator"}}));
    EXPECT_TRUE(manager->is_simulator());
    EXPECT_EQ(post("/api/pressure/simulator", R"({"enabled": false})").json(),
              (Json{{"status", "ok"}, {"mode", "hardware"}}));
    EXPECT_FALSE(manager->is_simulator());
    EXPECT_EQ(post("/api/pressure/simulator", "{bad").status, 400);

    // An unknown mode is not an error: the reply and the manager both fall back to single.
    EXPECT_EQ(post("/api/pressure/mode", R"({"mode": "dual"})").json(),
              (Json{{"status", "ok"}, {"board_mode", "dual"}}));
    EXPECT_EQ(post("/api/pressure/mode", R"({"mode": "triple"})").json(),
              (Json{{"status", "ok"}, {"board_mode", "single"}}));
    EXPECT_EQ(manager->board_mode(), "single");

    // devices lists what the enumerator reported; an unknown action and a set with the same board
    // on both sides answer an error message; a non-number weight or bad JSON gives 400; reset
    // returns the wizard to idle.
    EXPECT_EQ(post("/api/pressure/assign", R"({"action": "devices"})").json(),
              (Json{{"status", "ok"}, {"devices", Json::array({"/dev/input/event7"})}, {"device_count", 1}}));
    EXPECT_EQ(post("/api/pressure/assign", R"({"action": "dance"})").json(),
              (Json{{"status", "error"}, {"message", "Unknown action dance"}}));
    EXPECT_EQ(post("/api/pressure/assign",
                   R"({"action": "set", "left": "/dev/input/event7", "right": "/dev/input/event7"})")
                  .json()["message"],
              "Left and right must be different boards.");
    const HttpReply bad_weight = post("/api/pressure/assign", R"({"action": "update", "weight_a": "heavy"})");
    EXPECT_EQ(bad_weight.status, 400);
    EXPECT_FALSE(bad_weight.message().empty());
    EXPECT_EQ(post("/api/pressure/assign", "{bad").status, 400);
    EXPECT_EQ(post("/api/pressure/assign", R"({"action": "reset"})").json(),
              (Json{{"phase", "idle"}, {"message", ""}}));
}

// --- WebSocket ---

TEST(OverlayServerWebSocket, TheHandshakeAnswersTheKeyOnAnyPath) {
    // The handshake is accepted on any path, its accept value is derived from the client's key,
    // and the first message is always the init greeting.
    Overlay o;
    for (const char* path : {"/", "/api/shot", "/divot?mode=projector"}) {
        WsClient client(o.port, path);
        EXPECT_EQ(client.handshake().status, 101);
        EXPECT_EQ(client.handshake().header("Sec-WebSocket-Accept"), testing::SAMPLE_ACCEPT);
        EXPECT_EQ(client.handshake().header("Upgrade"), "websocket");
        EXPECT_EQ(client.handshake().header("Connection"), "Upgrade");
        EXPECT_EQ(client.read_json()["type"], "init") << path;
    }
    // Header names and values match in any case, and the accept value is still computed from the
    // lowercase-named key.
    RawClient shouting(o.port);
    shouting.send(http_request(
        "GET", "/", o.port, {},
        {"UPGRADE: WebSocket", "Connection: upgrade", "sec-websocket-key: x3JJHMbDL1EzLkh9GBhXDw=="}));
    const std::optional<HttpReply> answer = shouting.read_response();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 101);
    EXPECT_EQ(answer->header("Sec-WebSocket-Accept"), "HSmrc0sMlYUkAGmm5OPpG2HaGWk=");

    // Without a key there is nothing to answer, so the upgrade is refused with 400.
    RawClient keyless(o.port);
    keyless.send(http_request("GET", "/", o.port, {}, {"Upgrade: websocket", "Connection: Upgrade"}));
    expect_refused(keyless, 400, "", "no key");
}

// The greeting carries the layout, the last shot (null until one exists) and the selected club;
// each later change reaches the page as its own typed message.
TEST(OverlayServerWebSocket, ANewPageIsGreetedWithTheStateAndThenHearsEveryChange) {
    Overlay o;
    WsClient first(o.port);
    EXPECT_EQ(
        first.read_json(),
        (Json{{"type", "init"}, {"layout", overlay::DEFAULT_LAYOUT}, {"data", nullptr}, {"club", nullptr}}));
    // The count is polled because the server may not have registered the page yet when the
    // greeting has been read.
    ASSERT_TRUE(eventually([&o] { return o.server->client_count() == 1; }));

    ASSERT_EQ(o.post("/api/club", R"({"club": "7 Iron"})").status, 200);
    EXPECT_EQ(first.read_json(), (Json{{"type", "club"}, {"club", "7 Iron"}}));
    const Json shot = testing::make_shot(7);
    o.state->push_shot(shot);
    EXPECT_EQ(first.read_json(), (Json{{"type", "shot"}, {"data", shot}}));
    const Json layout = {
        {"widgets", {{"carry", {{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}, {"visible", true}}}}}};
    ASSERT_EQ(o.post("/api/layout", dump_json(layout)).status, 200);
    EXPECT_EQ(first.read_json(), (Json{{"type", "layout_update"}, {"layout", layout}}));

    WsClient second(o.port, "/api/shot");
    const Json init = second.read_json();
    // The second page's greeting reflects all three changes, and the compact dump fixes the key
    // order: type, layout, data, club.
    EXPECT_EQ(dump_json(init, -1),
              dump_json(Json{{"type", "init"}, {"layout", layout}, {"data", shot}, {"club", "7 Iron"}}, -1));
    ASSERT_TRUE(eventually([&o] { return o.server->client_count() == 2; }));
}

// 0x81 marks a final text frame. Payloads up to 125 bytes carry their length in the second byte;
// 126 to 65535 use the marker 126 plus two big-endian length bytes (00 7E is 126); 65536 needs the
// marker 127 plus eight length bytes. The second byte never has the mask bit, as server frames are
// unmasked.
TEST(OverlayServerWebSocket, FramesUseTheShortestLengthForm) {
    Overlay o;
    WsClient client(o.port);
    ASSERT_EQ(client.read_json()["type"], "init");
    const struct {
        std::size_t size;
        std::vector<std::uint8_t> head;
    } cases[] = {
        {125, {0x81, 125}},
        {126, {0x81, 126, 0x00, 0x7E}},
        {65535, {0x81, 126, 0xFF, 0xFF}},
        {65536, {0x81, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        Json message = {{"type", "padding"}, {"p", ""}};
        // overhead is the size of the message with an empty "p", so padding by size minus overhead
        // makes the strict dump exactly c.size bytes.
        const std::size_t overhead = dump_json_strict(message).size();
        message["p"] = std::string(c.size - overhead, 'x');
        o.state->broadcast(message);
        const std::optional<testing::ServerFrame> frame = client.read_frame();
        ASSERT_TRUE(frame) << c.size;
        EXPECT_EQ(frame->head, c.head) << c.size;
        EXPECT_EQ(frame->payload.size(), c.size);
        EXPECT_EQ(parse_json(frame->payload), message);
    }
}

TEST(OverlayServerWebSocket, WhateverAPageSendsIsReadAndIgnored) {
    Overlay o;
    WsClient client(o.port);
    ASSERT_EQ(client.read_json()["type"], "init");
    // Opcodes sent: 9 ping, 2 binary, 3 reserved, 1 text long enough to need the eight-byte
    // length, then 8 close.
    client.send_frame(9, "ping?");
    client.send_frame(2, std::string("\x00\x01\x02", 3));
    client.send_frame(3, "reserved opcode");
    client.send_frame(1, std::string(70000, 'y'));
    client.send_frame(8, "\x03\xE8");
    // A header announcing 2^63 bytes, then far fewer.
    client.raw().send(std::string("\x82\xFF\x80\x00\x00\x00\x00\x00\x00\x00\x11\x22\x33\x44", 14) + "tail");

    // The server answered none of it (no pong, no close frame) and still sends to this page.
    o.state->broadcast(Json{{"type", "after"}});
    const std::optional<testing::ServerFrame> next = client.read_frame();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->opcode, 1);
    EXPECT_EQ(parse_json(next->payload), (Json{{"type", "after"}}));
    // Even after a close frame and a truncated header the page is still counted, and plain HTTP is
    // still answered.
    EXPECT_EQ(o.server->client_count(), 1u);
    EXPECT_EQ(o.get("/api/club").status, 200);
}

// --- the two mends of the client hub ---

struct Received {
    // Per healthy page: each message's type, its round number and when it arrived, indexed in
    // arrival order to line up with the send times.
    std::vector<std::string> types;
    std::vector<int> sequence;
    std::vector<std::chrono::steady_clock::time_point> at;
};

TEST(OverlayServerClients, APageThatStopsReadingHoldsUpNobodyAndIsDropped) {
    Overlay o;
    constexpr int ROUNDS = 24;
    constexpr int HEALTHY = 5;
    WsClient stuck(o.port, "/", {}, 4096); // never reads a byte, not even its greeting

    std::vector<std::unique_ptr<WsClient>> healthy;
    for (int i = 0; i < HEALTHY; ++i) {
        healthy.push_back(std::make_unique<WsClient>(o.port));
        ASSERT_EQ(healthy.back()->read_json()["type"], "init");
    }
    ASSERT_TRUE(eventually([&o] { return o.server->client_count() == HEALTHY + 1; }));

    // Each reader stops after 48 messages or when a read times out or the connection ends, which
    // returns null; a short list is caught by the size check after the join.
    std::vector<Received> received(HEALTHY);
    std::vector<std::thread> readers;
    for (int i = 0; i < HEALTHY; ++i) {
        readers.emplace_back([&, i] {
            while (received[i].sequence.size() < 2 * ROUNDS) {
                const Json message = healthy[i]->read_json(20s);
                if (message.is_null()) return;
                received[i].types.push_back(message["type"]);
                received[i].sequence.push_back(message["type"] == "shot"
                                                   ? message["data"]["seq"].get<int>()
                                                   : message["layout"]["seq"].get<int>());
                received[i].at.push_back(std::chrono::steady_clock::now());
            }
        });
    }

    // Each round a large layout (400 KB) and a shot: far more than the stuck page's socket and
    // queue take together.
    std::vector<std::chrono::steady_clock::time_point> sent;
    // Send times are recorded layout first, then shot, so sent[k] matches the k-th message each
    // page should get.
    for (int round = 0; round < ROUNDS; ++round) {
        Json layout = {{"seq", round}, {"pad", std::string(400 * 1024, 'p')}};
        sent.push_back(std::chrono::steady_clock::now());
        const HttpReply saved = o.post("/api/layout", dump_json(layout));
        EXPECT_EQ(saved.json(), (Json{{"status", "ok"}})) << round;
        Json shot = testing::make_shot(round);
        shot["seq"] = round;
        sent.push_back(std::chrono::steady_clock::now());
        o.state->push_shot(shot);
    }
    for (std::thread& reader : readers)
        reader.join();

    // Messages must alternate layout then shot with round k/2, and each must arrive within 5 s of
    // being sent, so the stuck page held back none of them.
    for (int i = 0; i < HEALTHY; ++i) {
        ASSERT_EQ(received[i].sequence.size(), 2u * ROUNDS) << "client " << i;
        for (int k = 0; k < 2 * ROUNDS; ++k) {
            EXPECT_EQ(received[i].types[k], k % 2 == 0 ? "layout_update" : "shot");
            EXPECT_EQ(received[i].sequence[k], k / 2);
            EXPECT_LT(received[i].at[k] - sent[k], 5s) << "client " << i << " message " << k;
        }
    }
    // The stuck page is eventually dropped, leaving only the five healthy ones counted.
    ASSERT_TRUE(eventually([&o] { return o.server->client_count() == HEALTHY; }, 20s));
    // The stuck page finds its connection ended once it looks.
    EXPECT_TRUE(stuck.raw().closed_by_server(20s));
}

// Numbered layout saves and numbered shots run on while fifty pages join: a page may hear a
// change its greeting already showed, but never misses one that came after it.
TEST(OverlayServerClients, APageJoiningWhileTheStateChangesMissesNothingAfterItsGreeting) {
    // The saver writes layouts back to back while the pusher pauses 200 microseconds between
    // shots, so both kinds of change keep coming while pages join.
    Overlay o;
    constexpr int PAGES = 50;
    constexpr int AT_ONCE = 5;
    std::atomic<bool> changing{true};
    std::thread saver([&] {
        for (int n = 1; changing.load(); ++n)
            o.state->save_layout(Json{{"n", n}});
    });
    std::thread pusher([&] {
        for (int n = 1; changing.load(); ++n) {
            o.state->push_shot(Json{{"n", n}});
            std::this_thread::sleep_for(200us);
        }
    });

    struct Heard {
        int greeting = 0;
        std::vector<int> numbers;
    };
    struct Page {
        Heard layouts;
        Heard shots;
    };
    std::vector<Page> pages(PAGES);
    std::vector<std::thread> joiners;
    // Five joiner threads each take every fifth page (0, 5, 10 and so on for the first), so five
    // pages join at a time and fifty in all.
    for (int first = 0; first < AT_ONCE; ++first) {
        joiners.emplace_back([&, first] {
            for (int i = first; i < PAGES; i += AT_ONCE) {
                Page& page = pages[i];
                WsClient client(o.port);
                const Json init = client.read_json();
                // The default layout has no "n" and there may be no shot yet; both read as 0, so
                // every numbered change counts as coming after the greeting.
                page.layouts.greeting = init["layout"].value("n", 0);
                page.shots.greeting = init["data"].is_null() ? 0 : init["data"]["n"].get<int>();
                // Listens until a few more of each kind have come after the greeting.
                while (page.layouts.numbers.empty() ||
                       page.layouts.numbers.back() < page.layouts.greeting + 2 ||
                       page.shots.numbers.empty() || page.shots.numbers.back() < page.shots.greeting + 10) {
                    const Json message = client.read_json(20s);
                    if (message.is_null()) break;
                    if (message["type"] == "layout_update")
                        page.layouts.numbers.push_back(message["layout"]["n"]);
                    if (message["type"] == "shot") page.shots.numbers.push_back(message["data"]["n"]);
                }
            }
        });
    }
    for (std::thread& joiner : joiners)
        joiner.join();
    // Changes stop only after every page has finished listening, so no page waits for changes that
    // will never come.
    changing = false;
    saver.join();
    pusher.join();

    // Every number from just after the greeting up to the last one heard must be present, sorted
    // and without repeats. For example, a greeting at 7 and a last layout of 12 require 8 to 12;
    // numbers up to 7 may also appear.
    for (int i = 0; i < PAGES; ++i) {
        for (const Heard* heard : {&pages[i].layouts, &pages[i].shots}) {
            const int wanted = heard == &pages[i].layouts ? 2 : 10;
            ASSERT_FALSE(heard->numbers.empty()) << "page " << i;
            ASSERT_GE(heard->numbers.back(), heard->greeting + wanted) << "page " << i << " stopped hearing";
            const std::set<int> got(heard->numbers.begin(), heard->numbers.end());
            for (int n = heard->greeting + 1; n <= heard->numbers.back(); ++n)
                ASSERT_TRUE(got.contains(n))
                    << "page " << i << " greeted with " << heard->greeting << " missed " << n;
            EXPECT_TRUE(std::is_sorted(heard->numbers.begin(), heard->numbers.end())) << "page " << i;
            EXPECT_EQ(std::adjacent_find(heard->numbers.begin(), heard->numbers.end()), heard->numbers.end())
                << "page " << i;
        }
    }
}

// --- robustness ---

TEST(OverlayServerRobustness, BrokenAndSlowClientsDoNotStopTheServer) {
    Overlay o;
    // Taken while the fixture's serving thread already runs, so only threads added afterwards must
    // go away.
    const int threads_before = thread_count();
    // Four patterns rotate: a cut-off head, a head with half its body, a complete request, and
    // nothing at all; every second connection is then reset instead of closed normally.
    for (int i = 0; i < 200; ++i) {
        RawClient client(o.port);
        if (i % 4 == 0) {
            client.send("GET /api/lay");
        } else if (i % 4 == 1) {
            client.send(head("POST /api/layout HTTP/1.1", {"Content-Length: 50"}) + "{\"half");
        } else if (i % 4 == 2) {
            client.send(http_request("GET", "/api/layout", o.port));
        }
        if (i % 2 == 0) client.reset();
    }
    EXPECT_EQ(o.get("/api/club").status, 200);

    // Twenty heads arriving a byte at a time, while others are served in between.
    const std::string request = http_request("GET", "/api/club", o.port);
    // Twenty connections each send the request one byte per pass; every tenth byte a separate
    // request must still be answered, so slow heads block no one.
    std::vector<RawClient> trickling;
    for (int i = 0; i < 20; ++i)
        trickling.emplace_back(o.port);
    for (std::size_t at = 0; at < request.size(); ++at) {
        for (RawClient& client : trickling)
            client.send(request.substr(at, 1));
        if (at % 10 == 0) {
            EXPECT_EQ(o.get("/api/bag").status, 200);
        }
    }
    for (RawClient& client : trickling) {
        const std::optional<HttpReply> reply = client.read_response();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->json(), (Json{{"club", nullptr}}));
    }
    // Clearing the clients closes their connections so their server threads can end.
    trickling.clear();

    // A head too large to be one, whole or never ending.
    expect_refused(o.port, head("GET /api/club HTTP/1.1", {"X-Big: " + std::string(70 * 1024, 'b')}), 431,
                   "request head too large");
    // This head never ends with a blank line; it must be refused once it grows too large, not
    // waited on.
    expect_refused(o.port, "GET /api/club HTTP/1.1\r\nX-Endless: " + std::string(80 * 1024, 'e'), 431,
                   "request head too large");

    // A hundred requests at once.
    std::vector<std::thread> parallel;
    std::atomic<int> answered{0};
    for (int i = 0; i < 100; ++i) {
        parallel.emplace_back([&] {
            if (o.get("/api/layout").json() == overlay::DEFAULT_LAYOUT) ++answered;
        });
    }
    for (std::thread& thread : parallel)
        thread.join();
    // Each of the hundred threads must get the full default layout back.
    EXPECT_EQ(answered.load(), 100);

    // Every connection thread is gone again once its client is.
    EXPECT_TRUE(eventually([&] { return thread_count() <= threads_before; }, 15s))
        << thread_count() << " threads, " << threads_before << " before";
}

TEST(OverlayServerLifecycle, StoppingClosesEveryConnectionAndJoinsEveryThread) {
    // Taken before any server exists, so after ten rounds the count must return to exactly this.
    const int threads_before = thread_count();
    for (int round = 0; round < 10; ++round) {
        Overlay o;
        WsClient page(o.port);
        ASSERT_EQ(page.read_json()["type"], "init");
        RawClient idle(o.port);
        idle.send(http_request("GET", "/api/club", o.port));
        ASSERT_TRUE(idle.read_response());
        RawClient half(o.port);
        half.send("GET /api/cl");
        WsClient stuck(o.port, "/", {}, 4096);
        // Each round ends with a page, an idle kept-alive connection, a half-sent head and a page
        // that never reads, behind a 2 MB broadcast it cannot take; destroying the fixture must
        // still close them all and join every thread.
        o.state->broadcast(Json{{"type", "bulk"}, {"p", std::string(2 * 1024 * 1024, 'b')}});
    }
    EXPECT_EQ(thread_count(), threads_before);
}

TEST(OverlayServerLifecycle, ASecondServerOnABusyPortFailsAndTheFirstKeepsServing) {
    Overlay first;
    ServerOptions busy = Overlay::loopback();
    busy.port = first.port;
    OverlayServer second(*first.state, busy);
    // Binding a busy port makes start() throw, while the launcher below only prints the error and
    // never prints that it started.
    EXPECT_THROW(second.start(), std::system_error);

    const std::string printed = testing::stdout_until(
        [&] { overlay::launch_obs_server_thread(*first.state, busy); },
        [](const std::string& text) {
            return text.find("[!] Error starting OBS Overlay Server: ") != std::string::npos;
        });
    EXPECT_NE(printed.find("[!] Error starting OBS Overlay Server: "), std::string::npos) << printed;
    EXPECT_EQ(printed.find("[+] Started"), std::string::npos) << printed;

    // The first server is unaffected: it still answers HTTP and still broadcasts to a page that
    // joins after the failed attempt.
    EXPECT_EQ(first.get("/api/club").status, 200);
    WsClient page(first.port);
    EXPECT_EQ(page.read_json()["type"], "init");
    first.state->broadcast(Json{{"type", "still here"}});
    EXPECT_EQ(page.read_json()["type"], "still here");
}

// The launched server runs for the rest of the process, so the folder and state it uses are static
// and outlive the test.
TEST(OverlayServerLifecycle, TheLaunchedServerSaysWhereItListens) {
    // The launched server runs for the rest of the process, so its state does too.
    static TempDir dir;
    lay_out_program(dir / "program");
    static OBSState state(state_options(dir));
    ServerOptions options = Overlay::loopback();
    const std::string printed = testing::stdout_until(
        [&] { overlay::launch_obs_server_thread(state, options); },
        [](const std::string& text) { return text.find("/config\n") != std::string::npos; });
    const std::string started = "[+] Started OBS Overlay Server on http://localhost:";
    const std::size_t at = printed.find(started);
    ASSERT_NE(at, std::string::npos) << printed;
    // std::stoi reads the digits after the printed address and stops at the first character that
    // is not one, giving the chosen port.
    const auto port = static_cast<std::uint16_t>(std::stoi(printed.substr(at + started.size())));
    EXPECT_NE(printed.find("[+] OBS Web Configurator available at http://localhost:" + std::to_string(port) +
                           "/config\n"),
              std::string::npos)
        << printed;
    // Fetching /config on the printed port shows the server really listens there and serves the
    // config page.
    const HttpReply config = fetch(port, "GET", "/config");
    EXPECT_EQ(config.status, 200);
    EXPECT_EQ(config.body, CONFIG_PAGE);
}

} // namespace
} // namespace twk
