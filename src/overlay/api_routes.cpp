/*
 * Answers the overlay server's HTTP requests. handle_get serves the HTML pages, static files, and
 * JSON read from the shared state_. handle_post checks request bodies before passing them to
 * state_. Both hand paths under /api/pressure/ to pressure_get or pressure_post when the options
 * carry a PressureManager, and answer 404 otherwise. Paths are matched exactly, in the form
 * route_path produces. An exception escaping a route becomes a 500 JSON error with its text,
 * except in the simulator, mode and assign routes, where it becomes a 400.
 */
#include "overlay/api_routes.h"

#include "core/text.h"
#include "overlay/static_files.h"
#include "pressure/hardware/board_id.h"
#include "pressure/manager/pressure_manager.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <variant>

namespace twk::overlay {

namespace {

// Pressure routes are named by the rest of the path after this prefix, so /api/pressure/status
// gives status.
constexpr std::string_view PRESSURE_PREFIX = "/api/pressure/";

HttpResponse not_found() {
    return json_error(404, "Not Found");
}

HttpResponse ok_or_error(bool ok) {
    return json_response(Json{{"status", ok ? "ok" : "error"}});
}

HttpResponse reply(const ApiReply& answer) {
    return json_response(answer.payload, answer.status);
}

// A body of nothing at all stands for an empty object.
Json parse_body(const std::string& body) {
    // An empty body counts as an empty object, so a POST with no body gets each route's defaults.
    // Any other text must parse, and a parse failure throws.
    return body.empty() ? Json::object() : parse_json(body);
}

// The body as an object for the range page's routes, or the answer that refuses it.
std::variant<Json, HttpResponse> object_body(const std::string& body) {
    Json parsed;
    try {
        parsed = parse_body(body);
    } catch (const std::exception&) {
        // The parser's own message is not passed on here.
        return json_error(400, "invalid JSON");
    }
    if (!parsed.is_object()) return json_error(400, "body must be a JSON object");
    return parsed;
}

// The member, or the fallback when the body is not an object or lacks it.
Json member_or(const Json& body, std::string_view key, Json fallback) {
    const Json* value = find_member(body, key);
    return value != nullptr ? *value : std::move(fallback);
}

// A number, or a text holding one (" 2.5 "), as the pages may send either.
std::optional<double> number_like(const Json& value) {
    // A number passes through unchanged; JSON types other than numbers and strings are never
    // number-like.
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const std::string text = trim(value.get<std::string>());
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // The whole trimmed text must be used up: "2.5" gives 2.5, while "2.5kg" and "" give nothing.
    // strtod also accepts forms such as "inf", "nan" and hex floats.
    const double number = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return number;
}

double weight_of(const Json& body, std::string_view key) {
    const Json* value = find_member(body, key);
    // A missing weight counts as 0.0. A value that is present but not number-like throws
    // invalid_argument, which pressure_post turns into a 400.
    if (value == nullptr) return 0.0;
    if (const std::optional<double> number = number_like(*value)) return *number;
    throw std::invalid_argument(std::string(key) + " must be a number, not " + dump_json_strict(*value));
}

bool truthy(const Json& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    // null, false, 0, "" and empty arrays or objects are false. A string such as "false" or "0" is
    // true because it is not empty.
    return !value.empty();
}

std::optional<BoardId> board_id_of(const Json& value) {
    if (value.is_null()) return std::nullopt;
    // A string is used as its text. Any other non-null value, such as a number, goes through
    // dump_json_strict first.
    if (value.is_string()) return BoardId::text(value.get<std::string>());
    return BoardId::text(dump_json_strict(value));
}

std::string text_of(const Json& value) {
    return value.is_string() ? value.get<std::string>() : dump_json_strict(value);
}

HttpResponse page(const std::filesystem::path& assets, const std::string& path) {
    // The five overlay names share overlay.html and the two config names share config.html. The
    // only other path is_page lets through, /range, falls to the range index.
    if (path == "/" || path == "/overlay" || path == "/divot" || path == "/projector" || path == "/tiles")
        return serve_page(assets / "overlay.html");
    if (path == "/config" || path == "/config.html") return serve_page(assets / "config.html");
    return serve_page(assets / "range" / "index.html");
}

// Any path added to page must also be added here, or handle_get never reaches it.
bool is_page(const std::string& path) {
    for (const char* name :
         {"/", "/overlay", "/divot", "/projector", "/tiles", "/config", "/config.html", "/range"})
        if (path == name) return true;
    return false;
}

} // namespace

std::string route_path(std::string_view target) {
    // Drops the query and every trailing slash: /api/club/?x=1 becomes /api/club, and / or //
    // becomes /.
    std::string_view path = target.substr(0, target.find('?'));
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return path.empty() ? std::string("/") : std::string(path);
}

HttpResponse ApiRoutes::handle_get(const std::string& path) {
    try {
        // The page check comes before the prefixes, so /range is the page while /range/app.js is a
        // file.
        if (is_page(path)) return page(state_.get_assets_dir(), path);
        if (path.starts_with("/assets/"))
            return serve_static_file(state_.get_assets_dir(), std::string_view(path).substr(8));
        if (path.starts_with("/range/"))
            return serve_static_file(state_.get_assets_dir() / "range", std::string_view(path).substr(7));
        // The icon request is answered with 204 and no body.
        if (path == "/favicon.ico") return content_response(204, {}, {});
        if (path == "/api/layout") return json_text(*state_.layout_text());
        if (path == "/api/bag") return json_text(*state_.bag_text());
        if (path == "/api/club") {
            const std::optional<std::string> club = state_.selected_club();
            // When no club is selected, JSON null is sent.
            return json_response(Json{{"club", club ? Json(*club) : Json()}});
        }
        if (path == "/api/shot") return json_text(*state_.latest_shot_text());
        if (path == "/api/combine") return json_response(state_.combine_status());
        if (path == "/api/index") return json_text(*state_.index_text());
        if (path.starts_with(PRESSURE_PREFIX)) {
            PressureManager* manager = state_.options().pressure_manager;
            // Without a pressure manager, every pressure route answers 404.
            return manager != nullptr ? pressure_get(*manager, path) : not_found();
        }
        return not_found();
    } catch (...) {
        // Any exception, standard or not, becomes a 500 instead of escaping the server.
        return json_error(500, error_text(std::current_exception()));
    }
}

HttpResponse ApiRoutes::handle_post(const std::string& path, const std::string& body) {
    try {
        if (path == "/api/layout") {
            Json layout;
            try {
                layout = parse_body(body);
            } catch (const std::exception& error) {
                // Unlike the club and combine routes, this one sends the parser's message back to
                // the client.
                return json_error(400, error.what());
            }
            // A layout that parses to an array or a scalar is still refused.
            if (!layout.is_object()) return json_error(400, "layout must be a JSON object");
            return ok_or_error(state_.save_layout(layout));
        }
        if (path == "/api/club" || path == "/api/combine") {
            std::variant<Json, HttpResponse> request = object_body(body);
            // A refused body is returned as it is; otherwise the parsed object is used.
            if (HttpResponse* refused = std::get_if<HttpResponse>(&request)) return std::move(*refused);
            const Json& object = std::get<Json>(request);
            if (path == "/api/club")
                return reply(state_.set_selected_club(member_or(object, "club", Json())));
            return reply(state_.set_combine(member_or(object, "action", Json())));
        }
        if (path.starts_with(PRESSURE_PREFIX)) {
            PressureManager* manager = state_.options().pressure_manager;
            return manager != nullptr ? pressure_post(*manager, path, body) : not_found();
        }
        return not_found();
    } catch (...) {
        return json_error(500, error_text(std::current_exception()));
    }
}

HttpResponse ApiRoutes::pressure_get(PressureManager& manager, const std::string& path) {
    // Nested paths such as status/x match no route and get 404.
    const std::string_view route = std::string_view(path).substr(PRESSURE_PREFIX.size());
    if (route == "status") return json_response(manager.get_status());
    if (route == "shot") {
        const std::shared_ptr<const Json> trace = manager.last_shot_trace();
        // A missing trace gives an empty array, not null.
        return json_response(Json{{"trace", trace ? *trace : Json::array()}});
    }
    if (route == "mode") {
        const std::string mode = manager.board_mode();
        // is_dual is worked out here from the mode text and is true only for exactly "dual".
        return json_response(Json{{"board_mode", mode}, {"is_dual", mode == "dual"}});
    }
    if (route == "assign") {
        Json status = manager.assignment_wizard_status();
        // The manager answers the idle status with is_complete when no wizard exists at all;
        // this route has always said just the phase and the message then.
        if (status == Json{{"phase", "idle"}, {"message", ""}, {"is_complete", false}})
            return json_response(Json{{"phase", "idle"}, {"message", ""}});
        return json_response(status);
    }
    if (route == "align_stance") return json_response(manager.get_alignment_status());
    if (route == "stance") return json_response(manager.get_stance_width_status());
    return not_found();
}

HttpResponse ApiRoutes::pressure_post(PressureManager& manager, const std::string& path,
                                      const std::string& body) {
    const std::string_view route = std::string_view(path).substr(PRESSURE_PREFIX.size());
    // tare ignores the body.
    if (route == "tare") return ok_or_error(manager.tare());
    if (route == "align_stance" || route == "stance") {
        // These two start or stop a measurement whatever the body says: a body that does not
        // parse just leaves their defaults.
        Json request = Json::object();
        try {
            request = parse_body(body);
        } catch (const std::exception&) {
        }
        if (route == "align_stance") {
            const std::optional<double> given = number_like(member_or(request, "duration_sec", Json()));
            // The duration falls back to 4 seconds when it is missing, not number-like or not
            // finite. {"duration_sec": "6"} gives 6, and "inf" gives 4.
            const double duration = given && std::isfinite(*given) ? *given : 4.0;
            return json_response(manager.start_stance_alignment(5.0, duration));
        }
        const Json action = member_or(request, "action", "start");
        // Only the exact string cancel stops the calibration. Any other action, or none, starts
        // one.
        if (action.is_string() && action.get<std::string>() == "cancel")
            return json_response(manager.cancel_stance_width_calibration());
        return json_response(manager.start_stance_width_calibration());
    }
    // Unknown routes are refused before the body is read, so they get 404 rather than 400.
    if (route != "simulator" && route != "mode" && route != "assign") return not_found();

    try {
        const Json request = parse_body(body);
        // Unlike align_stance and stance, these three routes need an object that parses. A failure
        // here answers 400 through the catch below.
        if (!request.is_object()) throw std::invalid_argument("body must be a JSON object");
        if (route == "simulator") {
            // A missing enabled means on. {"enabled": "false"} also means on, because a non-empty
            // string is truthy.
            const bool enabled = truthy(member_or(request, "enabled", true));
            manager.set_simulator(enabled);
            return json_response(Json{{"status", "ok"}, {"mode", enabled ? "simulator" : "hardware"}});
        }
        if (route == "mode") {
            const Json mode = member_or(request, "mode", "single");
            // A non-string mode is passed as an empty string, and the reply carries whatever mode
            // text the manager returns.
            const std::string set = manager.set_board_mode(mode.is_string() ? mode.get<std::string>() : "");
            return json_response(Json{{"status", "ok"}, {"board_mode", set}});
        }
        // A non-string action is compared as its JSON text, so {"action": 5} ends as an unknown
        // action.
        const std::string action = text_of(member_or(request, "action", "start"));
        if (action == "start") return json_response(manager.start_assignment_wizard());
        if (action == "reset") return json_response(manager.reset_assignment_wizard());
        if (action == "update")
            return json_response(manager.update_assignment_wizard(weight_of(request, "weight_a"),
                                                                  weight_of(request, "weight_b")));
        if (action == "set")
            return json_response(manager.assign_boards(board_id_of(member_or(request, "left", Json())),
                                                       board_id_of(member_or(request, "right", Json()))));
        if (action == "devices") {
            Json devices = Json::array();
            for (const BoardId& id : manager.enumerate_boards(0.0))
                devices.push_back(board_id_to_text(id));
            // device_count repeats the length of the list.
            const auto count = static_cast<long long>(devices.size());
            return json_response(
                Json{{"status", "ok"}, {"devices", std::move(devices)}, {"device_count", count}});
        }
        // An unknown action answers with status error inside a normal 200 response, not an HTTP
        // error.
        return json_response(Json{{"status", "error"}, {"message", "Unknown action " + action}});
    } catch (...) {
        return json_error(400, error_text(std::current_exception()));
    }
}

} // namespace twk::overlay
