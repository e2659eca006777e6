#include "overlay/history_cache.h"

#include <sys/stat.h>

namespace twk::overlay {

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_size),
                        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                        static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

std::shared_ptr<const HistorySnapshot> HistoryCache::read(const std::filesystem::path& path) const {
    const std::optional<FileIdentity> before = identity_of(path);
    if (before) {
        const std::lock_guard guard(lock_);
        for (const Entry& entry : entries_)
            if (entry.path == path && entry.identity == *before) return entry.snapshot;
    }

    // Parsed outside the lock: a slow parse of one file holds up no reader of a cached one.
    auto snapshot = std::make_shared<HistorySnapshot>();
    snapshot->document = parse_json(read_text_file(path.string()));
    // Kept only when the file did not change while it was read; otherwise the next read parses
    // the newer version.
    if (before && identity_of(path) == before) {
        const std::lock_guard guard(lock_);
        std::erase_if(entries_, [&](const Entry& entry) { return entry.path == path; });
        entries_.push_back(Entry{path, *before, snapshot});
    }
    return snapshot;
}

} // namespace twk::overlay
