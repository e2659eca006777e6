#pragma once

#include "core/host.h"
#include "core/json.h"
#include "core/ui_state.h"
#include "shots/equipment.h"
#include "shots/session_list.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace twk {

inline constexpr const char* DATA_NOT_SAVED_NOTICE =
    "\u26a0 Data not saved \u2014 check storage permissions/free space";
inline constexpr const char* BLOCKED_SAVE_TEXT =
    "History saving is blocked to protect existing data; restart after fixing the load/migration error";

// The golfer's sessions and the session-history file that keeps them, with the equipment
// stored beside them. Lives on the interface thread.
class SessionStore {
public:
    SessionStore(std::filesystem::path history_path, EquipmentState& equipment, UiState& ui, Host& host);

    // The start session: "sess_" + Unix seconds, "Session 1 - 7 Iron", created now, no shots.
    void reset_to_start_session();

    const SessionList& sessions() const { return sessions_; }
    size_t active_session_index() const { return active_index_; }
    int selected_shot_index() const { return selected_index_; }
    const std::string& club_filter() const { return club_filter_; }
    void set_club_filter(std::string filter) { club_filter_ = std::move(filter); }

    // The selected shot of the active session, or nullptr.
    const Json* current_shot() const;
    void select_shot(int index);

    const Json& get_active_session();
    const Json& session_shots();
    std::vector<std::pair<size_t, const Json*>> get_filtered_shots();

    // Changes to the active session's shots; each returns what it touched. The caller saves.
    const Json& append_shot(Json shot);
    Json& edit_shot(size_t index);

    void create_new_session(const std::optional<std::string>& name = std::nullopt);
    void rename_active_session(const std::optional<std::string>& name = std::nullopt);
    void edit_session_notes();
    bool delete_session(size_t index, bool confirm = true);
    bool delete_shot(size_t index, bool confirm = true);
    int delete_empty_sessions();
    void switch_session(size_t index);
    void clear_session();

    void load_session_history();
    bool save_session_to_file();
    void _report_persistence_error(const std::string& message);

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
    EquipmentState& equipment_;
    UiState& ui_;
    Host& host_;

    SessionList sessions_;
    size_t active_index_ = 0;
    int selected_index_ = -1;
    std::string club_filter_ = "ALL";
    bool save_blocked_ = false;
    std::optional<std::string> last_dialog_message_;
    std::vector<std::function<void()>> after_save_hooks_;

    Json new_session(const std::string& id, const std::string& name) const;
    size_t active_shot_count() const;
    void select_last_shot();
    void notify(const std::string& text, int clear_after_ms);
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
