#pragma once

#include "core/json.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace twk::overlay {

// What identifies one version of a file: a save replaces the file (new inode) or at least changes
// its size or modification time, so an unchanged identity means unchanged contents.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Nothing when the file cannot be looked at.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path);

// One version of a history file, parsed, with what the overlay worked out from it so far.
struct HistorySnapshot {
    Json document;

    // Worked out on first use and kept with the version; guarded by derived_lock.
    mutable std::mutex derived_lock;
    mutable std::optional<Json> bag_view; // null when the file has no usable bag
    mutable std::optional<Json> index;
    // The same as the text sent to browsers.
    mutable std::shared_ptr<const std::string> bag_text;
    mutable std::shared_ptr<const std::string> index_text;
};

// The golfer's history is tens of megabytes at tens of thousands of shots, and every overlay
// request reads it. The parse is kept while the file's identity stays the same, which is checked
// on every read, so the desktop's saves are still seen at once.
class HistoryCache {
public:
    // The file as it is now; throws like a plain read when it cannot be read or parsed (a file
    // that does not parse is not kept, so it is tried again next time).
    std::shared_ptr<const HistorySnapshot> read(const std::filesystem::path& path) const;

private:
    struct Entry {
        std::filesystem::path path;
        FileIdentity identity;
        std::shared_ptr<const HistorySnapshot> snapshot;
    };
    mutable std::mutex lock_;
    mutable std::vector<Entry> entries_;
};

} // namespace twk::overlay
