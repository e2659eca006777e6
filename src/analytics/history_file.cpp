/*
 * Reads and rewrites small JSON-array history files so that a stored series is never lost. read
 * sorts the file into a Found state. When the file does not parse, read renames it through
 * set_aside, which tries ".corrupt", then ".corrupt-2" and onward until it finds a free name.
 * entries_to_update turns the unreadable state into an exception, so callers cannot overwrite a
 * file they could not read. write replaces the whole file through atomic_write_text, and score_of
 * is the shared finite-score check used by the series built on top.
 */
#include "analytics/history_file.h"

#include "core/atomic_file.h"
#include "core/text.h"

#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace twk::history_file {

namespace fs = std::filesystem;

namespace {

fs::path set_aside_name(const fs::path& path, int attempt) {
    fs::path name = path;
    // The suffix is appended to the whole path: attempt 1 turns "hist.json" into
    // "hist.json.corrupt", and attempt 3 into "hist.json.corrupt-3".
    name += attempt == 1 ? std::string(".corrupt") : ".corrupt-" + std::to_string(attempt);
    return name;
}

// Builds the result read returns for a failure it does not throw: no entries, and the reason kept
// for entries_to_update's message.
Contents unreadable(std::string problem) {
    Contents contents;
    contents.found = Found::unreadable;
    contents.problem = std::move(problem);
    return contents;
}

} // namespace

std::optional<double> score_of(const Json& entry) {
    const Json* score = find_member(entry, "score");
    if (score == nullptr) return std::nullopt;
    const auto number = as_number(*score);
    // A missing member, a non-numeric value, NaN and the infinities all give nothing, so a
    // returned score can be averaged or compared without further checks.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

fs::path set_aside(const fs::path& path) {
    // There is no upper bound on attempts; the loop ends only at the first free name or by
    // throwing.
    for (int attempt = 1;; ++attempt) {
        const fs::path target = set_aside_name(path, attempt);
        std::error_code error;
        // symlink_status looks at the name itself, so a link there is seen as a link rather than
        // as whatever it points to.
        const fs::file_status status = fs::symlink_status(target, error);
        // An earlier copy stays as it is and the new one goes beside it.
        if (fs::is_regular_file(status)) continue;
        if (status.type() != fs::file_type::not_found) {
            // Anything else at the name (a folder, a link) was put there by hand; the move is
            // refused rather than guessed around, and the file stays where it is.
            throw OsError(error ? error.value() : EEXIST, target);
        }
        fs::rename(path, target, error);
        // A failed rename is reported against the source path, not the target name.
        if (error) throw OsError(error.value(), path);
        return target;
    }
}

Contents read(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing file is not an error; the default Contents is Found::nothing with no entries.
    if (status.type() == fs::file_type::not_found) return {};
    if (error) return unreadable(OsError(error.value(), path).what());
    // fs::status follows links, so a link to a regular file is read as that file, while a folder
    // or other kind is reported without being touched.
    if (!fs::is_regular_file(status)) return unreadable(path.string() + " is not a file");

    std::string text;
    try {
        text = read_text_file(path.string());
    } catch (const std::exception& failure) {
        return unreadable(failure.what());
    }

    Json document;
    try {
        document = parse_json(text);
    } catch (const std::exception&) {
        // A file that was read but did not parse is moved aside rather than left in place, so the
        // next write can start afresh without destroying the old text.
        try {
            Contents contents;
            contents.found = Found::set_aside;
            contents.set_aside_as = set_aside(path);
            console("[!] " + path.string() + " did not parse; kept it as " + contents.set_aside_as.string());
            return contents;
        } catch (const std::exception& failure) {
            // When the rename also fails, the state becomes unreadable, which entries_to_update
            // turns into a refusal to write.
            return unreadable(path.string() + " does not parse and could not be set aside (" +
                              failure.what() + ")");
        }
    }

    Contents contents;
    // A parsed value that is not an array gives no entries and is not moved aside, so the next
    // write through entries_to_update replaces it.
    if (!document.is_array()) {
        contents.found = Found::not_a_series;
        return contents;
    }
    contents.found = Found::series;
    contents.entries.reserve(document.size());
    // Entries are moved out of the parsed document, which is discarded on return.
    for (Json& entry : document)
        contents.entries.push_back(std::move(entry));
    return contents;
}

std::vector<Json> entries_to_update(const fs::path& path) {
    Contents contents = read(path);
    // Only the unreadable state throws; nothing, not_a_series and set_aside all give an empty
    // list, and series gives the stored entries.
    if (contents.found == Found::unreadable)
        throw std::runtime_error(contents.problem + "; nothing was written over it");
    return std::move(contents.entries);
}

void write(const fs::path& path, const std::vector<Json>& entries, int indent) {
    Json document = Json::array();
    // The entries are copied into a fresh array, so the caller's vector is left unchanged.
    for (const Json& entry : entries)
        document.push_back(entry);
    atomic_write_text(path, dump_json(document, indent));
}

} // namespace twk::history_file
