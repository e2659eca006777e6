#pragma once

#include "overlay/http_request.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace twk::overlay {

// The Content-Type for a file name, by its extension; "application/octet-stream" when unknown.
std::string content_type_for(const std::filesystem::path& file);

// A file under root named by the still percent-encoded relative path of a request. The server
// listens on every interface, so nothing outside root may ever be answered: the path is resolved
// with links followed and must still lie inside the resolved root, compared folder by folder.
// 400 for a NUL byte or a path that cannot be resolved, 403 outside the root, 404 when missing,
// 500 with the reason when it cannot be read.
HttpResponse serve_static_file(const std::filesystem::path& root, std::string_view encoded_relative);

// A page of the assets folder, served as HTML; 404 when it is not there.
HttpResponse serve_page(const std::filesystem::path& file);

} // namespace twk::overlay
