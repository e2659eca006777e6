/*
 * Tracks the active session, the selected shot and the club filter over a shared SessionList, and
 * carries out the interface's session and shot operations on it. Reads go through shots_of, which
 * falls back to one shared empty list. Every write goes through SessionList::edit so the list's
 * cached texts stay in step. Many operations first call get_active_session so an empty list gains
 * a default session and a stale active index is pulled back into range. The session operations
 * then save through the history and ask the host to redraw, and a failing dialog is logged to the
 * console and treated as a cancel.
 */
#include "shots/session_store.h"

#include "core/text.h"
#include "records/shot_record.h"

#include <algorithm>

namespace twk {

namespace {

// shots_of returns this by reference, so it must outlive every caller; one shared const array
// serves all of them.
const Json EMPTY_LIST = Json::array();

const Json& shots_of(const Json& session) {
    const Json* shots = find_member(session, "shots");
    // Reading never adds a member: a missing "shots" or one that is not an array reads as the
    // empty list.
    return shots != nullptr && shots->is_array() ? *shots : EMPTY_LIST;
}

// The session's shot list, created when the session has none (or holds something else).
Json& mutable_shots_of(Json& session) {
    // operator[] inserts a null "shots" member when it is absent, which the next line turns into
    // an empty array.
    Json& shots = session["shots"];
    if (!shots.is_array()) shots = Json::array();
    return shots;
}

} // namespace

SessionStore::SessionStore(SessionList& sessions, SessionHistory& history, EquipmentState& equipment,
                           Host& host)
    : sessions_(sessions), history_(history), equipment_(equipment), host_(host) {
    // Construction replaces whatever the list held with the start session, so the store starts
    // with exactly one session.
    reset_to_start_session();
}

void SessionStore::reset_to_start_session() {
    std::vector<Json> start;
    start.push_back(new_session("sess_" + std::to_string(unix_seconds_now()), "Session 1 - 7 Iron"));
    sessions_.assign(std::move(start));
    active_index_ = 0;
    // -1 means no shot is selected; current_shot treats any negative index that way.
    selected_index_ = -1;
    club_filter_ = "ALL";
}

Json SessionStore::new_session(const std::string& id, const std::string& name) const {
    Json session = Json::object();
    session["id"] = id;
    session["name"] = name;
    session["created_at"] = format_local_time("%Y-%m-%d %H:%M");
    session["shots"] = Json::array();
    return session;
}

const Json& SessionStore::get_active_session() {
    // An empty list gets a "Default Session" here so every caller can index the result; since it
    // may add a session or move the index, it cannot be const.
    if (sessions_.empty()) {
        sessions_.push_back(new_session("sess_" + std::to_string(unix_seconds_now()), "Default Session"));
        active_index_ = 0;
    }
    // Clamps a stale index: active 5 after the list shrank to 3 sessions becomes 2.
    if (active_index_ >= sessions_.size()) active_index_ = sessions_.size() - 1;
    return sessions_[active_index_];
}

const Json& SessionStore::session_shots() {
    return shots_of(get_active_session());
}

// Unlike session_shots, this const version neither creates a session nor clamps; an index past the
// end counts as zero shots.
size_t SessionStore::active_shot_count() const {
    if (active_index_ >= sessions_.size()) return 0;
    return shots_of(sessions_[active_index_]).size();
}

const Json* SessionStore::current_shot() const {
    if (selected_index_ < 0 || active_index_ >= sessions_.size()) return nullptr;
    const Json& shots = shots_of(sessions_[active_index_]);
    if (static_cast<size_t>(selected_index_) >= shots.size()) return nullptr;
    return &shots[static_cast<size_t>(selected_index_)];
}

void SessionStore::select_shot(int index) {
    const auto count = static_cast<int>(active_shot_count());
    // Out-of-range indices deselect rather than clamp: with 4 shots, select_shot(4) and
    // select_shot(-3) both leave -1.
    selected_index_ = index >= 0 && index < count ? index : -1;
}

void SessionStore::select_last_shot() {
    // With no shots this gives -1, the same as no selection.
    selected_index_ = static_cast<int>(active_shot_count()) - 1;
}

std::vector<std::pair<size_t, const Json*>> SessionStore::get_filtered_shots() {
    std::vector<std::pair<size_t, const Json*>> result;
    const Json& shots = session_shots();
    // Each pair keeps the shot's index in the full list so a choice from the filtered view maps
    // back; "ALL" skips the club test.
    const bool all = club_filter_ == "ALL";
    for (size_t i = 0; i < shots.size(); ++i) {
        if (!all) {
            const Json* club = find_member(shots[i], "club");
            // A shot without a string club is left out of every filtered view.
            if (club == nullptr || !club->is_string() || club->get_ref<const std::string&>() != club_filter_)
                continue;
        }
        result.emplace_back(i, &shots[i]);
    }
    return result;
}

const Json& SessionStore::append_shot(Json shot) {
    // Called for its effect: the active session exists and its index is in range before edit() is
    // given that index.
    get_active_session();
    Json& shots = mutable_shots_of(sessions_.edit(active_index_));
    shots.push_back(std::move(shot));
    // The new shot becomes the selection, so appending a third shot selects index 2.
    selected_index_ = static_cast<int>(shots.size()) - 1;
    // The reference points into the stored session and is not to be kept past the next save.
    return shots.back();
}

Json& SessionStore::edit_shot(size_t index) {
    get_active_session();
    return mutable_shots_of(sessions_.edit(active_index_)).at(index);
}

void SessionStore::create_new_session(const std::optional<std::string>& name) {
    // n is the new session's one-based number; it goes into the default name and into the id, so
    // sessions created one after another within the same second still get different ids.
    const size_t n = sessions_.size() + 1;
    // A given but empty name falls back to the default, so the third session with a Driver as
    // current club is "Session 3 - Driver".
    const std::string chosen =
        name && !name->empty() ? *name : "Session " + std::to_string(n) + " - " + equipment_.current_club;
    sessions_.push_back(
        new_session("sess_" + std::to_string(unix_seconds_now()) + "_" + std::to_string(n), chosen));
    active_index_ = sessions_.size() - 1;
    selected_index_ = -1;
    history_.save_session_to_file();
    host_.redraw();
}

bool SessionStore::rename_active_session(const std::optional<std::string>& name) {
    std::string new_name;
    // A passed name is stored as it is; only a typed answer is trimmed, and a blank answer
    // cancels.
    if (name) {
        new_name = *name;
    } else {
        const std::string current = member_text(get_active_session(), "name", "Session");
        std::optional<std::string> answer;
        try {
            answer =
                host_.prompts().ask_string("Rename Session", "Enter new name for active session:", current);
        } catch (const std::exception& error) {
            console(std::string("[!] Rename dialog failed: ") + error.what());
            return false;
        }
        if (!answer || is_blank(*answer)) return false;
        new_name = trim(*answer);
    }
    // Also runs when a name was passed, so the index is in range before edit().
    get_active_session();
    sessions_.edit(active_index_)["name"] = new_name;
    history_.save_session_to_file();
    host_.notify("Renamed to '" + new_name + "'", 2000);
    host_.redraw();
    return true;
}

void SessionStore::edit_session_notes(std::function<void()> on_saved) {
    const Json& session = get_active_session();
    // Copied rather than referenced, because the session may be edited or erased before the window
    // hands back its text.
    const std::string notes = member_text(session, "notes");
    const std::string session_id = member_text(session, "id");
    try {
        host_.prompts().edit_text("Session Notes", notes,
                                  [this, session_id, on_saved](const std::string& text) {
                                      // The window may outlive a switch of sessions: the notes go to the
                                      // session it was opened for, found again by id.
                                      size_t target = active_index_;
                                      // The last session whose id matches wins; with no match the
                                      // text goes to whatever session is active then, and it is
                                      // dropped only if that index is out of range too.
                                      for (size_t i = 0; i < sessions_.size(); ++i) {
                                          if (member_text(sessions_[i], "id") == session_id) target = i;
                                      }
                                      if (target >= sessions_.size()) return;
                                      sessions_.edit(target)["notes"] = text;
                                      if (on_saved) on_saved();
                                      history_.save_session_to_file();
                                      host_.notify("\u2713 Session notes saved", 2000);
                                      host_.redraw();
                                  });
    } catch (const std::exception& error) {
        console(std::string("[!] Session notes editor failed: ") + error.what());
    }
}

bool SessionStore::delete_session(size_t index, bool confirm) {
    if (index >= sessions_.size()) return false;
    // Name and shot count are read before any change, for the question and the notice.
    const std::string name = member_text(sessions_[index], "name");
    const size_t count = shots_of(sessions_[index]).size();
    // A session with no shots is deleted without asking.
    if (confirm && count > 0) {
        const std::string text = "Delete '" + name + "' and its " + std::to_string(count) + " shot" +
                                 (count == 1 ? "" : "s") + "?\n\nThis cannot be undone.";
        try {
            if (!host_.prompts().ask_yes_no("Delete session", text)) return false;
        } catch (const std::exception& error) {
            console(std::string("[!] Delete confirmation failed: ") + error.what());
            return false;
        }
    }

    // The only remaining session is emptied instead of erased, keeping its id and name, so the
    // store always holds a session.
    if (sessions_.size() == 1) {
        sessions_.edit(0)["shots"] = Json::array();
        selected_index_ = -1;
        host_.notify("Cleared '" + name + "'", 2000);
    } else {
        sessions_.erase(index);
        // The same session stays active: erasing 1 while 3 was active makes it 2. Deleting the
        // active session leaves the index on its successor, or on the new last session when it was
        // last.
        if (active_index_ > index) {
            --active_index_;
        } else if (active_index_ == index && active_index_ >= sessions_.size()) {
            active_index_ = sessions_.size() - 1;
        }
        // The selection moves to the last shot of whichever session is now active, or -1 when it
        // has none.
        select_last_shot();
        host_.notify("Deleted '" + name + "'", 2000);
    }
    history_.save_session_to_file();
    host_.redraw();
    return true;
}

bool SessionStore::delete_shot(size_t index, bool confirm) {
    // session_shots also creates or clamps the active session, so the edit() below gets a valid
    // index.
    if (index >= session_shots().size()) return false;
    const std::string number = std::to_string(index + 1);
    if (confirm) {
        try {
            if (!host_.prompts().ask_yes_no("Delete shot",
                                            "Delete shot #" + number + "? This cannot be undone."))
                return false;
        } catch (const std::exception& error) {
            console(std::string("[!] Delete shot confirmation failed: ") + error.what());
            return false;
        }
    }
    Json& shots = mutable_shots_of(sessions_.edit(active_index_));
    shots.erase(index);
    if (shots.empty()) {
        selected_index_ = -1;
    } else if (selected_index_ == static_cast<int>(index)) {
        selected_index_ = static_cast<int>(shots.size()) - 1;
    } else if (selected_index_ > static_cast<int>(index)) {
        --selected_index_;
    }
    host_.notify("\u2713 Deleted shot #" + number, 2500);
    history_.save_session_to_file();
    host_.redraw();
    return true;
}

int SessionStore::delete_empty_sessions() {
    // A lone session is never removed, empty or not.
    if (sessions_.size() <= 1) return 0;
    get_active_session();
    // Erased one by one, so the sessions that stay keep their saved texts.
    int removed = 0;
    // Walking down from the end keeps the indices still to visit valid after each erase. With
    // sessions 0 to 3, active 2, and 0 and 1 empty, both go and the active index becomes 0.
    for (size_t i = sessions_.size(); i-- > 0;) {
        if (i == active_index_ || !shots_of(sessions_[i]).empty()) continue;
        sessions_.erase(i);
        if (i < active_index_) --active_index_;
        ++removed;
    }
    // Nothing removed means no save, no notice and no redraw.
    if (removed == 0) return 0;
    history_.save_session_to_file();
    host_.notify("Removed " + std::to_string(removed) + (removed == 1 ? " empty session" : " empty sessions"),
                 2000);
    host_.redraw();
    return removed;
}

bool SessionStore::switch_session(size_t index) {
    if (index >= sessions_.size()) return false;
    // Switching changes no session, so nothing is saved.
    active_index_ = index;
    select_last_shot();
    host_.redraw();
    return true;
}

void SessionStore::clear_session() {
    get_active_session();
    sessions_.edit(active_index_)["shots"] = Json::array();
    selected_index_ = -1;
    history_.save_session_to_file();
    host_.redraw();
}

} // namespace twk
