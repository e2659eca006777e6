#pragma once

#include "core/json.h"
#include "core/user_data.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace twk {

// One gzip-compressed JSON file per shot in the data directory's pressure_traces folder. The
// traces stay out of the session history: it is rewritten after every shot, and a trace is a
// few hundred kilobytes of JSON.
//
// Nothing here throws: a trace that cannot be written or read is logged and treated as absent,
// and the shot it belongs to carries on without it.
class PressureTraceStore {
public:
    static constexpr std::string_view TRACE_DIR_NAME = PRESSURE_TRACES_DIR;
    static constexpr std::size_t MAX_FRAMES = 2000;

    explicit PressureTraceStore(std::filesystem::path base_dir);

    const std::filesystem::path& directory() const { return directory_; }

    // The trace id is made file-name safe first, so no id reaches outside the folder.
    std::filesystem::path path_for(std::string_view trace_id) const;

    // Writes {shot_id, frame_count, frames} with at most MAX_FRAMES frames; frame_count keeps
    // how many there were. Nothing for an empty list, and nothing (with a console line) when
    // the file could not be written; readers then still see any earlier file whole.
    std::optional<std::filesystem::path> save(std::string_view trace_id, const Json& frames) const;

    // The stored frames; nothing when there is no file or it cannot be read as a trace.
    std::optional<Json> load(std::string_view trace_id) const;

    bool has(std::string_view trace_id) const;

private:
    std::filesystem::path directory_;
};

// The compact document text of a trace file, before compression.
std::string trace_document_text(std::string_view trace_id, const Json& frames);

// gzip with zlib, and back. gunzip throws std::runtime_error for anything that is not one or
// more complete gzip members.
std::string gzip_compress(std::string_view bytes);
std::string gzip_decompress(std::string_view bytes);

} // namespace twk
