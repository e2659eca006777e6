#pragma once

#include "analytics/aim.h"
#include "analytics/flight_model.h"
#include "core/json.h"
#include "core/user_data.h"
#include "overlay/history_cache.h"
#include "overlay/layout.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace twk {
class PressureManager;
}

namespace twk::overlay {

// Where the overlay pages are served from depends on how the program was shipped.
enum class BuildKind { development, installed, self_extracting };

struct AssetsPlaces {
    BuildKind build = BuildKind::development;
    // The program's own folder: the source tree in development, the executable's folder when
    // installed.
    std::filesystem::path program_dir;
    std::filesystem::path working_dir;
    // The folder a self-extracting build was unpacked into.
    std::filesystem::path unpacked_dir;
};

// The places of this process, looked at afresh on each call (the working directory may move).
AssetsPlaces process_assets_places();

// The assets folder for those places; in a development tree the first candidate holding
// config.html wins.
std::filesystem::path assets_dir_for(const AssetsPlaces& places);

// A route's answer: the JSON payload and its HTTP status.
struct ApiReply {
    Json payload;
    int status = 200;
};

struct OBSStateOptions {
    std::filesystem::path layout_file = overlay::layout_file();
    std::filesystem::path aim_file = default_aim_file();
    std::filesystem::path history_path = twk::history_path();
    // A read-only fallback for older installations that kept the history beside the program.
    std::filesystem::path legacy_history_path = bundle_dir() / HISTORY_NAME;
    // Empty: the combine history beside the session-history file.
    std::filesystem::path combine_history_path;
    std::filesystem::path optimum_table = optimum_table_path();
    // Nothing: the boards subsystem did not start, and shots go out without a capture.
    PressureManager* pressure_manager = nullptr;
    std::function<AssetsPlaces()> assets_places = process_assets_places;
};

using TraceListener = std::function<void(const std::optional<std::string>& shot_id, const Json& frames)>;
using ClubListener = std::function<void(const std::string& club)>;
using CombineListener = std::function<void(const Json& run)>;
using BroadcastSink = std::function<void(const Json& message)>;

// What the overlay server shares between its request threads, the pressure worker and the
// desktop: the layout, the last shot and its capture, the range page's club pick, the combine
// run, read-only views of the golfer's history file, and the listeners the desktop registers.
// Every operation may be called from any thread. Files are read outside the lock, and the
// broadcast sink and listeners are always called with no lock held, so a slow client or a
// listener that calls back in can never stall the others.
class OBSState {
public:
    explicit OBSState(OBSStateOptions options = {});
    OBSState(const OBSState&) = delete;
    OBSState& operator=(const OBSState&) = delete;

    // --- the layout file ---
    Json load_layout() const;
    // The layout as the strict JSON text sent to browsers.
    std::shared_ptr<const std::string> layout_text() const;
    // Written atomically; on success every overlay is told with a "layout_update".
    bool save_layout(const Json& layout);

    std::filesystem::path get_assets_dir() const;

    // --- read-only views of the session-history file, read on every call ---
    Json load_bag() const;
    Json load_index() const;
    // The same as the strict JSON text sent to browsers, kept with the version of the file, so a
    // page that polls them costs neither a parse nor an encode until the desktop saves again.
    std::shared_ptr<const std::string> bag_text() const;
    std::shared_ptr<const std::string> index_text() const;
    Json combine_status() const;

    // --- the range page's requests ---
    ApiReply set_selected_club(const Json& club);
    ApiReply set_combine(const Json& action);
    std::optional<std::string> selected_club() const;
    Json combine_run() const; // null without a run

    // The desktop's active session (its id, else its name), published on each queue poll so a
    // combine started from the range page is tagged and scored on the session the desktop uses.
    void publish_active_session(std::optional<std::string> id_or_name);

    // --- shots ---
    void push_shot(const Json& shot);
    Json latest_shot() const; // native, null before the first shot

    // --- the aim correction the overlays see ---
    double aim_offset();
    void invalidate_aim_cache();
    Json aim_corrected(const Json& shot);
    Json latest_shot_for_display();
    // That, or an empty object before the first shot, as strict JSON text; kept until the next
    // shot or aim change.
    std::shared_ptr<const std::string> latest_shot_text();

    // --- listeners: each runs on the thread that caused the event and must only hand off ---
    void add_trace_listener(TraceListener listener);
    void add_club_listener(ClubListener listener);
    void add_combine_listener(CombineListener listener);

    // --- broadcasting: the server installs the sink that queues a message to every client ---
    void set_broadcast_sink(BroadcastSink sink);
    void broadcast(const Json& message) const;

    const OBSStateOptions& options() const { return options_; }

private:
    struct LayoutVersion {
        FileIdentity identity;
        Json layout;
        std::shared_ptr<const std::string> text;
    };
    std::shared_ptr<const LayoutVersion> current_layout() const;
    // The first history file with a usable bag, its view worked out; else nothing.
    std::shared_ptr<const HistorySnapshot> bag_snapshot() const;
    // The history file the Index comes from, its Index worked out; nothing when there is none
    // or it could not be read (the Index is then an empty object).
    std::shared_ptr<const HistorySnapshot> index_snapshot() const;
    // The first history file that parses to an object, else nothing.
    std::shared_ptr<const HistorySnapshot> read_history_for_combine() const;
    std::vector<std::filesystem::path> history_paths() const;
    std::filesystem::path combine_history_path() const;
    void on_capture_done(const std::shared_ptr<const Json>& record,
                         const std::optional<std::string>& trace_id, const Json& frames);

    OBSStateOptions options_;
    HistoryCache history_cache_;

    mutable std::mutex lock_;
    std::shared_ptr<const Json> latest_shot_;
    std::optional<std::string> selected_club_;
    std::optional<Json> combine_run_;
    std::optional<std::string> active_session_;
    std::optional<double> cached_aim_offset_;
    std::uint64_t aim_generation_ = 0;
    // The last shot's display text, and the shot and aim generation it was made from.
    std::shared_ptr<const std::string> shot_text_;
    std::shared_ptr<const Json> shot_text_source_;
    std::uint64_t shot_text_generation_ = 0;

    mutable std::mutex layout_lock_;
    mutable std::shared_ptr<const LayoutVersion> layout_cache_;

    mutable std::mutex listeners_lock_;
    std::vector<std::shared_ptr<const TraceListener>> trace_listeners_;
    std::vector<std::shared_ptr<const ClubListener>> club_listeners_;
    std::vector<std::shared_ptr<const CombineListener>> combine_listeners_;

    mutable std::mutex sink_lock_;
    std::shared_ptr<const BroadcastSink> sink_;
};

} // namespace twk::overlay
