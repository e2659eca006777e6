// nova-sim: a stand-in for the launch monitor, so the application can be tried and tested
// without a device. It serves the same WebSocket the device does, announces itself over mDNS
// and sends realistic "shot" messages on Enter or every few seconds, plus, on request, the
// pings, other messages and broken frames a real network produces now and then.

#include "announcer.h"
#include "core/json.h"
#include "core/text.h"
#include "server.h"
#include "shot_model.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <net/if.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace twk::sim;
using Clock = std::chrono::steady_clock;

// USAGE spells out the same type by hand, so the two must change together.
constexpr const char* SERVICE_TYPE = "_openlaunch-ws._tcp";

// Written by the signal handler and by the quit command; volatile sig_atomic_t makes the handler's
// write visible to the main loop's check.
volatile std::sig_atomic_t stop_requested = 0;
void on_stop_signal(int) {
    stop_requested = 1;
}

std::mutex say_lock;
// Lines come from the main thread and also from Announcer callbacks on Avahi's thread, so each
// line is written under the lock, and endl flushes it straight away.
void say(const std::string& line) {
    std::lock_guard guard(say_lock);
    std::cout << "[sim] " << line << std::endl;
}

const char* USAGE = R"(usage: nova-sim [options]

A stand-in launch monitor: serves shots over WebSocket and announces itself over mDNS
as "_openlaunch-ws._tcp".

options:
  --port N          WebSocket port (default 2920; 0 picks a free one)
  --bind ADDRESS    IPv4 address to listen on (default 127.0.0.1)
  --interval SECS   also send a shot every SECS seconds
  --club NAME       club whose numbers to simulate (default "7 Iron")
  --name NAME       mDNS service name (default "Nova Sim")
  --seed N          random seed, for a repeatable series of shots
  --no-mdns         do not announce over mDNS
  --reject          answer every handshake with 400 Bad Request
  -h, --help        show this help
)";

const char* COMMANDS = R"(commands (one per line):
  <Enter> or shot   send one shot          shots N       send N shots
  club NAME         change club            clubs         list the clubs
  ping [TEXT]       send a ping            status        send a message that is not a shot
  garbage           send text that is not JSON
  array             send a JSON array
  slow              send the next shot in pieces with pauses of over a second
  truncate          send half a shot frame, then drop the connection
  huge              send a frame header declaring 2^63 bytes
  close             send a close frame     quit          stop the simulator)";

// Defaults here must match those printed in USAGE.
struct Options {
    int port = 2920;
    std::string bind = "127.0.0.1";
    std::optional<double> interval;
    std::string club = "7 Iron";
    std::string name = "Nova Sim";
    std::optional<std::uint64_t> seed;
    bool mdns = true;
    bool reject = false;
};

// Exit status 2 marks bad usage, as against 0 after help and 1 when the server cannot start.
[[noreturn]] void usage_error(const std::string& problem) {
    std::cerr << "nova-sim: " << problem << "\n\n" << USAGE;
    std::exit(2);
}

// Later occurrences of an option overwrite earlier ones. The club is checked only after the loop,
// so it can appear anywhere among the arguments.
Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i, so the loop does not see it again as an
        // option; a missing value exits with usage.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage_error(arg + " needs a value");
            return argv[++i];
        };
        try {
            if (arg == "-h" || arg == "--help") {
                std::cout << USAGE << "\n" << COMMANDS << "\n";
                std::exit(0);
            } else if (arg == "--port") {
                options.port = std::stoi(value());
                if (options.port < 0 || options.port > 65535) usage_error("--port must be from 0 to 65535");
            } else if (arg == "--bind") {
                options.bind = value();
            } else if (arg == "--interval") {
                options.interval = std::stod(value());
                // Written as a negated comparison so that NaN, for which every comparison is
                // false, is rejected along with zero and negatives.
                if (!(*options.interval > 0.0)) usage_error("--interval must be above 0");
            } else if (arg == "--club") {
                options.club = value();
            } else if (arg == "--name") {
                options.name = value();
            } else if (arg == "--seed") {
                options.seed = std::stoull(value());
            } else if (arg == "--no-mdns") {
                options.mdns = false;
            } else if (arg == "--reject") {
                options.reject = true;
            } else {
                usage_error("unknown option " + arg);
            }
        } catch (const std::logic_error&) {
            // stoi, stod and stoull throw invalid_argument or out_of_range, both derived from
            // logic_error, so one handler covers non-numbers and overflow.
            usage_error("bad value for " + arg);
        }
    }
    if (!find_club(options.club)) usage_error("unknown club '" + options.club + "'");
    return options;
}

// Fixed notation with one decimal, e.g. 147.26 gives "147.3" and 3 gives "3.0".
std::string one_decimal(double value) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(1);
    out << value;
    return out.str();
}

class Simulator {
public:
    // Without --seed the model is seeded from the steady clock's tick count, so shot series differ
    // from run to run. The club was validated in parse_options, so find_club yields a value here.
    Simulator(const Options& options, WsServer& server)
        : server_(server),
          model_(options.seed.value_or(static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()))),
          club_(*find_club(options.club)) {}

    // The shot goes out as a text frame (opcode 1) holding compact JSON. In slow mode the piece
    // size is rounded up to a quarter, e.g. a 401-byte frame gives pieces of 101, 101, 101 and 98
    // bytes with three 1.2 s pauses, during which the whole loop blocks. slow_next_ applies to one
    // shot only.
    void send_shot() {
        const twk::Json shot = model_.next_shot(club_);
        const Bytes frame = server_frame(1, twk::dump_json(shot, -1));
        const int reached =
            slow_next_ ? server_.trickle(frame, (frame.size() + 3) / 4, std::chrono::milliseconds(1200))
                       : server_.broadcast(frame);
        slow_next_ = false;
        // Offline sign picks the side and abs gives the size, e.g. -3.46 prints "3.5 yd left";
        // zero counts as right. Spin is cut to a whole number of rpm by the cast to long.
        const twk::Json& us = shot["open_golf_coach"]["us_customary_units"];
        const double offline = us["offline_distance_yards"].get<double>();
        say("shot " + shot["shotId"].get<std::string>() + " (" + club_.name + "): ball " +
            one_decimal(us["ball_speed_mph"].get<double>()) + " mph, launch " +
            one_decimal(shot["vertical_launch_angle_degrees"].get<double>()) + " deg, spin " +
            std::to_string(static_cast<long>(shot["total_spin_rpm"].get<double>())) + " rpm, carry " +
            one_decimal(us["carry_distance_yards"].get<double>()) + " yd, " + one_decimal(std::abs(offline)) +
            " yd " + (offline >= 0 ? "right" : "left") + " -> " + reached_text(reached));
    }

    // False when the user asked to quit.
    bool command(const std::string& line) {
        // The first word is the verb and the trimmed remainder its argument, so multi-word club
        // names such as "7 Iron" stay whole; an empty line leaves the verb empty, which sends a
        // shot.
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        std::string rest;
        std::getline(words, rest);
        rest = twk::trim(rest);

        if (verb.empty() || verb == "shot") {
            send_shot();
        } else if (verb == "shots") {
            // atoi gives 0 for text that is not a number, so "shots abc" or a negative count sends
            // nothing.
            const int count = std::atoi(rest.c_str());
            for (int i = 0; i < count; ++i)
                send_shot();
        } else if (verb == "club") {
            if (const auto club = find_club(rest)) {
                club_ = *club;
                say("club is now " + club_.name);
            } else {
                say("unknown club '" + rest + "'; type 'clubs' for the list");
            }
        } else if (verb == "clubs") {
            std::string names;
            for (const ClubProfile& club : club_profiles())
                names += (names.empty() ? "" : ", ") + club.name;
            say("clubs: " + names);
        } else if (verb == "ping") {
            // Opcode 9 is a ping; the client's pong, if any, is reported by the server as it is
            // read.
            const std::string text = rest.empty() ? "nova-sim" : rest;
            say("ping '" + text + "' -> " + reached_text(server_.broadcast(server_frame(9, text))));
        } else if (verb == "status") {
            // A well-formed JSON object whose type is not a shot.
            const twk::Json status = {{"type", "status"}, {"battery_percent", 87}, {"firmware", "sim"}};
            say("status message -> " +
                reached_text(server_.broadcast(server_frame(1, twk::dump_json(status, -1)))));
        } else if (verb == "garbage") {
            say("text that is not JSON -> " +
                reached_text(server_.broadcast(server_frame(1, "this is {not JSON"))));
        } else if (verb == "array") {
            say("JSON array -> " + reached_text(server_.broadcast(server_frame(1, "[1, 2, 3]"))));
        } else if (verb == "slow") {
            slow_next_ = true;
            say("the next shot goes out in four pieces, 1.2 s apart");
        } else if (verb == "truncate") {
            // Draws a fresh shot from the model and sends only the first half of its frame.
            // drop_all then closes every connection, including any still in the handshake.
            const Bytes frame = server_frame(1, twk::dump_json(model_.next_shot(club_), -1));
            const int reached = server_.broadcast(
                Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame.size() / 2)));
            server_.drop_all();
            say("half a shot frame, then dropped the connection -> " + reached_text(reached));
        } else if (verb == "huge") {
            // Only these ten header bytes are sent; no payload follows, so the client is left with
            // a length it never receives.
            const Bytes header = {0x81, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 0};
            say("frame header declaring 2^63 bytes -> " + reached_text(server_.broadcast(header)));
        } else if (verb == "close") {
            // Opcode 8 with a two-byte payload carrying a close status code; the server does not
            // close the socket itself, so the connection stays until the client acts.
            say("close frame -> " +
                reached_text(server_.broadcast(server_frame(8, std::string("\x03\xE8", 2)))));
        } else if (verb == "help") {
            // Prints the multi-line text under the same lock as say, so Avahi reports cannot land
            // between its lines.
            std::lock_guard guard(say_lock);
            std::cout << COMMANDS << std::endl;
        } else if (verb == "quit" || verb == "exit") {
            return false;
        } else {
            say("unknown command '" + verb + "'; type 'help'");
        }
        return true;
    }

private:
    // E.g. 1 gives "sent to 1 client" and 3 gives "sent to 3 clients".
    static std::string reached_text(int reached) {
        if (reached == 0) return "no client connected";
        return "sent to " + std::to_string(reached) + (reached == 1 ? " client" : " clients");
    }

    WsServer& server_;
    ShotModel model_;
    ClubProfile club_;
    bool slow_next_ = false;
};

// A plain prefix test on dotted IPv4 text, which suits the server because it accepts only IPv4
// addresses.
bool is_loopback(const std::string& address) {
    return address.starts_with("127.");
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);

    // sa_flags stays zero, and an interrupted poll returns below 0, so the loop gets back to its
    // stop_requested check promptly.
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Writing to a socket the peer has closed would otherwise end the process; send_to also passes
    // MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);

    // Held in an optional so it can be built inside the try block and still live for the rest of
    // main.
    std::optional<WsServer> server;
    try {
        server.emplace(options.bind, options.port, say);
    } catch (const std::exception& error) {
        std::cerr << "nova-sim: " << error.what() << "\n";
        return 1;
    }
    server->set_reject(options.reject);
    // Prints the port the socket actually got, which differs from the option when --port 0 is
    // given.
    say("listening on ws://" + options.bind + ":" + std::to_string(server->port()));

    // Declared after the server, so it is destroyed first and withdraws the announcement before
    // the socket closes.
    std::optional<Announcer> announcer;
    if (options.mdns) {
        // Bound to loopback, the service is announced on loopback only: nobody else could reach it.
        const int interface = is_loopback(options.bind) ? static_cast<int>(if_nametoindex("lo")) : -1;
        announcer.emplace(options.name, SERVICE_TYPE, server->port(), interface, say);
    }

    Simulator simulator(options, *server);
    say(std::string("simulating ") + options.club + "; press Enter to send a shot, type 'help' for more");

    // Zero without --interval; next_shot is then never consulted, because every use is guarded by
    // options.interval.
    const auto interval =
        options.interval
            ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*options.interval))
            : Clock::duration::zero();
    auto next_shot = Clock::now() + interval;
    bool reading_input = true;
    std::string pending;

    // The poll list is rebuilt on each pass because clients connect and leave. Entry 0 is stdin;
    // an fd of -1 makes poll skip it once input has ended.
    while (!stop_requested) {
        std::vector<pollfd> entries;
        entries.push_back({reading_input ? STDIN_FILENO : -1, POLLIN, 0});
        server->add_poll_entries(entries);
        // -1 waits indefinitely. With an interval, the wait is the milliseconds left until the
        // next shot, clamped to 0 when it is already due.
        int timeout = -1;
        if (options.interval) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_shot - Clock::now());
            timeout = static_cast<int>(std::max<long long>(0, wait.count()));
        }
        if (::poll(entries.data(), entries.size(), timeout) < 0) continue; // a signal: look at the flag

        // Passes everything after the stdin entry, i.e. exactly the entries add_poll_entries
        // appended.
        server->handle(std::vector<pollfd>(entries.begin() + 1, entries.end()));

        if (entries[0].revents != 0) {
            char chunk[1024];
            const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            // Without input the simulator keeps serving (and sending on its interval).
            if (got <= 0)
                reading_input = false;
            else
                pending.append(chunk, static_cast<size_t>(got));
            // Handles each complete line; a partial line waits in pending for more input. A
            // trailing '\r' is removed so CRLF input gives the same commands.
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!simulator.command(line)) stop_requested = 1;
            }
        }
        // Adding the interval to the previous due time keeps a fixed schedule; when several
        // intervals were missed, one shot goes out per pass, and the next poll has timeout 0 until
        // the schedule catches up.
        if (options.interval && Clock::now() >= next_shot) {
            simulator.send_shot();
            next_shot += interval;
        }
    }
    say("stopped");
    return 0;
}
