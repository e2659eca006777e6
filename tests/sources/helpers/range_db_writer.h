#pragma once

#include "core/json.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct sqlite3;

namespace twk::testing {

// GSPro's side of the range database in tests: creates GSPro.db with its DrivingRangeShot table
// and writes rows the way GSPro does, through a connection of its own that is opened for each
// write and closed again.
class RangeDbWriter {
public:
    enum class Journal { rollback, wal };

    // Creates the database (when it is not there yet) with the table.
    explicit RangeDbWriter(std::filesystem::path path, Journal journal = Journal::rollback);
    // For a file made some other way (another schema, or not a database at all).
    static RangeDbWriter attach(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // A new row holding this document; returns its ID.
    long long insert(const Json& shot_data, const std::string& date_created = "2025-05-17 10:21:07");
    // A new row whose ShotData is exactly this text, or SQL NULL.
    long long insert_text(const std::optional<std::string>& shot_data);
    // GSPro enriching a row in place.
    void update(long long id, const Json& shot_data);
    // Many rows in one transaction (for large tables), the documents from make(index).
    template <class Make> void insert_many(int count, Make&& make);
    // Statements without parameters, for schema set-up in tests.
    void exec(const std::string& sql);

private:
    struct AttachTag {};
    RangeDbWriter(std::filesystem::path path, AttachTag) : path_(std::move(path)) {}
    sqlite3* open() const;
    void insert_batch(int count, const std::function<std::string(int)>& make);

    std::filesystem::path path_;
};

template <class Make> void RangeDbWriter::insert_many(int count, Make&& make) {
    insert_batch(count, [&](int index) { return dump_json(make(index), -1); });
}

// A GSPro range shot as GSPro stores it in ShotData: imperial units, GSPro's own key names
// (including its "Decent" spelling) and a few keys we do not read. Without the distances it
// is a row GSPro has not enriched yet.
Json gspro_shot_data(int seed, const std::string& club = "7i", bool with_distances = true);

} // namespace twk::testing
