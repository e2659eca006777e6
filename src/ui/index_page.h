#pragma once

#include "ui/index_model.h"
#include "ui/pages.h"

#include <filesystem>
#include <optional>

namespace twk::ui {

// The Tarnwick Index page: the score and its coverage, the progress series, the combine
// results, the game areas and the per-club composites with their pressure sentences.
// Nothing on it can be clicked.
Page index_page();

// What the page last worked out, kept until anything it reads changes: the shots, the
// golfer's hand, the active session, the combine run, or either history file.
struct IndexPageState {
    struct FileStamp {
        std::optional<std::filesystem::file_time_type> written;
        std::uintmax_t size = 0;
        bool operator==(const FileStamp&) const = default;
    };
    struct Key {
        unsigned long long revision = ~0ull;
        size_t active_session = 0;
        bool left_handed = false;
        FileStamp index_file;
        FileStamp combine_file;
        std::optional<Json> run;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key;
    std::vector<Json> history;
    index_model::Model model;
};

} // namespace twk::ui
