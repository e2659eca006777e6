/*
 * Drives the whole desktop application under an offscreen Qt platform. It covers startup with
 * migration of legacy history, notices drawn on a recording canvas, a real paint, and work
 * arriving through the Channels queues while the real event loop runs. Each test builds the app on
 * a fresh TempDir through paths_in, so the history, combine and index files land in that test's
 * own data directory and can be read back from disk. Queue tests put shots or requests on the
 * channels, then spin the event loop until the app has taken them, because intake runs on timers
 * and not on put. The export test checks the CSV and PDF files with external command-line tools.
 */
#include "analytics/combine.h"
#include "analytics/index_history.h"
#include "app/desktop_app.h"
#include "support/analytics_fixtures.h"
#include "support/test_support.h"
#include "ui/canvas_widget.h"
#include "ui/recording_canvas.h"
#include "ui/report_export.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// The data directory, legacy directories, assets, tables and aim config all sit under the
// temporary directory, so no test touches real user files.
AppPaths paths_in(const TempDir& dir) {
    return AppPaths{
        dir / "data/tarnwick", {dir / "legacy"}, dir / "assets", dir / "tables", dir / "config/aim.json"};
}

// Runs the real event loop for a while.
void run_event_loop(int ms) {
    // A single-shot timer quits the nested loop after ms milliseconds, and timers and queued work
    // run in the meantime.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The legacy file holds one session of two shots plus the left-handed flag. The app must copy it
// and the pressure trace into its data directory, select the last shot, and carry the flag into
// equipment.
TEST(App, StartsWithTheDesktopTitleAndMigratesThenLoadsTheHistory) {
    TempDir dir;
    write_file(dir / "legacy" / HISTORY_NAME,
               R"({"sessions": [{"id": "s", "name": "Old", "created_at": "2024-05-01 09:00",
                   "shots": [{"type": "shot", "shotId": 1}, {"type": "shot", "shotId": 2}]}], "is_left_handed": true})");
    write_file(dir / "legacy/pressure_traces/2.json.gz", "trace");
    Channels channels;
    QWidget window;
    TarnwickDesktopApp app(window, channels, paths_in(dir));

    EXPECT_EQ(window.windowTitle().toStdString(), "Tarnwick Dozizazerid Azuvud v1.6.2");
    EXPECT_TRUE(fs::exists(dir / "data/tarnwick" / HISTORY_NAME));
    EXPECT_TRUE(fs::exists(dir / "data/tarnwick/pressure_traces/2.json.gz"));
    EXPECT_EQ(app.store().sessions()[0]["name"], "Old");
    // Index 1 is the last of the two shots, the one with shotId 2.
    EXPECT_EQ(app.store().selected_shot_index(), 1);
    ASSERT_NE(app.store().current_shot(), nullptr);
    EXPECT_EQ((*app.store().current_shot())["shotId"], 2);
    EXPECT_TRUE(app.equipment().is_left_handed);
    EXPECT_EQ(app.ui_state().view_mode, ui::View::overview);
    EXPECT_EQ(app.ui_state().sidebar_width, 300);
    EXPECT_FALSE(app.ui_state().persistence_error);
}

// A legacy history that is just the number 42 is not a valid history, so migration fails.
TEST(App, AFailedMigrationBlocksSavingAndTellsTheUser) {
    TempDir dir;
    write_file(dir / "legacy" / HISTORY_NAME, "42");
    Channels channels;
    QWidget window;
    testing::ScriptedPrompts answers;
    TarnwickDesktopApp app(window, channels, paths_in(dir));
    app.host().answer_prompts_with(&answers);

    // After the failure, saving is refused, no new history is written, and the legacy file still
    // holds 42.
    EXPECT_TRUE(app.history().saving_blocked());
    const std::string expected = "Could not migrate saved history: Invalid legacy history: " +
                                 (dir / "legacy" / HISTORY_NAME).string() +
                                 ". Original files are unchanged. Restart after fixing the problem.";
    EXPECT_EQ(app.ui_state().persistence_error, expected);
    EXPECT_FALSE(app.history().save_session_to_file());
    EXPECT_FALSE(fs::exists(dir / "data/tarnwick" / HISTORY_NAME));
    EXPECT_EQ(testing::read_file(dir / "legacy" / HISTORY_NAME), "42");

    // The error dialogs are raised from the event loop, so the loop must run before the scripted
    // prompts receive them. The first one joins a title and the message with a | character.
    run_event_loop(50);
    ASSERT_EQ(answers.errors.size(), 2u);
    EXPECT_EQ(answers.errors[0], "Saved data needs attention|" + expected);
}

// Both kinds of notice are drawn on a 1600 × 900 recording canvas so that their positions can be
// checked.
TEST(App, NoticesAreDrawnAlongTheBottom) {
    TempDir dir;
    Channels channels;
    QWidget window;
    TarnwickDesktopApp app(window, channels, paths_in(dir));
    app.ui_state().copy_feedback = "Renamed to 'Saturday morning range session'";
    app.ui_state().persistence_error = "History was not saved: disk full";

    ui::RecordingCanvas canvas(1600, 900);
    app.draw_screen(canvas);
    const auto* toast = canvas.find_text("\u2713 Renamed to 'Saturday morning range session'");
    ASSERT_NE(toast, nullptr);
    // x = 800 is half of 1600, so the toast text is centred. The error banner is anchored west at
    // x = 12.
    EXPECT_EQ(toast->x1, 800);
    EXPECT_EQ(toast->fill, "#9CC9AC");
    const auto* banner = canvas.find_text("History was not saved: disk full");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->x1, 12);
    EXPECT_EQ(banner->anchor, ui::Anchor::w);
    // The toast box: 8 px per character plus 36, at least 260 wide, from 60 to 22 px above the bottom.
    bool box_found = false;
    // The tick counts as one character, so width is counted in characters and not UTF-8 bytes: 45
    // × 8 + 36 = 396.
    const double width = 8.0 * 45 + 36; // 45 characters with the tick
    for (const auto& call : canvas.calls()) {
        // 900 − 60 = 840 and 900 − 22 = 878, which picks out the toast box among the recorded
        // rectangles.
        if (call.kind == "rectangle" && call.y1 == 840 && call.y2 == 878) {
            box_found = true;
            EXPECT_EQ(call.x2 - call.x1, width);
            EXPECT_EQ(call.fill, "#22402C");
        }
    }
    EXPECT_TRUE(box_found);

    ui::RecordingCanvas short_notice(1600, 900);
    app.ui_state().copy_feedback = "\U0001F9B6 Boards paired";
    app.draw_screen(short_notice);
    EXPECT_NE(short_notice.find_text("\U0001F9B6 Boards paired"), nullptr);
    // A notice this short computes to under 260 px, so its box is widened to the 260 px minimum.
    for (const auto& call : short_notice.calls()) {
        if (call.kind == "rectangle" && call.y1 == 840) {
            EXPECT_EQ(call.x2 - call.x1, 260);
        }
    }
}

// grab renders the widget through real Qt painting at 1200 × 800, which exercises drawing the
// whole screen with a notice showing.
TEST(App, TheWholeScreenPaintsThroughQtWithoutError) {
    TempDir dir;
    Channels channels;
    QWidget window;
    TarnwickDesktopApp app(window, channels, paths_in(dir));
    window.resize(1200, 800);
    app.ui_state().copy_feedback = "Saved";
    const QImage image = window.grab().toImage();
    ASSERT_EQ(image.width(), 1200);
    // The rail down the left, and the window background in the empty overview page.
    EXPECT_EQ(image.pixelColor(2, 300).name().toStdString(), "#081923");
    EXPECT_EQ(image.pixelColor(900, 700).name().toStdString(), "#0e1013");
}

} // namespace
} // namespace twk

namespace twk {
namespace {

// Three ordinary shots that carry diagnostics are queued, then one with a negative spin.
TEST(AppIntake, ShotsOnTheQueueLandInTheHistoryThroughTheRealEventLoop) {
    TempDir dir;
    Channels channels;
    QWidget window;
    TarnwickDesktopApp app(window, channels, paths_in(dir));
    app.equipment().current_club = "8 Iron";

    std::vector<Json> sent;
    for (int i = 0; i < 3; ++i) {
        Json shot = testing::make_shot(100 + i);
        shot["device_diagnostics"] = Json{{"radar_snr", 31.5 + i}, {"frames", Json::array({1, 2, 3})}};
        sent.push_back(shot);
        channels.shot_queue.put(shot);
    }
    Json suspect = testing::make_shot(200);
    suspect["total_spin_rpm"] = -471;
    channels.shot_queue.put(suspect);

    // The queue poll runs on its own 100 ms timer.
    for (int waited = 0; waited < 3000 && app.store().session_shots().size() < 4; waited += 50)
        run_event_loop(50);

    // Reading the file from disk shows that each accepted shot was saved and not only held in
    // memory.
    const Json saved = parse_json(testing::read_file(dir / "data/tarnwick" / HISTORY_NAME));
    const Json& shots = saved["sessions"][0]["shots"];
    ASSERT_EQ(shots.size(), 4u);
    // Every field the device sent survives unchanged, diagnostics included, except club. Club is
    // replaced by the current equipment club, and a club colour and a timestamp are added.
    for (size_t i = 0; i < sent.size(); ++i) {
        for (const auto& [key, value] : sent[i].items()) {
            if (key != "club") {
                EXPECT_EQ(shots[i][key], value) << key;
            }
        }
        EXPECT_EQ(shots[i]["club"], "8 Iron");
        EXPECT_EQ(shots[i]["club_color"], "#D8D28A");
        EXPECT_TRUE(shots[i]["timestamp"].is_string());
        EXPECT_FALSE(shots[i].contains("_data_quality"));
    }
    // The suspect shot is kept with its negative spin exactly as sent, is flagged with an issue
    // under _data_quality, and becomes the selected shot.
    EXPECT_EQ(shots[3]["_data_quality"]["issues"], Json::array({"negative total_spin_rpm (-471)"}));
    EXPECT_EQ(shots[3]["total_spin_rpm"], -471);
    EXPECT_EQ(app.store().selected_shot_index(), 3);
    EXPECT_EQ((*app.store().current_shot())["shotId"], 200);
}

// Waits on the real event loop until the intake has taken what was queued.
void drain_queues(TarnwickDesktopApp& app, size_t shots) {
    // Waits up to 5 s in 50 ms steps and stops early once the session holds the expected number of
    // shots.
    for (int waited = 0; waited < 5000 && app.store().session_shots().size() < shots; waited += 50)
        run_event_loop(50);
}

TEST(AppProgress, ACombineRunFromTheQueueTagsItsSwingsAndLandsInTheHistory) {
    TempDir dir;
    Channels channels;
    QWidget window;
    TarnwickDesktopApp app(window, channels, paths_in(dir));
    // A fixed combine clock makes the saved run's date predictable.
    app.combine().clock = [] { return testing::local_time(2026, 6, 1, 17); };
    const std::string session = app.store().get_active_session()["id"];
    // The request names two stations and the app's own active session.
    channels.combine_queue.put(Json{{"stations", Json::array({Json{{"role", "short"}, {"club", "PW"}},
                                                              Json{{"role", "mid"}, {"club", "7 Iron"}}})},
                                    {"session_id", session}});
    // The event loop takes the combine request from its queue, and the start toast follows.
    run_event_loop(250);
    EXPECT_EQ(app.ui_state().copy_feedback, "Combine started \u2014 PW first, 10 swings per station");

    // A warm-up with another club, then ten swings at each station.
    size_t sent = 0;
    // Each swing varies speed by 0, 0.4 or 0.8 mph and cycles the axis through 0, −1, 2 and −3, so
    // consecutive swings differ. Numbering from sent + 1 keeps every record distinct.
    const auto hit = [&](const std::string& club, const testing::ShotSpec& spec, int count) {
        app.equipment().current_club = club;
        for (int i = 0; i < count; ++i) {
            testing::ShotSpec swing = spec;
            swing.ball_mph += 0.4 * (i % 3);
            swing.axis = (i % 2 == 0 ? 1.0 : -1.0) * (i % 4);
            channels.shot_queue.put(testing::spec_shot(swing, static_cast<int>(sent) + 1));
            ++sent;
        }
        drain_queues(app, sent);
    };
    // The three driver shots come before the run's first station and stay untagged.
    hit("Driver", testing::ShotSpec{"Driver", 148, 12.5, 2700, 238, 0}, 3);
    hit("PW", testing::ShotSpec{"PW", 92, 24.5, 9000, 118, 0}, 10);
    // After only the first station, the run is not yet written to the combine history.
    EXPECT_TRUE(combine::load(dir / "data/tarnwick" / COMBINE_HISTORY_NAME).empty());
    hit("7 Iron", testing::ShotSpec{"7 Iron", 112, 16.5, 6600, 158, 0}, 10);

    const Json saved = parse_json(testing::read_file(dir / "data/tarnwick" / HISTORY_NAME));
    const Json& shots = saved["sessions"][0]["shots"];
    // 3 warm-up shots + 10 + 10 = 23 shots, so index 3 is the first short swing and index 22 the
    // last mid swing.
    ASSERT_EQ(shots.size(), 23u);
    EXPECT_FALSE(shots[0].contains("combine_station"));
    EXPECT_EQ(shots[3]["combine_station"], "short");
    EXPECT_EQ(shots[22]["combine_station"], "mid");
    // Once both stations are done, exactly one run is saved, tied to the session and dated by the
    // fixed clock.
    const std::vector<Json> runs = combine::load(dir / "data/tarnwick" / COMBINE_HISTORY_NAME);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["session_id"], session);
    EXPECT_EQ(runs[0]["date"], "2026-06-01T17:00:00");
    EXPECT_EQ(runs[0]["stations"].size(), 2u);
}

// The range page's requests land on the overlay state on a server thread; the desktop hears of
// them through its queues, and tells the state which session is its own.
TEST(AppOverlay, RangePicksAndCombineStartsReachTheDesktopAndNameItsActiveSession) {
    // The history file has three sessions and a bag, and the overlay state is pointed at it
    // through its options.
    TempDir dir;
    Json bag = Json::array();
    for (const char* club : {"Driver", "7 Iron", "PW"})
        bag.push_back(Json{{"name", club}, {"category", "Irons"}, {"loft_deg", 33.0}});
    Json sessions = Json::array();
    for (const char* id : {"s1", "s2", "s3"})
        sessions.push_back(Json{{"id", id}, {"name", std::string("Session ") + id}, {"shots", Json::array()}});
    write_file(dir / "data/tarnwick" / HISTORY_NAME, dump_json(Json{{"sessions", sessions}, {"bag", bag}}));

    overlay::OBSStateOptions options;
    options.layout_file = dir / "config/overlay_layout.json";
    options.aim_file = dir / "config/aim.json";
    options.history_path = dir / "data/tarnwick" / HISTORY_NAME;
    options.legacy_history_path = dir / "legacy" / HISTORY_NAME;
    overlay::OBSState state(std::move(options));
    std::vector<Json> sent;
    // The sink records every broadcast message in sent.
    state.set_broadcast_sink([&sent](const Json& message) { sent.push_back(message); });

    Channels channels;
    QWidget window;
    // Passing the state lets the app tell it which session is active.
    TarnwickDesktopApp app(window, channels, paths_in(dir), nullptr, &state);
    const std::string active = app.store().get_active_session()["id"];
    ASSERT_NE(active, "s3") << "the test needs the desktop's session to differ from the file's last";
    run_event_loop(250);

    EXPECT_EQ(state.set_selected_club(Json("7 Iron")).status, 200);
    // The started run must carry the desktop's active session, not s3, the last session in the
    // file.
    const overlay::ApiReply started = state.set_combine(Json("start"));
    ASSERT_EQ(started.status, 200) << started.payload.dump();
    EXPECT_EQ(started.payload["run"]["session_id"], active);
    // The club pick and the combine start reach the desktop only after the event loop polls its
    // queues.
    run_event_loop(250);
    EXPECT_EQ(app.equipment().current_club, "7 Iron");
    EXPECT_NE(app.combine().combine_run(), nullptr);
    // The desktop's toast for the start.
    EXPECT_TRUE(app.ui_state().copy_feedback.value_or("").starts_with("Combine started"))
        << app.ui_state().copy_feedback.value_or("(none)");

    // A shot the desktop accepts goes out to the overlays.
    channels.shot_queue.put(testing::make_shot(1));
    // Once the desktop accepts the shot, a message of type shot reaches the sink and the state's
    // latest shot matches it.
    drain_queues(app, 1);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()["type"], "shot");
    EXPECT_EQ(state.latest_shot()["shotId"], testing::make_shot(1)["shotId"]);
}

// A session of forty generated shots, with a clock the test controls for the player index.
TEST(AppProgress, TheIndexHistoryGrowsADayAtATimeAsShotsArrive) {
    TempDir dir;
    Json session = {{"id", "s"},
                    {"name", "Seasons"},
                    {"created_at", "2026-01-01 10:00"},
                    {"shots", testing::realistic_bag_history(40)}};
    write_file(dir / "data/tarnwick" / HISTORY_NAME, dump_json(Json{{"sessions", Json::array({session})}}));
    Channels channels;
    QWidget window;
    TarnwickDesktopApp app(window, channels, paths_in(dir));
    auto now = testing::local_time(2026, 6, 1, 9);
    app.player_index().clock = [&now] { return now; };
    const auto snapshots = [&] { return index_history::load(dir / "data/tarnwick" / INDEX_HISTORY_NAME); };
    size_t count = app.store().session_shots().size();

    // The first arriving shot writes one snapshot whose shot_count covers the full session.
    channels.shot_queue.put(testing::realistic_bag_history(1, 11)[0]);
    drain_queues(app, ++count);
    ASSERT_EQ(snapshots().size(), 1u);
    EXPECT_EQ(snapshots()[0]["shot_count"], count);

    // On a new day, a rename leaves the shots alone and adds no snapshot. Deleting a shot adds a
    // second snapshot with the count lowered by one.
    now = testing::local_time(2026, 6, 2, 9);
    app.store().rename_active_session("Still the same shots");
    EXPECT_EQ(snapshots().size(), 1u);
    app.store().delete_shot(0, false);
    ASSERT_EQ(snapshots().size(), 2u);
    EXPECT_EQ(snapshots()[1]["shot_count"], count - 1);
}

TEST(AppExport, ALongSessionExportsAsCsvAndAsAPdfWhileTheWindowShowsProgress) {
    TempDir dir;
    // About 2,000 shots in both unit systems, with suspect, excluded and partial swings among them.
    Json shots = Json::array();
    // Every 97th shot is excluded, every 131st is flagged suspect and every 89th gets a 40 mph
    // ball speed. Shot 0 gets all three.
    int n = 0;
    for (Json& shot : testing::realistic_bag_history(143)) {
        if (n % 97 == 0) shot["excluded"] = true;
        if (n % 131 == 0)
            shot["_data_quality"] =
                Json{{"suspect", true}, {"issues", Json::array({"negative total_spin_rpm (-471)"})}};
        if (n % 89 == 0) shot["open_golf_coach"]["us_customary_units"]["ball_speed_mph"] = 40.0;
        shots.push_back(std::move(shot));
        ++n;
    }
    const Json session = {{"id", "s"},
                          {"name", "Winter \u2014 whole bag"},
                          {"created_at", "2026-12-01 10:00"},
                          {"shots", shots}};
    write_file(dir / "data/tarnwick" / HISTORY_NAME, dump_json(Json{{"sessions", Json::array({session})}}));
    // The file text is kept so the end of the test can prove that exporting leaves the history
    // unchanged.
    const std::string history = testing::read_file(dir / "data/tarnwick" / HISTORY_NAME);
    Channels channels;
    QWidget window;
    TarnwickDesktopApp app(window, channels, paths_in(dir));
    testing::ScriptedPrompts answers;
    app.host().answer_prompts_with(&answers);
    // The two scripted save answers are used in order, first by the CSV export and then by the PDF
    // export.
    answers.save_answers = {dir / "winter.csv", dir / "winter.pdf"};

    ui::export_session_report(app.shell(), ReportKind::csv);
    EXPECT_EQ(app.ui_state().copy_feedback, "Saved winter.csv");
    // The CSV is parsed with Python's csv module, which prints the row count, the set of row
    // lengths, and the first and last header fields.
    const auto [csv_status, csv_read] =
        testing::run_command("python3 -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], "
                             "newline='', encoding='utf-8'))); print(len(rows), sorted(set(map(len, "
                             "rows))), rows[0][0], rows[0][-1])\" '" +
                             (dir / "winter.csv").string() + "'");
    EXPECT_EQ(csv_status, 0) << csv_read;
    // There is one header row plus one row per shot, and every row is 23 fields wide whatever the
    // shot's flags.
    EXPECT_EQ(csv_read, std::to_string(shots.size() + 1) + " [23] shot timestamp_ns\n");

    // The PDF renders while the event loop runs. The loop polls every 20 ms for up to 300 s and
    // notes whether a page-progress notice appeared along the way.
    ui::export_session_report(app.shell(), ReportKind::pdf);
    bool progress_seen = false;
    for (int waited = 0; waited < 300000 && app.ui_state().copy_feedback != "Saved winter.pdf";
         waited += 20) {
        run_event_loop(20);
        progress_seen |= app.ui_state().copy_feedback.value_or("").starts_with("Exporting PDF \u2014 page ");
    }
    ASSERT_EQ(app.ui_state().copy_feedback, "Saved winter.pdf");
    EXPECT_TRUE(progress_seen) << "the window showed no progress while the pages rendered";
    // qpdf's check must exit with status 0, and the page count that pdfinfo prints is compared
    // below.
    const auto [qpdf_status, qpdf] =
        testing::run_command("qpdf --check '" + (dir / "winter.pdf").string() + "'");
    EXPECT_EQ(qpdf_status, 0) << qpdf;
    const auto [info_status, info] = testing::run_command("pdfinfo '" + (dir / "winter.pdf").string() + "'");
    // One page plus 50 shots per page, rounded up: 2,000 shots would give 1 + 40 = 41 pages.
    const size_t pages = 1 + (shots.size() + 49) / 50;
    EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;
    EXPECT_EQ(testing::read_file(dir / "data/tarnwick" / HISTORY_NAME), history)
        << "an export changes nothing";
}

} // namespace
} // namespace twk

int main(int argc, char** argv) {
    // The platform must be set before QApplication is constructed, since Qt chooses its platform
    // plugin then. The offscreen platform lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
