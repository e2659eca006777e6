/*
 * Loads and saves the history file that the session list and the equipment state share, and
 * reports its storage errors. Loading removes stale temporary copies and parses the document. It
 * checks each part's shape just before applying that part, then fills bag defaults and adopts
 * custom clubs that have no bag record. An unreadable file is renamed aside; if the rename fails,
 * saving is blocked. Saving writes the sessions and the equipment in one atomic write of pieces,
 * clears the storage error and runs the after-save hooks. Errors go to the console, the host's
 * storage strip and a dialog deferred to the event loop.
 */
#include "shots/session_history.h"

#include "core/atomic_file.h"
#include "core/text.h"
#include "records/shot_record.h"

#include <algorithm>

namespace twk {

namespace fs = std::filesystem;

SessionHistory::SessionHistory(fs::path history_path, SessionList& sessions, EquipmentState& equipment,
                               Host& host)
    : history_path_(std::move(history_path)), sessions_(sessions), equipment_(equipment), host_(host) {}

// Accepts either a bare list of sessions or an object with named parts. A missing or null part
// keeps what is in memory, except handedness and the current ball, which are reset for the object
// shape.
void SessionHistory::apply_loaded_document(const Json& document, std::vector<std::string>& orphans) {
    // Every entry is checked before the list replaces the sessions, so one bad entry throws with
    // the sessions untouched.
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
    };

    if (document.is_array()) {
        // An empty list keeps the current sessions, and this shape leaves the equipment,
        // handedness included, as it was.
        if (!document.empty()) take_sessions(document);
        return;
    }
    if (!document.is_object()) throw std::runtime_error("history file holds neither sessions nor an object");

    // A null sessions key is treated like a missing one; an empty list keeps the current sessions.
    if (const Json* sessions = find_member(document, "sessions");
        sessions != nullptr && !sessions->is_null()) {
        if (!sessions->is_array()) throw std::runtime_error("sessions is not a list");
        if (!sessions->empty()) take_sessions(*sessions);
    }
    if (const Json* bag = find_member(document, "bag"); bag != nullptr && !bag->is_null()) {
        if (!bag->is_array()) throw std::runtime_error("bag is not a list");
        if (!bag->empty()) {
            // All entries are checked before the bag is replaced, so a bad one throws with the bag
            // unchanged; the sessions applied above stay.
            for (const Json& record : *bag) {
                if (!record.is_object()) throw std::runtime_error("bag entry is not an object");
            }
            equipment_.bag = *bag;
        }
    }
    if (const Json* custom = find_member(document, "custom_clubs"); custom != nullptr && !custom->is_null()) {
        if (!custom->is_array()) throw std::runtime_error("custom_clubs is not a list");
        // Non-string and empty names are skipped. A name joins the club list once, and a name with
        // no bag record is queued once as an orphan for finish_equipment_after_load.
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
    // A non-zero number counts as left-handed, e.g. 1 gives true and 0 gives false; any other type
    // gives false, and a missing key resets to right-handed.
    if (const Json* left = find_member(document, "is_left_handed"); left != nullptr && !left->is_null()) {
        equipment_.is_left_handed =
            left->is_boolean() ? left->get<bool>() : (left->is_number() && left->get<double>() != 0.0);
    } else {
        equipment_.is_left_handed = false;
    }
    // Unlike the other parts, a non-list here is ignored rather than thrown. Balls without a
    // usable name are dropped.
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
    // The current ball is cleared first and set only when the saved name is among the ball names
    // now held, so a name that is no longer listed is dropped.
    equipment_.current_ball.reset();
    if (const Json* ball = find_member(document, "current_ball"); ball != nullptr && ball->is_string()) {
        const std::string& name = ball->get_ref<const std::string&>();
        if (!name.empty() &&
            std::find(equipment_.balls.begin(), equipment_.balls.end(), name) != equipment_.balls.end())
            equipment_.current_ball = name;
    }
}

void SessionHistory::finish_equipment_after_load(const std::vector<std::string>& orphans) {
    if (equipment_.bag.empty()) equipment_.bag = default_bag();

    // A bag record without lie_deg takes the lie of the default club with the same name, or 0.0
    // when no default club matches.
    const Json defaults = default_bag();
    for (Json& record : equipment_.bag) {
        if (find_member(record, "lie_deg") != nullptr) continue;
        double lie = 0.0;
        const std::string name = member_text(record, "name");
        for (const Json& standard : defaults) {
            if (standard["name"] == name) lie = standard["lie_deg"].get<double>();
        }
        record["lie_deg"] = lie;
    }
    // Every named bag record also appears in the club list, added only once.
    for (const Json& record : equipment_.bag) {
        const Json* name = find_member(record, "name");
        if (name == nullptr || name->is_null()) continue;
        const std::string text = scalar_text(*name);
        if (!text.empty() && !equipment_.has_club(text)) equipment_.clubs.push_back(text);
    }

    std::vector<std::string> adopted;
    for (const std::string& name : orphans) {
        // An orphan whose name has gained a bag record by now, for example through an earlier
        // adoption by the hook, is skipped.
        if (equipment_.get_bag_club(name) != nullptr) continue;
        // With the hook set, adoption is left to it. Otherwise a bare record with the inferred
        // category and empty specs is added and made the current club, and the file is saved at
        // once, so each such orphan costs one full save.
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
    // For example, two adopted clubs A and B print "Adopted 2 custom club(s) into My Bag: A, B".
    if (!adopted.empty()) {
        std::string names;
        for (const auto& name : adopted)
            names += (names.empty() ? "" : ", ") + name;
        console("[+] Adopted " + std::to_string(adopted.size()) + " custom club(s) into My Bag: " + names);
    }
}

void SessionHistory::move_unreadable_history_aside() {
    // The unreadable file is renamed, never rewritten, to a name beside it stamped with the local
    // time.
    const fs::path backup = history_path_.string() + ".corrupt-" + format_local_time("%Y%m%d-%H%M%S-%f");
    std::error_code error;
    fs::rename(history_path_, backup, error);
    if (!error) {
        console("[!] Unreadable history preserved at: " + backup.string());
        host_.notify("\u26a0 History file unreadable \u2014 backup saved", 0);
        return;
    }
    // If even the rename fails, blocking saves stops the next save from replacing the unreadable
    // original with the start state.
    block_saving();
    report_persistence_error(std::string("Unreadable history could not be backed up: ") +
                             OsError(error.value(), history_path_).what() +
                             ". Saving is blocked to protect the original file.");
}

void SessionHistory::load_session_history() {
    // A save takes seconds at most; a temporary copy an hour old was left by a killed program,
    // and each one can be as large as the whole history.
    if (const size_t removed = remove_stale_temporaries(history_path_, std::chrono::hours(1)))
        console("[*] Removed " + std::to_string(removed) + " unfinished history cop" +
                (removed == 1 ? "y" : "ies") + " left by an interrupted save");
    std::error_code exists_error;
    const bool exists = fs::exists(history_path_, exists_error);
    // A missing file is a first run, not an error, and gets the default bag. An error from the
    // existence check itself is thrown below and takes the failure path.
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

// The result is views: a fixed opening, the session list's own pieces, and one tail piece that
// points into out. The caller must keep out alive and unchanged while the views are used. Key
// order and indentation are fixed here.
std::vector<std::string_view> SessionHistory::history_pieces(std::string& out) const {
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
    // No current ball is written as null, which the loader skips because it accepts only a string.
    append_json(out, equipment_.current_ball ? Json(*equipment_.current_ball) : Json(nullptr), 2, 1);
    out += "\n}";
    pieces.push_back(out);
    return pieces;
}

bool SessionHistory::save_session_to_file() {
    try {
        // A blocked save is thrown as an error, so it is reported through the same path as a
        // failed write.
        if (save_blocked_) throw std::runtime_error(BLOCKED_SAVE_TEXT);
        std::string tail;
        const std::vector<std::string_view> pieces = history_pieces(tail);
        atomic_write_pieces(history_path_, pieces);
    } catch (const std::exception& error) {
        report_persistence_error(std::string("History was not saved: ") + error.what() +
                                 ". Destination: " + history_path_.string());
        return false;
    }
    // These steps run only after a good write. Clearing the dialog memory means the same error
    // after a later failure opens a new dialog.
    host_.storage_error(std::nullopt);
    last_dialog_message_.reset();
    // Each hook has its own try, so one failing hook neither stops the ones after it nor turns the
    // save into a failure.
    for (const auto& hook : after_save_hooks_) {
        try {
            hook();
        } catch (const std::exception& error) {
            console(std::string("[!] After-save step failed: ") + error.what());
        }
    }
    return true;
}

void SessionHistory::report_persistence_error(const std::string& message) {
    host_.storage_error(message);
    console("[!] " + message);
    // The strip and the console get every message, but a repeat of the last dialog message since
    // the last good save opens no new dialog.
    if (last_dialog_message_ == message) return;
    last_dialog_message_ = message;
    // The dialog is posted to run from the event loop, outside the failing call. The message is
    // copied into the task, but this is captured, so the history object must outlive the task.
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
    // Tries the history path first, then each legacy directory under the same file name, and takes
    // the first that exists; finding none gives an empty list.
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
