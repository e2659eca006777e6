#pragma once

#include "core/host.h"
#include "core/json.h"
#include "shots/equipment.h"
#include "shots/session_history.h"
#include "shots/session_list.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace twk {

// The golfer's sessions as the interface works with them: which one is active, which shot is
// selected, and the operations on sessions and shots. Each change is saved at once through
// the history file. Lives on the interface thread.
class SessionStore {
public:
    SessionStore(SessionList& sessions, SessionHistory& history, EquipmentState& equipment, Host& host);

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

    // The session operations. Each reports whether it did anything (a cancelled question, an
    // index outside the list or nothing to remove do nothing), so the interface knows when to
    // close the menu the golfer chose it from.
    void create_new_session(const std::optional<std::string>& name = std::nullopt);
    bool rename_active_session(const std::optional<std::string>& name = std::nullopt);
    // Opens the notes window; on_saved runs when its text is stored, before the save.
    void edit_session_notes(std::function<void()> on_saved = {});
    bool delete_session(size_t index, bool confirm = true);
    bool delete_shot(size_t index, bool confirm = true);
    int delete_empty_sessions();
    bool switch_session(size_t index);
    void clear_session();

private:
    SessionList& sessions_;
    SessionHistory& history_;
    EquipmentState& equipment_;
    Host& host_;

    size_t active_index_ = 0;
    int selected_index_ = -1;
    std::string club_filter_ = "ALL";

    Json new_session(const std::string& id, const std::string& name) const;
    size_t active_shot_count() const;
    void select_last_shot();
};

} // namespace twk
