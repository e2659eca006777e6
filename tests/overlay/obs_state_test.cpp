/*
 * Exercises OBSState against real files in a temporary folder, covering layout load and save,
 * choice of assets folder, reading the club bag from session history, the history cache, range
 * club picks, combine runs and their status, the computed index, aim correction, shots with
 * pressure capture, and broadcasting. Most tests build an Overlay fixture, which points every path
 * option into its TempDir and records each broadcast message under a mutex. They then drive the
 * state through its public calls and compare replies, returned JSON, console text and recorded
 * messages. Listener tests register a throwing listener before a recording one, to show that a
 * failing listener is logged and the next one still runs. Shot tests step a PressureManager by
 * hand on a fake clock, so a capture finishes only when the test calls Boards::run.
 */
#include "analytics/aim.h"
#include "analytics/combine.h"
#include "core/atomic_file.h"
#include "overlay/obs_state.h"
#include "pressure/manager/pressure_manager.h"
#include "records/shot_record.h"
#include "support/analytics_fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace twk {
namespace {

namespace fs = std::filesystem;
using overlay::ApiReply;
using overlay::AssetsPlaces;
using overlay::BuildKind;
using overlay::OBSState;
using overlay::OBSStateOptions;
using testing::console_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Builds a bag array with one club per name; every club gets the same category and loft, so
// entries differ only by name.
Json bag_of(const std::vector<std::string>& names) {
    Json bag = Json::array();
    for (const std::string& name : names)
        bag.push_back(Json{{"name", name}, {"category", "Irons"}, {"loft_deg", 33.0}});
    return bag;
}

// Builds a session whose name is derived from its id, so "sess_1" is named "Name of sess_1"; shots
// default to an empty array.
Json session(const std::string& id, Json shots = Json::array()) {
    return Json{{"id", id}, {"name", "Name of " + id}, {"shots", std::move(shots)}};
}

// A real state over files in a temporary folder, its broadcasts recorded.
struct Overlay {
    TempDir dir;
    // Guards sent, because the sink runs on whichever thread broadcasts; sent_of_type takes the
    // same lock.
    std::mutex sent_lock;
    std::vector<Json> sent;
    std::unique_ptr<OBSState> state;

    // Layout and aim go under config, history under data and the legacy history under program, so
    // the primary and legacy bag sources are distinct files; manager stays null unless a test
    // wants pressure capture.
    explicit Overlay(PressureManager* manager = nullptr) {
        OBSStateOptions options;
        options.layout_file = dir / "config" / "overlay_layout.json";
        options.aim_file = dir / "config" / "aim.json";
        options.history_path = dir / "data" / "tarnwick_session_history.json";
        options.legacy_history_path = dir / "program" / "tarnwick_session_history.json";
        options.pressure_manager = manager;
        state = std::make_unique<OBSState>(std::move(options));
        // The sink is installed after construction, so nothing the constructor might broadcast is
        // recorded.
        state->set_broadcast_sink([this](const Json& message) {
            const std::lock_guard guard(sent_lock);
            sent.push_back(message);
        });
    }

    // Both paths are read back from the state's own options, so they match what the state reads.
    fs::path history() const { return state->options().history_path; }
    fs::path legacy() const { return state->options().legacy_history_path; }
    // Writes the document to the primary history path only; the legacy file is untouched.
    void write_history(const Json& document) const { write_file(history(), dump_json(document)); }

    // Copies matching messages in send order while holding the lock, so a broadcast arriving
    // meanwhile cannot disturb the iteration.
    std::vector<Json> sent_of_type(const std::string& type) {
        const std::lock_guard guard(sent_lock);
        std::vector<Json> found;
        for (const Json& message : sent)
            if (message["type"] == type) found.push_back(message);
        return found;
    }
};

// --- layout ---

TEST(ObsStateLayout, CreatedOnFirstLoadAndACorruptFileIsServedAsTheDefaultUntouched) {
    Overlay o;
    const fs::path path = o.state->options().layout_file;
    // Constructing the state is enough to create the layout file.
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(o.state->load_layout(), overlay::DEFAULT_LAYOUT);

    // Truncated JSON: loading must serve the default and leave these exact bytes on disk.
    write_file(path, "{\"widgets\": ");
    Json served;
    // console_of swallows the error line printed for the unreadable file.
    console_of([&] { served = o.state->load_layout(); });
    EXPECT_EQ(served, overlay::DEFAULT_LAYOUT);
    EXPECT_EQ(read_file(path), "{\"widgets\": ");
    // A second state built from the same options must also leave the broken file as it is.
    OBSState again(o.state->options()); // a second start does not repair it either
    EXPECT_EQ(read_file(path), "{\"widgets\": ");
}

TEST(ObsStateLayout, AGoodSaveIsBroadcastAndAFailedOneKeepsTheFileAndTellsNobody) {
    Overlay o;
    const Json layout = {
        {"widgets", {{"carry", {{"x", 5}, {"y", 6}, {"w", 7}, {"h", 8}, {"visible", true}}}}}};
    // A successful save reads back equal and produces exactly one layout_update message that
    // carries the saved layout.
    ASSERT_TRUE(o.state->save_layout(layout));
    EXPECT_EQ(o.state->load_layout(), layout);
    ASSERT_EQ(o.sent.size(), 1u);
    EXPECT_EQ(o.sent[0], (Json{{"type", "layout_update"}, {"layout", layout}}));

    const std::string before = read_file(o.state->options().layout_file);
    // The 64 KiB notes string exceeds the 4096-byte file size limit set below, so this save fails
    // partway through.
    Json huge = {{"widgets", Json::object()}, {"notes", std::string(64 * 1024, 'x')}};
    bool saved = true;
    std::string console;
    {
        // The limit lives only inside this block, so reading the file back afterwards is not
        // restricted.
        testing::FileSizeLimit disk_full(4096);
        console = console_of([&] { saved = o.state->save_layout(huge); });
    }
    EXPECT_FALSE(saved);
    EXPECT_NE(console.find("[!] Error saving layout: "), std::string::npos) << console;
    // After the failed save the file still holds the earlier layout, and the message count stays
    // at one.
    EXPECT_EQ(read_file(o.state->options().layout_file), before);
    EXPECT_EQ(o.sent.size(), 1u);
}

// --- assets folder ---

TEST(ObsStateAssets, EachKindOfBuildFindsItsFolder) {
    TempDir dir;
    const fs::path program = dir / "program";
    const fs::path work = dir / "work";
    const auto make = [](const fs::path& folder, bool with_config) {
        fs::create_directories(folder);
        if (with_config) write_file(folder / "config.html", "<html></html>");
    };
    // dev() builds fresh places on each call, so every lookup sees the folders made so far; a
    // development build has no unpacked folder.
    const auto dev = [&] { return AssetsPlaces{BuildKind::development, program, work, {}}; };

    // With nothing present, program/assets is returned even though it does not exist.
    EXPECT_EQ(overlay::assets_dir_for(dev()), program / "assets"); // nothing anywhere
    // From here each step adds a candidate with higher precedence: work subfolder, then
    // work/assets, then program subfolder, then program/assets, each needing config.html.
    make(work / "tarnwick-performance-studio" / "assets", true);
    EXPECT_EQ(overlay::assets_dir_for(dev()), work / "tarnwick-performance-studio" / "assets");
    make(work / "assets", true);
    EXPECT_EQ(overlay::assets_dir_for(dev()), work / "assets");
    make(program / "assets", false); // a folder without the pages does not count
    EXPECT_EQ(overlay::assets_dir_for(dev()), work / "assets");
    make(program / "tarnwick-performance-studio" / "assets", true);
    EXPECT_EQ(overlay::assets_dir_for(dev()), program / "tarnwick-performance-studio" / "assets");
    make(program / "assets", true);
    EXPECT_EQ(overlay::assets_dir_for(dev()), program / "assets");

    const fs::path exe = dir / "installed";
    const AssetsPlaces installed{BuildKind::installed, exe, work, {}};
    fs::create_directories(exe);
    // An installed build with no assets folder falls back to the executable folder itself.
    EXPECT_EQ(overlay::assets_dir_for(installed), exe);
    // Installed builds accept folders without config.html; exe/_internal/assets beats exe, and
    // exe/assets beats both.
    make(exe / "_internal" / "assets", false);
    EXPECT_EQ(overlay::assets_dir_for(installed), exe / "_internal" / "assets");
    make(exe / "assets", false);
    EXPECT_EQ(overlay::assets_dir_for(installed), exe / "assets");

    const fs::path unpacked = dir / "unpacked";
    const AssetsPlaces extracted{BuildKind::self_extracting, program, work, unpacked};
    fs::create_directories(unpacked);
    // A self-extracting build looks only under the unpacked folder: unpacked/assets if present,
    // otherwise unpacked itself.
    EXPECT_EQ(overlay::assets_dir_for(extracted), unpacked);
    make(unpacked / "assets", false);
    EXPECT_EQ(overlay::assets_dir_for(extracted), unpacked / "assets");
}

TEST(ObsStateAssets, LookedUpAgainForEveryRequest) {
    TempDir dir;
    OBSStateOptions options;
    options.layout_file = dir / "overlay_layout.json";
    int asked = 0;
    // Each call returns a new folder named after the call count, so equal results would show
    // caching.
    options.assets_places = [&] {
        ++asked;
        return AssetsPlaces{BuildKind::installed, dir / std::to_string(asked), dir.path(), {}};
    };
    const OBSState state(std::move(options));
    // Two calls give dir/1 then dir/2, so get_assets_dir asks the callback on every call.
    EXPECT_EQ(state.get_assets_dir(), dir / "1");
    EXPECT_EQ(state.get_assets_dir(), dir / "2");
}

// --- bag ---

TEST(ObsStateBag, TheFirstReadableBagWinsReducedToItsViewKeys) {
    Overlay o;
    // With no history files the bag is an empty club list and is_left_handed is false.
    EXPECT_EQ(o.state->load_bag(), (Json{{"clubs", Json::array()}, {"is_left_handed", false}}));

    // The legacy file holds a club with only a name, while the primary history is broken, so
    // load_bag logs the primary's read error and falls through to the legacy file.
    write_file(o.legacy(), dump_json(Json{{"bag", Json::array({Json{{"name", "Old Driver"}}})}}));
    write_file(o.history(), "{ broken");
    Json bag;
    std::string console = console_of([&] { bag = o.state->load_bag(); });
    EXPECT_NE(console.find("[!] Error reading bag from " + o.history().string() + ": "), std::string::npos)
        << console;
    // Missing text fields come back as empty strings and a missing loft as null.
    EXPECT_EQ(
        bag["clubs"],
        Json::array({Json{
            {"name", "Old Driver"}, {"category", ""}, {"brand", ""}, {"model", ""}, {"loft_deg", nullptr}}}));

    // Only name, category, brand, model and loft_deg are kept (lie and shaft are dropped), and
    // entries with an empty name, a bare string or no name are skipped.
    o.write_history(
        Json{{"is_left_handed", true},
             {"bag", Json::array({Json{{"name", "7 Iron"},
                                       {"category", "Irons"},
                                       {"brand", "Acme"},
                                       {"model", "X1"},
                                       {"loft_deg", 34.5},
                                       {"lie_deg", 62.5},
                                       {"shaft", "Steel"}},
                                  Json{{"name", ""}}, Json("PW"), Json{{"category", "Wedges"}}})}});
    bag = o.state->load_bag();
    EXPECT_EQ(bag, (Json{{"clubs", Json::array({Json{{"name", "7 Iron"},
                                                     {"category", "Irons"},
                                                     {"brand", "Acme"},
                                                     {"model", "X1"},
                                                     {"loft_deg", 34.5}}})},
                         {"is_left_handed", true}}));

    // A file whose bag holds no usable club does not hide the next one.
    o.write_history(Json{{"bag", Json::array({Json{{"name", ""}}})}});
    // The primary bag has no usable club, so the legacy file's club is served again.
    EXPECT_EQ(o.state->load_bag()["clubs"][0]["name"], "Old Driver");
}

TEST(ObsStateHistoryCache, AFileIsParsedOncePerVersionAndEverySaveIsSeenAtOnce) {
    TempDir dir;
    const fs::path path = dir / "tarnwick_session_history.json";
    overlay::HistoryCache cache;
    // Reading a file that does not exist throws rather than returning an empty document.
    EXPECT_THROW(cache.read(path), std::exception);

    atomic_write_text(path, R"({"bag": [{"name": "PW"}]})");
    const auto first = cache.read(path);
    // A second read of an unchanged file must return the same parsed result as the first.
    EXPECT_EQ(cache.read(path), first) << "an unchanged file is parsed again";
    // The desktop's saves replace the file; equal sizes within the same clock tick still count.
    for (const char* club : {"SW", "LW", "GW", "AW"}) {
        // Every club name has two letters, so each rewrite has the same size as the last; the read
        // must still see the new name.
        atomic_write_text(path, std::string(R"({"bag": [{"name": ")") + club + R"("}]})");
        EXPECT_EQ(cache.read(path)->document["bag"][0]["name"], club);
    }
    // A file that does not parse is not kept: once mended it is read again.
    atomic_write_text(path, R"({"bag": [{"name": "PW"})");
    // Truncated JSON throws on read.
    EXPECT_THROW(cache.read(path), std::exception);
    atomic_write_text(path, R"({"bag": [{"name": "9i"}]})");
    EXPECT_EQ(cache.read(path)->document["bag"][0]["name"], "9i");
}

// --- range club pick ---

TEST(ObsStateClubPick, ATrimmedBagClubIsAcceptedAndTold) {
    Overlay o;
    o.write_history(Json{{"bag", bag_of({"Driver", "7 Iron"})}});
    std::vector<std::string> heard;
    // The first listener throws; the pick must still succeed, log the error and reach the second
    // listener.
    o.state->add_club_listener([](const std::string&) { throw std::runtime_error("queue closed"); });
    o.state->add_club_listener([&](const std::string& club) { heard.push_back(club); });

    ApiReply reply;
    // Surrounding spaces are trimmed before matching the bag, and the reply, the stored selection,
    // the listener and the broadcast all carry the trimmed name.
    const std::string console = console_of([&] { reply = o.state->set_selected_club(Json(" 7 Iron ")); });
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.payload, (Json{{"status", "ok"}, {"club", "7 Iron"}}));
    EXPECT_EQ(o.state->selected_club(), "7 Iron");
    EXPECT_EQ(heard, std::vector<std::string>{"7 Iron"});
    EXPECT_NE(console.find("[!] Club listener error: queue closed"), std::string::npos) << console;
    EXPECT_EQ(o.sent_of_type("club"), std::vector<Json>{(Json{{"type", "club"}, {"club", "7 Iron"}})});
}

TEST(ObsStateClubPick, ARejectedPickChangesNothingAndTellsNobody) {
    Overlay o;
    int heard = 0;
    o.state->add_club_listener([&](const std::string&) { ++heard; });
    struct Case {
        Json club;
        std::string message;
    };
    // Matching is case-sensitive ("7 iron" fails), non-strings and null are refused, and a string
    // of only spaces counts as empty.
    const Case cases[] = {
        {Json("7 Iron"), "club not in bag"}, // no history file, so no bag
        {Json(7), "club must be a non-empty string"},
        {Json(nullptr), "club must be a non-empty string"},
        {Json("   "), "club must be a non-empty string"},
        {Json("7 iron"), "club not in bag"},
        {Json("Putter"), "club not in bag"},
    };
    for (const Case& c : cases) {
        const ApiReply reply = o.state->set_selected_club(c.club);
        EXPECT_EQ(reply.status, 400) << c.club;
        EXPECT_EQ(reply.payload, (Json{{"status", "error"}, {"message", c.message}})) << c.club;
        // After the first case the bag is written, so the later cases fail on their value, not on
        // a missing file.
        if (c.club == "7 Iron") o.write_history(Json{{"bag", bag_of({"Driver", "7 Iron"})}});
    }
    // No rejected pick reaches a listener, sets a selection or broadcasts.
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(o.state->selected_club());
    EXPECT_TRUE(o.sent.empty());
}

// --- combine ---

// Swings of one station, tagged the way intake tags them.
Json tagged_swings(int count, int seed, const std::string& role = "mid") {
    // Ball speed cycles 110, 111, 112 and carry cycles 160 to 163, each shot with its own seed,
    // and every shot is tagged with the station role that combine scoring counts it under.
    Json shots = Json::array();
    for (int i = 0; i < count; ++i) {
        Json shot = testing::spec_shot(
            {.club = "7 Iron", .ball_mph = 110.0 + (i % 3), .carry = 160.0 + i % 4}, seed + i);
        shot["combine_station"] = role;
        shots.push_back(std::move(shot));
    }
    return shots;
}

TEST(ObsStateCombine, ADriverOnlyBagOrABadActionIsRefusedAndNothingChanges) {
    Overlay o;
    int heard = 0;
    o.state->add_combine_listener([&](const Json&) { ++heard; });
    ApiReply reply = o.state->set_combine(Json("start")); // no history at all
    EXPECT_EQ(reply.status, 400);
    // Without a history there is no bag, so start is refused with the no-protocol reason.
    EXPECT_EQ(reply.payload["message"], combine::NO_PROTOCOL_REASON);

    // A bag holding only a driver still cannot form a protocol.
    o.write_history(Json{{"bag", bag_of({"Driver"})}, {"sessions", Json::array({session("sess_1")})}});
    reply = o.state->set_combine(Json("start"));
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.payload, (Json{{"status", "error"}, {"message", combine::NO_PROTOCOL_REASON}}));

    // Only lowercase "start" and "end" are accepted; other strings, null and numbers give the same
    // error.
    for (const Json& action : {Json("begin"), Json(nullptr), Json(1), Json("START")}) {
        reply = o.state->set_combine(action);
        EXPECT_EQ(reply.status, 400) << action;
        EXPECT_EQ(reply.payload, (Json{{"status", "error"}, {"message", "action must be start or end"}}))
            << action;
    }
    // Refused requests notify no listener, broadcast nothing and leave no run.
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(o.sent.empty());
    EXPECT_TRUE(o.state->combine_run().is_null());
}

TEST(ObsStateCombine, TheRunNamesTheDesktopsActiveSessionAndIsScoredOnIt) {
    Overlay o;
    // Three sessions: the desktop works in the first (as after a start), the file's last differs.
    o.write_history(Json{{"bag", bag_of({"PW", "7 Iron", "Driver"})},
                         {"sessions", Json::array({session("sess_100_1", tagged_swings(4, 10)),
                                                   session("sess_90", tagged_swings(2, 40)),
                                                   session("sess_100_3", tagged_swings(1, 70))})}});
    std::vector<Json> heard;
    o.state->add_combine_listener([](const Json&) { throw std::runtime_error("listener broke"); });
    o.state->add_combine_listener([&](const Json& run) { heard.push_back(run); });

    // Nothing published yet: the file's last session stands in.
    ApiReply reply;
    // No session has been published yet, so the run names the file's last session, sess_100_3.
    std::string console = console_of([&] { reply = o.state->set_combine(Json("start")); });
    EXPECT_NE(console.find("[!] Combine listener error: listener broke"), std::string::npos) << console;
    ASSERT_EQ(reply.status, 200);
    // The expected stations are short, mid and long, holding PW, 7 Iron and Driver.
    const Json stations =
        Json::array({Json{{"role", "short"}, {"club", "PW"}}, Json{{"role", "mid"}, {"club", "7 Iron"}},
                     Json{{"role", "long"}, {"club", "Driver"}}});
    EXPECT_EQ(reply.payload, (Json{{"status", "ok"},
                                   {"active", true},
                                   {"run", {{"stations", stations}, {"session_id", "sess_100_3"}}}}));

    // After publishing sess_100_1, a second start names it; heard holds two runs because the first
    // start also notified listeners.
    o.state->publish_active_session("sess_100_1");
    reply = o.state->set_combine(Json("start"));
    const Json run = {{"stations", stations}, {"session_id", "sess_100_1"}};
    EXPECT_EQ(reply.payload["run"], run);
    EXPECT_EQ(o.state->combine_run(), run);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], run);
    EXPECT_EQ(o.sent_of_type("combine").back(), (Json{{"type", "combine"}, {"active", true}, {"run", run}}));

    // Status joins the run, the protocol, an in-progress result and a history summary; with no
    // combine history file the summary is null.
    const Json status = o.state->combine_status();
    EXPECT_EQ(status["active"], true);
    EXPECT_EQ(status["run"], run);
    EXPECT_EQ(status["protocol"]["stations"], stations);
    EXPECT_EQ(status["result"]["status"], "in_progress");
    // Only the active session is scored, so mid counts its own four swings and none of the other
    // sessions' three.
    EXPECT_EQ(status["result"]["stations"][1]["counted"], 4); // the active session's four swings
    EXPECT_EQ(status["result"]["stations"][0]["counted"], 0);
    EXPECT_TRUE(status["history"].is_null());

    // Ending clears the run: the reply carries a null run, listeners receive null, and status
    // shows no result and active false.
    reply = o.state->set_combine(Json("end"));
    EXPECT_EQ(reply.payload, (Json{{"status", "ok"}, {"active", false}, {"run", nullptr}}));
    EXPECT_TRUE(heard.back().is_null());
    EXPECT_TRUE(o.state->combine_status()["result"].is_null());
    EXPECT_EQ(o.state->combine_status()["active"], false);
}

TEST(ObsStateCombine, StatusNamesTheLastOfSeveralMatchingSessionsAndSummarisesTheHistory) {
    Overlay o;
    // Two sessions match "twin", the first by id and the second only by name; status must count
    // the last match's two swings, not the first's five.
    o.write_history(
        Json{{"bag", bag_of({"PW", "7 Iron"})},
             {"sessions", Json::array({session("twin", tagged_swings(5, 10)),
                                       Json{{"name", "twin"}, {"shots", tagged_swings(2, 30)}}})}});
    // The combine history sits beside the session history; the summary gives the run count, the
    // last entry as latest and the highest score as best, here 55.5 and 60.
    write_file(o.history().parent_path() / COMBINE_HISTORY_NAME,
               dump_json(Json::array(
                   {Json{{"date", "2024-03-01T10:00:00"}, {"session_id", "a"}, {"score", 60.0}},
                    Json{{"date", "2024-04-01T10:00:00"}, {"session_id", "b"}, {"score", 55.5}}})));
    o.state->publish_active_session("twin");
    ASSERT_EQ(o.state->set_combine(Json("start")).status, 200);
    const Json status = o.state->combine_status();
    EXPECT_EQ(status["result"]["stations"][1]["counted"], 2);
    EXPECT_EQ(status["history"], (Json{{"runs", 2},
                                       {"latest", 55.5},
                                       {"latest_date", "2024-04-01T10:00:00"},
                                       {"best", 60.0},
                                       {"best_date", "2024-03-01T10:00:00"}}));

    // An unreadable history: the protocol of an empty bag, and the line that says why.
    write_file(o.history(), "not json");
    Json broken;
    const std::string console = console_of([&] { broken = o.state->combine_status(); });
    // The unreadable session history is logged, scoring falls back to an empty bag, and mid counts
    // zero.
    EXPECT_NE(console.find("[!] Could not read session history: "), std::string::npos) << console;
    EXPECT_EQ(broken["protocol"]["reason"], combine::NO_PROTOCOL_REASON);
    EXPECT_EQ(broken["result"]["stations"][1]["counted"], 0);
}

// --- Index ---

TEST(ObsStateIndex, ComputedFromEverySessionWithClubCardsAtTheTop) {
    Overlay o;
    // No history file gives an empty object rather than a status.
    EXPECT_EQ(o.state->load_index(), Json::object()); // no file

    const std::vector<Json> shots = testing::realistic_bag_history(40);
    // Shots alternate between two sessions, so a complete index needs both of them.
    Json first = Json::array();
    Json second = Json::array();
    for (size_t i = 0; i < shots.size(); ++i)
        (i % 2 == 0 ? first : second).push_back(shots[i]);
    // The older form, a bare list of sessions, is read too.
    o.write_history(Json::array({session("a", first), session("b", second), Json("junk")}));
    const Json index = o.state->load_index();
    ASSERT_TRUE(index.contains("status")) << index;
    EXPECT_EQ(index["status"], "available");
    ASSERT_TRUE(index["clubs"].contains("7 Iron"));
    // Each club card appears both under clubs and at the top level under the club's name.
    EXPECT_EQ(index["7 Iron"], index["clubs"]["7 Iron"]);
    EXPECT_TRUE(index["score"].is_number());

    // Sessions without any shots give an empty index.
    o.write_history(Json{{"sessions", Json::array({session("empty")})}});
    EXPECT_EQ(o.state->load_index(), Json::object());

    // A history that does not parse gives an empty index and a logged error naming the file.
    write_file(o.history(), "[{");
    Json broken;
    const std::string console = console_of([&] { broken = o.state->load_index(); });
    EXPECT_EQ(broken, Json::object());
    EXPECT_NE(console.find("[!] Error computing index from " + o.history().string() + ": "),
              std::string::npos)
        << console;
}

// --- aim ---

TEST(ObsStateAim, TheOffsetIsCachedUntilInvalidatedAndOnlyCopiesAreCorrected) {
    Overlay o;
    const fs::path aim = o.state->options().aim_file;
    const Json shot = testing::make_shot(3);
    // With no aim file the offset is zero and the shot comes back unchanged.
    EXPECT_EQ(o.state->aim_offset(), 0.0);
    EXPECT_EQ(o.state->aim_corrected(shot), shot);

    // The new offset stays hidden until invalidate_aim_cache clears the cached value.
    save_aim_offset(2.0, aim);
    EXPECT_EQ(o.state->aim_offset(), 0.0); // still the cached value
    o.state->invalidate_aim_cache();
    EXPECT_EQ(o.state->aim_offset(), 2.0);
    EXPECT_EQ(o.state->aim_corrected(shot), apply_aim(shot, 2.0));
    // Null and an empty object pass through aim correction unchanged.
    EXPECT_TRUE(o.state->aim_corrected(Json()).is_null());
    EXPECT_EQ(o.state->aim_corrected(Json::object()), Json::object());

    // latest_shot keeps the raw shot, while the display copy and the shot broadcast carry the
    // corrected one; the differing horizontal launch angle shows the broadcast really was
    // corrected.
    o.state->push_shot(shot);
    EXPECT_EQ(o.state->latest_shot(), shot);
    EXPECT_EQ(o.state->latest_shot_for_display(), apply_aim(shot, 2.0));
    const std::vector<Json> broadcast = o.sent_of_type("shot");
    ASSERT_EQ(broadcast.size(), 1u);
    EXPECT_EQ(broadcast[0]["data"], apply_aim(shot, 2.0));
    EXPECT_NE(broadcast[0]["data"]["horizontal_launch_angle_degrees"],
              shot["horizontal_launch_angle_degrees"]);
}

// --- shots and their capture ---

// The real manager on its simulator board, the worker driven by hand on a stepped clock.
struct Boards {
    TempDir dir;
    // Shared with the clock lambdas given to the manager, so advances made by run are seen through
    // every copy of the clock.
    std::shared_ptr<double> now = std::make_shared<double>(1000.0);
    std::unique_ptr<PressureManager> manager;

    Boards() {
        // wait does nothing, so the worker never sleeps on real time.
        BoardClock clock{.now = [now = now] { return *now; }, .wait = [](std::chrono::milliseconds) {}};
        PressureManagerOptions options;
        options.calibration_file = dir / "wbb_calibration.json";
        BoardAccess access;
        access.clock = clock;
        options.backends = pressure_backends_over(std::move(access));
        // No real boards are ever found; data comes from the simulator enabled below.
        options.backends.enumerate = [] { return std::vector<BoardId>{}; };
        options.clock = clock;
        // With no worker thread, only worker_pass calls made by the test move the manager forward.
        options.start_worker = false;
        manager = std::make_unique<PressureManager>(std::move(options));
        manager->set_simulator(true);
        // Fifty passes of 0.033 s move the clock from 1000 to 1001.65 before any test shot.
        run(50);
    }

    void run(int passes) {
        for (int i = 0; i < passes; ++i) {
            *now += 0.033;
            manager->worker_pass();
        }
    }
};

// Declared after the boards, so the state goes first and no capture outlives it.
struct OverlayWithBoards {
    Boards boards;
    Overlay overlay{boards.manager.get()};
};

TEST(ObsStateShots, ACompletedCaptureReachesTheLatestShotTheOverlaysAndTheListeners) {
    OverlayWithBoards w;
    Overlay& o = w.overlay;
    std::vector<std::pair<std::optional<std::string>, size_t>> heard;
    // Throws an int rather than a std::exception, which the state logs as "unexpected error"
    // before calling the next listener.
    o.state->add_trace_listener([](const std::optional<std::string>&, const Json&) { throw 42; });
    o.state->add_trace_listener([&](const std::optional<std::string>& id, const Json& frames) {
        heard.emplace_back(id, frames.size());
    });

    const Json shot = testing::make_shot(21);
    o.state->push_shot(shot);
    ASSERT_EQ(o.sent_of_type("shot").size(), 1u);
    EXPECT_EQ(o.sent_of_type("shot")[0]["data"], shot);
    EXPECT_EQ(o.state->latest_shot(), shot);

    std::string console;
    // Steps one pass at a time, up to 400 passes, until the pressure message arrives, gathering
    // the console output of every pass.
    for (int i = 0; i < 400 && o.sent_of_type("shot_pressure").empty(); ++i)
        console += console_of([&] { w.boards.run(1); });
    const std::vector<Json> pressure = o.sent_of_type("shot_pressure");
    ASSERT_EQ(pressure.size(), 1u);
    // The pressure message is keyed by the shot's trace id.
    EXPECT_EQ(pressure[0]["shot_id"], *shot_trace_id(shot));
    ASSERT_TRUE(pressure[0]["trace"].is_array());
    EXPECT_FALSE(pressure[0]["trace"].empty());

    // The finished trace is merged into the stored latest shot as pressure_trace, and the manager
    // holds the same trace.
    Json expected = shot;
    expected["pressure_trace"] = pressure[0]["trace"];
    EXPECT_EQ(o.state->latest_shot(), expected);
    ASSERT_TRUE(w.boards.manager->last_shot_trace());
    EXPECT_EQ(*w.boards.manager->last_shot_trace(), pressure[0]["trace"]);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, shot_trace_id(shot));
    EXPECT_EQ(heard[0].second, pressure[0]["trace"].size());
    EXPECT_NE(console.find("[!] Pressure trace listener error: unexpected error"), std::string::npos)
        << console;
}

TEST(ObsStateShots, ASecondShotDuringACaptureTakesItsPlace) {
    OverlayWithBoards w;
    Overlay& o = w.overlay;
    const Json first = testing::make_shot(1);
    const Json second = testing::make_shot(2);
    o.state->push_shot(first);
    // Sixty passes move the clock about 1.98 s while the first capture is under way; the second
    // shot takes its place, so the only pressure message is for the second shot.
    w.boards.run(60);
    o.state->push_shot(second);
    w.boards.run(400);

    const std::vector<Json> pressure = o.sent_of_type("shot_pressure");
    ASSERT_EQ(pressure.size(), 1u);
    EXPECT_EQ(pressure[0]["shot_id"], *shot_trace_id(second));
    const Json latest = o.state->latest_shot();
    EXPECT_EQ(latest["shotId"], second["shotId"]);
    // Both shots were broadcast, but the latest shot is the second and carries the trace.
    EXPECT_TRUE(latest.contains("pressure_trace"));
    EXPECT_EQ(o.sent_of_type("shot").size(), 2u);
}

TEST(ObsStateShots, AShotWithoutIdsCarriesANullShotIdAndNoBoardsMeansNoCapture) {
    OverlayWithBoards w;
    Overlay& o = w.overlay;
    Json shot = testing::make_shot(5);
    // Without shotId and timestamp_ns the shot has no trace id, yet the capture still completes
    // with shot_id present as JSON null.
    shot.erase("shotId");
    shot.erase("timestamp_ns");
    std::vector<std::optional<std::string>> heard;
    o.state->add_trace_listener(
        [&](const std::optional<std::string>& id, const Json&) { heard.push_back(id); });
    o.state->push_shot(shot);
    w.boards.run(400);
    const std::vector<Json> pressure = o.sent_of_type("shot_pressure");
    ASSERT_EQ(pressure.size(), 1u);
    EXPECT_TRUE(pressure[0].contains("shot_id"));
    EXPECT_TRUE(pressure[0]["shot_id"].is_null());
    EXPECT_EQ(heard, std::vector<std::optional<std::string>>{std::nullopt});

    // An overlay with no pressure manager still broadcasts the shot but never sends a pressure
    // message.
    Overlay alone;
    alone.state->push_shot(testing::make_shot(6));
    EXPECT_EQ(alone.sent_of_type("shot").size(), 1u);
    EXPECT_TRUE(alone.sent_of_type("shot_pressure").empty());
}

// --- broadcasting ---

TEST(ObsStateBroadcast, TheSinkRunsWithNoLockHeldAndNothingHappensWithoutOne) {
    TempDir dir;
    OBSStateOptions options;
    options.layout_file = dir / "overlay_layout.json";
    options.aim_file = dir / "aim.json";
    options.history_path = dir / "history.json";
    options.legacy_history_path = dir / "legacy.json";
    OBSState state(std::move(options));
    // Pushing a shot with no sink set must neither fail nor queue anything.
    state.push_shot(testing::make_shot(1)); // no sink yet: nothing to send to, nothing breaks

    // A sink that reads the state back, as the server's "init" does, would deadlock under the lock.
    std::vector<Json> seen;
    // The sink reads latest_shot and combine_run back and then replaces itself, so the expected
    // record is shot 2's id, a null run, and then only the replacement sink's "after".
    state.set_broadcast_sink([&](const Json& message) {
        seen.push_back(state.latest_shot()["shotId"]);
        seen.push_back(state.combine_run());
        state.set_broadcast_sink([&](const Json& later) { seen.push_back(later["type"]); });
        (void)message;
    });
    state.push_shot(testing::make_shot(2));
    state.broadcast(Json{{"type", "after"}});
    EXPECT_EQ(seen, (std::vector<Json>{Json(2), Json(), Json("after")}));

    // A throwing sink is logged, and the shot is still stored as the latest.
    state.set_broadcast_sink([](const Json&) { throw std::runtime_error("socket gone"); });
    const std::string console = console_of([&] { state.push_shot(testing::make_shot(3)); });
    EXPECT_NE(console.find("[!] Broadcast error: socket gone"), std::string::npos) << console;
    EXPECT_EQ(state.latest_shot()["shotId"], 3);
}

} // namespace
} // namespace twk
