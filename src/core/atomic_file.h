#pragma once

#include "core/json.h"

#include <chrono>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string_view>

namespace twk {

// A failed file-system call, worded like "[Errno 28] No space left on device: '/path'".
class OsError : public std::runtime_error {
public:
    OsError(int error_number, const std::filesystem::path& path);
    int error_number() const { return error_number_; }

private:
    int error_number_;
};

// Writes the bytes so that readers see either the old file or the complete new one: a
// temporary file "." + name + "-" + random + ".tmp" in the same folder, flushed to disk and
// renamed over the target. On failure the temporary file is removed and the error thrown; the
// previous file is untouched.
void atomic_write_text(const std::filesystem::path& path, std::string_view bytes);

// The same for a file made of several pieces written one after the other, so a large file
// never has to be joined into one string first.
void atomic_write_pieces(const std::filesystem::path& path, std::span<const std::string_view> pieces);

// The same for one JSON document, written with two-space indentation and ASCII escapes.
void atomic_write_json(const std::filesystem::path& path, const Json& payload);

// Copies source to target unless target exists: the bytes go to a ".migrate-" temporary file
// in the target's folder, are flushed to disk, and are published with a hard link, which never
// replaces a file that appeared meanwhile. The temporary name is always removed.
void copy_without_overwrite(const std::filesystem::path& source, const std::filesystem::path& target);

// Removes the temporary files atomic writes of path left behind when the program was killed in
// the middle of one, counting those removed. Only files last written more than older_than ago
// go: a younger one may be a save in progress in another running copy of the program. A file
// that cannot be removed is left for the next start.
size_t remove_stale_temporaries(const std::filesystem::path& path, std::chrono::seconds older_than);

// Random letters and digits for temporary names.
std::string random_token(size_t length);

} // namespace twk
