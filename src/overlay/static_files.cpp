#include "overlay/static_files.h"

#include "core/text.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>

namespace twk::overlay {

namespace fs = std::filesystem;

namespace {

// Whether path lies in root or is root, compared component by component: a sibling folder
// "assets-old" shares the text "assets" but not the folder.
bool lies_within(const fs::path& path, const fs::path& root) {
    auto inner = path.begin();
    for (auto outer = root.begin(); outer != root.end(); ++outer, ++inner) {
        // A root written with a trailing separator ends in an empty component.
        if (outer->empty() && std::next(outer) == root.end()) break;
        if (inner == path.end() || *inner != *outer) return false;
    }
    return true;
}


// An opened file as the body of a response; a folder or other non-file is "Not Found".
HttpResponse answer_opened(int fd, std::string content_type) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int failure = errno;
        ::close(fd);
        return plain_error(500, std::generic_category().message(failure));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return plain_error(404);
    }
    HttpResponse response = content_response(200, std::move(content_type), {});
    response.file = std::make_shared<const OpenFile>(fd, static_cast<std::size_t>(info.st_size));
    return response;
}

// The file is opened here, so a missing or unreadable one is answered before anything is sent;
// its bytes go out from the page cache as the response is written.
HttpResponse answer_file(const fs::path& file, std::string content_type) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return plain_error(404);
        return plain_error(500, std::generic_category().message(errno));
    }
    return answer_opened(fd, std::move(content_type));
}

// Resolving the path first and opening it after: for kernels without openat2.
HttpResponse serve_resolved(const fs::path& root, const std::string& relative) {
    std::error_code error;
    const fs::path real_root = fs::weakly_canonical(root, error);
    if (error) return plain_error(400);
    const fs::path real_file = fs::weakly_canonical(root / relative, error);
    if (error) return plain_error(400);
    if (!lies_within(real_file, real_root)) return plain_error(403);
    return answer_file(real_file, content_type_for(real_file));
}

} // namespace

std::string content_type_for(const fs::path& file) {
    const std::string extension = to_lower_ascii(file.extension().string());
    if (extension == ".html" || extension == ".htm") return "text/html; charset=utf-8";
    if (extension == ".js" || extension == ".mjs") return "text/javascript";
    if (extension == ".css") return "text/css";
    if (extension == ".json") return "application/json";
    if (extension == ".png") return "image/png";
    if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
    if (extension == ".svg") return "image/svg+xml";
    if (extension == ".ico") return "image/x-icon";
    if (extension == ".wasm") return "application/wasm";
    if (extension == ".woff2") return "font/woff2";
    if (extension == ".txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

HttpResponse serve_static_file(const fs::path& root, std::string_view encoded_relative) {
    const std::string relative = percent_decode(encoded_relative);
    if (relative.find('\0') != std::string::npos) return plain_error(400);

    // The kernel resolves the path beneath the root, links included, in the same step that
    // opens the file: nothing can be swapped between a check and the open, and it costs two
    // calls instead of one per folder on the way.
    const int root_fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) return plain_error(errno == ENOENT ? 404 : 400);
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(
        ::syscall(SYS_openat2, root_fd, relative.empty() ? "." : relative.c_str(), &how, sizeof how));
    const int failure = errno;
    ::close(root_fd);
    if (fd >= 0) return answer_opened(fd, content_type_for(relative));
    switch (failure) {
    case EXDEV: // the path leaves the root
        return plain_error(403);
    case ENOENT:
    case ENOTDIR:
        return plain_error(404);
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return plain_error(400);
    case ENOSYS:
    case EPERM:
        return serve_resolved(root, relative);
    default:
        return plain_error(500, std::generic_category().message(failure));
    }
}

HttpResponse serve_page(const fs::path& file) {
    return answer_file(file, "text/html; charset=utf-8");
}

} // namespace twk::overlay
