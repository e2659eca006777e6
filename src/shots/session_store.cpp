#include "shots/session_store.h"

#include "core/atomic_file.h"
#include "core/text.h"
#include "records/shot_record.h"
#include "shots/notices.h"

#include <algorithm>
#include <cerrno>

namespace twk {

namespace fs = std::filesystem;

namespace {

const Json EMPTY_LIST = Json::array();

const Json& shots_of(const Json& session) {
    const Json* shots = find_member(session, "shots");
    return shots != nullptr && shots->is_array() ? *shots : EMPTY_LIST;
}

// The session's shot list, created when the session has none (or holds something else).
Json& mutable_shots_of(Json& session) {
    Json& shots = session["shots"];
    if (!shots.is_array()) shots = Json::array();
    return shots;
}

std::string text_member(const Json& object, std::string_view key, const std::string& fallback = "") {
    const Json* value = find_member(object, key);
    if (value == nullptr || value->is_null()) return fallback;
    return scalar_text(*value);
}

} // namespace

SessionStore::SessionStore(fs::path history_path, EquipmentState& equipment, UiState& ui, Host& host)
    : history_path_(std::move(history_path)), equipment_(equipment), ui_(ui), host_(host) {
    reset_to_start_session();
}

void SessionStore::reset_to_start_session() {
    std::vector<Json> start;
    start.push_back(new_session("sess_" + std::to_string(unix_seconds_now()), "Session 1 - 7 Iron"));
    sessions_.assign(std::move(start));
    active_index_ = 0;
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
    if (sessions_.empty()) {
        sessions_.push_back(new_session("sess_" + std::to_string(unix_seconds_now()), "Default Session"));
        active_index_ = 0;
    }
    if (active_index_ >= sessions_.size()) active_index_ = sessions_.size() - 1;
    return sessions_[active_index_];
}

const Json& SessionStore::session_shots() {
    return shots_of(get_active_session());
}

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
    selected_index_ = index >= 0 && index < count ? index : -1;
}

void SessionStore::select_last_shot() {
    selected_index_ = static_cast<int>(active_shot_count()) - 1;
}

std::vector<std::pair<size_t, const Json*>> SessionStore::get_filtered_shots() {
    std::vector<std::pair<size_t, const Json*>> result;
    const Json& shots = session_shots();
    const bool all = club_filter_ == "ALL";
    for (size_t i = 0; i < shots.size(); ++i) {
        if (!all) {
            const Json* club = find_member(shots[i], "club");
            if (club == nullptr || !club->is_string() || club->get_ref<const std::string&>() != club_filter_)
                continue;
        }
        result.emplace_back(i, &shots[i]);
    }
    return result;
}

const Json& SessionStore::append_shot(Json shot) {
    get_active_session();
    Json& shots = mutable_shots_of(sessions_.edit(active_index_));
    shots.push_back(std::move(shot));
    selected_index_ = static_cast<int>(shots.size()) - 1;
    return shots.back();
}

Json& SessionStore::edit_shot(size_t index) {
    get_active_session();
    return mutable_shots_of(sessions_.edit(active_index_)).at(index);
}

void SessionStore::notify(const std::string& text, int clear_after_ms) {
    show_notice(ui_, host_, text, clear_after_ms);
}

void SessionStore::create_new_session(const std::optional<std::string>& name) {
    const size_t n = sessions_.size() + 1;
    const std::string chosen =
        name && !name->empty() ? *name : "Session " + std::to_string(n) + " - " + equipment_.current_club;
    sessions_.push_back(
        new_session("sess_" + std::to_string(unix_seconds_now()) + "_" + std::to_string(n), chosen));
    active_index_ = sessions_.size() - 1;
    selected_index_ = -1;
    ui_.show_session_dropdown = false;
    save_session_to_file();
    host_.redraw();
}

void SessionStore::rename_active_session(const std::optional<std::string>& name) {
    std::string new_name;
    if (name) {
        new_name = *name;
    } else {
        const std::string current = text_member(get_active_session(), "name", "Session");
        std::optional<std::string> answer;
        try {
            answer =
                host_.prompts().ask_string("Rename Session", "Enter new name for active session:", current);
        } catch (const std::exception& error) {
            console(std::string("[!] Rename dialog failed: ") + error.what());
            return;
        }
        if (!answer || is_blank(*answer)) return;
        new_name = trim(*answer);
    }
    get_active_session();
    sessions_.edit(active_index_)["name"] = new_name;
    ui_.show_session_dropdown = false;
    save_session_to_file();
    notify("Renamed to '" + new_name + "'", 2000);
    host_.redraw();
}

void SessionStore::edit_session_notes() {
    const Json& session = get_active_session();
    const std::string notes = text_member(session, "notes");
    const std::string session_id = text_member(session, "id");
    try {
        host_.prompts().edit_text("Session Notes", notes, [this, session_id](const std::string& text) {
            // The window may outlive a switch of sessions: the notes go to the session it was
            // opened for, found again by id.
            size_t target = active_index_;
            for (size_t i = 0; i < sessions_.size(); ++i) {
                if (text_member(sessions_[i], "id") == session_id) target = i;
            }
            if (target >= sessions_.size()) return;
            sessions_.edit(target)["notes"] = text;
            ui_.show_session_dropdown = false;
            save_session_to_file();
            notify("\u2713 Session notes saved", 2000);
            host_.redraw();
        });
    } catch (const std::exception& error) {
        console(std::string("[!] Session notes editor failed: ") + error.what());
    }
}

bool SessionStore::delete_session(size_t index, bool confirm) {
    if (index >= sessions_.size()) return false;
    const std::string name = text_member(sessions_[index], "name");
    const size_t count = shots_of(sessions_[index]).size();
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

    if (sessions_.size() == 1) {
        sessions_.edit(0)["shots"] = Json::array();
        selected_index_ = -1;
        ui_.copy_feedback = "Cleared '" + name + "'";
    } else {
        sessions_.erase(index);
        if (active_index_ > index) {
            --active_index_;
        } else if (active_index_ == index && active_index_ >= sessions_.size()) {
            active_index_ = sessions_.size() - 1;
        }
        select_last_shot();
        ui_.copy_feedback = "Deleted '" + name + "'";
    }
    ui_.show_session_dropdown = false;
    save_session_to_file();
    host_.call_later(2000, [this] { clear_copy_feedback(ui_, host_); });
    host_.redraw();
    return true;
}

bool SessionStore::delete_shot(size_t index, bool confirm) {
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
    notify("\u2713 Deleted shot #" + number, 2500);
    save_session_to_file();
    host_.redraw();
    return true;
}

int SessionStore::delete_empty_sessions() {
    if (sessions_.size() <= 1) return 0;
    get_active_session();
    // Erased one by one, so the sessions that stay keep their saved texts.
    int removed = 0;
    for (size_t i = sessions_.size(); i-- > 0;) {
        if (i == active_index_ || !shots_of(sessions_[i]).empty()) continue;
        sessions_.erase(i);
        if (i < active_index_) --active_index_;
        ++removed;
    }
    if (removed == 0) return 0;
    ui_.show_session_dropdown = false;
    save_session_to_file();
    notify("Removed " + std::to_string(removed) + (removed == 1 ? " empty session" : " empty sessions"),
           2000);
    host_.redraw();
    return removed;
}

void SessionStore::switch_session(size_t index) {
    if (index >= sessions_.size()) return;
    active_index_ = index;
    select_last_shot();
    ui_.show_session_dropdown = false;
    host_.redraw();
}

void SessionStore::clear_session() {
    get_active_session();
    sessions_.edit(active_index_)["shots"] = Json::array();
    selected_index_ = -1;
    save_session_to_file();
    host_.redraw();
}

void SessionStore::apply_loaded_document(const Json& document, std::vector<std::string>& orphans) {
    auto take_sessions = [&](const Json& list) {
        std::vector<Json> sessions;
        sessions.reserve(list.size());
        for (const Json& session : list) {
            if (!session.is_object()) throw std::runtime_error("session entry is not an object");
            const Json* shots = find_member(session, "shots");
            if (shots != nullptr && !shots->is_array())
                throw std::runtime_error("session shots is not a list");
            sessions.push_back(session);
        }
        sessions_.assign(std::move(sessions));
        active_index_ = 0;
    };

    if (document.is_array()) {
        if (!document.empty()) take_sessions(document);
        return;
    }
    if (!document.is_object()) throw std::runtime_error("history file holds neither sessions nor an object");

    if (const Json* sessions = find_member(document, "sessions");
        sessions != nullptr && !sessions->is_null()) {
        if (!sessions->is_array()) throw std::runtime_error("sessions is not a list");
        if (!sessions->empty()) take_sessions(*sessions);
    }
    if (const Json* bag = find_member(document, "bag"); bag != nullptr && !bag->is_null()) {
        if (!bag->is_array()) throw std::runtime_error("bag is not a list");
        if (!bag->empty()) {
            for (const Json& record : *bag) {
                if (!record.is_object()) throw std::runtime_error("bag entry is not an object");
            }
            equipment_.bag = *bag;
        }
    }
    if (const Json* custom = find_member(document, "custom_clubs"); custom != nullptr && !custom->is_null()) {
        if (!custom->is_array()) throw std::runtime_error("custom_clubs is not a list");
        for (const Json& entry : *custom) {
            if (!entry.is_string()) continue;
            const std::string& name = entry.get_ref<const std::string&>();
            if (name.empty()) continue;
            if (!equipment_.has_club(name)) equipment_.clubs.push_back(name);
            if (equipment_.get_bag_club(name) == nullptr &&
                std::find(orphans.begin(), orphans.end(), name) == orphans.end())
                orphans.push_back(name);
        }
    }
    if (const Json* left = find_member(document, "is_left_handed"); left != nullptr && !left->is_null()) {
        equipment_.is_left_handed =
            left->is_boolean() ? left->get<bool>() : (left->is_number() && left->get<double>() != 0.0);
    } else {
        equipment_.is_left_handed = false;
    }
    if (const Json* balls = find_member(document, "balls"); balls != nullptr && balls->is_array()) {
        std::vector<std::string> names;
        for (const Json& ball : *balls) {
            if (!ball.is_object()) continue;
            const Json* name = find_member(ball, "name");
            if (name == nullptr || name->is_null()) continue;
            const std::string text = scalar_text(*name);
            if (!text.empty()) names.push_back(text);
        }
        equipment_.balls = std::move(names);
    }
    equipment_.current_ball.reset();
    if (const Json* ball = find_member(document, "current_ball"); ball != nullptr && ball->is_string()) {
        const std::string& name = ball->get_ref<const std::string&>();
        if (!name.empty() &&
            std::find(equipment_.balls.begin(), equipment_.balls.end(), name) != equipment_.balls.end())
            equipment_.current_ball = name;
    }
}

void SessionStore::finish_equipment_after_load(const std::vector<std::string>& orphans) {
    if (equipment_.bag.empty()) equipment_.bag = default_bag();

    const Json defaults = default_bag();
    for (Json& record : equipment_.bag) {
        if (find_member(record, "lie_deg") != nullptr) continue;
        double lie = 0.0;
        const std::string name = text_member(record, "name");
        for (const Json& standard : defaults) {
            if (standard["name"] == name) lie = standard["lie_deg"].get<double>();
        }
        record["lie_deg"] = lie;
    }
    for (const Json& record : equipment_.bag) {
        const Json* name = find_member(record, "name");
        if (name == nullptr || name->is_null()) continue;
        const std::string text = scalar_text(*name);
        if (!text.empty() && !equipment_.has_club(text)) equipment_.clubs.push_back(text);
    }

    std::vector<std::string> adopted;
    for (const std::string& name : orphans) {
        if (equipment_.get_bag_club(name) != nullptr) continue;
        if (adopt_orphan_club) {
            adopt_orphan_club(name);
        } else {
            Json record = Json::object();
            record["name"] = name;
            record["category"] = infer_club_category(name);
            record["brand"] = "";
            record["model"] = "";
            record["loft_deg"] = 0.0;
            record["lie_deg"] = 0.0;
            record["shaft"] = "";
            record["notes"] = "";
            equipment_.bag.push_back(std::move(record));
            if (!equipment_.has_club(name)) equipment_.clubs.push_back(name);
            equipment_.current_club = name;
            save_session_to_file();
        }
        adopted.push_back(name);
    }
    if (!adopted.empty()) {
        std::string names;
        for (const auto& name : adopted)
            names += (names.empty() ? "" : ", ") + name;
        console("[+] Adopted " + std::to_string(adopted.size()) + " custom club(s) into My Bag: " + names);
    }
}

void SessionStore::move_unreadable_history_aside() {
    const fs::path backup = history_path_.string() + ".corrupt-" + format_local_time("%Y%m%d-%H%M%S-%f");
    std::error_code error;
    fs::rename(history_path_, backup, error);
    if (!error) {
        console("[!] Unreadable history preserved at: " + backup.string());
        ui_.copy_feedback = "\u26a0 History file unreadable \u2014 backup saved";
        return;
    }
    block_saving();
    _report_persistence_error(std::string("Unreadable history could not be backed up: ") +
                              OsError(error.value(), history_path_).what() +
                              ". Saving is blocked to protect the original file.");
}

void SessionStore::load_session_history() {
    // A save takes seconds at most; a temporary copy an hour old was left by a killed program,
    // and each one can be as large as the whole history.
    if (const size_t removed = remove_stale_temporaries(history_path_, std::chrono::hours(1)))
        console("[*] Removed " + std::to_string(removed) + " unfinished history cop" +
                (removed == 1 ? "y" : "ies") + " left by an interrupted save");
    std::error_code exists_error;
    const bool exists = fs::exists(history_path_, exists_error);
    if (!exists && !exists_error) {
        if (equipment_.bag.empty()) equipment_.bag = default_bag();
        return;
    }
    std::vector<std::string> orphans;
    try {
        if (exists_error) throw OsError(exists_error.value(), history_path_);
        Json document;
        {
            const std::string text = read_text_file(history_path_.string());
            document = parse_json(text);
        }
        apply_loaded_document(document, orphans);
    } catch (const std::exception& error) {
        console(std::string("[!] Error loading session history: ") + error.what());
        move_unreadable_history_aside();
        if (equipment_.bag.empty()) equipment_.bag = default_bag();
        return;
    }
    finish_equipment_after_load(orphans);
}

std::vector<std::string_view> SessionStore::history_pieces(std::string& out) const {
    std::vector<std::string_view> pieces;
    pieces.reserve(2 * sessions_.size() + 2);
    pieces.push_back("{\n  \"sessions\": [");
    sessions_.member_pieces(pieces, 2, 2);
    out = "\n  ],\n  \"custom_clubs\": ";
    Json custom = Json::array();
    for (const auto& name : equipment_.custom_clubs())
        custom.push_back(name);
    append_json(out, custom, 2, 1);
    out += ",\n  \"bag\": ";
    append_json(out, equipment_.bag, 2, 1);
    out += ",\n  \"is_left_handed\": ";
    out += equipment_.is_left_handed ? "true" : "false";
    out += ",\n  \"balls\": ";
    Json balls = Json::array();
    for (const auto& name : equipment_.balls)
        balls.push_back(Json{{"name", name}});
    append_json(out, balls, 2, 1);
    out += ",\n  \"current_ball\": ";
    append_json(out, equipment_.current_ball ? Json(*equipment_.current_ball) : Json(nullptr), 2, 1);
    out += "\n}";
    pieces.push_back(out);
    return pieces;
}

bool SessionStore::save_session_to_file() {
    try {
        if (save_blocked_) throw std::runtime_error(BLOCKED_SAVE_TEXT);
        if (sessions_.empty()) get_active_session();
        std::string tail;
        const std::vector<std::string_view> pieces = history_pieces(tail);
        atomic_write_pieces(history_path_, pieces);
    } catch (const std::exception& error) {
        _report_persistence_error(std::string("History was not saved: ") + error.what() +
                                  ". Destination: " + history_path_.string());
        return false;
    }
    ui_.persistence_error.reset();
    if (ui_.copy_feedback == DATA_NOT_SAVED_NOTICE) ui_.copy_feedback.reset();
    last_dialog_message_.reset();
    for (const auto& hook : after_save_hooks_) {
        try {
            hook();
        } catch (const std::exception& error) {
            console(std::string("[!] After-save step failed: ") + error.what());
        }
    }
    return true;
}

void SessionStore::_report_persistence_error(const std::string& message) {
    ui_.persistence_error = message;
    ui_.copy_feedback = DATA_NOT_SAVED_NOTICE;
    console("[!] " + message);
    if (last_dialog_message_ == message) return;
    last_dialog_message_ = message;
    host_.call_later(0, [this, message] {
        try {
            host_.prompts().show_error("Saved data needs attention", message);
        } catch (const std::exception& error) {
            console(std::string("[!] Could not show the storage error dialog: ") + error.what());
        }
    });
}

std::vector<std::pair<std::string, Json>>
load_bag_specs_for_splash(const fs::path& history_path, const std::vector<fs::path>& legacy_dirs) {
    std::vector<std::pair<std::string, Json>> result;
    fs::path source = history_path;
    std::error_code error;
    if (!fs::exists(source, error)) {
        source.clear();
        for (const auto& dir : legacy_dirs) {
            if (fs::exists(dir / history_path.filename(), error)) {
                source = dir / history_path.filename();
                break;
            }
        }
    }
    if (source.empty()) return result;
    try {
        const Json document = parse_json(read_text_file(source.string()));
        const Json* bag = find_member(document, "bag");
        if (bag == nullptr || !bag->is_array()) return result;
        for (const Json& entry : *bag) {
            const Json* name = find_member(entry, "name");
            if (name == nullptr || name->is_null()) continue;
            const std::string text = scalar_text(*name);
            if (text.empty()) continue;
            result.emplace_back(text, entry);
        }
    } catch (const std::exception&) {
        result.clear();
    }
    return result;
}

} // namespace twk
