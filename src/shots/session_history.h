#pragma once

#include "core/host.h"
#include "core/json.h"
#include "shots/equipment.h"
#include "shots/session_list.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace twk {

inline constexpr const char* BLOCKED_SAVE_TEXT =
    "History saving is blocked to protect existing data; restart after fixing the load/migration error";

// The session-history file: the golfer's sessions with the bag, balls and handedness beside
// them. It is read once at start and rewritten whole, atomically, after every change, so a
// crash never leaves half a file. A failed save keeps everything in memory and tells the user.
// Lives on the interface thread.
class SessionHistory {
public:
    SessionHistory(std::filesystem::path history_path, SessionList& sessions, EquipmentState& equipment,
                   Host& host);

    // Reads the file into the sessions and the equipment. A file that cannot be read is moved
    // aside (never overwritten) and the start session stays.
    void load_session_history();
    bool save_session_to_file();
    // Makes a persistence failure visible: the console, the storage strip and notice, and one
    // dialog per distinct message.
    void report_persistence_error(const std::string& message);

    // Saving stays blocked for the rest of the run (failed migration, unreadable history that
    // could not be moved aside).
    void block_saving() { save_blocked_ = true; }
    bool saving_blocked() const { return save_blocked_; }

    // Work that runs after every successful save (Index snapshot, combine record). A failure
    // there is reported and never makes the save fail.
    void add_after_save_hook(std::function<void()> hook) { after_save_hooks_.push_back(std::move(hook)); }

    // Adds a club to the bag for a custom club name found without a record; set by the
    // equipment component. Without one a bare record is added.
    std::function<void(const std::string&)> adopt_orphan_club;

    const std::filesystem::path& history_path() const { return history_path_; }

    // The file's text for the current state (what save writes), as pieces that stay valid
    // until the next change; tail holds the part after the sessions.
    std::vector<std::string_view> history_pieces(std::string& tail) const;

private:
    std::filesystem::path history_path_;
    SessionList& sessions_;
    EquipmentState& equipment_;
    Host& host_;
    bool save_blocked_ = false;
    std::optional<std::string> last_dialog_message_;
    std::vector<std::function<void()>> after_save_hooks_;

    void apply_loaded_document(const Json& document, std::vector<std::string>& orphans);
    void finish_equipment_after_load(const std::vector<std::string>& orphans);
    void move_unreadable_history_aside();
};

// The bag saved in the history file, read before the application exists (for the launch
// splash): club name to bag record, in file order; empty on any problem.
std::vector<std::pair<std::string, Json>>
load_bag_specs_for_splash(const std::filesystem::path& history_path,
                          const std::vector<std::filesystem::path>& legacy_dirs);

} // namespace twk
