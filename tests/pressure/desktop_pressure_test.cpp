/*
 * Drives the pressure manager and the desktop pressure side together over a scripted board, a
 * manual clock and a scratch history file. Desk wires a real PressureManager with its worker
 * thread stopped. Each tick() moves the clock 33 ms, runs one worker pass and one stream poll, and
 * tests set the board's load through a shared optional. Captured traces reach the desktop through
 * the pressure trace queue, where poll_pressure_traces matches each to its shot by trace id,
 * attaches metrics, writes a gzip trace file and saves history. get_pressure_trace and
 * pressure_display_trail then read those traces back from the shot, from memory or from disk.
 */
#include "core/json.h"
#include "pressure/desktop/desktop_pressure.h"
#include "pressure/desktop/shot_capture.h"
#include "pressure/processing/trace_store.h"
#include "records/shot_record.h"
#include "helpers/gzip_codec.h"
#include "helpers/scratch.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace twk {
namespace {

using testing::ManualClock;
using testing::ManualHost;
using testing::TempDir;

// A board that reports whatever the test puts on it, stamped with the test's clock.
class ScriptedBoard : public BoardBackend {
public:
    // The load is shared with the test, which sets or clears it between ticks, and the clock is
    // held by reference.
    ScriptedBoard(ManualClock& clock, std::shared_ptr<std::optional<SensorReading>> load)
        : clock_(clock), load_(std::move(load)) {}
    void open() override { open_ = true; }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    // When closed or with no load set, the board reports nothing. Otherwise it repeats the test's
    // load stamped with the current clock time, so each read is fresh even when the load never
    // changes.
    std::optional<SensorReading> read() override {
        if (!open_ || !*load_) return std::nullopt;
        SensorReading reading = **load_;
        reading.timestamp = clock_.now();
        return reading;
    }

private:
    ManualClock& clock_;
    std::shared_ptr<std::optional<SensorReading>> load_;
    bool open_ = false;
};

// Splits each foot's weight evenly over its front and back cell, so standing(40, 40) puts 20 kg on
// every cell. The zero timestamp is replaced on each read.
SensorReading standing(double left_kg, double right_kg) {
    return SensorReading{left_kg / 2, right_kg / 2, left_kg / 2, right_kg / 2, 0.0};
}

// The real manager with its worker driven by hand over a scripted board, and the desktop's side
// on a real history file.
struct Desk {
    TempDir dir;
    ManualClock clock;
    // This is shared with each ScriptedBoard the simulator factory makes, so setting it here
    // changes what the next read returns.
    std::shared_ptr<std::optional<SensorReading>> load = std::make_shared<std::optional<SensorReading>>();
    std::unique_ptr<PressureManager> manager;
    EquipmentState equipment;
    ManualHost host;
    // This member is built from the history path, equipment and host declared above it, and
    // members initialise in declaration order. It provides the sessions, store and history that
    // the intake and the desk use.
    testing::SessionParts parts{dir / "history.json", equipment, host};
    Channels channels;
    AimCalibration aim{host, dir / "aim.json"};
    ShotIntake intake{channels, parts.store, parts.history, equipment, aim, host};
    std::unique_ptr<DesktopPressure> desk;

    Desk() {
        PressureManagerOptions options;
        options.calibration_file = dir / "wbb_calibration.json";
        options.clock = clock.board_clock();
        // The worker thread is not started. tick() calls worker_pass by hand, so each test decides
        // exactly when the board is read.
        options.start_worker = false;
        options.backends.simulator = [this] { return std::make_unique<ScriptedBoard>(clock, load); };
        options.backends.enumerate = [] { return std::vector<BoardId>{}; };
        // Real evdev and HID boards are refused with BoardError, so only the simulator can supply
        // frames.
        options.backends.evdev = [](const std::optional<std::string>&) -> std::unique_ptr<BoardBackend> {
            throw BoardError("no board here");
        };
        options.backends.hid = [](const std::optional<std::string>&) -> std::unique_ptr<BoardBackend> {
            throw BoardError("no board here");
        };
        manager = std::make_unique<PressureManager>(std::move(options));
        // Selects the simulator backend, which the factory above answers with a ScriptedBoard on
        // the shared load.
        manager->set_simulator(true);
        parts.sessions.assign({}); // each test lays out its own sessions
        // The desk reads time from the same manual clock, so frame ages move only when the test
        // advances it.
        desk = std::make_unique<DesktopPressure>(manager.get(), parts.sessions, parts.store, parts.history, intake, host,
                                                 channels.pressure_trace_queue, dir.path(),
                                                 [this] { return clock.now(); });
    }

    // One worker pass and one stream poll, 33 ms apart.
    void tick() {
        clock.advance(0.033);
        manager->worker_pass();
        desk->poll_pressure_stream();
    }

    std::filesystem::path trace_file(const std::string& id) const {
        // Gives where the trace store under the scratch directory keeps a shot's trace, so tests
        // can check what the desk wrote.
        return PressureTraceStore(dir.path()).path_for(id);
    }
};

// A short swing as the capture cuts it: address, backswing onto the trail foot, impact, then a
// finish on the lead foot past 2.5 s.
Json swing_frames() {
    Json frames = Json::array();
    // i from −20 to 30 gives 51 frames at 0.1 s steps around an impact at 500 s. pct_left swings
    // from about 40 to 60 with tanh(t), and force_bw peaks at 1.2 at t = 0.
    for (int i = -20; i <= 30; ++i) {
        const double t = i * 0.1;
        // t below −1.0 is address, below −0.2 backswing and below 0.1 impact; the rest, up to 3.0,
        // is follow-through.
        const char* phase = t < -1.0 ? "address" : t < -0.2 ? "backswing" : t < 0.1 ? "impact" : "follow_through";
        frames.push_back(Json{{"timestamp", 500.0 + t},
                              {"total_kg", 80.0},
                              {"force_bw", 1.0 + 0.2 * std::exp(-t * t)},
                              {"pct_left", 50.0 + 10.0 * std::tanh(t)},
                              {"pct_right", 50.0 - 10.0 * std::tanh(t)},
                              {"cop_x", 20.0 * std::tanh(t)},
                              {"cop_y", 0.0},
                              {"torque_nm", 40.0 * std::sin(t)},
                              {"phase", phase},
                              {"rel_time_s", t}});
    }
    return frames;
}

// Builds a session in the form the history holds, with id, name and a shots array filled in the
// given order.
Json session_with(const std::string& id, std::vector<Json> shots) {
    Json session{{"id", id}, {"name", id}, {"shots", Json::array()}};
    for (Json& shot : shots)
        session["shots"].push_back(std::move(shot));
    return session;
}

TEST(DesktopPressureStream, HistoryKeepsTimeWithThePollAndStreamingEndsAfterOneAndAHalfSeconds) {
    Desk d;
    EXPECT_FALSE(d.desk->board_is_streaming()); // no frame yet
    *d.load = standing(40, 40);
    // 250 ticks give more frames than the history keeps, so its size stops at HISTORY_MAX.
    for (int i = 0; i < 250; ++i)
        d.tick();
    EXPECT_EQ(d.desk->swing_lab_history().size(), DesktopPressure::HISTORY_MAX);
    EXPECT_TRUE(d.desk->board_is_streaming());

    // The board goes quiet: the last frame is repeated on every poll, but it ages.
    d.load->reset();
    // The manager still holds its latest frame after the board stops reporting, and each poll
    // appends it again.
    const auto last = d.manager->latest_frame();
    // At 1.4 s after that frame the board still counts as streaming, but at 1.6 s it does not. The
    // default age limit therefore lies between the two, while a limit of 2.0 s passed in still
    // accepts it.
    d.clock.advance(1.4);
    d.desk->poll_pressure_stream();
    EXPECT_EQ(d.desk->swing_lab_history().back(), last);
    EXPECT_TRUE(d.desk->board_is_streaming());
    d.clock.advance(0.2);
    d.desk->poll_pressure_stream();
    EXPECT_EQ(d.desk->swing_lab_history().back(), last);
    EXPECT_FALSE(d.desk->board_is_streaming());
    EXPECT_TRUE(d.desk->board_is_streaming(2.0));
}

TEST(DesktopPressureStream, ASetupTickRunsOnEveryPollAndAFailingOneStopsNothing) {
    Desk d;
    int ticks = 0;
    // The hook throws on every call. Both polls still add their frame, and poll_pressure_stream
    // does not let the error escape.
    d.desk->tick_setup_flow = [&] {
        ++ticks;
        throw std::runtime_error("setup flow broke");
    };
    *d.load = standing(30, 50);
    d.tick();
    d.tick();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(d.desk->swing_lab_history().size(), 2u);
}

TEST(DesktopPressureTraces, ACaptureLandsOnItsShotInAnOlderSessionAndIsStoredAsGzip) {
    Desk d;
    Json shot = testing::make_shot(1);
    // The queue item carries this trace id so the desk can find the shot in any session, not just
    // the active one.
    const std::string id = *shot_trace_id(shot);
    d.parts.sessions.push_back(session_with("first", {shot, testing::make_shot(2)}));
    d.parts.sessions.push_back(session_with("second", {testing::make_shot(3)}));
    d.parts.store.select_shot(1);

    // One poll attaches metrics and the flag to the matching shot, leaves its neighbour alone and
    // writes the trace.
    d.channels.pressure_trace_queue.put({id, swing_frames()});
    d.desk->poll_pressure_traces();

    const Json& stored = d.parts.sessions[0]["shots"][0];
    ASSERT_TRUE(stored.contains("pressure_metrics"));
    EXPECT_TRUE(stored["pressure_metrics"]["pct_left_at_finish"].is_number());
    EXPECT_EQ(stored["has_pressure_trace"], true);
    EXPECT_FALSE(d.parts.sessions[0]["shots"][1].contains("pressure_metrics"));

    // The history file on disk holds the attachment; the trace decodes with any gzip reader.
    const std::vector<Json> on_disk = testing::stored_shots(d.dir / "history.json");
    // All three shots of both sessions are saved, and the first one carries the flag.
    ASSERT_EQ(on_disk.size(), 3u);
    EXPECT_EQ(on_disk[0]["has_pressure_trace"], true);
    // The trace file is gzip-compressed JSON whose frames array holds every captured frame.
    const Json document =
        parse_json(testing::gunzip_bytes(testing::read_binary(d.trace_file(id).string())));
    EXPECT_EQ(document["frames"].size(), swing_frames().size());

    // The shot was not the one on screen (that is the active session's), so no redraw was asked.
    EXPECT_EQ(d.host.redraws, 0);
    // Reading the trace back for the shot returns all 51 frames.
    EXPECT_EQ(d.desk->get_pressure_trace(&stored)->size(), swing_frames().size());
}

TEST(DesktopPressureTraces, TheShotOnScreenIsRedrawn) {
    Desk d;
    Json shot = testing::make_shot(4);
    const std::string id = *shot_trace_id(shot);
    d.parts.sessions.push_back(session_with("only", {shot}));
    d.parts.store.select_shot(0);
    d.channels.pressure_trace_queue.put({id, swing_frames()});
    d.desk->poll_pressure_traces();
    // The matched shot is the selected one in the only session, so exactly one redraw is asked
    // for.
    EXPECT_EQ(d.host.redraws, 1);
}

TEST(DesktopPressureTraces, ItemsThatCannotBeMatchedOrHoldNothingAreDropped) {
    Desk d;
    d.parts.sessions.push_back(session_with("only", {testing::make_shot(5)}));
    // An item with no id, one with an empty frame array and one whose frames are not an array are
    // all dropped.
    d.channels.pressure_trace_queue.put({std::nullopt, swing_frames()});
    d.channels.pressure_trace_queue.put({"5", Json::array()});
    d.channels.pressure_trace_queue.put({"5", Json("not frames")});
    d.desk->poll_pressure_traces();
    // Nothing was written, so the trace folder never appeared, and the poll drained all three
    // items.
    EXPECT_FALSE(std::filesystem::exists(d.dir / "pressure_traces"));
    EXPECT_FALSE(d.parts.sessions[0]["shots"][0].contains("pressure_metrics"));
    EXPECT_EQ(d.channels.pressure_trace_queue.size(), 0u);
}

TEST(DesktopPressureTraces, ATraceOfADeletedShotIsStillStored) {
    Desk d;
    d.parts.sessions.push_back(session_with("only", {testing::make_shot(6)}));
    // No shot has this id, yet the trace is written to disk and no error is shown.
    d.channels.pressure_trace_queue.put({"gone-shot", swing_frames()});
    d.desk->poll_pressure_traces();
    EXPECT_TRUE(std::filesystem::exists(d.trace_file("gone-shot")));
    EXPECT_FALSE(d.parts.sessions[0]["shots"][0].contains("pressure_metrics"));
    EXPECT_TRUE(d.host.scripted.errors.empty());
}

TEST(DesktopPressureTraces, AnUnwritableTraceFolderKeepsTheMetricsAndSaysSo) {
    Desk d;
    Json shot = testing::make_shot(7);
    const std::string id = *shot_trace_id(shot);
    d.parts.sessions.push_back(session_with("only", {shot}));
    // A plain file where the trace folder would go makes the trace write fail.
    testing::write_file(d.dir / "pressure_traces", "a file where the folder should be");
    d.channels.pressure_trace_queue.put({id, swing_frames()});
    d.desk->poll_pressure_traces();
    const Json& stored = d.parts.sessions[0]["shots"][0];
    // The metrics are still attached and saved to history, but the flag stays off because there is
    // no file to load.
    EXPECT_TRUE(stored.contains("pressure_metrics"));
    EXPECT_FALSE(stored.contains("has_pressure_trace"));
    EXPECT_TRUE(testing::stored_shots(d.dir / "history.json")[0].contains("pressure_metrics"));
    d.host.advance(0); // the dialog comes on the next turn of the event loop
    ASSERT_EQ(d.host.scripted.errors.size(), 1u);
    // The error shown names TRACE_NOT_SAVED.
    EXPECT_NE(d.host.scripted.errors[0].find(DesktopPressure::TRACE_NOT_SAVED), std::string::npos);
}

TEST(DesktopPressureTraces, TheLeastRecentlyUsedOfThirteenTracesIsForgotten) {
    Desk d;
    std::vector<Json> shots;
    // Each shot is flagged and has a trace on disk. Twelve reads, a second read of the first and a
    // read of the thirteenth leave the second shot least recently used.
    for (int i = 0; i < 13; ++i) {
        Json shot = testing::make_shot(100 + i);
        shot["has_pressure_trace"] = true;
        PressureTraceStore(d.dir.path()).save(*shot_trace_id(shot), swing_frames());
        shots.push_back(std::move(shot));
    }
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(d.desk->get_pressure_trace(&shots[i]));
    ASSERT_TRUE(d.desk->get_pressure_trace(&shots[0])); // the first becomes the most recent
    ASSERT_TRUE(d.desk->get_pressure_trace(&shots[12])); // so the second is the one dropped

    // With the files deleted, only traces still held in memory can be returned.
    std::filesystem::remove_all(d.dir / "pressure_traces");
    EXPECT_TRUE(d.desk->get_pressure_trace(&shots[0]));
    EXPECT_TRUE(d.desk->get_pressure_trace(&shots[12]));
    EXPECT_FALSE(d.desk->get_pressure_trace(&shots[1]));
}

TEST(DesktopPressureTraces, AnInlineTraceWinsAndAShotWithoutTheFlagHasNone) {
    Desk d;
    Json shot = testing::make_shot(8);
    // A shot without has_pressure_trace, and a null shot, have no trace.
    EXPECT_FALSE(d.desk->get_pressure_trace(&shot));
    EXPECT_FALSE(d.desk->get_pressure_trace(nullptr));
    PressureTraceStore(d.dir.path()).save(*shot_trace_id(shot), swing_frames());
    EXPECT_FALSE(d.desk->get_pressure_trace(&shot)); // stored, but the shot does not say so
    // An inline pressure_trace is returned even without the flag, with its one frame rather than
    // the 51 stored.
    shot["pressure_trace"] = Json::array({Json{{"pct_left", 55.0}}});
    ASSERT_TRUE(d.desk->get_pressure_trace(&shot));
    EXPECT_EQ(d.desk->get_pressure_trace(&shot)->size(), 1u);
}

// Which frames the pressure panels draw, and the frame of the strip.
TEST(DesktopPressureTrail, StoredTracesOfOlderShotsWinLiveFramesWinOverTheNewestShot) {
    Desk d;
    Json older = testing::make_shot(9);
    older["has_pressure_trace"] = true;
    Json newest = testing::make_shot(10);
    newest["has_pressure_trace"] = true;
    PressureTraceStore store(d.dir.path());
    store.save(*shot_trace_id(older), swing_frames());
    // The newest shot's trace has two frames, so it can be told apart from the 51 of swing_frames.
    store.save(*shot_trace_id(newest), Json::array({Json{{"pct_left", 61.0}}, Json{{"pct_left", 62.0}}}));
    d.parts.sessions.push_back(session_with("only", {older, newest}));

    // Nothing streams: the newest shot's own trace.
    d.parts.store.select_shot(1);
    // Nothing streams yet, so the selected newest shot's stored trace is shown, and the strip
    // frame is its last one, with pct_left 62.
    PressureTrail trail = d.desk->pressure_display_trail();
    EXPECT_TRUE(trail.stored);
    EXPECT_EQ(trail.frames.size(), 2u);
    EXPECT_EQ((*d.desk->page_frame())["pct_left"], 62.0);

    // The board streams: live frames, and the manager's latest frame in the strip.
    *d.load = standing(30, 50);
    d.tick();
    d.tick();
    // Two ticks give two live frames, and with the board streaming they replace the newest shot's
    // stored trace.
    trail = d.desk->pressure_display_trail();
    EXPECT_FALSE(trail.stored);
    EXPECT_EQ(trail.frames.size(), 2u);
    EXPECT_EQ(d.desk->page_frame(), d.manager->latest_frame());

    // Reviewing the older shot while streaming: its trace and its last frame.
    d.parts.store.select_shot(0);
    // Selecting the older shot brings back its stored trace even while live frames arrive.
    trail = d.desk->pressure_display_trail();
    EXPECT_TRUE(trail.stored);
    EXPECT_EQ(trail.frames.size(), swing_frames().size());
    EXPECT_EQ(*d.desk->page_frame(), swing_frames().back());
}

TEST(DesktopPressureTrail, NothingAtAllIsAnEmptyLiveTrail) {
    Desk d;
    // With no shots and no frames there is nothing to show, and no strip frame.
    const PressureTrail trail = d.desk->pressure_display_trail();
    EXPECT_FALSE(trail.stored);
    EXPECT_TRUE(trail.frames.empty());
    EXPECT_FALSE(d.desk->page_frame());
}

// An accepted shot arms the capture; 180 frames and 3.2 s later its trace comes back through
// the queue, becomes the manager's last trace and lands on the shot.
TEST(DesktopPressureCapture, AShotsCaptureTravelsFromTheWorkerToItsShot) {
    Desk d;
    Json shot = testing::make_shot(11);
    d.parts.sessions.push_back(session_with("only", {shot}));
    *d.load = standing(40, 40);
    // 50 ticks of steady load before the shot give the manager live frames when the capture is
    // armed.
    for (int i = 0; i < 50; ++i)
        d.tick();

    // The callback queues the capture's id and frames, just as the worker's result would reach the
    // desktop.
    ASSERT_TRUE(capture_shot_pressure(*d.manager, shot,
                                      [&](const std::optional<std::string>& id, const Json& frames) {
                                          d.channels.pressure_trace_queue.put({id, frames});
                                      }));
    // After 179 more worker passes the capture has not yet finished.
    for (int i = 0; i < 179; ++i)
        d.tick();
    EXPECT_EQ(d.channels.pressure_trace_queue.size(), 0u);
    // Runs up to 40 further passes, stopping as soon as one item is queued.
    for (int i = 0; i < 40 && d.channels.pressure_trace_queue.size() == 0; ++i)
        d.tick();
    ASSERT_EQ(d.channels.pressure_trace_queue.size(), 1u);
    ASSERT_TRUE(d.manager->last_shot_trace());

    // The poll stores the queued trace on the shot, and reading it back gives the manager's last
    // trace.
    d.desk->poll_pressure_traces();
    const Json& stored = d.parts.sessions[0]["shots"][0];
    EXPECT_EQ(stored["has_pressure_trace"], true);
    EXPECT_TRUE(std::filesystem::exists(d.trace_file(*shot_trace_id(shot))));
    EXPECT_EQ(*d.desk->get_pressure_trace(&stored), *d.manager->last_shot_trace());
}

} // namespace
} // namespace twk
