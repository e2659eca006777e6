#pragma once

#include "overlay/http_request.h"
#include "overlay/obs_state.h"

#include <string>
#include <string_view>

namespace twk::overlay {

// The route of a request target: the query string removed and trailing slashes stripped, "/"
// for nothing left.
std::string route_path(std::string_view target);

// The pages, files and JSON API of the overlay server over one state. Requests reach it once
// their framing, host and origin have been checked; the body is already valid UTF-8.
class ApiRoutes {
public:
    explicit ApiRoutes(OBSState& state) : state_(state) {}

    HttpResponse handle_get(const std::string& path);
    HttpResponse handle_post(const std::string& path, const std::string& body);

private:
    HttpResponse pressure_get(PressureManager& manager, const std::string& path);
    HttpResponse pressure_post(PressureManager& manager, const std::string& path, const std::string& body);

    OBSState& state_;
};

} // namespace twk::overlay
