/*
 * Keeps the state the overlay server shares between its request threads, the pressure worker and
 * the desktop, and resolves where the overlay pages are served from. The layout is reread only
 * when the file's identity changes. Views of the golfer's history file (bag, Index and their JSON
 * text) are worked out lazily on each HistorySnapshot under its derived_lock and reused until the
 * cache hands back a newer snapshot. A pushed shot is held as a shared pointer, so a finished
 * pressure capture can tell whether that shot is still the latest before attaching its trace. The
 * aim offset and the shot's display text are guarded by a generation counter. Listeners and the
 * broadcast sink are copied out under their own locks and then called with no lock held.
 */
#include "overlay/obs_state.h"

#include "analytics/combine.h"
#include "analytics/index.h"
#include "analytics/shot_list.h"
#include "core/text.h"
#include "pressure/desktop/shot_capture.h"

#include <exception>
#include <system_error>
#include <utility>

namespace twk::overlay {

namespace fs = std::filesystem;

namespace {

// The error_code overload keeps a path that cannot be inspected from throwing; it simply counts as
// absent.
bool exists_quietly(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// Both checks share one error_code, so a folder that cannot be inspected counts as not holding the
// page.
bool folder_holds_config_page(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder, error) && fs::exists(folder / "config.html", error);
}

bool is_folder(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder, error);
}

// The text a session is referred to by: its id, else its name.
std::optional<std::string> session_key(const Json& session) {
    // Non-objects have no key. "id" is tried before "name"; a null or empty-string value passes to
    // the next key, and a non-string value is written out as JSON text. For example, {"id": 7}
    // gives "7", and {"id": "", "name": "Range"} gives "Range".
    if (!session.is_object()) return std::nullopt;
    for (const char* key : {"id", "name"}) {
        const Json* value = find_member(session, key);
        if (value == nullptr || value->is_null()) continue;
        if (value->is_string()) {
            if (!value->get_ref<const std::string&>().empty()) return value->get<std::string>();
            continue;
        }
        return dump_json(*value, -1);
    }
    return std::nullopt;
}

// A missing or non-array member yields a reference to one function-local static empty array, so
// callers can loop without checks and the reference never dangles.
const Json& list_or_empty(const Json& document, const char* key) {
    static const Json empty = Json::array();
    const Json* value = find_member(document, key);
    return value != nullptr && value->is_array() ? *value : empty;
}

// A missing flag, or one as_bool cannot read, counts as right-handed.
bool left_handed_in(const Json& document) {
    const Json* value = find_member(document, "is_left_handed");
    return value != nullptr && as_bool(*value).value_or(false);
}

// Only a missing field becomes an empty string; a present field, null included, is copied as it
// is.
Json bag_field_or_empty(const Json& club, const char* key) {
    const Json* value = find_member(club, key);
    return value != nullptr ? *value : Json("");
}

// Listeners run in order. An exception from one is logged, and the rest are still called.
template <class Listener, class Call>
void notify_all(const std::vector<std::shared_ptr<const Listener>>& listeners, const char* what,
                Call&& call) {
    for (const auto& listener : listeners) {
        try {
            call(*listener);
        } catch (...) {
            console(std::string("[!] ") + what + " listener error: " + error_text(std::current_exception()));
        }
    }
}

// Every validation failure from the range page's requests answers with HTTP 400 and status
// "error".
ApiReply error_reply(std::string message) {
    return {Json{{"status", "error"}, {"message", std::move(message)}}, 400};
}

} // namespace

// A non-empty APPDIR environment variable marks a self-extracting build unpacked there; otherwise
// running_from_source picks development or installed. If current_path fails, working_dir stays
// empty.
AssetsPlaces process_assets_places() {
    AssetsPlaces places;
    std::error_code error;
    places.working_dir = fs::current_path(error);
    if (const std::optional<std::string> appdir = getenv_value("APPDIR"); appdir && !appdir->empty()) {
        places.build = BuildKind::self_extracting;
        places.unpacked_dir = *appdir;
    } else {
        places.build = running_from_source() ? BuildKind::development : BuildKind::installed;
    }
    places.program_dir = bundle_dir();
    return places;
}

fs::path assets_dir_for(const AssetsPlaces& places) {
    switch (places.build) {
    // An unpacked build prefers its assets subfolder and otherwise serves from the unpacked folder
    // itself.
    case BuildKind::self_extracting:
        if (is_folder(places.unpacked_dir / "assets")) return places.unpacked_dir / "assets";
        return places.unpacked_dir;
    // An installed build looks in assets, then _internal/assets, and finally falls back to the
    // program folder.
    case BuildKind::installed:
        if (is_folder(places.program_dir / "assets")) return places.program_dir / "assets";
        if (is_folder(places.program_dir / "_internal" / "assets"))
            return places.program_dir / "_internal" / "assets";
        return places.program_dir;
    case BuildKind::development:
        break;
    }
    // Development (and only development) falls through to here. Candidates are checked in order
    // for config.html, so a program-folder tree wins over the working directory.
    const fs::path candidates[] = {
        places.program_dir / "assets",
        places.program_dir / "tarnwick-performance-studio" / "assets",
        places.working_dir / "assets",
        places.working_dir / "tarnwick-performance-studio" / "assets",
    };
    for (const fs::path& candidate : candidates) {
        if (folder_holds_config_page(candidate)) return candidate;
    }
    // When no candidate holds config.html, this path is returned even if it does not exist.
    return places.program_dir / "assets";
}

// The layout file is ensured before anything can read it through current_layout.
OBSState::OBSState(OBSStateOptions options) : options_(std::move(options)) {
    ensure_layout_file(options_.layout_file);
}

// --- layout ---

std::shared_ptr<const OBSState::LayoutVersion> OBSState::current_layout() const {
    // The identity is taken before the read. When it cannot be had, for example because the file
    // is missing, the cache is bypassed.
    const std::optional<FileIdentity> identity = identity_of(options_.layout_file);
    if (identity) {
        const std::lock_guard guard(layout_lock_);
        // A cached version is served only while the file's identity still matches the one it was
        // read under.
        if (layout_cache_ && layout_cache_->identity == *identity) return layout_cache_;
    }
    auto version = std::make_shared<LayoutVersion>();
    version->layout = overlay::load_layout(options_.layout_file);
    // The text is encoded once per version, so every layout_text call for that version shares the
    // same string.
    version->text = std::make_shared<const std::string>(dump_json_strict(version->layout));
    // Kept only when the file stayed the same while it was read; a missing file is looked for
    // again every time.
    if (identity && identity_of(options_.layout_file) == identity) {
        version->identity = *identity;
        const std::lock_guard guard(layout_lock_);
        layout_cache_ = version;
    }
    return version;
}

// Returns a copy, so callers may change it without touching the cached version.
Json OBSState::load_layout() const {
    return current_layout()->layout;
}

std::shared_ptr<const std::string> OBSState::layout_text() const {
    return current_layout()->text;
}

// The broadcast carries the layout as the caller passed it and happens only after the save
// succeeded.
bool OBSState::save_layout(const Json& layout) {
    if (!overlay::save_layout(layout, options_.layout_file)) return false;
    broadcast(Json{{"type", "layout_update"}, {"layout", layout}});
    return true;
}

// The places come from the options callback on each call, so a moved working directory is seen.
fs::path OBSState::get_assets_dir() const {
    return assets_dir_for(options_.assets_places());
}

// --- history views ---

std::vector<fs::path> OBSState::history_paths() const {
    // The configured path comes first. The legacy path is added only when it is set and differs,
    // so there are at most two paths and no repeats.
    std::vector<fs::path> paths{options_.history_path};
    if (!options_.legacy_history_path.empty() && options_.legacy_history_path != options_.history_path)
        paths.push_back(options_.legacy_history_path);
    return paths;
}

// When not configured, the combine history sits beside the history file. For example,
// /data/history.json gives /data/ followed by COMBINE_HISTORY_NAME.
fs::path OBSState::combine_history_path() const {
    if (!options_.combine_history_path.empty()) return options_.combine_history_path;
    return options_.history_path.parent_path() / COMBINE_HISTORY_NAME;
}

namespace {

// The bag view of one history document, or null when it holds no usable bag.
Json bag_view_of(const Json& document) {
    // A missing or non-array bag gives null, which tells bag_snapshot to try the next file.
    const Json* bag = find_member(document, "bag");
    if (bag == nullptr || !bag->is_array()) return Json();
    Json clubs = Json::array();
    for (const Json& club : *bag) {
        const Json* name = find_member(club, "name");
        // A club without a non-empty string name is dropped.
        if (name == nullptr || !name->is_string() || name->get_ref<const std::string&>().empty()) continue;
        const Json* loft = find_member(club, "loft_deg");
        // A missing loft becomes null, while the text fields fall back to an empty string.
        clubs.push_back(Json{{"name", *name},
                             {"category", bag_field_or_empty(club, "category")},
                             {"brand", bag_field_or_empty(club, "brand")},
                             {"model", bag_field_or_empty(club, "model")},
                             {"loft_deg", loft != nullptr ? *loft : Json()}});
    }
    // If every club was dropped, the result is null, just as for a missing bag.
    if (clubs.empty()) return Json();
    return Json{{"clubs", std::move(clubs)}, {"is_left_handed", left_handed_in(document)}};
}

// The Index of every shot in one history document (an object with sessions, or a bare list of
// sessions), or an empty object without shots.
Json index_view_of(const Json& document, const fs::path& optimum_table) {
    // A bare array is itself the list of sessions; otherwise the "sessions" member is used.
    const Json* sessions = document.is_array() ? &document : find_member(document, "sessions");
    ShotRefs shots;
    if (sessions != nullptr && sessions->is_array()) {
        for (const Json& session : *sessions) {
            // Non-object shots are skipped. The pointers point into the document, which outlives
            // this function's use of them.
            for (const Json& shot : list_or_empty(session, "shots"))
                if (shot.is_object()) shots.push_back(&shot);
        }
    }
    // With no shots, the Index is not computed at all.
    if (shots.empty()) return Json::object();
    Json result = to_json(player_tarnwick_index(shots, left_handed_in(document), optimum_table));
    // The overlay's Index widget reads a club's card at the top level.
    const Json clubs = result.value("clubs", Json::object());
    // Each club's card is copied to the top level, so "clubs": {"7i": {...}} also yields
    // result["7i"]. A key already present at the top level is kept as it is.
    for (const auto& [club, card] : clubs.items()) {
        if (!result.contains(club)) result[club] = card;
    }
    return result;
}

} // namespace

std::shared_ptr<const HistorySnapshot> OBSState::bag_snapshot() const {
    // A missing file is skipped. A read error is logged and the next path is tried, and so is a
    // file whose bag view is null.
    for (const fs::path& path : history_paths()) {
        if (!exists_quietly(path)) continue;
        try {
            std::shared_ptr<const HistorySnapshot> history = history_cache_.read(path);
            const std::lock_guard guard(history->derived_lock);
            // The view is built once per snapshot under its derived_lock, and later callers reuse
            // it.
            if (!history->bag_view) history->bag_view = bag_view_of(history->document);
            if (!history->bag_view->is_null()) return history;
        } catch (...) {
            console("[!] Error reading bag from " + path.string() + ": " +
                    error_text(std::current_exception()));
        }
    }
    return nullptr;
}

// An empty list says no bag could be read; nothing is made up in its place.
namespace {
// Encoded once and shared by every call that finds no bag.
const Json NO_BAG = Json{{"clubs", Json::array()}, {"is_left_handed", false}};
} // namespace

Json OBSState::load_bag() const {
    const std::shared_ptr<const HistorySnapshot> history = bag_snapshot();
    if (!history) return NO_BAG;
    // The view is shared with other threads, so it is copied under the snapshot's lock.
    const std::lock_guard guard(history->derived_lock);
    return *history->bag_view;
}

std::shared_ptr<const std::string> OBSState::bag_text() const {
    // The no-bag text is encoded once for the life of the program.
    static const auto no_bag = std::make_shared<const std::string>(dump_json_strict(NO_BAG));
    const std::shared_ptr<const HistorySnapshot> history = bag_snapshot();
    if (!history) return no_bag;
    const std::lock_guard guard(history->derived_lock);
    // The text is encoded on first request and kept on the snapshot until a newer version of the
    // file replaces it.
    if (!history->bag_text) history->bag_text = std::make_shared<const std::string>(dump_json_strict(*history->bag_view));
    return history->bag_text;
}

// A document that is not an object, such as a bare list, falls through to the next path.
std::shared_ptr<const HistorySnapshot> OBSState::read_history_for_combine() const {
    for (const fs::path& path : history_paths()) {
        if (!exists_quietly(path)) continue;
        try {
            std::shared_ptr<const HistorySnapshot> history = history_cache_.read(path);
            if (history->document.is_object()) return history;
        } catch (...) {
            console("[!] Could not read session history: " + error_text(std::current_exception()));
        }
    }
    return nullptr;
}

std::shared_ptr<const HistorySnapshot> OBSState::index_snapshot() const {
    // The legacy file only stands in for the default history, never for one a caller chose.
    std::vector<fs::path> paths{options_.history_path};
    // Compared with the default path, so a caller that configured its own history file never picks
    // up the legacy one.
    if (options_.history_path == twk::history_path() && !options_.legacy_history_path.empty() &&
        options_.legacy_history_path != options_.history_path)
        paths.push_back(options_.legacy_history_path);

    for (const fs::path& path : paths) {
        if (!exists_quietly(path)) continue;
        try {
            std::shared_ptr<const HistorySnapshot> history = history_cache_.read(path);
            // Worked out once per version of the file; concurrent requests wait for that one.
            const std::lock_guard guard(history->derived_lock);
            // Computed once per snapshot, under the same lock that load_index and index_text take
            // to read it.
            if (!history->index) history->index = index_view_of(history->document, options_.optimum_table);
            return history;
        } catch (...) {
            console("[!] Error computing index from " + path.string() + ": " +
                    error_text(std::current_exception()));
            // Unlike bag_snapshot, an error here ends the search instead of trying the legacy
            // file.
            return nullptr;
        }
    }
    return nullptr;
}

Json OBSState::load_index() const {
    const std::shared_ptr<const HistorySnapshot> history = index_snapshot();
    // With no snapshot, the Index is an empty object.
    if (!history) return Json::object();
    const std::lock_guard guard(history->derived_lock);
    return *history->index;
}

std::shared_ptr<const std::string> OBSState::index_text() const {
    // The fallback text "{}" matches the empty object that load_index returns.
    static const auto no_index = std::make_shared<const std::string>("{}");
    const std::shared_ptr<const HistorySnapshot> history = index_snapshot();
    if (!history) return no_index;
    const std::lock_guard guard(history->derived_lock);
    if (!history->index_text) history->index_text = std::make_shared<const std::string>(dump_json_strict(*history->index));
    return history->index_text;
}

// The protocol is worked out from the bag even when no run is active. The history summary is
// reloaded from its file on every call.
Json OBSState::combine_status() const {
    static const Json no_history = Json::object();
    const std::shared_ptr<const HistorySnapshot> history = read_history_for_combine();
    const Json& document = history ? history->document : no_history;
    const combine::Protocol protocol = combine::protocol_for_bag(list_or_empty(document, "bag"));
    const Json run = combine_run();

    Json result;
    // Without a run, result stays null and no scoring happens.
    if (!run.is_null()) {
        const Json* run_session = find_member(run, "session_id");
        const std::optional<std::string> wanted = run_session != nullptr && run_session->is_string()
                                                      ? run_session->get<std::string>()
                                                      : std::optional<std::string>();
        // When several sessions answer to the name, the last one wins.
        const Json* session = nullptr;
        for (const Json& candidate : list_or_empty(document, "sessions")) {
            // When the run names no session, wanted is empty and nothing matches, so the run is
            // scored with no shots.
            if (wanted && session_key(candidate) == wanted) session = &candidate;
        }
        ShotRefs shots;
        if (session != nullptr) {
            for (const Json& shot : list_or_empty(*session, "shots"))
                if (shot.is_object()) shots.push_back(&shot);
        }
        // A scoring failure is logged and leaves result null; the rest of the status is still
        // returned.
        try {
            result = combine::to_json(combine::score(combine::stations_of(run), shots,
                                                     left_handed_in(document), options_.optimum_table));
        } catch (...) {
            console("[!] Could not score combine: " + error_text(std::current_exception()));
        }
    }

    // "history" is null when the summary yields nothing.
    const std::optional<combine::Summary> summary = combine::summary(combine::load(combine_history_path()));
    return Json{{"active", !run.is_null()},
                {"run", run},
                {"result", result},
                {"protocol", combine::to_json(protocol)},
                {"history", summary ? combine::to_json(*summary) : Json()}};
}

// --- range page requests ---

ApiReply OBSState::set_selected_club(const Json& club) {
    // The check runs before trimming, and the stored name is trimmed, so " 7i " is accepted and
    // stored as "7i".
    if (!club.is_string() || is_blank(club.get_ref<const std::string&>()))
        return error_reply("club must be a non-empty string");
    const std::string name = trim(club.get_ref<const std::string&>());

    // The name must match a bag entry exactly, including case. With no readable bag, the club list
    // is empty, so every club is refused.
    const Json bag = load_bag();
    bool in_bag = false;
    for (const Json& entry : bag.at("clubs")) {
        if (entry.at("name") == name) in_bag = true;
    }
    if (!in_bag) return error_reply("club not in bag");

    {
        // The pick is stored before listeners run, so a listener calling selected_club sees the
        // new value.
        const std::lock_guard guard(lock_);
        selected_club_ = name;
    }
    // Listeners are copied under their lock and called without it. A listener can then add
    // listeners or call back in without deadlocking, and the shared pointers keep each one alive
    // during the call.
    decltype(club_listeners_) listeners;
    {
        const std::lock_guard guard(listeners_lock_);
        listeners = club_listeners_;
    }
    notify_all(listeners, "Club", [&](const ClubListener& listener) { listener(name); });
    // Clients are told only after every listener has returned.
    broadcast(Json{{"type", "club"}, {"club", name}});
    return {Json{{"status", "ok"}, {"club", name}}, 200};
}

// "start" builds a run, and "end" leaves run null, which clears any active run. Any other value,
// including a non-string, is refused.
ApiReply OBSState::set_combine(const Json& action) {
    Json run;
    if (action == "start") {
        static const Json no_history = Json::object();
        const std::shared_ptr<const HistorySnapshot> history = read_history_for_combine();
        const Json& document = history ? history->document : no_history;
        const combine::Protocol protocol = combine::protocol_for_bag(list_or_empty(document, "bag"));
        // When the bag cannot support a combine, the protocol's own reason is reported if it gives
        // one.
        if (protocol.stations.empty())
            return error_reply(protocol.reason.value_or("Combine needs more clubs"));

        Json stations = Json::array();
        for (const combine::Station& station : protocol.stations)
            stations.push_back(combine::to_json(station));

        // The desktop tags and scores its active session, so the run names that one; the file's
        // last session only stands in while the desktop has published nothing.
        std::optional<std::string> session_id;
        {
            const std::lock_guard guard(lock_);
            session_id = active_session_;
        }
        // Without a published session, the file's last session is used. If that session has no key
        // either, session_id becomes null.
        if (!session_id) {
            const Json& sessions = list_or_empty(document, "sessions");
            if (!sessions.empty()) session_id = session_key(sessions.back());
        }
        run =
            Json{{"stations", std::move(stations)}, {"session_id", session_id ? Json(*session_id) : Json()}};
    } else if (action != "end") {
        return error_reply("action must be start or end");
    }

    {
        const std::lock_guard guard(lock_);
        // A null run clears the stored one, so combine_run reports null after "end".
        combine_run_ = run.is_null() ? std::nullopt : std::optional<Json>(run);
    }
    decltype(combine_listeners_) listeners;
    {
        const std::lock_guard guard(listeners_lock_);
        listeners = combine_listeners_;
    }
    // Listeners receive null on "end".
    notify_all(listeners, "Combine", [&](const CombineListener& listener) { listener(run); });
    const bool active = !run.is_null();
    broadcast(Json{{"type", "combine"}, {"active", active}, {"run", run}});
    return {Json{{"status", "ok"}, {"active", active}, {"run", run}}, 200};
}

std::optional<std::string> OBSState::selected_club() const {
    const std::lock_guard guard(lock_);
    return selected_club_;
}

Json OBSState::combine_run() const {
    const std::lock_guard guard(lock_);
    return combine_run_ ? *combine_run_ : Json();
}

// An empty string counts as no session, so set_combine falls back to the file's last session.
void OBSState::publish_active_session(std::optional<std::string> id_or_name) {
    if (id_or_name && id_or_name->empty()) id_or_name.reset();
    const std::lock_guard guard(lock_);
    active_session_ = std::move(id_or_name);
}

// --- shots ---

void OBSState::push_shot(const Json& shot) {
    // The shot is held as a shared const pointer, so on_capture_done can compare pointer identity
    // to tell whether it is still the latest.
    auto record = std::make_shared<const Json>(shot);
    {
        const std::lock_guard guard(lock_);
        latest_shot_ = record;
    }
    // A capture runs only with a pressure manager. The callback holds the record pointer and this,
    // so this object has to outlive any pending capture.
    if (options_.pressure_manager != nullptr) {
        capture_shot_pressure(*options_.pressure_manager, *record,
                              [this, record](const std::optional<std::string>& trace_id, const Json& frames) {
                                  on_capture_done(record, trace_id, frames);
                              });
    }
    // Clients get the aim-corrected copy, while latest_shot_ keeps the native values.
    broadcast(Json{{"type", "shot"}, {"data", aim_corrected(*record)}});
}

void OBSState::on_capture_done(const std::shared_ptr<const Json>& record,
                               const std::optional<std::string>& trace_id, const Json& frames) {
    // The stored record is const, so the trace goes onto a copy.
    auto with_trace = std::make_shared<Json>(*record);
    (*with_trace)["pressure_trace"] = frames;
    {
        // A newer shot has taken the place meanwhile: it is never replaced by an older one.
        const std::lock_guard guard(lock_);
        if (latest_shot_ == record) latest_shot_ = std::move(with_trace);
    }
    // Clients get the trace even when a newer shot has taken over; shot_id is null when the
    // capture gave no id.
    broadcast(
        Json{{"type", "shot_pressure"}, {"shot_id", trace_id ? Json(*trace_id) : Json()}, {"trace", frames}});

    decltype(trace_listeners_) listeners;
    {
        const std::lock_guard guard(listeners_lock_);
        listeners = trace_listeners_;
    }
    notify_all(listeners, "Pressure trace",
               [&](const TraceListener& listener) { listener(trace_id, frames); });
}

Json OBSState::latest_shot() const {
    const std::lock_guard guard(lock_);
    // Null before the first shot.
    return latest_shot_ ? *latest_shot_ : Json();
}

// --- aim ---

double OBSState::aim_offset() {
    // The generation is noted so that a recalibration during the file read can be detected
    // afterwards.
    std::uint64_t generation = 0;
    {
        const std::lock_guard guard(lock_);
        if (cached_aim_offset_) return *cached_aim_offset_;
        generation = aim_generation_;
    }
    // Read outside the lock: two threads may both read the file once, which is harmless.
    const double offset = load_aim_offset(options_.aim_file);
    const std::lock_guard guard(lock_);
    // A recalibration that arrived during the read wins; this value is already stale.
    if (aim_generation_ == generation) cached_aim_offset_ = offset;
    return offset;
}

// Bumping the generation also makes any cached shot text stale and stops an in-flight read from
// caching its result.
void OBSState::invalidate_aim_cache() {
    const std::lock_guard guard(lock_);
    cached_aim_offset_.reset();
    ++aim_generation_;
}

Json OBSState::aim_corrected(const Json& shot) {
    // A null or empty shot is passed through without reading the aim file.
    if (shot.is_null() || shot.empty()) return shot;
    const double offset = aim_offset();
    // A zero offset skips apply_aim and returns the shot unchanged.
    if (offset == 0.0) return shot;
    return apply_aim(shot, offset);
}

Json OBSState::latest_shot_for_display() {
    return aim_corrected(latest_shot());
}

// The cached text is reused only while both the stored shot pointer and the aim generation match.
// When a capture swaps in the traced copy, the pointer changes and the text is rebuilt with
// pressure_trace.
std::shared_ptr<const std::string> OBSState::latest_shot_text() {
    std::shared_ptr<const Json> shot;
    std::uint64_t generation = 0;
    {
        const std::lock_guard guard(lock_);
        if (shot_text_ && shot_text_source_ == latest_shot_ && shot_text_generation_ == aim_generation_)
            return shot_text_;
        shot = latest_shot_;
        generation = aim_generation_;
    }
    // Before the first shot the text is "{}".
    auto text = std::make_shared<const std::string>(dump_json_strict(shot ? aim_corrected(*shot) : Json::object()));
    const std::lock_guard guard(lock_);
    // Kept only when neither the shot nor the aim changed while it was made.
    if (latest_shot_ == shot && aim_generation_ == generation) {
        shot_text_ = text;
        shot_text_source_ = std::move(shot);
        shot_text_generation_ = generation;
    }
    return text;
}

// --- listeners and broadcasting ---

void OBSState::add_trace_listener(TraceListener listener) {
    const std::lock_guard guard(listeners_lock_);
    // Stored as shared pointers, so the copies taken when notifying stay valid while more
    // listeners are added.
    trace_listeners_.push_back(std::make_shared<const TraceListener>(std::move(listener)));
}

void OBSState::add_club_listener(ClubListener listener) {
    const std::lock_guard guard(listeners_lock_);
    club_listeners_.push_back(std::make_shared<const ClubListener>(std::move(listener)));
}

void OBSState::add_combine_listener(CombineListener listener) {
    const std::lock_guard guard(listeners_lock_);
    combine_listeners_.push_back(std::make_shared<const CombineListener>(std::move(listener)));
}

void OBSState::set_broadcast_sink(BroadcastSink sink) {
    // An empty function is stored as nullptr, so broadcast returns without calling anything.
    auto shared = sink ? std::make_shared<const BroadcastSink>(std::move(sink)) : nullptr;
    const std::lock_guard guard(sink_lock_);
    sink_ = std::move(shared);
}

void OBSState::broadcast(const Json& message) const {
    // The sink is copied under its lock and called with no lock held, so a slow sink never blocks
    // set_broadcast_sink or other broadcasts.
    std::shared_ptr<const BroadcastSink> sink;
    {
        const std::lock_guard guard(sink_lock_);
        sink = sink_;
    }
    if (!sink) return;
    // A broadcast runs on whichever thread caused it, the pressure worker's among them: a
    // failing sink must not end that thread.
    try {
        (*sink)(message);
    } catch (...) {
        console("[!] Broadcast error: " + error_text(std::current_exception()));
    }
}

} // namespace twk::overlay
